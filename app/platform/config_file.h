#pragma once
#include <cstdint>

#include "core/text/fixed_string.h"
#include "core/text/fixed_wide_string.h"

// The gamma ramp the settings hand to the graphics device: one 256-entry table per channel.
struct GammaRampTables
{
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

// What the settings need of the graphics device: whether its capabilities allow a full-screen
// gamma ramp, and the call that sets one on swap chain 0 without calibration. The device start
// fills this in; until then no ramp is set.
struct GammaRampDevice
{
    bool fullScreenGammaCapable = false;
    void (*setGammaRamp)(void* device, const GammaRampTables& ramp) = nullptr;
    void* device = nullptr;
};
GammaRampDevice& GetGammaRampDevice();

// The settings object: display, hardware, shadow, sound and webcam choices and their INI file.
// Width, height and shadow level come in two forms: the applied values the device runs with and
// the pending values read from the file or chosen in the options, which take effect on apply.
class ConfigFile
{
public:
    static constexpr uint32_t kPathCapacity = 260;
    static constexpr uint32_t kWebcamCapacity = 256;

    // The path is cut to 259 characters; an empty path means nothing is ever read or written.
    ConfigFile(const char* path, bool fileExists);
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    // Reads every key, keeping the current value of a key that is missing or out of range.
    // Does nothing while the file does not exist.
    void Load();
    // Writes the thirteen keys (the applied display values, not the pending ones). True only when
    // every write succeeded; false when there is no path. The file counts as existing only after
    // a save that wrote everything.
    bool Save();
    // Pending width, height and shadow level become the applied ones; the two change flags are
    // handed out and cleared, and so is the display-change-pending flag.
    void ApplyPendingDisplaySettings(bool& deviceResetNeeded, bool& resourcesNeedReloading);
    // Sets the device's gamma ramp for gamma g when it can take one; g is stored in every case.
    void SetGammaRamp(float gamma);

    // The ramp SetGammaRamp hands to the device for gamma g.
    static void BuildGammaRamp(float gamma, GammaRampTables& ramp);

    bool FileExists() const { return m_fileExists; }
    const char* GetPath() const { return m_path.GetText(); }

    // Settings, read and changed directly by the options and the graphics start.
    bool fullScreen = true; // window mode; not stored in the file
    bool forceAnisotropic = false;
    bool hiResTextures = false;
    bool resourcesNeedReloading = false;
    bool motionBlur = true;
    bool depthOfField = true;
    bool fitToVertical = true;
    int32_t adapterNumber = 0;
    int32_t width = 800;
    int32_t height = 600;
    int32_t shadowMapLevel = -1; // -1: not chosen
    int32_t shadowMapSize = 0;
    int32_t shadowMapSizeTimesThree = 0;
    float gamma = 1.15f;
    // 0 stereo, 1 5.1, 2 7.1.
    static constexpr int32_t kDefaultSpeakerSetup = 0;
    static constexpr int32_t kMaxSpeakerSetup = 2;
    int32_t speakerSetup = kDefaultSpeakerSetup;
    int32_t highQualityFilters = 0;
    FixedWideStringN<kWebcamCapacity> webcam;
    bool displayChangePending = false;
    // Set when the graphics start replaced the display size with a mode the adapter offers.
    bool settingsChanged = false;
    bool deviceResetNeeded = false;
    int32_t pendingWidth = 800;
    int32_t pendingHeight = 600;
    int32_t pendingShadowMapLevel = -1;

private:
    bool ReadBool(const char* section, const char* key, const char* defaultText) const;

    bool m_fileExists;
    // The file found at load is no settings file (random bytes, say): the next save writes it
    // anew instead of adding the settings after what it holds.
    bool m_rewriteWhole = false;
    FixedStringN<kPathCapacity> m_path;
};
