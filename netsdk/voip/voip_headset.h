#pragma once
// The headset of voice chat: captures the local player's voice from a wave input device, encodes
// it frame by frame with the active codec for the voice connections, and plays the mix of the
// remote talkers' decoded frames on a wave output device. One pass every 20 ms polls both
// devices; device changes asked from other threads are carried out by the next pass.
#include "netsdk/base/net_lib.h"
#include "netsdk/voip/voip_codec.h"
#include "netsdk/voip/voip_mixer.h"
#include "platform/wave_audio.h"

#include <cstdint>

constexpr int32_t kVoipHeadsetMaxTalkers = 30;
constexpr int32_t kVoipHeadsetListed = 8;
constexpr int32_t kVoipDefaultVolume = 90;
// The loopback entry: payload length, the 22-byte voice header, then up to 1026 encoded bytes.
constexpr int32_t kVoipLoopbackData = 26;
constexpr int32_t kVoipLoopbackBytes = kVoipLoopbackData + 1026;

enum VoipHeadsetEventE : int32_t
{
    kVoipOutputOpened = 0,
    kVoipOutputClosed = 1,
    kVoipInputOpened = 2,
    kVoipInputClosed = 3,
};

struct VoipWaveBufferT
{
    platform::WaveHeader header;
    uint8_t data[kVoipFrameBytes];
};

struct VoipWaveDeviceT
{
    platform::WaveHandle handle;
    int32_t currentId;
    int32_t requestedId;
    int32_t volume;
    int32_t requestedVolume;
    VoipWaveBufferT buffers[2];
    int32_t currentBuffer;
    platform::WaveOutCaps caps[kVoipHeadsetListed]; // input records use the first 48 bytes
    int32_t listed;
    uint32_t transferred;
    int32_t active; // input: capture started; output: device open
};

using VoipFrameCallbackT = void (*)(const uint8_t* frame, int32_t length, int32_t unused, uint32_t frameCount,
                                    void* data);
using VoipHeadsetStatusCallbackT = void (*)(int32_t deviceId, int32_t event, void* data);

struct VoipHeadsetT
{
    VoipWaveDeviceT input;
    VoipWaveDeviceT output;
    int32_t maxTalkers;
    uint8_t capture;
    uint8_t frameCount;
    uint8_t loopback;
    uint32_t lastVoicePass;
    VoipFrameCallbackT frameCallback;
    VoipHeadsetStatusCallbackT statusCallback;
    void* callbackData;
    int16_t work[kVoipFrameSamples];
    uint8_t loopbackEntry[kVoipLoopbackBytes];
    VoipConduitTableT* conduits;
    VoipMixerT* mixer;
    uint8_t closeInput;
    uint8_t closeOutput;
    uint8_t inputChange;
    uint8_t outputChange;
    NetCritT lock;
};

VoipHeadsetT* VoipHeadsetCreate(int32_t maxTalkers, int32_t unused, VoipFrameCallbackT frameCallback,
                                VoipHeadsetStatusCallbackT statusCallback, void* data);
void VoipHeadsetDestroy(VoipHeadsetT* headset);
void VoipHeadsetProcess(VoipHeadsetT* headset, uint32_t pass);
int32_t VoipHeadsetControl(VoipHeadsetT* headset, uint32_t selector, int32_t value);
int32_t VoipHeadsetStatus(VoipHeadsetT* headset, uint32_t selector, int32_t value, void* buffer, int32_t size);
void VoipHeadsetReceiveVoice(const char* name, const uint8_t* record, int32_t recordBytes, void* headset);
void VoipHeadsetRegisterTalker(const char* name, int32_t unused, int32_t enable, void* headset);
