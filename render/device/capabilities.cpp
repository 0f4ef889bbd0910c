/*
 * Asks Direct3D 9 what the graphics adapter can do and keeps the answers in two globals.
 * SetupGraphicsDevice fills gGpuCapabilities: it picks depth, shadow and colour-less target
 * formats by vendor, ends the program when pixel shaders are below model 3, and settles a shadow
 * level left at -1. BuildDisplayModeList and SelectDisplayMode share the mode list in that same
 * global, so the list has to be built before a mode is chosen from it. UpdateDeviceInfo separately
 * fills the record behind gDeviceInfo, adds the system version and then lets a replaceable hook
 * adjust the result.
 */
#include "render/device/capabilities.h"
#include "render/device/display_modes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/platform/config_file.h"
#include "app/platform/job_managers.h"
#include "core/jobs/global_job_managers.h"
#include "platform/message_box.h"
#include "platform/os_version.h"
#include "platform/video_memory.h"
#include "render/device/device.h"
#include "render/device/device_constants.h"

using platform::FourCC;

GpuCapabilities gGpuCapabilities = {};

namespace
{
DeviceInfo g_deviceInfo;

constexpr uint32_t kDeviceTypeHal = 1;
constexpr uint32_t kVendorAti = 0x1002;
constexpr uint32_t kVendorNvidia = 0x10DE;
constexpr uint32_t kVendorIntel = 0x8086;

// Asks about a format for use beside an X8R8G8B8 display mode. The adapter comes from
// gGpuCapabilities, so it must be stored there before the first probe.
bool Accepts(platform::GraphicsSystem* system, uint32_t usage, uint32_t resourceType, uint32_t format)
{
    return system->CheckDeviceFormat(gGpuCapabilities.adapter, kDeviceTypeHal, kFormatX8R8G8B8, usage,
                                     resourceType, format) == kDeviceOk;
}

bool AcceptsDepthSurface(platform::GraphicsSystem* system, uint32_t format)
{
    return Accepts(system, platform::kUsageDepthStencil, platform::kResourceSurface, format);
}

bool AcceptsDepthTexture(platform::GraphicsSystem* system, uint32_t format)
{
    return Accepts(system, platform::kUsageDepthStencil, platform::kResourceTexture, format);
}

// An accepted format check is not enough here: the format is recorded after a 2 x 2 texture has
// really been created with it. That texture is a test and is released at once.
void ProbeNullTarget(platform::GraphicsSystem* system, platform::GraphicsDevice* device)
{
    if (!Accepts(system, platform::kUsageRenderTarget, platform::kResourceSurface, kFormatNull))
        return;
    platform::GraphicsTexture* texture = nullptr;
    if (device->CreateTexture(2, 2, 1, 0, kFormatNull, platform::kPoolDefault, &texture) == kDeviceOk)
    {
        gGpuCapabilities.nullTargetFormat = kFormatNull;
        texture->Release();
    }
}

// INTZ replaces a format recorded earlier, while DF24 is a fallback taken when none is recorded.
// INTZ is asked for as a surface and DF24 as a texture, so the two checks are not interchangeable.
void ProbeReadableDepth(platform::GraphicsSystem* system)
{
    if (AcceptsDepthSurface(system, kFormatIntz))
        gGpuCapabilities.depthTextureFormat = kFormatIntz;
    else if (gGpuCapabilities.depthTextureFormat == 0 && AcceptsDepthTexture(system, kFormatDf24))
        gGpuCapabilities.depthTextureFormat = kFormatDf24;
}

// D24S8 wins whenever the device takes it as a depth texture. DF16 is tried if the caller allows
// it and no shadow format is set yet.
void ProbeShadowFormat(platform::GraphicsSystem* system, bool tryDf16)
{
    if (AcceptsDepthTexture(system, kFormatD24S8))
        gGpuCapabilities.shadowDepthFormat = kFormatD24S8;
    else if (tryDf16 && gGpuCapabilities.shadowDepthFormat == 0 && AcceptsDepthTexture(system, kFormatDf16))
        gGpuCapabilities.shadowDepthFormat = kFormatDf16;
}

// Goes through DirectDraw: finds the display device on the adapter's monitor, opens it and reads
// the total of its local video memory. The library is loaded at run time, so a missing library or
// entry point gives 0 and not a failed program start. The caller treats 0 like a small card.
uint32_t QueryLocalVideoMemoryMB(platform::GraphicsSystem* system)
{
    const uintptr_t monitor = system->GetAdapterMonitor(gGpuCapabilities.adapter);
    platform::LibraryHandle library = platform::LoadSystemLibrary("ddraw.dll");
    if (library == nullptr)
        return 0;
    uint32_t megabytes = 0;
    DirectDrawDeviceSearch search;
    std::memset(&search, 0, sizeof search);
    search.monitor = monitor;
    if (auto enumerate = reinterpret_cast<platform::DisplayEnumerateEntry>(
            platform::FindLibraryEntry(library, "DirectDrawEnumerateExA")))
        enumerate(&MatchDirectDrawDeviceToMonitor, &search, platform::kEnumerateAttachedSecondaryDevices);
    if (auto create = reinterpret_cast<platform::DisplayCreateEntry>(
            platform::FindLibraryEntry(library, "DirectDrawCreate")))
    {
        platform::DisplayMemoryObject* display = nullptr;
        if (create(&search.guid, &display, nullptr) == kDeviceOk && display != nullptr)
        {
            platform::DisplayMemoryObject* newest = nullptr;
            if (display->QueryNewestInterface(&newest) == kDeviceOk && newest != nullptr)
            {
                uint32_t total = 0, available = 0;
                // The total is in bytes, and the shift makes it whole megabytes: 536870912 >> 20 =
                // 512. The available amount is received but not used.
                if (newest->GetAvailableVideoMemory(platform::kVideoMemoryLocal, &total, &available) ==
                    kDeviceOk)
                    megabytes = total >> 20;
                newest->Release();
            }
            display->Release();
        }
    }
    // Unloading comes last because the objects released above run code that lives in this library.
    platform::FreeSystemLibrary(library);
    return megabytes;
}

// The format must take exactly one unsigned value, the error code. A sink that is null, has no
// text or has no room is skipped, and a message too long for it is cut short but still terminated.
void WriteSink(DeviceInfoSink* sink, const char* format, int32_t result)
{
    if (sink == nullptr || sink->text == nullptr || sink->capacity == 0)
        return;
    std::snprintf(sink->text, sink->capacity, format, uint32_t(result));
}

void AddRefresh(AdapterModeRecord& record, uint32_t refresh)
{
    // The first rate seeds both extremes. Starting the minimum from the zeroed record would keep
    // it at 0 for good.
    if (record.refreshCount == 0)
    {
        record.highestRefresh = record.lowestRefresh = refresh;
        record.refresh[0] = refresh;
        record.refreshCount = 1;
        return;
    }
    // A seventeenth rate is left out of the highest and lowest values as well as out of the list.
    if (record.refreshCount >= 16)
        return;
    record.highestRefresh = std::max(record.highestRefresh, refresh);
    record.lowestRefresh = std::min(record.lowestRefresh, refresh);
    record.refresh[record.refreshCount++] = refresh;
}

// Groups the adapter's modes by width, height and format, with one record per group that gathers
// its refresh rates. Modes the system fails to describe are passed over. It relies on
// info->adapter being set and on a mode count that starts at 0.
void RecordAdapterModes(DeviceInfo* info, platform::GraphicsSystem* system)
{
    static const uint32_t formats[] = {23, 24, 26, 30, 21, 22};
    for (uint32_t format : formats)
    {
        const uint32_t n = system->GetAdapterModeCount(info->adapter, format);
        for (uint32_t i = 0; i < n; ++i)
        {
            platform::GraphicsDisplayMode mode{};
            if (system->EnumAdapterModes(info->adapter, format, i, &mode) != kDeviceOk)
                continue;
            AdapterModeRecord* slot = nullptr;
            for (uint32_t s = 0; s < info->modeCount; ++s)
            {
                AdapterModeRecord& r = info->modes[s];
                if (r.width == mode.width && r.height == mode.height && r.format == mode.format)
                    slot = &r;
            }
            if (slot == nullptr)
            {
                // Skips this mode but keeps looping, because a later mode may belong to a record
                // that already exists and can still add its refresh rate.
                if (info->modeCount >= kAdapterModeSlots)
                    continue;
                slot = &info->modes[info->modeCount++];
                slot->valid = 1;
                slot->width = mode.width;
                slot->height = mode.height;
                slot->format = mode.format;
            }
            AddRefresh(*slot, mode.refresh);
        }
    }
}

// Slot i of the result answers for entry i of kProbeFormats: it holds the format when accepted and
// keeps its 0 otherwise. The check is made against the current display mode, so that must be read
// first.
void RecordTextureFormats(DeviceInfo* info, platform::GraphicsSystem* system)
{
    for (uint32_t i = 0; i < kProbeFormatCount; ++i)
    {
        const uint32_t format = kProbeFormats[i];
        if (format != 0 && system->CheckDeviceFormat(info->adapter, kDeviceTypeHal, info->currentMode.format,
                                                     0, platform::kResourceTexture, format) == kDeviceOk)
            info->textureFormats[i] = format;
    }
}

// An inclusive range of combined ids, vendor in the high half and device in the low half, with the
// letter of the case in ApplyDeviceQuirks that handles it.
struct QuirkRange
{
    uint32_t first;
    uint32_t last;
    char effect;
};

// Explicit ids first, in table order; ranges only for ids no explicit entry names.
const QuirkRange kQuirkIds[] = {
    {0x10025144, 0x10025144, 'A'}, {0x10025157, 0x10025157, 'a'}, // 'a' is A+C
    {0x10024742, 0x10024742, 'B'}, {0x10024744, 0x10024744, 'B'}, {0x10024749, 0x10024749, 'B'},
    {0x10024C42, 0x10024C42, 'B'}, {0x10024C44, 0x10024C44, 'B'}, {0x10024C47, 0x10024C47, 'B'},
    {0x10024C49, 0x10024C49, 'B'}, {0x10024C57, 0x10024C57, 'C'}, {0x10390330, 0x10390330, 'C'},
    {0x104A0010, 0x104A0010, 'C'}, {0x10DE0171, 0x10DE0171, 'C'}, {0x1033002A, 0x1033002A, 'D'},
    {0x10330046, 0x10330046, 'D'}, {0x104C3D07, 0x104C3D07, 'E'}, {0x3D3D0009, 0x3D3D0009, 'E'},
    {0x121A0001, 0x121A0001, 'F'}, {0x10DE0020, 0x10DE0020, 'G'}, {0x121A0002, 0x121A0002, 'G'},
    {0x3D3D000A, 0x3D3D000A, 'G'}, {0x003D00D1, 0x003D00D1, 'H'}, {0x110B0004, 0x110B0004, 'H'},
    {0x53335631, 0x53335631, 'H'}, {0x5333883D, 0x5333883D, 'H'}, {0x53338A01, 0x53338A01, 'H'},
    {0x80867800, 0x80867800, 'H'}, {0x53338A22, 0x53338A22, 'I'}, {0x53338A20, 0x53338A20, 'i'}, // 'i' is I'
    {0x53338A21, 0x53338A21, 'i'}, {0x53339102, 0x53339102, 'J'}, {0x12D20018, 0x12D20018, 'K'},
    {0x12D20019, 0x12D20019, 'K'}, {0x102B0520, 0x102B0520, '-'}, {0x102B0521, 0x102B0521, '-'},
    {0x10396326, 0x10396326, '-'}, {0x121A0003, 0x121A0003, '-'}, {0x121A0004, 0x121A0004, '-'},
    {0x121A0005, 0x121A0005, '-'},
};
const QuirkRange kQuirkRanges[] = {
    {0x1002474D, 0x10024751, 'B'}, {0x10024C49, 0x10024C53, 'B'}, {0x10DE0028, 0x10DE002F, 'G'},
    {0x10DE0100, 0x10DE0103, '-'}, {0x10025041, 0x100250FE, 'L'}, {0x10025241, 0x100252FE, 'L'},
    {0x10025341, 0x100253FE, 'L'},
};

// Returns the letter for a combined id, trying single ids before ranges. For example 0x100250A0
// has no entry of its own but lies within 0x10025041 to 0x100250FE, so it gives 'L'. An unlisted
// id gives 0; both 0 and '-' reach the default case and change nothing there.
char QuirkEffect(uint32_t id)
{
    for (const QuirkRange& q : kQuirkIds)
        if (q.first == id)
            return q.effect;
    for (const QuirkRange& q : kQuirkRanges)
        if (id >= q.first && id <= q.last)
            return q.effect;
    return 0;
}

constexpr uint32_t kRasterCapsWFog = 0x100000;
constexpr uint32_t kRasterCapsTableFog = 0x100;
// Direct3D puts 0xFFFF above the major and minor bytes of a pixel shader version, so this reads as
// version 0.0.
constexpr uint32_t kNoPixelShaders = 0xFFFF0000u;
} // namespace

