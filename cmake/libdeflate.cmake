# libdeflate (the fast and smallest encodes), compiled here from Debian's
# source package at the version of the installed libdeflate-dev, with one
# patch: libdeflate_deflate_compress_unfinished, a segment that ends without
# the final bit, so that the segments of an image join without a second
# pass over them. scripts/fetch-libdeflate fetches and patches the source
# once into PNGBLEED_LIBDEFLATE_SOURCE; every build (this one, the sanitizer
# build, the Windows cross build) compiles it with its own compiler, so that
# all of them write the same bytes. The objects travel inside the C library
# (library/), which its users then link without a libdeflate of their own.
set(PNGBLEED_LIBDEFLATE_SOURCE "${PROJECT_SOURCE_DIR}/sources/libdeflate" CACHE PATH
    "libdeflate's patched source tree (scripts/fetch-libdeflate)")
execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/fetch-libdeflate" "${PNGBLEED_LIBDEFLATE_SOURCE}"
  RESULT_VARIABLE libdeflate_fetch_status OUTPUT_QUIET)
if(NOT libdeflate_fetch_status EQUAL 0)
  message(FATAL_ERROR "scripts/fetch-libdeflate could not fetch and patch libdeflate's source")
endif()
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/scripts/fetch-libdeflate" "${PROJECT_SOURCE_DIR}/scripts/libdeflate-unfinished.patch"
  "${PNGBLEED_LIBDEFLATE_SOURCE}/pngbleed-stamp.txt")

# The library is every C file of lib/ (the code for other processors
# compiles to nothing), at -O2 as libdeflate's own build has it in every
# configuration, without the sanitizers (as a system library would be).
file(GLOB libdeflate_sources "${PNGBLEED_LIBDEFLATE_SOURCE}/lib/*.c" "${PNGBLEED_LIBDEFLATE_SOURCE}/lib/*/*.c")
add_library(pngbleed_libdeflate_objects OBJECT ${libdeflate_sources})
target_compile_options(pngbleed_libdeflate_objects PRIVATE -O2)
# Its own (patched) header, never a system one.
target_include_directories(pngbleed_libdeflate_objects PRIVATE "${PNGBLEED_LIBDEFLATE_SOURCE}")
set_target_properties(pngbleed_libdeflate_objects PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden)
add_library(pngbleed_libdeflate STATIC $<TARGET_OBJECTS:pngbleed_libdeflate_objects>)
target_include_directories(pngbleed_libdeflate INTERFACE "${PNGBLEED_LIBDEFLATE_SOURCE}")
add_library(Libdeflate::Libdeflate ALIAS pngbleed_libdeflate)
