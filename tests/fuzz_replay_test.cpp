// Replays every fuzz harness's starting corpus (its seeds and the corpus kept
// in fuzz/corpus/) and every kept regression input without libFuzzer, so the
// normal build and the sanitizer build run them. A harness aborts on a
// finding, which fails this program.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/seeds.h"

namespace pngbleed::fuzz {

void PrintTo(const FuzzTarget& target, std::ostream* out) { *out << target.name; }

namespace {

namespace fs = std::filesystem;

const fs::path kSuites = PNGBLEED_CORPUS_DIR;
const fs::path kRegressions = fs::path(PNGBLEED_SOURCE_DIR) / "tests" / "data" / "regressions";
const fs::path kKeptCorpora = fs::path(PNGBLEED_SOURCE_DIR) / "fuzz" / "corpus";

class FuzzReplay : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplay, SeedsAndRegressionsRunClean) {
    const FuzzTarget& target = GetParam();
    std::size_t replayed = 0;
    for (const SeedFile& seed : SeedsFor(target, kSuites)) {
        SCOPED_TRACE(seed.name);
        target.run(seed.bytes.data(), seed.bytes.size());
        ++replayed;
    }
    for (const fs::path& folder : {kKeptCorpora / target.name, kRegressions / target.name}) {
        for (const fs::path& file : FilesUnder(folder)) {
            SCOPED_TRACE(file.string());
            const std::vector<std::uint8_t> bytes = ReadWholeFile(file);
            target.run(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u);
}

// Every harness has a kept corpus to start from.
TEST(FuzzReplayTable, EveryHarnessHasAKeptCorpus) {
    for (const FuzzTarget& target : kFuzzTargets)
        EXPECT_FALSE(FilesUnder(kKeptCorpora / target.name).empty()) << target.name;
}

// Every suite folder a harness names is there, so no harness runs on less
// than its table says.
TEST(FuzzReplayTable, EverySuiteFolderExists) {
    if (!fs::is_directory(kSuites)) GTEST_SKIP() << "no suites at " << kSuites;
    for (const FuzzTarget& target : kFuzzTargets) {
        std::istringstream folders(target.suiteFolders);
        for (std::string folder; folders >> folder;)
            EXPECT_FALSE(FilesUnder(kSuites / folder).empty()) << target.name << ": " << folder;
    }
}

INSTANTIATE_TEST_SUITE_P(Harnesses, FuzzReplay, ::testing::ValuesIn(kFuzzTargets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pngbleed::fuzz