// The order is part of the contract: DeviceInfo::textureFormats uses the same indices, so moving
// an entry moves its answer too.
const uint32_t kProbeFormats[kProbeFormatCount] = {
    20,
    21,
    22,
    23,
    24,
    25,
    26,
    27,
    28,
    29,
    30,
    31,
    32,
    33,
    34,
    35,
    36,
    40,
    41,
    50,
    51,
    52,
    60,
    61,
    62,
    63,
    64,
    67,
    FourCC('U', 'Y', 'V', 'Y'),
    FourCC('R', 'G', 'B', 'G'),
    FourCC('Y', 'U', 'Y', '2'),
    FourCC('G', 'R', 'G', 'B'),
    FourCC('D', 'X', 'T', '1'),
    FourCC('D', 'X', 'T', '2'),
    FourCC('D', 'X', 'T', '3'),
    FourCC('D', 'X', 'T', '4'),
    FourCC('D', 'X', 'T', '5'),
    70,
    71,
    73,
    75,
    77,
    79,
    80,
    82,
    83,
    81,
    100,
    101,
    102,
    110,
    FourCC('M', 'E', 'T', '1'),
    111,
    112,
    113,
    114,
    115,
    116,
    117,
};

DeviceInfo* gDeviceInfo = &g_deviceInfo;
// UpdateDeviceInfo calls this once the record is complete; null leaves the record as the device
// reported it.
DeviceInfoHook deviceInfoHook = &ApplyDeviceQuirks;

