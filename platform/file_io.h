#pragma once
#include <cstddef>
#include <cstdint>

// The game's file layer speaks drive paths ("home:\a\game\x.bin", "\\srv\share\x"): the
// file-system root is the working folder with its leading slash dropped, so the first folder
// plays the drive letter. These calls map such a path back onto the POSIX tree and find names
// without regard to ASCII case when the exact name is absent, because the data names mix case.

namespace platform
{
// Longest POSIX path the file layer builds, terminator included.
constexpr size_t FilePathCapacity = 1024;

enum class FileCreation : uint32_t
{
    OpenExisting,
    CreateNew,
    TruncateExisting,
    CreateAlways,
    // As CreateAlways, but a symbolic link in the last component is refused, not followed.
    CreateAlwaysNoFollow,
};

// "drive:\rest" becomes "/drive/rest", "\\host\rest" becomes "/host/rest"; either separator is
// accepted. Empty and "." components are dropped. False for a ".." component (a path from data
// never climbs out of its folder), for a path in neither form, or when out is too small.
bool PosixPathFromDrivePath(const char* drivePath, char* out, size_t outSize);

// Walks an absolute POSIX path one component at a time: the exact name when it exists, else the
// first entry of the folder that matches without regard to ASCII case. With allowMissingLast
// the last component may be absent and is kept as given (a file about to be created). False
// when a component is missing, a folder cannot be read, or out is too small.
bool ResolvePathNoCase(const char* posixPath, bool allowMissingLast, char* out, size_t outSize);

// Opens an already resolved POSIX path. Readers share the file. -1 on failure.
int FileOpen(const char* posixPath, bool readWrite, FileCreation creation);
// Reads until size bytes arrived or the file ended (a short count is the end, not an error).
bool FileRead(int file, void* buffer, uint32_t size, uint32_t* bytes);
// Writes all size bytes; false when the system refuses any of them.
bool FileWrite(int file, const void* buffer, uint32_t size, uint32_t* bytes);
// Sets the file position from the start.
bool FileSeek(int file, uint64_t position);
bool FileGetSize(int file, uint64_t* size);
bool FileClose(int file);
// Forces the file's data to the disk.
bool FileSync(int file);
// Moves a file over another in one step (an existing target is replaced), then forces the
// folder that holds the target to the disk. False when the move failed (both files as they
// were) or the folder could not be forced.
bool FileReplace(const char* fromPath, const char* toPath);
// False when the file was not there or could not be removed.
bool FileDelete(const char* path);

// A test's watch on the file layer's writes, to stop the process at a known point of a save.
// The game sets none.
struct FileWriteWatch
{
    // FileWrite writes pieces of at most pieceBytes (0: the whole buffer) and calls afterPiece,
    // when set, after each with the bytes of this call written so far.
    uint32_t pieceBytes = 0;
    void (*afterPiece)(void* context, int file, uint32_t written) = nullptr;
    // Called by FileReplace before it moves the file.
    void (*beforeReplace)(void* context, const char* fromPath, const char* toPath) = nullptr;
    void* context = nullptr;
};
// Null removes the watch; a watch must stay alive while it is set.
void SetFileWriteWatch(const FileWriteWatch* watch);
} // namespace platform
