/* pngbleed: colour for the hidden pixels of RGBA images, so that filtering,
 * scaling and mipmapping blend the colour of the edge instead of the black
 * under transparent pixels.
 *
 * C99, usable from C, C++, C# (P/Invoke) and Python (ctypes). Every call
 * works on the calling thread and keeps no state between calls: calls on
 * different buffers and files may run at once on different threads.
 *
 * The bleed. A pixel is hidden when its alpha is at most the alpha
 * threshold. Hidden pixels take colour ring by ring: ring 1 gives every
 * hidden pixel that touches a visible one along a row or column the average
 * colour (rounded down) of those visible neighbours; each later ring gives
 * every hidden pixel still without colour the average of the neighbours
 * coloured by the ring before it. A hidden pixel no ring reaches becomes
 * black when its alpha is 0 and keeps its colour otherwise. Alpha never
 * changes, and visible pixels never change.
 *
 * Results. The bleed calls give 1 when a pixel changed, 0 when none did, and
 * a negative PNGBLEED_ERROR_* code otherwise (pngbleed_error_text says it in
 * words). A width or height of 0 is no work: 0. */
#ifndef PNGBLEED_H
#define PNGBLEED_H

#include <stddef.h>
#include <stdint.h>

/* Export and import of the shared library's functions: a program linking
 * the static library defines PNGBLEED_STATIC (the CMake target and
 * pkg-config --static do), the library's own build PNGBLEED_BUILDING. */
#if defined(PNGBLEED_STATIC)
#define PNGBLEED_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#if defined(PNGBLEED_BUILDING)
#define PNGBLEED_API __declspec(dllexport)
#else
#define PNGBLEED_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define PNGBLEED_API __attribute__((visibility("default")))
#else
#define PNGBLEED_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* rings: every hidden pixel that colour can reach from a visible one. */
#define PNGBLEED_ALL_RINGS (-1)

/* A null pointer, a size out of range (a side above 1,000,000, more pixels
 * than max_pixels, rows whose size overflows), a stride below a row's bytes
 * (or odd, or a buffer not aligned to its samples, at 16 bits), or options
 * out of range: rings 0 or below -1, a threshold above the largest sample
 * (255 for rgba8 and for files, 65535 for rgba16), max_pixels 0. */
#define PNGBLEED_ERROR_ARGUMENT (-1)
/* Memory ran out; the buffer or the output file is as it was. */
#define PNGBLEED_ERROR_NO_MEMORY (-2)
/* pngbleed_bleed_file: the source cannot be read or is not an image it reads. */
#define PNGBLEED_ERROR_LOAD (-3)
/* pngbleed_bleed_file: the output cannot be written; a file it would replace is as it was. */
#define PNGBLEED_ERROR_SAVE (-4)
/* A failure the library did not foresee; nothing was changed. */
#define PNGBLEED_ERROR_INTERNAL (-5)

typedef struct pngbleed_options {
    /* Set by pngbleed_options_init to sizeof(pngbleed_options); fields that
     * lie past it take their defaults, so a program built against an older
     * header keeps working with a newer library. */
    uint32_t size;
    /* 1 by default; PNGBLEED_ALL_RINGS: every reachable hidden pixel. */
    int rings;
    /* 0 by default: a pixel is hidden when its alpha is at most this, in the
     * buffer's own units (0 to 255 for rgba8, 0 to 65535 for rgba16). */
    unsigned alpha_threshold;
    /* 268,435,456 (16384 x 16384) by default: a buffer of more pixels is
     * refused with PNGBLEED_ERROR_ARGUMENT, a file declaring more with
     * PNGBLEED_ERROR_LOAD ("too large: ..."), before anything is allocated
     * for its pixels, as the command line's --max-pixels does. 1 up; a value
     * above 536,870,911 is taken as 536,870,911. */
    uint64_t max_pixels;
} pngbleed_options;

/* Sets the size and the defaults: one ring, threshold 0, 268,435,456 pixels
 * at most. Through the macro below it sets every field of this header's
 * struct; the function itself, which programs built against the first
 * header and callers by name (C# P/Invoke, Python ctypes) reach, sets size
 * to 12 and the fields up to alpha_threshold, so that it never writes past
 * a struct that ends there: a caller by name whose struct holds max_pixels
 * calls pngbleed_options_init_size instead. */
PNGBLEED_API void pngbleed_options_init(pngbleed_options *options);

/* The same for a struct of size bytes (the sizeof the caller's header
 * gives): sets size and the fields that lie wholly within it. */
PNGBLEED_API void pngbleed_options_init_size(pngbleed_options *options, size_t size);

#define pngbleed_options_init(options) pngbleed_options_init_size((options), sizeof *(options))

/* Bleeds width x height pixels in place: R, G, B, A bytes in memory order,
 * rows stride bytes apart (stride at least width x 4). Only the rows' pixels
 * are written; the bytes between rows are left as they are. With threshold
 * 0 it is the pngbleed program's bleed of an 8-bit image. */
PNGBLEED_API int pngbleed_bleed_rgba8(uint8_t *pixels, uint32_t width, uint32_t height, size_t stride,
                                      const pngbleed_options *options);

/* The same with 16-bit samples in the machine's own byte order; stride is in
 * bytes, even, at least width x 8. Each sample keeps its 16 bits: a pixel
 * whose alpha is 1 to 255 (of 65535) is visible at threshold 0. */
PNGBLEED_API int pngbleed_bleed_rgba16(uint16_t *pixels, uint32_t width, uint32_t height, size_t stride,
                                       const pngbleed_options *options);

/* Writes to output what `pngbleed --rings N source output` writes, byte for
 * byte: the file is loaded by content (PNG, TGA, JPEG or BMP), bled at the
 * depth the command line bleeds it (a 16-bit or grey PNG at its own), and
 * written as a PNG at the densest level, keeping the colour chunks of a PNG
 * source; a PNG whose pixels the bleed leaves as they are is copied whole,
 * unless libpng read past damage in it. alpha_threshold applies as the
 * command line's --alpha-threshold: 0 to 255, and 257 times as much on
 * 16-bit samples. An output file is replaced only by a complete one.
 *
 * Paths are UTF-8 on every platform (from C#, marshal them as UTF-8). A
 * folder, as source or output, is an error; the output's folder must exist.
 * Gives 1 when the bleed changed a pixel, 0 when it changed none (the file
 * is written all the same). On failure gives a negative code and, when
 * error is not null, writes into it (at most error_size bytes, ending with
 * a NUL) the reason the command line prints after the file's name, such as
 * "not a PNG, TGA, JPEG or BMP image" or "cannot save: Permission denied". */
PNGBLEED_API int pngbleed_bleed_file(const char *source, const char *output, const pngbleed_options *options,
                                     char *error, size_t error_size);

/* "invalid argument", "out of memory", ... for a code; "success" for 0 and 1. */
PNGBLEED_API const char *pngbleed_error_text(int code);

/* The library's version, as "1.1.0". */
PNGBLEED_API const char *pngbleed_version(void);

#ifdef __cplusplus
}
#endif

#endif /* PNGBLEED_H */
