// The least work a tool can do for our job: for every *.png of a folder,
// one libpng decode with the reader's transforms (strip 16 bits, expand)
// and one libpng encode at level 9 with every other setting left at
// libpng's defaults. One file at a time, nothing else.
//
// Usage: bench_floor SOURCE SAVE

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Drops the result of fclose, which is enough for the input and for an output that has already
// failed. Transcode closes a finished output itself to see that result.
struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

// Owns libpng's read structs, so they are freed outside the functions that use setjmp. Creation
// can fail at either step; info is only made when png exists, so testing info covers both.
class TPngRead {
public:
    TPngRead() : png(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr)) {
        if (png) info = png_create_info_struct(png);
    }
    ~TPngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    TPngRead(const TPngRead&) = delete;
    TPngRead& operator=(const TPngRead&) = delete;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

class TPngWrite {
public:
    TPngWrite() : png(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr)) {
        if (png) info = png_create_info_struct(png);
    }
    ~TPngWrite() { png_destroy_write_struct(&png, info ? &info : nullptr); }
    TPngWrite(const TPngWrite&) = delete;
    TPngWrite& operator=(const TPngWrite&) = delete;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// libpng islands: no object with a destructor is created between setjmp
// and the end of the function.
bool Decode(png_structp png, png_infop info, std::FILE* in) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, in);
    // Reads the whole image and leaves its rows owned by info, where Encode picks them up. The
    // header in info then describes the expanded pixels: a 4-bit palette image with tRNS becomes
    // 8-bit RGBA.
    png_read_png(png, info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_EXPAND, nullptr);
    return true;
}

bool Encode(png_structp png, png_infop info, std::FILE* out, png_structp readPng, png_infop readInfo) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(readPng, readInfo, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    png_init_io(png, out);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, width, height, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Hands over the reader's row pointers without copying the pixels, so the read structs must
    // outlive this call.
    png_set_rows(png, info, png_get_rows(readPng, readInfo));
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

bool Transcode(const std::filesystem::path& source, const std::filesystem::path& save) {
    TFile in(std::fopen(source.c_str(), "rb"));
    if (!in) return false;
    TPngRead read;
    if (!read.info || !Decode(read.png, read.info, in.get())) return false;
    // Opened only after the decode succeeded, so a source that cannot be decoded does not create
    // or truncate a file in the save folder.
    TFile out(std::fopen(save.c_str(), "wb"));
    if (!out) return false;
    TPngWrite write;
    if (!write.info || !Encode(write.png, write.info, out.get(), read.png, read.info)) return false;
    // Buffered bytes may reach the disk only at the close, so a full disk can first show here.
    // Releasing the pointer keeps the deleter from closing the file a second time.
    return std::fclose(out.release()) == 0;
}

bool IsPngName(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // Folds ASCII letters only, whatever the locale: 'P' is 80, and 80 + 32 gives 'p'.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c); });
    return extension == ".png";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_floor SOURCE SAVE\n");
        return 2;
    }
    const std::filesystem::path save = argv[2];
    int failed = 0;
    std::error_code error;
    // A folder that cannot be opened sets error and yields an empty range, so the loop is skipped
    // and the check after it reports the failure.
    for (const auto& entry : std::filesystem::directory_iterator(argv[1], error)) {
        if (!IsPngName(entry.path())) continue;
        if (!Transcode(entry.path(), save / entry.path().filename())) {
            std::fprintf(stderr, "bench_floor: failed on %s\n", entry.path().c_str());
            ++failed;
        }
    }
    if (error) {
        std::fprintf(stderr, "bench_floor: cannot list %s\n", argv[1]);
        return 1;
    }
    return failed == 0 ? 0 : 1;
}
