/*
 * Translates drive paths, name patterns and file times between the engine's form and the host's,
 * with no state kept between calls. MapToHost works on text alone and does not touch the disk.
 * ResolveCase reads folders and edits a finished host path in place, so it can run on MapToHost's
 * result.
 */
#include "core/filesystem/host_path.h"

#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace ko::core::filesystem::host
{
// Root "/srv/" and path "C:\data\.\x" give "/srv/data/x": the root's trailing slash goes, "." and
// repeated separators vanish. On false, out may hold an unfinished, unterminated path and must not
// be used.
bool MapToHost(const char* root, const char* path, char* out, size_t capacity)
{
    if (!root || !path || !out || capacity == 0)
        return false;
    const char* colon = std::strchr(path, ':');
    const char* rest = colon ? colon + 1 : path;

    size_t n = std::strlen(root);
    if (n + 1 >= capacity)
        return false;
    std::memcpy(out, root, n);
    // The root never ends in '/', so every component starts after one.
    while (n > 0 && out[n - 1] == '/')
        --n;

    const char* p = rest;
    while (*p)
    {
        while (*p == '/' || *p == '\\')
            ++p;
        if (!*p)
            break;
        const char* end = p;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        const size_t length = size_t(end - p);
        if (length == 1 && p[0] == '.')
        {
            p = end;
            continue;
        }
        // Every ".." is refused, even in "a/../b", which would stay below the root.
        if (length == 2 && p[0] == '.' && p[1] == '.')
            return false;
        if (n + 1 + length + 1 > capacity)
            return false;
        out[n++] = '/';
        std::memcpy(out + n, p, length);
        n += length;
        p = end;
    }
    // A root of "/" was stripped to nothing, so "C:/" would otherwise give an empty path.
    if (n == 0)
    {
        if (capacity < 2)
            return false;
        out[n++] = '/';
    }
    out[n] = 0;
    return true;
}

// Works from the root down, so each folder searched already has its corrected name. With
// "/srv/Data/X" and rootLength 4, "Data" is looked up in "/srv/" and may become "data"; then "X"
// is looked up in "/srv/data/". If several entries differ only in case, the first one readdir
// returns wins.
void ResolveCase(char* hostPath, size_t rootLength)
{
    struct stat info;
    if (::lstat(hostPath, &info) == 0)
        return;
    const size_t total = std::strlen(hostPath);
    size_t start = rootLength < total ? rootLength : total;
    while (start < total)
    {
        while (hostPath[start] == '/')
            ++start;
        if (start >= total)
            break;
        size_t end = start;
        while (end < total && hostPath[end] != '/')
            ++end;

        // The path is cut after this component for lstat and strcasecmp; every way out must put
        // the saved byte back.
        const char saved = hostPath[end];
        hostPath[end] = 0;
        const bool exists = ::lstat(hostPath, &info) == 0;
        if (!exists)
        {
            // Look for the component in its folder; the replacement has the same length.
            char folder[4096];
            const size_t folderLength = start;
            if (folderLength >= sizeof(folder))
            {
                hostPath[end] = saved;
                return;
            }
            if (folderLength == 0)
                std::strcpy(folder, ".");
            else
            {
                std::memcpy(folder, hostPath, folderLength);
                folder[folderLength] = 0;
            }
            bool found = false;
            if (DIR* dir = ::opendir(folder))
            {
                while (dirent* entry = ::readdir(dir))
                {
                    if (std::strlen(entry->d_name) == end - start &&
                        ::strcasecmp(entry->d_name, hostPath + start) == 0)
                    {
                        std::memcpy(hostPath + start, entry->d_name, end - start);
                        found = true;
                        break;
                    }
                }
                ::closedir(dir);
            }
            // Nothing deeper can exist below a missing component, so the rest stays as given.
            if (!found)
            {
                hostPath[end] = saved;
                return;
            }
        }
        hostPath[end] = saved;
        start = end;
    }
}

static char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Only the last '*' needs retrying, as it can absorb whatever an earlier one might have. "*ab" on
// "aab" fails at the second 'a', lets the star take one character, then matches. "*.*" needs a
// real dot, so "README" does not match.
bool MatchPattern(const char* pattern, const char* name)
{
    // Iterative match with one backtrack point for the last '*'.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name)
    {
        if (*pattern == '*')
        {
            starPattern = ++pattern;
            starName = name;
        }
        else if (*pattern == '?' || (*pattern && Lower(*pattern) == Lower(*name)))
        {
            ++pattern;
            ++name;
        }
        else if (starPattern)
        {
            pattern = starPattern;
            name = ++starName;
        }
        else
            return false;
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

// Times before 1601 become 0, and remainders under 100 ns are dropped: 250 ns adds 2 ticks.
uint64_t ToFileTime(int64_t seconds, int64_t nanoseconds)
{
    // 11644473600 seconds lie between 1601-01-01 and 1970-01-01.
    const int64_t ticks = (seconds + 11644473600ll) * 10000000ll + nanoseconds / 100;
    return ticks < 0 ? 0 : uint64_t(ticks);
}
} // namespace ko::core::filesystem::host
