// The per-granule reconstruction after requantisation: stereo, the hybrid filterbank (short
// block reordering, alias butterflies, IMDCT and overlap-add) and the polyphase synthesis.
#include <algorithm>
#include <cstring>
#include <xmmintrin.h>

#include "audio/codecs/layer3_granule.h"
#include "audio/codecs/layer3_tables.h"
#include "audio/core/mixer.h"

namespace ko::audio::core
{
namespace
{
// Scaling both sum and difference by 1/sqrt(2) keeps the energy of a line pair: (l + r)²/2 + (l -
// r)²/2 = l² + r².
constexpr float kSqrtHalf = 0.70710677f;
// The position of a line that is not intensity coded. ProcessLayer3Stereo fills its map with this
// value first, and both mix functions test for it.
constexpr uint8_t kNoIntensity = 7;

// Marks band lines [from, to) with an intensity position.
void MarkLines(uint8_t* positions, uint32_t from, uint32_t to, uint8_t p)
{
    // The second bound keeps band limits from writing past the granule's map.
    for (uint32_t i = from; i < to && i < kLayer3GranuleSamples; ++i)
        positions[i] = p;
}

// The intensity start of the long part: the first band above the highest nonzero line below
// lineEnd, or 0 when there is none.
uint32_t LongIntensityStart(const Layer3BandTable& bands, const float* right, uint32_t lineEnd, uint32_t bandEnd)
{
    // Signed, so that -1 can stand for a part with no nonzero line.
    int32_t last = -1;
    for (int32_t i = int32_t(lineEnd) - 1; i >= 0; --i)
        if (right[i] != 0.0f)
        {
            last = i;
            break;
        }
    if (last < 0)
        return 0;
    // The band that holds last is passed too, because its lower bound is not above last. With
    // bounds 0, 4, 8 and last = 5 the result is 2. If the last band is reached, the result is
    // bandEnd and nothing is left to code.
    uint32_t b = 0;
    while (b < bandEnd && bands.longBounds[b] <= uint32_t(last))
        ++b;
    return b;
}
} // namespace

void Layer3MidSideScalar(float* left, float* right, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // Both inputs are read before either is stored, as each output needs both.
        const float l = left[i], r = right[i];
        left[i] = (l + r) * kSqrtHalf;
        right[i] = (l - r) * kSqrtHalf;
    }
}

// Both pointers must be 16-byte aligned for the aligned loads and stores; ProcessLayer3Stereo
// checks this before choosing this form. Lines left over from groups of four go to the scalar
// form, though a full granule of 576 leaves none.
void Layer3MidSideVector(float* left, float* right, uint32_t count)
{
    const __m128 half = _mm_set1_ps(kSqrtHalf);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 l = _mm_load_ps(left + i), r = _mm_load_ps(right + i);
        _mm_store_ps(left + i, _mm_mul_ps(_mm_add_ps(l, r), half));
        _mm_store_ps(right + i, _mm_mul_ps(_mm_sub_ps(l, r), half));
    }
    Layer3MidSideScalar(left + i, right + i, count - i);
}

// Works in place on one line at a time. A line without a position is either left alone or decoded
// as mid/side; a coded line has its sound only in left, which is spread over both channels. What
// kl means depends on lsf: a ratio to the right output when lsf is false, a plain factor when it
// is true.
void Layer3IntensityMixScalar(float* left, float* right, const uint8_t* positions, const float* kl,
                              const float* kr, uint32_t count, bool lsf, bool midSide)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const float l = left[i];
        if (positions[i] == kNoIntensity)
        {
            if (midSide)
            {
                const float r = right[i];
                left[i] = (l + r) * kSqrtHalf;
                right[i] = (l - r) * kSqrtHalf;
            }
        }
        else if (!lsf)
        {
            // The right output comes first because the left one is the ratio times it. With a
            // ratio of 3, kr is 0.25, so a line of 1.0 becomes 0.25 on the right and 0.75 on the
            // left.
            right[i] = l * kr[i];
            left[i] = right[i] * kl[i];
        }
        else
        {
            left[i] = l * kl[i];
            right[i] = l * kr[i];
        }
    }
}

