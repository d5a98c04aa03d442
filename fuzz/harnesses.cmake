# The harnesses as libraries, shared by the libFuzzer programs (a fuzz build)
# and the replay test (every build): pngbleed_fuzz_harnesses holds every
# harness of fuzz/fuzz_targets.h, pngbleed_fuzz_seeds the seeds built in code,
# which use the test helpers.
include_guard(GLOBAL)

file(GLOB fuzz_harness_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*_fuzzer.cpp")
add_library(pngbleed_fuzz_harnesses STATIC ${fuzz_harness_sources} "${CMAKE_CURRENT_LIST_DIR}/fuzz_support.cpp")
target_link_libraries(pngbleed_fuzz_harnesses PUBLIC pngbleed_app pngbleed_codecs pngbleed_settings PRIVATE Libdeflate::Libdeflate)

if(TARGET pngbleed_test_support)
  add_library(pngbleed_fuzz_seeds STATIC "${CMAKE_CURRENT_LIST_DIR}/seeds.cpp")
  target_link_libraries(pngbleed_fuzz_seeds PUBLIC pngbleed_fuzz_harnesses pngbleed_test_support)
endif()