// Lowers or clears capabilities in the record and sets flags for particular cards. It edits the
// record and leaves the device alone, so it has effect for code that reads the record. The ids and
// caps must be filled in before the call.
void ApplyDeviceQuirks(DeviceInfo* info)
{
    platform::GraphicsCaps& caps = info->caps;
    // The flag is 0 when both blend bits are present and 1 when either is missing. Cases D and K
    // force it to 1 whatever the caps say, so this has to run before the switch.
    info->quirk348 = (caps.sourceBlendCaps & 0x10) && (caps.destinationBlendCaps & 0x2) ? 0 : 1;
    if (info->vendorId == kVendorNvidia && info->deviceId >= 0x100)
        info->quirk356 = 1;
    switch (QuirkEffect(info->combinedId))
    {
    case 'A':
        caps.rasterCaps &= ~(kRasterCapsWFog | kRasterCapsTableFog);
        break;
    case 'a':
        caps.rasterCaps &= ~(kRasterCapsWFog | kRasterCapsTableFog);
        caps.pixelShaderVersion = kNoPixelShaders;
        break;
    case 'B':
        caps.rasterCaps &= ~kRasterCapsWFog;
        caps.maxSimultaneousTextures = 1;
        break;
    case 'C':
        caps.pixelShaderVersion = kNoPixelShaders;
        break;
    case 'D':
        caps.maxSimultaneousTextures = 1;
        info->quirk348 = 1;
        break;
    case 'E':
        caps.rasterCaps &= ~kRasterCapsWFog;
        caps.maxSimultaneousTextures = 1;
        info->quirk352 = 1;
        break;
    case 'F':
        caps.maxSimultaneousTextures = 1;
        info->quirk332 = 1;
        break;
    case 'G':
        info->quirk332 = 1;
        break;
    case 'H':
        caps.maxSimultaneousTextures = 1;
        break;
    case 'I':
        info->quirk336 = info->quirk332 = 1;
        break;
    case 'i':
        info->quirk340 = 0;
        info->quirk336 = info->quirk332 = 1;
        break;
    case 'J':
        caps.pixelShaderVersion = kNoPixelShaders;
        caps.guardBandLeft = caps.guardBandTop = caps.guardBandRight = caps.guardBandBottom = 0.0f;
        info->quirk336 = info->quirk332 = 1;
        break;
    case 'K':
        caps.maxSimultaneousTextures = 1;
        info->quirk348 = info->quirk352 = 1;
        caps.rasterCaps &= ~kRasterCapsWFog;
        break;
    case 'L':
        caps.rasterCaps &= ~kRasterCapsWFog;
        break;
    default:
        break;
    }
}

