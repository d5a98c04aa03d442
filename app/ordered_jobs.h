#pragma once

#include <cstddef>
#include <functional>

#include "app/entry_pipeline.h"

namespace pngbleed {

// Runs work(i, sink) for i from 0 to count - 1 on up to jobs threads and
// gives the lines to deliver on the calling thread in index order, each
// item's lines together, so the output does not depend on the number of
// jobs. With one job the lines reach deliver as they are sent.
//
// An exception from an item stops the run: items not yet started are never
// started, those under way are finished, and the lines of every item that
// finished before it in index order, then its own, then those of the items
// after it that finished, are delivered before the exception reaches the
// caller. So every item that did its work has its lines delivered.
void RunOrdered(std::size_t count, int jobs, const std::function<void(std::size_t, const LineSink&)>& work,
                const LineSink& deliver);

// The number of jobs that "0" stands for: one per processor.
int ProcessorCount();

}  // namespace pngbleed
