// Command-line parsing through cxxopts: long options with a value ("--name VALUE" or
// "--name=VALUE"), flags, one-letter forms where a command defines them, and positional
// arguments. cxxopts does the tokenising; this file keeps tavl's own error lines and the rule
// that only repeatable options may be given twice.
#include <cxxopts.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "cli/Cli.h"

namespace tavl {

namespace {

// The option name cxxopts quotes in its messages ("Option ‘name’ does not exist").
std::string quotedName(const std::string& message) {
  // The UTF-8 bytes of the curly quotes, three each, which is why the offsets below use
  // open.size() and not 1.
  const std::string open = "\xe2\x80\x98", close = "\xe2\x80\x99";
  const size_t a = message.find(open);
  if (a == std::string::npos) return "";
  const size_t b = message.find(close, a + open.size());
  if (b == std::string::npos) return "";
  return message.substr(a + open.size(), b - a - open.size());
}

}  // namespace

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
// above 127 can be where char is signed.
std::string toLower(std::string text) {
  for (char& c : text) c = (char)std::tolower((unsigned char)c);
  return text;
}

// Makes spellings that differ only in case, spaces, underscores or hyphens equal: "Out-Dir" and
// "out_dir" both become "outdir".
std::string looseName(const std::string& text) {
  std::string loose;
  for (char c : text)
    if (c != ' ' && c != '_' && c != '-') loose += (char)std::tolower((unsigned char)c);
  return loose;
}

namespace {

// Levenshtein distance kept in a single row: after pass i, row[j] is the number of edits from the
// first i letters of a to the first j of b. "plugn" to "plugin" gives 1.
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because the next column needs it as its diagonal.
      const size_t above = row[j];
      // The cheapest of deleting a letter of a, inserting one of b, or matching or replacing the
      // two.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

// Returns an empty string when nothing is close enough. On equal distances the earlier name wins,
// since only a smaller distance replaces the best.
std::string nearestName(const std::string& typed, const std::vector<std::string>& names) {
  const std::string loose = looseName(typed);
  // One slip in a name of two letters is half of it, and no longer a slip.
  const size_t allowed = loose.size() <= 2 ? 0 : loose.size() <= 5 ? 1 : 2;
  std::string best;
  // One above the limit, so that the strict comparison below still admits a distance equal to it.
  size_t bestDistance = allowed + 1;
  for (const std::string& name : names) {
    const size_t d = editDistance(loose, looseName(name));
    // A distance of 0 means the names differ at most in case or separators, which is still worth
    // suggesting. For typed names of one or two letters the second condition rules even that out,
    // so they get no suggestion.
    if (d < bestDistance && (d > 0 || allowed > 0)) {
      best = name;
      bestDistance = d;
    }
  }
  return best;
}

std::string didYouMean(const std::string& typed, const std::vector<std::string>& names) {
  const std::string near = nearestName(typed, names);
  return near.empty() ? "" : " (did you mean '" + near + "'?)";
}

// Strips spaces and tabs only; line ends stay. Text of nothing else becomes empty.
std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A path ending in a slash gives an empty name.
std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A null value text marks a flag, so help takes no argument while plugin does.
std::vector<OptionSpec> withCommonOptions(std::vector<OptionSpec> specs) {
  specs.push_back({"plugin", "PATH"});
  specs.push_back({"help", nullptr});
  return specs;
}

// Parses argv from index first on and stores everything under the long option names. Bad input
// leaves as a CliError that begins with the command's name.
Args::Args(int argc, char** argv, int first, const std::vector<OptionSpec>& specs, const std::string& commandName)
    : command(commandName) {
  cxxopts::Options parser("tavl " + command);
  auto adder = parser.add_options();
  for (const OptionSpec& s : specs) {
    std::string names = s.name;
    // A spec's own letter comes first; help gets -h only if it has none.
    if (s.shortName) names = std::string(1, s.shortName) + "," + names;
    else if (names == "help") names = "h,help";
    if (s.value)
      adder(names, "", cxxopts::value<std::string>());
    else
      adder(names, "");
  }
  // cxxopts skips the first entry as the program name, so argv[0] has to lead the list.
  std::vector<char*> arguments{argv[0]};
  for (int i = first; i < argc; ++i) arguments.push_back(argv[i]);
  // Maps a one-letter key to its long name, so both spellings share one entry in values. A key
  // that matches no spec comes back unchanged.
  auto optionName = [&](const std::string& key) {
    for (const OptionSpec& s : specs)
      if (key == s.name || (key.size() == 1 && key[0] == s.shortName)) return std::string(s.name);
    return key;
  };
  try {
    const cxxopts::ParseResult result = parser.parse((int)arguments.size(), arguments.data());
    for (const cxxopts::KeyValue& kv : result.arguments()) {
      const std::string name = optionName(kv.key());
      auto option = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return name == s.name; });
      if (option == specs.end()) continue;
      auto& slot = values[name];
      if (option->value) {
        if (!slot.empty() && !option->repeatable) throw CliError(command + ": option --" + name + " given twice");
        slot.push_back(kv.value());
      } else {
        // cxxopts reports a bare flag as "true", so any other text was attached with an equals
        // sign.
        if (kv.value() != "true") throw CliError(command + ": option --" + name + " takes no value");
        // The empty entry records that the flag was present.
        slot.push_back("");
      }
    }
    positionals = result.unmatched();
  } catch (const cxxopts::exceptions::no_such_option& e) {
    std::string valid;
    std::vector<std::string> names;
    for (const OptionSpec& s : specs) {
      valid += std::string(valid.empty() ? "" : ", ") + "--" + s.name;
      names.push_back(std::string("--") + s.name);
    }
    const std::string name = quotedName(e.what());
    // One-letter options get no suggestion. The leading hyphens in names don't add to the
    // distance, as looseName drops them.
    const std::string near = name.size() > 1 ? nearestName(name, names) : "";
    throw CliError(command + ": unknown option " + (name.size() == 1 ? "-" : "--") + name +
                   (near.empty() ? "" : " (did you mean " + near + "?)") + "; valid: " + valid);
  } catch (const cxxopts::exceptions::missing_argument& e) {
    const std::string name = optionName(quotedName(e.what()));
    std::string placeholder = "";
    // Adds the spec's placeholder, so a missing plugin path reads "option --plugin needs a value
    // PATH".
    for (const OptionSpec& s : specs)
      if (name == s.name && s.value) placeholder = std::string(" ") + s.value;
    throw CliError(command + ": option --" + name + " needs a value" + placeholder);
  } catch (const cxxopts::exceptions::exception& e) {
    // The base class is caught last; placed earlier, it would take the two cases above and their
    // more specific messages.
    throw CliError(command + ": " + e.what() + "; see tavl " + command + " --help");
  }
}

