/*
 * Provides a large noisy PNG that is slow to compress, and spots the temporary files a save leaves
 * in a folder.
 */
#include "tests/support/slow_images.h"

#include <png.h>

#include <random>

#include "tests/support/png_files.h"

namespace pngbleed::testing {

const std::vector<std::uint8_t>& SlowPng() {
    // Built on the first call and shared afterwards; the fixed seed gives the same pixels in each
    // run.
    static const std::vector<std::uint8_t> png = [] {
        constexpr int kSide = 1000;
        std::mt19937 random(1);
        std::vector<std::vector<std::uint8_t>> rows(kSide);
        for (auto& row : rows) {
            for (int x = 0; x < kSide; ++x) {
                // Columns 0 to 9 of each hundred, so ten bands and a tenth of the pixels.
                const bool hidden = x % 100 < 10;
                for (int c = 0; c < 3; ++c) row.push_back(hidden ? 0 : static_cast<std::uint8_t>(random()));
                row.push_back(hidden ? 0 : 255);
            }
        }
        return EncodePng(kSide, kSide, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
    }();
    return png;
}

bool IsTemporaryFileName(const std::string& name) {
    return name.starts_with(".") && name.find(".pngbleed-") != std::string::npos;
}

bool HoldsTemporaryFile(const std::filesystem::path& folder) {
    // A folder that cannot be opened gives an empty iteration, and so false, instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (IsTemporaryFileName(entry.path().filename().string())) return true;
    return false;
}

}  // namespace pngbleed::testing
