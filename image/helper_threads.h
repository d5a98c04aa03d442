#pragma once

namespace pngbleed {

// Helper threads of all the work on images in the process: the bleed's
// bands and the encoders' segments. Work runs on the thread that asked for
// it, one of the -j workers, which borrows at most jobs - 1 helpers from one
// shared count: one large image alone gets every core, several at once never
// run more than twice jobs threads between them. The work is the same
// however it is shared, so a busy machine only delays the helpers, never
// wastes them.
class HelperReservation {
public:
    // Up to wanted helpers, while the process runs fewer than limit.
    HelperReservation(int wanted, int limit);
    ~HelperReservation();
    HelperReservation(const HelperReservation&) = delete;
    HelperReservation& operator=(const HelperReservation&) = delete;
    int Count() const { return _count; }

private:
    int _count = 0;
};

// The number of jobs that "0" stands for: one per processor.
int ProcessorCount();

}  // namespace pngbleed