std::string Args::get(const std::string& name, const std::string& fallback) const {
  auto it = values.find(name);
  // back() is valid because each entry gets a value as soon as it is created. For a repeatable
  // option the last one given counts.
  return it == values.end() ? fallback : it->second.back();
}

const std::vector<std::string>& Args::all(const std::string& name) const {
  // Static, so the returned reference stays valid after the call.
  static const std::vector<std::string> none;
  auto it = values.find(name);
  return it == values.end() ? none : it->second;
}

int Args::getInt(const std::string& name, int fallback, int lowest, int highest) const {
  // The fallback is returned as it is, without a range check.
  if (!has(name)) return fallback;
  const std::string text = get(name);
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: "8k" stops at the k and is refused. Empty text needs its own
  // test, because there strtol stops at the terminator just as after a full number.
  if (text.empty() || *end != 0 || value < lowest || value > highest)
    throw CliError(command + ": --" + name + " must be a whole number from " + std::to_string(lowest) + " to " +
                   std::to_string(highest) + ", not '" + text + "'");
  // The range check has already bounded the value by two ints, so the cast loses nothing.
  return (int)value;
}

void Args::expectPositional(size_t lowest, size_t highest, const std::string& usage) const {
  // Both bounds are inclusive; equal bounds demand an exact count.
  if (positionals.size() < lowest || positionals.size() > highest)
    throw CliError(command + ": expected " + usage + " (see tavl " + command + " --help)");
}

}  // namespace tavl
