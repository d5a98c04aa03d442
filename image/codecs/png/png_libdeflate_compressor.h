#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct libdeflate_compressor;

namespace pngbleed {

// One libdeflate compressor at one level. Throws std::bad_alloc when memory
// runs out.
class LibdeflateCompressor {
public:
    explicit LibdeflateCompressor(int level);
    ~LibdeflateCompressor();
    LibdeflateCompressor(const LibdeflateCompressor&) = delete;
    LibdeflateCompressor& operator=(const LibdeflateCompressor&) = delete;
    int Level() const { return _level; }

    // Appends the raw deflate stream of data to out; nothing when libdeflate
    // could not compress it.
    void Compress(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
    // The same blocks left unfinished, so that another stream can follow:
    // none has the final bit, and an empty stored block that is not final
    // ends them on a byte boundary (the patched libdeflate's
    // libdeflate_deflate_compress_unfinished).
    void CompressUnfinished(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
    // Bytes the raw deflate stream of data takes; room is scratch, kept
    // between calls.
    std::size_t CompressedSize(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& room);

private:
    int _level;
    libdeflate_compressor* _compressor;
};

// The compressors of one encode, kept from segment to segment: libdeflate
// allocates megabytes for each, which cost more than a small segment's
// compression. A thread borrows one of each level it needs and gives it
// back for the next segment, so an encode holds at most one a level for
// each of its threads. Throws std::bad_alloc when memory runs out.
class CompressorPool {
public:
    class Lease {
    public:
        Lease(CompressorPool& pool, std::unique_ptr<LibdeflateCompressor> compressor)
            : _pool(pool), _compressor(std::move(compressor)) {}
        ~Lease() { _pool.Return(std::move(_compressor)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        LibdeflateCompressor* operator->() const { return _compressor.get(); }

    private:
        CompressorPool& _pool;
        std::unique_ptr<LibdeflateCompressor> _compressor;
    };

    Lease Borrow(int level);

private:
    void Return(std::unique_ptr<LibdeflateCompressor> compressor) noexcept;

    std::mutex _mutex;
    std::vector<std::unique_ptr<LibdeflateCompressor>> _idle;
};

}  // namespace pngbleed
