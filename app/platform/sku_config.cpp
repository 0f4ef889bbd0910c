/*
 * Finds the region of the installation in a small text file and narrows the system language to one
 * that region offers. Loading opens the file, parses its text and stores a recognised region in
 * g_region, which the getters read. Load therefore has to run before GetLanguage, which without a
 * region answers 1.
 */
#include "app/platform/sku_config.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <strings.h>

#include "app/platform/platform_window.h"
#include "app/platform/registry_locale.h"
#include "core/text/text_readers.h"

namespace
{
constexpr const char* kSkuFileName = "SKUCONFIG.INI";
constexpr uint32_t kSkuValueBuffer = 16; // 15 characters and the terminator

// The index is the region number, and the cases in LanguageForRegion rely on this order.
const char* const kRegionNames[] = {"WW", "NA", "EU1", "EU2", "JP", "TW"};
constexpr int32_t kRegionCount = 6;

int32_t g_region = SkuConfig::kNoRegion;

// Data names mix case, so the file is found whatever case it was installed with.
FILE* OpenNoCase(const char* folder, const char* name)
{
    char path[1024];
    int n = std::snprintf(path, sizeof path, "%s%s", folder, name);
    // snprintf returns the length it needed, so a value of at least the buffer size means the path
    // was cut.
    if (n <= 0 || size_t(n) >= sizeof path)
        return nullptr;
    if (FILE* file = std::fopen(path, "r"))
        return file;
    // opendir does not accept an empty name, so an empty folder is searched as the current one.
    DIR* directory = opendir(folder[0] != 0 ? folder : ".");
    if (directory == nullptr)
        return nullptr;
    FILE* file = nullptr;
    while (const dirent* entry = readdir(directory))
    {
        if (strcasecmp(entry->d_name, name) != 0)
            continue;
        n = std::snprintf(path, sizeof path, "%s%s", folder, entry->d_name);
        if (n > 0 && size_t(n) < sizeof path)
            file = std::fopen(path, "r");
        // A matching name that cannot be opened does not end the search; another spelling may
        // follow.
        if (file != nullptr)
            break;
    }
    closedir(directory);
    return file;
}
} // namespace

int32_t SkuConfig::Load()
{
    return LoadFrom(PlatformWindow::GetProgramFolder());
}

int32_t SkuConfig::LoadFrom(const char* folder)
{
    FILE* file = OpenNoCase(folder != nullptr ? folder : "", kSkuFileName);
    if (file == nullptr)
        return g_region;
    // The zeroed extra byte terminates the text even when the file fills all 511.
    char text[kMaxFileBytes + 1] = {};
    std::fread(text, 1, kMaxFileBytes, file);
    std::fclose(file);
    const int32_t region = ParseRegion(text);
    if (region != kNoRegion)
        g_region = region;
    return g_region;
}

int32_t SkuConfig::ParseRegion(const char* text)
{
    if (text == nullptr)
        return kNoRegion;
    TokenReader reader;
    reader.SetText(text);
    char value[kSkuValueBuffer] = {};
    if (!reader.GetValue("SKU", value, sizeof value))
        return kNoRegion;
    // Only the value is raised to capitals, so "eu1" matches "EU1"; the key has already been
    // looked up as written.
    for (char* p = value; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = char(*p - 32);
    for (int32_t i = 0; i < kRegionCount; ++i)
        if (std::strcmp(value, kRegionNames[i]) == 0)
            return i;
    return kNoRegion;
}

int32_t SkuConfig::GetRegion()
{
    return g_region;
}

const char* SkuConfig::RegionName(int32_t region)
{
    return region >= 0 && region < kRegionCount ? kRegionNames[region] : "INVALID";
}

const char* SkuConfig::GetRegionName()
{
    return RegionName(g_region);
}

// Never returns 2: "en_uk" becomes 1 in every region. An id the region lacks falls back to 1,
// except in JP, where it becomes 11; German (6) gives 6 in EU1, 1 in NA and 11 in JP.
uint32_t SkuConfig::LanguageForRegion(int32_t region, uint32_t l)
{
    switch (region)
    {
    case 0: // WW
        return (l == 1 || (l >= 3 && l <= 13)) ? l : 1;
    case 1: // NA
        return (l == 1 || l == 3 || l == 4) ? l : 1;
    case 2: // EU1
        return (l == 1 || l == 3 || l == 4 || l == 5 || l == 6 || l == 13) ? l : 1;
    case 3: // EU2
        return (l == 1 || (l >= 7 && l <= 10)) ? l : 1;
    case 4: // JP: English stays English; everything else is played in Japanese
        if (l == 1 || l == 11)
            return l;
        return l == 2 ? 1 : 11;
    case 5: // TW
        return (l == 1 || l == 12) ? l : 1;
    default:
        return 1;
    }
}

uint32_t SkuConfig::GetLanguage()
{
    return LanguageForRegion(g_region, GetLocaleLanguage());
}

void SkuConfig::SetRegionForTests(int32_t region)
{
    g_region = region;
}
