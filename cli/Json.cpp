// Helpers for the JSON that tavl prints.
#include "cli/Json.h"

#include <cmath>

namespace tavl {

namespace {

// Turns plug-in texts and numbers into values JSON can hold. This check tests lead bytes,
// continuation bytes and truncation; hostText() converts what fails it.
bool validUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = (unsigned char)s[i];
    const size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
    if (extra == 4 || i + extra >= s.size() + (extra == 0)) return false;
    for (size_t k = 1; k <= extra; ++k)
      if (((unsigned char)s[i + k] >> 6) != 2) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::string hostText(const std::string& text) {
  if (validUtf8(text)) return text;
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += (char)c;
    } else {
      // Latin-1 codes from 0x80 up need two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
      out += (char)(0xc0 | (c >> 6));
      out += (char)(0x80 | (c & 0x3f));
    }
  }
  return out;
}

Json jsonNumber(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

std::string dumpJson(const Json& value, int indent) {
  // With `replace`, bytes the library rejects become U+FFFD; the default handler would throw.
  return value.dump(indent, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace tavl
