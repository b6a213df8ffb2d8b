# What is installed beside the programs, and the packages CPack makes from it:
# - the documents, into the layout's share/doc/tav-lustrance (cmake/Install.cmake): the README, and
#   the manual with the pictures in docs/, the licence as Debian writes it (copyright, machine-readable)
#   and the changelog in Debian's form (changelog.gz, gzip -9n);
# - `cpack -G DEB` (or tools/build-deb.sh): the Debian package tav-lustrance, the prefix layout
#   under /usr (/usr/lib/vst, /usr/lib/lv2, /usr/bin, /usr/share/man, /usr/share/doc), stripped,
#   its dependencies worked out by dpkg-shlibdeps from the libraries the files link;
# - `cpack -G ZIP`: the two Windows DLLs of a TAV_DIST build with the README and the licence
#   (packaging/WindowsZip.cmake).
set(TAV_PACKAGE_NAME tav-lustrance)
set(TAV_PACKAGE_CONTACT "TAV audio developers <developers@tav-audio.invalid>")
set(TAV_PACKAGE_HOMEPAGE "http://www.tav-audio.invalid/")
set(tavPackaging ${CMAKE_CURRENT_SOURCE_DIR}/packaging)

# The changelog's newest entry must be this version: the package and its changelog agree.
file(STRINGS ${tavPackaging}/changelog tavChangelogTop LIMIT_COUNT 1)
if(NOT tavChangelogTop MATCHES "^${TAV_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${tavChangelogTop}', not version ${PROJECT_VERSION}")
endif()

# Text as a field of a Debian control-style file: every line indented by one blank, empty lines
# as " .".
function(tav_debian_field_text out text)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(result "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      string(APPEND result " .\n")
    else()
      string(APPEND result " ${line}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n$" "" result "${result}")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The copyright file from LICENSE and the fonts' own notices and licence.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE tavLicense)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/toolkit/fonts/OFL.txt tavFontText)
string(REGEX MATCHALL "[^\n]*[Cc]opyright \\(c\\) [^\n]*" tavFontNotices "${tavFontText}")
set(TAV_FONT_COPYRIGHT "")
foreach(notice IN LISTS tavFontNotices)
  string(REGEX REPLACE ".*[Cc]opyright \\(c\\) " "" notice "${notice}")
  if(TAV_FONT_COPYRIGHT)
    string(APPEND TAV_FONT_COPYRIGHT "\n ")
  endif()
  string(APPEND TAV_FONT_COPYRIGHT "${notice}")
endforeach()
string(FIND "${tavFontText}" "SIL OPEN FONT LICENSE" tavOflStart)
if(NOT TAV_FONT_COPYRIGHT OR tavOflStart LESS 0)
  message(FATAL_ERROR "toolkit/fonts/OFL.txt: no copyright notice or no licence text found")
endif()
string(SUBSTRING "${tavFontText}" ${tavOflStart} -1 tavOfl)
tav_debian_field_text(TAV_LICENSE_TEXT "${tavLicense}")
tav_debian_field_text(TAV_FONT_LICENSE_TEXT "${tavOfl}")
set(TAV_DOC_STAGE ${CMAKE_BINARY_DIR}/doc)
configure_file(${tavPackaging}/copyright.in ${TAV_DOC_STAGE}/copyright @ONLY)

add_custom_command(OUTPUT ${TAV_DOC_STAGE}/changelog.gz
  COMMAND gzip -9n -c ${tavPackaging}/changelog > ${TAV_DOC_STAGE}/changelog.gz
  DEPENDS ${tavPackaging}/changelog VERBATIM)
add_custom_target(tav_doc_files ALL DEPENDS ${TAV_DOC_STAGE}/changelog.gz)

# The manual and the pictures go into docs/ there, where the README's links look for them.
set(tavDocs ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${TAV_DOC_STAGE}/copyright ${TAV_DOC_STAGE}/changelog.gz)
list(JOIN tavDocs "\" \"" tavDocList)
install(CODE "
  file(INSTALL \"${tavDocList}\" DESTINATION \"\${TAV_INSTALL_DOC_DIR}\")
  file(INSTALL \"${CMAKE_CURRENT_SOURCE_DIR}/docs/\" DESTINATION \"\${TAV_INSTALL_DOC_DIR}/docs\"
       FILES_MATCHING PATTERN \"*.md\" PATTERN \"*.png\")
")

# cpack installs from the tree as built, without building it first: run it after the build (as
# tools/build-deb.sh does). A build from cpack would rerun the Windows cross-build, which copies
# the DLLs while tests may be loading them.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME ${TAV_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TAV audio developers")
set(CPACK_PACKAGE_CONTACT "${TAV_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "treble enhancer and transient processor plug-in (VST 2 and LV2)")
set(CPACK_PACKAGE_DESCRIPTION "TAV Lustrance is a stereo audio effect: a hiss remover, a stereo enhancer, a
transient processor and a harmonics generator, with an output stage, each
with its own switch, 23 automatable parameters and 11 factory presets.

This package holds the plug-in as a VST 2 library (/usr/lib/vst), as an LV2
bundle with a stereo and a mono plug-in and the editor as an X11 UI
(/usr/lib/lv2), and tavl, a command-line host that renders sound files
through the plug-in, shows its parameters and draws its editor.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TAV_PACKAGE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS ${tavPackaging}/DropLdconfig.cmake)
# Read by packaging/WindowsZip.cmake when cpack runs the ZIP generator.
set(CPACK_TAV_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(CPACK_TAV_ZIP_STAGE ${CMAKE_BINARY_DIR}/windows-zip)
set(CPACK_TAV_ZIP_FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PROJECT_CONFIG_FILE ${tavPackaging}/WindowsZip.cmake)
include(CPack)
