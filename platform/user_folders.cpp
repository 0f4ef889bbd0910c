/*
 * Builds the user's folder paths as text in the caller's buffer, makes folder chains, and reads
 * small named values from files. A path starts from an environment variable or the home folder,
 * and each deeper folder is appended in place to the one before it. Each step relies on the
 * trailing separator of the previous one, and a failure leaves an empty text instead of a cut
 * path.
 */
#include "platform/user_folders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
// Judges a snprintf result, which is the length the text wanted without its terminator. 24
// characters therefore need a size of at least 25. Errors and empty texts are refused too.
bool Fits(int n, uint32_t size)
{
    return n > 0 && uint32_t(n) < size;
}

// "<home>/<tail>" with the home of $HOME, else the password entry; false without either.
bool HomeFolderWith(const char* tail, char* out, uint32_t size)
{
    const char* home = std::getenv("HOME");
    // A relative HOME counts as unset, since it would make the path depend on the working
    // directory.
    if (home == nullptr || home[0] != '/')
    {
        const passwd* entry = getpwuid(getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/')
        return false;
    const size_t length = std::strlen(home);
    // The text starts with '/', so the length is at least 1 and the index is valid. A home of "/"
    // gives "/.config/", without a doubled separator.
    const bool slash = home[length - 1] == '/';
    return Fits(std::snprintf(out, size, "%s%s%s", home, slash ? "" : "/", tail), size);
}

// An absolute folder from the environment, closed by a separator; false when unset or relative.
bool EnvironmentFolder(const char* name, char* out, uint32_t size, bool& fits)
{
    const char* folder = std::getenv(name);
    if (folder == nullptr || folder[0] != '/')
        return false;
    const size_t length = std::strlen(folder);
    // Whether the text fits is reported apart from the return value, so that a variable that is
    // set but too long fails the call instead of falling back to the home folder.
    fits = Fits(std::snprintf(out, size, "%s%s", folder, folder[length - 1] == '/' ? "" : "/"), size);
    return true;
}

bool GetUserFolder(const char* variable, const char* homeTail, char* out, uint32_t size)
{
    if (out == nullptr || size == 0)
        return false;
    out[0] = 0;
    bool fits = false;
    if (!EnvironmentFolder(variable, out, size, fits))
        fits = HomeFolderWith(homeTail, out, size);
    // snprintf leaves a shortened path behind when the buffer is too small; it must not be taken
    // for a real folder.
    if (!fits)
        out[0] = 0;
    return fits;
}
} // namespace

bool GetConfigurationFolder(char* out, uint32_t size)
{
    return GetUserFolder("XDG_CONFIG_HOME", ".config/", out, size);
}

bool GetPicturesFolder(char* out, uint32_t size)
{
    return GetUserFolder("XDG_PICTURES_DIR", "Pictures/", out, size);
}

bool GetGameConfigFolder(char* out, uint32_t size)
{
    if (!GetConfigurationFolder(out, size))
        return false;
    const size_t length = std::strlen(out);
    // Writes over the terminator of the folder already in the buffer, with only the remaining size
    // to use.
    if (!Fits(std::snprintf(out + length, size - length, "%s/", kGameFolderName), uint32_t(size - length)))
    {
        out[0] = 0;
        return false;
    }
    return true;
}

bool GetDebugOutputFolder(char* out, uint32_t size)
{
    if (!GetGameConfigFolder(out, size))
        return false;
    const size_t length = std::strlen(out);
    if (!Fits(std::snprintf(out + length, size - length, "debug-output/"), uint32_t(size - length)))
    {
        out[0] = 0;
        return false;
    }
    return true;
}

int32_t CreateFolderChain(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return ENOENT;
    char buffer[4096];
    const size_t length = std::strlen(path);
    if (length >= sizeof buffer)
        return ENAMETOOLONG;
    // A copy is needed because the loop cuts the path in place; the terminator comes along because
    // the loop treats it as the last separator.
    std::memcpy(buffer, path, length + 1);
    // Make each folder of the chain in turn, from the top down.
    for (size_t i = 1; i <= length; ++i)
    {
        // Starting at 1 keeps the root from being cut to an empty name. "/a/b" is cut at 2 and at
        // 4, making "/a" and then "/a/b".
        if (buffer[i] != '/' && buffer[i] != 0)
            continue;
        const char saved = buffer[i];
        buffer[i] = 0;
        // EEXIST is also what a plain file gives, so it does not prove a folder; the stat after
        // the loop settles that.
        if (mkdir(buffer, 0700) != 0 && errno != EEXIST)
            return errno;
        buffer[i] = saved;
    }
    struct stat st;
    if (stat(path, &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

void FolderErrorText(int32_t error, char* out, uint32_t size)
{
    if (out == nullptr || size == 0)
        return;
    std::snprintf(out, size, "%s", std::strerror(error));
}

bool ReadRegistryValue(const char* keyPath, const char* valueName, char* out, uint32_t size)
{
    if (out == nullptr || size == 0)
        return false;
    out[0] = 0;
    // The value name becomes a file name, so a separator or a dot folder is refused before any
    // path is built.
    if (keyPath == nullptr || valueName == nullptr || valueName[0] == 0 ||
        std::strchr(valueName, '/') != nullptr || std::strcmp(valueName, ".") == 0 ||
        std::strcmp(valueName, "..") == 0)
        return false;
    char folder[1024];
    if (!GetGameConfigFolder(folder, sizeof folder))
        return false;
    char path[1200];
    if (!Fits(std::snprintf(path, sizeof path, "%s%s", folder, valueName), sizeof path))
        return false;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    uint32_t n = 0;
    int c;
    // The room is tested before reading, which keeps a byte for the terminator; a size of 1 gives
    // an empty text and true. Stopping at '\r' as well drops both kinds of line ending.
    while (n + 1 < size && (c = std::fgetc(file)) != EOF && c != '\n' && c != '\r' && c != 0)
        out[n++] = char(c);
    out[n] = 0;
    std::fclose(file);
    return true;
}
} // namespace platform
