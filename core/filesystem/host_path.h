#pragma once
#include <cstddef>
#include <cstdint>

// How the engine core's drive devices reach the host's files: a drive path ("C:/data/x" or
// "C:\data\x") is a path under the drive's host folder. Our data names mix case, so a name that
// is not there exactly is looked up without regard to ASCII case, folder by folder.
namespace ko::core::filesystem::host
{
// Writes root + the drive-relative part of path (the device part "X:" dropped, '\' read as '/')
// into out. False when it does not fit or when a ".." component would leave the root.
bool MapToHost(const char* root, const char* path, char* out, size_t capacity);

// Replaces, in place, every component of hostPath below the first rootLength bytes that does
// not exist exactly by an entry of its folder that matches it without regard to ASCII case.
// Components with no match are left as they are (a file about to be created keeps its name).
void ResolveCase(char* hostPath, size_t rootLength);

// '*' (any run) and '?' (one character), without regard to ASCII case.
bool MatchPattern(const char* pattern, const char* name);

// Seconds and nanoseconds since 1970 to the 100 ns count since 1601 kept in FindData.
uint64_t ToFileTime(int64_t seconds, int64_t nanoseconds);
} // namespace ko::core::filesystem::host
