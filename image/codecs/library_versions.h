#pragma once

#include <string>
#include <vector>

namespace pngbleed {

// A library that makes the bytes of the files written or the pixels read.
struct LibraryVersion {
    std::string name;
    std::string version;
    // Set when the version is not the one the library reports as it runs
    // (it reports none), and says where it comes from.
    std::string note;
};

// The codec libraries as linked in, in the order --version prints them: for
// a shared build the versions running, not those built against, so that a
// build cache keyed on them sees a library update.
std::vector<LibraryVersion> CodecLibraryVersions();

}  // namespace pngbleed
