/*
 * Plays a looping ring of 16-bit frames through an SDL audio device and reports how far playback
 * has come. Open or OpenForTest stores the ring through Prepare; SDL's thread then enters Callback
 * and Fill, which copies frames out and advances m_consumed. The owner's side reads that counter
 * in FramesConsumed and marks fresh frames in Written, so the two threads meet in atomics, while
 * the plain ring fields change only with the device closed. StartSdlSoundOutput installs the one
 * shared output even when audio fails to start, and StopSdlSoundOutput undoes it in reverse order.
 */
#include "desktop/sdl_sound_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/debug_output.h"

namespace desktop
{
namespace
{
constexpr uint32_t kLowestRate = 8000;
constexpr uint32_t kHighestRate = 192000;

bool (*g_deviceHook)(SdlPlaybackDevice*) = nullptr;
SdlSoundOutput* g_output = nullptr;
bool g_audioStarted = false;

// The game interleaves 4 channels as front left, front right, rear left, rear right; 6 as front
// left, front right, centre, LFE, rear left, rear right; 8 as front left, front right, centre,
// LFE, far rear left, far rear right, rear left, rear right. SDL's layouts put the same speakers
// in the same places (its back pair is the far rear, its side pair the rear).
constexpr uint8_t kSlots1[1] = {0};
constexpr uint8_t kSlots2[2] = {0, 1};
constexpr uint8_t kSlots4[4] = {0, 1, 2, 3};
constexpr uint8_t kSlots6[6] = {0, 1, 2, 3, 4, 5};
constexpr uint8_t kSlots8[8] = {0, 1, 2, 3, 4, 5, 6, 7};

// True for a table that moves nothing. Prepare then leaves m_order null and the copy becomes a
// plain memcpy.
bool InOrder(const uint8_t* slots, uint32_t channels)
{
    for (uint32_t c = 0; c < channels; ++c)
        if (slots[c] != c)
            return false;
    return true;
}

// SDL keeps each thread's error text until the thread is cleaned up, which SDL does only for
// threads of its own; the mixer thread asks SDL about its devices, so it cleans up when it ends.
struct SdlThreadCleanup
{
    ~SdlThreadCleanup() { SDL_TLSCleanup(); }
};
} // namespace

bool FindSdlPlaybackDevice(SdlPlaybackDevice* out, std::string* reason)
{
    // Built once per thread on the first call; its destructor runs when that thread ends.
    static thread_local SdlThreadCleanup cleanup;
    (void)cleanup;
    if (g_deviceHook != nullptr)
        return g_deviceHook(out);
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0)
    {
        *reason = "audio is not started";
        return false;
    }
    char* name = nullptr;
    SDL_AudioSpec format = {};
    if (SDL_GetDefaultAudioInfo(&name, &format, 0) == 0 && name != nullptr)
    {
        // SDL allocated this name for the caller, so it is copied before SDL_free. The name from
        // SDL_GetAudioDeviceName further down stays SDL's and is not freed.
        out->name = name;
        out->channels = format.channels;
        SDL_free(name);
        return true;
    }
    if (SDL_GetNumAudioDevices(0) > 0)
    {
        const char* first = SDL_GetAudioDeviceName(0, 0);
        if (first != nullptr)
        {
            out->name = first;
            // A failed query gives 0 channels, which SdlDeviceIdentity reads as unknown.
            out->channels = SDL_GetAudioDeviceSpec(0, 0, &format) == 0 ? format.channels : 0;
            return true;
        }
    }
    *reason = "no playback device";
    return false;
}

