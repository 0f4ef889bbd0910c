/*
 * Builds per-user paths by joining fixed folder names to a folder the platform layer reports, then
 * makes folders and writes the built-in presets there. FindFolderPath does the joining; the
 * documents, save and photo paths reach it through BuildFolderPath, and the file paths append a
 * name to the folder they get. Room is checked before each piece is added to a path, and the &&
 * chains stop at the first failure with the path empty. The save paths read the shared user folder
 * name at each call. WritePresetsFile makes the save folder first, as opening a file does not
 * create its folders.
 */
#include "app/platform/user_paths.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/text/fixed_string.h"
#include "core/text/fixed_wide_string.h"
#include "platform/user_folders.h"

namespace
{
// Indexed by photo kind. Should kPhotoKinds grow without a name here, the extra entry is null,
// which GetPhotoFolder already treats as an unknown kind.
constexpr const char* kPhotoFolderNames[UserPaths::kPhotoKinds] = {"LumiVista", "Snapshot"};

// The built-in controller presets, in the controls file's own form. A driving device that tells
// no maker or model (its product id holds only the vendor and product words 0) steers on X,
// accelerates on Y and brakes on Z, the two pedals, and takes the handbrake on its first button.
// Once the wheel has settled, each pedal's rest position becomes its binding's minimum.
constexpr char kPresetsData[] = "; Controller presets of the game.\n"
                                "[General]\n"
                                "Version=0\n"
                                "[Configs]\n"
                                "NumConfigs=1\n"
                                "0=Generic Driving Device\n"
                                "[Controllers_Generic Driving Device]\n"
                                "NumControllers=1\n"
                                "0=0,00000000-0000-0000-0000-000000000000,00000000-0000-0000-0000-504944564944,0\n"
                                "[Config_Generic Driving Device]\n"
                                "STEERLEFT=0,X_AXIS,0.00,-1.00\n"
                                "STEERRIGHT=0,X_AXIS,0.00,1.00\n"
                                "ACCELERATE=0,Y_AXIS,0.00,1.00\n"
                                "BRAKE=0,Z_AXIS,0.00,1.00\n"
                                "HANDBRAKE=0,BUTTON_1,0.00,1.00\n";
// The size leaves out the literal's terminating zero, so the file written from it holds the text
// alone.
constexpr ProgramResource kProgramResources[] = {{kPresetsData, sizeof kPresetsData - 1}};

FixedStringN<UserPaths::kPathCapacity> g_userFolderName{UserPaths::kDefaultUserFolderName};

// Appends, or empties the path and answers false when the whole text does not fit.
bool AppendWhole(FixedString& path, const char* text)
{
    // The 1 is for the terminating zero: with a capacity of 260, 259 characters pass and 260 fail.
    if (path.GetLength() + std::strlen(text) + 1 > path.GetCapacity())
    {
        // After this a further append would start a path from its middle, so callers must stop at
        // the first false.
        path.Truncate(0);
        return false;
    }
    path.Append(text);
    return true;
}

// The dots are compared with the whole name, so "..jpg" passes and ".." does not. Null is ruled
// out first because the string calls need a text.
bool IsOneName(const char* name)
{
    return name != nullptr && name[0] != 0 && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           std::strpbrk(name, "/\\") == nullptr;
}

bool SpecialFolder(int32_t id, char* out, uint32_t size)
{
    if (id == UserPaths::kDocumentsFolder)
        return platform::GetConfigurationFolder(out, size);
    if (id == UserPaths::kPicturesFolder)
        return platform::GetPicturesFolder(out, size);
    return false;
}

bool SaveFolderPath(FixedString& path)
{
    // The suffix is gathered apart, since FindFolderPath empties the path it is given. With the
    // default user it is "Save/Default/".
    FixedStringN<UserPaths::kPathCapacity> suffix;
    suffix.Append("Save/");
    return AppendWhole(suffix, UserPaths::GetUserFolderName()) && AppendWhole(suffix, "/") &&
           UserPaths::BuildFolderPath(path, suffix.GetText(), UserPaths::kDocumentsFolder);
}

// A path that does not fit arrives here empty, so the wide text is emptied too and keeps nothing
// from an earlier call.
bool WidePath(const char* baseName, FixedWideString& wide)
{
    FixedStringN<UserPaths::kPathCapacity> path;
    const bool ok = UserPaths::GetSaveFilePath(baseName, path);
    wide.AssignUtf8(path.GetText());
    return ok;
}
} // namespace

const ProgramResource* FindProgramResource(uint32_t number, const char* type)
{
    // Number and type must both match. The entry returned is static: it stays valid for the whole
    // run and the caller must not free it.
    if (number == UserPaths::kPresetsResourceNumber && type != nullptr &&
        std::strcmp(type, UserPaths::kPresetsResourceType) == 0)
        return &kProgramResources[0];
    return nullptr;
}

void UserPaths::ResetUserFolderName()
{
    g_userFolderName.Truncate(0);
    g_userFolderName.Append(kDefaultUserFolderName);
}

const char* UserPaths::GetUserFolderName()
{
    return g_userFolderName.GetText();
}

const char* UserPaths::GetPhotoFolderName(uint32_t kind)
{
    return kind < kPhotoKinds ? kPhotoFolderNames[kind] : nullptr;
}

