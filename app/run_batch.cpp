#include "app/run_batch.h"

#include <string>

#include "app/colour_bleed.h"
#include "host/application.h"
#include "host/console.h"
#include "host/fatal_error.h"
#include "host/folder_listing.h"
#include "host/key_state.h"
#include "host/path_text.h"
#include "host/system_driver.h"
#include "image/codecs/png_writer.h"
#include "image/pixmap_loader.h"

namespace pngbleed {

namespace {

constexpr int kCompressionLevel = 9;
constexpr int kSerious = 1;

std::string AskForFolder(const std::string& prompt, const std::string& cancelMessage) {
    const std::string folder = SystemDriver().RequestDir(prompt, CurrentFolder());
    if (folder.empty()) {
        SystemDriver().Notify(cancelMessage, kSerious);
        RaiseRuntimeError(cancelMessage);
    }
    return folder;
}

bool IsAcceptedEntry(const std::string& name) {
    if (name == "." || name == "..") return false;
    return AsciiLowerCase(FileExtension(name)) == "png";
}

// Everything held for one entry is released when this returns.
void ProcessEntry(const std::string& name, const std::string& sourceFolder, const std::string& saveFolder) {
    PrintLine("Loading.... " + name);
    PixmapRef loaded = LoadPixmapFromPath(JoinPath(sourceFolder, name));
    if (!loaded) {
        PrintLine("Error loading image..." + name);
        return;
    }
    PrintLine("Processing...");
    PixmapRef output = BleedPixmap(*loaded);
    loaded.reset();
    const std::string savePath = JoinPath(saveFolder, name);
    PrintLine("Saving.... " + name);
    SavePixmapToPNG(*output, savePath, kCompressionLevel);
}

}  // namespace

int RunBatch() {
    const std::string sourceFolder = AskForFolder("Select Source folder...", "No source directory selected... ");
    const std::string saveFolder = AskForFolder("Select Save folder...", "No destination directory selected... ");

    FolderListingRef listing = OpenFolderListing(sourceFolder);
    if (!listing) RaiseRuntimeError("failed to read current directory");
    for (std::string name = NextFolderEntry(*listing); !name.empty(); name = NextFolderEntry(*listing))
        if (IsAcceptedEntry(name)) ProcessEntry(name, sourceFolder, saveFolder);
    CloseFolderListing(std::move(listing));

    PrintLine("");
    PrintLine("Finished...");
    WaitForKeyPress();
    return 0;
}

}  // namespace pngbleed
