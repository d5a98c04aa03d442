# find_package(pngbleed) gives the tool as the imported program
# pngbleed::pngbleed, pngbleed_bleed_textures() to bleed a folder of
# textures as part of a build, and the C library (pngbleed.h) as the shared
# library pngbleed::libpngbleed.
#
# find_package(pngbleed COMPONENTS static) gives the static library
# pngbleed::libpngbleed_static too. It needs libpng, libjpeg, zlib and
# threads where it is linked, so they are looked for only then: a project
# that wants the program or the shared library needs none of them. The
# libdeflate it uses (patched) is inside the archive.
include("${CMAKE_CURRENT_LIST_DIR}/pngbleedTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/pngbleedBleedTextures.cmake")

foreach(component IN LISTS pngbleed_FIND_COMPONENTS)
  if(component STREQUAL "static")
    include(CMakeFindDependencyMacro)
    find_dependency(PNG)
    find_dependency(JPEG)
    find_dependency(ZLIB)
    find_dependency(Threads)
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
