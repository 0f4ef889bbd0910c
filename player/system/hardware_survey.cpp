/*
 * Fills a HardwareSurvey from small text files under source.root and from the hooks of the source.
 * Run stores the configuration, resets the fields and goes on to the group surveys only if Connect
 * finds the proc folder. Each group then writes its own fields, and one that fails does not stop
 * the next. File contents land in fixed stack buffers, and the HardwareSurveyText parsers take the
 * structured ones apart. "Unknown" marks a text that no survey wrote, "unknown" one that was
 * surveyed without an answer.
 */
#include "player/system/hardware_survey.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "app/platform/config_file.h"
#include "app/platform/processor_info.h"

namespace
{
constexpr const char* kUnknownDefault = "Unknown";
constexpr const char* kUnknown = "unknown";
// Indexed by the configuration's speakerSetup, so the order matters. GetSpeakerSetupName checks
// the index against a literal 3, which has to follow the number of entries.
constexpr const char* kSpeakerSetupNames[] = {"stereo", "5.1", "7.1"};
// The adapter types that count as wireless.
constexpr int32_t kWirelessAdapterType = 9;
constexpr int32_t kWirelessAdapterTypeB = 10;
constexpr int32_t kWiredAdapterType = 0;
constexpr uint64_t kBytesPerMb = 1048576;

// N is deduced from the array, so a caller cannot pass a wrong size. Longer text is cut to N - 1
// characters, and null becomes an empty text.
template <size_t N> void SetText(char (&out)[N], const char* text)
{
    std::snprintf(out, N, "%s", text != nullptr ? text : "");
}

// "<root><path>" into out; false when it does not fit.
bool RootedPath(const HardwareSurveySource& source, const char* path, char* out, size_t size)
{
    const int n = std::snprintf(out, size, "%s%s", source.root != nullptr ? source.root : "", path);
    // snprintf returns the length the whole path needs, so n equal to size already means that the
    // last character was lost to the terminator.
    return n > 0 && size_t(n) < size;
}

// A small management file, terminated; false when it cannot be read.
bool ReadSmallFile(const char* path, char* out, size_t size)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    // One byte is kept back for the terminator, so size must be at least 1. A longer file is cut
    // without notice, and a read that yields nothing still answers true with an empty text.
    const size_t n = std::fread(out, 1, size - 1, file);
    std::fclose(file);
    out[n] = 0;
    return true;
}

bool ReadRootedFile(const HardwareSurveySource& source, const char* path, char* out, size_t size)
{
    char full[4096];
    return RootedPath(source, path, full, sizeof full) && ReadSmallFile(full, out, size);
}

void TrimLineEnd(char* text)
{
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '\t'))
        text[--n] = 0;
}
} // namespace

