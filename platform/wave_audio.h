#pragma once
// Wave input and output for voice chat: numbered capture and playback devices with capability
// records, opened without callbacks and driven by polling their buffers. The process starts with
// no devices. A device is either simulated or live:
// - simulated devices are added by tests; capture plays back test samples (or silence), playback
//   goes nowhere or into a WAV file, and both move on only when WaveAdvance is called, so a test
//   decides how much audio has passed;
// - live devices carry a WaveDeviceIo (the desktop puts the machine's audio devices here): capture
//   fills the queued buffers with what the device has recorded whenever the stream is polled, and
//   a written buffer is handed to the device at once and is done.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
// Format flag: 11.025 kHz, mono, 16-bit.
constexpr uint32_t kWaveFormatVoice = 1u << 2;
constexpr int32_t kWaveOk = 0;
constexpr int32_t kWaveBadDevice = 2;
constexpr int32_t kWaveNoDriver = 6;
constexpr int32_t kWaveUnprepared = 34;
constexpr int32_t kWaveStillPlaying = 33;
constexpr int32_t kWaveBadFormat = 32;
constexpr uint32_t kWaveMapper = 0xFFFFFFFFu;
// Asks the mapper for the preferred voice-communication device.
constexpr uint32_t kWaveQueryPreferredVoice = 0x2017;

constexpr uint32_t kWaveHeaderDone = 0x01;
constexpr uint32_t kWaveHeaderPrepared = 0x02;
constexpr uint32_t kWaveHeaderInQueue = 0x10;

struct WaveInCaps
{
    uint16_t maker;
    uint16_t product;
    uint32_t driverVersion;
    char name[32];
    uint32_t formats;
    uint16_t channels;
    uint16_t reserved;
};
static_assert(sizeof(WaveInCaps) == 48);

struct WaveOutCaps
{
    uint16_t maker;
    uint16_t product;
    uint32_t driverVersion;
    char name[32];
    uint32_t formats;
    uint16_t channels;
    uint16_t reserved;
    uint32_t support;
};
static_assert(sizeof(WaveOutCaps) == 52);

struct WaveHeader
{
    uint8_t* data;
    uint32_t bufferLength;
    uint32_t bytesRecorded;
    uintptr_t user;
    uint32_t flags;
    uint32_t loops;
};
static_assert(sizeof(WaveHeader) == 32);

struct WavePcmFormat
{
    uint16_t tag; // 1 PCM
    uint16_t channels;
    uint32_t rate;
    uint32_t averageBytes;
    uint16_t blockAlign;
    uint16_t bits;
};

struct WaveStream;
using WaveHandle = WaveStream*;

// A machine's audio device under a live wave device, always 11.025 kHz mono 16-bit samples.
// Calls come under the wave layer's lock.
class WaveDeviceIo
{
public:
    virtual ~WaveDeviceIo() = default;
    // Opened by the first stream on the device, closed when that stream closes.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Capture: up to count samples already recorded; how many were taken.
    virtual uint32_t Read(int16_t* samples, uint32_t count) = 0;
    // Playback: samples to play after those handed over before.
    virtual void Write(const int16_t* samples, uint32_t count) = 0;
};

uint32_t WaveInDeviceCount();
int32_t WaveInCapabilities(uint32_t id, WaveInCaps* caps);
int32_t WaveInOpen(WaveHandle* handle, uint32_t id, const WavePcmFormat& format);
int32_t WaveInPrepare(WaveHandle handle, WaveHeader* header);
int32_t WaveInUnprepare(WaveHandle handle, WaveHeader* header);
// Queues a prepared buffer for capture; kWaveStillPlaying while it is queued and not yet done.
int32_t WaveInAddBuffer(WaveHandle handle, WaveHeader* header);
int32_t WaveInStart(WaveHandle handle);
int32_t WaveInStop(WaveHandle handle);
int32_t WaveInReset(WaveHandle handle);
int32_t WaveInClose(WaveHandle handle);
int32_t WaveInPosition(WaveHandle handle, uint32_t* bytes);
// kWaveQueryPreferredVoice on kWaveMapper: the preferred device id and 0 flags.
int32_t WaveInMessage(uint32_t id, uint32_t message, uint32_t* value, uint32_t* flags);

uint32_t WaveOutDeviceCount();
int32_t WaveOutCapabilities(uint32_t id, WaveOutCaps* caps);
int32_t WaveOutOpen(WaveHandle* handle, uint32_t id, const WavePcmFormat& format);
int32_t WaveOutPrepare(WaveHandle handle, WaveHeader* header);
int32_t WaveOutUnprepare(WaveHandle handle, WaveHeader* header);
int32_t WaveOutWrite(WaveHandle handle, WaveHeader* header);
// Left channel in the low 16 bits, right in the high.
int32_t WaveOutSetVolume(WaveHandle handle, uint32_t volume);
int32_t WaveOutReset(WaveHandle handle);
int32_t WaveOutClose(WaveHandle handle);
int32_t WaveOutMessage(uint32_t id, uint32_t message, uint32_t* value, uint32_t* flags);

// Test side. Ids are positions in the lists, as the system numbers them.
void WaveAddInputDevice(const std::string& name, uint32_t formats);
// Playback into the WAV file at path (empty: nowhere).
void WaveAddOutputDevice(const std::string& name, uint32_t formats, const std::string& wavPath);
// A live device; false when the name is taken on that side already.
bool WaveAddLiveInputDevice(const std::string& name, std::shared_ptr<WaveDeviceIo> io);
bool WaveAddLiveOutputDevice(const std::string& name, std::shared_ptr<WaveDeviceIo> io);
// The id of the device of that name on that side, or -1.
int32_t WaveFindInputDevice(const std::string& name);
int32_t WaveFindOutputDevice(const std::string& name);
// Removes a device; a stream open on it reports kWaveNoDriver from then on.
void WaveRemoveInputDevice(uint32_t id);
void WaveRemoveOutputDevice(uint32_t id);
void WaveRemoveAllDevices();
// What capture on input device id records (repeated; empty: silence).
void WaveSetCaptureSamples(uint32_t id, const std::vector<int16_t>& samples);
void WaveSetPreferred(uint32_t input, uint32_t output);
// The player's choice of voice devices: they become the preferred ones, and every headset made
// from then on opens them by itself. Cleared by WaveRemoveAllDevices.
void WaveChooseVoiceDevices(uint32_t input, uint32_t output);
bool WaveVoiceDevicesChosen();
// Lets bytes of audio pass on every started capture and every playing output.
void WaveAdvance(uint32_t bytes);
// The last volume set on output device id (0xFFFFFFFF before any).
uint32_t WaveOutputVolume(uint32_t id);
} // namespace platform
