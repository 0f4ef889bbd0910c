#pragma once
// The voice codecs of voice chat: a registry of up to eight codecs by four-character id, one of
// them active, and the two built-in codecs: 'dvi ' (3-bit adaptive differential PCM, eight codes
// in three bytes behind a 4-byte state header) and 'lpcm' (big-endian 16-bit samples). Decoders
// add into 32-bit accumulators so several talkers mix into one frame.
#include <cstdint>

// Audio of voice chat: 16-bit mono at 11025 Hz, one frame of 1120 samples (2240 bytes).
constexpr int32_t kVoipSampleRate = 11025;
constexpr int32_t kVoipFrameSamples = 1120;
constexpr int32_t kVoipFrameBytes = kVoipFrameSamples * 2;
constexpr int32_t kVoipCodecSlots = 8;
// Playback level 1.0 in 4.12 fixed point.
constexpr int32_t kVoipLevelOne = 0x1000;

struct VoipCodecDefT
{
    void* (*create)(int32_t maxTalkers);
    void (*destroy)(void* instance);
    // Bytes written to out.
    int32_t (*encode)(void* instance, uint8_t* out, const int16_t* samples, int32_t count);
    // Samples added to accumulators; never more than one frame.
    int32_t (*decode)(void* instance, int32_t* accumulators, const uint8_t* data, int32_t length, int32_t talker);
    void (*reset)(void* instance);
    int32_t (*control)(void* instance, uint32_t selector, int32_t value);
};

extern const VoipCodecDefT VoipDviCodec;
extern const VoipCodecDefT VoipLpcmCodec;

// 0, or -1 when all eight slots are taken. An id already registered keeps its first definition.
int32_t VoipCodecRegister(uint32_t id, const VoipCodecDefT* definition);
// Makes the codec active, creating its instance first when it has none; -1 for an unknown id or
// a failed creation.
int32_t VoipCodecSelect(uint32_t id, int32_t maxTalkers);
// Destroys the instance of one slot, or of every slot with -1 (the active one then becomes none).
void VoipCodecDestroy(int32_t index);
// The active codec's operations; 0 (or nothing) while none is active.
int32_t VoipCodecEncode(uint8_t* out, const int16_t* samples, int32_t count);
int32_t VoipCodecDecode(int32_t* accumulators, const uint8_t* data, int32_t length, int32_t talker);
void VoipCodecReset();
int32_t VoipCodecControl(uint32_t selector, int32_t value);
// The active codec's id, 0 when none is.
uint32_t VoipCodecActive();
