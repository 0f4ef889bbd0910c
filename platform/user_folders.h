#pragma once
#include <cstdint>

// The per-user folders: the user's configuration folder ($XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config) and the game's own folder in it, which holds the settings and the values
// that the game would otherwise read from the system's registry.
namespace platform
{
constexpr const char* kGameFolderName = "dovgame";

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// "~/.config", with the trailing separator. It stands for the user's documents folder. False (and
// an empty text) when no home folder is known or the text does not fit.
bool GetConfigurationFolder(char* out, uint32_t size);
// The user's pictures folder: $XDG_PICTURES_DIR when it is an absolute path, else "~/Pictures",
// with the trailing separator; false as above.
bool GetPicturesFolder(char* out, uint32_t size);
// "<config folder>/dovgame/", with the trailing separator. False (and an empty text) when no home
// folder is known or the text does not fit.
bool GetGameConfigFolder(char* out, uint32_t size);
// "<game config folder>debug-output/", with the trailing separator: where debugging taps write
// their files. False (and an empty text) as above.
bool GetDebugOutputFolder(char* out, uint32_t size);

// Makes the folder and every missing folder above it (mode 0700 for the ones it makes). 0 when
// the chain exists afterwards, an existing folder included; else the system's error code (a file
// in the way gives ENOTDIR).
int32_t CreateFolderChain(const char* path);
// The system's text for an error code of CreateFolderChain, cut to the buffer and terminated.
void FolderErrorText(int32_t error, char* out, uint32_t size);

// A registry value stand-in: the first line of the file named valueName in the game's folder,
// cut to size - 1 characters and terminated. The key path names the game's own key, and the game
// has no other, so it only needs to be given. False when the value (or the folder) is missing or
// the name could reach outside the folder.
bool ReadRegistryValue(const char* keyPath, const char* valueName, char* out, uint32_t size);
} // namespace platform
