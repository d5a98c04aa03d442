#include "app/interactive_run.h"

#include <string>

#include "app/run_entries.h"
#include "app/entry_walk.h"
#include "host/application.h"
#include "host/console.h"
#include "host/fatal_error.h"
#include "host/key_wait.h"
#include "host/system_driver.h"

namespace pngbleed {

namespace {

constexpr int kSerious = 1;

std::string AskForFolder(const std::string& prompt, const std::string& cancelMessage) {
    const std::string folder = SystemDriver().RequestDir(prompt, CurrentFolder());
    if (folder.empty()) {
        SystemDriver().Notify(cancelMessage, kSerious);
        RaiseRuntimeError(cancelMessage);
    }
    return folder;
}

}  // namespace

int RunBatch() {
    const std::string sourceFolder = AskForFolder("Select Source folder...", "No source directory selected... ");
    const std::string saveFolder = AskForFolder("Select Save folder...", "No destination directory selected... ");

    // Only the progress lines are this mode's output; it gives no reasons.
    const LineSink printProgress = [](const OutputLine& line) {
        if (line.kind == LineKind::Progress) PrintLine(line.text);
    };
    EntryWalk walk;
    WalkEntries(WalkFolders{sourceFolder, saveFolder, saveFolder, ""}, WalkOptions{}, printProgress, walk);
    RunEntries(walk.entries, EntrySettings{}, 1, printProgress);

    PrintLine("");
    PrintLine("Finished...");
    WaitForKeyPress();
    return 0;
}

}  // namespace pngbleed