void StopJobSystem()
{
    StopJobManagers(Ot::Jobs::GetMainJobManager(), Ot::Jobs::GetSecondJobManager());
}

// Fills gGpuCapabilities from the current device. Without a device or its Direct3D object it
// returns early, with the config and adapter stored but setupDone untouched. The order matters:
// the adapter is stored before the probes that read it, and video memory is measured before the
// shadow level that depends on it.
void SetupGraphicsDevice(ConfigFile* config, uint8_t forceAniso, uint32_t adapter)
{
    GpuCapabilities& caps = gGpuCapabilities;
    caps.config = config;
    caps.adapter = adapter;
    platform::GraphicsDevice* device = GetGraphicsDevice();
    platform::GraphicsSystem* system = nullptr;
    if (device == nullptr || device->GetDirect3D(&system) != kDeviceOk || system == nullptr)
        return;
    platform::GraphicsAdapterIdentifier id{};
    system->GetAdapterIdentifier(adapter, 0, &id);

    switch (id.vendorId)
    {
    case kVendorNvidia:
        caps.vendor = kGpuVendorNvidia;
        ProbeNullTarget(system, device);
        if (AcceptsDepthTexture(system, kFormatD24S8))
            caps.shadowDepthFormat = kFormatD24S8;
        // Nvidia drivers announce alpha to coverage by accepting this special format, which is not
        // meant for a real surface.
        if (Accepts(system, 0, platform::kResourceSurface, kFormatAtoc))
            caps.alphaToCoverage = 1;
        if (AcceptsDepthSurface(system, kFormatRawz))
            caps.depthTextureFormat = kFormatRawz;
        // Tested after RAWZ so that INTZ wins on a card that accepts both.
        if (AcceptsDepthSurface(system, kFormatIntz))
            caps.depthTextureFormat = kFormatIntz;
        break;
    case kVendorAti:
    case kVendorIntel:
        // Intel shares the format probes below but not these settings, which are made from the
        // vendor id alone.
        if (id.vendorId == kVendorAti)
        {
            caps.vendor = kGpuVendorAti;
            caps.alphaToCoverage = 1;
            caps.isAti = 1;
        }
        ProbeReadableDepth(system);
        ProbeNullTarget(system, device);
        ProbeShadowFormat(system, true);
        break;
    default:
        // An adapter that names no known vendor is asked what it can do: a readable depth
        // format and a colour-less target are taken by the formats the device accepts, not by
        // whose device it is.
        ProbeReadableDepth(system);
        ProbeNullTarget(system, device);
        break;
    }

    platform::GraphicsCaps deviceCaps{};
    device->GetDeviceCaps(&deviceCaps);
    // The major version is the second byte: 0xFFFF0300 gives 3 and passes, 0xFFFF0200 gives 2 and
    // ends the program.
    if (((deviceCaps.pixelShaderVersion & 0xFF00) >> 8) < 3)
    {
        platform::ShowMessageBox(nullptr, kShaderModelErrorText, kShaderModelErrorCaption,
                                 platform::MB_ICONERROR | platform::MB_SYSTEMMODAL |
                                     platform::MB_SETFOREGROUND | platform::MB_TOPMOST);
        system->Release();
        // The job managers are stopped before std::exit, which destroys static objects that
        // running jobs might still use.
        StopJobSystem();
        std::exit(kShaderModelExitCode);
    }
    caps.anisotropicMagnify = (deviceCaps.textureFilterCaps & platform::kFilterCapsMagAnisotropic) ? 1 : 0;
    caps.fullscreenGamma = (deviceCaps.caps2 & platform::kCaps2FullScreenGamma) ? 1 : 0;
    // The smaller side is kept, so a square texture of this size fits both limits.
    caps.maxTextureSize = std::min(deviceCaps.maxTextureWidth, deviceCaps.maxTextureHeight);

    caps.videoMemoryMB = QueryLocalVideoMemoryMB(system);

    // GetDirect3D handed out a counted reference, and this gives it back once the last query
    // through it is done.
    system->Release();
    caps.forceAniso = forceAniso;

    // A level of -1 stands for no choice yet. Cards with up to 256 MB, and those whose memory
    // could not be read and count as 0, get level 1; larger ones get 2. The pending values must be
    // set before the apply call, whose two results are not used here.
    if (config != nullptr && config->shadowMapLevel == -1)
    {
        config->deviceResetNeeded = true;
        config->resourcesNeedReloading = true;
        config->displayChangePending = true;
        config->pendingShadowMapLevel = caps.videoMemoryMB <= 256 ? 1 : 2;
        bool reset = false, reload = false;
        config->ApplyPendingDisplaySettings(reset, reload);
    }
    caps.setupDone = 1;
}

