#pragma once

namespace pngbleed::testing {

// The most memory this process has held in RAM so far, in KiB.
long PeakResidentKilobytes();

}  // namespace pngbleed::testing
