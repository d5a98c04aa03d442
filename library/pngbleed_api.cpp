// The C interface: arguments checked, C++ errors turned into codes, nothing
// thrown across the boundary.
#include "library/pngbleed.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "bleed/rgba_bleed.h"
#include "image/codecs/image_readers.h"
#include "image/image_limits.h"
#include "image/stream_exceptions.h"
#include "pipeline/image_file_bleed.h"

#ifndef PNGBLEED_VERSION
#define PNGBLEED_VERSION "unknown"
#endif

namespace pngbleed {
namespace {

// The command line takes thresholds for 8-bit samples.
constexpr std::uint32_t kLargestFileThreshold = 255;

// The first header's options ended with alpha_threshold.
constexpr std::size_t kFirstOptionsSize = offsetof(pngbleed_options, alpha_threshold) + sizeof(unsigned);

// What the caller's options ask for.
struct CallSettings {
    BleedSettings bleed;
    std::uint64_t maxPixels = kDefaultMaxPixels;
};

// The fields of options that lie within its size; the others keep their
// defaults. False when options is null or a field is out of range.
bool ReadOptions(const pngbleed_options* options, std::uint32_t largestThreshold, CallSettings& settings) {
    if (!options) return false;
    const auto holds = [options](std::size_t offset, std::size_t size) { return options->size >= offset + size; };
    if (holds(offsetof(pngbleed_options, rings), sizeof options->rings)) settings.bleed.rings = options->rings;
    if (holds(offsetof(pngbleed_options, alpha_threshold), sizeof options->alpha_threshold))
        settings.bleed.alphaThreshold = options->alpha_threshold;
    if (holds(offsetof(pngbleed_options, max_pixels), sizeof options->max_pixels))
        settings.maxPixels = options->max_pixels;
    const bool ringsValid = settings.bleed.rings >= 1 || settings.bleed.rings == kAllRings;
    return ringsValid && settings.bleed.alphaThreshold <= largestThreshold && settings.maxPixels >= 1;
}

// The rows lie within memory and their sizes are what the pixel limit
// allows. stride is in bytes.
bool RowsFit(const void* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride, std::size_t sampleBytes,
             std::uint64_t maxPixels) {
    if (!pixels || !ImageFitsLimits(width, height, maxPixels)) return false;
    const std::size_t rowBytes = std::size_t{width} * 4 * sampleBytes;
    if (stride < rowBytes || stride % sampleBytes != 0) return false;
    if (reinterpret_cast<std::uintptr_t>(pixels) % sampleBytes != 0) return false;
    // The last row ends stride × (height - 1) + rowBytes bytes on, inside the address space.
    const std::uintptr_t room = UINTPTR_MAX - reinterpret_cast<std::uintptr_t>(pixels);
    if (room < rowBytes) return false;
    return height == 1 || stride <= (room - rowBytes) / (height - 1);
}

template <class Sample, class Bleed>
int BleedBuffer(Sample* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
                const pngbleed_options* options, Bleed bleed) {
    CallSettings settings;
    const std::uint32_t largestThreshold = (1u << (8 * sizeof(Sample))) - 1;
    if (!ReadOptions(options, largestThreshold, settings)) return PNGBLEED_ERROR_ARGUMENT;
    if (width == 0 || height == 0) return 0;
    if (!RowsFit(pixels, width, height, stride, sizeof(Sample), settings.maxPixels)) return PNGBLEED_ERROR_ARGUMENT;
    try {
        return bleed(pixels, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), stride,
                     settings.bleed)
                   ? 1
                   : 0;
    } catch (const std::bad_alloc&) {
        return PNGBLEED_ERROR_NO_MEMORY;
    } catch (...) {
        return PNGBLEED_ERROR_INTERNAL;
    }
}

// Fills the caller's error buffer, cut to its size on a whole UTF-8 character.
int Fail(int code, const std::string& reason, char* error, std::size_t errorSize) {
    if (!error || errorSize == 0) return code;
    std::size_t length = reason.size() < errorSize - 1 ? reason.size() : errorSize - 1;
    if (length < reason.size())
        while (length > 0 && (static_cast<unsigned char>(reason[length]) & 0xC0) == 0x80) --length;
    std::memcpy(error, reason.data(), length);
    error[length] = '\0';
    return code;
}

// A UTF-8 path as the file system calls take it on every platform.
std::filesystem::path PathOf(const char* utf8) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8)));
}

// The library's calls report through their result: nothing to follow here.
class QuietStages : public FileBleedStages {};

