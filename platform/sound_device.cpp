#include "platform/sound_device.h"

#include "platform/wav_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace platform
{
namespace
{
struct SoundState
{
    std::mutex lock;
    bool hasDevice = true;
    SoundDeviceIdentity identity = {{0x5D, 0x0C, 0x4A, 0x11, 0x10, 0x2B, 0x47, 0xB1, 0x8E, 0x03, 0x6A, 0x77, 0x21,
                                     0x40, 0x9C, 0x01},
                                    8000,
                                    192000,
                                    8};
    uint32_t failures = 0;
    std::atomic<uint64_t (*)()> clock{nullptr};
    std::string outputFile;
    uint64_t outputStart = 0;
    // The span of the sound clock the WAV file covers (see BeginSoundOutputSpan), and the output
    // writing the file now.
    bool spanBegun = false;
    uint64_t spanOrigin = 0;
    class WavOutput* wav = nullptr;
    std::atomic<SoundOutput*> output{nullptr};
    void (*tap)(void*, const uint8_t*, uint32_t) = nullptr;
    void* tapContext = nullptr;
};

SoundState& State()
{
    static SoundState state;
    return state;
}

bool Fails(uint32_t bit)
{
    SoundState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return (s.failures & bit) != 0;
}

// The play cursor runs with the sound clock from Start on; the device holds 10 ms past it.
class ClockOutput : public SoundOutput
{
public:
    bool LookupDefault(SoundDeviceIdentity* out) override
    {
        SoundState& s = State();
        std::lock_guard<std::mutex> hold(s.lock);
        if (!s.hasDevice)
            return false;
        *out = s.identity;
        return true;
    }
    bool Open(const SoundFormat& format, const uint8_t* ring, uint32_t ringBytes) override
    {
        m_ring = ring;
        m_ringBytes = ringBytes;
        m_blockAlign = format.blockAlign ? format.blockAlign : 1;
        m_rate = format.rate;
        m_playing = false;
        m_played = 0;
        return true;
    }
    bool Start() override
    {
        m_start = SoundClockMicroseconds();
        m_played = 0;
        m_playing = true;
        return true;
    }
    void Stop() override
    {
        Advance();
        m_playing = false;
    }
    void Close() override { Stop(); }
    bool FramesConsumed(uint64_t* frames) override
    {
        Advance();
        *frames = m_played / m_blockAlign;
        return true;
    }
    uint32_t HeldFrames() override { return m_rate / 100; }

protected:
    // The bytes the play cursor passed, in order.
    virtual void Played(const uint8_t*, uint32_t) {}
    // The play cursor brought up to the clock. The mixer's thread asks for the cursor while the
    // game's may stop the buffer or end the file, so one at a time.
    void Advance()
    {
        std::lock_guard<std::mutex> hold(m_advance);
        if (!m_playing || m_ringBytes == 0)
            return;
        const uint64_t elapsed = SoundClockMicroseconds() - m_start;
        const uint64_t target = elapsed * m_rate / 1000000u * m_blockAlign;
        while (m_played < target)
        {
            const uint32_t at = uint32_t(m_played % m_ringBytes);
            const uint32_t run = uint32_t(std::min<uint64_t>(target - m_played, m_ringBytes - at));
            Played(m_ring + at, run);
            m_played += run;
        }
    }
    uint64_t m_start = 0;
    uint32_t m_rate = 0;
    uint32_t m_blockAlign = 1;

private:
    std::mutex m_advance;
    const uint8_t* m_ring = nullptr;
    uint32_t m_ringBytes = 0;
    bool m_playing = false;
    uint64_t m_played = 0; // bytes the play cursor has passed
};

// The file of a span (see BeginSoundOutputSpan): one file for the whole span, whichever buffers
// play into it one after another. Each frame of it stands for its moment of the span: a buffer
// that starts late, stops or is made again leaves silence where nothing played.
struct SpanFile
{
    std::mutex lock;
    WavWriter wav;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint64_t frames = 0; // in the file, silence included
    bool ended = false;

    uint64_t FramesIn(uint64_t microseconds) const { return microseconds * rate / 1000000u; }
    // Silence up to the frame of the given moment of the span.
    void SilenceTo(uint64_t frame)
    {
        static const uint8_t zeros[4096] = {};
        if (frame <= frames)
            return;
        uint64_t bytes = (frame - frames) * 2u * channels;
        while (bytes > 0)
        {
            const uint32_t run = uint32_t(std::min<uint64_t>(bytes, sizeof zeros));
            wav.Append(zeros, run);
            bytes -= run;
        }
        frames = frame;
    }
};

SpanFile& Span()
{
    static SpanFile span;
    return span;
}

// The clock output that also writes what it plays to the WAV file: a file of its own, or within
// a span the span's file, at the moment of the span the buffer plays.
class WavOutput final : public ClockOutput
{
public:
    explicit WavOutput(std::string path, bool span) : m_path(std::move(path)), m_span(span) {}
    bool Open(const SoundFormat& format, const uint8_t* ring, uint32_t ringBytes) override
    {
        ClockOutput::Open(format, ring, ringBytes);
        if (m_span)
        {
            // The span's file takes the format of the first buffer that plays into it; a buffer of
            // another format plays to nothing.
            SpanFile& span = Span();
            std::lock_guard<std::mutex> hold(span.lock);
            if (span.ended)
                return false;
            if (!span.wav.IsOpen())
            {
                if (!span.wav.Open(m_path, format.channels, format.rate))
                    return false;
                span.channels = format.channels;
                span.rate = format.rate;
                span.frames = 0;
            }
            m_fits = span.channels == format.channels && span.rate == format.rate;
        }
        else if (!m_wav.Open(m_path, format.channels, format.rate))
        {
            return false;
        }
        // The state's lock is never taken under the file's (the span's end takes them the other
        // way round).
        SoundState& s = State();
        std::lock_guard<std::mutex> state(s.lock);
        s.wav = this;
        return true;
    }
    bool Start() override
    {
        ClockOutput::Start();
        SoundState& s = State();
        uint64_t origin = 0;
        {
            std::lock_guard<std::mutex> hold(s.lock);
            s.outputStart = m_start;
            origin = s.spanOrigin;
        }
        if (m_span)
        {
            SpanFile& span = Span();
            std::lock_guard<std::mutex> hold(span.lock);
            if (!span.ended && m_fits && m_start > origin)
                span.SilenceTo(span.FramesIn(m_start - origin));
        }
        return true;
    }
    void Close() override
    {
        ClockOutput::Close();
        {
            SoundState& s = State();
            std::lock_guard<std::mutex> hold(s.lock);
            if (s.wav == this)
                s.wav = nullptr;
        }
        // The span's file stays open for the buffers after this one; the span's end closes it.
        m_wav.Close();
    }
    // Brings the play cursor up to the clock before the span's end closes the file.
    void CatchUp() { Advance(); }

private:
    void Played(const uint8_t* bytes, uint32_t count) override
    {
        if (!m_span)
        {
            m_wav.Append(bytes, count);
            return;
        }
        SpanFile& span = Span();
        std::lock_guard<std::mutex> hold(span.lock);
        if (span.ended || !m_fits)
            return;
        // The play cursor's bytes follow on from the silence that Start put before them.
        const uint64_t frames = count / m_blockAlign;
        span.wav.Append(bytes, uint32_t(frames * m_blockAlign));
        span.frames += frames;
    }
    std::string m_path;
    bool m_span = false;
    bool m_fits = true;
    WavWriter m_wav;
};

ClockOutput& DefaultClockOutput()
{
    static ClockOutput output;
    return output;
}

class MemoryBuffer final : public SoundBuffer
{
public:
    MemoryBuffer(bool primary, uint32_t bytes, const SoundFormat* format) : m_primary(primary), m_bytes(bytes, 0)
    {
        if (format != nullptr)
            m_format = *format;
    }
    ~MemoryBuffer() override { CloseOutput(); }

    bool SetFormat(const SoundFormat& format) override
    {
        if (Fails(kSoundFailSetFormat) || !Acceptable(format))
            return false;
        m_format = format;
        return true;
    }
    bool Lock(uint32_t offset, uint32_t bytes, void** region, uint32_t* regionBytes) override
    {
        if (m_primary || Fails(kSoundFailLock) || offset >= m_bytes.size())
            return false;
        // What the cursor passed is handed on before it is written over.
        uint64_t consumed = 0;
        if (m_output != nullptr)
            m_output->FramesConsumed(&consumed);
        *region = m_bytes.data() + offset;
        *regionBytes = std::min<uint32_t>(bytes, uint32_t(m_bytes.size()) - offset);
        return true;
    }
    bool Unlock(void* region, uint32_t regionBytes) override
    {
        if (Fails(kSoundFailUnlock))
            return false;
        const auto* at = static_cast<const uint8_t*>(region);
        if (m_primary || at < m_bytes.data() || at + regionBytes > m_bytes.data() + m_bytes.size())
            return true;
        SoundState& s = State();
        void (*tap)(void*, const uint8_t*, uint32_t) = nullptr;
        void* context = nullptr;
        {
            std::lock_guard<std::mutex> hold(s.lock);
            tap = s.tap;
            context = s.tapContext;
        }
        if (tap != nullptr)
            tap(context, at, regionBytes);
        const uint32_t block = BlockAlign();
        if (m_output != nullptr)
            m_output->Written(uint32_t(at - m_bytes.data()) / block, regionBytes / block);
        return true;
    }
    bool Play(bool looping) override
    {
        if (m_primary || Fails(kSoundFailPlay) || m_bytes.empty())
            return false;
        CloseOutput();
        SoundOutput* output = GetSoundOutput();
        if (output == &DefaultClockOutput())
        {
            std::string path;
            bool span = false;
            {
                SoundState& s = State();
                std::lock_guard<std::mutex> hold(s.lock);
                path = s.outputFile;
                span = s.spanBegun;
            }
            if (path.empty())
                m_own = std::make_unique<ClockOutput>();
            else
                m_own = std::make_unique<WavOutput>(path, span);
            output = m_own.get();
        }
        if (!output->Open(m_format, m_bytes.data(), uint32_t(m_bytes.size())))
        {
            m_own.reset();
            return false;
        }
        m_output = output;
        m_looping = looping;
        if (!m_output->Start())
        {
            CloseOutput();
            return false;
        }
        return true;
    }
    bool GetCurrentPosition(uint32_t* play, uint32_t* write) override
    {
        if (m_primary || Fails(kSoundFailPosition))
            return false;
        const uint32_t block = BlockAlign();
        const uint32_t ringFrames = uint32_t(m_bytes.size()) / block;
        uint64_t consumed = 0;
        uint32_t held = 0;
        if (m_output != nullptr)
        {
            if (!m_output->FramesConsumed(&consumed))
                return false;
            held = m_output->HeldFrames();
        }
        else
        {
            held = m_format.rate / 100;
        }
        if (ringFrames == 0)
            return false;
        const uint32_t playFrame = uint32_t(consumed % ringFrames);
        *play = playFrame * block;
        *write = uint32_t((uint64_t(playFrame) + held) % ringFrames) * block;
        return true;
    }
    void Release() override { delete this; }

    static bool Acceptable(const SoundFormat& format)
    {
        SoundDeviceIdentity identity;
        if (!LookupDefaultSoundDevice(&identity))
            return false;
        return format.bits == 16 && format.channels >= 1 && format.channels <= identity.maxChannels &&
               format.blockAlign == 2 * format.channels && (format.channels <= 2 || format.tag == 0xFFFE);
    }

private:
    uint32_t BlockAlign() const { return m_format.blockAlign ? m_format.blockAlign : 1; }
    void CloseOutput()
    {
        if (m_output != nullptr)
        {
            m_output->Stop();
            m_output->Close();
        }
        m_output = nullptr;
        m_own.reset();
    }

    bool m_primary;
    std::vector<uint8_t> m_bytes;
    SoundFormat m_format = {};
    bool m_looping = false;
    SoundOutput* m_output = nullptr;      // while playing
    std::unique_ptr<SoundOutput> m_own;   // the clock or WAV output of this buffer alone
};

class MemoryDevice final : public SoundDevice
{
public:
    bool SetCooperativeLevel(const void* window, uint32_t) override
    {
        return window != nullptr && !Fails(kSoundFailCooperativeLevel);
    }
    bool GetCaps(uint32_t* minRate, uint32_t* maxRate) override
    {
        SoundDeviceIdentity identity;
        if (Fails(kSoundFailCaps) || !LookupDefaultSoundDevice(&identity))
            return false;
        *minRate = identity.minSecondaryRate;
        *maxRate = identity.maxSecondaryRate;
        return true;
    }
    SoundBuffer* CreatePrimaryBuffer() override
    {
        return Fails(kSoundFailPrimary) ? nullptr : new MemoryBuffer(true, 0, nullptr);
    }
    SoundBuffer* CreateSecondaryBuffer(uint32_t bytes, const SoundFormat& format) override
    {
        if (Fails(kSoundFailSecondary) || bytes == 0 || !MemoryBuffer::Acceptable(format))
            return nullptr;
        SoundDeviceIdentity identity;
        LookupDefaultSoundDevice(&identity);
        if (format.rate < identity.minSecondaryRate || format.rate > identity.maxSecondaryRate)
            return nullptr;
        return new MemoryBuffer(false, bytes, &format);
    }
    void Release() override { delete this; }
};
} // namespace

void SetDefaultSoundDevice(const SoundDeviceIdentity* identity)
{
    SoundState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.hasDevice = identity != nullptr;
    if (identity != nullptr)
        s.identity = *identity;
}

bool LookupDefaultSoundDevice(SoundDeviceIdentity* out)
{
    return GetSoundOutput()->LookupDefault(out);
}

void SetSoundFailures(uint32_t failures)
{
    SoundState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.failures = failures;
}

void SetSoundClock(uint64_t (*nowMicroseconds)())
{
    State().clock = nowMicroseconds;
}

uint64_t SoundClockMicroseconds()
{
    if (uint64_t (*clock)() = State().clock.load())
        return clock();
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void SetSoundOutput(SoundOutput* output)
{
    State().output = output;
}

SoundOutput* GetSoundOutput()
{
    SoundOutput* output = State().output.load();
    return output != nullptr ? output : &DefaultClockOutput();
}

void PumpSoundOutput()
{
    GetSoundOutput()->Pump();
}

void SetSoundUnlockTap(void (*tap)(void* context, const uint8_t* bytes, uint32_t count), void* context)
{
    SoundState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.tap = tap;
    s.tapContext = context;
}

void SetSoundOutputFile(const std::string& path)
{
    SoundState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.outputFile = path;
}

void BeginSoundOutputSpan()
{
    SoundState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    SpanFile& span = Span();
    std::lock_guard<std::mutex> file(span.lock);
    span.wav.Close();
    span.ended = false;
    span.frames = 0;
    s.spanBegun = true;
    s.spanOrigin = SoundClockMicroseconds();
}

bool EndSoundOutputSpan(uint32_t silentRate, uint16_t silentChannels)
{
    SoundState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.spanBegun)
        return true;
    // Over: a buffer that starts to play later (in the shutdown) writes no file.
    s.spanBegun = false;
    const std::string path = std::move(s.outputFile);
    s.outputFile.clear();
    const uint64_t end = SoundClockMicroseconds();
    if (s.wav != nullptr)
        s.wav->CatchUp();
    SpanFile& span = Span();
    std::lock_guard<std::mutex> file(span.lock);
    span.ended = true;
    if (!span.wav.IsOpen())
    {
        // No buffer played into the file (the run ended before the sound started): the run's
        // time in silence.
        if (path.empty())
            return true;
        if (!span.wav.Open(path, silentChannels, silentRate))
            return false;
        span.channels = silentChannels;
        span.rate = silentRate;
        span.frames = 0;
    }
    // Silence to the end where nothing played; what was played past the end is cut.
    const uint64_t last = end > s.spanOrigin ? span.FramesIn(end - s.spanOrigin) : 0;
    span.SilenceTo(last);
    span.wav.Truncate(uint32_t(last * 2u * span.channels));
    span.wav.Close();
    return true;
}

uint64_t SoundOutputStartClock()
{
    SoundState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.outputStart;
}

SoundDevice* SoundDevice::Create()
{
    SoundDeviceIdentity identity;
    if (Fails(kSoundFailCreate) || !LookupDefaultSoundDevice(&identity))
        return nullptr;
    return new MemoryDevice;
}
} // namespace platform
