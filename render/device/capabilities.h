#pragma once
#include <cstdint>

#include "platform/software_graphics.h"

class ConfigFile;

// What the renderer knows of the adapter: vendor, hardware depth-texture and shadow formats,
// null targets, video memory, display modes, the Shader Model 3 requirement, and the fixed-size
// device snapshot built at each device creation and corrected by the quirk table.

struct DisplayModeEntry
{
    uint32_t index;
    uint32_t width;
    uint32_t height;
    uint32_t refresh;
};
static_assert(sizeof(DisplayModeEntry) == 16);

enum GpuVendor : uint32_t
{
    kGpuVendorOther = 0,
    kGpuVendorAti = 1,
    kGpuVendorNvidia = 2,
};

struct GpuCapabilities
{
    ConfigFile* config;
    uint32_t vendor;
    uint32_t depthTextureFormat;
    uint32_t shadowDepthFormat;
    uint32_t nullTargetFormat;
    uint32_t adapter;
    uint32_t displayModeCount;
    uint32_t videoMemoryMB;
    uint8_t isAti;
    uint8_t alphaToCoverage;
    uint8_t setupDone;
    uint8_t anisotropicMagnify;
    uint8_t fullscreenGamma;
    uint8_t forceAniso;
    DisplayModeEntry* displayModes;
    uint32_t maxTextureSize;
};
extern GpuCapabilities gGpuCapabilities;

// The shell's name for the full-screen gamma capability byte.
inline uint8_t& FullScreenGammaCapable = gGpuCapabilities.fullscreenGamma;

#pragma pack(push, 1)
struct AdapterModeRecord
{
    uint32_t valid;
    uint32_t width;
    uint32_t height;
    uint32_t highestRefresh;
    uint32_t lowestRefresh;
    uint32_t format;
    uint32_t refreshCount;
    uint32_t refresh[16];
};
static_assert(sizeof(AdapterModeRecord) == 92);

constexpr uint32_t kAdapterModeSlots = 256;
constexpr uint32_t kProbeFormatCount = 59;

struct DeviceInfo
{
    platform::GraphicsCaps caps;
    uint32_t valid;
    uint32_t combinedId;
    uint32_t vendorId;
    uint32_t deviceId;
    uint32_t driverVersionLow;
    uint32_t driverVersionHigh;
    uint32_t adapter;
    uint32_t quirk332;
    uint32_t quirk336;
    uint32_t quirk340;
    uint32_t quirk344;
    uint32_t quirk348;
    uint32_t quirk352;
    uint32_t quirk356;
    uint32_t osMajor;
    uint32_t osMinor;
    uint32_t osBuild;
    uint32_t osPlatform;
    uint16_t servicePackMajor;
    uint16_t servicePackMinor;
    char servicePack[128];
    char description[512];
    platform::GraphicsDisplayMode currentMode;
    uint32_t modeCount;
    AdapterModeRecord modes[kAdapterModeSlots];
    uint32_t textureFormats[kProbeFormatCount];
};
#pragma pack(pop)
static_assert(sizeof(DeviceInfo) == 24828);

extern const uint32_t kProbeFormats[kProbeFormatCount];

// A text sink for one formatted error line.
struct DeviceInfoSink
{
    char* text;
    uint32_t capacity;
};

extern DeviceInfo* gDeviceInfo;
using DeviceInfoHook = void (*)(DeviceInfo* info);
extern DeviceInfoHook deviceInfoHook;
void ApplyDeviceQuirks(DeviceInfo* info);

void SetupGraphicsDevice(ConfigFile* config, uint8_t forceAniso, uint32_t adapter);
uint32_t GetDepthTextureVariant();
uint32_t GetDepthTechniqueIndex();
void BuildDisplayModeList();
bool SelectDisplayMode(uint32_t* width, uint32_t* height, uint32_t* refresh);
bool UpdateDeviceInfo(DeviceInfoSink* sink);
bool BuildDeviceInfo(platform::GraphicsDevice* device, DeviceInfoSink* sink);
void RecordOsVersion(DeviceInfo* info);
// Frees the display-mode list and clears the record (device shutdown, tests).
void ResetGpuCapabilities();

// Stops both job schedulers (the fatal start-up path).
void StopJobSystem();
constexpr int32_t kShaderModelExitCode = -882;
constexpr const char* kShaderModelErrorCaption = "GPU Error";
constexpr const char* kShaderModelErrorText =
    "This machines GPU does not support Shader Model 3, which is required to run this game.\n\nThe game will "
    "now terminate";