// RAWZ gives 2 and anything else 1, including no depth texture format at all.
uint32_t GetDepthTextureVariant()
{
    return gGpuCapabilities.depthTextureFormat == kFormatRawz ? 2 : 1;
}

// Combines three shadow levels with three format groups into an index from 0 to 8. Level 0 starts
// at 0, level 3 at 2 and other levels, or no config, at 1; INTZ and DF24 add 3 and RAWZ adds 6.
// Level 3 with INTZ is 2 + 3 = 5.
uint32_t GetDepthTechniqueIndex()
{
    const int32_t level = gGpuCapabilities.config != nullptr ? gGpuCapabilities.config->shadowMapLevel : -1;
    const uint32_t base = level == 0 ? 0 : level == 3 ? 2 : 1;
    const uint32_t format = gGpuCapabilities.depthTextureFormat;
    const uint32_t add = format == kFormatIntz || format == kFormatDf24 ? 3 : format == kFormatRawz ? 6 : 0;
    return base + add;
}

// Rebuilds the list with one entry per screen size of at least 800 x 600, keeping a single refresh
// rate for each. A first pass over the sorted modes counts the sizes to allocate, and a second
// fills them in. Without a system object, or when nothing qualifies, the list ends up null with a
// count of 0.
void BuildDisplayModeList()
{
    GpuCapabilities& caps = gGpuCapabilities;
    platform::GraphicsSystem* system = GetDeviceGlobals().system;
    std::vector<platform::GraphicsDisplayMode> modes;
    if (system != nullptr)
    {
        const uint32_t n = system->GetAdapterModeCount(caps.adapter, kFormatX8R8G8B8);
        modes.resize(n);
        // A mode that cannot be read becomes all zeros, which the minimum size below then rejects.
        for (uint32_t i = 0; i < n; ++i)
            if (system->EnumAdapterModes(caps.adapter, kFormatX8R8G8B8, i, &modes[i]) != kDeviceOk)
                modes[i] = platform::GraphicsDisplayMode{};
    }
    uint32_t distinct = 0;
    // The count compares neighbours, so modes of equal size have to stand side by side.
    std::sort(modes.begin(), modes.end(), CompareDisplayModes);
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].width >= 800 && modes[i].height >= 600 &&
            (i == 0 || modes[i].width != modes[i - 1].width || modes[i].height != modes[i - 1].height))
            ++distinct;
    // The old list goes first, so the function can be called again. Allocation uses calloc because
    // this call and ResetGpuCapabilities release the list with free.
    std::free(caps.displayModes);
    caps.displayModes = distinct != 0
                            ? static_cast<DisplayModeEntry*>(std::calloc(distinct, sizeof(DisplayModeEntry)))
                            : nullptr;
    // Cleared before the null check so that a failed allocation does not leave an old count beside
    // a null list.
    caps.displayModeCount = 0;
    if (caps.displayModes == nullptr)
        return;
    for (const platform::GraphicsDisplayMode& m : modes)
    {
        DisplayModeEntry* found = nullptr;
        for (uint32_t i = 0; i < caps.displayModeCount; ++i)
            if (caps.displayModes[i].width == m.width && caps.displayModes[i].height == m.height)
                found = &caps.displayModes[i];
        if (found != nullptr)
        {
            // Prefers 60 Hz and otherwise the highest rate: 75, 60, 85 ends at 60, while 59, 75
            // ends at 75. Once 60 is stored it stays.
            if (found->refresh != 60 && (m.refresh == 60 || m.refresh > found->refresh))
                found->refresh = m.refresh;
        }
        else if (m.width >= 800 && m.height >= 600 && caps.displayModeCount < distinct)
        {
            caps.displayModes[caps.displayModeCount] =
                DisplayModeEntry{caps.displayModeCount, m.width, m.height, m.refresh};
            ++caps.displayModeCount;
        }
    }
}

