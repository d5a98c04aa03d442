#include "host/temporary_files.h"

#include <array>
#include <atomic>
#include <cstdint>

#include "host/temporary_file_removal.h"
#include "image/temporary_file_list.h"

namespace pngbleed {

namespace {

using namespace temporary_files;

// A slot goes Free -> Filling -> Creating -> Listed -> Free as its owner
// thread fills it, creates the file and is done with it. A remover takes a
// Creating or Listed slot by making it Claimed before it reads the slot, so
// the owner never frees or reuses a name that is being read.
enum SlotState : int { kFree, kFilling, kCreating, kListed, kClaimed };

// The fields are atomics too, so that a remover that reads a slot's owner
// while the slot changes hands reads a value, not a torn one.
struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<int> folder{-1};
    std::atomic<void*> name{nullptr};
    std::atomic<std::uint64_t> owner{0};  // the thread creating the file
};
static_assert(std::atomic<void*>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

// One temporary file per entry being saved, so one per job: far fewer than
// this. A file that finds no room is written unlisted.
constexpr std::size_t kSlots = 1024;
std::array<Slot, kSlots> gSlots;
std::atomic<bool> gEnding{false};

// Every atomic here is sequentially consistent: the owner's "Creating, then
// read gEnding" and the remover's "gEnding, then read the state" cannot
// both miss each other, so a name is either seen by the remover or never
// created.
class TSignalSafeList final : public TTemporaryFileList {
public:
    int Add(int folder, const std::string& path, const std::string& name) override {
        if (gEnding.load()) WaitForTheEnd();
        void* removable = MakeRemovableName(path, name);
        for (std::size_t i = 0; i < kSlots; ++i) {
            int expected = kFree;
            if (!gSlots[i].state.compare_exchange_strong(expected, kFilling)) continue;
            gSlots[i].folder.store(folder);
            gSlots[i].name.store(removable);
            gSlots[i].owner.store(CurrentThread());
            gSlots[i].state.store(kCreating);
            if (gEnding.load()) {
                // The remover may have missed this name: it is never created.
                // Freed, the slot keeps the remover from waiting for it.
                int creating = kCreating;
                gSlots[i].state.compare_exchange_strong(creating, kFree);
                WaitForTheEnd();
            }
            return static_cast<int>(i);
        }
        FreeRemovableName(removable);
        return -1;
    }

    void Created(int slot) override {
        int expected = kCreating;
        gSlots[static_cast<std::size_t>(slot)].state.compare_exchange_strong(expected, kListed);
    }

    void Release(int slot) override {
        Slot& s = gSlots[static_cast<std::size_t>(slot)];
        for (;;) {
            int state = s.state.load();
            // A remover holds it: the process is ending.
            if (state == kClaimed) WaitForTheEnd();
            if (state != kCreating && state != kListed) return;
            void* name = s.name.load();
            if (s.state.compare_exchange_strong(state, kFree)) {
                FreeRemovableName(name);
                return;
            }
        }
    }
};

TSignalSafeList gList;

}  // namespace

void ListTemporaryFiles() { SetTemporaryFileList(&gList); }

void RemoveTemporaryFilesAtExit() {
    gEnding.store(true);
    const std::uint64_t self = CurrentThread();
    for (Slot& slot : gSlots) {
        // A file another thread is creating right now is waited for: it is
        // listed before it exists, and removed only once it does.
        for (int waited = 0; waited < 2000; ++waited) {
            const int state = slot.state.load();
            if (state != kCreating || slot.owner.load() == self) break;
            PauseBriefly();
        }
        for (int expected : {kCreating, kListed}) {
            if (slot.state.compare_exchange_strong(expected, kClaimed)) {
                Remove(slot.folder.load(), slot.name.load());
                break;
            }
        }
    }
}

}  // namespace pngbleed
