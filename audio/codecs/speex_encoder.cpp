/*
 * Turns interleaved float samples into Speex frames, one per channel for each group of 640
 * samples. Take scales the input into one buffer per channel, and EncodeGroup codes all the
 * buffers together. Samples that are not coded yet wait there, m_fill of them, for the next Encode
 * or for Flush, which pads them with silence. m_delay is the part of the codec delay still to be
 * taken off the reported counts: 509 in a new stream, 0 once an Encode call has coded a group.
 */
#include "audio/codecs/speex_encoder.h"

#include <speex/speex.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/codecs/speex_decoder.h"
#include "audio/core/mixer.h"
#include "audio/core/plugin.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
EncoderDescriptor g_speexEncoderRecord = {PlugInId("Tsp0"), SpeexEncoder::Create, nullptr, {0, 0, 0}, 0, 0};

constexpr const char* kBufferTag = "Speex buffer";
constexpr const char* kBitsTag = "Speex Bits";
constexpr int kMaxFrameBytes = 2000;

// The Speex 16-bit range: (x × 32767 + 0.5) truncated toward zero, kept as a float, not clamped.
float SpeexInput(float x)
{
    // The 0.5 is added for negative values too: 1.0 becomes 32767.5 and then 32767, while -1.0
    // becomes -32766.5 and then -32766.
    const double v = std::trunc(double(x) * 32767.0 + 0.5);
    return float(v);
}
} // namespace

EncoderDescriptor* GetSpeexEncoderRecord() { return &g_speexEncoderRecord; }

void* SpeexEncoder::NewState() const
{
    void* state = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_UWB));
    if (state == nullptr)
        return nullptr;
    spx_int32_t complexity = 10, rate = spx_int32_t(sampleRate), vbr = 1;
    // The library reads this setting as a float and the other three as 32-bit integers, so the
    // variable types matter. A secondValue of 1.0 asks for quality 10.
    float quality = secondValue * 10.0f;
    speex_encoder_ctl(state, SPEEX_SET_COMPLEXITY, &complexity);
    speex_encoder_ctl(state, SPEEX_SET_SAMPLING_RATE, &rate);
    speex_encoder_ctl(state, SPEEX_SET_VBR_QUALITY, &quality);
    speex_encoder_ctl(state, SPEEX_SET_VBR, &vbr);
    return state;
}

SampleEncoder* SpeexEncoder::Create(uint32_t channels, uint32_t sampleRate, System* system)
{
    SpeexEncoder* e = Construct<SpeexEncoder>(system, channels, sampleRate, float(channels) * 5772.0f);
    if (e == nullptr)
        return nullptr;
    e->value4000 = 0;
    // Has to be set before the loop below, since NewState derives the quality from it.
    e->secondValue = 1.0f;
    IAllocator* allocator = system->allocator;
    e->m_frames = static_cast<float**>(allocator->Allocate(uint32_t(channels * sizeof(float*)), kBufferTag, 0, 16, 0));
    e->m_states = static_cast<void**>(allocator->Allocate(uint32_t(channels * sizeof(void*)), kBitsTag, 0, 16, 0));
    e->m_bits = static_cast<SpeexBits*>(allocator->Allocate(sizeof(SpeexBits), kBitsTag, 0, 16, 0));
    bool ok = e->m_frames != nullptr && e->m_states != nullptr && e->m_bits != nullptr;
    if (ok)
    {
        speex_bits_init(e->m_bits);
        // The count goes up even for a channel that fails, so FreeAll visits that one too and
        // frees whichever half of it was made.
        for (; ok && e->m_count < channels; ++e->m_count)
        {
            e->m_frames[e->m_count] = static_cast<float*>(allocator->Allocate(640 * 4, kBufferTag, 0, 16, 0));
            e->m_states[e->m_count] = e->NewState();
            ok = e->m_frames[e->m_count] != nullptr && e->m_states[e->m_count] != nullptr;
        }
    }
    else if (e->m_bits != nullptr)
    {
        // The bit buffer has not been initialised on this path. It is freed and cleared here so
        // that FreeAll does not call speex_bits_destroy on it.
        allocator->Free(e->m_bits, 0);
        e->m_bits = nullptr;
    }
    if (!ok)
    {
        e->Release();
        return nullptr;
    }
    return e;
}

void SpeexEncoder::FreeAll()
{
    IAllocator* allocator = system->allocator;
    // When one of the arrays could not be had, m_count is still 0 and neither array is indexed.
    for (uint32_t c = 0; c < m_count; ++c)
    {
        if (m_frames[c] != nullptr)
            allocator->Free(m_frames[c], 0);
        if (m_states[c] != nullptr)
            speex_encoder_destroy(m_states[c]);
    }
    if (m_frames != nullptr)
        allocator->Free(m_frames, 0);
    if (m_states != nullptr)
        allocator->Free(m_states, 0);
    if (m_bits != nullptr)
    {
        speex_bits_destroy(m_bits);
        allocator->Free(m_bits, 0);
    }
    m_frames = nullptr;
    m_states = nullptr;
    m_bits = nullptr;
    m_count = 0;
}

