#include <windows.h>

#include <cerrno>

#include "host/console.h"
#include "image/wide_path.h"

namespace pngbleed {

namespace {

HANDLE StandardHandle(int fd) { return ::GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); }

// Writes some of text: to a console as UTF-16 text, which shows every name
// whatever the code page; to a file or pipe as the UTF-8 bytes themselves,
// exactly what the Linux build writes. Gives the bytes taken, 0 on failure.
std::size_t WriteSome(int fd, const char* text, std::size_t count) {
    // Programs that read the console back as bytes get UTF-8 too.
    static const bool utf8Console = ::SetConsoleOutputCP(CP_UTF8) != 0;
    (void)utf8Console;
    const HANDLE handle = StandardHandle(fd);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return 0;
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        const std::wstring wide = WideText(std::string(text, count));
        DWORD put = 0;
        return ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr) && put > 0 ? count
                                                                                                              : 0;
    }
    DWORD put = 0;
    if (!::WriteFile(handle, text, static_cast<DWORD>(count), &put, nullptr)) return 0;
    return put;
}

}  // namespace

std::int32_t TCStandardIO::Write(const void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    return static_cast<std::int32_t>(WriteSome(_fd, static_cast<const char*>(buffer), static_cast<std::size_t>(count)));
}

int WriteToDescriptor(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t put = WriteSome(fd, text.data() + done, text.size() - done);
        if (put == 0) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) return EPIPE;
            return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
        }
        done += put;
    }
    return 0;
}

// A console counts as a terminal when it takes the escape sequences the
// progress counter draws with (Windows 10 on).
bool IsTerminal(int fd) {
    const HANDLE handle = StandardHandle(fd);
    DWORD mode = 0;
    if (!::GetConsoleMode(handle, &mode)) return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_PROCESSED_OUTPUT);
}

int TerminalColumns(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(StandardHandle(fd), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace pngbleed