// Computes both the coded and the uncoded result for four lines and picks one per lane by mask,
// since neighbouring lines can differ. left and right must be 16-byte aligned; the factors and
// positions need not be.
void Layer3IntensityMixVector(float* left, float* right, const uint8_t* positions, const float* kl,
                              const float* kr, uint32_t count, bool lsf, bool midSide)
{
    const __m128 half = _mm_set1_ps(kSqrtHalf);
    const __m128i none = _mm_set1_epi32(kNoIntensity);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        // Each line's position byte widened to a lane: all ones where the line is not coded.
        int32_t bytes;
        std::memcpy(&bytes, positions + i, sizeof bytes);
        const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128()),
                                                _mm_setzero_si128());
        const __m128 plain = _mm_castsi128_ps(_mm_cmpeq_epi32(wide, none));
        const __m128 l = _mm_load_ps(left + i), r = _mm_load_ps(right + i);
        const __m128 fl = _mm_loadu_ps(kl + i), fr = _mm_loadu_ps(kr + i);
        __m128 li, ri;
        if (!lsf)
        {
            ri = _mm_mul_ps(l, fr);
            li = _mm_mul_ps(ri, fl);
        }
        else
        {
            li = _mm_mul_ps(l, fl);
            ri = _mm_mul_ps(l, fr);
        }
        // Without mid/side the uncoded lanes pass through unchanged, as in the scalar form.
        const __m128 lp = midSide ? _mm_mul_ps(_mm_add_ps(l, r), half) : l;
        const __m128 rp = midSide ? _mm_mul_ps(_mm_sub_ps(l, r), half) : r;
        // Lanes set in plain take the uncoded value and the others the intensity value; the two
        // masked halves never overlap, so the OR simply joins them.
        _mm_store_ps(left + i, _mm_or_ps(_mm_and_ps(plain, lp), _mm_andnot_ps(plain, li)));
        _mm_store_ps(right + i, _mm_or_ps(_mm_and_ps(plain, rp), _mm_andnot_ps(plain, ri)));
    }
    Layer3IntensityMixScalar(left + i, right + i, positions + i, kl + i, kr + i, count - i, lsf, midSide);
}

