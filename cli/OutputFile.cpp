// Output files: checks, temporary names and their removal on a fatal signal.
#include "cli/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/Cli.h"

namespace tavl {

namespace {

// Temporary files in progress, for the signal handler: a path is written before its slot is
// marked in use, and the handler only reads marked slots.
constexpr int kSlots = 256;
char pendingPaths[kSlots][4096];
// Tells the handler that the slot's path is complete.
std::atomic<bool> pendingUsed[kSlots];
// Reserves a slot for one thread while its path is still being written, before the handler may
// read it.
std::atomic<bool> slotClaimed[kSlots];

void removePendingAndDie(int signal) {
  for (int i = 0; i < kSlots; ++i)
    if (pendingUsed[i].load()) unlink(pendingPaths[i]);
  // Restoring the default action and raising the signal again lets the process end by that signal,
  // so its parent sees the real cause.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Returns the slot to pass to releasePending(), or -1 when all are taken; the file can still be
// used then, but a signal does not remove it.
int registerPending(const std::string& path) {
  static std::atomic<bool> handlersInstalled{false};
  if (!handlersInstalled.exchange(true)) {
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  }
  for (int i = 0; i < kSlots; ++i) {
    // The exchange tests and claims in one step, so two threads cannot take the same slot.
    if (slotClaimed[i].exchange(true)) continue;
    std::snprintf(pendingPaths[i], sizeof pendingPaths[i], "%s", path.c_str());
    pendingUsed[i].store(true);
    return i;
  }
  return -1;
}

void releasePending(int slot) {
  if (slot < 0) return;
  // Unmarked before the claim is dropped. In the other order, another thread could take the slot
  // and have its own mark cleared here.
  pendingUsed[slot].store(false);
  slotClaimed[slot].store(false);
}

// "a.wav" gives ".", "/a.wav" gives "/" and "out/a.wav" gives "out".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void checkOutputPath(const std::string& target, const std::string& inputPath, bool force) {
  if (target == "-") return;  // stdout
  const std::string folder = folderOf(target);
  struct stat dir {};
  if (stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
    throw CliError("cannot write " + target + ": folder " + folder + " does not exist");
  struct stat out {};
  if (stat(target.c_str(), &out) != 0) return;
  struct stat in {};
  // Tested before `force` is considered, so --force cannot replace the input.
  if (!inputPath.empty() && stat(inputPath.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    throw CliError("cannot write " + target + ": it is the input file; choose another output name");
  if (S_ISDIR(out.st_mode)) throw CliError("cannot write " + target + ": it is a folder");
  if (!force) throw CliError(target + " exists; add --force to replace it");
}

void checkExtension(const std::string& target, const std::string& extension, const std::string& what) {
  const std::string base = baseName(target);
  // The `<=` also refuses a name that is nothing but the extension. Only the target is lowered, so
  // `extension` must be given in lower case.
  if (base.size() <= extension.size() || toLower(base.substr(base.size() - extension.size())) != extension)
    throw CliError("cannot write " + target + ": " + what + " is written as " + extension.substr(1) +
                   ", so its name must end in " + extension);
}

TemporaryFile::TemporaryFile(const std::string& targetPath) : target(targetPath) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  // "out/a.wav" becomes "out/.a.wav.tavl-XXXXXX", and mkstemp() fills in the X's. Staying in the
  // target's folder lets rename() replace the target in one step.
  std::string pattern = folder + "." + baseName(target) + ".tavl-XXXXXX";
  fd = mkstemp(pattern.data());
  if (fd < 0) throw CliError("cannot write " + target + ": " + std::strerror(errno));
  temporary = pattern;
  slot = registerPending(temporary);
  // The mask can be read only by setting it, so it is put back at once. mkstemp() creates the file
  // with owner access alone; a mask of 022 turns that into the usual 0644.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

TemporaryFile::~TemporaryFile() {
  if (fd >= 0) close(fd);
  if (!done) unlink(temporary.c_str());
  releasePending(slot);
}

int TemporaryFile::takeDescriptor() {
  const int taken = fd;
  fd = -1;
  return taken;
}

void TemporaryFile::commit() {
  if (fd >= 0) {
    const int status = close(fd);
    // Cleared before the throw so that the destructor does not close the descriptor a second time.
    fd = -1;
    if (status != 0) throw CliError("cannot write " + target + ": " + std::strerror(errno));
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0)
    throw CliError("cannot move the finished file to " + target + ": " + std::strerror(errno));
  // Reached only after a successful rename; until then the destructor removes the temporary file.
  done = true;
}

void writeFileAtomically(const std::string& target, const std::vector<uint8_t>& bytes) {
  TemporaryFile file(target);
  const int fd = file.takeDescriptor();
  size_t written = 0;
  // write() may take fewer bytes than asked, so the loop continues from where it stopped and
  // retries after an interruption.
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because close() may change errno.
      const std::string why = std::strerror(errno);
      close(fd);
      throw CliError("cannot write " + target + ": " + why);
    }
    written += (size_t)n;
  }
  if (close(fd) != 0) throw CliError("cannot write " + target + ": " + std::strerror(errno));
  file.commit();
}

}  // namespace tavl
