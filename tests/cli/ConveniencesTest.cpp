// What a user of other command-line audio tools types, run through the executable: loose names,
// aliases and "did you mean" for slips.
#include "tests/cli/CliFixture.h"

namespace {

using namespace cli_test;

// Settings tavl takes in more than one spelling land on the same program or value.
TEST_F(Cli, SpellingsThatMeanTheSameThing) {
  struct Case {
    const char* options;
    int program;    // -1: not checked
    int parameter;  // -1: not checked
    double value;
  };
  const Case cases[] = {
      {"--program acc_guitar1", 2, -1, 0},       {"--program 'ACC Guitar-2'", 3, -1, 0},
      {"--program Vocal_1", 4, -1, 0},           {"--set Transients=0.25", -1, 7, 0.25},
      {"--set trancients=0.25", -1, 7, 0.25},    {"--set process_hiss=off", -1, 21, 0.0},
  };
  for (const Case& c : cases) {
    const Outcome r = tavl(std::string("info --json ") + c.options);
    ASSERT_EQ(r.status, 0) << c.options << ": " << r.err;
    const nlohmann::json j = parseJson(r.out);
    if (c.program >= 0) {
      EXPECT_EQ(j["program"]["index"], c.program) << c.options;
    }
    if (c.parameter >= 0) {
      EXPECT_NEAR(j["parameters"][c.parameter]["value"].get<double>(), c.value, 1e-6) << c.options;
      EXPECT_EQ(j["parameters"][c.parameter]["name"], c.parameter == 7 ? "Trancients" : "ProcessHiss")
          << "the host's name stays";
    }
  }
}

TEST_F(Cli, MistakesGetOneLineThatHelps) {
  writeSound(path("in.wav"), testSignal(2, 2000));
  struct Case {
    const char* args;
    const char* says;     // in the one line on stderr
    const char* notSays;  // "" for nothing
  };
  const Case cases[] = {
      {"info --program drms", "did you mean 'drums'?", ""},
      {"info --program accguitar", "did you mean 'acc guitar1'?", ""},
      {"info --program xylophone", "programs: 0 Universal1", "did you mean"},
      {"info --set Transient=0.5", "did you mean 'Transients'?", ""},
      {"info --set Outptu=0.5", "did you mean 'Output'?", ""},
      {"info --set Q2=0.5", "parameters: Thresh", "did you mean 'Q'"},
      {"rendr in.wav out.wav", "did you mean 'render'?", ""},
      {"render in.wav out.wav --progam drums", "did you mean --program?", ""},
  };
  for (const Case& c : cases) {
    const Outcome r = tavl(c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    if (*c.notSays) {
      EXPECT_EQ(r.err.find(c.notSays), std::string::npos) << c.args << ": " << r.err;
    }
  }
  EXPECT_EQ(listing(dir), (std::set<std::string>{"in.wav"}));
}

}  // namespace
