// The libFuzzer entry point of one harness, chosen by the build through
// PNGBLEED_FUZZ_TARGET.
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return pngbleed::fuzz::PNGBLEED_FUZZ_TARGET(data, size);
}
