/*
 * Steps through names already held in memory, with the position kept in the listing; closing takes
 * ownership and frees it.
 */
#include "host/folder_listing.h"

namespace pngbleed {

std::string NextFolderEntry(TFolderListing& listing) {
    if (listing.next >= listing.names.size()) return "";
    return listing.names[listing.next++];
}

void CloseFolderListing(FolderListingRef listing) { listing.reset(); }

}  // namespace pngbleed