// Leaves the spectra alone unless the mode is joint stereo with at least one extension bit set: 2
// for mid/side, 1 for intensity. It has to run before ReorderLayer3ShortBlocks, because it finds
// short-block lines by their place in the unsorted order, window after window within each band.
void ProcessLayer3Stereo(const Layer3SharedState& state, uint32_t gr, float* left, float* right, Layer3Work& work)
{
    if (state.channelMode != 1 || (state.modeExtension & 3) == 0)
        return;
    const bool midSide = (state.modeExtension & 2) != 0;
    if ((state.modeExtension & 1) == 0)
    {
        // OR-ing the addresses tests both at once: a low bit set in either one shows up in the
        // result.
        const bool aligned = ((reinterpret_cast<uintptr_t>(left) | reinterpret_cast<uintptr_t>(right)) & 15) == 0;
        if (GlobalCpuFeatures.sse != 0 && aligned)
            Layer3MidSideVector(left, right, kLayer3GranuleSamples);
        else
            Layer3MidSideScalar(left, right, kLayer3GranuleSamples);
        return;
    }

    const Layer3Tables& tables = GetLayer3Tables();
    const Layer3BandTable& bands = GetLayer3Bands(state.rateIndex);
    const GranuleInfo& g = state.granules[0][gr & 1];
    // The right channel's scalefactors serve as intensity positions in the bands where that
    // channel has no lines of its own.
    const uint8_t* sf = state.scalefactors[1];
    // The first scratch row is used as bytes, one position per line, while rows 1 and 2 take the
    // factors. Filling it with kNoIntensity means only the bands above the intensity start need
    // marking.
    uint8_t* positions = reinterpret_cast<uint8_t*>(work.stereo[0]);
    std::memset(positions, kNoIntensity, kLayer3GranuleSamples);

    auto markLong = [&](uint32_t first, uint32_t bandEnd) {
        for (uint32_t b = first; b < bandEnd; ++b)
            MarkLines(positions, bands.longBounds[b], bands.longBounds[b + 1], sf[b]);
    };
    if (!g.ShortBlock())
    {
        // The limit of 22 lets the search pass band 21 as well. A nonzero line there gives 22, and
        // then no line is marked.
        const uint32_t first = LongIntensityStart(bands, right, kLayer3GranuleSamples, 22);
        // Has to come before band 21 is handled, which reads the mark of band 20 from the map.
        // When first is 21, band 21 reads its own untouched entry instead and so stays uncoded.
        markLong(first, 21);
        // Band 21 carries no scalefactor: it follows band 20.
        if (first <= 21)
            MarkLines(positions, bands.longBounds[21], kLayer3GranuleSamples,
                      positions[std::min<uint32_t>(bands.longBounds[first <= 20 ? 20 : 21], 575)]);
    }
    else
    {
        const uint32_t lowest = g.Mixed() ? 3 : 0;
        bool allAtLowest = true;
        for (uint32_t w = 0; w < 3; ++w)
        {
            // Each window finds its own start. A value still equal to lowest means no nonzero line
            // was seen, since a hit in band b gives b + 1, which is above lowest.
            uint32_t first = lowest;
            for (int32_t b = 12; b >= int32_t(lowest) && first == lowest; --b)
            {
                const uint32_t start = bands.shortBounds[b], width = bands.shortBounds[b + 1] - start;
                const uint32_t from = 3 * start + w * width;
                for (int32_t i = int32_t(width) - 1; i >= 0; --i)
                    if (right[from + uint32_t(i)] != 0.0f)
                    {
                        first = uint32_t(b) + 1;
                        break;
                    }
                if (first != lowest)
                    break;
            }
            // The long part of a mixed block may be intensity coded only if the right channel is
            // empty in the short bands of all three windows.
            allAtLowest = allAtLowest && first == lowest;
            for (uint32_t b = first; b < 13; ++b)
            {
                const uint32_t start = bands.shortBounds[b], width = bands.shortBounds[b + 1] - start;
                const uint32_t from = 3 * start + w * width;
                // Band 12 carries no scalefactor: it follows band 11.
                const uint8_t p = sf[Layer3ShortScalefactor(w, b < 12 ? b : 11)];
                // With first at 12, band 11 is not coded, so band 12 has nothing to follow and
                // stays uncoded too.
                MarkLines(positions, from, from + width, b < 12 || first <= 11 ? p : kNoIntensity);
            }
        }
        if (g.Mixed() && allAtLowest)
        {
            // The long part: the bands below the first short band's lines.
            const uint32_t longEnd = 3u * bands.shortBounds[3];
            // Counts the long bands that end at or below longEnd, so marking never reaches into
            // lines the short windows own.
            uint32_t bandEnd = 0;
            while (bandEnd < 21 && bands.longBounds[bandEnd + 1] <= longEnd)
                ++bandEnd;
            markLong(LongIntensityStart(bands, right, longEnd, bandEnd), bandEnd);
        }
    }

    // Factors per line.
    float* kl = work.stereo[1];
    float* kr = work.stereo[2];
    // Picks the row of the LSF factor table from the low bit of the right channel's
    // scalefac_compress; the other branch does not use it.
    const uint32_t intensityScale = state.granules[1][gr & 1].scalefac_compress & 1;
    for (uint32_t i = 0; i < kLayer3GranuleSamples; ++i)
    {
        uint8_t p = positions[i];
        if (state.lsf == 0)
        {
            // Positions above 6 are not intensity coded (tan has no use beyond pi/2).
            if (p >= kNoIntensity)
            {
                positions[i] = kNoIntensity;
                kl[i] = kr[i] = 1.0f;
                continue;
            }
            const float r = tables.intensityRatio[p];
            // Together with kl = r this gives the shares r / (1 + r) on the left and 1 / (1 + r)
            // on the right, which add up to one.
            kr[i] = 1.0f / (r + 1.0f);
            kl[i] = r;
        }
        else
        {
            if (p == kNoIntensity)
            {
                kl[i] = kr[i] = 1.0f;
                continue;
            }
            // Position 0 copies the line to both sides at full level. Otherwise one side keeps the
            // level and the other is scaled: 4 puts entry 2 on the right, 5 puts entry 3 on the
            // left.
            p &= 31;
            if (p == 0)
                kl[i] = kr[i] = 1.0f;
            else if ((p & 1) == 0)
            {
                kl[i] = 1.0f;
                kr[i] = tables.intensityFactor[intensityScale][p / 2];
            }
            else
            {
                kl[i] = tables.intensityFactor[intensityScale][(p + 1) / 2];
                kr[i] = 1.0f;
            }
        }
    }
    const bool aligned = ((reinterpret_cast<uintptr_t>(left) | reinterpret_cast<uintptr_t>(right)) & 15) == 0;
    if (GlobalCpuFeatures.sse != 0 && aligned)
        Layer3IntensityMixVector(left, right, positions, kl, kr, kLayer3GranuleSamples, state.lsf != 0, midSide);
    else
        Layer3IntensityMixScalar(left, right, positions, kl, kr, kLayer3GranuleSamples, state.lsf != 0, midSide);
}

