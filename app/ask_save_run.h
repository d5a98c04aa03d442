#pragma once

#include "app/command_line.h"
#include "app/entry_pipeline.h"

namespace pngbleed {

// The run of --ask-save, for items dropped on the program (options.paths;
// without any, the source folder is asked for first). Asks for the save
// folder as the interactive tool does, opening in the folder of the first
// item, then bleeds with settings on up to jobs threads: a file into the
// chosen folder under its own name (NAME.png when it is not named .png), a
// folder's PNG entries into a folder of its name there. What lies in the
// chosen folder already is bled in place. Prints the interactive tool's
// lines; problems go to standard error as the command line writes them.
// Gives 0, 1 after any problem, or -1 after a cancel, which writes nothing
// and ends with the interactive tool's message. A write that stores nothing
// leaves as TEntrySaveFailure.
int RunAskSave(const CommandLineOptions& options, EntrySettings settings, int jobs);

}  // namespace pngbleed