int32_t UserPaths::FindFolderPath(FixedString& path, const char* suffix, int32_t specialFolder, FixedString& tried)
{
    // Cleared before the id is checked, so a refused call leaves no text of an earlier one in
    // either string.
    path.Truncate(0);
    tried.Truncate(0);
    if (specialFolder != kDocumentsFolder && specialFolder != kPicturesFolder)
        return EINVAL;
    // Room for any folder the system can name, so the only failures below are "unknown" and
    // "does not fit".
    char folder[PATH_MAX + 64];
    // The id is already known to be one of the two, so a false here means the system names no such
    // folder.
    if (!SpecialFolder(specialFolder, folder, sizeof folder))
        return ENOENT;
    // Filled before the path and without the all-or-nothing rule, so the caller can still report
    // the place when the path comes out empty.
    tried.Append(folder);
    const size_t length = std::strlen(folder);
    // "/home/u" gets a "/" and "/home/u/" gets none; both lead to "/home/u/dovgame/openroad/". The
    // length test keeps an empty folder from being read at index -1.
    const char* separator = length > 0 && (folder[length - 1] == '/' || folder[length - 1] == '\\') ? "" : "/";
    tried.Append(separator);
    tried.Append(kMakerFolderName);
    tried.Append("/");
    tried.Append(kProductFolderName);
    tried.Append("/");
    tried.Append(suffix != nullptr ? suffix : "");
    const bool fits = AppendWhole(path, folder) && AppendWhole(path, separator) &&
                      AppendWhole(path, kMakerFolderName) && AppendWhole(path, "/") &&
                      AppendWhole(path, kProductFolderName) && AppendWhole(path, "/") &&
                      AppendWhole(path, suffix != nullptr ? suffix : "");
    return fits ? 0 : ENAMETOOLONG;
}

bool UserPaths::BuildFolderPath(FixedString& path, const char* suffix, int32_t specialFolder)
{
    // A throwaway for callers that need no reason; its few characters rely on Append stopping at
    // the capacity.
    FixedStringN<8> tried;
    return FindFolderPath(path, suffix, specialFolder, tried) == 0;
}

bool UserPaths::GetDocumentsRoot(FixedString& path)
{
    return BuildFolderPath(path, "", kDocumentsFolder);
}

bool UserPaths::GetSettingsFilePath(FixedString& path)
{
    return GetDocumentsRoot(path) && AppendWhole(path, "config.") && AppendWhole(path, kExtensionWord);
}

bool UserPaths::GetSaveFolder(FixedString& path)
{
    return SaveFolderPath(path);
}

bool UserPaths::GetSaveFilePath(const char* baseName, FixedString& path)
{
    // The extension word is added to whatever the base name is and replaces nothing: "a.tmp"
    // becomes "a.tmp.PRV11Save". A null base name counts as empty.
    return GetSaveFolder(path) && AppendWhole(path, baseName != nullptr ? baseName : "") && AppendWhole(path, ".") &&
           AppendWhole(path, kExtensionWord);
}

bool UserPaths::GetPhotoFolder(FixedString& path, uint32_t kind)
{
    const char* name = GetPhotoFolderName(kind);
    if (name == nullptr)
    {
        // BuildFolderPath, which would empty the path, is not reached for an unknown kind.
        path.Truncate(0);
        return false;
    }
    FixedStringN<64> suffix;
    suffix.Append(name);
    suffix.Append("/");
    return BuildFolderPath(path, suffix.GetText(), kPicturesFolder);
}

bool UserPaths::GetPhotoFilePath(const char* fileName, FixedString& path, uint32_t kind)
{
    if (!IsOneName(fileName))
    {
        path.Truncate(0);
        return false;
    }
    return GetPhotoFolder(path, kind) && AppendWhole(path, fileName);
}

int32_t UserPaths::CreateFolderPath(const char* path, FixedString* message)
{
    const int32_t error = platform::CreateFolderChain(path);
    // The message is written only on an error; after a success it still holds what the caller had
    // in it.
    if (error != 0 && message != nullptr)
    {
        char text[256];
        platform::FolderErrorText(error, text, sizeof text);
        message->Truncate(0);
        message->Append(text);
    }
    return error;
}

bool UserPaths::GetPresetsFilePath(FixedWideString& path)
{
    return WidePath("presets", path);
}

bool UserPaths::GetControlsFilePath(FixedWideString& path)
{
    FixedStringN<kPathCapacity> narrow;
    // The path is handed over even when the file is absent, so false with a text means "not there"
    // and false with an empty text means "does not fit".
    const bool ok = GetSaveFilePath("controls", narrow);
    path.AssignUtf8(narrow.GetText());
    struct stat info;
    return ok && ::stat(narrow.GetText(), &info) == 0;
}

bool UserPaths::WritePresetsFile()
{
    return WritePresetsFile(FindProgramResource(kPresetsResourceNumber, kPresetsResourceType));
}

bool UserPaths::WritePresetsFile(const ProgramResource* resource)
{
    FixedStringN<kPathCapacity> path, folder;
    if (resource == nullptr || !GetSaveFilePath("presets", path))
        return false;
    // The save folder, as a profile save makes it: the presets may be the first file in it.
    if (!GetSaveFolder(folder) || CreateFolderPath(folder.GetText(), nullptr) != 0)
        return false;
    // O_TRUNC drops the tail of a longer older file. The mode 0600, owner only, applies when the
    // file is created; an existing one keeps its own.
    const int file = ::open(path.GetText(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(resource->data);
    size_t written = 0;
    // A write may take fewer bytes than asked, so each round goes on from the count already
    // written. An interrupted call is repeated; another error or a zero ends the loop with the
    // count short, which makes the result false.
    while (written < resource->size)
    {
        const ssize_t n = ::write(file, bytes + written, resource->size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += size_t(n);
    }
    // Closed on the failure path as well, so the descriptor does not leak. The result counts
    // because some file systems report a failed write only here.
    const bool closed = ::close(file) == 0;
    return written == resource->size && closed;
}