uint64_t SdlDeviceNameHash(const std::string& name)
{
    // 64-bit FNV-1a.
    uint64_t hash = 0xCBF29CE484222325ull;
    // Unsigned, so that bytes above 0x7F are not sign-extended into the upper bits of the hash.
    for (unsigned char c : name)
    {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

platform::SoundDeviceIdentity SdlDeviceIdentity(const SdlPlaybackDevice& device)
{
    platform::SoundDeviceIdentity identity = {};
    const uint64_t hash = SdlDeviceNameHash(device.name);
    // i = 0 takes the top byte (shift 56) and i = 7 the lowest (shift 0); the rest of the guid
    // stays zero.
    for (uint32_t i = 0; i < 8; ++i)
        identity.guid[i] = uint8_t(hash >> (56 - 8 * i));
    identity.minSecondaryRate = kLowestRate;
    identity.maxSecondaryRate = kHighestRate;
    // 0 reported gives 8, 1 gives 2, 6 gives 6.
    identity.maxChannels = device.channels <= 0 ? 8u : std::max<uint32_t>(uint32_t(device.channels), 2u);
    return identity;
}

const uint8_t* SdlChannelSlots(uint32_t channels)
{
    switch (channels)
    {
    case 1: return kSlots1;
    case 2: return kSlots2;
    case 4: return kSlots4;
    case 6: return kSlots6;
    case 8: return kSlots8;
    default: return nullptr;
    }
}

uint16_t SdlDeviceBufferFrames(uint32_t rate)
{
    // At 44100 Hz this is 441 frames, which the doubling below rounds up to 512. Rates under 100
    // Hz would give 0, hence the floor of 1.
    const uint32_t tenMs = std::max<uint32_t>(rate / 100, 1);
    uint32_t frames = 1;
    // 32768 is the largest power of two that the uint16_t result can hold.
    while (frames < tenMs && frames < 32768)
        frames <<= 1;
    return uint16_t(frames);
}

void CopyRingFrames(uint8_t* out, const uint8_t* ring, uint32_t ringFrames, uint32_t frameBytes, uint64_t from,
                    uint32_t frames, const uint8_t* slots, uint32_t channels)
{
    // ringFrames must not be 0. With a ring of 1000, from 1700 and 500 frames wanted, the first
    // run is 300 frames from 700 and the second 200 from 0.
    uint32_t at = uint32_t(from % ringFrames);
    while (frames > 0)
    {
        const uint32_t run = std::min(frames, ringFrames - at);
        const uint8_t* source = ring + size_t(at) * frameBytes;
        if (slots == nullptr)
        {
            std::memcpy(out, source, size_t(run) * frameBytes);
        }
        else
        {
            // This path needs 16-bit samples and a frameBytes of 2 * channels; the memcpy path
            // takes any frame size.
            const auto* in = reinterpret_cast<const int16_t*>(source);
            auto* to = reinterpret_cast<int16_t*>(out);
            for (uint32_t f = 0; f < run; ++f)
                for (uint32_t c = 0; c < channels; ++c)
                    to[f * channels + slots[c]] = in[f * channels + c];
        }
        out += size_t(run) * frameBytes;
        frames -= run;
        at = 0;
    }
}

void SetSdlPlaybackDeviceHook(bool (*hook)(SdlPlaybackDevice* out))
{
    g_deviceHook = hook;
}

SdlSoundOutput::SdlSoundOutput(void (*onDeviceChange)()) : m_onDeviceChange(onDeviceChange) {}

SdlSoundOutput::~SdlSoundOutput()
{
    Close();
}

void SdlSoundOutput::ReportNoDevice(const char* reason)
{
    // The flag is never cleared, so repeated lookups and opens on one output print a single line.
    if (m_reported)
        return;
    m_reported = true;
    std::fprintf(stderr, "audio: no output device (SDL: %s); running silent\n", reason);
    std::fflush(stderr);
}

bool SdlSoundOutput::LookupDefault(platform::SoundDeviceIdentity* out)
{
    SdlPlaybackDevice device;
    std::string reason;
    if (!FindSdlPlaybackDevice(&device, &reason))
    {
        ReportNoDevice(reason.empty() ? "no playback device" : reason.c_str());
        return false;
    }
    *out = SdlDeviceIdentity(device);
    return true;
}

void SdlSoundOutput::Prepare(const platform::SoundFormat& format, const uint8_t* ring, uint32_t ringBytes)
{
    m_ring = ring;
    m_frameBytes = format.blockAlign;
    // Whole frames only: bytes left over at the ring's end are never played.
    m_ringFrames = m_frameBytes != 0 ? ringBytes / m_frameBytes : 0;
    const uint8_t* slots = SdlChannelSlots(format.channels);
    m_order = slots != nullptr && !InOrder(slots, format.channels) ? slots : nullptr;
    m_consumed = 0;
    m_lastChunk = 0;
    // Filled from the request so that FramesConsumed has a rate even when no device is opened; a
    // real open lets SDL overwrite it.
    m_obtained = {};
    m_obtained.freq = int(format.rate);
    m_obtained.channels = uint8_t(format.channels);
    m_lastCallback = platform::SoundClockMicroseconds();
    // The ring holds a whole lap when it starts: what its owner put there before it played.
    m_written = m_ringFrames;
    m_lost = false;
}

bool SdlSoundOutput::Open(const platform::SoundFormat& format, const uint8_t* ring, uint32_t ringBytes)
{
    // The old device must be gone before Prepare changes the ring fields, because Fill reads them
    // without a lock.
    Close();
    // Fill takes the channel count as m_frameBytes / 2, which is right only for packed 16-bit
    // samples.
    if (format.bits != 16 || format.blockAlign != 2 * format.channels || ringBytes < format.blockAlign)
        return false;
    Prepare(format, ring, ringBytes);
    SDL_AudioSpec desired = {};
    desired.freq = int(format.rate);
    desired.format = AUDIO_S16SYS;
    desired.channels = uint8_t(format.channels);
    desired.samples = SdlDeviceBufferFrames(format.rate);
    desired.callback = &SdlSoundOutput::Callback;
    desired.userdata = this;
    static thread_local SdlThreadCleanup cleanup;
    (void)cleanup;
    // Allowing no changes (the last 0) makes SDL convert to the hardware's format itself, so the
    // callback keeps the ring's format. The device opens paused; Start sets it going.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &desired, &m_obtained, 0);
    if (m_device == 0)
    {
        ReportNoDevice(SDL_GetError());
        return false;
    }
    m_deviceFrames = m_obtained.samples;
    return true;
}

void SdlSoundOutput::OpenForTest(const platform::SoundFormat& format, const uint8_t* ring, uint32_t ringBytes,
                                 uint32_t deviceFrames)
{
    Close();
    Prepare(format, ring, ringBytes);
    m_deviceFrames = deviceFrames;
}

bool SdlSoundOutput::Start()
{
    if (m_device == 0)
        return false;
    m_lastCallback = platform::SoundClockMicroseconds();
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void SdlSoundOutput::Stop()
{
    // The device stays open and m_consumed is kept, so a later Start goes on from the same ring
    // position.
    if (m_device != 0)
        SDL_PauseAudioDevice(m_device, 1);
}

void SdlSoundOutput::Close()
{
    if (m_device != 0)
    {
        SDL_PauseAudioDevice(m_device, 1);
        // Returns once SDL's audio thread is done with the callback, so the ring pointer may be
        // cleared only after it. From then on the zero m_ringFrames makes FramesConsumed fail and
        // Written do nothing.
        SDL_CloseAudioDevice(m_device);
    }
    m_device = 0;
    m_ring = nullptr;
    m_ringFrames = 0;
}

bool SdlSoundOutput::FramesConsumed(uint64_t* frames)
{
    if (m_lost.load() || m_ringFrames == 0)
        return false;
    // The last chunk handed over plays from its callback on: the clock says how much of it has.
    const uint64_t consumed = m_consumed.load();
    const uint32_t chunk = m_lastChunk.load();
    const uint64_t since = platform::SoundClockMicroseconds() - m_lastCallback.load();
    const uint64_t rate = uint64_t(std::max(m_obtained.freq, 0));
    // With a chunk of 300 frames at 48000 Hz, 2500 us give 120 frames. The cap at the chunk stops
    // the cursor from passing what was handed over when the next callback is late.
    const uint64_t played = std::min<uint64_t>(since * rate / 1000000u, chunk);
    *frames = consumed - chunk + played;
    return true;
}

uint32_t SdlSoundOutput::HeldFrames()
{
    return m_deviceFrames;
}

void SdlSoundOutput::Written(uint32_t firstFrame, uint32_t frames)
{
    if (m_ringFrames == 0)
        return;
    // The lap the frames are for: this one from the play position on, the next one behind it.
    const uint64_t consumed = m_consumed.load();
    // With a ring of 1024 and 1000 consumed, lapStart is 0: frame 1000 is still ahead and stays
    // 1000, while frame 0 is behind and becomes 1024 in the next lap.
    const uint64_t lapStart = consumed - consumed % m_ringFrames;
    uint64_t at = lapStart + firstFrame;
    if (at < consumed)
        at += m_ringFrames;
    m_written = at + frames;
}

void SdlSoundOutput::Fill(uint8_t* stream, int bytes)
{
    if (m_ring == nullptr || m_frameBytes == 0 || bytes <= 0)
    {
        // SDL expects the callback to fill the whole stream, so without a ring it gets silence.
        if (bytes > 0)
            std::memset(stream, 0, size_t(bytes));
        return;
    }
    const uint32_t frames = uint32_t(bytes) / m_frameBytes;
    const uint64_t from = m_consumed.load();
    CopyRingFrames(stream, m_ring, m_ringFrames, m_frameBytes, from, frames, m_order, m_frameBytes / 2);
    if (uint32_t(bytes) > frames * m_frameBytes)
        std::memset(stream + frames * m_frameBytes, 0, uint32_t(bytes) - frames * m_frameBytes);
    // With 1280 written, a callback over 1200 to 1399 counts as one underrun, however many frames
    // are late. The old lap's frames have been copied all the same.
    if (from + frames > m_written.load())
        m_underruns.fetch_add(1);
    m_lastCallback = platform::SoundClockMicroseconds();
    m_lastChunk = frames;
    // Stored last: a reader that loads the new count first then also sees this callback's chunk
    // and time.
    m_consumed = from + frames;
}

void SdlSoundOutput::Callback(void* self, Uint8* stream, int bytes)
{
    static_cast<SdlSoundOutput*>(self)->Fill(stream, bytes);
}

void SdlSoundOutput::OnDeviceEvent(const SDL_AudioDeviceEvent& event)
{
    if (event.iscapture != 0)
        return;
    // For a removal, which is a device id, but for an added device it is an index, so the type is
    // checked first. The test against 0 keeps a removal that carries id 0 from matching when no
    // device is open.
    if (event.type == SDL_AUDIODEVICEREMOVED && m_device != 0 && event.which == m_device)
        m_lost = true;
    if (m_onDeviceChange != nullptr)
        m_onDeviceChange();
}

void SdlSoundOutput::Pump()
{
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0)
        return;
    SDL_Event events[16];
    for (;;)
    {
        // Takes only the two audio device event types and leaves other events queued. An error
        // returns -1, which skips the inner loop and ends the outer one.
        const int count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED);
        for (int i = 0; i < count; ++i)
            OnDeviceEvent(events[i].adevice);
        if (count < 16)
            break;
    }
}

SdlSoundOutput* StartSdlSoundOutput(void (*onDeviceChange)())
{
    // A second call returns the existing output and ignores its onDeviceChange.
    if (g_output != nullptr)
        return g_output;
    g_output = new SdlSoundOutput(onDeviceChange);
    g_audioStarted = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!g_audioStarted)
        g_output->ReportNoDevice(SDL_GetError());
    platform::SetSoundOutput(g_output);
    return g_output;
}

void StopSdlSoundOutput()
{
    if (g_output == nullptr)
        return;
    // The platform has to let go of the output before it is deleted. The delete closes the device,
    // which must come before the audio subsystem is shut down.
    platform::SetSoundOutput(nullptr);
    char line[64];
    std::snprintf(line, sizeof line, "audio: %llu underruns\n", static_cast<unsigned long long>(g_output->Underruns()));
    platform::DebugOutput(line);
    delete g_output;
    g_output = nullptr;
    // SDL counts subsystem starts, so only a start that succeeded is paired with a quit.
    if (g_audioStarted)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_audioStarted = false;
}

SdlSoundOutput* GetSdlSoundOutput()
{
    return g_output;
}
} // namespace desktop