void SpeexEncoder::Release()
{
    FreeAll();
    SampleEncoder::Release();
}

void SpeexEncoder::Take(const float* input, uint32_t count)
{
    // With two channels, frame 3 of channel 1 comes from input[7]. The caller keeps m_fill + count
    // within 640, the size of each buffer.
    for (uint32_t f = 0; f < count; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            m_frames[c][m_fill + f] = SpeexInput(input[size_t(f) * channels + c]);
    m_fill += count;
}

void SpeexEncoder::EncodeGroup(uint8_t*& output, uint32_t& written)
{
    for (uint32_t c = 0; c < channels; ++c)
    {
        // One bit buffer serves all channels, so it is emptied before each frame.
        speex_bits_reset(m_bits);
        speex_encode(m_states[c], m_frames[c], m_bits);
        speex_bits_insert_terminator(m_bits);
        // Written one byte further on, as the length byte in front can be filled in only when the
        // size is known.
        const int n = speex_bits_write(m_bits, reinterpret_cast<char*>(output + 1), kMaxFrameBytes);
        output[0] = uint8_t(n);
        output += n + 1;
        written += uint32_t(n) + 1;
    }
    m_fill = 0;
    ++m_groups;
}

uint32_t SpeexEncoder::Encode(const float* input, uint8_t* output, uint32_t frames, uint32_t* bytesWritten, uint32_t,
                              uint32_t* second, uint32_t)
{
    // Applied again at the first call, so a secondValue changed after Create still counts. Later
    // changes wait for Restart, which builds its states from the current value.
    if (m_qualityApplied == 0)
    {
        float quality = secondValue * 10.0f;
        for (uint32_t c = 0; c < channels; ++c)
            speex_encoder_ctl(m_states[c], SPEEX_SET_VBR_QUALITY, &quality);
        m_qualityApplied = 1;
    }
    uint32_t written = 0;
    m_groups = 0;
    // m_fill is at most 640, so the subtraction cannot wrap. With full buffers it gives 0, and
    // even a call without frames codes the waiting group.
    if (frames >= kSpeexFrameSamples - m_fill)
    {
        const uint32_t take = kSpeexFrameSamples - m_fill;
        Take(input, take);
        input += size_t(take) * channels;
        frames -= take;
        EncodeGroup(output, written);
    }
    // Exactly 640 frames left stay buffered for the next call or the flush.
    for (; frames > kSpeexFrameSamples; frames -= kSpeexFrameSamples)
    {
        Take(input, kSpeexFrameSamples);
        input += size_t(kSpeexFrameSamples) * channels;
        EncodeGroup(output, written);
    }
    Take(input, frames);
    if (bytesWritten != nullptr)
        *bytesWritten = written;
    if (second != nullptr)
        *second = 0;
    // Without a group the delay stays due; 0 - 509 would also wrap around.
    if (m_groups == 0)
        return 0;
    const uint32_t result = m_groups * kSpeexFrameSamples - m_delay;
    m_delay = 0;
    return result;
}

void SpeexEncoder::Restart()
{
    m_fill = 0;
    speex_bits_destroy(m_bits);
    speex_bits_init(m_bits);
    for (uint32_t c = 0; c < channels; ++c)
    {
        // Should no new state be had, the old one carries on reset.
        if (void* fresh = NewState())
        {
            speex_encoder_destroy(m_states[c]);
            m_states[c] = fresh;
        }
        else
            speex_encoder_ctl(m_states[c], SPEEX_RESET_STATE, nullptr);
    }
    m_delay = kSpeexStartTrim;
}

uint32_t SpeexEncoder::Flush(uint8_t* output, uint32_t* bytesWritten, uint32_t, uint32_t* second, uint32_t)
{
    if (second != nullptr)
        *second = 0;
    uint32_t written = 0;
    const uint32_t f = m_fill;
    for (uint32_t c = 0; c < channels; ++c)
        std::fill(m_frames[c] + f, m_frames[c] + kSpeexFrameSamples, 0.0f);
    EncodeGroup(output, written);
    // The delayed samples still inside the codec need one more group to come out.
    if (f + kSpeexStartTrim > kSpeexFrameSamples)
    {
        for (uint32_t c = 0; c < channels; ++c)
            std::fill(m_frames[c], m_frames[c] + kSpeexFrameSamples, 0.0f);
        EncodeGroup(output, written);
    }
    // Read before Restart, which sets m_delay back to 509.
    const uint32_t d = m_delay;
    Restart();
    if (bytesWritten != nullptr)
        *bytesWritten = written;
    // With 100 samples and the delay still due this is 100 - 509 + 509 = 100; the unsigned wrap on
    // the way cancels out. With 360 samples and no delay due it is 869.
    return f - d + kSpeexStartTrim;
}
} // namespace ko::audio::core
