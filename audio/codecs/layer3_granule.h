#pragma once
// Layer-III granule decoding shared by the packet decoder and the MPEG frame decoder: the state
// of one stream of one or two channels, a bit reader that never reads past the bytes it was
// given, side information, scalefactors, Huffman decoding with requantisation, and the
// reconstruction (stereo, hybrid filterbank, polyphase synthesis) of one granule.
#include <cstdint>

class IAllocator;

namespace ko::audio::core
{
inline constexpr uint32_t kLayer3GranuleSamples = 576;
// Per channel: 576 floats of IMDCT overlap, then 576 of synthesis history.
inline constexpr uint32_t kLayer3ChannelBufferBytes = 4608;
inline constexpr const char* kLayer3StateAllocationName = "ko::audio::core::Layer3SharedState";

// Reads bits most significant first from a byte range; bits at or beyond the limit read as 0.
struct Layer3BitReader
{
    const uint8_t* data = nullptr;
    uint32_t limit = 0; // bits readable from data
    uint32_t position = 0;

    void Start(const uint8_t* bytes, uint32_t byteCount)
    {
        data = bytes;
        limit = byteCount > 0x1FFFFFFFu ? 0xFFFFFFF8u : byteCount * 8;
        position = 0;
    }
    // The next n bits (0 to 25) without consuming them.
    uint32_t Peek(uint32_t n) const;
    uint32_t Read(uint32_t n)
    {
        if (n == 0)
            return 0;
        const uint32_t v = Peek(n);
        position += n;
        return v;
    }
    void AlignToByte() { position = (position + 7) & ~7u; }
};

struct GranuleInfo
{
    uint16_t part2_3_length = 0;
    uint16_t big_values = 0;
    uint16_t scalefac_compress = 0;
    uint8_t global_gain = 0;
    uint8_t window_switching_flag = 0;
    uint8_t block_type = 0;
    uint8_t mixed_block_flag = 0;
    uint8_t region0_count = 0;
    uint8_t region1_count = 0;
    uint8_t table_select[3] = {};
    uint8_t count1table_select = 0;
    uint8_t subblock_gain[3] = {};
    uint8_t preflag = 0;
    uint8_t scalefac_scale = 0;

    bool ShortBlock() const { return window_switching_flag != 0 && block_type == 2; }
    bool Mixed() const { return ShortBlock() && mixed_block_flag != 0; }
};

// Where the long and short scalefactors of a channel lie in its 62 entries.
inline constexpr uint32_t Layer3ShortScalefactor(uint32_t window, uint32_t band) { return 23 + 13 * window + band; }

class Layer3SharedState
{
public:
    Layer3SharedState() = default;
    virtual ~Layer3SharedState();
    Layer3SharedState(const Layer3SharedState&) = delete;
    Layer3SharedState& operator=(const Layer3SharedState&) = delete;

    // Stores the channel count (1 or 2) and allocates the channel buffer; 0, or -1 when the
    // allocation fails.
    int32_t Build(uint32_t channelCount, IAllocator* allocator);
    // A new sound: clears the granule records, scalefactors and header fields, phases back to 1,
    // every channel's history to be cleared before its next granule.
    void Reset();

