# find_package(pngbleed) gives the tool as the imported program
# pngbleed::pngbleed, pngbleed_bleed_textures() to bleed a folder of
# textures as part of a build, and the C library (pngbleed.h) as the shared
# library pngbleed::libpngbleed.
#
# find_package(pngbleed COMPONENTS static) gives the static library
# pngbleed::libpngbleed_static too. It needs libpng, libjpeg, zlib,
# libdeflate and threads where it is linked, so they are looked for only then: a project
# that wants the program or the shared library needs none of them.
include("${CMAKE_CURRENT_LIST_DIR}/pngbleedTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/pngbleedBleedTextures.cmake")

foreach(component IN LISTS pngbleed_FIND_COMPONENTS)
  if(component STREQUAL "static")
    include(CMakeFindDependencyMacro)
    find_dependency(PNG)
    find_dependency(JPEG)
    find_dependency(ZLIB)
    find_dependency(Threads)
    # libdeflate ships no CMake package: its header and library are looked
    # for as the build looked for them.
    if(NOT TARGET Libdeflate::Libdeflate)
      find_path(PNGBLEED_LIBDEFLATE_INCLUDE_DIR libdeflate.h)
      find_library(PNGBLEED_LIBDEFLATE_LIBRARY NAMES deflate)
      if(NOT PNGBLEED_LIBDEFLATE_INCLUDE_DIR OR NOT PNGBLEED_LIBDEFLATE_LIBRARY)
        set(pngbleed_FOUND FALSE)
        set(pngbleed_NOT_FOUND_MESSAGE "pngbleed's static library needs libdeflate, which was not found")
        return()
      endif()
      add_library(Libdeflate::Libdeflate UNKNOWN IMPORTED)
      set_target_properties(Libdeflate::Libdeflate PROPERTIES
        IMPORTED_LOCATION "${PNGBLEED_LIBDEFLATE_LIBRARY}" INTERFACE_INCLUDE_DIRECTORIES "${PNGBLEED_LIBDEFLATE_INCLUDE_DIR}")
    endif()
    include("${CMAKE_CURRENT_LIST_DIR}/pngbleedStaticTargets.cmake")
    set(pngbleed_static_FOUND TRUE)
  else()
    set(pngbleed_${component}_FOUND FALSE)
    if(pngbleed_FIND_REQUIRED_${component})
      set(pngbleed_FOUND FALSE)
      set(pngbleed_NOT_FOUND_MESSAGE "pngbleed has no component ${component}; it has: static")
    endif()
  endif()
endforeach()
