# What `cmake --install` puts in place (the program, its manual page, its
# desktop entry, the C library with its header and pkg-config file, and the
# CMake package that finds them) and the Debian package of the same files.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PNGBLEED_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/pngbleed")

install(TARGETS pngbleed EXPORT pngbleedTargets RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/doc/pngbleed.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
# The desktop entry: file managers offer to open PNG images and folders
# "with pngbleed", and items can be dropped on its launcher (--ask-save).
install(FILES "${PROJECT_SOURCE_DIR}/doc/pngbleed.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
# The shared library (a DLL goes beside the programs, its import library to
# the libraries) with the program; the static one in an export of its own,
# which the package loads only for a project that asks for it.
install(TARGETS libpngbleed EXPORT pngbleedTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  PUBLIC_HEADER DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(TARGETS libpngbleed_static EXPORT pngbleedStaticTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  PUBLIC_HEADER DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(EXPORT pngbleedTargets NAMESPACE pngbleed:: DESTINATION "${PNGBLEED_CMAKE_PACKAGE_DIR}")
install(EXPORT pngbleedStaticTargets NAMESPACE pngbleed:: DESTINATION "${PNGBLEED_CMAKE_PACKAGE_DIR}")

# pngbleed.pc, which finds its prefix from its own place.
set(PNGBLEED_PC_FOLDER "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH PNGBLEED_PC_PREFIX "/prefix/${PNGBLEED_PC_FOLDER}" "/prefix")
string(REGEX REPLACE "/$" "" PNGBLEED_PC_PREFIX "${PNGBLEED_PC_PREFIX}")
configure_file("${PROJECT_SOURCE_DIR}/cmake/pngbleed.pc.in" "${PROJECT_BINARY_DIR}/pngbleed.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/pngbleed.pc" DESTINATION "${PNGBLEED_PC_FOLDER}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/pngbleedConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_SOURCE_DIR}/cmake/pngbleedConfig.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/pngbleedBleedTextures.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/pngbleedPruneOutputs.cmake"
  "${PROJECT_BINARY_DIR}/pngbleedConfigVersion.cmake"
  DESTINATION "${PNGBLEED_CMAKE_PACKAGE_DIR}")

set(PNGBLEED_PACKAGE_MAINTAINER "pngbleed developers <pngbleed@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pngbleed)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bleeds colour into the transparent pixels of PNG textures")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PNGBLEED_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The static program needs no other package; the shared library needs the
# shared libraries it links. dpkg-shlibdeps (dpkg-dev) finds them, with
# their versions, in every program and library of the package; without it
# they are named by hand. The package's shlibs file lets packages built
# against the library depend on it in turn.
find_program(PNGBLEED_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PNGBLEED_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libpng16-16, libjpeg62-turbo, zlib1g")
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)
