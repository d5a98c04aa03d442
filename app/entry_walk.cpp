#include "app/entry_walk.h"

#include "host/fatal_error.h"
#include "host/file_system.h"
#include "host/folder_listing.h"
#include "host/path_text.h"

namespace pngbleed {

namespace {

struct WalkContext {
    const std::string& saveRoot;
    bool recursive;
    bool createFolders;
    const LineSink& print;
    EntryWalk& walk;
};

void WalkFolder(const WalkContext& context, const std::string& sourceFolder, const std::string& saveFolder,
                const std::string& prefix) {
    FolderListingRef listing = OpenFolderListing(sourceFolder);
    if (!listing && prefix.empty()) RaiseRuntimeError("failed to read current directory");
    if (!listing) {
        context.print("Error reading folder..." + prefix);
        context.walk.complete = false;
        return;
    }
    for (std::string name = NextFolderEntry(*listing); !name.empty(); name = NextFolderEntry(*listing)) {
        if (name == "." || name == "..") continue;
        const std::string sourcePath = JoinPath(sourceFolder, name);
        const std::string savePath = JoinPath(saveFolder, name);
        if (context.recursive && IsRealFolder(sourcePath)) {
            // The output tree may lie inside the source tree: never walk into it.
            if (SameFolder(sourcePath, context.saveRoot)) continue;
            if (context.createFolders) MakeFolder(savePath);
            WalkFolder(context, sourcePath, savePath, prefix + name + "/");
        } else if (IsAcceptedEntry(name)) {
            context.walk.entries.push_back({prefix + name, sourcePath, savePath});
        }
    }
}

}  // namespace

EntryWalk WalkEntries(const std::string& sourceFolder, const std::string& saveFolder, bool recursive,
                      bool createFolders, const LineSink& print) {
    EntryWalk walk;
    const WalkContext context{saveFolder, recursive, createFolders, print, walk};
    WalkFolder(context, sourceFolder, saveFolder, "");
    return walk;
}

}  // namespace pngbleed
