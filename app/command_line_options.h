#pragma once

#include <span>
#include <string>

#include "app/command_line.h"

namespace pngbleed {

enum class OptionValue {
    None,      // a switch: "--name=value" is an unknown option
    Required,  // from "--name=value", "-xVALUE" or the next argument
    Ignored,   // an action (--help, --version): ends the reading, any "=value" unread
};

// One option of the command line, as the parser reads it and --help shows it.
struct CommandLineOption {
    const char* longName;   // "--jobs"
    const char* shortName;  // "-j", or "" when there is none
    OptionValue value;
    const char* valueName;  // what --help calls the value ("N"), "" for none
    // Sets what the option says from value (null when a required value is
    // missing); the usage error in one line, or "" when it was taken. name
    // is the form the user wrote, for the message.
    std::string (*set)(const std::string& name, const std::string* value, ParsedCommandLine& parsed);
    // --help's lines for it, '\n' between them; a line may start with spaces
    // of its own, kept after the column the text starts at.
    const char* help;
};

// Every option, in --help's order.
std::span<const CommandLineOption> CommandLineOptionTable();

// The options' part of --help: each option's names, then its help from a
// fixed column, on a line of its own when the names reach that column.
std::string OptionsHelp();

}  // namespace pngbleed