namespace HardwareSurveyText
{
bool ParseInt64(const char* text, int64_t& value)
{
    if (text == nullptr)
        return false;
    // strtoll reports overflow through errno and does not clear it on success, so an old ERANGE
    // would otherwise fail a good number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    // end == text means that no digits were found, as in an empty file. value is written only
    // after the last check, so a failure leaves it untouched.
    if (end == text || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    if (*end != 0)
        return false;
    value = int64_t(parsed);
    return true;
}

bool ParseMemTotal(const char* text, uint64_t& bytes)
{
    if (text == nullptr)
        return false;
    for (const char* line = text; line != nullptr && *line != 0;)
    {
        if (std::strncmp(line, "MemTotal:", 9) == 0)
        {
            const char* digits = line + 9;
            while (*digits == ' ' || *digits == '\t')
                ++digits;
            // strtoull would take a minus sign and wrap the number, so "-4 kB" has to be refused
            // here.
            if (*digits < '0' || *digits > '9')
                return false;
            char* end = nullptr;
            errno = 0;
            const unsigned long long kb = std::strtoull(digits, &end, 10);
            // Bounding kb before the multiplication keeps the byte count within 64 bits.
            if (errno == ERANGE || kb > UINT64_MAX / 1024)
                return false;
            bytes = uint64_t(kb) * 1024;
            return true;
        }
        line = std::strchr(line, '\n');
        if (line != nullptr)
            ++line;
    }
    return false;
}

bool FindOsReleaseValue(const char* text, const char* key, char* out, uint32_t size)
{
    if (text == nullptr || key == nullptr || out == nullptr || size == 0)
        return false;
    const size_t keyLength = std::strlen(key);
    for (const char* line = text; line != nullptr && *line != 0;)
    {
        const char* lineEnd = std::strchr(line, '\n');
        const size_t length = lineEnd != nullptr ? size_t(lineEnd - line) : std::strlen(line);
        // The length test comes first so that line[keyLength] lies inside this line. The '=' test
        // turns down longer keys: PRETTY_NAMEX does not answer for PRETTY_NAME.
        if (length > keyLength && std::strncmp(line, key, keyLength) == 0 && line[keyLength] == '=')
        {
            const char* value = line + keyLength + 1;
            size_t valueLength = length - keyLength - 1;
            // The carriage return has to go before the quotes are looked at, or a closing quote
            // would not be the last character.
            if (valueLength > 0 && value[valueLength - 1] == '\r')
                --valueLength;
            // Asking for two characters keeps a lone quote from counting as both the opening and
            // the closing one.
            if (valueLength >= 2 && (value[0] == '"' || value[0] == '\'') && value[valueLength - 1] == value[0])
            {
                ++value;
                valueLength -= 2;
            }
            // With a size of 8, the 14 characters of "Long name here" are cut to "Long na", and
            // the terminator takes the eighth byte.
            const size_t kept = valueLength < size - 1 ? valueLength : size - 1;
            std::memcpy(out, value, kept);
            out[kept] = 0;
            return true;
        }
        line = lineEnd != nullptr ? lineEnd + 1 : nullptr;
    }
    return false;
}
} // namespace HardwareSurveyText

bool ReadProcessorBrand(const platform::CpuidReader& reader, char* out, uint32_t size)
{
    if (out == nullptr || size == 0)
        return false;
    // Emptied before the checks, so that a false answer does not leave an earlier name in the
    // buffer.
    out[0] = 0;
    if (reader.supported == nullptr || reader.read == nullptr || !reader.supported())
        return false;
    uint32_t regs[4];
    reader.read(0x80000000u, regs);
    // Leaf 0x80000000 gives the highest extended leaf in its first register. Below 0x80000004 the
    // three brand leaves are not all present.
    if (regs[0] < 0x80000004u)
        return false;
    // Three leaves of 16 bytes make 48 characters. The 49th byte ends the text even when the
    // processor fills all the others.
    char brand[49];
    for (uint32_t leaf = 0; leaf < 3; ++leaf)
    {
        reader.read(0x80000002u + leaf, regs);
        std::memcpy(brand + leaf * 16, regs, 16);
    }
    brand[48] = 0;
    const char* start = brand;
    // Leading padding is skipped before the copy, so it takes no room in a short buffer. The
    // terminator stops the loop on an all-space text.
    while (*start == ' ')
        ++start;
    std::snprintf(out, size, "%s", start);
    TrimLineEnd(out);
    return true;
}

// Resets the slots beyond the counts too, so a second Run on the same object shows nothing of the
// first. SurveyDisks relies on this, as it counts up from the diskCount it finds.
void HardwareSurvey::SetDefaults()
{
    SetText(networkBandwidth, kUnknownDefault);
    SetText(networkKind, kUnknownDefault);
    SetText(networkThird, kUnknownDefault);
    SetText(operatingSystem, kUnknownDefault);
    SetText(servicePack, kUnknownDefault);
    physicalMemory = 0;
    processorCount = 0;
    SetText(processorName, kUnknownDefault);
    displayCount = 0;
    for (uint32_t i = 0; i < kMaxDisplays; ++i)
    {
        SetText(displayNames[i], kUnknownDefault);
        SetText(resolutions[i], kUnknownDefault);
        bitsPerPixel[i] = 0;
    }
    diskCount = 0;
    for (uint32_t i = 0; i < kMaxDisks; ++i)
        diskSizeMb[i] = diskFreeMb[i] = 0;
}

void HardwareSurvey::Run(const ConfigFile* config, const HardwareSurveySource& source)
{
    // Only the pointer is kept, so the configuration must live as long as GetSpeakerSetupName is
    // used. Storing it before Connect lets that method work even without the service.
    gameConfig = config;
    SetDefaults();
    serviceAvailable = 1;
    serviceAvailable = Connect(source) ? 1 : 0;
    // The processor and display hooks are skipped as well, although they do not read under the
    // root, so the groups stay at their defaults together.
    if (!serviceAvailable)
        return;
    SurveyNetwork(source);
    SurveyOperatingSystem(source);
    SurveyMemory(source);
    SurveyProcessor(source);
    SurveyDisplays(source);
    SurveyDisks(source);
}

const char* HardwareSurvey::GetSpeakerSetupName() const
{
    const int32_t setup = gameConfig != nullptr ? gameConfig->speakerSetup : 0;
    return setup >= 0 && setup < 3 ? kSpeakerSetupNames[setup] : kSpeakerSetupNames[0];
}

// The management service stands for the machine's /proc and /sys: reachable when the root
// holds them.
bool HardwareSurvey::Connect(const HardwareSurveySource& source)
{
    char path[4096];
    struct stat info;
    // The folder test matters: a plain file named proc passes stat but offers nothing to read.
    return RootedPath(source, "/proc", path, sizeof path) && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

void HardwareSurvey::FormatBandwidth(int64_t speed, char (&out)[16])
{
    // The comparisons are strict and the divisions drop the fraction: 1073741824 gives "1024m",
    // one more gives "1g", and 1000000000 gives "953m".
    if (speed > 1073741824)
        std::snprintf(out, sizeof out, "%dg", int(speed / 1073741824));
    else if (speed > 1048576)
        std::snprintf(out, sizeof out, "%dm", int(speed / 1048576));
    else if (speed > 1024)
        std::snprintf(out, sizeof out, "%dk", int(speed / 1024));
    else
        SetText(out, kUnknown);
}

void HardwareSurvey::SurveyNetwork(const HardwareSurveySource& source)
{
    char folder[4096];
    DIR* dir = RootedPath(source, "/sys/class/net", folder, sizeof folder) ? opendir(folder) : nullptr;
    if (dir == nullptr)
    {
        SetText(networkBandwidth, kUnknown);
        SetText(networkKind, kUnknown);
        SetText(networkThird, kUnknown);
        return;
    }
    // Starting from 0 with a strict comparison keeps speeds of 0 or -1 from winning. If no adapter
    // wins, the bandwidth becomes "unknown" and the kind stays "wired". Of equal speeds, the first
    // one readdir returns is kept.
    int64_t fastest = 0;
    int32_t fastestType = kWiredAdapterType;
    while (const dirent* entry = readdir(dir))
    {
        if (entry->d_name[0] == '.' || std::strcmp(entry->d_name, "lo") == 0)
            continue;
        char path[4200];
        char text[64];
        // Connected adapters only.
        if (std::snprintf(path, sizeof path, "%s/%s/operstate", folder, entry->d_name) >= int(sizeof path) ||
            !ReadSmallFile(path, text, sizeof text))
            continue;
        TrimLineEnd(text);
        if (std::strcmp(text, "up") != 0)
            continue;
        // Megabits per second; an adapter without a speed does not count.
        int64_t megabits = 0;
        // The two bounds keep megabits * 1000000 within int64_t. They stand after the parser
        // because megabits holds a read value only once that has answered true.
        if (std::snprintf(path, sizeof path, "%s/%s/speed", folder, entry->d_name) >= int(sizeof path) ||
            !ReadSmallFile(path, text, sizeof text) || !HardwareSurveyText::ParseInt64(text, megabits) ||
            megabits > INT64_MAX / 1000000 || megabits < INT64_MIN / 1000000)
            continue;
        const int64_t speed = megabits * 1000000;
        if (speed <= fastest)
            continue;
        fastest = speed;
        // The type has to change together with the speed, so that both texts describe the same
        // adapter.
        struct stat info;
        const bool fits = std::snprintf(path, sizeof path, "%s/%s/wireless", folder, entry->d_name) < int(sizeof path);
        fastestType = fits && ::stat(path, &info) == 0 ? kWirelessAdapterType : kWiredAdapterType;
    }
    closedir(dir);
    FormatBandwidth(fastest, networkBandwidth);
    SetText(networkKind,
            fastestType == kWirelessAdapterType || fastestType == kWirelessAdapterTypeB ? "wireless" : "wired");
    SetText(networkThird, kUnknown);
}

void HardwareSurvey::SurveyOperatingSystem(const HardwareSurveySource& source)
{
    char text[4096];
    const bool haveRelease = ReadRootedFile(source, "/etc/os-release", text, sizeof text);
    if (!haveRelease || !HardwareSurveyText::FindOsReleaseValue(text, "PRETTY_NAME", operatingSystem,
                                                                sizeof operatingSystem))
        SetText(operatingSystem, kUnknown);
    // Reading is limited to the size of servicePack, not of text, so at most 63 characters arrive
    // and they fit the field.
    if (ReadRootedFile(source, "/proc/sys/kernel/osrelease", text, sizeof servicePack))
    {
        TrimLineEnd(text);
        SetText(servicePack, text);
    }
    else
        SetText(servicePack, "none");
}

void HardwareSurvey::SurveyMemory(const HardwareSurveySource& source)
{
    char text[8192];
    uint64_t bytes = 0;
    // The field changes only when both steps succeed, so a physicalMemory of 0 means that no total
    // was read.
    if (ReadRootedFile(source, "/proc/meminfo", text, sizeof text) && HardwareSurveyText::ParseMemTotal(text, bytes))
        physicalMemory = bytes;
}

void HardwareSurvey::SurveyProcessor(const HardwareSurveySource& source)
{
    processorCount =
        source.processorCount != nullptr ? source.processorCount() : SurveyProcessors(CurrentProcessorTopology()).processorCount;
    if (!ReadProcessorBrand(source.cpuid, processorName, sizeof processorName))
        SetText(processorName, kUnknown);
}

void HardwareSurvey::SurveyDisplays(const HardwareSurveySource& source)
{
    if (source.displays == nullptr)
        return;
    // The default member values cover what the hook does not fill in: an entry with only a name
    // gets a depth of 0 and "0x0".
    HardwareSurveyDisplay found[kMaxDisplays];
    const uint32_t listed = source.displays(found, kMaxDisplays);
    // The hook may answer with more adapters than it had room for. Nine listed become eight, so no
    // entry past the array is read.
    displayCount = listed < kMaxDisplays ? listed : kMaxDisplays;
    for (uint32_t i = 0; i < displayCount; ++i)
    {
        SetText(displayNames[i], found[i].name != nullptr ? found[i].name : kUnknown);
        bitsPerPixel[i] = found[i].bitsPerPixel;
        std::snprintf(resolutions[i], sizeof resolutions[i], "%dx%d", int(found[i].width), int(found[i].height));
    }
}

void HardwareSurvey::SurveyDisks(const HardwareSurveySource& source)
{
    char text[16384];
    if (!ReadRootedFile(source, "/proc/mounts", text, sizeof text))
        return;
    char devices[kMaxDisks][256];
    for (const char* line = text; line != nullptr && *line != 0 && diskCount < kMaxDisks;)
    {
        const char* lineEnd = std::strchr(line, '\n');
        char device[256];
        char mountPoint[1024];
        // A block device and its mount point; the escapes of odd names are left as they are.
        if (std::sscanf(line, "%255s %1023s", device, mountPoint) == 2 && std::strncmp(device, "/dev/", 5) == 0)
        {
            // A device can be mounted at several points. Its first line supplies the figures, and
            // later lines must not count it again.
            bool seen = false;
            for (uint32_t i = 0; i < diskCount; ++i)
                seen = seen || std::strcmp(devices[i], device) == 0;
            if (!seen)
            {
                // The loop condition keeps diskCount below kMaxDisks, so this row exists. The name
                // is stored before the figures are asked for, so a failed disk is not tried again
                // at another mount point.
                SetText(devices[diskCount], device);
                char path[4096];
                struct statvfs info;
                // No media (or no access): the disk counts with 0 MB.
                diskSizeMb[diskCount] = diskFreeMb[diskCount] = 0;
                const auto fileSystem = source.fileSystem != nullptr ? source.fileSystem : ::statvfs;
                if (RootedPath(source, mountPoint, path, sizeof path) && fileSystem(path, &info) == 0)
                {
                    // The product is formed in 64 bits, since byte counts soon pass 32: 1280000
                    // blocks of 4096 bytes are 5242880000 bytes, or 5000 MB.
                    diskSizeMb[diskCount] = uint32_t(uint64_t(info.f_blocks) * info.f_frsize / kBytesPerMb);
                    // f_bavail leaves out the blocks reserved for privileged users, so free and
                    // used space need not add up to the size.
                    diskFreeMb[diskCount] = uint32_t(uint64_t(info.f_bavail) * info.f_frsize / kBytesPerMb);
                }
                ++diskCount;
            }
        }
        line = lineEnd != nullptr ? lineEnd + 1 : nullptr;
    }
}
