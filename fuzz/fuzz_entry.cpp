// The libFuzzer entry point of one harness, named by the build through
// PNGBLEED_FUZZ_HARNESS.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_targets.h"

namespace {

pngbleed::fuzz::FuzzFunction Harness() {
    static const pngbleed::fuzz::FuzzTarget* const target = pngbleed::fuzz::FindFuzzTarget(PNGBLEED_FUZZ_HARNESS);
    if (!target) {
        std::fprintf(stderr, "no harness named %s\n", PNGBLEED_FUZZ_HARNESS);
        std::abort();
    }
    return target->run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return Harness()(data, size); }