// Returns true when the requested size and refresh rate are in the list. In other cases it
// overwrites the three values with the mode to use and returns false, so the caller must read them
// back. A listed size with another rate changes the rate alone.
bool SelectDisplayMode(uint32_t* width, uint32_t* height, uint32_t* refresh)
{
    const GpuCapabilities& caps = gGpuCapabilities;
    for (uint32_t i = 0; i < caps.displayModeCount; ++i)
    {
        const DisplayModeEntry& e = caps.displayModes[i];
        if (e.width == *width && e.height == *height)
        {
            if (e.refresh == *refresh)
                return true;
            *refresh = e.refresh;
            return false;
        }
    }
    *width = std::clamp(*width, 800u, 2560u);
    *height = std::clamp(*height, 600u, 1500u);
    // Looks from the end for an entry no wider than asked, then on toward the start for one that
    // is low enough too. With 1024 x 768, 1280 x 720 and 1280 x 1024 listed, a request for 1300 x
    // 800 passes over the last entry and takes 1280 x 720. The inner loop tests height alone, so
    // it counts on earlier entries being no wider.
    for (int32_t i = int32_t(caps.displayModeCount) - 1; i >= 0; --i)
    {
        if (caps.displayModes[i].width > *width)
            continue;
        for (int32_t j = i; j >= 0; --j)
        {
            const DisplayModeEntry& e = caps.displayModes[j];
            if (e.height <= *height)
            {
                *width = e.width;
                *height = e.height;
                *refresh = e.refresh;
                return false;
            }
        }
        // The inner loop has already tried the remaining entries, so going on would repeat them.
        break;
    }
    *width = 800;
    *height = 600;
    *refresh = 0;
    // The refresh rate stays 0 when the list has no 800 x 600 entry, as with an empty list.
    for (uint32_t i = 0; i < caps.displayModeCount; ++i)
        if (caps.displayModes[i].width == 800 && caps.displayModes[i].height == 600)
            *refresh = caps.displayModes[i].refresh;
    return false;
}

