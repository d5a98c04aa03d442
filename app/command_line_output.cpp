/*
 * Sends progress lines to standard output, and problems, the summary and a counter to standard
 * error. The counter is drawn without a line end, so it has to be erased before other text lands
 * on its line; _counterShown records whether one is there. SetTotal belongs before the first
 * Started line, or the counter shows a total of 0.
 */
#include "app/command_line_output.h"

#include "host/console.h"
#include "image/system_message.h"

namespace pngbleed {

namespace {

constexpr auto kCounterInterval = std::chrono::milliseconds(200);
// Goes back to the start of the line and erases from there to its end.
const std::string kClearLine = "\r\x1b[K";

}  // namespace

void WriteProblemLine(const std::string& text) { WriteToDescriptor(2, "pngbleed: " + text + kNativeLineEnd); }

CommandLineOutput::CommandLineOutput(bool quiet)
    : _quiet(quiet), _counter(!quiet && IsTerminal(2)), _outputShared(IsTerminal(1) && IsTerminal(2)) {}

CommandLineOutput::~CommandLineOutput() { ClearCounter(); }

void CommandLineOutput::Deliver(const OutputLine& line) {
    switch (line.kind) {
    case LineKind::Started: ShowCounter(line.text); break;
    case LineKind::Progress: Progress(line.text); break;
    case LineKind::Problem: Warn(line.text); break;
    }
}

void CommandLineOutput::Progress(const std::string& text) {
    if (_quiet || _outputGone || _outputForImages) return;
    if (_outputShared) ClearCounter();
    if (const int error = WriteToDescriptor(1, text + kNativeLineEnd); error != 0) {
        // Later calls return at the top because of this flag, so the warning comes once.
        _outputGone = true;
        Warn("standard output: " + SystemMessage(error) + "; progress lines are dropped from here on");
    }
}

void CommandLineOutput::Warn(const std::string& text) {
    ClearCounter();
    WriteProblemLine(text);
}

void CommandLineOutput::Summary(const std::string& text) {
    ClearCounter();
    if (!_quiet) WriteToDescriptor(2, "pngbleed: " + text + kNativeLineEnd);
}

// Redrawn at most a few times a second, cut to the terminal's width so it
// never wraps onto a second line.
void CommandLineOutput::ShowCounter(const std::string& name) {
    // Counts even when nothing is drawn, so the next drawing shows the right number.
    ++_started;
    if (!_counter) return;
    const auto now = std::chrono::steady_clock::now();
    // After a clear the wait does not apply, so the counter returns with the next entry started.
    if (_counterShown && now - _lastDrawn < kCounterInterval) return;
    _lastDrawn = now;
    std::string text = "[ " + std::to_string(_started) + "/" + std::to_string(_total) + " ] " + name;
    const int columns = TerminalColumns(2);
    if (columns > 1 && text.size() >= static_cast<std::size_t>(columns)) {
        // With 80 columns, 79 bytes stay. Bytes are counted, not letters, so names with longer
        // UTF-8 letters may be cut early.
        std::size_t cut = static_cast<std::size_t>(columns) - 1;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // inside a UTF-8 letter
        text.resize(cut);
    }
    WriteToDescriptor(2, kClearLine + text);
    _counterShown = true;
}

// _counterShown is set only past the _counter test, so the erase sequence is not written when
// standard error is no terminal.
void CommandLineOutput::ClearCounter() {
    if (!_counterShown) return;
    WriteToDescriptor(2, kClearLine);
    _counterShown = false;
}

}  // namespace pngbleed
