#pragma once
// The desktop's sound card behind the sound device: an SDL audio device consumes the looping
// ring of the playing secondary buffer on SDL's audio thread, so the play cursor is where the
// card really is. Only SDL's audio subsystem is started, so it works with the headless window as
// well as with the desktop window.
#include <atomic>
#include <cstdint>
#include <string>

#include <SDL.h>

#include "platform/sound_device.h"

namespace desktop
{
// What the default playback device says of itself.
struct SdlPlaybackDevice
{
    std::string name;
    int channels = 0; // 0: the driver does not say
};

class SdlSoundOutput final : public platform::SoundOutput
{
public:
    // Device changes (a playback device added or removed) are reported to onDeviceChange.
    explicit SdlSoundOutput(void (*onDeviceChange)());
    ~SdlSoundOutput() override;

    bool LookupDefault(platform::SoundDeviceIdentity* out) override;
    bool Open(const platform::SoundFormat& format, const uint8_t* ring, uint32_t ringBytes) override;
    bool Start() override;
    void Stop() override;
    void Close() override;
    bool FramesConsumed(uint64_t* frames) override;
    uint32_t HeldFrames() override;
    void Written(uint32_t firstFrame, uint32_t frames) override;
    void Pump() override;

    // A playback device added or removed; the bridge's pump hands them on as well.
    void OnDeviceEvent(const SDL_AudioDeviceEvent& event);
    // SDL's audio thread asks for bytes; public so that tests can be the audio thread.
    void Fill(uint8_t* stream, int bytes);

    // Callbacks that read frames not written since the previous lap, over the whole run.
    uint64_t Underruns() const { return m_underruns.load(); }
    // The device open now (0: none) and the format SDL gave it.
    SDL_AudioDeviceID Device() const { return m_device.load(); }
    const SDL_AudioSpec& Obtained() const { return m_obtained; }
    // Prepares a ring for Fill without opening a device, as Open would with this device buffer.
    void OpenForTest(const platform::SoundFormat& format, const uint8_t* ring, uint32_t ringBytes,
                     uint32_t deviceFrames);
    // Prints the one "no output device" line, with SDL's reason, unless it was printed already.
    void ReportNoDevice(const char* reason);
    bool ReportedNoDevice() const { return m_reported; }

private:
    static void Callback(void* self, Uint8* stream, int bytes);
    void Prepare(const platform::SoundFormat& format, const uint8_t* ring, uint32_t ringBytes);

    void (*m_onDeviceChange)();
    std::atomic<SDL_AudioDeviceID> m_device{0}; // the pump reads it on the main thread
    SDL_AudioSpec m_obtained = {};
    const uint8_t* m_ring = nullptr;
    uint32_t m_ringFrames = 0;
    uint32_t m_frameBytes = 0;
    uint32_t m_deviceFrames = 0;
    const uint8_t* m_order = nullptr; // the SDL slot of each of the ring's channels; null: the same
    std::atomic<uint64_t> m_consumed{0};    // frames handed to SDL
    std::atomic<uint32_t> m_lastChunk{0};   // frames of the last callback
    std::atomic<uint64_t> m_lastCallback{0}; // sound clock (us) at the last callback
    std::atomic<uint64_t> m_written{0};     // one past the last frame the owner wrote
    std::atomic<uint64_t> m_underruns{0};
    std::atomic<bool> m_lost{false};
    bool m_reported = false;
};

// Starts SDL's audio subsystem and puts an SDL output in the sound device's place. When the
// subsystem does not start or there is no playback device, one line says so and the output
// stays in place without a device: the game runs silent. Device changes go to onDeviceChange.
SdlSoundOutput* StartSdlSoundOutput(void (*onDeviceChange)());
// Takes the output out again (its underruns go to the log) and stops SDL's audio subsystem; the
// buffers that played on it are released by then.
void StopSdlSoundOutput();
SdlSoundOutput* GetSdlSoundOutput();

// The device's identity: the first eight bytes of the guid are a 64-bit hash of its name
// (most significant byte first); SDL converts any rate from 8000 to 192000 Hz; mono and stereo
// always open, more channels as many as the device reports (0 reported counts as 8).
platform::SoundDeviceIdentity SdlDeviceIdentity(const SdlPlaybackDevice& device);
uint64_t SdlDeviceNameHash(const std::string& name);
// The SDL slot of each of the game's interleaved channels, for 1 to 8 channels; null when the
// count has no layout.
const uint8_t* SdlChannelSlots(uint32_t channels);
// The device buffer asked for: about 10 ms, a power of two in frames (512 at 48000 Hz).
uint16_t SdlDeviceBufferFrames(uint32_t rate);
// Copies frames of the ring from frame `from`, wrapping at its end, into out, placing each
// channel in its slot (slots null: as they are).
void CopyRingFrames(uint8_t* out, const uint8_t* ring, uint32_t ringFrames, uint32_t frameBytes, uint64_t from,
                    uint32_t frames, const uint8_t* slots, uint32_t channels);

// The default playback device: SDL's own answer, else the first playback device it lists; false
// with the reason when there is none.
bool FindSdlPlaybackDevice(SdlPlaybackDevice* out, std::string* reason);

// Tests stand in for SDL's answer about the default playback device; null asks SDL again.
void SetSdlPlaybackDeviceHook(bool (*hook)(SdlPlaybackDevice* out));
} // namespace desktop
