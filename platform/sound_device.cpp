#include "platform/sound_device.h"

#include <chrono>
#include <cstdio>
#include <cstring>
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
    uint64_t (*clock)() = nullptr;
    std::string outputFile;
    uint64_t outputStart = 0;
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

uint64_t NowMicroseconds()
{
    SoundState& s = State();
    uint64_t (*clock)() = nullptr;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        clock = s.clock;
    }
    if (clock != nullptr)
        return clock();
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void PutU16(std::FILE* f, uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void PutU32(std::FILE* f, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

// A plain 16-bit PCM WAV: the header is rewritten with the sizes when the file closes.
class WavWriter
{
public:
    bool Open(const std::string& path, uint16_t channels, uint32_t rate)
    {
        m_file = std::fopen(path.c_str(), "wb");
        m_channels = channels;
        m_rate = rate;
        if (m_file != nullptr)
            WriteHeader();
        return m_file != nullptr;
    }
    void Append(const uint8_t* bytes, uint32_t count)
    {
        if (m_file == nullptr || count == 0)
            return;
        std::fwrite(bytes, 1, count, m_file);
        m_dataBytes += count;
    }
    void Close()
    {
        if (m_file == nullptr)
            return;
        std::fseek(m_file, 0, SEEK_SET);
        WriteHeader();
        std::fclose(m_file);
        m_file = nullptr;
    }
    bool IsOpen() const { return m_file != nullptr; }

private:
    void WriteHeader()
    {
        const uint16_t blockAlign = uint16_t(2 * m_channels);
        std::fwrite("RIFF", 1, 4, m_file);
        PutU32(m_file, 36 + m_dataBytes);
        std::fwrite("WAVEfmt ", 1, 8, m_file);
        PutU32(m_file, 16);
        PutU16(m_file, 1);
        PutU16(m_file, m_channels);
        PutU32(m_file, m_rate);
        PutU32(m_file, m_rate * blockAlign);
        PutU16(m_file, blockAlign);
        PutU16(m_file, 16);
        std::fwrite("data", 1, 4, m_file);
        PutU32(m_file, m_dataBytes);
        std::fseek(m_file, 0, SEEK_END);
    }

    std::FILE* m_file = nullptr;
    uint16_t m_channels = 0;
    uint32_t m_rate = 0;
    uint32_t m_dataBytes = 0;
};

class MemoryBuffer final : public SoundBuffer
{
public:
    MemoryBuffer(bool primary, uint32_t bytes, const SoundFormat* format) : m_primary(primary), m_bytes(bytes, 0)
    {
        if (format != nullptr)
            m_format = *format;
        if (!primary)
        {
            std::string path;
            {
                SoundState& s = State();
                std::lock_guard<std::mutex> hold(s.lock);
                path = s.outputFile;
            }
            if (!path.empty())
                m_wav.Open(path, m_format.channels, m_format.rate);
        }
    }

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
        Advance();
        *region = m_bytes.data() + offset;
        *regionBytes = std::min<uint32_t>(bytes, uint32_t(m_bytes.size()) - offset);
        return true;
    }
    bool Unlock(void*, uint32_t) override { return !Fails(kSoundFailUnlock); }
    bool Play(bool looping) override
    {
        if (m_primary || Fails(kSoundFailPlay))
            return false;
        m_playing = true;
        m_looping = looping;
        m_start = NowMicroseconds();
        m_played = 0;
        if (m_wav.IsOpen())
        {
            SoundState& s = State();
            std::lock_guard<std::mutex> hold(s.lock);
            s.outputStart = m_start;
        }
        return true;
    }
    bool GetCurrentPosition(uint32_t* play, uint32_t* write) override
    {
        if (m_primary || Fails(kSoundFailPosition))
            return false;
        Advance();
        const uint32_t size = uint32_t(m_bytes.size());
        const uint32_t block = m_format.blockAlign ? m_format.blockAlign : 1;
        const uint32_t lead = (m_format.rate / 100) * block;
        *play = uint32_t(m_played % size);
        *write = (*play + lead) % size;
        return true;
    }
    void Release() override
    {
        Advance();
        m_wav.Close();
        delete this;
    }

    static bool Acceptable(const SoundFormat& format)
    {
        SoundDeviceIdentity identity;
        if (!LookupDefaultSoundDevice(&identity))
            return false;
        return format.bits == 16 && format.channels >= 1 && format.channels <= identity.maxChannels &&
               format.blockAlign == 2 * format.channels && (format.channels <= 2 || format.tag == 0xFFFE);
    }

private:
    // Moves the play cursor to the clock and hands what it passed to the file.
    void Advance()
    {
        if (!m_playing || m_bytes.empty())
            return;
        const uint64_t elapsed = NowMicroseconds() - m_start;
        const uint32_t block = m_format.blockAlign ? m_format.blockAlign : 1;
        const uint64_t target = elapsed * m_format.rate / 1000000u * block;
        const uint32_t size = uint32_t(m_bytes.size());
        while (m_played < target)
        {
            const uint32_t at = uint32_t(m_played % size);
            const uint32_t run = uint32_t(std::min<uint64_t>(target - m_played, size - at));
            m_wav.Append(m_bytes.data() + at, run);
            m_played += run;
        }
    }

    bool m_primary;
    std::vector<uint8_t> m_bytes;
    SoundFormat m_format = {};
    bool m_playing = false;
    bool m_looping = false;
    uint64_t m_start = 0;
    uint64_t m_played = 0; // bytes the play cursor has passed
    WavWriter m_wav;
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
    SoundState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.hasDevice)
        return false;
    *out = s.identity;
    return true;
}

void SetSoundFailures(uint32_t failures)
{
    SoundState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.failures = failures;
}

void SetSoundClock(uint64_t (*nowMicroseconds)())
{
    SoundState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.clock = nowMicroseconds;
}

void SetSoundOutputFile(const std::string& path)
{
    SoundState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.outputFile = path;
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
