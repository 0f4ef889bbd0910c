#pragma once
// The sound output: a default device with an identity and a range of secondary sample rates,
// 16-bit buffers that lock and unlock, and a looping secondary buffer whose ring is consumed by
// the output in use. The default output's play cursor advances with a clock, and what it plays
// goes nowhere, or into a WAV file when one is asked for; another output (the desktop's sound
// card) can be put in its place. Tests set or remove the clock output's default device, inject
// failures and drive the clock.
#include <cstdint>
#include <string>

namespace platform
{
struct SoundDeviceIdentity
{
    uint8_t guid[16];
    uint32_t minSecondaryRate;
    uint32_t maxSecondaryRate;
    uint32_t maxChannels; // formats with more channels are refused
};

// The default device; null removes it. The process starts with one stereo-to-7.1 device
// accepting 8000..192000 Hz.
void SetDefaultSoundDevice(const SoundDeviceIdentity* identity);
// False when there is no default device.
bool LookupDefaultSoundDevice(SoundDeviceIdentity* out);

// Operations a test can make fail, one bit each.
enum SoundFailure : uint32_t
{
    kSoundFailCreate = 1u << 0,
    kSoundFailCooperativeLevel = 1u << 1,
    kSoundFailCaps = 1u << 2,
    kSoundFailPrimary = 1u << 3,
    kSoundFailSetFormat = 1u << 4,
    kSoundFailSecondary = 1u << 5,
    kSoundFailLock = 1u << 6,
    kSoundFailUnlock = 1u << 7,
    kSoundFailPlay = 1u << 8,
    kSoundFailPosition = 1u << 9,
};
void SetSoundFailures(uint32_t failures);

// The cursors' clock in microseconds; null restores the monotonic clock.
void SetSoundClock(uint64_t (*nowMicroseconds)());
// The cursors' clock now; takes no lock.
uint64_t SoundClockMicroseconds();
// Secondary buffers opened from now on also write what they play to this WAV file (empty: none).
void SetSoundOutputFile(const std::string& path);
// The WAV file covers a span of the sound clock, from this call (a run's start) to
// EndSoundOutputSpan: the time before its buffer starts to play is silence in it.
void BeginSoundOutputSpan();
// The span ends now: the file holds exactly the span's time (silence filling what was not played,
// later sound left out); when no buffer played into it, it is written as that much silence at the
// given rate and channels. Buffers opened later write no file. False when that file cannot be
// written.
bool EndSoundOutputSpan(uint32_t silentRate, uint16_t silentChannels);
// The clock reading (microseconds) at which the buffer writing the last WAV file started to play:
// the file's first frame. 0 before any.
uint64_t SoundOutputStartClock();

// 16-bit PCM; channel counts above two use the extensible form with a channel mask.
struct SoundFormat
{
    uint16_t tag; // 1 PCM, 0xFFFE extensible
    uint16_t channels;
    uint32_t rate;
    uint32_t averageBytes;
    uint16_t blockAlign;
    uint16_t bits;
    uint16_t extraSize; // 22 for the extensible form
    uint16_t validBits;
    uint32_t channelMask;
    uint8_t subFormat[16];
};

// What plays a secondary buffer's ring. The buffer keeps the ring memory, Lock and Unlock; the
// output consumes the ring from its first frame on, looping, and tells how far it got.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    // The default device; false when there is none.
    virtual bool LookupDefault(SoundDeviceIdentity* out) = 0;
    // Plays the ring (ringBytes, a whole number of frames) in this format; one ring at a time.
    virtual bool Open(const SoundFormat& format, const uint8_t* ring, uint32_t ringBytes) = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
    // Frames played since Start (the play cursor before it wraps); false when the device is gone.
    virtual bool FramesConsumed(uint64_t* frames) = 0;
    // Frames past the play cursor that the device holds already: the write cursor's lead.
    virtual uint32_t HeldFrames() = 0;
    // The buffer's owner wrote frames (the second number) at a frame of the ring (the first).
    virtual void Written(uint32_t, uint32_t) {}
    // Takes the system's device events (a device added or removed).
    virtual void Pump() {}
};

// The output secondary buffers opened from now on play to; null puts the clock output back.
void SetSoundOutput(SoundOutput* output);
SoundOutput* GetSoundOutput();
// Polls the output in use for its device events; the window system does when its queue is empty.
void PumpSoundOutput();

// Sees every Unlock of a secondary buffer: the bytes at the unlocked region, as written. Null: none.
void SetSoundUnlockTap(void (*tap)(void* context, const uint8_t* bytes, uint32_t count), void* context);

class SoundBuffer
{
public:
    virtual ~SoundBuffer() = default;
    virtual bool SetFormat(const SoundFormat& format) = 0;
    // At most to the end of the buffer: one region, no wrap.
    virtual bool Lock(uint32_t offset, uint32_t bytes, void** region, uint32_t* regionBytes) = 0;
    virtual bool Unlock(void* region, uint32_t regionBytes) = 0;
    virtual bool Play(bool looping) = 0;
    // Byte offsets; the write cursor runs 10 ms ahead of the play cursor.
    virtual bool GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
    virtual void Release() = 0;
};

class SoundDevice
{
public:
    // Null when there is no default device or creation fails.
    static SoundDevice* Create();
    virtual ~SoundDevice() = default;
    virtual bool SetCooperativeLevel(const void* window, uint32_t level) = 0;
    virtual bool GetCaps(uint32_t* minSecondaryRate, uint32_t* maxSecondaryRate) = 0;
    virtual SoundBuffer* CreatePrimaryBuffer() = 0;
    virtual SoundBuffer* CreateSecondaryBuffer(uint32_t bytes, const SoundFormat& format) = 0;
    virtual void Release() = 0;
};

// Timer resolution requests of the mixer thread: nothing to do here.
inline void BeginTimerPeriod(uint32_t) {}
inline void EndTimerPeriod(uint32_t) {}
} // namespace platform
