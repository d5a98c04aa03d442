#include "app/command_line.h"

#include <charconv>
#include <limits>

#include "bleed/ring_bleed.h"

namespace pngbleed {

namespace {

template <typename Number>
bool ParseCount(const std::string& text, Number minimum, Number& value,
                Number maximum = std::numeric_limits<Number>::max()) {
    Number parsed = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, parsed);
    if (error != std::errc() || rest != end || parsed < minimum || parsed > maximum) return false;
    value = parsed;
    return true;
}

// Keeps the options read: a usage error still honours --no-pause and --ask-save.
ParsedCommandLine UsageError(ParsedCommandLine parsed, const std::string& error) {
    parsed.action = ParsedCommandLine::Action::UsageError;
    parsed.error = error;
    return parsed;
}

}  // namespace

#ifdef _WIN32
#define PNGBLEED_FOLDER_ENDINGS "\\ or /"
#else
#define PNGBLEED_FOLDER_ENDINGS "/"
#endif

std::string UsageText() {
    return "Usage: pngbleed [OPTIONS] SOURCE SAVE\n"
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
           "Options:\n"
           "  -j, --jobs N       work on up to N entries at once (0: one per processor;\n"
           "                     default 1); output and files are the same for every N\n"
           "  --rings N|all      colour N rings of transparent pixels outward (default 1),\n"
           "                     each from the ring before; all: every reachable pixel\n"
           "  --alpha-threshold N\n"
           "                     also colour pixels whose alpha is at most N (0 to 255;\n"
           "                     default 0: fully transparent only); they keep their\n"
           "                     alpha, and their colour when nothing reaches them. For\n"
           "                     16-bit samples the threshold is N x 257, so with 0 a\n"
           "                     16-bit alpha of 1 to 255 counts as visible\n"
           "  --in-place         replace each image by its bled version, only when its\n"
           "                     pixels change; PATHs are files or folders\n"
           "  --check            write nothing; list the entries that are not bled yet\n"
           "                     (with the same --rings and --alpha-threshold)\n"
           "  --ask-save         ask for the save folder and bleed each PATH (file or\n"
           "                     folder) into it; without PATH, ask for the source too\n"
           "  --recursive        walk sub-folders too (and mirror the tree under SAVE);\n"
           "                     links to folders are not followed\n"
           "  --max-pixels N     refuse images of more than N pixels\n"
           "                     (default 268435456 = 16384 x 16384)\n"
           "  --reencode         encode every image again; by default a PNG whose pixels\n"
           "                     the bleed leaves as they are is copied byte for byte,\n"
           "                     unless libpng found it damaged\n"
           "  --strip            leave out the colour chunks (gAMA, cHRM, sRGB, iCCP,\n"
           "                     pHYs) that an encoded PNG otherwise keeps\n"
           "  --compression MODE how images are encoded; time and size against default,\n"
           "                     measured on sprite sets:\n"
           "                       default   zlib level 9 with libpng's row filters\n"
           "                       fast      0.07-0.25 x the time, 0.97-1.05 x the size\n"
           "                       smallest  0.7-3.5 x the time, 0.54-0.97 x the size: a\n"
           "                                 palette, grey, no alpha or fewer bits a\n"
           "                                 sample where the pixels allow, which some\n"
           "                                 engine importers treat apart from RGBA\n"
           "  -q, --quiet        no progress lines and no summary; problems still on\n"
           "                     standard error\n"
           "  --pause            wait for a key at the end of any run (never with CI set\n"
           "                     or when input is not a console)\n"
           "  --no-pause         no key wait at the end of --ask-save or of a start from\n"
           "                     Explorer\n"
           "  -h, --help         show this help\n"
           "  --version          show the version and those of libpng, zlib,\n"
           "                     libjpeg-turbo and libdeflate as linked in\n"
           "\n"
           "Progress lines go to standard output; every problem also goes to standard\n"
           "error as 'pngbleed: NAME: REASON', and a summary ends the run there.\n"
           "\n"
           "Exit status: 0 every entry was saved (with --check: every entry is bled),\n"
           "1 an entry could not be loaded or saved (with --check: or is not bled),\n"
           "2 a usage error, 255 a fatal error (a missing SOURCE, a full disk).\n";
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
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            options.paths.push_back(argument);
            continue;
        }
        // Options with a value take it from "--name=value", "-jN" or the next argument.
        std::string name = argument, value;
        bool hasValue = false;
        if (const auto equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        } else if (argument.rfind("-j", 0) == 0 && argument.size() > 2) {
            name = "-j";
            value = argument.substr(2);
            hasValue = true;
        }
        const auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= arguments.size()) return false;
            value = arguments[++i];
            return true;
        };
        if (name == "--") {
            optionsEnded = true;
        } else if ((name == "-h" || name == "--help") && firstError.empty()) {
            parsed.action = ParsedCommandLine::Action::Help;
            return parsed;
        } else if (name == "--version" && firstError.empty()) {
            parsed.action = ParsedCommandLine::Action::Version;
            return parsed;
        } else if (name == "-j" || name == "--jobs") {
            if (!takeValue() || !ParseCount(value, 0, options.jobs)) fail(name + " needs a number of jobs");
        } else if (name == "--rings") {
            if (!takeValue())
                fail("--rings needs a number or all");
            else if (value == "all")
                options.rings = kAllRings;
            else if (!ParseCount(value, 1, options.rings))
                fail("--rings needs a number from 1 up, or all");
        } else if (name == "--alpha-threshold") {
            if (!takeValue() || !ParseCount(value, 0, options.alphaThreshold, 255))
                fail("--alpha-threshold needs a number from 0 to 255");
        } else if (name == "--max-pixels") {
            if (!takeValue() || !ParseCount<std::uint64_t>(value, 1, options.maxPixels))
                fail("--max-pixels needs a number of pixels from 1 up");
        } else if (name == "--compression") {
            const bool given = takeValue();
            if (given && value == "default")
                options.compression = PngCompression::Default;
            else if (given && value == "fast")
                options.compression = PngCompression::Fast;
            else if (given && value == "smallest")
                options.compression = PngCompression::Smallest;
            else
                fail("--compression needs default, fast or smallest");
        } else if (name == "--strip" && !hasValue) {
            options.strip = true;
        } else if (name == "--reencode" && !hasValue) {
            options.reencode = true;
        } else if ((name == "-q" || name == "--quiet") && !hasValue) {
            options.quiet = true;
        } else if (name == "--in-place" && !hasValue) {
            options.inPlace = true;
        } else if (name == "--check" && !hasValue) {
            options.check = true;
        } else if (name == "--recursive" && !hasValue) {
            options.recursive = true;
        } else if (name == "--ask-save" && !hasValue) {
            options.askSave = true;
        } else if (name == "--pause" && !hasValue) {
            options.pause = PauseChoice::Always;
        } else if (name == "--no-pause" && !hasValue) {
            options.pause = PauseChoice::Never;
        } else {
            fail("unknown option '" + argument + "'");
        }
    }
    if (!firstError.empty()) return UsageError(parsed, firstError);
    if (options.check && options.inPlace) return UsageError(parsed, "--check and --in-place do not go together");
    if (options.askSave && (options.check || options.inPlace))
        return UsageError(parsed, std::string("--ask-save and ") + (options.check ? "--check" : "--in-place") +
                                      " do not go together");
    if (dropped && !options.check && !options.inPlace) options.askSave = true;
    if (options.askSave) return parsed;  // no PATH: the source folder is asked for
    if (options.check || options.inPlace) {
        if (options.paths.empty())
            return UsageError(parsed, std::string(options.check ? "--check" : "--in-place") + " needs at least one PATH");
    } else if (options.paths.size() != 2) {
        return UsageError(parsed, options.paths.size() < 2 ? "missing SAVE folder or OUTPUT file"
                                                           : "extra operand '" + options.paths[2] + "'");
    }
    return parsed;
}

}  // namespace pngbleed
