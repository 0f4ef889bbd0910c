#pragma once
#include <cstdint>

class FixedString;

// The per-user configuration folder and the settings file in it.
constexpr int32_t kSaveFolderConfiguration = 5;
constexpr const char* kConfigFileName = "config.PRV11Save";

// Fills path (a 260-character string) with the folder of that kind, ending in a separator. Only
// the configuration folder (kind 5) exists; false, with the path empty, for any other kind or
// when the folder's name does not fit.
bool GetSaveFolderPath(int32_t kind, FixedString& path);
// The same, saying why it failed: 0 on success; ENAMETOOLONG when the folder's name does not fit
// (tried then holds the whole name), ENOENT when no home folder is known, EINVAL for another kind.
int32_t FindSaveFolderPath(int32_t kind, FixedString& path, FixedString& tried);
// Makes the folder and every missing parent. 0 when the folder exists afterwards; else the
// system's error code, and the system's text for it in errorText when one is given.
int32_t CreateFolderPath(const char* path, FixedString* errorText);
// The settings file in the folder. False, with the path empty, when the result would not fit.
bool GetConfigFilePath(const char* folder, FixedString& path);
