#include "app/platform/user_paths.h"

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

bool GetSaveFolderPath(int32_t kind, FixedString& path)
{
    path.Truncate(0);
    if (kind != kSaveFolderConfiguration)
        return false;
    char folder[1024];
    if (!platform::GetGameConfigFolder(folder, sizeof folder))
        return false;
    return AssignWhole(path, folder, "");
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
