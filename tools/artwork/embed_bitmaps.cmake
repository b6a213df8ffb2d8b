# Turns the committed BMP files into a C++ source of byte arrays, keyed by the resource id that
# leads each file name (128_background.bmp is id 128). Run as: cmake -DOUT=x.cpp -DFILES=a|b -P this
if(NOT OUT OR NOT FILES)
  message(FATAL_ERROR "embed_bitmaps.cmake needs -DOUT=<file.cpp> and -DFILES=<a.bmp|b.bmp|...>")
endif()
string(REPLACE "|" ";" files "${FILES}")

set(arrays "")
set(rows "")
foreach(path IN LISTS files)
  get_filename_component(name "${path}" NAME)
  if(NOT name MATCHES "^([0-9]+)_.*\\.bmp$")
    message(FATAL_ERROR "bitmap file name must start with its resource id: ${name}")
  endif()
  set(id ${CMAKE_MATCH_1})
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # 32 bytes a line; CMake's regex has no {n}, so the line pattern is spelled out
  string(REPEAT "[0-9a-f]" 64 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "\n    $" "" bytes "${bytes}")
  string(APPEND arrays "const unsigned char kBitmap${id}[${size}] = {\n    ${bytes}\n};\n\n")
  string(APPEND rows "    {${id}, kBitmap${id}, sizeof kBitmap${id}},\n")
endforeach()

set(source "// Generated from resources/bmp by tools/artwork/embed_bitmaps.cmake; edit the artwork, not this.
#include \"resources/embedded_bitmaps.h\"

namespace {

${arrays}}  // namespace

const EmbeddedBitmapFile kEmbeddedBitmapFiles[] = {
${rows}};

const size_t kNumEmbeddedBitmapFiles = sizeof kEmbeddedBitmapFiles / sizeof kEmbeddedBitmapFiles[0];
")

file(WRITE "${OUT}" "${source}")
