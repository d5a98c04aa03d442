/*
 * Lowers the soft file size limit and ignores SIGXFSZ while the object lives, so an oversized
 * write returns an error instead.
 */
#include "tests/support/file_size_cap.h"

#include <csignal>

namespace pngbleed::testing {

FileSizeCap::FileSizeCap(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &_old);
    _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit cap = _old;
    cap.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &cap);
}

FileSizeCap::~FileSizeCap() {
    ::setrlimit(RLIMIT_FSIZE, &_old);
    std::signal(SIGXFSZ, _oldHandler);
}

}  // namespace pngbleed::testing
