/*
 * Asks for a source and a save folder, then walks the source folder one name at a time and sends
 * the accepted ones through ProcessEntry, which gets the same name joined to both folders. The
 * folders are asked for before the listing is opened, so an empty answer is reported and raised
 * before any entry is touched. The run ends by waiting for a key press.
 */
#include "app/run_batch.h"

#include <string>

#include "app/entry_pipeline.h"
#include "host/application.h"
#include "host/console.h"
#include "host/fatal_error.h"
#include "host/folder_listing.h"
#include "host/key_state.h"
#include "host/path_text.h"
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

    FolderListingRef listing = OpenFolderListing(sourceFolder);
    if (!listing) RaiseRuntimeError("failed to read current directory");
    // An empty name marks the end of the listing.
    for (std::string name = NextFolderEntry(*listing); !name.empty(); name = NextFolderEntry(*listing))
        if (IsAcceptedEntry(name))
            ProcessEntry(name, JoinPath(sourceFolder, name), JoinPath(saveFolder, name), PrintLine);
    CloseFolderListing(std::move(listing));

    PrintLine("");
    PrintLine("Finished...");
    WaitForKeyPress();
    return 0;
}

}  // namespace pngbleed
