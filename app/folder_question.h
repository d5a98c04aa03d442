#pragma once

#include <string>

namespace pngbleed {

// A folder question of the interactive tool: its prompt, and the message a
// cancel is reported with.
struct FolderQuestion {
    const char* prompt;
    const char* cancelMessage;
};

inline constexpr FolderQuestion kSourceFolderQuestion{"Select Source folder...", "No source directory selected... "};
inline constexpr FolderQuestion kSaveFolderQuestion{"Select Save folder...", "No destination directory selected... "};

// Asks through the host driver, opening in initialFolder. A cancel shows the
// cancel message as a serious notification and ends the program with it
// (RaiseRuntimeError).
std::string AskForFolder(const FolderQuestion& question, const std::string& initialFolder);

}  // namespace pngbleed
