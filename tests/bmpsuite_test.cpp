// Sweeps the public BMP Suite through the BMP reader. Good files of the
// kinds the reader supports must give the pixels of the suite's reference
// rendering; good files of other kinds (run-length, 16-bit, bit fields that
// are not whole bytes) give no pixmap; bad files give no pixmap or one of the
// size their header declares. Every outcome is kept in tests/data/bmpsuite.csv so that
// a change shows in review; run with PNGBLEED_UPDATE_TABLES=1 to rewrite it.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "image/codecs/bmp_reader.h"
#include "image/stream_open.h"
#include "tests/support/temp_folder.h"

namespace pngbleed {
namespace {

const std::filesystem::path kSuite = std::filesystem::path(PNGBLEED_CORPUS_DIR) / "bmpsuite";
const std::filesystem::path kTable = std::filesystem::path(PNGBLEED_SOURCE_DIR) / "tests/data/bmpsuite.csv";

// The suite's own pairing of files with reference renderings (from its
// bmpsuite.html); files it gives no rendering for are absent.
const std::map<std::string, std::string> kReferences = {
    {"g/pal1.bmp", "pal1.png"}, {"g/pal1wb.bmp", "pal1.png"}, {"g/pal1bg.bmp", "pal1bg.png"},
    {"q/pal1p1.bmp", "pal1p1.png"}, {"q/pal2.bmp", "pal2.png"}, {"q/pal2color.bmp", "pal2color.png"},
    {"g/pal4.bmp", "pal4.png"}, {"g/pal4gs.bmp", "pal4gs.png"}, {"g/pal4rle.bmp", "pal4.png"},
    {"q/pal4rletrns.bmp", "pal4rletrns-b.png"}, {"q/pal4rlecut.bmp", "pal4rlecut-b.png"},
    {"g/pal8.bmp", "pal8.png"}, {"g/pal8-0.bmp", "pal8.png"}, {"g/pal8gs.bmp", "pal8gs.png"},
    {"g/pal8rle.bmp", "pal8.png"}, {"q/pal8rletrns.bmp", "pal8rletrns-b.png"},
    {"q/pal8rlecut.bmp", "pal8rlecut-b.png"}, {"g/pal8w126.bmp", "pal8w126.png"},
    {"g/pal8w125.bmp", "pal8w125.png"}, {"g/pal8w124.bmp", "pal8w124.png"}, {"g/pal8topdown.bmp", "pal8.png"},
    {"q/pal8offs.bmp", "pal8.png"}, {"q/pal8oversizepal.bmp", "pal8.png"},
    {"g/pal8nonsquare.bmp", "pal8nonsquare-e.png"}, {"g/pal8os2.bmp", "pal8.png"},
    {"q/pal8os2-sz.bmp", "pal8.png"}, {"q/pal8os2-hs.bmp", "pal8.png"}, {"q/pal8os2sp.bmp", "pal8.png"},
    {"q/pal8os2v2.bmp", "pal8.png"}, {"q/pal8os2v2-16.bmp", "pal8.png"}, {"q/pal8os2v2-sz.bmp", "pal8.png"},
    {"q/pal8os2v2-40sz.bmp", "pal8.png"}, {"q/rgb24rle24.bmp", "pal8.png"}, {"q/pal1huffmsb.bmp", "pal1.png"},
    {"g/pal8v4.bmp", "pal8.png"}, {"g/pal8v5.bmp", "pal8.png"}, {"g/rgb16.bmp", "rgb16.png"},
    {"g/rgb16bfdef.bmp", "rgb16.png"}, {"g/rgb16-565.bmp", "rgb16-565.png"},
    {"g/rgb16-565pal.bmp", "rgb16-565.png"}, {"q/rgb16faketrns.bmp", "rgb16.png"},
    {"q/rgb16-231.bmp", "rgb16-231.png"}, {"q/rgb16-3103.bmp", "rgb16-3103.png"},
    {"q/rgba16-4444.bmp", "rgba16-4444.png"}, {"q/rgba16-5551.bmp", "rgba16-5551.png"},
    {"q/rgba16-1924.bmp", "rgba16-1924.png"}, {"g/rgb24.bmp", "rgb24.png"}, {"g/rgb24pal.bmp", "rgb24.png"},
    {"q/rgb24largepal.bmp", "rgb24.png"}, {"q/rgb24prof.bmp", "rgb24.png"}, {"q/rgb24prof2.bmp", "rgb24.png"},
    {"q/rgb24lprof.bmp", "rgb24.png"}, {"q/rgb24png.bmp", "rgb24.png"}, {"g/rgb32.bmp", "rgb24.png"},
    {"g/rgb32bfdef.bmp", "rgb24.png"}, {"g/rgb32bf.bmp", "rgb24.png"}, {"q/rgb32h52.bmp", "rgb24.png"},
    {"q/rgb32-xbgr.bmp", "rgb24.png"}, {"q/rgb32fakealpha.bmp", "rgb24.png"},
    {"q/rgb32-111110.bmp", "rgb24.png"}, {"q/rgb32-7187.bmp", "rgb32-7187.png"},
    {"q/rgba32-1.bmp", "rgba32.png"}, {"q/rgba32-2.bmp", "rgba32.png"},
    {"q/rgba32-1010102.bmp", "rgba32-1010102.png"}, {"q/rgba32-81284.bmp", "rgba32-81284.png"},
    {"q/rgba32-61754.bmp", "rgba32-61754.png"}, {"q/rgba32abf.bmp", "rgba32.png"},
    {"q/rgba32h56.bmp", "rgba32.png"}, {"q/rgba64.bmp", "rgba32.png"}, {"x/ba-bm.bmp", "pal8.png"},
    {"b/rgb16-880.bmp", "rgb16-880.png"},
};

// Good files of the supported kinds: 1, 4, 8, 24 and 32 bits, uncompressed
// or with bit fields of whole bytes. Every other good file is of a kind
// the reader refuses.
const std::set<std::string> kSupportedGood = {
    "g/pal1.bmp",     "g/pal1bg.bmp",        "g/pal1wb.bmp",   "g/pal4.bmp",     "g/pal4gs.bmp",
    "g/pal8-0.bmp",   "g/pal8.bmp",          "g/pal8gs.bmp",   "g/pal8nonsquare.bmp", "g/pal8os2.bmp",
    "g/pal8topdown.bmp", "g/pal8v4.bmp",     "g/pal8v5.bmp",   "g/pal8w124.bmp", "g/pal8w125.bmp",
    "g/pal8w126.bmp", "g/rgb24.bmp",         "g/rgb24pal.bmp", "g/rgb32.bmp",    "g/rgb32bfdef.bmp",
};
const std::set<std::string> kRefusedGood = {
    "g/pal4rle.bmp", "g/pal8rle.bmp",     "g/rgb16.bmp",    "g/rgb16bfdef.bmp",
    "g/rgb16-565.bmp", "g/rgb16-565pal.bmp", "g/rgb32bf.bmp",
};

using Image = std::vector<std::vector<ArgbPixel>>;  // top row first

// The reference rendering through libpng's simplified interface, as
// 8-bit RGBA. Gives an empty image when it cannot be read.
Image ReadReference(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    Image out(image.height, std::vector<ArgbPixel>(image.width));
    const png_byte* p = buffer.data();
    for (auto& row : out)
        for (auto& pixel : row) {
            pixel = static_cast<ArgbPixel>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
            p += 4;
        }
    return out;
}

Image PixelsOf(const TPixmap& pixmap) {
    Image out(pixmap.height, std::vector<ArgbPixel>(pixmap.width));
    for (std::int32_t y = 0; y < pixmap.height; ++y)
        for (std::int32_t x = 0; x < pixmap.width; ++x) out[y][x] = pixmap.ReadPixel(x, y);
    return out;
}

std::string Fnv1a(const Image& image) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const auto& row : image)
        for (ArgbPixel pixel : row)
            for (int shift = 0; shift < 32; shift += 8) hash = (hash ^ (pixel >> shift & 0xFF)) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Equal alpha everywhere and equal colour wherever alpha is above 0: the
// colour under a fully transparent pixel is not part of the picture.
bool SameWhereVisible(const Image& a, const Image& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t y = 0; y < a.size(); ++y) {
        if (a[y].size() != b[y].size()) return false;
        for (std::size_t x = 0; x < a[y].size(); ++x)
            if (a[y][x] != b[y][x] && (a[y][x] >> 24 != b[y][x] >> 24 || a[y][x] >> 24 != 0)) return false;
    }
    return true;
}

