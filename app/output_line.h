#pragma once

#include <functional>
#include <string>

namespace pngbleed {

// What one entry reports, in the order it happens. Each mode decides where
// each kind goes: progress lines are the tool's own output, problem lines
// say why an entry failed ("NAME: REASON"), and the start names the entry
// before any work on it.
enum class LineKind { Started, Progress, Problem };
struct OutputLine {
    LineKind kind;
    std::string text;
};
using LineSink = std::function<void(const OutputLine&)>;

}  // namespace pngbleed
