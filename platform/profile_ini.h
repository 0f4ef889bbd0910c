#pragma once
#include <cstdint>

// Reading and writing "[Section]" / "Key=Value" settings files with the semantics the game's
// settings code expects of the system's profile functions: section and key names match without
// regard to case, values lose surrounding blanks and one pair of matching quotes, a missing file,
// section or key gives the default, and a write creates what is missing.
namespace platform
{
// Copies the value (or the default; null counts as empty) into out, cut to size - 1 characters
// and terminated. Returns the characters copied.
uint32_t ReadProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                           uint32_t size, const char* path);
// The value as a decimal (or 0x hexadecimal) integer, read as far as it goes: text that is no
// number reads as 0; a missing key gives the default. Values beyond 32 bits saturate.
int32_t ReadProfileInt(const char* section, const char* key, int32_t defaultValue, const char* path);
// Sets Key=Value in the section, adding the section at the end of the file and the key at the
// end of its section when they are missing; a null value removes the key. The file is replaced
// as a whole, so a failed write leaves the old file; only when its folder takes no new file is a
// file the user may write rewritten in place. A symbolic link is followed and stays a link.
// False, with errno saying why, when the file cannot be written or a name or value would break
// the file's lines (line breaks, a ']' in a section, a '=' in a key).
bool WriteProfileString(const char* section, const char* key, const char* value, const char* path);
// True when the file is missing or reads as a settings file: every line blank, a comment (';' or
// '#'), a "[Section]" or a "Key=Value", in text without control bytes other than tabs.
bool IsProfileFileClean(const char* path);
// Replaces the file with an empty one, as a write does (a failed one leaves the old file).
bool ClearProfileFile(const char* path);
} // namespace platform
