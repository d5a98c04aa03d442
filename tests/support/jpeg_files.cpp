/*
 * Makes JPEG fixtures and decodes JPEG data through libjpeg, turning the library's fatal errors
 * into C++ exceptions. Such an error jumps out of libjpeg into the inner encode or decode step,
 * which destroys the libjpeg object and returns false; the outer function then throws. The vectors
 * belong to the outer functions or their callers, so the jump skips no destructor in the inner
 * ones.
 */
#include "tests/support/jpeg_files.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// jpeglib.h uses FILE and size_t without including their headers.
#include <jpeglib.h>

namespace pngbleed::testing {

namespace {

// libjpeg's standard error manager, but quiet and returning to the caller.
struct ReturningErrors {
    // Must stay the first member: libjpeg holds a pointer to it, and ReturnToCaller casts that
    // pointer back to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf back;
};

[[noreturn]] void ReturnToCaller(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ReturningErrors*>(cinfo->err)->back, 1);
}

// Corrupt-data warnings do not go through error_exit, so decoding carries on after them and only
// their text is dropped here.
void Quiet(j_common_ptr) {}

jpeg_error_mgr* InitReturningErrors(ReturningErrors& errors) {
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = ReturnToCaller;
    errors.pub.output_message = Quiet;
    return &errors.pub;
}

bool EncodeInto(const std::uint8_t* pixels, int width, int height, int components, const JpegEncodeOptions& options,
                unsigned char** file, unsigned long* fileSize) {
    jpeg_compress_struct cinfo{};
    ReturningErrors errors{};
    cinfo.err = InitReturningErrors(errors);
    // Has to be armed before the first libjpeg call that can fail, since error_exit jumps to
    // whatever back holds.
    if (setjmp(errors.back)) {
        // The memory destination may have moved its buffer; a failed fixture
        // leaks it rather than risk freeing a stale pointer.
        *file = nullptr;
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, file, fileSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // Chooses its defaults from in_color_space, so that is set first, and overwrites the other
    // settings, so the options come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive) jpeg_simple_progression(&cinfo);
    cinfo.restart_interval = options.restartInterval;
    if (!options.subsampleChroma) {
        // For YCbCr the defaults halve chroma in both directions; equal factors of 1 store each
        // component at full size.
        for (int c = 0; c < cinfo.num_components; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    // jpeg_write_scanlines advances next_scanline, which therefore serves as both loop counter and
    // row index.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + cinfo.next_scanline * rowBytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool DecodeInto(const std::vector<std::uint8_t>& file, ReferenceJpeg& image) {
    jpeg_decompress_struct cinfo{};
    ReturningErrors errors{};
    cinfo.err = InitReturningErrors(errors);
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // The output size and component count are settled only once jpeg_start_decompress has run.
    image.width = static_cast<int>(cinfo.output_width);
    image.height = static_cast<int>(cinfo.output_height);
    image.components = cinfo.output_components;
    const std::size_t rowBytes = std::size_t{cinfo.output_width} * static_cast<std::size_t>(cinfo.output_components);
    image.pixels.resize(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.pixels.data() + cinfo.output_scanline * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& pixels, int width, int height, int components,
                                     const JpegEncodeOptions& options) {
    // EncodeInto finds each row from the dimensions alone, so a shorter buffer would be read past
    // its end.
    if (pixels.size() != static_cast<std::size_t>(width) * height * components)
        throw std::invalid_argument("pixel count does not match the image size");
    unsigned char* file = nullptr;
    unsigned long fileSize = 0;
    if (!EncodeInto(pixels.data(), width, height, components, options, &file, &fileSize))
        throw std::runtime_error("libjpeg could not encode the fixture");
    std::vector<std::uint8_t> bytes(file, file + fileSize);
    // jpeg_mem_dest was given a null buffer and so allocated one with malloc, which the caller has
    // to free.
    std::free(file);
    return bytes;
}

ReferenceJpeg DecodeJpegReference(const std::vector<std::uint8_t>& file) {
    ReferenceJpeg image;
    if (!DecodeInto(file, image)) throw std::runtime_error("libjpeg could not decode the reference");
    return image;
}

}  // namespace pngbleed::testing