int BleedFile(const char* source, const char* output, const pngbleed_options* options, char* error,
              std::size_t errorSize) {
    CallSettings call;
    if (!source || !output || !ReadOptions(options, kLargestFileThreshold, call))
        return Fail(PNGBLEED_ERROR_ARGUMENT, pngbleed_error_text(PNGBLEED_ERROR_ARGUMENT), error, errorSize);
    // As the command line does for a FILE it is given: a source it cannot
    // even look at is named with the system's message alone.
    std::error_code lookFailure;
    [[maybe_unused]] const auto sourceStatus = std::filesystem::status(PathOf(source), lookFailure);
    if (lookFailure) return Fail(PNGBLEED_ERROR_LOAD, lookFailure.message(), error, errorSize);
    if (std::filesystem::is_directory(PathOf(output), lookFailure))
        return Fail(PNGBLEED_ERROR_SAVE, "cannot save: is a folder", error, errorSize);
    // What the command line does for one file, on the calling thread alone.
    const FileBleedSettings settings = CommandLineFileSettings(call.bleed, call.maxPixels);
    RegisterImageReaders();
    QuietStages stages;
    FileBleedResult result;
    try {
        result = BleedImageFile(source, output, settings, stages);
    } catch (const TStreamWriteException& failure) {
        const std::string reason = failure.systemMessage.empty() ? failure.ToString() : failure.systemMessage;
        return Fail(PNGBLEED_ERROR_SAVE, "cannot save: " + reason, error, errorSize);
    }
    switch (result.outcome) {
    case FileBleedOutcome::NotLoaded:
        return Fail(PNGBLEED_ERROR_LOAD, DescribeLoadProblem(result.load), error, errorSize);
    case FileBleedOutcome::NotSaved:
        return Fail(PNGBLEED_ERROR_SAVE, "cannot save: " + result.saveProblem, error, errorSize);
    default:
        return result.changed ? 1 : 0;
    }
}

}  // namespace
}  // namespace pngbleed

extern "C" {

// The header's macro of the same name calls pngbleed_options_init_size; this
// is the function that programs built against the first header, and callers
// by name (C#, Python), reach.
#undef pngbleed_options_init

void pngbleed_options_init(pngbleed_options* options) {
    pngbleed_options_init_size(options, pngbleed::kFirstOptionsSize);
}

void pngbleed_options_init_size(pngbleed_options* options, size_t size) {
    if (!options || size < sizeof options->size) return;
    size = size < sizeof(pngbleed_options) ? size : sizeof(pngbleed_options);
    // Only the fields that lie wholly within the caller's size are written.
    const auto holds = [size](std::size_t offset, std::size_t bytes) { return size >= offset + bytes; };
    options->size = static_cast<uint32_t>(size);
    if (holds(offsetof(pngbleed_options, rings), sizeof options->rings)) options->rings = 1;
    if (holds(offsetof(pngbleed_options, alpha_threshold), sizeof options->alpha_threshold))
        options->alpha_threshold = 0;
    if (holds(offsetof(pngbleed_options, max_pixels), sizeof options->max_pixels))
        options->max_pixels = pngbleed::kDefaultMaxPixels;
}

int pngbleed_bleed_rgba8(uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                         const pngbleed_options* options) {
    return pngbleed::BleedBuffer(pixels, width, height, stride, options, pngbleed::BleedRgba8);
}

int pngbleed_bleed_rgba16(uint16_t* pixels, uint32_t width, uint32_t height, size_t stride,
                          const pngbleed_options* options) {
    return pngbleed::BleedBuffer(pixels, width, height, stride, options, pngbleed::BleedRgba16);
}

int pngbleed_bleed_file(const char* source, const char* output, const pngbleed_options* options, char* error,
                        size_t error_size) {
    try {
        return pngbleed::BleedFile(source, output, options, error, error_size);
    } catch (const std::bad_alloc&) {
        return pngbleed::Fail(PNGBLEED_ERROR_NO_MEMORY, pngbleed_error_text(PNGBLEED_ERROR_NO_MEMORY), error,
                              error_size);
    } catch (...) {
        return pngbleed::Fail(PNGBLEED_ERROR_INTERNAL, pngbleed_error_text(PNGBLEED_ERROR_INTERNAL), error, error_size);
    }
}

const char* pngbleed_error_text(int code) {
    switch (code) {
    case 0:
    case 1: return "success";
    case PNGBLEED_ERROR_ARGUMENT: return "invalid argument";
    case PNGBLEED_ERROR_NO_MEMORY: return "out of memory";
    case PNGBLEED_ERROR_LOAD: return "the source cannot be loaded";
    case PNGBLEED_ERROR_SAVE: return "the output cannot be saved";
    case PNGBLEED_ERROR_INTERNAL: return "internal error";
    default: return "unknown error";
    }
}

const char* pngbleed_version(void) { return PNGBLEED_VERSION; }

}  // extern "C"
