// Shared pieces of the command-line host: the error type every command reports through,
// the option parser and the table of subcommands.
#pragma once
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavl {

// A problem the user can fix. main() prints it as one line on stderr and exits with `status`.
struct CliError : std::runtime_error {
  explicit CliError(const std::string& message, int exitStatus = 1)
      : std::runtime_error(message), status(exitStatus) {}
  int status;
};

struct OptionSpec {
  const char* name;   // without the leading "--"
  const char* value;  // placeholder shown in help; null for a flag
  bool repeatable = false;
  char shortName = 0;  // a one-letter form (-j), where the command has one
};

// Options and positional arguments of one command line.
class Args {
 public:
  // Parses argv[first..] against `specs`; throws CliError for an unknown option or a missing value.
  Args(int argc, char** argv, int first, const std::vector<OptionSpec>& specs, const std::string& command);

  bool flag(const std::string& name) const { return values.count(name) > 0; }
  bool has(const std::string& name) const { return values.count(name) > 0; }
  std::string get(const std::string& name, const std::string& fallback = "") const;
  const std::vector<std::string>& all(const std::string& name) const;
  int getInt(const std::string& name, int fallback, int lowest, int highest) const;
  const std::vector<std::string>& positional() const { return positionals; }
  // Throws unless the number of positional arguments lies in lowest..highest.
  void expectPositional(size_t lowest, size_t highest, const std::string& usage) const;

 private:
  std::string command;
  std::map<std::string, std::vector<std::string>> values;
  std::vector<std::string> positionals;
};

struct Command {
  const char* name;
  const char* summary;
  const char* help;  // full text for `tavl NAME --help`
  std::vector<OptionSpec> options;
  int (*run)(const Args& args);
};

// The subcommands, each defined in its own file.
const Command& renderCommand();
const Command& plotCommand();
const Command& infoCommand();
const Command& demoCommand();
const Command& snapshotCommand();
const Command& presetCommand();
const Command& bankCommand();
const Command& compareCommand();

// Options every command accepts.
std::vector<OptionSpec> withCommonOptions(std::vector<OptionSpec> specs);

std::string toLower(std::string text);
// A name as loose matching compares it: lower case, without spaces, '_' and '-'
// ("acc_guitar1" and "Acc Guitar1" both give "accguitar1").
std::string looseName(const std::string& text);
// Of `names`, the one nearest to `typed` by edit distance on their loose forms, if it is near
// enough to be a slip (one edit in three to five characters, two beyond; none in shorter
// names); "" when none is.
std::string nearestName(const std::string& typed, const std::vector<std::string>& names);
// " (did you mean 'NAME'?)" for the nearest of `names`, "" when none is near.
std::string didYouMean(const std::string& typed, const std::vector<std::string>& names);
std::string trim(const std::string& text);
// The file's name without the folders before it: "a/b.wav" gives "b.wav".
std::string baseName(const std::string& path);

}  // namespace tavl