PixmapRef LoadBmp(const std::string& path) {
    StreamRef stream = OpenForReading(path);
    if (!stream) return nullptr;
    TPixmapLoaderBMP reader;
    PixmapRef pixmap;
    try {
        pixmap = reader.LoadPixmap(*stream);
    } catch (const TStreamException&) {
        // The registry takes a stream failure as a refusal.
    }
    stream->Close();
    return pixmap;
}

// Width and |height| from a Windows information header.
std::pair<std::int64_t, std::int64_t> DeclaredSides(const std::string& path) {
    const std::vector<std::uint8_t> bytes = testing::ReadFileBytes(path);
    if (bytes.size() < 26) return {-1, -1};
    const auto i32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                         static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    return {i32(18), std::abs(static_cast<std::int64_t>(i32(22)))};
}

const char* FormatName(std::int32_t format) {
    switch (format) {
    case FORMAT_BGR888: return "BGR888";
    case FORMAT_BGRA8888: return "BGRA8888";
    default: return "other";
    }
}

struct Outcome {
    PixmapRef pixmap;
    // "match", "match where visible" or "differs" against the reference
    // rendering, "no reference",
    // or "-" without a pixmap.
    std::string reference;
};

TEST(BmpSuite, EveryFileLoadsAsItsReferenceShowsOrIsRefused) {
    if (!std::filesystem::is_directory(kSuite)) GTEST_SKIP() << "no BMP Suite at " << kSuite;
    std::vector<std::string> names;
    for (const char* folder : {"g", "q", "b", "x"}) {
        if (!std::filesystem::is_directory(kSuite / folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(kSuite / folder))
            if (entry.path().extension() == ".bmp") names.push_back(std::string(folder) + "/" + entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 90u);

    std::ostringstream table;
    table << "file,width,height,format,pixels,reference\n";
    std::map<std::string, Outcome> outcomes;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Outcome outcome{LoadBmp((kSuite / name).string()), "-"};
        if (outcome.pixmap) {
            const Image got = PixelsOf(*outcome.pixmap);
            const auto ref = kReferences.find(name);
            if (ref == kReferences.end()) {
                outcome.reference = "no reference";
            } else {
                const Image expected = ReadReference((kSuite / "html-reference" / ref->second).string());
                ASSERT_FALSE(expected.empty()) << "cannot read " << ref->second;
                outcome.reference = got == expected               ? "match"
                                    : SameWhereVisible(got, expected) ? "match where visible"
                                                                      : "differs";
            }
            table << name << ',' << outcome.pixmap->width << ',' << outcome.pixmap->height << ','
                  << FormatName(outcome.pixmap->format) << ',' << Fnv1a(got) << ',' << outcome.reference << '\n';
        } else {
            table << name << ",-,-,-,refused,-\n";
        }
        outcomes[name] = outcome;
    }

    for (const std::string& name : kSupportedGood) {
        ASSERT_TRUE(outcomes.count(name)) << name << " is missing from the suite";
        EXPECT_TRUE(outcomes[name].pixmap) << name;
        EXPECT_EQ(outcomes[name].reference, "match") << name;
    }
    for (const std::string& name : kRefusedGood) {
        ASSERT_TRUE(outcomes.count(name)) << name << " is missing from the suite";
        EXPECT_FALSE(outcomes[name].pixmap) << name;
    }
    for (const auto& [name, outcome] : outcomes) {
        if (name.rfind("g/", 0) == 0) {
            EXPECT_TRUE(kSupportedGood.count(name) || kRefusedGood.count(name)) << name << " is not classified";
        }
        if (name.rfind("b/", 0) == 0 && outcome.pixmap) {
            const auto [w, h] = DeclaredSides((kSuite / name).string());
            EXPECT_EQ(outcome.pixmap->width, w) << name;
            EXPECT_EQ(outcome.pixmap->height, h) << name;
        }
    }

    if (std::getenv("PNGBLEED_UPDATE_TABLES")) {
        std::ofstream(kTable) << table.str();
        GTEST_SKIP() << "rewrote " << kTable;
    }
    std::ifstream stored(kTable);
    ASSERT_TRUE(stored) << "missing " << kTable << "; run with PNGBLEED_UPDATE_TABLES=1";
    // Line by line, so that a failure names only the files whose outcome moved.
    std::vector<std::string> want, got;
    for (std::string line; std::getline(stored, line);) want.push_back(line);
    std::istringstream actual(table.str());
    for (std::string line; std::getline(actual, line);) got.push_back(line);
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        EXPECT_EQ(i < got.size() ? got[i] : "(none)", i < want.size() ? want[i] : "(none)")
            << "line " << i + 1 << " of " << kTable;
    }
}

}  // namespace
}  // namespace pngbleed