// in and out must be different buffers, as lines are scattered and would overwrite values not yet
// read.
void ReorderLayer3ShortBlocks(const Layer3SharedState& state, const GranuleInfo& g, const float* in, float* out)
{
    const Layer3BandTable& bands = GetLayer3Bands(state.rateIndex);
    uint32_t first = 0;
    if (g.mixed_block_flag != 0)
    {
        first = 3;
        // The long part of a mixed block is already in frequency order and is copied as it stands.
        std::memcpy(out, in, 3u * bands.shortBounds[3] * sizeof(float));
    }
    for (uint32_t b = first; b < 13; ++b)
    {
        const uint32_t start = bands.shortBounds[b], width = bands.shortBounds[b + 1] - start;
        for (uint32_t k = 0; k < width; ++k)
            for (uint32_t w = 0; w < 3; ++w)
                out[3 * (start + k) + w] = in[3 * start + w * width + k];
    }
}

void ReduceLayer3Aliasing(const GranuleInfo& g, float* lines)
{
    // Pure short blocks have no alias reduction.
    if (g.ShortBlock() && g.mixed_block_flag == 0)
        return;
    // The loops start at 1, so 2 handles only the boundary between the two long subbands of a
    // mixed block, and 32 handles all 31 boundaries.
    const uint32_t boundaries = g.ShortBlock() ? 2 : 32;
    if (GlobalCpuFeatures.sse != 0)
        ReduceLayer3AliasingVector(lines, boundaries);
    else
        ReduceLayer3AliasingScalar(lines, boundaries);
}

void ReduceLayer3AliasingScalar(float* lines, uint32_t boundaries)
{
    const Layer3Tables& tables = GetLayer3Tables();
    for (uint32_t s = 1; s < boundaries; ++s)
        for (uint32_t i = 0; i < 8; ++i)
        {
            float& a = lines[18 * s - 1 - i];
            float& b = lines[18 * s + i];
            // Both old values are kept because each output needs both.
            const float a0 = a, b0 = b;
            a = a0 * tables.aliasCs[i] - b0 * tables.aliasCa[i];
            b = b0 * tables.aliasCs[i] + a0 * tables.aliasCa[i];
        }
}

// The eight lines below a boundary run downwards: they are loaded and stored reversed, so lane i
// of both halves pairs line 18·s − 1 − i with line 18·s + i. Same operations as the scalar form.
void ReduceLayer3AliasingVector(float* lines, uint32_t boundaries)
{
    const Layer3Tables& tables = GetLayer3Tables();
    const __m128 cs[2] = {_mm_loadu_ps(tables.aliasCs), _mm_loadu_ps(tables.aliasCs + 4)};
    const __m128 ca[2] = {_mm_loadu_ps(tables.aliasCa), _mm_loadu_ps(tables.aliasCa + 4)};
    for (uint32_t s = 1; s < boundaries; ++s)
    {
        float* below = lines + 18 * s;
        for (uint32_t h = 0; h < 2; ++h)
        {
            float* aAt = below - 4 * (h + 1);
            float* bAt = below + 4 * h;
            const __m128 a = _mm_shuffle_ps(_mm_loadu_ps(aAt), _mm_loadu_ps(aAt), _MM_SHUFFLE(0, 1, 2, 3));
            const __m128 b = _mm_loadu_ps(bAt);
            const __m128 na = _mm_sub_ps(_mm_mul_ps(a, cs[h]), _mm_mul_ps(b, ca[h]));
            const __m128 nb = _mm_add_ps(_mm_mul_ps(b, cs[h]), _mm_mul_ps(a, ca[h]));
            _mm_storeu_ps(aAt, _mm_shuffle_ps(na, na, _MM_SHUFFLE(0, 1, 2, 3)));
            _mm_storeu_ps(bAt, nb);
        }
    }
}

// out should be 16-byte aligned, since the vector form writes it with aligned stores;
// InverseLayer3Transform aligns its block for this.
void Layer3Imdct36(const float* in, float* out)
{
    if (GlobalCpuFeatures.sse != 0)
        Layer3Imdct36Vector(in, out);
    else
        Layer3Imdct36Scalar(in, out);
}

