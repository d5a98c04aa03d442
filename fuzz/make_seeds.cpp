// Writes the starting corpus of every harness into a folder of its own:
// make_seeds OUTPUT SUITES writes OUTPUT/NAME/ for each harness, from the
// seeds built in code and the public suites under SUITES.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/seeds.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER SUITES-FOLDER\n", argv[0]);
        return 2;
    }
    for (const pngbleed::fuzz::FuzzTarget& target : pngbleed::fuzz::kFuzzTargets) {
        const fs::path folder = fs::path(argv[1]) / target.name;
        // Seeds of an earlier version would linger in the corpus otherwise.
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const auto& seed : pngbleed::fuzz::SeedsFor(target, argv[2])) {
            std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", (folder / seed.name).c_str());
                return 1;
            }
        }
    }
    return 0;
}
