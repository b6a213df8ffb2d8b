# Where `cmake --install` puts things, worked out when installing, so that one build tree can
# be installed both ways:
# - prefix left at its default (a plain `cmake --install build`): for the user who runs it,
#   needing no root: the plug-in in ~/.vst, tavl in ~/.local/bin, the LV2 bundle in ~/.lv2;
# - an explicit other --prefix (or CMAKE_INSTALL_PREFIX at configure time): under it, in
#   <prefix>/lib/vst, <prefix>/bin and <prefix>/lib/lv2. The Debian package (cmake/Package.cmake)
#   is this layout under /usr.
# Beside them go tavl's manual page (share/man/man1) and the documents (share/doc/tav-lustrance),
# under ~/.local per user.
# The folders' install rules (shell/, lv2/, cli/) read TAV_INSTALL_VST_DIR, TAV_INSTALL_LV2_DIR,
# TAV_INSTALL_BIN_DIR, TAV_INSTALL_MAN_DIR and TAV_INSTALL_DOC_DIR; this rule runs before theirs.
# An explicit --prefix equal to the default one (/usr/local) cannot be told from none, and
# installs per user.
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
    set(TAV_INSTALL_MAN_DIR \"\$ENV{HOME}/.local/share/man/man1\")
    set(TAV_INSTALL_DOC_DIR \"\$ENV{HOME}/.local/share/doc/tav-lustrance\")
  else()
    set(TAV_INSTALL_VST_DIR \"\${CMAKE_INSTALL_PREFIX}/lib/vst\")
    set(TAV_INSTALL_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(TAV_INSTALL_LV2_DIR \"\${CMAKE_INSTALL_PREFIX}/lib/lv2\")
    set(TAV_INSTALL_MAN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
    set(TAV_INSTALL_DOC_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/doc/tav-lustrance\")
  endif()
")

# tav_install_binary(DIR_VARIABLE TARGET) or tav_install_binary(DIR_VARIABLE FOLDER FILE...):
# copies the target's file, or the folder, into the folder that DIR_VARIABLE names at install
# time. Shared objects get 0644, programs 0755. With `cmake --install --strip` (the package sets
# it) the target's file, or the FILEs inside the folder, lose their symbols as in Debian's own
# packages.
function(tav_install_binary dirVar what)
  set(dest "\${${dirVar}}")
  if(TARGET ${what})
    set(code "file(INSTALL \"$<TARGET_FILE:${what}>\" DESTINATION \"${dest}\" USE_SOURCE_PERMISSIONS)\n")
    get_target_property(type ${what} TYPE)
    set(installed "$<TARGET_FILE_NAME:${what}>")
    set(libraries "")
    if(type STREQUAL "EXECUTABLE")
      set(programs "${installed}")
    else()
      set(programs "")
      set(libraries "${installed}")
    endif()
  else()
    get_filename_component(folder "${what}" NAME)
    set(code "file(INSTALL \"${what}\" DESTINATION \"${dest}\" USE_SOURCE_PERMISSIONS)\n")
    set(programs "")
    set(libraries "")
    foreach(file IN LISTS ARGN)
      list(APPEND libraries "${folder}/${file}")
    endforeach()
  endif()
  foreach(kind programs libraries)
    foreach(file IN LISTS ${kind})
      set(path "\$ENV{DESTDIR}${dest}/${file}")
      if(kind STREQUAL "libraries")
        string(APPEND code "file(CHMOD \"${path}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)\n")
        set(stripArgs "--strip-unneeded ")
      else()
        set(stripArgs "")
      endif()
      if(CMAKE_STRIP)
        string(APPEND code "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" ${stripArgs}--remove-section=.comment --remove-section=.note \"${path}\"
                  RESULT_VARIABLE tavStrip)
  if(tavStrip)
    message(FATAL_ERROR \"could not strip ${path}\")
  endif()
endif()\n")
      endif()
    endforeach()
  endforeach()
  install(CODE "${code}")
endfunction()
