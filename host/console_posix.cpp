/*
 * Wraps write, isatty and the window-size ioctl: TCStandardIO::Write returns after the first write
 * that is not interrupted, even a partial one, while WriteToDescriptor loops until the whole text
 * is out or an errno value tells why not.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "host/console.h"

namespace pngbleed {

std::int32_t TCStandardIO::Write(const void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    ssize_t put;
    do put = ::write(_fd, buffer, static_cast<std::size_t>(count));
    while (put < 0 && errno == EINTR);
    return put > 0 ? static_cast<std::int32_t>(put) : 0;
}

int WriteToDescriptor(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        // A zero-byte write sets no errno, so EIO is given instead of looping forever.
        if (put == 0) return EIO;
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

int TerminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace pngbleed
