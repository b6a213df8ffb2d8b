// tavl, the command-line host of the plug-in: finds the subcommand and reports its errors.
#include <cstdio>
#include <cstring>
#include <exception>

#include "cli/Cli.h"

namespace {

// Runs the subcommand named by the first argument. main answers help and version requests itself,
// then walks the list from commands() once, both to find the match and to gather the names for the
// error text. The match's options and name go into tavl::Args, and its run gets the parsed
// arguments and supplies the exit status. Exceptions from parsing or running end here as one line
// on stderr.
const tavl::Command* const* commands() {
  // Filled on the first call, so the command objects are asked for only then. The closing nullptr
  // stops the loops in printUsage and main, so a new command goes before it.
  static const tavl::Command* const table[] = {&tavl::renderCommand(), &tavl::plotCommand(), &tavl::compareCommand(), &tavl::infoCommand(),
                                               &tavl::demoCommand(), &tavl::snapshotCommand(), &tavl::presetCommand(),
                                               &tavl::bankCommand(), nullptr};
  return table;
}

void printUsage() {
  std::printf(
      "Usage: tavl COMMAND [arguments] [options]\n\n"
      "The command-line host of the TAV Lustrance treble enhancer and transient processor:\n"
      "runs sound files through the plug-in, shows its parameters and programs, and draws\n"
      "what it did.\n\n"
      "Commands:\n");
  for (const tavl::Command* const* c = commands(); *c; ++c) std::printf("  %-10s %s\n", (*c)->name, (*c)->summary);
  std::printf(
      "\n"
      "  tavl COMMAND --help   shows a command's arguments and options\n"
      "  tavl --version        shows the version\n\n"
      "Every command takes --plugin PATH; without it tavl loads $TAVL_PLUGIN, else the\n"
      "TavLustrance.so of its build tree (../plugin/), its installation (../lib/vst/) or ~/.vst.\n"
      "Errors are one line on stderr and a non-zero exit status.\n\n"
      "Examples:\n"
      "  tavl render song.wav bright.wav --program drums --set Output=-3dB\n"
      "  tavl render take.flac out.flac --set Thresh=-40dB --set Freq=4000Hz --plot out.png\n"
      "  tavl info --program vocal1\n"
      "  tavl demo\n");
}

}  // namespace

int main(int argc, char** argv) {
  // A bare call prints the same text as --help but counts as an error, hence status 1 instead of
  // 0.
  if (argc < 2) {
    printUsage();
    return 1;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    printUsage();
    return 0;
  }
  if (first == "--version") {
    std::printf("tavl %s\n", TAVL_VERSION);
    return 0;
  }
  const tavl::Command* command = nullptr;
  std::string names;
  std::vector<std::string> list;
  for (const tavl::Command* const* c = commands(); *c; ++c) {
    if (first == (*c)->name) command = *c;
    names += std::string(names.empty() ? "" : ", ") + (*c)->name;
    list.push_back((*c)->name);
  }
  if (!command) {
    std::fprintf(stderr, "tavl: unknown command '%s'%s; commands: %s (see tavl --help)\n", first.c_str(),
                 tavl::didYouMean(first, list).c_str(), names.c_str());
    return 1;
  }
  try {
    // Index 2 is the first argument after the program name and the subcommand.
    const tavl::Args args(argc, argv, 2, command->options, command->name);
    // Tested before run, so asking for help does not start the command.
    if (args.flag("help")) {
      std::fputs(command->help, stdout);
      return 0;
    }
    return command->run(args);
  } catch (const tavl::CliError& e) {
    // Pushes out what the command has already printed, so the error line follows it when both
    // streams share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "tavl: %s\n", e.what());
    return e.status;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "tavl: internal error: %s\n", e.what());
    return 1;
  }
}
