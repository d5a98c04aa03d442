#pragma once

#include <sys/resource.h>

namespace pngbleed::testing {

// Caps the size of files this process writes, as a full disk would, for
// one scope; the signal that would end the process is ignored meanwhile.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes);
    ~FileSizeCap();
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

private:
    rlimit _old{};
    void (*_oldHandler)(int) = nullptr;
};

}  // namespace pngbleed::testing
