# Release layout: with TAV_DIST the build collects its libraries under <build>/dist, the Linux
# one and, when the mingw-w64 cross compilers are installed, the Win32 and Win64 DLLs built
# from the same sources by tools/build-windows.sh.
option(TAV_DIST "Collect the release libraries (Linux, and Windows when mingw-w64 is present) in dist/" OFF)
if(NOT TAV_DIST)
  return()
endif()

set(tavDist ${CMAKE_BINARY_DIR}/dist)
set(tavLinuxDist ${tavDist}/linux-${CMAKE_SYSTEM_PROCESSOR})
add_custom_command(TARGET TavLustrance POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tavLinuxDist}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:TavLustrance> ${tavLinuxDist}/)

find_program(TAV_MINGW32_CXX i686-w64-mingw32-g++-posix)
find_program(TAV_MINGW64_CXX x86_64-w64-mingw32-g++-posix)
if(TAV_MINGW32_CXX AND TAV_MINGW64_CXX)
  set(tavCrossArgs "")
  # The Windows test (tests/wine) runs in these same trees; building its check programs here
  # leaves it nothing to compile, so each Windows target is built once per build tree.
  if(TAV_BUILD_TESTS)
    list(APPEND tavCrossArgs --with-checks)
  endif()
  if(TAV_SKIP_DIRS)
    string(REPLACE ";" "," tavSkipDirs "${TAV_SKIP_DIRS}")
    list(APPEND tavCrossArgs --skip-dirs "${tavSkipDirs}")
  endif()
  # Always run: the two cross trees are incremental, so this costs seconds once they are built.
  add_custom_target(windows_dlls ALL
    COMMAND ${TAV_ROOT}/tools/build-windows.sh --source ${TAV_ROOT} --out ${CMAKE_BINARY_DIR}/windows/build
      --dist ${tavDist} ${tavCrossArgs}
    USES_TERMINAL VERBATIM)
else()
  message(WARNING "TAV_DIST: no i686/x86_64-w64-mingw32-g++-posix found; dist/ gets the Linux library only")
endif()
