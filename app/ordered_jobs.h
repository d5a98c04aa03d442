#pragma once

#include <cstddef>
#include <functional>

#include "app/entry_pipeline.h"

namespace pngbleed {

// Runs work(i, print) for i from 0 to count - 1 on up to jobs threads and
// gives its lines to deliver on the calling thread in index order, each
// item's lines together, so the output does not depend on the number of
// jobs. work returns false for an item that failed; RunOrdered returns
// whether every item succeeded. With one job the lines reach deliver as
// they are printed. An exception from an item reaches the caller once the
// lines of the items before it and its own have been delivered; items not
// yet started are then never started.
bool RunOrdered(std::size_t count, int jobs, const std::function<bool(std::size_t, const LineSink&)>& work,
                const LineSink& deliver);

// The number of jobs that "0" stands for: one per processor.
int ProcessorCount();

}  // namespace pngbleed
