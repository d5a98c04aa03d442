/*
 * Holds the option table that both the parser and the help text are made from. The parser finds a
 * row and calls its set function, which stores the setting in ParsedCommandLine and returns an
 * empty string, or returns an error and leaves the setting as it was. OptionsHelp goes through the
 * same rows in table order, so a new option becomes readable and documented by adding its row.
 */
#include "app/command_line_options.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "bleed/ring_bleed.h"

namespace pngbleed {

namespace {

// Reads a decimal number that must fill the whole text and lie from minimum to maximum. value is
// written only on success, so a refused option keeps its earlier setting. Null, the missing value,
// fails like bad text does.
template <typename Number>
bool ParseCount(const std::string* text, Number minimum, Number& value,
                Number maximum = std::numeric_limits<Number>::max()) {
    if (!text) return false;
    Number parsed = 0;
    const char* end = text->data() + text->size();
    const auto [rest, error] = std::from_chars(text->data(), end, parsed);
    // For "12x" the number 12 is read but rest stops at the x, before end. "-1" is read into an
    // int and fails on the minimum, while an unsigned type reports an error at the sign. A number
    // too large for the type is an error too and does not wrap.
    if (error != std::errc() || rest != end || parsed < minimum || parsed > maximum) return false;
    value = parsed;
    return true;
}

using Name = const std::string&;
using Value = const std::string*;
using Parsed = ParsedCommandLine&;
// Returned by the set functions for "no error"; the parser tests for empty. Being a std::string,
// it also lets the switches' lambdas deduce the return type the table needs, which a bare "" would
// not. Lambdas that mix it with a plain literal write the type out.
const std::string kTaken;

// A constant table: the options do not change while the program runs.
const CommandLineOption kOptions[] = {
    {"--jobs", "-j", OptionValue::Required, "N",
     [](Name name, Value value, Parsed parsed) {
         // Takes 0 as well, which stays 0 in the options. The message uses the form the user
         // wrote: a bare "-j" at the end gives "-j needs a number of jobs".
         return ParseCount(value, 0, parsed.options.jobs) ? kTaken : name + " needs a number of jobs";
     },
     "work on up to N entries at once (0: one per processor;\n"
     "default 1); output and files are the same for every N"},
    {"--rings", "", OptionValue::Required, "N|all",
     [](Name, Value value, Parsed parsed) -> std::string {
         // Null has to be ruled out before the comparison below reads *value.
         if (!value) return "--rings needs a number or all";
         if (*value == "all") {
             parsed.options.rings = kAllRings;
             return kTaken;
         }
         return ParseCount(value, 1, parsed.options.rings) ? kTaken : "--rings needs a number from 1 up, or all";
     },
     "colour N rings of transparent pixels outward (default 1),\n"
     "each from the ring before; all: every reachable pixel"},
    {"--alpha-threshold", "", OptionValue::Required, "N",
     [](Name, Value value, Parsed parsed) -> std::string {
         // "256" is read as a number but fails on the maximum. The top value 255 covers 16-bit
         // samples too: 255 x 257 = 65535, their largest alpha.
         return ParseCount(value, 0, parsed.options.alphaThreshold, 255)
                    ? kTaken
                    : "--alpha-threshold needs a number from 0 to 255";
     },
     "also colour pixels whose alpha is at most N (0 to 255;\n"
     "default 0: fully transparent only); they keep their\n"
     "alpha, and their colour when nothing reaches them. For\n"
     "16-bit samples the threshold is N x 257, so with 0 a\n"
     "16-bit alpha of 1 to 255 counts as visible"},
    {"--in-place", "", OptionValue::None, "",
     [](Name, Value, Parsed parsed) {
         // The switches set only their own flag. Which of them exclude each other is tested after
         // all arguments are read, so their order does not matter.
         parsed.options.inPlace = true;
         return kTaken;
     },
     "replace each image by its bled version, only when its\n"
     "pixels change; PATHs are files or folders"},
    {"--check", "", OptionValue::None, "",
     [](Name, Value, Parsed parsed) {
         parsed.options.check = true;
         return kTaken;
     },
     "write nothing; list the entries that are not bled yet\n"
     "(with the same --rings and --alpha-threshold)"},
    {"--ask-save", "", OptionValue::None, "",
     [](Name, Value, Parsed parsed) {
         parsed.options.askSave = true;
         return kTaken;
     },
     "ask for the save folder and bleed each PATH (file or\n"
     "folder) into it; without PATH, ask for the source too"},
    {"--recursive", "", OptionValue::None, "",
     [](Name, Value, Parsed parsed) {
         parsed.options.recursive = true;
         return kTaken;
     },
     "walk sub-folders too (and mirror the tree under SAVE);\n"
     "links to folders are not followed"},
    {"--max-pixels", "", OptionValue::Required, "N",
     [](Name, Value value, Parsed parsed) -> std::string {
         // The type is written out because the literal 1 is an int and maxPixels is not, so it
         // could not be deduced. 0 is refused since in the options it stands for the default
         // limit.
         return ParseCount<std::uint64_t>(value, 1, parsed.options.maxPixels)
                    ? kTaken
                    : "--max-pixels needs a number of pixels from 1 up";
     },
     "refuse images of more than N pixels\n"
     "(default 268435456 = 16384 x 16384)"},
    {"--reencode", "", OptionValue::None, "",
     [](Name, Value, Parsed parsed) {
         parsed.options.reencode = true;
         return kTaken;
     },
     "encode every image again; by default a PNG whose pixels\n"
     "the bleed leaves as they are is copied byte for byte,\n"
     "unless libpng found it damaged"},
    {"--strip", "", OptionValue::None, "",
     [](Name, Value, Parsed parsed) {
         parsed.options.strip = true;
         return kTaken;
     },
     "leave out the colour chunks (gAMA, cHRM, sRGB, iCCP,\n"
     "pHYs) that an encoded PNG otherwise keeps"},
    {"--compression", "", OptionValue::Required, "MODE",
     [](Name, Value value, Parsed parsed) -> std::string {
         // A new mode needs its pair here, its name in the error below and its lines in the help.
         const std::pair<const char*, PngCompression> modes[] = {
             {"default", PngCompression::Default},
             {"fast", PngCompression::Fast},
             {"smallest", PngCompression::Smallest},
         };
         // A missing value matches no mode and falls through to the same error as an unknown one.
         // The names are compared exactly, so "Fast" is refused.
         for (const auto& [mode, compression] : modes)
             if (value && *value == mode) {
                 parsed.options.compression = compression;
                 return kTaken;
             }
         return "--compression needs default, fast or smallest";
     },
     "how images are encoded; time and size against default,\n"
     "measured on sprite sets:\n"
     "  default   zlib level 9 with libpng's row filters\n"
     "  fast      0.07-0.25 x the time, 0.97-1.05 x the size\n"
     "  smallest  0.7-3.5 x the time, 0.54-0.97 x the size: a\n"
     "            palette, grey, no alpha or fewer bits a\n"
     "            sample where the pixels allow, which some\n"
     "            engine importers treat apart from RGBA"},
    {"--quiet", "-q", OptionValue::None, "",
     [](Name, Value, Parsed parsed) {
         parsed.options.quiet = true;
         return kTaken;
     },
     "no progress lines and no summary; problems still on\n"
     "standard error"},
    {"--pause", "", OptionValue::None, "",
     [](Name, Value, Parsed parsed) {
         // --pause and --no-pause write the same field, so the last one given wins.
         parsed.options.pause = PauseChoice::Always;
         return kTaken;
     },
     "wait for a key at the end of any run (never with CI set\n"
     "or when input is not a console)"},
    {"--no-pause", "", OptionValue::None, "",
     [](Name, Value, Parsed parsed) {
         parsed.options.pause = PauseChoice::Never;
         return kTaken;
     },
     "no key wait at the end of --ask-save or of a start from\n"
     "Explorer"},
    {"--help", "-h", OptionValue::Ignored, "",
     [](Name, Value, Parsed parsed) {
         // Any action but Run makes the parser return right after this call, so arguments after
         // --help are not read.
         parsed.action = ParsedCommandLine::Action::Help;
         return kTaken;
     },
     "show this help"},
    {"--version", "", OptionValue::Ignored, "",
     [](Name, Value, Parsed parsed) {
         parsed.action = ParsedCommandLine::Action::Version;
         return kTaken;
     },
     "show the version and those of libpng, zlib,\n"
     "libjpeg-turbo and libdeflate as linked in"},
};

// Where every option's help starts on its line.
constexpr std::size_t kHelpColumn = 21;

}  // namespace

// The span views an array that lives as long as the program, so the parser may keep pointers to
// its rows.
std::span<const CommandLineOption> CommandLineOptionTable() { return kOptions; }

// Builds each option's names first, since their length decides whether the help starts beside them
// or below.
std::string OptionsHelp() {
    std::string text;
    for (const CommandLineOption& option : kOptions) {
        std::string names = "  ";
        if (*option.shortName) names += std::string(option.shortName) + ", ";
        names += option.longName;
        if (*option.valueName) names += std::string(" ") + option.valueName;
        text += names;
        // "  -j, --jobs N" has 14 characters and gets 7 spaces. "  --alpha-threshold N" has
        // exactly 21, which would leave no gap, so its help starts on the next line.
        if (names.size() < kHelpColumn)
            text.append(kHelpColumn - names.size(), ' ');
        else
            text += "\n" + std::string(kHelpColumn, ' ');
        // Copies the help line by line. The first line follows the padding already written, and
        // only the later ones are indented here.
        for (const char* line = option.help; *line;) {
            const char* end = std::strchr(line, '\n');
            const std::size_t length = end ? static_cast<std::size_t>(end - line) : std::strlen(line);
            if (line != option.help) text.append(kHelpColumn, ' ');
            text.append(line, length).push_back('\n');
            // Steps over the '\n' when there is one. The last line has none, so line stops on the
            // ending zero and the loop ends instead of running past it.
            line += length + (end ? 1 : 0);
        }
    }
    return text;
}

}  // namespace pngbleed