    uint16_t unitLength = 0;
    uint16_t unitSamples = kLayer3GranuleSamples;
    GranuleInfo granules[2][2] = {}; // [channel][granule]
    uint8_t scalefactors[2][62] = {};
    uint8_t scfsi[2][4] = {};
    uint8_t channels = 0;
    uint8_t synthesisPhase[2] = {1, 1};
    uint8_t lsf = 0;
    uint8_t rateIndex = 0;
    uint8_t mpeg1Scalefactors = 1;
    uint8_t channelMode = 0;
    uint8_t modeExtension = 0;
    uint8_t pendingClears = 0;
    float* channelBuffer = nullptr;
    IAllocator* allocator = nullptr;
};

// Reads one granule's side-information records, one per channel, into granule slot gr; false
// (reading stopped at once) on window switching with block_type 0.
bool ReadLayer3GranuleRecords(Layer3SharedState& state, Layer3BitReader& reader, uint32_t gr);
void ReadLayer3ScalefactorsMpeg1(Layer3SharedState& state, Layer3BitReader& reader, uint32_t ch, uint32_t gr);
void ReadLayer3ScalefactorsMpeg2(Layer3SharedState& state, Layer3BitReader& reader, uint32_t ch, uint32_t gr);

// Huffman decoding and global gain of one channel into 576 lines, from part2Start (the bit
// where its scalefactors began) to part2Start + part2_3_length, where the reader ends. With
// strict set (MPEG frames), big_values above 288 or bits beyond the reader's data fail (false);
// otherwise big_values is limited to 288 and missing bits read as 0.
bool DecodeLayer3Huffman(Layer3SharedState& state, Layer3BitReader& reader, uint32_t ch, uint32_t gr,
                         uint32_t part2Start, float* lines, bool strict);
void ApplyLayer3ScalefactorGains(const Layer3SharedState& state, uint32_t ch, uint32_t gr, float* lines);

// The region boundaries (lines where regions 1 and 2 start) of a granule.
void GetLayer3Regions(const Layer3SharedState& state, const GranuleInfo& info, uint32_t& region1, uint32_t& region2);

// The requantisation of queued large values: lines[i] *= value^(4/3) by the cubic rows.
void Layer3CubicScale(float* lines, const uint16_t* where, const uint16_t* values, uint32_t count);
void Layer3CubicScaleScalar(float* lines, const uint16_t* where, const uint16_t* values, uint32_t count);
void Layer3CubicScaleVector(float* lines, const uint16_t* where, const uint16_t* values, uint32_t count);

// The per-granule work buffers: the channels' spectra side by side, a spare block and the
// stereo scratch. Kept in the decoder objects, not on the stack.
struct Layer3Work
{
    alignas(16) float spectra[2][kLayer3GranuleSamples];
    alignas(16) float spare[kLayer3GranuleSamples];
    alignas(16) float stereo[3][kLayer3GranuleSamples];
};

// Stereo processing, short-block reordering, alias reduction, IMDCT with overlap-add and the
// synthesis of every channel; writes 576 samples to out[ch].
void ReconstructLayer3Granule(Layer3SharedState& state, float* const* out, Layer3Work& work, uint32_t gr);

// The stages, for tests and the front ends.
void ProcessLayer3Stereo(const Layer3SharedState& state, uint32_t gr, float* left, float* right, Layer3Work& work);
// Mid/side to left/right over count lines, scalar or four at a time (SSE, both 16-byte aligned);
// both give the same values.
void Layer3MidSideScalar(float* left, float* right, uint32_t count);
void Layer3MidSideVector(float* left, float* right, uint32_t count);
// The stereo mix of the lines once their intensity positions (7: not intensity coded) and
// factors are known: intensity lines from the left line and the factors, the others through
// mid/side when it is on. Scalar or four at a time (SSE, left and right 16-byte aligned); both
// give the same values.
void Layer3IntensityMixScalar(float* left, float* right, const uint8_t* positions, const float* kl,
                              const float* kr, uint32_t count, bool lsf, bool midSide);
void Layer3IntensityMixVector(float* left, float* right, const uint8_t* positions, const float* kl,
                              const float* kr, uint32_t count, bool lsf, bool midSide);
void ReorderLayer3ShortBlocks(const Layer3SharedState& state, const GranuleInfo& info, const float* in, float* out);
void ReduceLayer3Aliasing(const GranuleInfo& info, float* lines);
// The butterflies of the subband boundaries 1 .. boundaries − 1, scalar or four at a time (SSE);
// both give the same values.
void ReduceLayer3AliasingScalar(float* lines, uint32_t boundaries);
void ReduceLayer3AliasingVector(float* lines, uint32_t boundaries);
// IMDCT, windowing and overlap-add of the 32 subbands of 18 lines (line k of subband s at
// 18·s + k); the result replaces the input.
void InverseLayer3Transform(const GranuleInfo& info, float* lines, float* overlap);
// The 36-point and 12-point IMDCTs without windows; the 36-point one has a vector path (SSE,
// out 16-byte aligned) with the same results up to rounding.
void Layer3Imdct36(const float* in, float* out);
void Layer3Imdct36Scalar(const float* in, float* out);
void Layer3Imdct36Vector(const float* in, float* out);
// The synthesis matrixing of one time slot: x[m] = sum of s[k]·cos((2k + 1)·m·pi/64) for
// m = 0 .. 31; the vector path (SSE, x 16-byte aligned) gives the same up to rounding.
void Layer3Matrix32Scalar(const float* s, float* x);
void Layer3Matrix32Vector(const float* s, float* x);
// The 12-point IMDCT; its vector path (SSE) gives the same up to rounding.
void Layer3Imdct12(const float* in, float* out);
void Layer3Imdct12Scalar(const float* in, float* out);
void Layer3Imdct12Vector(const float* in, float* out);
// 18 synthesis steps over 32 subbands × 18 lines (line k of subband s at 18·s + k, already
// through the IMDCT), 576 samples out. history holds 576 floats, phase 0 .. 15.
void SynthesizeLayer3Granule(float* history, float* out, const float* lines, uint8_t& phase);
// The windowing of one synthesis step at phase p, 32 samples out, four at a time (SSE, history
// and the window 16-byte aligned); the same values as the scalar loop.
void Layer3WindowVector(const float* history, uint32_t p, float* o);
} // namespace ko::audio::core
