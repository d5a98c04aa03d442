/*
 * Lists folders depth first and turns accepted names into entries, without loading an image. Each
 * level derives its source path, save path, shown path and name prefix from those of the level
 * above, while the context carries the roots, options, sink and the one result that all levels
 * append to.
 */
#include "app/entry_walk.h"

#include "host/fatal_error.h"
#include "host/file_system.h"
#include "host/folder_listing.h"
#include "host/path_text.h"
#include "image/ascii_case.h"

namespace pngbleed {

namespace {

struct WalkContext {
    const WalkFolders& roots;
    const WalkOptions& options;
    const LineSink& sink;
    EntryWalk& walk;
};

// An empty folder stays empty, so a checking walk has no save path at any depth.
std::string JoinIfAny(const std::string& folder, const std::string& name) {
    return folder.empty() ? std::string() : JoinPath(folder, name);
}

void WalkFolder(const WalkContext& context, const WalkFolders& folders) {
    std::string reason;
    FolderListingRef listing = OpenFolderListing(folders.source, &reason);
    // Told by address, not by content: WalkEntries passes one object both as roots and as folders,
    // while each sub-folder gets a new one. A copy passed here would lose the top folder's
    // treatment.
    const bool top = &folders == &context.roots;
    if (!listing && top && context.options.unreadableSourceIsFatal)
        RaiseRuntimeError("failed to read current directory");
    if (!listing) {
        // The folder walked first is named as the user wrote it, the others by their path below it.
        const std::string shown = top && !folders.shownSource.empty() ? folders.shownSource : folders.namePrefix;
        context.sink({LineKind::Progress, "Error reading folder..." + shown});
        context.sink({LineKind::Problem, WithoutTrailingSeparators(shown) + ": cannot read the folder: " + reason});
        ++context.walk.foldersNotRead;
        return;
    }
    // An empty name marks the end of the listing.
    for (std::string name = NextFolderEntry(*listing); !name.empty(); name = NextFolderEntry(*listing)) {
        if (name == "." || name == "..") continue;
        const std::string sourcePath = JoinPath(folders.source, name);
        if (context.options.recursive && IsRealFolder(sourcePath)) {
            // The output tree may lie inside the source tree: never walk into it.
            if (!context.roots.save.empty() && context.roots.save != context.roots.source &&
                SameFolder(sourcePath, context.roots.save))
                continue;
            const WalkFolders below{sourcePath, JoinIfAny(folders.save, name), JoinIfAny(folders.shownSave, name),
                                    FolderPrefix(folders.namePrefix + name), ""};
            // Made before the descent, so it exists even when the sub-folder turns out to hold no
            // accepted entry. The top save folder is not made here.
            if (context.options.createFolders && !below.save.empty()) MakeFolder(below.save);
            WalkFolder(context, below);
        } else if (IsAcceptedEntry(name)) {
            context.walk.entries.push_back({folders.namePrefix + name, sourcePath, JoinIfAny(folders.save, name),
                                            JoinIfAny(folders.shownSave, name), ""});
        }
    }
}

}  // namespace

bool IsAcceptedEntry(const std::string& name) {
    if (name == "." || name == "..") return false;
    // The case is folded first, so "A.PNG" is accepted like "a.png".
    return AsciiLowerCase(FileExtension(name)) == "png";
}

void WalkEntries(const WalkFolders& folders, const WalkOptions& options, const LineSink& sink, EntryWalk& walk) {
    WalkFolder(WalkContext{folders, options, sink, walk}, folders);
}

}  // namespace pngbleed
