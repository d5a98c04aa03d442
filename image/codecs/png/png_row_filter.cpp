/*
 * Filters PNG rows before compression, choosing for each row the filter whose output has the
 * smallest sum of absolute byte values. FilterPngRows walks a range of rows and keeps the row
 * above at hand, FilterPngRow picks a loop for the pixel size, and FilterRow measures the
 * permitted filters and writes the winner. Each output row is one filter type byte followed by the
 * filtered bytes. Filters work on the unfiltered row above, so a range can start at any row.
 */
#include "image/codecs/png/png_row_filter.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

namespace pngbleed {

namespace {

// A filtered byte read as signed, made positive: libpng's cost of a byte.
inline unsigned Cost(std::uint8_t v) { return v < 128 ? v : 256u - v; }

// Here a is left, b above and c upper left. The distances of the estimate a + b - c from a, b and
// c reduce to |b - c|, |a - c| and |a + b - 2c|. For 10, 20 and 12 they are 8, 2 and 6, so b is
// chosen. Ties must go to a, then b, as PNG decoders resolve them the same way.
inline int Paeth(int a, int b, int c) {
    const int p = b - c;
    const int q = a - c;
    const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The filtered byte at i >= bpp under filter type (0 to 4), from the row's
// left, upper and upper-left bytes.
template <int kType, std::size_t kBpp>
inline std::uint8_t Filtered(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above, std::size_t i,
                             std::size_t bpp) {
    // Replacing the argument with the template constant lets the compiler build the loop for a
    // fixed distance.
    if constexpr (kBpp != 0) bpp = kBpp;
    // The arithmetic is done in int, so the sum for the average cannot overflow a byte; the cast
    // back wraps modulo 256, which the decoder's addition undoes.
    const int x = row[i];
    if constexpr (kType == PNG_FILTER_VALUE_SUB) return static_cast<std::uint8_t>(x - row[i - bpp]);
    if constexpr (kType == PNG_FILTER_VALUE_UP) return static_cast<std::uint8_t>(x - above[i]);
    if constexpr (kType == PNG_FILTER_VALUE_AVG)
        return static_cast<std::uint8_t>(x - ((row[i - bpp] + above[i]) >> 1));
    if constexpr (kType == PNG_FILTER_VALUE_PAETH)
        return static_cast<std::uint8_t>(x - Paeth(row[i - bpp], above[i], above[i - bpp]));
    return static_cast<std::uint8_t>(x);
}

// The same for the first pixel, which has nothing to its left.
template <int kType>
inline std::uint8_t FilteredFirst(const std::uint8_t* row, const std::uint8_t* above, std::size_t i) {
    const int x = row[i];
    // With left and upper left taken as 0, the Paeth predictor is always the byte above, so it
    // equals Up here. Sub has nothing to subtract and leaves the byte unchanged.
    if constexpr (kType == PNG_FILTER_VALUE_UP || kType == PNG_FILTER_VALUE_PAETH)
        return static_cast<std::uint8_t>(x - above[i]);
    if constexpr (kType == PNG_FILTER_VALUE_AVG) return static_cast<std::uint8_t>(x - (above[i] >> 1));
    return static_cast<std::uint8_t>(x);
}

// Sum of costs of the row under filter type, or anything above limit once it
// is certain to exceed it. The sum is checked once a block, so the loop
// inside a block stays plain enough to vectorise. kBpp: bpp known at compile
// time, or 0.
template <int kType, std::size_t kBpp>
std::size_t FilteredCost(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above,
                         std::size_t rowBytes, std::size_t bpp, std::size_t limit) {
    std::size_t sum = 0;
    std::size_t i = 0;
    for (; i < bpp && i < rowBytes; ++i) sum += Cost(FilteredFirst<kType>(row, above, i));
    constexpr std::size_t kBlock = 256;
    while (i < rowBytes && sum <= limit) {
        const std::size_t end = rowBytes - i < kBlock ? rowBytes : i + kBlock;
        // A block adds at most 256 * 128 = 32768, so 32 bits are ample.
        std::uint32_t block = 0;
        for (; i < end; ++i) block += Cost(Filtered<kType, kBpp>(row, above, i, bpp));
        sum += block;
    }
    return sum;
}

// Must use the same formulas as FilteredCost, or the chosen filter would not be the one measured.
// The output may not overlap either input row.
template <int kType, std::size_t kBpp>
void WriteFiltered(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above, std::size_t rowBytes,
                   std::size_t bpp, std::uint8_t* __restrict out) {
    std::size_t i = 0;
    for (; i < bpp && i < rowBytes; ++i) out[i] = FilteredFirst<kType>(row, above, i);
    for (; i < rowBytes; ++i) out[i] = Filtered<kType, kBpp>(row, above, i, bpp);
}

template <std::size_t kBpp>
void FilterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t rowBytes, std::size_t bpp,
               PngFilterSet filters, std::uint8_t* out) {
    int best = PNG_FILTER_VALUE_NONE;
    // With None as the only choice there is nothing to compare, and the row is just copied.
    if (filters != PNG_FILTER_NONE) {
        std::size_t least = static_cast<std::size_t>(-1);
        if (filters & PNG_FILTER_NONE)
            least = FilteredCost<PNG_FILTER_VALUE_NONE, kBpp>(row, above, rowBytes, bpp, least);
        // Passes the lowest sum so far as the limit, so a worse filter is dropped early. Only a
        // strictly smaller sum wins, so on a tie the filter tried first stays. If None is not
        // permitted, the first filter tried replaces the initial maximum.
        const auto consider = [&](unsigned flag, int type, auto cost) {
            if (!(filters & flag)) return;
            const std::size_t sum = cost(row, above, rowBytes, bpp, least);
            if (sum < least) least = sum, best = type;
        };
        consider(PNG_FILTER_SUB, PNG_FILTER_VALUE_SUB, FilteredCost<PNG_FILTER_VALUE_SUB, kBpp>);
        consider(PNG_FILTER_UP, PNG_FILTER_VALUE_UP, FilteredCost<PNG_FILTER_VALUE_UP, kBpp>);
        consider(PNG_FILTER_AVG, PNG_FILTER_VALUE_AVG, FilteredCost<PNG_FILTER_VALUE_AVG, kBpp>);
        consider(PNG_FILTER_PAETH, PNG_FILTER_VALUE_PAETH, FilteredCost<PNG_FILTER_VALUE_PAETH, kBpp>);
    }
    out[0] = static_cast<std::uint8_t>(best);
    switch (best) {
    case PNG_FILTER_VALUE_SUB: WriteFiltered<PNG_FILTER_VALUE_SUB, kBpp>(row, above, rowBytes, bpp, out + 1); break;
    case PNG_FILTER_VALUE_UP: WriteFiltered<PNG_FILTER_VALUE_UP, kBpp>(row, above, rowBytes, bpp, out + 1); break;
    case PNG_FILTER_VALUE_AVG: WriteFiltered<PNG_FILTER_VALUE_AVG, kBpp>(row, above, rowBytes, bpp, out + 1); break;
    case PNG_FILTER_VALUE_PAETH: WriteFiltered<PNG_FILTER_VALUE_PAETH, kBpp>(row, above, rowBytes, bpp, out + 1); break;
    default: std::memcpy(out + 1, row, rowBytes); break;
    }
}

}  // namespace

PngFilterSet DefaultPngFilters(std::uint32_t width, std::uint32_t height, const PngLayout& layout) {
    // Palette indices and packed samples are not quantities whose byte differences tend to be
    // small, so filtering seldom helps them.
    if (layout.colourType == kPngPalette || layout.bitDepth < 8) return PNG_FILTER_NONE;
    PngFilterSet filters = PNG_ALL_FILTERS;
    // Without a row above, Up gives the same bytes as None and Paeth the same as Sub. With a
    // single column, Sub matches None and Paeth matches Up.
    if (height == 1) filters &= ~static_cast<PngFilterSet>(PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH);
    if (width == 1) filters &= ~static_cast<PngFilterSet>(PNG_FILTER_SUB | PNG_FILTER_AVG | PNG_FILTER_PAETH);
    return filters == 0 ? PngFilterSet{PNG_FILTER_NONE} : filters;
}

void FilterPngRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t rowBytes, std::size_t bpp,
                  PngFilterSet filters, std::uint8_t* out) {
    // The common pixel sizes get loops of their own.
    switch (bpp) {
    case 1: return FilterRow<1>(row, above, rowBytes, bpp, filters, out);
    case 3: return FilterRow<3>(row, above, rowBytes, bpp, filters, out);
    case 4: return FilterRow<4>(row, above, rowBytes, bpp, filters, out);
    // Other sizes, such as 2, 6 or 8 bytes, use the distance given at run time.
    default: return FilterRow<0>(row, above, rowBytes, bpp, filters, out);
    }
}

