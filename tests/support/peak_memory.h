#pragma once

namespace pngbleed::testing {

// The most memory the test process has held resident so far, in KiB: a test
// that must not allocate a declared size compares it before and after.
long PeakResidentKilobytes();

}  // namespace pngbleed::testing
