#pragma once

#include <png.h>

#include <string>

#include "image/codecs/png_messages.h"
#include "image/codecs/png_writer.h"
#include "image/stream.h"

namespace pngbleed {

// Holds the destination in CurrentPngStream for one write. Unless Finish ran,
// the stream is discarded on the way out, so a file being replaced keeps its
// old contents.
class WriteSession {
public:
    explicit WriteSession(StreamRef stream);
    ~WriteSession();
    WriteSession(const WriteSession&) = delete;
    WriteSession& operator=(const WriteSession&) = delete;

    // Closes the stream; a stream failure here is raised to the caller.
    void Finish();

private:
    StreamRef _stream;
    bool _finished = false;
};

// libpng's write and info structures, and the messages libpng gave.
class PngWriteStructs {
public:
    PngWriteStructs();
    ~PngWriteStructs();
    PngWriteStructs(const PngWriteStructs&) = delete;
    PngWriteStructs& operator=(const PngWriteStructs&) = delete;

    PngMessages messages;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

SaveResult Unsaved(std::string reason);

// Writes one whole chunk (length, type, data, CRC) through libpng; false
// when libpng or the stream refused it. A libpng island.
bool WritePngChunk(png_structp png, const char* type, const std::uint8_t* data, std::size_t size);

// Why OpenForWriting gave none: the system's message when it set errno.
std::string WhyNotOpened(int error);

}  // namespace pngbleed
