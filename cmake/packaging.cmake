# What `cmake --install` puts in place (the program, its manual page, its
# desktop entry and the CMake package that finds it) and the Debian package
# of the same files.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PNGBLEED_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/pngbleed")

install(TARGETS pngbleed EXPORT pngbleedTargets RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/doc/pngbleed.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
# The desktop entry: file managers offer to open PNG images and folders
# "with pngbleed", and items can be dropped on its launcher (--ask-save).
install(FILES "${PROJECT_SOURCE_DIR}/doc/pngbleed.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(EXPORT pngbleedTargets NAMESPACE pngbleed:: DESTINATION "${PNGBLEED_CMAKE_PACKAGE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/pngbleedConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_SOURCE_DIR}/cmake/pngbleedConfig.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/pngbleedBleedTextures.cmake"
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
# The static program needs no other package. Otherwise the libraries it
# links are found by dpkg-shlibdeps when it is there (dpkg-dev), or named by
# hand.
find_program(PNGBLEED_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PNGBLEED_STATIC_LIBRARIES)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
elseif(PNGBLEED_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libpng16-16, libjpeg62-turbo, zlib1g")
endif()
include(CPack)
