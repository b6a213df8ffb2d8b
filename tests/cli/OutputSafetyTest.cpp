// What tavl must never do to files: replace one without --force, write one format under another
// format's name, or leave a temporary file behind when it is killed.
#include <fcntl.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/cli/CliFixture.h"

namespace {

using namespace cli_test;

TEST_F(Cli, PicturesAndSoundsKeepTheirNamesAndNeedForce) {
  writeSound(path("song.wav"), testSignal(2, 3000));
  const std::string song = slurp(path("song.wav"));
  struct Case {
    const char* args;
    const char* mentions;
  } refused[] = {
      {"snapshot song.wav", "--force"},
      {"snapshot song.wav --force", ".png"},
      {"snapshot editor.jpg", ".png"},
      {"plot song.wav song.png.wav", ".png"},
      {"render song.wav x.mp3", "does not write .mp3"},
      {"render song.wav x.MP3 --format wav", "does not write .mp3"},
      {"render song.wav x.flac --format wav", "FLAC"},
      {"render song.wav noextension", "--format"},
      {"render song.wav x.out", "--format"},
  };
  for (const Case& c : refused) {
    const Outcome r = tavl(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(listing(dir), (std::set<std::string>{"song.wav"})) << c.args;
  }
  EXPECT_EQ(slurp(path("song.wav")), song);
  // Each picture command: once, then refused, then replaced with --force.
  for (const std::string args : {"snapshot e.png", "plot song.wav p.png"}) {
    ASSERT_EQ(tavl(args).status, 0) << args;
    EXPECT_NE(tavl(args).err.find("--force"), std::string::npos) << args;
    EXPECT_EQ(tavl(args + " --force").status, 0) << args;
  }
  // A name tavl does not know is fine once --format says what to write.
  ASSERT_EQ(tavl("render song.wav raw.snd --format wav").status, 0);
  EXPECT_EQ(readSound(path("raw.snd")).format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
}

TEST_F(Cli, WindowsLibraryIsNamedAsSuch) {
  writeBytes(path("TavLustrance.dll"), std::string("MZ\x90\0\3\0\0\0", 8) + std::string(200, '\0'));
  writeSound(path("in.wav"), testSignal(1, 100));
  for (const char* args : {"info --plugin TavLustrance.dll", "render in.wav out.wav --plugin TavLustrance.dll"}) {
    const Outcome r = tavl(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.err.find("is a Windows library (DLL)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ELF"), std::string::npos) << r.err;
  }
}

// The input is a pipe that the test keeps open, so the render is still running, its temporary
// file written, whenever the signal comes.
TEST_F(Cli, KilledRenderRemovesItsTemporaryFile) {
  writeSound(path("whole.wav"), testSignal(2, 44100));
  const std::string bytes = slurp(path("whole.wav"));
  for (int sig : {SIGINT, SIGTERM}) {
    const std::string fifo = path("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(dir.c_str()) != 0) _exit(127);
      execl(TAVL_EXE, "tavl", "render", "pipe.wav", "out.wav", "--plugin", TAV_PLUGIN_PATH, (char*)nullptr);
      _exit(127);
    }
    // Opened once tavl reads it (bounded, so a tavl that never gets there fails rather than hangs).
    int writer = -1;
    for (int tries = 0; tries < 30000 && writer < 0; ++tries) {
      writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(writer, 0) << "tavl never opened its input";
    fcntl(writer, F_SETFL, fcntl(writer, F_GETFL) & ~O_NONBLOCK);
    ASSERT_EQ(write(writer, bytes.data(), bytes.size() / 2), (ssize_t)(bytes.size() / 2));
    bool temporarySeen = false;
    for (int tries = 0; tries < 30000 && !temporarySeen; ++tries) {
      for (const std::string& name : listing(dir))
        if (name.rfind(".out.wav.tavl-", 0) == 0) temporarySeen = true;
      if (!temporarySeen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(temporarySeen) << "the render writes beside the target";
    kill(child, sig);
    int status = 0;
    waitpid(child, &status, 0);
    close(writer);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "ends by the signal, as killed programs do";
    unlink(fifo.c_str());
    EXPECT_EQ(listing(dir), (std::set<std::string>{"whole.wav"})) << "signal " << sig;
  }
}

}  // namespace
