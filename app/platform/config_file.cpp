#include "app/platform/config_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/threads/thread.h"
#include "platform/debug_output.h"
#include "platform/profile_ini.h"

namespace
{
constexpr uint32_t kTextBuffer = 260;

const char* BoolText(bool value)
{
    return value ? "true" : "false";
}

bool WriteInt(const char* section, const char* key, int32_t value, const char* path)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return platform::WriteProfileString(section, key, text, path);
}
} // namespace

GammaRampDevice& GetGammaRampDevice()
{
    static GammaRampDevice device;
    return device;
}

ConfigFile::ConfigFile(const char* path, bool fileExists) : m_fileExists(fileExists)
{
    m_path.Append(path);
    highQualityFilters = GetProcessorCount() > 2 ? 1 : 0;
}

bool ConfigFile::ReadBool(const char* section, const char* key, const char* defaultText) const
{
    char text[kTextBuffer];
    platform::ReadProfileString(section, key, defaultText, text, sizeof text, GetPath());
    // Only the exact word counts: "TRUE" and "1" are false, as the file has always been read.
    return std::strcmp(text, "true") == 0;
}

void ConfigFile::Load()
{
    if (!m_fileExists)
        return;
    const char* path = GetPath();
    m_rewriteWhole = !platform::IsProfileFileClean(path);
    if (m_rewriteWhole)
    {
        char line[kPathCapacity + 96];
        std::snprintf(line, sizeof line, "[settings] \"%s\" is no settings file: the defaults are used and saved over it\n",
                      path);
        platform::DebugOutput(line);
    }
    forceAnisotropic = ReadBool("Display", "ForceAniso", "false");
    hiResTextures = ReadBool("Display", "HiResTextures", "false");
    motionBlur = ReadBool("Display", "MotionBlur", "true");
    depthOfField = ReadBool("Display", "DepthOfField", "true");
    fitToVertical = ReadBool("Display", "FitToVertical", "true");

    // These size buffers and index tables later on, so a value that cannot be right keeps the
    // one we have rather than reaching the device or the audio set-up.
    const int32_t adapter = platform::ReadProfileInt("Hardware", "AdapterNumber", adapterNumber, path);
    if (adapter >= 0)
        adapterNumber = adapter;
    const int32_t w = platform::ReadProfileInt("Display", "Width", width, path);
    if (w > 0)
        pendingWidth = w;
    const int32_t h = platform::ReadProfileInt("Display", "Height", height, path);
    if (h > 0)
        pendingHeight = h;

    const int32_t level = platform::ReadProfileInt("Settings", "ShadowMapLevel", shadowMapLevel, path);
    if (level != -1)
        pendingShadowMapLevel = level < 0 ? 0 : (level > 3 ? 3 : level);

    char text[kTextBuffer];
    char defaultGamma[32];
    std::snprintf(defaultGamma, sizeof defaultGamma, "%.3f", double(gamma));
    platform::ReadProfileString("Display", "GammaRamp", defaultGamma, text, sizeof text, path);
    const double g = std::atof(text);
    if (std::isfinite(g))
        gamma = float(g < 0.0 ? 0.0 : (g > 3.0 ? 3.0 : g));

    // Stereo, 5.1 or 7.1; anything else is the default, stereo.
    const int32_t speakers = platform::ReadProfileInt("Sound", "SpeakerSetup", speakerSetup, path);
    speakerSetup = speakers >= 0 && speakers <= kMaxSpeakerSetup ? speakers : kDefaultSpeakerSetup;
    highQualityFilters =
        platform::ReadProfileInt("Sound", "HighQualFilters", highQualityFilters, path) != 0 ? 1 : 0;

    // The device name is kept as UTF-8, so a name outside ASCII comes back as it was.
    char name[kWebcamCapacity * 3];
    platform::ReadProfileString("Settings", "Webcam", "", name, sizeof name, path);
    webcam.AssignUtf8(name);
}

