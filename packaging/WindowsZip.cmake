# Read by cpack for each generator it runs. The ZIP generator packs the Windows DLLs of a TAV_DIST
# build (build/dist/windows-x86 and windows-x64) with the README and the licence, not the Linux
# install that the Debian package holds.
if(NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()
set(tavZipName "TavLustrance-${CPACK_PACKAGE_VERSION}-windows")
set(CPACK_PACKAGE_FILE_NAME "${tavZipName}")
file(REMOVE_RECURSE "${CPACK_TAV_ZIP_STAGE}")
foreach(arch x86 x64)
  set(dll "${CPACK_TAV_DIST_DIR}/windows-${arch}/TavLustrance.dll")
  if(NOT EXISTS "${dll}")
    message(FATAL_ERROR "${dll} is missing: the zip needs a build with -DTAV_DIST=ON and mingw-w64 installed "
                        "(tools/build.sh makes one)")
  endif()
  file(COPY "${dll}" DESTINATION "${CPACK_TAV_ZIP_STAGE}/windows-${arch}")
endforeach()
file(COPY ${CPACK_TAV_ZIP_FILES} DESTINATION "${CPACK_TAV_ZIP_STAGE}")
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALLED_DIRECTORIES "${CPACK_TAV_ZIP_STAGE};.")
set(CPACK_STRIP_FILES OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX "")
