// Saving pictures like every other output: complete or not at all.
#include "cli/Picture.h"

#include "cli/Cli.h"
#include "cli/OutputFile.h"
#include "toolkit/PngWriter.h"

namespace tavl {

void writePicture(const Picture& picture, const std::string& path) {
  TemporaryFile file(path);
  if (!writePng(file.path().c_str(), picture.pixels.data(), picture.width, picture.height))
    throw CliError("cannot write picture " + path);
  file.commit();
}

}  // namespace tavl