void FilterPngRows(const PngRows& rows, std::uint32_t first, std::uint32_t end, PngFilterSet filters,
                   std::vector<std::uint8_t>& scratch, std::uint8_t* out) {
    const std::size_t rowBytes = rows.RowBytes(), unit = rows.Layout().FilterUnit();
    // Room for a row and the row above it, and the zeros above the top row.
    scratch.assign(3 * rowBytes, 0);
    // Neighbouring rows differ in parity, so fetching row y never overwrites row y - 1. Starting
    // at row 5, row 4 goes to slot 0 and row 5 to slot 1; row 6 then reuses slot 0, when row 4 is
    // no longer needed.
    const auto slot = [&](std::uint32_t y) { return scratch.data() + (y & 1) * rowBytes; };
    // PNG treats the row above the image as zeros, which the third part of scratch supplies; the
    // slots never reach it.
    const std::uint8_t* above = first == 0 ? scratch.data() + 2 * rowBytes : rows.Row(first - 1, slot(first - 1));
    for (std::uint32_t y = first; y < end; ++y, out += rowBytes + 1) {
        const std::uint8_t* row = rows.Row(y, slot(y));
        FilterPngRow(row, above, rowBytes, unit, filters, out);
        // Keeps the unfiltered row, wherever Row left it, as the reference for the next one.
        above = row;
    }
}

}  // namespace pngbleed