bool ConfigFile::Save()
{
    const char* path = GetPath();
    if (path[0] == 0)
        return false;
    char text[kTextBuffer];
    bool ok = true;
    int firstError = 0;
    // The first failure says why: later writes of the same save mostly fail the same way, and
    // the log gets one line per save.
    auto note = [&](bool written)
    {
        if (!written && firstError == 0)
            firstError = errno != 0 ? errno : EIO;
        return written;
    };
    if (m_rewriteWhole)
    {
        ok &= note(platform::ClearProfileFile(path));
        if (ok)
            m_rewriteWhole = false;
    }
    // The order lays a new file out as Display, Hardware, Settings, Sound.
    ok &= note(platform::WriteProfileString("Display", "ForceAniso", BoolText(forceAnisotropic), path));
    ok &= note(platform::WriteProfileString("Display", "HiResTextures", BoolText(hiResTextures), path));
    ok &= note(platform::WriteProfileString("Display", "MotionBlur", BoolText(motionBlur), path));
    ok &= note(platform::WriteProfileString("Display", "DepthOfField", BoolText(depthOfField), path));
    ok &= note(platform::WriteProfileString("Display", "FitToVertical", BoolText(fitToVertical), path));
    ok &= note(WriteInt("Hardware", "AdapterNumber", adapterNumber, path));
    ok &= note(WriteInt("Display", "Width", width, path));
    ok &= note(WriteInt("Display", "Height", height, path));
    ok &= note(WriteInt("Settings", "ShadowMapLevel", shadowMapLevel, path));
    std::snprintf(text, sizeof text, "%.3f", double(gamma));
    ok &= note(platform::WriteProfileString("Display", "GammaRamp", text, path));
    ok &= note(WriteInt("Sound", "SpeakerSetup", speakerSetup, path));
    ok &= note(WriteInt("Sound", "HighQualFilters", highQualityFilters != 0 ? 1 : 0, path));
    char name[kWebcamCapacity * 3];
    webcam.ToUtf8(name, sizeof name);
    ok &= note(platform::WriteProfileString("Settings", "Webcam", name, path));
    // A file that is only partly written must not be taken for a complete one.
    if (ok)
        m_fileExists = true;
    else
    {
        char line[kPathCapacity + 160];
        std::snprintf(line, sizeof line, "[settings] could not save \"%s\": %s\n", path,
                      std::strerror(firstError != 0 ? firstError : EIO));
        platform::DebugOutput(line);
    }
    return ok;
}

void ConfigFile::ApplyPendingDisplaySettings(bool& deviceReset, bool& resourcesReload)
{
    width = pendingWidth;
    height = pendingHeight;
    shadowMapLevel = pendingShadowMapLevel;
    switch (shadowMapLevel)
    {
    case 1:
        shadowMapSize = 512;
        break;
    case 2:
        shadowMapSize = 1024;
        break;
    case 3:
        shadowMapSize = 2048;
        break;
    default:
        shadowMapSize = 2;
        break;
    }
    shadowMapSizeTimesThree = shadowMapSize * 3;
    deviceReset = deviceResetNeeded;
    resourcesReload = resourcesNeedReloading;
    deviceResetNeeded = false;
    resourcesNeedReloading = false;
    displayChangePending = false;
}

void ConfigFile::BuildGammaRamp(float g, GammaRampTables& ramp)
{
    for (int i = 0; i < 256; ++i)
    {
        double value = std::pow(double(i) / 255.0, double(g)) * 65535.0 + 0.5;
        // NaN fails both tests and ends at 0 rather than in an undefined conversion.
        if (!(value >= 0.0))
            value = 0.0;
        if (value > 65535.0)
            value = 65535.0;
        const uint16_t entry = uint16_t(value);
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = entry;
    }
}

void ConfigFile::SetGammaRamp(float g)
{
    GammaRampDevice& device = GetGammaRampDevice();
    if (device.fullScreenGammaCapable && device.setGammaRamp != nullptr)
    {
        GammaRampTables ramp;
        BuildGammaRamp(g, ramp);
        device.setGammaRamp(device.device, ramp);
    }
    gamma = g;
}
