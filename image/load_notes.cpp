/*
 * Collects what a load finds out about its image in a LoadNotes that the caller owns, reached
 * through a per-thread pointer so that no decoder has to pass it along. While no scope is open on
 * the thread, each Note function does nothing.
 */
#include "image/load_notes.h"

#include <cerrno>
#include <utility>

#include "image/system_message.h"

namespace pngbleed {

namespace {

// Loads run on several threads at once, one load per thread at a time.
thread_local LoadNotes* tCurrentNotes = nullptr;

}  // namespace

// Scopes nest: each puts back the pointer it found, so they must end in reverse order on the
// thread that opened them, before their notes die.
LoadNotesScope::LoadNotesScope(LoadNotes& notes) : _previous(std::exchange(tCurrentNotes, &notes)) {}

LoadNotesScope::~LoadNotesScope() { tCurrentNotes = _previous; }

LoadNotes* CurrentLoadNotes() { return tCurrentNotes; }

void NoteRecognised() {
    if (tCurrentNotes) tCurrentNotes->recognised = true;
}

void NoteRefusal(LoadProblem problem, std::string detail) {
    LoadNotes* notes = tCurrentNotes;
    // The first refusal wins; later ones leave its problem and detail alone.
    if (!notes || notes->problem != LoadProblem::None) return;
    notes->recognised = true;
    notes->problem = problem;
    notes->detail = std::move(detail);
}

void NoteTooLarge(std::uint64_t width, std::uint64_t height) {
    LoadNotes* notes = tCurrentNotes;
    // Checked here too, since NoteRefusal does not tell whether it stored anything: a size must
    // not join an earlier problem.
    if (!notes || notes->problem != LoadProblem::None) return;
    NoteRefusal(LoadProblem::TooLarge, "");
    notes->width = width;
    notes->height = height;
}

void NoteOutOfMemory() { NoteRefusal(LoadProblem::CannotOpen, SystemMessage(ENOMEM)); }

// Unlike a refusal, a later call overwrites the earlier values.
void NotePngSource(int bitDepth, std::shared_ptr<const PngColourChunks> colour, bool damaged) {
    LoadNotes* notes = tCurrentNotes;
    if (!notes) return;
    notes->fromPng = true;
    notes->sourceBitDepth = bitDepth;
    notes->colour = std::move(colour);
    notes->damaged = damaged;
}

void NoteWarning(std::string warning) {
    if (tCurrentNotes) tCurrentNotes->warnings.push_back(std::move(warning));
}

}  // namespace pngbleed
