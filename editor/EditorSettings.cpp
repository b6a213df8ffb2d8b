// Reading the editor's settings file.
#include "editor/EditorSettings.h"

#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Larger files are not settings files of ours; their first part is read all the same.
constexpr size_t kMostBytes = 4096;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The piece [begin, end) without the blanks around it.
void trim(const char*& begin, const char*& end) {
  while (begin < end && isBlank(*begin)) ++begin;
  while (end > begin && isBlank(end[-1])) --end;
}

// The lengths must match before memcmp looks at the bytes, so "knob" or "knob-mode2" does not pass
// for "knob-mode". Case counts too.
bool is(const char* begin, const char* end, const char* word) {
  const size_t n = std::strlen(word);
  return size_t(end - begin) == n && std::memcmp(begin, word, n) == 0;
}

// Cuts the line at its first '#', then splits at the first '='. The cut comes first so that an '='
// inside a remark is not taken for the separator: "knob-mode = linear # a=b" gives the key
// "knob-mode" and the value "linear".
void parseLine(const char* begin, const char* end, EditorSettings& settings) {
  if (const void* hash = std::memchr(begin, '#', size_t(end - begin))) end = static_cast<const char*>(hash);
  const char* equals = static_cast<const char*>(std::memchr(begin, '=', size_t(end - begin)));
  if (!equals) return;
  const char *keyBegin = begin, *keyEnd = equals, *valueBegin = equals + 1, *valueEnd = end;
  trim(keyBegin, keyEnd);
  trim(valueBegin, valueEnd);
  if (!is(keyBegin, keyEnd, "knob-mode")) return;
  static const struct {
    const char* name;
    CKnobMode mode;
  } kModes[] = {{"circular", kCircularMode}, {"relative", kRelativeCircularMode}, {"linear", kLinearMode}};
  // A value that matches no name leaves settings as they were, so a bad line does not undo a good
  // one before it; of several good lines the last one wins.
  for (const auto& m : kModes)
    if (is(valueBegin, valueEnd, m.name)) {
      settings.hasKnobMode = true;
      settings.knobMode = m.mode;
    }
}

#if defined(_WIN32)
std::wstring widePath() {
  const wchar_t* folder = _wgetenv(L"APPDATA");
  if (!folder || !*folder) return {};
  return std::wstring(folder) + L"\\tav-lustrance\\editor.conf";
}

size_t readAtMost(char* buffer, size_t size) {
  const std::wstring path = widePath();
  if (path.empty()) return 0;
  // OPEN_EXISTING never creates the file, and the share flags let the open succeed while another
  // program has it open for reading or writing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD got = 0;
  if (GetFileType(file) != FILE_TYPE_DISK || !ReadFile(file, buffer, DWORD(size), &got, nullptr)) got = 0;
  CloseHandle(file);
  return got;
}
#else
size_t readAtMost(char* buffer, size_t size) {
  const std::string path = editorSettingsPath();
  if (path.empty()) return 0;
  // Non-blocking, so that a pipe or a device put there cannot hold up the host's window.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t got = 0;
  struct stat info;
  // The type is checked on the open descriptor, not on the path, so what was checked is what gets
  // read.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // read may deliver less than asked for, so it is repeated until the buffer is full, the file
    // ends (0) or an error comes (-1). Bytes already read are kept.
    while (got < size) {
      const ssize_t n = read(fd, buffer + got, size - got);
      if (n <= 0) break;
      got += size_t(n);
    }
  }
  close(fd);
  return got;
}
#endif

}  // namespace

// Works by length alone, so the text needs no terminating zero. A last line without a newline is
// parsed as well, and the '\r' of a Windows line end goes as a blank in trim.
EditorSettings parseEditorSettings(const char* text, size_t length) {
  EditorSettings settings;
  if (!text) return settings;
  const char* end = text + length;
  for (const char* line = text; line < end;) {
    const char* next = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
    const char* lineEnd = next ? next : end;
    parseLine(line, lineEnd, settings);
    line = next ? next + 1 : end;
  }
  return settings;
}

std::string editorSettingsPath() {
#if defined(_WIN32)
  const char* folder = std::getenv("APPDATA");
  return folder && *folder ? std::string(folder) + "\\tav-lustrance\\editor.conf" : std::string();
#else
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME counts only as an absolute path; any other value is ignored.
  if (config && config[0] == '/') return std::string(config) + "/tav-lustrance/editor.conf";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/tav-lustrance/editor.conf";
  return {};
#endif
}

EditorSettings readEditorSettings() {
  char buffer[kMostBytes];
  const size_t got = readAtMost(buffer, sizeof buffer);
  // When nothing could be read, got is 0 and the parser returns the defaults without looking at
  // the uninitialised buffer.
  return parseEditorSettings(buffer, got);
}

CKnobMode chooseKnobMode(long hostMode, const EditorSettings& settings, CKnobMode fallback) {
  // A host answer of kCircularMode falls through like an unknown one, and hasKnobMode tells a
  // circular mode the user chose from the field's default.
  if (hostMode == kRelativeCircularMode || hostMode == kLinearMode) return CKnobMode(hostMode);
  return settings.hasKnobMode ? settings.knobMode : fallback;
}
