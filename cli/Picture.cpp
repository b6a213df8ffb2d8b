// Saving pictures like every other output: complete or not at all.
#include "Picture.h"

#include "Cli.h"
#include "OutputFile.h"
#include "PngWriter.h"

namespace tavl {

void writePicture(const Picture& picture, const std::string& path) {
  TemporaryFile file(path);
  if (!writePng(file.path().c_str(), picture.pixels.data(), picture.width, picture.height))
    throw CliError("cannot write picture " + path);
  file.commit();
}

}  // namespace tavl
