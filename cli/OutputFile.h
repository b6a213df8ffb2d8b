// Files that tavl writes: checked before any work starts, written under a temporary name beside
// the target and renamed only once complete, and removed when the run is killed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tavl {

// Refuses an output in a missing folder, an existing file without `force`, and the input itself
// (compared by device and inode, so links and other spellings of the path count too).
void checkOutputPath(const std::string& target, const std::string& inputPath, bool force);

// Refuses a name that does not end in `extension` (".png"), in any case.
void checkExtension(const std::string& target, const std::string& extension, const std::string& what);

// A new, empty temporary file beside `target`. Until commit() or destruction it is removed if the
// process gets SIGINT, SIGTERM or SIGHUP; several may be pending at once (one per batch worker).
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target);
  ~TemporaryFile();  // removes the file unless commit() ran
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& path() const { return temporary; }
  const std::string& targetPath() const { return target; }
  // The open descriptor; whoever takes it closes it.
  int takeDescriptor();
  // Moves the file to the target name.
  void commit();

 private:
  std::string target, temporary;
  int fd = -1;
  int slot = -1;
  bool done = false;
};

void writeFileAtomically(const std::string& target, const std::vector<uint8_t>& bytes);

}  // namespace tavl
