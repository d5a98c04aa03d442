#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pngbleed {

struct PngColourChunks;

// Why a load gave no pixmap.
enum class LoadProblem {
    None,
    CannotOpen,   // the system's message
    IsFolder,
    NotAnImage,   // no reader's signature matched
    Damaged,      // the decoder's own message
    TooLarge,     // the declared sides are above the size limit
    Unsupported,  // a known format in a variant no reader decodes (16-bit BMP, CMYK JPEG)
};

// What a reader tells the registry besides its pixmap. Readers still print
// nothing and return only a pixmap; the registry gives each reader a fresh
// record for the load running on this thread, which the reader fills through
// the functions below. Outside a load through the registry (a reader called
// directly) they note nothing.
struct LoadNotes {
    // The data carries this reader's signature: its refusal is the one reported.
    bool recognised = false;
    LoadProblem problem = LoadProblem::None;
    std::string detail;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // Things the reader dropped or mended while still giving a pixmap.
    std::vector<std::string> warnings;

    // Set by the PNG reader for an image it gave.
    bool fromPng = false;
    int sourceBitDepth = 0;
    std::shared_ptr<const PngColourChunks> colour;
    // libpng reported damage it read past (a CRC error, an invalid chunk).
    bool damaged = false;
};

// Makes notes the current record of this thread until the scope ends, then
// puts back the record of any load it runs inside.
class LoadNotesScope {
public:
    explicit LoadNotesScope(LoadNotes& notes);
    ~LoadNotesScope();
    LoadNotesScope(const LoadNotesScope&) = delete;
    LoadNotesScope& operator=(const LoadNotesScope&) = delete;

private:
    LoadNotes* _previous;
};

// The current record of this thread, or none outside a load.
LoadNotes* CurrentLoadNotes();

// The reader's signature matched.
void NoteRecognised();
// The reader recognised the data and refuses it; the first refusal noted stands.
void NoteRefusal(LoadProblem problem, std::string detail);
void NoteTooLarge(std::uint64_t width, std::uint64_t height);
void NoteWarning(std::string warning);
// The pixels could not be allocated although the image is within the limit.
void NoteOutOfMemory();
// The PNG reader gave the image: the file's bit depth, its colour chunks
// and whether libpng found damage while reading it.
void NotePngSource(int bitDepth, std::shared_ptr<const PngColourChunks> colour, bool damaged);

}  // namespace pngbleed
