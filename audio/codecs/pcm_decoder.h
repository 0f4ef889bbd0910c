#pragma once
// The plain sample formats: 32-bit floats in either byte order, 16- and 24-bit integers in
// either byte order, and 8-bit integers signed or offset by 128, read frame by frame into float
// rows. Each reads exactly the frames it is asked for.
#include <cstdint>

#include "audio/core/plugin.h"
#include "audio/dsp/decoder_registry.h"

namespace ko::audio::core
{
enum class PcmFormat : uint8_t
{
    F3B0,
    F3L0,
    P6B0,
    P6L0,
    P2B0,
    P2L0,
    P8S0,
    P8U0,
    PFN0,
};

struct PcmFormatInfo
{
    uint32_t tag;
    uint8_t width;
};
const PcmFormatInfo& GetPcmFormatInfo(PcmFormat format);

// One stored sample to its float value.
float ConvertPcmSample(PcmFormat format, const uint8_t* bytes);
// The P6B0 rows: with the process's vector support 8 samples a step, then the rest one by one.
void ConvertP6B0(const uint8_t* source, uint32_t stride, uint32_t count, float* out, bool vector);

// Packets: data = the samples (or a pinned reference's base), word1 = the byte offset of the first frame, word2 = the bytes of
// data from there (0 when unknown), start frame = the first sample (16-bit rows only), end frame.
class PcmDecoder : public PacketQueue
{
public:
    PcmDecoder(PcmFormat format, const DecoderMemory& memory);
    static uint32_t Decode(PacketQueue* queue, SampleBuffer* output, uint32_t count);
    PcmFormat Format() const { return m_format; }

private:
    PcmFormat m_format;
    uint8_t m_width;
    uint8_t m_ownReadIndex = 0;
    const uint8_t* m_data = nullptr;
    DataRef* m_reference = nullptr; // pinned for each call when set
    uint32_t m_cursor = 0;
    int32_t m_remaining = 0;
};
} // namespace ko::audio::core
