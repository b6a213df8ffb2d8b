# Where `cmake --install` puts things, worked out when installing, so that one build tree can
# be installed both ways:
# - prefix left at its default (a plain `cmake --install build`): for the user who runs it,
#   needing no root: the plug-in in ~/.vst, tavl in ~/.local/bin, the LV2 bundle in ~/.lv2;
# - an explicit other --prefix (or CMAKE_INSTALL_PREFIX at configure time): under it, in
#   <prefix>/lib/vst, <prefix>/bin and <prefix>/lib/lv2.
# The folders' install rules (shell/, lv2/, cli/) read TAV_INSTALL_VST_DIR, TAV_INSTALL_LV2_DIR
# and TAV_INSTALL_BIN_DIR; this rule runs before theirs. An explicit --prefix equal to the
# default one (/usr/local) cannot be told from none, and installs per user.
include(GNUInstallDirs)

# Whether the install prefix was left at its default, remembered from the first configure.
if(NOT DEFINED TAV_PREFIX_IS_DEFAULT)
  if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(TAV_PREFIX_IS_DEFAULT ON CACHE INTERNAL "")
  else()
    set(TAV_PREFIX_IS_DEFAULT OFF CACHE INTERNAL "")
  endif()
endif()

install(CODE "
  cmake_policy(SET CMP0012 NEW)
  if(CMAKE_INSTALL_PREFIX STREQUAL \"${CMAKE_INSTALL_PREFIX}\" AND ${TAV_PREFIX_IS_DEFAULT} AND DEFINED ENV{HOME})
    set(TAV_INSTALL_VST_DIR \"\$ENV{HOME}/.vst\")
    set(TAV_INSTALL_BIN_DIR \"\$ENV{HOME}/.local/bin\")
    set(TAV_INSTALL_LV2_DIR \"\$ENV{HOME}/.lv2\")
  else()
    set(TAV_INSTALL_VST_DIR \"\${CMAKE_INSTALL_PREFIX}/lib/vst\")
    set(TAV_INSTALL_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(TAV_INSTALL_LV2_DIR \"\${CMAKE_INSTALL_PREFIX}/lib/lv2\")
  endif()
")
