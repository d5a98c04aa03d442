#pragma once

namespace pngbleed {

// The tool's run: asks for the source and save folders, bleeds every PNG
// entry of the source folder into the save folder, reports progress on
// standard output and waits for a key at the end. Returns 0; fatal
// conditions end the program through RaiseRuntimeError.
int RunBatch();

}  // namespace pngbleed
