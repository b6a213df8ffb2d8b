# Shared part of the mingw-w64 cross toolchains; MINGW_TRIPLE is set by the including file.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model: the engine's std::mutex needs it with GCC 12's libstdc++.
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must not hand out the build machine's libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${MINGW_TRIPLE}/lib/pkgconfig)

# The toolkit includes <stb/...>, header-only code that Debian installs for the build machine
# alone. Expose that one folder (not the rest of /usr/include) through a link in the build tree.
if(EXISTS /usr/include/stb)
  set(TAV_MINGW_EXTRA_INCLUDE ${CMAKE_BINARY_DIR}/mingw-extra-include)
  if(NOT EXISTS ${TAV_MINGW_EXTRA_INCLUDE}/stb)
    file(MAKE_DIRECTORY ${TAV_MINGW_EXTRA_INCLUDE})
    file(CREATE_LINK /usr/include/stb ${TAV_MINGW_EXTRA_INCLUDE}/stb SYMBOLIC)
  endif()
  set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${TAV_MINGW_EXTRA_INCLUDE})
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${TAV_MINGW_EXTRA_INCLUDE})
endif()

# Hosts load the DLL on machines without a mingw runtime: link libgcc, libstdc++ and
# winpthread into every binary.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()
