/*
 * Asks the host for a folder and takes an empty answer as a cancel. The notification comes before
 * the raise, which does not return to the caller.
 */
#include "app/folder_question.h"

#include "host/fatal_error.h"
#include "host/system_driver.h"

namespace pngbleed {

namespace {

constexpr int kSerious = 1;

}  // namespace

std::string AskForFolder(const FolderQuestion& question, const std::string& initialFolder) {
    const std::string folder = SystemDriver().RequestDir(question.prompt, initialFolder);
    if (folder.empty()) {
        SystemDriver().Notify(question.cancelMessage, kSerious);
        RaiseRuntimeError(question.cancelMessage);
    }
    return folder;
}

}  // namespace pngbleed
