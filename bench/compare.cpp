// Compares the PNG files of two folders name by name: byte for byte, then,
// where the bytes differ, by their pixels (decoded with libpng) and sizes.
// Prints "IDENTICAL SAME_PIXELS DIFFERENT LARGEST_SIZE_RATIO", where the
// ratio is the largest of A's size / B's size among files with the same
// pixels but other bytes (0 when there is none).
//
// Usage: bench_compare FOLDER-A FOLDER-B

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A file's pixels as RGBA through libpng's simplified interface; empty when
// it cannot be read.
Bytes Pixels(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Bytes pixels;
    if (png_image_begin_read_from_file(&image, path.c_str())) {
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    }
    png_image_free(&image);
    return pixels;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_compare FOLDER-A FOLDER-B\n");
        return 2;
    }
    int identical = 0, samePixels = 0, different = 0;
    double largestRatio = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (entry.path().extension() != ".png") continue;
        const std::filesystem::path other = std::filesystem::path(argv[2]) / entry.path().filename();
        const Bytes a = ReadAll(entry.path());
        const Bytes b = ReadAll(other);
        if (a == b) {
            ++identical;
            continue;
        }
        const Bytes pixels = Pixels(entry.path());
        if (b.empty() || pixels.empty() || pixels != Pixels(other)) {
            ++different;
            continue;
        }
        ++samePixels;
        const double ratio = static_cast<double>(a.size()) / static_cast<double>(b.size());
        if (ratio > largestRatio) largestRatio = ratio;
    }
    std::printf("%d %d %d %.5f\n", identical, samePixels, different, largestRatio);
    return 0;
}
