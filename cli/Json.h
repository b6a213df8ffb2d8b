// JSON output through nlohmann::json, with the key order kept as written.
#pragma once
#include <nlohmann/json.hpp>

#include <string>

namespace tavl {

using Json = nlohmann::ordered_json;

// Host texts are 8-bit strings of no fixed code page: valid UTF-8 stays, anything else is read
// as Latin-1, so every text becomes valid JSON and stays readable.
std::string hostText(const std::string& text);

// A number, or null where it is not finite (JSON has no infinities).
Json jsonNumber(double value);

// One line (indent < 0) or indented text, ending in a newline.
std::string dumpJson(const Json& value, int indent);

}  // namespace tavl