void Layer3Imdct36Vector(const float* in, float* out)
{
    const Layer3Tables& t = GetLayer3Tables();
    __m128 acc[9];
    for (__m128& a : acc)
        a = _mm_setzero_ps();
    for (uint32_t k = 0; k < 18; ++k)
    {
        // A zero line adds nothing to any output, so its nine multiply-adds are skipped.
        if (in[k] == 0.0f)
            continue;
        const __m128 x = _mm_set1_ps(in[k]);
        for (uint32_t i = 0; i < 9; ++i)
            acc[i] = _mm_add_ps(acc[i], _mm_mul_ps(x, _mm_load_ps(&t.imdct36[k][4 * i])));
    }
    for (uint32_t i = 0; i < 9; ++i)
        _mm_store_ps(out + 4 * i, acc[i]);
}

void Layer3Imdct36Scalar(const float* in, float* out)
{
    const Layer3Tables& t = GetLayer3Tables();
    for (uint32_t i = 0; i < 36; ++i)
        out[i] = 0.0f;
    // Adds the lines in the same order as the vector form, one input spread over all 36 outputs.
    for (uint32_t k = 0; k < 18; ++k)
    {
        const float x = in[k];
        if (x == 0.0f)
            continue;
        for (uint32_t i = 0; i < 36; ++i)
            out[i] += x * t.imdct36[k][i];
    }
}

void Layer3Imdct12(const float* in, float* out)
{
    if (GlobalCpuFeatures.sse != 0)
        Layer3Imdct12Vector(in, out);
    else
        Layer3Imdct12Scalar(in, out);
}

void Layer3Imdct12Scalar(const float* in, float* out)
{
    const Layer3Tables& t = GetLayer3Tables();
    for (uint32_t i = 0; i < 12; ++i)
        out[i] = 0.0f;
    for (uint32_t k = 0; k < 6; ++k)
        for (uint32_t i = 0; i < 12; ++i)
            out[i] += in[k] * t.imdct12[k][i];
}

