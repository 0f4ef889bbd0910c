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
bool Fits(int n, uint32_t size)
{
    return n > 0 && uint32_t(n) < size;
}
} // namespace

bool GetGameConfigFolder(char* out, uint32_t size)
{
    if (out == nullptr || size == 0)
        return false;
    out[0] = 0;
    int n = -1;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
    {
        const size_t length = std::strlen(config);
        const bool slash = config[length - 1] == '/';
        n = std::snprintf(out, size, "%s%s%s/", config, slash ? "" : "/", kGameFolderName);
    }
    else
    {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
        {
            const passwd* entry = getpwuid(getuid());
            home = entry != nullptr ? entry->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] != '/')
            return false;
        const size_t length = std::strlen(home);
        const bool slash = home[length - 1] == '/';
        n = std::snprintf(out, size, "%s%s.config/%s/", home, slash ? "" : "/", kGameFolderName);
    }
    if (!Fits(n, size))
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
    std::memcpy(buffer, path, length + 1);
    // Make each folder of the chain in turn, from the top down.
    for (size_t i = 1; i <= length; ++i)
    {
        if (buffer[i] != '/' && buffer[i] != 0)
            continue;
        const char saved = buffer[i];
        buffer[i] = 0;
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
    while (n + 1 < size && (c = std::fgetc(file)) != EOF && c != '\n' && c != '\r' && c != 0)
        out[n++] = char(c);
    out[n] = 0;
    std::fclose(file);
    return true;
}
} // namespace platform
