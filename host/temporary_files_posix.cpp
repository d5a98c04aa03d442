#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "host/temporary_file_removal.h"

namespace pngbleed::temporary_files {

// POSIX removes a name within the folder the stream holds open, which stays
// right when the folder is moved meanwhile.
void* MakeRemovableName(const std::string&, const std::string& name) {
    char* copy = new char[name.size() + 1];
    std::memcpy(copy, name.c_str(), name.size() + 1);
    return copy;
}

void FreeRemovableName(void* name) { delete[] static_cast<char*>(name); }

void Remove(int folder, const void* name) { ::unlinkat(folder, static_cast<const char*>(name), 0); }

std::uint64_t CurrentThread() { return static_cast<std::uint64_t>(::pthread_self()); }

void PauseBriefly() {
    const struct timespec millisecond {0, 1000000};
    ::nanosleep(&millisecond, nullptr);
}

void WaitForTheEnd() {
    for (;;) ::pause();
}

}  // namespace pngbleed::temporary_files
