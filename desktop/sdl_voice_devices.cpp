/*
 * Registers SDL's audio devices with the platform wave layer and picks the two that voice chat
 * uses. ParseVoiceChoice turns the option text into a pair of names, and StartSdlVoiceDevices
 * lists both sides, adds an SdlVoiceIo per name and looks the pair up. A failed lookup is undone
 * through StopSdlVoiceDevices. Samples then move through the SdlVoiceIo objects, which hold an SDL
 * device just between Open and Close.
 */
#include "desktop/sdl_voice_devices.h"

#include "platform/wave_audio.h"

#include <SDL.h>

#include <cstring>
#include <memory>
#include <vector>

namespace desktop
{
namespace
{
constexpr const char* kDefaultName = "default";

// One SDL device, opened while a wave stream is open on it; name empty for the default one.
class SdlVoiceIo final : public platform::WaveDeviceIo
{
public:
    SdlVoiceIo(std::string name, bool capture) : m_name(std::move(name)), m_capture(capture) {}
    ~SdlVoiceIo() override { Close(); }

    bool Open() override
    {
        // The zeroed spec leaves the callback null, which puts SDL in queue mode; Read and Write
        // depend on that.
        SDL_AudioSpec want;
        std::memset(&want, 0, sizeof want);
        want.freq = 11025;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 256;
        SDL_AudioSpec have;
        // The final 0 allows no format changes, so SDL converts and the two-byte mono sample size
        // used below holds.
        m_device = SDL_OpenAudioDevice(m_name.empty() ? nullptr : m_name.c_str(), m_capture ? 1 : 0, &want, &have, 0);
        if (m_device == 0)
            return false;
        // SDL opens a device paused; without this nothing would be captured or played.
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }
    void Close() override
    {
        if (m_device != 0)
            SDL_CloseAudioDevice(m_device);
        // Zero marks the device closed, so the destructor may follow an explicit Close.
        m_device = 0;
    }
    uint32_t Read(int16_t* samples, uint32_t count) override
    {
        if (m_device == 0)
            return 0;
        // SDL counts bytes: 220 samples ask for 440, and if 300 are queued the caller gets 150
        // samples.
        return SDL_DequeueAudio(m_device, samples, count * 2) / 2;
    }
    void Write(const int16_t* samples, uint32_t count) override
    {
        if (m_device != 0)
            SDL_QueueAudio(m_device, samples, count * 2);
    }

private:
    std::string m_name;
    bool m_capture;
    SDL_AudioDeviceID m_device = 0;
};

bool g_up = false;

// Every device SDL lists on a side, "default" first.
std::vector<std::string> Listed(bool capture)
{
    std::vector<std::string> names{kDefaultName};
    const int count = SDL_GetNumAudioDevices(capture ? 1 : 0);
    // A count of -1, SDL's "cannot tell", skips the loop and leaves just "default".
    for (int i = 0; i < count; ++i)
    {
        const char* name = SDL_GetAudioDeviceName(i, capture ? 1 : 0);
        if (name != nullptr && std::strcmp(name, kDefaultName) != 0)
            names.emplace_back(name);
    }
    return names;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text;
}
} // namespace

bool ParseVoiceChoice(const char* text, VoiceChoice& out)
{
    if (text == nullptr || text[0] == 0)
        return false;
    const std::string value = text;
    if (value == kDefaultName)
    {
        out = {kDefaultName, kDefaultName};
        return true;
    }
    // Exactly one bar is accepted; on a refusal out keeps its old contents.
    const size_t bar = value.find('|');
    if (bar == std::string::npos || value.find('|', bar + 1) != std::string::npos)
        return false;
    out.input = bar == 0 ? kDefaultName : value.substr(0, bar);
    // In "USB Mic|" the bar is at 7 and the size is 8, so the output side is empty and becomes
    // "default".
    out.output = bar + 1 == value.size() ? kDefaultName : value.substr(bar + 1);
    return true;
}

bool StartSdlVoiceDevices(const VoiceChoice& choice, std::string& error)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        error = std::string("SDL audio cannot start (") + SDL_GetError() + ")";
        return false;
    }
    // Set before the lookup, so that a refused name still releases SDL's audio through
    // StopSdlVoiceDevices.
    g_up = true;
    const std::vector<std::string> inputs = Listed(true);
    const std::vector<std::string> outputs = Listed(false);
    for (const std::string& name : inputs)
        platform::WaveAddLiveInputDevice(name, std::make_shared<SdlVoiceIo>(name == kDefaultName ? "" : name, true));
    for (const std::string& name : outputs)
        platform::WaveAddLiveOutputDevice(name, std::make_shared<SdlVoiceIo>(name == kDefaultName ? "" : name, false));
    const int32_t input = platform::WaveFindInputDevice(choice.input);
    const int32_t output = platform::WaveFindOutputDevice(choice.output);
    if (input < 0 || output < 0)
    {
        error = input < 0 ? "no capture device \"" + choice.input + "\" (there are " + Joined(inputs) + ")"
                          : "no playback device \"" + choice.output + "\" (there are " + Joined(outputs) + ")";
        StopSdlVoiceDevices();
        return false;
    }
    platform::WaveChooseVoiceDevices(uint32_t(input), uint32_t(output));
    return true;
}

void StopSdlVoiceDevices()
{
    // Devices go first, so an SdlVoiceIo destroyed here closes its device while SDL's audio is
    // still up.
    platform::WaveRemoveAllDevices();
    if (g_up)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_up = false;
}
} // namespace desktop
