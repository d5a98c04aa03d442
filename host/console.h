#pragma once

#include <memory>
#include <string>

#include "image/stream.h"

namespace pngbleed {

// A write-only stream over one of the process's standard descriptors.
class TCStandardIO : public TStream {
public:
    explicit TCStandardIO(int fd) : _fd(fd) {}
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int32_t Pos() override { return -1; }
    std::int32_t Size() override { return 0; }
    std::int32_t Seek(std::int32_t) override { return -1; }
    std::int32_t Flush() override { return 0; }
    std::int32_t Close() override { return 0; }

private:
    int _fd;
};

// Text over a byte stream. Texts are UTF-8 byte strings already, so they
// are written byte for byte and never encoded a second time.
class TTextStream {
public:
    explicit TTextStream(std::shared_ptr<TStream> stream) : _stream(std::move(stream)) {}
    void Write(const std::string& text) { _stream->WriteBytes(text.data(), static_cast<std::int32_t>(text.size())); }
    void Flush() { _stream->Flush(); }

private:
    std::shared_ptr<TStream> _stream;
};

// Writes all of text to a standard descriptor (1 or 2), unbuffered. Gives 0,
// or the system's error number once the descriptor takes nothing more.
int WriteToDescriptor(int fd, const std::string& text);

// The line end of the platform's own text tools, for the command line.
#ifdef _WIN32
inline constexpr char kNativeLineEnd[] = "\r\n";
#else
inline constexpr char kNativeLineEnd[] = "\n";
#endif

// Whether a standard descriptor is a terminal, and how many columns it has
// (0 when it is not one).
bool IsTerminal(int fd);
int TerminalColumns(int fd);

// Creates the console output stream over standard output.
void CreateConsoleOutput();

// The text, CR LF, then a flush: the line is on standard output on return.
// Raises TStreamWriteException when standard output takes none of it.
void PrintLine(const std::string& text);

}  // namespace pngbleed
