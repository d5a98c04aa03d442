/*
 * Runs the question-and-answer mode: both folders are asked for before any work, so a cancel at
 * either question leaves no entry processed. The walk then completes its list before the first
 * image is handled.
 */
#include "app/interactive_run.h"

#include <string>

#include "app/entry_walk.h"
#include "app/folder_question.h"
#include "app/run_entries.h"
#include "host/application.h"
#include "host/console.h"
#include "host/key_wait.h"

namespace pngbleed {

int RunBatch() {
    const std::string sourceFolder = AskForFolder(kSourceFolderQuestion, CurrentFolder());
    const std::string saveFolder = AskForFolder(kSaveFolderQuestion, CurrentFolder());

    // Only the progress lines are this mode's output; it gives no reasons.
    const LineSink printProgress = [](const OutputLine& line) {
        if (line.kind == LineKind::Progress) PrintLine(line.text);
    };
    EntryWalk walk;
    // The default options keep to the top folder and make an unreadable source fatal.
    WalkEntries(WalkFolders{sourceFolder, saveFolder, saveFolder, "", sourceFolder}, WalkOptions{}, printProgress,
                walk);
    // The counts are not used: failed entries do not change the exit status.
    RunEntries(walk.entries, EntrySettings{}, 1, printProgress);

    PrintLine("");
    PrintLine("Finished...");
    WaitForKeyPress();
    return 0;
}

}  // namespace pngbleed
