// Command-line parsing: long options with a value ("--name VALUE" or "--name=VALUE"),
// flags, and positional arguments.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "Cli.h"

namespace tavl {

std::string toLower(std::string text) {
  for (char& c : text) c = (char)std::tolower((unsigned char)c);
  return text;
}

std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::vector<OptionSpec> withCommonOptions(std::vector<OptionSpec> specs) {
  specs.push_back({"plugin", "PATH"});
  specs.push_back({"help", nullptr});
  return specs;
}

Args::Args(int argc, char** argv, int first, const std::vector<OptionSpec>& specs, const std::string& commandName)
    : command(commandName) {
  bool optionsDone = false;
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsDone || arg.size() < 2 || arg[0] != '-' || arg == "-") {
      positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsDone = true;
      continue;
    }
    if (arg == "-h") arg = "--help";
    if (arg.compare(0, 2, "--") != 0) throw CliError(command + ": unknown option " + arg + "; see tavl " + command + " --help");
    std::string name = arg.substr(2), value;
    const size_t eq = name.find('=');
    const bool inlineValue = eq != std::string::npos;
    if (inlineValue) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    auto option = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return name == s.name; });
    if (option == specs.end()) {
      std::string valid;
      for (const OptionSpec& s : specs) valid += std::string(valid.empty() ? "" : ", ") + "--" + s.name;
      throw CliError(command + ": unknown option --" + name + " (valid: " + valid + ")");
    }
    if (option->value) {
      if (!inlineValue) {
        if (i + 1 >= argc) throw CliError(command + ": option --" + name + " needs a value " + option->value);
        value = argv[++i];
      }
      auto& slot = values[name];
      if (!slot.empty() && !option->repeatable) throw CliError(command + ": option --" + name + " given twice");
      slot.push_back(value);
    } else {
      if (inlineValue) throw CliError(command + ": option --" + name + " takes no value");
      values[name].push_back("");
    }
  }
}

std::string Args::get(const std::string& name, const std::string& fallback) const {
  auto it = values.find(name);
  return it == values.end() ? fallback : it->second.back();
}

const std::vector<std::string>& Args::all(const std::string& name) const {
  static const std::vector<std::string> none;
  auto it = values.find(name);
  return it == values.end() ? none : it->second;
}

int Args::getInt(const std::string& name, int fallback, int lowest, int highest) const {
  if (!has(name)) return fallback;
  const std::string text = get(name);
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || value < lowest || value > highest)
    throw CliError(command + ": --" + name + " must be a whole number from " + std::to_string(lowest) + " to " +
                   std::to_string(highest) + ", not '" + text + "'");
  return (int)value;
}

void Args::expectPositional(size_t lowest, size_t highest, const std::string& usage) const {
  if (positionals.size() < lowest || positionals.size() > highest)
    throw CliError(command + ": expected " + usage + " (see tavl " + command + " --help)");
}

}  // namespace tavl
