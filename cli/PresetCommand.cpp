// `tavl preset save FILE.fxp` and `tavl bank export FILE.fxb`: the plug-in's programs as the
// files VST 2 hosts load.
#include <cstdio>

#include "cli/OutputFile.h"
#include "cli/PluginSession.h"

namespace tavl {

namespace {

// Implements the two commands that write the plug-in's programs to disk, one program or the whole
// bank. Both run through prepare, which checks the arguments and output name, opens a
// PluginSession and applies the options. The command then reads the values back from the plug-in,
// encodes them with its unique id and version, writes the file and prints a one-line report. The
// text here and sourceOptions are shared, so the two must be changed together.
const char* kSourceHelp =
    "  --program N|NAME   start from program N (0..31) or the program called NAME\n"
    "  --preset FILE      load a program file (.fxp) or a bank file (.fxb) first\n"
    "  --set NAME=VALUE   change a parameter, as in `tavl render` (repeatable)\n"
    "  --force            replace an existing file\n"
    "  --plugin PATH      the plug-in library\n";

std::vector<OptionSpec> sourceOptions() {
  return withCommonOptions(
      {{"program", "N|NAME"}, {"preset", "FILE"}, {"set", "NAME=VALUE", true}, {"force", nullptr}});
}

// Opens the plug-in with the command line's settings and checks the output name first.
std::unique_ptr<PluginSession> prepare(const Args& args, const std::string& verb, const std::string& usage,
                                       const std::string& extension, const std::string& what) {
  // Must come first, as the lines below index both positional arguments.
  args.expectPositional(2, 2, usage);
  if (args.positional()[0] != verb)
    throw CliError("unknown action '" + args.positional()[0] + "'; expected " + usage);
  const std::string target = args.positional()[1];
  // Name and path are checked before the plug-in is loaded, so a wrong extension fails early. The
  // preset path goes along because it is an input of the same run.
  checkExtension(target, extension, what);
  checkOutputPath(target, args.get("preset"), args.flag("force"));
  // A default HostConfig is used, as these commands process no audio.
  auto session = std::make_unique<PluginSession>(locatePlugin(args), vsthost::HostConfig{});
  session->applyOptions(args);
  return session;
}

int presetCommandRun(const Args& args) {
  auto session = prepare(args, "save", "save FILE.fxp", ".fxp", "a program file");
  const ProgramData program = session->currentProgramData();
  const AEffect& e = session->effect();
  // The contents are encoded completely before the write begins, and the report follows only when
  // the write has returned without throwing.
  writeFileAtomically(args.positional()[1], encodeProgramFile(e.uniqueID, e.version, program));
  std::printf("%s: program \"%s\", %zu parameters, for %s (%s)\n", args.positional()[1].c_str(), program.name.c_str(),
              program.values.size(), session->plugin().effectName().c_str(), idText(e.uniqueID).c_str());
  return 0;
}

int bankCommandRun(const Args& args) {
  auto session = prepare(args, "export", "export FILE.fxb", ".fxb", "a bank file");
  // bankData selects each program in turn but restores the selection, so selectedProgram() below
  // still gives the one the options chose.
  const std::vector<ProgramData> bank = session->bankData();
  const AEffect& e = session->effect();
  writeFileAtomically(args.positional()[1],
                      encodeBankFile(e.uniqueID, e.version, session->selectedProgram(), bank));
  std::printf("%s: %zu programs, current %d, for %s (%s)\n", args.positional()[1].c_str(), bank.size(),
              session->selectedProgram(), session->plugin().effectName().c_str(), idText(e.uniqueID).c_str());
  return 0;
}

}  // namespace

const Command& presetCommand() {
  // Static and initialised before command, so the pointer from help.c_str() stays valid as long as
  // command exists. A local string would leave it dangling after the first call.
  static const std::string help = std::string(
                                      "Usage: tavl preset save FILE.fxp [options]\n\n"
                                      "Writes one program, its name and its 23 parameter values, as a VST 2 program\n"
                                      "file that hosts load, tied to the plug-in's unique id. `tavl render --preset\n"
                                      "FILE.fxp` renders with it.\n\n"
                                      "Options:\n") +
                                  kSourceHelp;
  static const Command command{"preset", "write a program file (.fxp)", help.c_str(), sourceOptions(),
                               presetCommandRun};
  return command;
}

const Command& bankCommand() {
  // The same order as in presetCommand: the text has to exist before command takes its pointer.
  static const std::string help = std::string(
                                      "Usage: tavl bank export FILE.fxb [options]\n\n"
                                      "Writes all 32 programs, names and values, as a VST 2 bank file that hosts load,\n"
                                      "tied to the plug-in's unique id. The bank records the current program.\n"
                                      "--set changes the current program before it is written.\n\n"
                                      "Options:\n") +
                                  kSourceHelp;
  static const Command command{"bank", "write the program bank (.fxb)", help.c_str(), sourceOptions(), bankCommandRun};
  return command;
}

}  // namespace tavl
