#pragma once

#include <cstdint>
#include <string>

// The platform's part of the temporary files' list (temporary_files.cpp):
// how a name is held and removed, which thread this is, and how to wait.
namespace pngbleed::temporary_files {

// The file's name in the form the remove call takes (a name within the open
// folder on POSIX, a whole wide path on Windows), made before it is listed.
void* MakeRemovableName(const std::string& path, const std::string& name);
void FreeRemovableName(void* name);
// Async-signal-safe from here on.
void Remove(int folder, const void* name);
std::uint64_t CurrentThread();
void PauseBriefly();  // about a millisecond
[[noreturn]] void WaitForTheEnd();

}  // namespace pngbleed::temporary_files
