// Runs one harness over files without libFuzzer: replay NAME FILE-OR-FOLDER...
// replays every file (folders with their sub-folders, in name order); replay
// --list prints the harnesses' names. A finding aborts, as under the fuzzer.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"

int main(int argc, char** argv) {
    using namespace pngbleed::fuzz;
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const FuzzTarget& target : kFuzzTargets) std::printf("%s\n", target.name);
        return 0;
    }
    const FuzzTarget* target = argc >= 2 ? FindFuzzTarget(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: %s --list | %s HARNESS FILE-OR-FOLDER...\n", argv[0], argv[0]);
        return 2;
    }
    std::size_t replayed = 0;
    for (int i = 2; i < argc; ++i) {
        if (!std::filesystem::exists(argv[i])) {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 2;
        }
        for (const std::filesystem::path& file : FilesUnder(argv[i])) {
            const std::vector<std::uint8_t> bytes = ReadWholeFile(file);
            target->run(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}
