#pragma once

#include <cstddef>

#include "image/codecs/png_writer.h"
#include "image/codecs/png_colour_chunks.h"
#include "image/pixmap.h"
#include "image/stream.h"

namespace pngbleed {

// Filtered image bytes (rows of samples plus a filter byte each) from which
// an image is deflated in segments on several threads: two whole segments,
// the least that two threads can share (bench/threshold-sweep: a sheet of
// 2.25 MiB saves in half the time on two, one of 1 MiB gains nothing).
inline constexpr std::size_t kSegmentedEncodeThreshold = std::size_t{2} << 20;

// Filtered bytes per segment: small enough to share a large image among
// many threads, large enough that the cuts cost under a tenth of a percent
// of the file.
inline constexpr std::size_t kEncodeSegmentBytes = std::size_t{1} << 20;

// True when pixmap's filtered data reaches threshold bytes.
bool WantsSegmentedEncode(const TPixmap& pixmap, std::size_t threshold = kSegmentedEncodeThreshold);

// SavePixmapToPNG's file, encoded the way parallel gzip compressors work: the
// rows are filtered as libpng filters them, cut into segments of about
// segmentBytes filtered bytes, and each segment is deflated by itself,
// primed with the 32 KiB before it, on up to jobs threads (the calling one
// among them). The pieces form one zlib stream in IDAT chunks, one per
// segment. The cuts depend only on the image, so the file is the same for
// every jobs; it decodes to the pixels libpng's own encode stores.
//
// Replacement, results and failures are SavePixmapToPNG's: 1 when written,
// 0 when the destination cannot be opened, libpng refuses the image or
// memory runs out (nothing then reaches the destination); a stream failure
// raises TStreamWriteException and leaves an existing file as it was.
int SavePixmapToPNGSegmented(const TPixmap& pixmap, const StreamUrl& url, int compression, int jobs,
                             std::size_t segmentBytes = kEncodeSegmentBytes);

// The same with the reason of a failure, as SavePixmapToPNGWithReason gives
// it; given colour chunks, they are written before the image data as
// SavePixmapToPNGWithReason writes them.
SaveResult SavePixmapToPNGSegmentedWithReason(const TPixmap& pixmap, const StreamUrl& url, int compression, int jobs,
                                              std::size_t segmentBytes = kEncodeSegmentBytes,
                                              const PngColourChunks* colour = nullptr);

}  // namespace pngbleed
