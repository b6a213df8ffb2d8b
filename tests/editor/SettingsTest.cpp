// The editor's settings file: what its lines give, where it is looked for, and files that
// must not hold up or mislead the editor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/EditorSettings.h"

namespace {

// The explicit length lets a NUL inside the text reach the parser.
EditorSettings parse(const std::string& text) { return parseEditorSettings(text.data(), text.size()); }

// Owns a fresh temporary directory and removes it with all its contents when the test's scope
// ends.
struct Folder {
  Folder() {
    // mkdtemp overwrites the X's in place, so the name must be a writable array.
    char name[] = "/tmp/tav-settings-XXXXXX";
    path = mkdtemp(name);
  }
  ~Folder() { std::system(("rm -rf " + path).c_str()); }
  std::string path;
};

}  // namespace

TEST(EditorSettings, LinesGiveTheKnobMode) {
  // mode is compared only where has is true; in the other rows it is a filler.
  const struct {
    const char* text;
    bool has;
    CKnobMode mode;
  } rows[] = {
      {"knob-mode = linear", true, kLinearMode},
      {"knob-mode=relative\n", true, kRelativeCircularMode},
      {"\t knob-mode \t=\t circular \r\n", true, kCircularMode},
      {"# knob-mode = linear\nknob-mode = relative # not linear\n", true, kRelativeCircularMode},
      {"knob-mode = linear\nknob-mode = circular\n", true, kCircularMode},  // the last line counts
      {"knob-mode = linear\nknob-mode = spiral\n", true, kLinearMode},      // a bad value changes nothing
      {"knob-mode = Linear", false, kCircularMode},
      {"knob-mode = linear extra", false, kCircularMode},
      {"knob-mode linear", false, kCircularMode},
      {"knobmode = linear", false, kCircularMode},
      {"", false, kCircularMode},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const EditorSettings s = parse(row.text);
    EXPECT_EQ(s.hasKnobMode, row.has);
    if (row.has) {
      EXPECT_EQ(s.knobMode, row.mode);
    }
  }
  // Bytes that are no text at all, and a line without its end.
  std::string binary(3000, '\0');
  // 131 is odd, so the bytes, starting 7, 138, 13, run through all 256 values, line ends and '#'
  // among them, before they repeat.
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = char(i * 131 + 7);
  EXPECT_FALSE(parse(binary).hasKnobMode);
  EXPECT_TRUE(parse(binary + "\nknob-mode = linear").hasKnobMode);
  EXPECT_FALSE(parseEditorSettings(nullptr, 10).hasKnobMode);
  // The length 19 keeps the NUL and the "ear" after it; without it the string would end at "lin".
  EXPECT_FALSE(parse(std::string("knob-mode = lin\0ear", 19)).hasKnobMode);
}

TEST(EditorSettings, TheHostsRelativeModesComeFirstThenTheFileThenTheFallback) {
  EditorSettings linear;
  linear.hasKnobMode = true;
  linear.knobMode = kLinearMode;
  EXPECT_EQ(chooseKnobMode(0, {}, kCircularMode), kCircularMode);
  EXPECT_EQ(chooseKnobMode(0, {}, kLinearMode), kLinearMode);
  EXPECT_EQ(chooseKnobMode(0, linear, kCircularMode), kLinearMode);
  EXPECT_EQ(chooseKnobMode(1, linear, kCircularMode), kRelativeCircularMode);
  EXPECT_EQ(chooseKnobMode(2, {}, kCircularMode), kLinearMode);
  // The neighbours of 0..2 and a value beyond 32 bits count as no choice by the host, so the
  // file's linear mode wins.
  for (long odd : {-1L, 3L, 1L << 40}) EXPECT_EQ(chooseKnobMode(odd, linear, kCircularMode), kLinearMode) << odd;
}

TEST(EditorSettings, TheFileIsFoundByTheBaseDirectoryRules) {
  Folder home;
  setenv("HOME", home.path.c_str(), 1);
  // The environment is shared by the whole process, so the test clears what the shell or an
  // earlier test may have left.
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(editorSettingsPath(), home.path + "/.config/tav-lustrance/editor.conf");
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
  EXPECT_EQ(editorSettingsPath(), home.path + "/.config/tav-lustrance/editor.conf");
  setenv("XDG_CONFIG_HOME", "/elsewhere", 1);
  EXPECT_EQ(editorSettingsPath(), "/elsewhere/tav-lustrance/editor.conf");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  EXPECT_EQ(editorSettingsPath(), "");
  EXPECT_FALSE(readEditorSettings().hasKnobMode);

  setenv("HOME", home.path.c_str(), 1);
  ASSERT_EQ(std::system(("mkdir -p " + home.path + "/.config/tav-lustrance").c_str()), 0);
  // The temporary stream closes at the end of this statement, so the line is on disk before the
  // next one reads it.
  std::ofstream(home.path + "/.config/tav-lustrance/editor.conf") << "knob-mode = relative\n";
  EXPECT_EQ(readEditorSettings().knobMode, kRelativeCircularMode);
}

TEST(EditorSettings, WhatIsNoRegularFileGivesTheDefaults) {
  Folder config;
  setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
  const std::string folder = config.path + "/tav-lustrance", file = folder + "/editor.conf";
  EXPECT_FALSE(readEditorSettings().hasKnobMode);  // no folder
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  EXPECT_FALSE(readEditorSettings().hasKnobMode);  // no file
  ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
  EXPECT_FALSE(readEditorSettings().hasKnobMode);  // a folder in its place
  ASSERT_EQ(rmdir(file.c_str()), 0);
  // A plain blocking open for reading would wait here for a writer and hang the test instead of
  // failing it.
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  EXPECT_FALSE(readEditorSettings().hasKnobMode);  // a pipe nobody writes: no waiting for it
  ASSERT_EQ(unlink(file.c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", file.c_str()), 0);
  EXPECT_FALSE(readEditorSettings().hasKnobMode);  // an endless device
  // This removes the link, not the device; were it left, the stream below would write through it
  // into /dev/zero.
  ASSERT_EQ(unlink(file.c_str()), 0);
  // A huge file: its first few kilobytes are read, no more.
  {
    std::ofstream out(file);
    // The last line counts, so reading the whole file would give circular; linear shows that
    // reading stopped within the megabyte of '#'.
    out << "knob-mode = linear\n" << std::string(1 << 20, '#') << "\nknob-mode = circular\n";
  }
  EXPECT_EQ(readEditorSettings().knobMode, kLinearMode);
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  // Root can read a file whatever its mode bits, so the check only holds for other users.
  if (geteuid() != 0) {
    EXPECT_FALSE(readEditorSettings().hasKnobMode);  // unreadable
  }
}
