#include "app/platform/user_paths.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "core/text/fixed_string.h"
#include "platform/user_folders.h"

namespace
{
// A cut path would name another folder or file, so a result that does not fit is no result.
// first may be out's own text (the entry turns its folder path into the file path in place).
bool AssignWhole(FixedString& out, const char* first, const char* second)
{
    const size_t length = std::strlen(first);
    if (length + std::strlen(second) + 1 > out.GetCapacity())
    {
        out.Truncate(0);
        return false;
    }
    if (first != out.GetText())
    {
        out.Truncate(0);
        out.Append(first);
    }
    out.Append(second);
    return true;
}
} // namespace

int32_t FindSaveFolderPath(int32_t kind, FixedString& path, FixedString& tried)
{
    path.Truncate(0);
    tried.Truncate(0);
    if (kind != kSaveFolderConfiguration)
        return EINVAL;
    // Room for any folder the system can name, so a failure below is only ever "no home".
    char folder[PATH_MAX + 64];
    if (!platform::GetGameConfigFolder(folder, sizeof folder))
        return ENOENT;
    tried.Append(folder);
    return AssignWhole(path, folder, "") ? 0 : ENAMETOOLONG;
}

bool GetSaveFolderPath(int32_t kind, FixedString& path)
{
    FixedStringN<8> tried;
    return FindSaveFolderPath(kind, path, tried) == 0;
}

int32_t CreateFolderPath(const char* path, FixedString* errorText)
{
    const int32_t error = platform::CreateFolderChain(path);
    if (error != 0 && errorText != nullptr)
    {
        char text[256];
        platform::FolderErrorText(error, text, sizeof text);
        errorText->Truncate(0);
        errorText->Append(text);
    }
    return error;
}

bool GetConfigFilePath(const char* folder, FixedString& path)
{
    if (folder == nullptr)
    {
        path.Truncate(0);
        return false;
    }
    return AssignWhole(path, folder, kConfigFileName);
}
