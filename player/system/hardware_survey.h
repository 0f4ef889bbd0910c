#pragma once
// A description of the player's machine, taken once when the system module is built: network
// connection, operating system, memory, processor, display adapters and disks. The session
// telemetry sends it. The machine's own management files answer: the up adapters of
// /sys/class/net, /etc/os-release and the kernel release, /proc/meminfo, the mounted block
// devices of /proc/mounts with statvfs, the processor identification's brand text and the
// processor survey. Tests give the survey a fixture root instead of "/".
#include <cstdint>
#include <sys/statvfs.h>

#include "platform/processor_id.h"

class ConfigFile;

// One display adapter as the graphics layer lists it.
struct HardwareSurveyDisplay
{
    const char* name = nullptr; // null: "unknown"
    uint32_t bitsPerPixel = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Where the survey reads the machine.
struct HardwareSurveySource
{
    // The folder the management files are read under, ending without a separator ("" is "/").
    const char* root = "";
    platform::CpuidReader cpuid = platform::kSystemCpuid;
    // The processor count; null: the processor survey of the system.
    uint32_t (*processorCount)() = nullptr;
    // Fills at most `capacity` adapters and answers how many it has (more than capacity when
    // there are more). Null: none, as the graphics stand-in offers no adapter list yet.
    uint32_t (*displays)(HardwareSurveyDisplay* out, uint32_t capacity) = nullptr;
    // The file-system figures of a mount point as statvfs gives them; null: statvfs itself.
    int (*fileSystem)(const char* path, struct statvfs* out) = nullptr;
};

struct HardwareSurvey
{
    static constexpr uint32_t kMaxDisplays = 8;
    static constexpr uint32_t kMaxDisks = 8;

    const ConfigFile* gameConfig = nullptr;
    char networkBandwidth[16];
    char networkKind[16];
    char networkThird[16];
    char operatingSystem[64];
    char servicePack[64];
    uint64_t physicalMemory = 0;
    uint32_t processorCount = 0;
    char processorName[128];
    uint32_t displayCount = 0;
    char displayNames[kMaxDisplays][64];
    uint32_t bitsPerPixel[kMaxDisplays] = {};
    char resolutions[kMaxDisplays][32];
    uint32_t diskCount = 0;
    uint32_t diskSizeMb[kMaxDisks] = {};
    uint32_t diskFreeMb[kMaxDisks] = {};
    uint8_t serviceAvailable = 0;

    // The defaults, then the whole survey when the machine's files can be reached.
    void Run(const ConfigFile* config, const HardwareSurveySource& source = HardwareSurveySource());

    // "stereo", "5.1" or "7.1" by the configuration's speaker setup (0, 1, 2); "stereo" for any
    // other value or without a configuration.
    const char* GetSpeakerSetupName() const;
    static const char* GetDirectXVersion() { return "unknown"; }

    // The bandwidth text of a speed in bits per second: "%dg", "%dm" or "%dk" above 2^30, 2^20
    // or 2^10, else "unknown".
    static void FormatBandwidth(int64_t bitsPerSecond, char (&out)[16]);

private:
    void SetDefaults();
    bool Connect(const HardwareSurveySource& source);
    void SurveyNetwork(const HardwareSurveySource& source);
    void SurveyOperatingSystem(const HardwareSurveySource& source);
    void SurveyMemory(const HardwareSurveySource& source);
    void SurveyProcessor(const HardwareSurveySource& source);
    void SurveyDisplays(const HardwareSurveySource& source);
    void SurveyDisks(const HardwareSurveySource& source);
};

// The processor's brand text through the identification reader (extended leaves 0x80000002 to
// 0x80000004), without its padding spaces. False, and the text empty, when the reader or the
// leaves are missing.
bool ReadProcessorBrand(const platform::CpuidReader& reader, char* out, uint32_t size);

// Parsers of the management files, shared with their fuzz harness. Each answers false when the
// text lacks what is asked.
namespace HardwareSurveyText
{
// The "MemTotal:" line of /proc/meminfo, in bytes.
bool ParseMemTotal(const char* text, uint64_t& bytes);
// A "KEY=value" line of /etc/os-release, the value unquoted and cut to the buffer.
bool FindOsReleaseValue(const char* text, const char* key, char* out, uint32_t size);
// A signed decimal number, the whole text but for trailing white space.
bool ParseInt64(const char* text, int64_t& value);
} // namespace HardwareSurveyText
