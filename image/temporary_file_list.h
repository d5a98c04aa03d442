#pragma once

#include <string>

namespace pngbleed {

// Where a replacing stream lists the temporary file it writes, so that a
// program ended by a signal (or a closed console) can remove it. A program
// installs one list for the whole process; without one (the C library's
// case) nothing is listed.
class TTemporaryFileList {
public:
    virtual ~TTemporaryFileList() = default;
    // Lists name, a file about to be created in folder (an open folder on
    // POSIX, -1 elsewhere; path is the folder as text). Gives the slot that
    // Created and Release take, or -1 when the list has no room.
    virtual int Add(int folder, const std::string& path, const std::string& name) = 0;
    // The file now exists.
    virtual void Created(int slot) = 0;
    // No file has that name any more: it was renamed over its target,
    // removed, or never created.
    virtual void Release(int slot) = 0;
};

// The process's list, or none (the default).
void SetTemporaryFileList(TTemporaryFileList* list);

// One listed temporary file, from just before it is created until it is
// gone under its name (renamed or removed); its destructor releases it.
class TListedTemporaryFile {
public:
    TListedTemporaryFile() = default;
    TListedTemporaryFile(int folder, const std::string& path, const std::string& name);
    ~TListedTemporaryFile() { Release(); }
    TListedTemporaryFile(TListedTemporaryFile&& other) noexcept;
    TListedTemporaryFile& operator=(TListedTemporaryFile&& other) noexcept;

    void Created();
    void Release();

private:
    TTemporaryFileList* _list = nullptr;
    int _slot = -1;
};

}  // namespace pngbleed
