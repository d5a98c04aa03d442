#include "image/temporary_file_list.h"

#include <atomic>
#include <utility>

namespace pngbleed {

namespace {

// The program's one list, set once at start-up so that a signal handler
// finds every temporary file; null in the C library, which keeps no
// process-wide state.
std::atomic<TTemporaryFileList*> gList{nullptr};

}  // namespace

void SetTemporaryFileList(TTemporaryFileList* list) { gList.store(list); }

TListedTemporaryFile::TListedTemporaryFile(int folder, const std::string& path, const std::string& name)
    : _list(gList.load()) {
    if (_list) _slot = _list->Add(folder, path, name);
}

TListedTemporaryFile::TListedTemporaryFile(TListedTemporaryFile&& other) noexcept
    : _list(std::exchange(other._list, nullptr)), _slot(std::exchange(other._slot, -1)) {}

TListedTemporaryFile& TListedTemporaryFile::operator=(TListedTemporaryFile&& other) noexcept {
    if (this != &other) {
        Release();
        _list = std::exchange(other._list, nullptr);
        _slot = std::exchange(other._slot, -1);
    }
    return *this;
}

void TListedTemporaryFile::Created() {
    if (_list && _slot >= 0) _list->Created(_slot);
}

void TListedTemporaryFile::Release() {
    if (_list && _slot >= 0) _list->Release(_slot);
    _list = nullptr;
    _slot = -1;
}

}  // namespace pngbleed
