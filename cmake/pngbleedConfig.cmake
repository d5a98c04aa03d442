# find_package(pngbleed) gives the tool as the imported program
# pngbleed::pngbleed and pngbleed_bleed_textures() to bleed a folder of
# textures as part of a build.
include("${CMAKE_CURRENT_LIST_DIR}/pngbleedTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/pngbleedBleedTextures.cmake")
