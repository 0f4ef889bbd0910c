// The game's settings file as the settings object reads it: the whole input is the file.
#include "app/platform/config_file.h"
#include "fuzz/fuzz_harness.h"

#include <cmath>

namespace
{
// The input is written to a scratch folder as a settings file, loaded, range-checked, applied,
// saved, and loaded again by a second object. Applying has to come before saving, because the
// round trip compares the applied size with what the second load finds pending. The folder is
// emptied at both ends so that one input's file cannot reach the next.
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::ScratchFolder& folder = dovfuzz::ScratchFolder::Get();
    folder.Empty();
    const std::string path = folder.Write("settings.ini", data, size);
    ConfigFile settings(path.c_str(), true);
    settings.Load();
    // What the device and the audio set-up are sized with stays in range.
    DOV_FUZZ_CHECK(settings.adapterNumber >= 0 && settings.speakerSetup >= 0);
    DOV_FUZZ_CHECK(settings.pendingWidth > 0 && settings.pendingHeight > 0);
    DOV_FUZZ_CHECK(settings.pendingShadowMapLevel >= -1 && settings.pendingShadowMapLevel <= 3);
    DOV_FUZZ_CHECK(std::isfinite(settings.gamma) && settings.gamma >= 0.0f && settings.gamma <= 3.0f);
    // Strictly less, which leaves room for a terminator within the capacity.
    DOV_FUZZ_CHECK(settings.webcam.GetLength() < ConfigFile::kWebcamCapacity);
    bool reset = false;
    bool reload = false;
    settings.ApplyPendingDisplaySettings(reset, reload);
    GammaRampTables ramp;
    ConfigFile::BuildGammaRamp(settings.gamma, ramp);
    settings.SetGammaRamp(settings.gamma);
    // What it saves it reads back.
    if (settings.Save())
    {
        ConfigFile again(path.c_str(), true);
        again.Load();
        // The second object has loaded but not applied, so its size is still in the pending
        // fields.
        DOV_FUZZ_CHECK(again.pendingWidth == settings.width && again.pendingHeight == settings.height);
        DOV_FUZZ_CHECK(again.motionBlur == settings.motionBlur &&
                       again.speakerSetup == settings.speakerSetup);
    }
    folder.Empty();
}

std::vector<std::string> Seeds()
{
    // The later two texts hold out-of-range values: a width of -5, a height beyond 32 bits, a
    // gamma of nan, and 1e400, which is too large for a double.
    return {
        "[Display]\nForceAniso=true\nHiResTextures=false\nMotionBlur=false\nWidth=1280\nHeight=720\n"
        "GammaRamp=1.300\nFitToVertical=true\n[Hardware]\nAdapterNumber=0\n[Settings]\nShadowMapLevel=2\n"
        "[Sound]\nSpeakerSetup=1\nHighQualFilters=1\nWebcam=cam\n",
        "[Display]\nWidth=-5\nHeight=99999999999\nGammaRamp=nan\n[Settings]\nShadowMapLevel=-8\n",
        "[Display]\nGammaRamp=1e400\n[Hardware]\nAdapterNumber=-1\n",
    };
}
} // namespace

DOV_FUZZ_HARNESS(settings_file, Run, Seeds)