void Layer3Imdct12Vector(const float* in, float* out)
{
    const Layer3Tables& t = GetLayer3Tables();
    __m128 acc[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    for (uint32_t k = 0; k < 6; ++k)
    {
        const __m128 x = _mm_set1_ps(in[k]);
        for (uint32_t i = 0; i < 3; ++i)
            acc[i] = _mm_add_ps(acc[i], _mm_mul_ps(x, _mm_load_ps(&t.imdct12[k][4 * i])));
    }
    // Unaligned, because the caller's array of 12 floats has no alignment of its own.
    for (uint32_t i = 0; i < 3; ++i)
        _mm_storeu_ps(out + 4 * i, acc[i]);
}

// Turns the 18 lines of each subband into 36 windowed values. The first 18 are added to the tail
// kept from the previous granule and the last 18 become the new tail. The result replaces lines,
// so the spectrum is gone afterwards, and overlap must be kept per channel from one granule to the
// next.
void InverseLayer3Transform(const GranuleInfo& g, float* lines, float* overlap)
{
    const Layer3Tables& t = GetLayer3Tables();
    for (uint32_t s = 0; s < 32; ++s)
    {
        float* x = lines + 18 * s;
        float* ov = overlap + 18 * s;
        alignas(16) float block[36];
        // In a mixed block the two lowest subbands stay long and only the rest use the short
        // transform.
        const bool shortHere = g.ShortBlock() && (g.mixed_block_flag == 0 || s >= 2);
        if (shortHere)
        {
            // Cleared because the windows accumulate into it. They start at 6, 12 and 18 and are
            // 12 long, so each overlaps the next by six, and the first and last six values stay
            // zero.
            std::fill(block, block + 36, 0.0f);
            for (uint32_t w = 0; w < 3; ++w)
            {
                // The six lines of one window lie three apart in x, which holds only after
                // ReorderLayer3ShortBlocks has run.
                float in[6], y[12];
                for (uint32_t k = 0; k < 6; ++k)
                    in[k] = x[3 * k + w];
                Layer3Imdct12(in, y);
                for (uint32_t i = 0; i < 12; ++i)
                    block[6 + 6 * w + i] += y[i] * t.imdctWindow[2][i];
            }
        }
        else
        {
            Layer3Imdct36(x, block);
            // The long subbands of a mixed block take the normal window 0, not the one their block
            // type would select.
            const float* window = t.imdctWindow[g.ShortBlock() ? 0 : (g.block_type & 3)];
            for (uint32_t i = 0; i < 36; ++i)
                block[i] *= window[i];
        }
        for (uint32_t k = 0; k < 18; ++k)
        {
            // The old tail has to be used before the next line overwrites it with the new one.
            x[k] = block[k] + ov[k];
            ov[k] = block[18 + k];
        }
    }
}

void Layer3Matrix32Scalar(const float* s, float* x)
{
    const Layer3Tables& t = GetLayer3Tables();
    for (uint32_t m = 0; m < 32; ++m)
    {
        float sum = 0.0f;
        for (uint32_t k = 0; k < 32; ++k)
            sum += s[k] * t.dct32[m][k];
        x[m] = sum;
    }
}

// Uses the table stored by input, so one subband value scales a whole row of 32 outputs, eight
// vectors of four. x must be 16-byte aligned.
void Layer3Matrix32Vector(const float* s, float* x)
{
    const Layer3Tables& t = GetLayer3Tables();
    __m128 acc[8];
    for (__m128& a : acc)
        a = _mm_setzero_ps();
    for (uint32_t k = 0; k < 32; ++k)
    {
        const __m128 v = _mm_set1_ps(s[k]);
        for (uint32_t i = 0; i < 8; ++i)
            acc[i] = _mm_add_ps(acc[i], _mm_mul_ps(v, _mm_load_ps(&t.dct32ByInput[k][4 * i])));
    }
    for (uint32_t i = 0; i < 8; ++i)
        _mm_store_ps(x + 4 * i, acc[i]);
}

void Layer3WindowVector(const float* history, uint32_t p, float* o)
{
    // The scalar sums four outputs at a time, in the same order, so both give the same bits:
    // V[j] of the step 2i back runs up the slot for j < 16 and down it above 16; V[32 + j] of
    // the step 2i + 1 back runs down the slot up to 16 and up it after.
    const Layer3Tables& t = GetLayer3Tables();
    // An XOR with -0.0 flips only the sign bit and so negates each lane.
    const __m128 sign = _mm_set1_ps(-0.0f);
    // Clears lane 0 for output 16, whose even term is zero: cos((2k+1)·pi/2) is 0 for every k.
    const __m128 notFirst = _mm_castsi128_ps(_mm_setr_epi32(0, -1, -1, -1));
    auto reverse = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); };
    __m128 acc[8];
    for (__m128& a : acc)
        a = _mm_setzero_ps();
    for (uint32_t i = 0; i < 8; ++i)
    {
        // p is the newest slot and older steps lie at higher indices, wrapping at 16. The eight
        // rounds use each of the 16 slots once, alternately as even and odd.
        const float* even = history + 32 * ((p + 2 * i) & 15);
        const float* odd = history + 32 * ((p + 2 * i + 1) & 15);
        const float* w0 = t.window + 64 * i;
        const float* w1 = w0 + 32;
        for (uint32_t g = 0; g < 8; ++g)
        {
            const uint32_t j = 4 * g;
            __m128 v0, v1;
            if (g < 4)
            {
                v0 = _mm_load_ps(even + 16 + j);
                v1 = _mm_xor_ps(sign, reverse(_mm_loadu_ps(odd + 13 - j)));
            }
            else
            {
                // Lanes 48 - j .. 45 - j; lane 0 of the first group (j = 16) is 0.
                v0 = _mm_xor_ps(sign, reverse(_mm_loadu_ps(even + 45 - j)));
                if (g == 4)
                    v0 = _mm_and_ps(v0, notFirst);
                v1 = _mm_xor_ps(sign, _mm_load_ps(odd + j - 16));
            }
            // The two products are added to each other before they join the total, as in the
            // scalar loop. Float addition depends on its order, so regrouping could change the
            // last bits.
            const __m128 term = _mm_add_ps(_mm_mul_ps(_mm_load_ps(w0 + j), v0), _mm_mul_ps(_mm_load_ps(w1 + j), v1));
            acc[g] = _mm_add_ps(acc[g], term);
        }
    }
    for (uint32_t g = 0; g < 8; ++g)
        _mm_storeu_ps(o + 4 * g, acc[g]);
}

