/*
 * Turns the argument list into a ParsedCommandLine and builds the usage text. One pass sorts the
 * arguments into paths and options; each option is looked up in the option table, and its row's
 * own function stores the value. Errors met on the way are remembered instead of returned, so the
 * rest is still read, and the rules that tie options and the number of paths together are tested
 * only after the loop. Callers look at the action first; the options are filled in even when it is
 * UsageError.
 */
#include "app/command_line.h"

#include "app/command_line_options.h"

namespace pngbleed {

namespace {

// Keeps the options read: a usage error still honours --no-pause and --ask-save.
ParsedCommandLine UsageError(ParsedCommandLine parsed, const std::string& error) {
    parsed.action = ParsedCommandLine::Action::UsageError;
    parsed.error = error;
    return parsed;
}

// Names match whole, so "--job" finds nothing. A row without a short name holds "" there, which is
// skipped rather than compared.
const CommandLineOption* FindOption(const std::string& name) {
    for (const CommandLineOption& option : CommandLineOptionTable())
        if (name == option.longName || (*option.shortName && name == option.shortName)) return &option;
    return nullptr;
}

// The option with a short name and a value that argument starts with, its
// value attached ("-j4").
const CommandLineOption* WithValueAttached(const std::string& argument) {
    // The argument must be longer than the short name: "-j4" matches here, while a bare "-j" does
    // not and takes its value from the next argument. Switches are passed over, so "-q4" gives
    // null and ends as an unknown option.
    for (const CommandLineOption& option : CommandLineOptionTable()) {
        const std::string shortName = option.shortName;
        if (option.value == OptionValue::Required && !shortName.empty() && argument.size() > shortName.size() &&
            argument.rfind(shortName, 0) == 0)
            return &option;
    }
    return nullptr;
}

}  // namespace

#ifdef _WIN32
// A macro rather than a constant, because UsageText joins it to the string literals beside it at
// compile time.
#define PNGBLEED_FOLDER_ENDINGS "\\ or /"
#else
#define PNGBLEED_FOLDER_ENDINGS "/"
#endif

std::string UsageText() {
    // The first part is made a std::string so that + joins texts; two literals cannot be added.
    // The option lines come from the table, but the forms and exit statuses here are kept in step
    // by hand.
    return std::string(
           "Usage: pngbleed [OPTIONS] SOURCE SAVE\n"
           "       pngbleed [OPTIONS] FILE OUTPUT    OUTPUT without an extension is a file;\n"
           "                                         one ending in " PNGBLEED_FOLDER_ENDINGS " is a folder\n"
           "       pngbleed [OPTIONS] --in-place PATH...\n"
           "       pngbleed [OPTIONS] --check PATH...\n"
           "       pngbleed [OPTIONS] --ask-save [PATH...]\n"
           "\n"
           "Writes a copy of every PNG entry of SOURCE into SAVE, under the same name, in\n"
           "which each fully transparent pixel next to a visible one takes the average\n"
           "colour of its visible neighbours and every other fully transparent pixel\n"
           "becomes transparent black. Alpha never changes, and samples keep their depth:\n"
           "16-bit images are bled and written with 16 bits, grey ones stay grey (grey\n"
           "with a transparent colour becomes grey with alpha). SAVE is created when\n"
           "missing. Given a FILE, bleeds it into OUTPUT, a file or an existing folder,\n"
           "whatever its extension. Without arguments the tool asks for the two folders\n"
           "and writes 8 bits a sample.\n"
           "\n"
           "Files and folders dropped on the program (pngbleed.exe in Explorer, the\n"
           "desktop entry on Linux) are bled with --ask-save: the tool asks for a save\n"
           "folder, writes each file into it (as NAME.png when not named .png) and each\n"
           "folder's PNG entries into a folder of the same name there, and waits for a\n"
           "key at the end. Choosing the items' own folder bleeds them in place.\n"
           "\n"
           "Options:\n") +
           OptionsHelp() +
           "\n"
           "Progress lines go to standard output; every problem also goes to standard\n"
           "error as 'pngbleed: NAME: REASON', and a summary ends the run there.\n"
           "\n"
           "Exit status: 0 every entry was saved (with --check: every entry is bled),\n"
           "1 an entry could not be loaded or saved, a folder could not be read or a\n"
           "PATH does not exist (with --check: or an entry is not bled), 2 a usage error,\n"
           "255 a fatal error (a save folder that cannot be created, a full disk).\n";
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments, bool dropped) {
    ParsedCommandLine parsed;
    CommandLineOptions& options = parsed.options;
    bool optionsEnded = false;
    // The first error is the one reported; the rest is still read for the
    // options that say how the run ends.
    std::string firstError;
    const auto fail = [&firstError](const std::string& error) {
        if (firstError.empty()) firstError = error;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument and a lone "-" count as paths, as does everything after "--": "--
        // -x.png" names a file that starts with a dash.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            options.paths.push_back(argument);
            continue;
        }
        // A value comes from "--name=value", "-xVALUE" or the next argument.
        std::string name = argument, value;
        bool hasValue = false;
        // Only arguments that start with "--" are split, at their first '=', so a value may hold
        // '=' itself. "-j=4" goes to the attached form instead and has the value "=4", which is
        // refused as a number.
        if (const auto equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        } else if (const CommandLineOption* attached = WithValueAttached(argument)) {
            name = attached->shortName;
            value = argument.substr(name.size());
            hasValue = true;
        }
        if (name == "--") {
            optionsEnded = true;
            continue;
        }
        const CommandLineOption* option = FindOption(name);
        // An action is taken only while nothing was wrong before it; a switch takes no value.
        if (!option || (option->value == OptionValue::Ignored && !firstError.empty()) ||
            (option->value == OptionValue::None && hasValue)) {
            fail("unknown option '" + argument + "'");
            continue;
        }
        // The next argument is taken whatever it looks like: in "--jobs --quiet" the text
        // "--quiet" is the value, and --jobs reports it as no number. Moving i on keeps the value
        // from being read again as a path. With nothing left to take, set gets null and words the
        // error.
        const bool given = hasValue || (option->value == OptionValue::Required && i + 1 < arguments.size());
        if (given && !hasValue) value = arguments[++i];
        const std::string error = option->set(name, given ? &value : nullptr, parsed);
        // Help and version return at once, before the tests of clashes and path counts, so
        // "--help" needs no paths. After an earlier error the action was refused above: "--bad
        // --help" reports '--bad'.
        if (parsed.action != ParsedCommandLine::Action::Run) return parsed;
        if (!error.empty()) fail(error);
    }
    if (!firstError.empty()) return UsageError(parsed, firstError);
    if (options.check && options.inPlace) return UsageError(parsed, "--check and --in-place do not go together");
    // At most one of check and inPlace is set by now, so the message can name the one that
    // clashes.
    if (options.askSave && (options.check || options.inPlace))
        return UsageError(parsed, std::string("--ask-save and ") + (options.check ? "--check" : "--in-place") +
                                      " do not go together");
    if (dropped && !options.check && !options.inPlace) options.askSave = true;
    if (options.askSave) return parsed;  // no PATH: the source folder is asked for
    if (options.check || options.inPlace) {
        if (options.paths.empty())
            return UsageError(parsed, std::string(options.check ? "--check" : "--in-place") + " needs at least one PATH");
    } else if (options.paths.size() != 2) {
        // The first path too many is the one named: "A B C" reports 'C'. paths[2] is read only
        // when there are at least three.
        return UsageError(parsed, options.paths.size() < 2 ? "missing SAVE folder or OUTPUT file"
                                                           : "extra operand '" + options.paths[2] + "'");
    }
    return parsed;
}

}  // namespace pngbleed
