// Writes the seeds built in code into a folder per kind: make_seeds OUTPUT.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/seeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    for (const char* kind : {"tga", "jpeg", "png", "pixmap"}) {
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / kind;
        std::filesystem::create_directories(folder);
        for (const auto& seed : pngbleed::fuzz::MakeSeeds(kind)) {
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