// Produces 18 × 32 = 576 samples, taking one value from each of the 32 subbands per time slot.
// history is a ring of 16 slots of 32 values, and phase names its newest slot; both must carry
// over to the channel's next granule.
void SynthesizeLayer3Granule(float* history, float* out, const float* lines, uint8_t& phase)
{
    // Only history is tested, because the vector forms use aligned access for it but not for s or
    // out.
    const bool vector = GlobalCpuFeatures.sse != 0 && (reinterpret_cast<uintptr_t>(history) & 15) == 0;
    const Layer3Tables& t = GetLayer3Tables();
    // The history keeps, per phase slot, the 32 matrixing values X[m] = sum S[k]·cos((2k+1)·m·pi/64)
    // from which the standard's 64 V values of that step follow by symmetry.
    for (uint32_t slot = 0; slot < 18; ++slot)
    {
        float s[32];
        for (uint32_t sb = 0; sb < 32; ++sb)
        {
            const float v = lines[18 * sb + slot];
            // Negates the odd time slots of the odd subbands, undoing the mirrored frequency order
            // in which those subbands come out of the filterbank.
            s[sb] = (sb & 1) != 0 && (slot & 1) != 0 ? -v : v;
        }
        // Adding 15 modulo 16 steps back by one, so 0 becomes 15. The slot reached is the oldest
        // one, and the matrixing below overwrites it.
        const uint32_t p = (uint32_t(phase) + 15) & 15;
        phase = uint8_t(p);
        float* x = history + 32 * p;
        if (vector)
            Layer3Matrix32Vector(s, x);
        else
            Layer3Matrix32Scalar(s, x);
        float* o = out + 32 * slot;
        if (vector)
        {
            Layer3WindowVector(history, p, o);
            continue;
        }
        for (uint32_t j = 0; j < 32; ++j)
        {
            float sum = 0.0f;
            for (uint32_t i = 0; i < 8; ++i)
            {
                const float* even = history + 32 * ((p + 2 * i) & 15);
                const float* odd = history + 32 * ((p + 2 * i + 1) & 15);
                // V[j] of the step 2i back and V[32 + j] of the step 2i + 1 back.
                const float v0 = j < 16 ? even[16 + j] : (j == 16 ? 0.0f : -even[48 - j]);
                // The cosine is symmetric around j = 16, so the index is the distance from 16: j =
                // 0 reads entry 16, j = 16 entry 0 and j = 31 entry 15.
                const float v1 = -odd[j <= 16 ? 16 - j : j - 16];
                sum += t.window[64 * i + j] * v0 + t.window[64 * i + 32 + j] * v1;
            }
            o[j] = sum;
        }
    }
}

// Stereo comes first for both channels, since it needs both spectra before either is transformed.
// Each channel is then reordered if short, alias reduced, transformed with overlap and
// synthesised, each step working on the previous one's result.
void ReconstructLayer3Granule(Layer3SharedState& state, float* const* out, Layer3Work& work, uint32_t gr)
{
    if (state.channels == 2)
        ProcessLayer3Stereo(state, gr, work.spectra[0], work.spectra[1], work);
    for (uint32_t ch = 0; ch < state.channels; ++ch)
    {
        const GranuleInfo& g = state.granules[ch][gr & 1];
        float* lines = work.spectra[ch];
        if (g.ShortBlock())
        {
            ReorderLayer3ShortBlocks(state, g, lines, work.spare);
            // From here on the channel's lines are in the spare buffer. It is shared by the
            // channels, so each must be finished before the next one is reordered.
            lines = work.spare;
        }
        ReduceLayer3Aliasing(g, lines);
        // Each channel's buffer begins with the 576 overlap values, followed by the synthesis
        // history.
        float* overlap = state.channelBuffer + size_t(ch) * (kLayer3ChannelBufferBytes / sizeof(float));
        float* history = overlap + kLayer3GranuleSamples;
        // The counter falls once per channel, not per granule: with two channels, a value of 2
        // clears both within one granule. Clearing has to come before the transform, which would
        // otherwise add the old tail to the new sound.
        if (state.pendingClears > 0)
        {
            std::memset(overlap, 0, kLayer3ChannelBufferBytes);
            --state.pendingClears;
        }
        InverseLayer3Transform(g, lines, overlap);
        SynthesizeLayer3Granule(history, out[ch], lines, state.synthesisPhase[ch]);
    }
}
} // namespace ko::audio::core
