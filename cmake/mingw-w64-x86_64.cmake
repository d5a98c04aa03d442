# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, which std::thread needs). Libraries are linked statically so the
# program runs without any DLL beside it; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PNGBLEED_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PNGBLEED_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PNGBLEED_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PNGBLEED_MINGW_TRIPLET}-windres)

# Libraries built for the target (libpng, libjpeg-turbo, GoogleTest) sit in
# PNGBLEED_WINDOWS_DEPS; zlib comes from the mingw-w64 sysroot.
set(PNGBLEED_WINDOWS_DEPS "" CACHE PATH "Prefix of the libraries built for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${PNGBLEED_MINGW_TRIPLET} ${PNGBLEED_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: an import library would tie the program to a DLL.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)

# Test programs run under Wine, in a prefix of the build's own.
find_program(PNGBLEED_WINE wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(PNGBLEED_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix ${PNGBLEED_WINE})
endif()
