/*
 * Trims trailing blanks before quotes, since a closing quote is recognised only as the last
 * character, then resolves the rest against home or base.
 */
#include "host/folder_answer.h"

#include "host/file_system.h"

namespace pngbleed {

std::string FolderFromAnswer(std::string answer, const std::string& home, const std::string& base) {
    while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\t')) answer.pop_back();
    if (answer.size() >= 2 && (answer.front() == '\'' || answer.front() == '"') && answer.back() == answer.front())
        answer = answer.substr(1, answer.size() - 2);
    if (answer.empty()) return "";
    // With home "/h", "~/art" gives "/h/art", while "~art" is taken from base.
    if (answer == "~" || answer.rfind("~/", 0) == 0) return home + answer.substr(1);
    return MakeAbsolute(answer, base);
}

}  // namespace pngbleed