// Fills the record from the device in steps, and a step that fails with a Direct3D error writes
// its code to the sink and returns false. The record may then be half filled with valid still 0,
// which is why UpdateDeviceInfo wipes it.
bool BuildDeviceInfo(platform::GraphicsDevice* device, DeviceInfoSink* sink)
{
    DeviceInfo* info = gDeviceInfo;
    std::memset(info, 0, sizeof *info);
    if (device == nullptr)
    {
        if (sink != nullptr && sink->text != nullptr && sink->capacity != 0)
            std::snprintf(sink->text, sink->capacity, "%s", "pDevice is NULL\n");
        return false;
    }
    platform::GraphicsSystem* system = nullptr;
    int32_t r = device->GetDirect3D(&system);
    if (r != kDeviceOk || system == nullptr)
    {
        WriteSink(sink, "IDirect3DDevice9_GetDirect3D failed: err = 0x%x\n", r);
        return false;
    }
    // Gives the system reference back on each return below, whether it succeeds or fails.
    struct Release
    {
        platform::GraphicsSystem* s;
        ~Release() { s->Release(); }
    } release{system};
    platform::GraphicsCreationParameters creation{};
    r = device->GetCreationParameters(&creation);
    if (r != kDeviceOk)
    {
        WriteSink(sink, "IDirect3DDevice9_GetCreationParameters failed: err = 0x%x\n", r);
        return false;
    }
    info->adapter = creation.adapter;
    platform::GraphicsAdapterIdentifier id{};
    r = system->GetAdapterIdentifier(creation.adapter, 0, &id);
    if (r != kDeviceOk)
    {
        WriteSink(sink, "IDirect3D9_GetAdapterIdentifier failed: err = 0x%x\n", r);
        return false;
    }
    info->vendorId = id.vendorId;
    info->deviceId = id.deviceId;
    // Vendor 0x10DE with device 0x0171 becomes 0x10DE0171, the form the quirk tables are written
    // in.
    info->combinedId = (id.vendorId << 16) | (id.deviceId & 0xFFFF);
    info->driverVersionLow = id.driverVersionLow;
    info->driverVersionHigh = id.driverVersionHigh;
    std::snprintf(info->description, sizeof info->description, "%s", id.description);
    RecordAdapterModes(info, system);
    // Has to come before the texture formats, which are checked against this mode's format.
    device->GetDisplayMode(0, &info->currentMode);
    RecordTextureFormats(info, system);
    r = device->GetDeviceCaps(&info->caps);
    if (r != kDeviceOk)
    {
        WriteSink(sink, "IDirect3DDevice9_GetDeviceCaps failed: err = 0x%x\n", r);
        return false;
    }
    info->valid = 1;
    return true;
}

