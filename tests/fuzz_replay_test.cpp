// Replays the fuzz harnesses' seeds and every kept regression input without
// libFuzzer, so the normal build and the sanitizer build run them. A harness
// aborts on a finding, which fails this program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// The harnesses are compiled into this program directly: the fuzz/ folder is
// built as its own project part only in a fuzz build.
#include "fuzz/bmp_reader_fuzzer.cpp"
#include "fuzz/colour_bleed_fuzzer.cpp"
#include "fuzz/fuzz_support.cpp"
#include "fuzz/jpeg_reader_fuzzer.cpp"
#include "fuzz/png_reader_fuzzer.cpp"
#include "fuzz/png_round_trip_fuzzer.cpp"
#include "fuzz/registry_fuzzer.cpp"
#include "fuzz/seeds.cpp"
#include "fuzz/tga_reader_fuzzer.cpp"
#include "tests/support/temp_folder.h"

namespace pngbleed::fuzz {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;

const fs::path kSuites = PNGBLEED_CORPUS_DIR;
const fs::path kRegressions = fs::path(PNGBLEED_SOURCE_DIR) / "tests" / "data" / "regressions";

std::vector<fs::path> FilesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

struct ReplayCase {
    FuzzTarget target;
    std::vector<fs::path> suiteFolders;
    std::vector<std::string> seedKinds;
};

const ReplayCase kCases[] = {
    {kFuzzTargets[0], {}, {"tga"}},
    {kFuzzTargets[1], {kSuites / "bmpsuite"}, {}},
    {kFuzzTargets[2], {kSuites / "pngsuite"}, {"png"}},
    {kFuzzTargets[3], {}, {"jpeg"}},
    {kFuzzTargets[4], {kSuites / "pngsuite", kSuites / "bmpsuite"}, {"tga", "jpeg", "png"}},
    {kFuzzTargets[5], {}, {"pixmap"}},
    {kFuzzTargets[6], {}, {"pixmap"}},
    {kFuzzTargets[7], {}, {"pixmap"}},
};

void PrintTo(const ReplayCase& c, std::ostream* out) { *out << c.target.name; }

class FuzzReplay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(FuzzReplay, SeedsAndRegressionsRunClean) {
    const ReplayCase& c = GetParam();
    std::size_t replayed = 0;
    for (const fs::path& folder : c.suiteFolders) {
        const std::vector<fs::path> files = FilesUnder(folder);
        EXPECT_FALSE(files.empty()) << "no files under " << folder;
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.string());
            const std::vector<std::uint8_t> bytes = ReadFileBytes(file.string());
            c.target.run(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    for (const std::string& kind : c.seedKinds) {
        for (const SeedFile& seed : MakeSeeds(kind)) {
            SCOPED_TRACE(seed.name);
            c.target.run(seed.bytes.data(), seed.bytes.size());
            ++replayed;
        }
    }
    for (const fs::path& file : FilesUnder(kRegressions / c.target.name)) {
        SCOPED_TRACE(file.string());
        const std::vector<std::uint8_t> bytes = ReadFileBytes(file.string());
        c.target.run(bytes.data(), bytes.size());
        ++replayed;
    }
    EXPECT_GT(replayed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzReplay, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.target.name); });

}  // namespace
}  // namespace pngbleed::fuzz
