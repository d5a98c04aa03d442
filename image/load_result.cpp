/*
 * Records why a load gave no image and turns that reason into text. The refusal methods all end in
 * Refuse, which keeps the first reason and sets recognised each time. DescribeLoadProblem reads
 * problem first and takes the other fields only where that reason uses them.
 */
#include "image/load_result.h"

#include <cerrno>
#include <utility>

#include "image/system_message.h"

namespace pngbleed {

std::size_t LoadResult::ImageBytes() const {
    if (samples) return samples->Bytes();
    // Row padding counts: 4 rows at a pitch of 32 give 128 bytes, even if the pixels fill only 30
    // of each row.
    if (pixmap) return static_cast<std::size_t>(pixmap->pitch) * static_cast<std::size_t>(pixmap->height);
    return 0;
}

void LoadResult::Refuse(LoadProblem why, std::string text) {
    recognised = true;
    if (problem != LoadProblem::None) return;
    problem = why;
    detail = std::move(text);
}

void LoadResult::RefuseTooLarge(std::uint64_t declaredWidth, std::uint64_t declaredHeight,
                                const LoadOptions& options) {
    // Tested here as well as in Refuse, or a late size refusal would write its sides and limit
    // beside an earlier reason.
    if (problem != LoadProblem::None) return;
    Refuse(LoadProblem::TooLarge, "");
    width = declaredWidth;
    height = declaredHeight;
    maxPixels = AppliedMaxPixels(options.maxPixels);
}

// Reported as CannotOpen, so the text reads "cannot open: " and then the system's message for
// ENOMEM.
void LoadResult::RefuseForWantOfMemory() { Refuse(LoadProblem::CannotOpen, SystemMessage(ENOMEM)); }

std::string DescribeLoadProblem(const LoadResult& result) {
    switch (result.problem) {
    case LoadProblem::None: return "";
    case LoadProblem::CannotOpen: return "cannot open: " + result.detail;
    case LoadProblem::IsFolder: return "is a folder";
    case LoadProblem::NotAnImage: return "not a PNG, TGA, JPEG or BMP image";
    case LoadProblem::Damaged: return result.detail.empty() ? "damaged" : "damaged: " + result.detail;
    case LoadProblem::Unsupported: return "unsupported: " + result.detail;
    case LoadProblem::TooLarge:
        return "too large: " + std::to_string(result.width) + " \u00d7 " + std::to_string(result.height) +
               " pixels, above the limit of " + std::to_string(result.maxPixels);
    }
    return "";
}

}  // namespace pngbleed
