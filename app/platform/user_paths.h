#pragma once
// Every per-user path of the game: the game's folder under the user's documents folder (the
// configuration folder here), the settings file in it, the current user's save folder with its
// files, and the photo folders under the user's pictures folder. Paths are 8-bit (UTF-8) texts
// of at most 259 characters with '/' separators; a path that does not fit is no path (empty,
// false), never a cut one that names another file. Main thread only.
#include <cstddef>
#include <cstdint>

class FixedString;
class FixedWideString;

// A resource compiled into the program, found by number and type.
struct ProgramResource
{
    const void* data;
    size_t size;
};
// Null when the program holds no such resource.
const ProgramResource* FindProgramResource(uint32_t number, const char* type);

class UserPaths
{
public:
    static constexpr uint32_t kPathCapacity = 260;
    static constexpr int32_t kDocumentsFolder = 5;
    static constexpr int32_t kPicturesFolder = 39;
    // The maker and product folders every per-user path passes through, in this order.
    static constexpr const char* kMakerFolderName = "dovgame";
    static constexpr const char* kProductFolderName = "openroad";
    static constexpr const char* kExtensionWord = "PRV11Save";
    static constexpr const char* kDefaultUserFolderName = "Default";
    static constexpr uint32_t kPhotoKinds = 2;
    // The built-in controller presets.
    static constexpr uint32_t kPresetsResourceNumber = 102;
    static constexpr const char* kPresetsResourceType = "DATA";

    // The current user's folder name in the save folder: "Default" (nothing sets another).
    static void ResetUserFolderName();
    static const char* GetUserFolderName();
    // "photo folder name" by kind: 0 "LumiVista", 1 "Snapshot"; null for another kind.
    static const char* GetPhotoFolderName(uint32_t kind);

    // The special folder, a separator unless it ends in one, the maker folder, the product
    // folder and the suffix. False, and the path empty, when the folder is unknown or the path
    // does not fit.
    static bool BuildFolderPath(FixedString& path, const char* suffix, int32_t specialFolder);
    // The same saying why: 0, ENOENT (no such folder known), EINVAL (another folder id) or
    // ENAMETOOLONG; `tried` holds as much of the path as is known, also when it does not fit.
    static int32_t FindFolderPath(FixedString& path, const char* suffix, int32_t specialFolder, FixedString& tried);

    static bool GetDocumentsRoot(FixedString& path);
    static bool GetSettingsFilePath(FixedString& path);
    static bool GetSaveFolder(FixedString& path);
    // The save folder, the base name, "." and the extension word.
    static bool GetSaveFilePath(const char* baseName, FixedString& path);
    static bool GetPhotoFolder(FixedString& path, uint32_t kind);
    // The photo folder and the file name, which must be one name (no separator, not "." or
    // ".." and not empty): anything else is refused, the path empty.
    static bool GetPhotoFilePath(const char* fileName, FixedString& path, uint32_t kind);

    // Makes every missing folder of the path. 0 when the chain was made or already existed;
    // else the system's error code, with the system's text for it when message is given.
    static int32_t CreateFolderPath(const char* path, FixedString* message);

    // The presets and controls save files as UTF-16; the second answers whether the file exists.
    static bool GetPresetsFilePath(FixedWideString& path);
    static bool GetControlsFilePath(FixedWideString& path);
    // Writes the built-in presets over the presets file; true only when every byte went. With no
    // resource nothing is touched.
    static bool WritePresetsFile();
    static bool WritePresetsFile(const ProgramResource* resource);
};
