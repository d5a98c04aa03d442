#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "app/entry_pipeline.h"

namespace pngbleed {

// "pngbleed: TEXT" and a line end on standard error: one problem, warning
// or fatal error of the command line.
void WriteProblemLine(const std::string& text);

// Where the command line's text goes. Progress lines go to standard output
// with the platform's line end unless quiet; when standard output goes away
// (a closed pipe, a full disk) they are dropped from then on with one
// warning, and the work goes on. Problems and warnings go to standard error
// as "pngbleed: TEXT". When standard error is a terminal and the run is not
// quiet, a counter of the entries done is kept on its last line.
class CommandLineOutput {
public:
    explicit CommandLineOutput(bool quiet);
    ~CommandLineOutput();
    CommandLineOutput(const CommandLineOutput&) = delete;
    CommandLineOutput& operator=(const CommandLineOutput&) = delete;

    // Standard output carries an image written to it: no progress line may
    // go there.
    void LeaveStandardOutputToImages() { _outputForImages = true; }
    // The number of entries the counter counts up to.
    void SetTotal(std::size_t total) { _total = total; }
    void Deliver(const OutputLine& line);
    void Progress(const std::string& text);
    // "pngbleed: TEXT" on standard error, below the counter.
    void Warn(const std::string& text);
    // Clears the counter, then writes the summary unless quiet.
    void Summary(const std::string& text);

private:
    void ShowCounter(const std::string& name);
    void ClearCounter();

    bool _quiet;
    bool _counter;
    bool _outputShared;  // standard output is the same terminal
    bool _outputGone = false;
    bool _outputForImages = false;
    bool _counterShown = false;
    std::size_t _total = 0;
    std::size_t _started = 0;
    std::chrono::steady_clock::time_point _lastDrawn{};
};

}  // namespace pngbleed
