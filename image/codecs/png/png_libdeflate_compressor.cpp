/*
 * Produces raw deflate data with libdeflate and keeps idle compressors for reuse. Borrow hands a
 * compressor out in a Lease, whose destructor gives it back through Return, so the pool must
 * outlive its leases. The mutex guards the idle list alone; a borrowed compressor works without
 * it.
 */
#include "image/codecs/png/png_libdeflate_compressor.h"

#include <libdeflate.h>

#include <new>

namespace pngbleed {

LibdeflateCompressor::LibdeflateCompressor(int level)
    : _level(level), _compressor(libdeflate_alloc_compressor(level)) {
    if (!_compressor) throw std::bad_alloc();
}

LibdeflateCompressor::~LibdeflateCompressor() { libdeflate_free_compressor(_compressor); }

namespace {

using DeflateCall = std::size_t (*)(libdeflate_compressor*, const void*, std::size_t, void*, std::size_t);

// The bound holds for an unfinished stream too: its end takes the room the
// bound keeps beyond the blocks.
void AppendDeflated(libdeflate_compressor* compressor, DeflateCall deflate, const std::uint8_t* data,
                    std::size_t size, std::vector<std::uint8_t>& out) {
    const std::size_t at = out.size();
    out.resize(at + libdeflate_deflate_compress_bound(compressor, size));
    // libdeflate returns 0 when the output does not fit, which cuts out back to its old length.
    // With 100 bytes already there, a bound of 60 and 45 written, out grows to 160 and ends at
    // 145.
    out.resize(at + deflate(compressor, data, size, out.data() + at, out.size() - at));
}

}  // namespace

void LibdeflateCompressor::Compress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    AppendDeflated(_compressor, libdeflate_deflate_compress, data, size, out);
}

void LibdeflateCompressor::CompressUnfinished(const std::uint8_t* data, std::size_t size,
                                              std::vector<std::uint8_t>& out) {
    AppendDeflated(_compressor, libdeflate_deflate_compress_unfinished, data, size, out);
}

std::size_t LibdeflateCompressor::CompressedSize(const std::uint8_t* data, std::size_t size,
                                                 std::vector<std::uint8_t>& room) {
    // Shrinking a vector keeps its capacity, so repeated calls allocate only when a bound exceeds
    // the earlier ones.
    room.resize(libdeflate_deflate_compress_bound(_compressor, size));
    return libdeflate_deflate_compress(_compressor, data, size, room.data(), room.size());
}

CompressorPool::Lease CompressorPool::Borrow(int level) {
    {
        const std::lock_guard lock(_mutex);
        for (auto it = _idle.begin(); it != _idle.end(); ++it)
            if ((*it)->Level() == level) {
                std::unique_ptr<LibdeflateCompressor> kept = std::move(*it);
                // The move left a null pointer in this slot; it must go before the lock does, or
                // the next search would dereference it.
                _idle.erase(it);
                return Lease(*this, std::move(kept));
            }
    }
    // Allocated after the lock is released, so other threads need not wait for it.
    return Lease(*this, std::make_unique<LibdeflateCompressor>(level));
}

void CompressorPool::Return(std::unique_ptr<LibdeflateCompressor> compressor) noexcept {
    const std::lock_guard lock(_mutex);
    try {
        _idle.push_back(std::move(compressor));
    } catch (const std::bad_alloc&) {
        // Freed instead of kept.
    }
}

}  // namespace pngbleed
