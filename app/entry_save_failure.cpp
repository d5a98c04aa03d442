/*
 * Copies a stream write failure and adds the save path and system message.
 */
#include "app/entry_save_failure.h"

namespace pngbleed {

TEntrySaveFailure::TEntrySaveFailure(std::string shownPath, const TStreamWriteException& cause)
    : TStreamWriteException(cause), path(std::move(shownPath)), reason(cause.systemMessage) {}

}  // namespace pngbleed