// When the version cannot be read the fields keep the zeros BuildDeviceInfo gave them, and the
// device record still counts as good.
void RecordOsVersion(DeviceInfo* info)
{
    platform::OsVersion version{};
    if (!platform::GetOsVersion(&version))
        return;
    info->osMajor = version.major;
    info->osMinor = version.minor;
    info->osBuild = version.build;
    info->osPlatform = version.platformId;
    info->servicePackMajor = version.servicePackMajor;
    info->servicePackMinor = version.servicePackMinor;
    std::memcpy(info->servicePack, version.servicePack, sizeof info->servicePack);
    // The copy takes a fixed number of bytes and may fill the whole array, so the last one is
    // forced to end the string.
    info->servicePack[sizeof info->servicePack - 1] = 0;
}

// Rebuilds the whole record on each call. The hook runs last because it adjusts caps and ids that
// must already be there. A failed build leaves the record all zero and skips the hook.
bool UpdateDeviceInfo(DeviceInfoSink* sink)
{
    if (!BuildDeviceInfo(GetGraphicsDevice(), sink))
    {
        std::memset(gDeviceInfo, 0, sizeof(DeviceInfo));
        return false;
    }
    RecordOsVersion(gDeviceInfo);
    if (deviceInfoHook != nullptr)
        deviceInfoHook(gDeviceInfo);
    return true;
}

// The mode list is freed before the assignment, which would otherwise lose the one pointer to it.
// The other fields return to their defaults, so SetupGraphicsDevice and BuildDisplayModeList have
// to run again before the values mean anything.
void ResetGpuCapabilities()
{
    std::free(gGpuCapabilities.displayModes);
    gGpuCapabilities = GpuCapabilities{};
}
