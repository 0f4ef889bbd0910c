// The MMX and SSE2 kernel sets. Both run the transform's two passes in 16-bit lanes with
// saturating butterfly sums; the SSE2 set keeps the coefficient block transposed (one register
// is one coefficient of all eight rows), the MMX set keeps each 4x4 quadrant transposed.
#include "ui/video/vp6_kernels.h"
#include "ui/video/vp6_quantiser.h"

#include <emmintrin.h>
#include <mmintrin.h>

#include <cstring>

namespace Vp6
{
namespace
{
// --- Lane operations, one set per register width ---------------------------------------------

struct Sse2Lanes
{
    using V = __m128i;
    // Both lane types offer the same operations under the same names, so LaneMulC, LaneTransform
    // and Round4 are written once and give equal lanes at either width; a change to one operation
    // has to be made in both types. AddSat and SubSat stop at -32768 and 32767, while AddWrap and
    // MulLow keep just the low 16 bits.
    static V Zero() { return _mm_setzero_si128(); }
    static V Splat(int16_t v) { return _mm_set1_epi16(v); }
    static V AddSat(V a, V b) { return _mm_adds_epi16(a, b); }
    static V SubSat(V a, V b) { return _mm_subs_epi16(a, b); }
    static V AddWrap(V a, V b) { return _mm_add_epi16(a, b); }
    static V MulHigh(V a, V b) { return _mm_mulhi_epi16(a, b); }
    static V MulLow(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V ShiftRight4(V a) { return _mm_srai_epi16(a, 4); }
};

// Four lanes to a register, so each pass over a block takes two runs of LaneTransform. __m64
// values live in the x87 registers, so ClearSimdState has to run before x87 floating-point code
// follows a kernel built on them.
struct MmxLanes
{
    using V = __m64;
    static V Zero() { return _mm_setzero_si64(); }
    static V Splat(int16_t v) { return _mm_set1_pi16(v); }
    static V AddSat(V a, V b) { return _mm_adds_pi16(a, b); }
    static V SubSat(V a, V b) { return _mm_subs_pi16(a, b); }
    static V AddWrap(V a, V b) { return _mm_add_pi16(a, b); }
    static V MulHigh(V a, V b) { return _mm_mulhi_pi16(a, b); }
    static V MulLow(V a, V b) { return _mm_mullo_pi16(a, b); }
    static V ShiftRight4(V a) { return _mm_srai_pi16(a, 4); }
};

// m(C, x) in lanes: constants above 32767 are stored as C - 65536 and x is added back.
template <class L> typename L::V LaneMulC(int k, typename L::V x)
{
    // The lane multiply takes signed 16-bit operands, and C1 to C5 exceed 32767. Using C - 65536
    // makes the high half short by exactly x, which the wrapping add restores. For C4 and x =
    // 1000: (-19195 x 1000) >> 16 = -293, and -293 + 1000 = 707, the same as (46341 x 1000) >> 16.
    // The result rounds towards minus infinity, so x = -47 gives -34.
    const int32_t c = IdctCosines[k];
    if (c > 32767)
        return L::AddWrap(L::MulHigh(L::Splat(int16_t(c - 65536)), x), x);
    return L::MulHigh(L::Splat(int16_t(c)), x);
}

// One eight-point pass, run on every lane at once. The outputs form sum-and-difference pairs: 0
// with 7, 1 with 2, 3 with 4, 5 with 6. Each LaneMulC drops a fraction, so the order of multiplies
// and sums is part of the result; regrouping terms can change low bits and break the match with
// the plain set.
template <class L> void LaneTransform(const typename L::V x[8], typename L::V y[8])
{
    using V = typename L::V;
    // With x[1] = 1000 alone, a = 980, b = 195, ad = 692 and bd = 137, so y becomes 980, 829, 555,
    // 195, -195, -555, -829, -980.
    const V a = L::AddSat(LaneMulC<L>(1, x[1]), LaneMulC<L>(7, x[7]));
    const V b = L::SubSat(LaneMulC<L>(7, x[1]), LaneMulC<L>(1, x[7]));
    const V c = L::AddSat(LaneMulC<L>(3, x[3]), LaneMulC<L>(5, x[5]));
    const V d = L::SubSat(LaneMulC<L>(3, x[5]), LaneMulC<L>(5, x[3]));
    const V ad = LaneMulC<L>(4, L::SubSat(a, c));
    const V bd = LaneMulC<L>(4, L::SubSat(b, d));
    const V cd = L::AddSat(a, c);
    const V dd = L::AddSat(b, d);
    // Input 0 is scaled by about 0.707 in each pass, so by about a half after two; Round4 then
    // divides by 16, which agrees in scale with the shift by 5 in the DC kernels. 1000 goes to
    // 707, then 499, then (499 + 8) >> 4 = 31.
    const V e = LaneMulC<L>(4, L::AddSat(x[0], x[4]));
    const V f = LaneMulC<L>(4, L::SubSat(x[0], x[4]));
    const V g = L::AddSat(LaneMulC<L>(2, x[2]), LaneMulC<L>(6, x[6]));
    const V h = L::SubSat(LaneMulC<L>(6, x[2]), LaneMulC<L>(2, x[6]));
    const V ed = L::SubSat(e, g);
    const V gd = L::AddSat(e, g);
    const V add = L::AddSat(f, ad);
    const V bdd = L::SubSat(bd, h);
    const V fd = L::SubSat(f, ad);
    const V hd = L::AddSat(bd, h);
    y[0] = L::AddSat(gd, cd);
    y[1] = L::AddSat(add, hd);
    y[2] = L::SubSat(add, hd);
    y[3] = L::AddSat(ed, dd);
    y[4] = L::SubSat(ed, dd);
    y[5] = L::AddSat(fd, bdd);
    y[6] = L::SubSat(fd, bdd);
    y[7] = L::SubSat(gd, cd);
}

template <class L> typename L::V Round4(typename L::V v)
{
    // Adding 8 first rounds to the nearest sixteenth. The add saturates so that a lane at 32767
    // gives 2047 instead of wrapping to a negative value.
    return L::ShiftRight4(L::AddSat(v, L::Splat(8)));
}

// --- SSE2 transform ---------------------------------------------------------------------------

void Transpose8(__m128i v[8])
{
    // Interleaving by 16, 32 and then 64 bits moves lane c of v[r] to lane r of v[c]. All eight
    // inputs are read before v[0] is written, which lets the transpose work in place.
    const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
    const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
    const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
    const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    v[0] = _mm_unpacklo_epi64(b0, b4);
    v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5);
    v[3] = _mm_unpackhi_epi64(b1, b5);
    v[4] = _mm_unpacklo_epi64(b2, b6);
    v[5] = _mm_unpackhi_epi64(b2, b6);
    v[6] = _mm_unpacklo_epi64(b3, b7);
    v[7] = _mm_unpackhi_epi64(b3, b7);
}

// Storage row k holds coefficient column k of all eight rows; rows past `rows` are not read.
void Sse2Idct(const int16_t* coefficients, const int16_t* factors, int16_t* residual, int rows)
{
    __m128i x[8], y[8];
    // The low-half multiply dequantises, so coefficient x factor must fit in 16 bits or it wraps.
    // Skipped registers are zeroed because LaneTransform reads all eight inputs.
    for (int k = 0; k < 8; ++k)
        x[k] = k < rows
                   ? _mm_mullo_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * k)),
                                     _mm_load_si128(reinterpret_cast<const __m128i*>(factors + 8 * k)))
                   : _mm_setzero_si128();
    // In the first pass a lane is a row, so every row is transformed along its columns. After the
    // transpose a lane is a column, and the second pass runs down the columns. It leaves x[r] as
    // finished row r, so the result is stored without another transpose.
    LaneTransform<Sse2Lanes>(x, y);
    Transpose8(y);
    LaneTransform<Sse2Lanes>(y, x);
    for (int r = 0; r < 8; ++r)
        _mm_store_si128(reinterpret_cast<__m128i*>(residual + 8 * r), Round4<Sse2Lanes>(x[r]));
}

void Sse2InverseDctFull(const int16_t* c, const int16_t* f, int16_t* residual)
{
    Sse2Idct(c, f, residual, 8);
}

void Sse2InverseDct10(const int16_t* c, const int16_t* f, int16_t* residual)
{
    // Four storage rows are coefficient columns 0 to 3, where zigzag indexes 0 to 9 lie. Columns 4
    // to 7 count as zero whatever the block holds there, so a block with a coefficient in them
    // needs the full transform.
    Sse2Idct(c, f, residual, 4);
}

void Sse2InverseDctDc(const int16_t* c, const int16_t* f, int16_t* residual)
{
    // The product and the sum with 15 are each cut to 16 bits before the shift, so this equals the
    // 32-bit form in MmxInverseDctDc as long as both fit. For -3 x 40: (-120 + 15) >> 5 = -4.
    const int16_t v = int16_t(int16_t(int16_t(c[0] * f[0]) + 15) >> 5);
    const __m128i lanes = _mm_set1_epi16(v);
    for (int r = 0; r < 8; ++r)
        _mm_store_si128(reinterpret_cast<__m128i*>(residual + 8 * r), lanes);
}

// --- MMX transform ----------------------------------------------------------------------------

void Transpose4(__m64& a, __m64& b, __m64& c, __m64& d)
{
    const __m64 ab0 = _mm_unpacklo_pi16(a, b), ab1 = _mm_unpackhi_pi16(a, b);
    const __m64 cd0 = _mm_unpacklo_pi16(c, d), cd1 = _mm_unpackhi_pi16(c, d);
    a = _mm_unpacklo_pi32(ab0, cd0);
    b = _mm_unpackhi_pi32(ab0, cd0);
    c = _mm_unpacklo_pi32(ab1, cd1);
    d = _mm_unpackhi_pi32(ab1, cd1);
}

__m64 Load64(const int16_t* p)
{
    __m64 v;
    // The copy works at any alignment, so the MMX kernels don't depend on aligned blocks as the
    // SSE2 ones do.
    std::memcpy(&v, p, 8);
    return v;
}

void Store64(int16_t* p, __m64 v)
{
    std::memcpy(p, &v, 8);
}

// The coefficient at row r, column c sits in the four-lane word 8 (4 (r / 4) + c % 4) + 4 (c / 4),
// lane r % 4. `sparse` reads only the top-left quadrant (zigzag indexes 0 to 9 lie there).
void MmxIdct(const int16_t* coefficients, const int16_t* factors, int16_t* residual, bool sparse)
{
    __m64 y[2][8]; // [half of rows][column], lanes = rows of the half
    for (int half = 0; half < 2; ++half)
    {
        __m64 x[8];
        for (int c = 0; c < 8; ++c)
        {
            // For half 0 and column 5 this is 8 x 1 + 4 = 12, whose four lanes are rows 0 to 3 of
            // that column; half 1 gives 44, rows 4 to 7.
            const int at = 8 * (4 * half + c % 4) + 4 * (c / 4);
            x[c] = (sparse && (half > 0 || c > 3))
                       ? _mm_setzero_si64()
                       : _mm_mullo_pi16(Load64(coefficients + at), Load64(factors + at));
        }
        LaneTransform<MmxLanes>(x, y[half]);
    }
    // 4x4 transposes: z[group][row] holds row `row` of the four columns of the group.
    __m64 z[2][8];
    // The column pass needs all eight rows of a column in one input array. Half 0 fills rows 0 to
    // 3 of z[group] and half 1 rows 4 to 7, so both row passes must be finished before this point.
    for (int group = 0; group < 2; ++group)
        for (int half = 0; half < 2; ++half)
        {
            __m64 a = y[half][4 * group], b = y[half][4 * group + 1];
            __m64 c = y[half][4 * group + 2], d = y[half][4 * group + 3];
            Transpose4(a, b, c, d);
            z[group][4 * half] = a;
            z[group][4 * half + 1] = b;
            z[group][4 * half + 2] = c;
            z[group][4 * half + 3] = d;
        }
    for (int group = 0; group < 2; ++group)
    {
        __m64 out[8];
        // Here a lane is a column, so out[r] holds four neighbouring samples of row r, starting at
        // column 4 x group.
        LaneTransform<MmxLanes>(z[group], out);
        for (int r = 0; r < 8; ++r)
            Store64(residual + 8 * r + 4 * group, Round4<MmxLanes>(out[r]));
    }
}

void MmxInverseDctFull(const int16_t* c, const int16_t* f, int16_t* residual)
{
    MmxIdct(c, f, residual, false);
}

void MmxInverseDct10(const int16_t* c, const int16_t* f, int16_t* residual)
{
    MmxIdct(c, f, residual, true);
}

void MmxInverseDctDc(const int16_t* c, const int16_t* f, int16_t* residual)
{
    // A zero DC gives the same block either way, as 15 >> 5 is 0; the early return just skips the
    // arithmetic.
    if (c[0] == 0)
    {
        std::memset(residual, 0, 64 * sizeof(int16_t));
        return;
    }
    // The product is formed in 32 bits and narrowed after the shift, so it may pass 32767 without
    // wrapping.
    const int16_t v = int16_t((int32_t(c[0]) * f[0] + 15) >> 5);
    const __m64 lanes = _mm_set1_pi16(v);
    for (int i = 0; i < 64; i += 4)
        Store64(residual + i, lanes);
}

// --- Layouts ----------------------------------------------------------------------------------

struct LayoutTable
{
    uint32_t zigzagToStorage[64];
    uint8_t rasterToStorage[64];
};

LayoutTable MakeLayout(KernelSet set)
{
    // rasterToStorage has to be complete first, because the second loop looks positions up in it.
    // Zigzag index 2, for example, is raster position 8 (row 1, column 0), stored at 1 in both
    // SIMD layouts.
    LayoutTable t{};
    for (uint32_t p = 0; p < 64; ++p)
        t.rasterToStorage[p] = StoragePositionOf(set, p);
    for (uint32_t z = 0; z < 64; ++z)
        t.zigzagToStorage[z] = t.rasterToStorage[kZigzag[z]];
    return t;
}

const LayoutTable& MmxLayout()
{
    // Built on the first call and kept until the program ends, so the pointer that ApplyLayout
    // hands out stays valid for any quantiser.
    static const LayoutTable table = MakeLayout(KernelSet::Mmx);
    return table;
}

const LayoutTable& Sse2Layout()
{
    static const LayoutTable table = MakeLayout(KernelSet::Sse2);
    return table;
}

void ApplyLayout(Vp6Quantiser& quantiser, const LayoutTable& table)
{
    // The zigzag table is shared by pointer and the raster table is copied, so the two must come
    // from the same LayoutTable.
    quantiser.zigzagToStorage = table.zigzagToStorage;
    std::memcpy(quantiser.rasterToStorage, table.rasterToStorage, 64);
}

void MmxBuildCoefficientLayout(Vp6Quantiser& quantiser)
{
    ApplyLayout(quantiser, MmxLayout());
}

void Sse2BuildCoefficientLayout(Vp6Quantiser& quantiser)
{
    ApplyLayout(quantiser, Sse2Layout());
}

// --- Prediction and reconstruction ------------------------------------------------------------

void MmxClearSimdState()
{
    // Marks the x87 registers as free again; without it, later x87 arithmetic can yield NaNs. The
    // SSE2 set needs it too, since it borrows MmxCopyBlockWide and MmxReconstructPredicted.
    _mm_empty();
}

__m64 LoadBytes8(const uint8_t* p)
{
    __m64 v;
    std::memcpy(&v, p, 8);
    return v;
}

void MmxCopyBlockWide(const uint8_t* source, int16_t* prediction, int32_t stride)
{
    const __m64 zero = _mm_setzero_si64();
    for (int r = 0; r < 8; ++r)
    {
        const __m64 row = LoadBytes8(source + r * stride);
        // Interleaving with zero widens without a sign: a sample of 200 stays 200 instead of
        // becoming -56.
        Store64(prediction + 8 * r, _mm_unpacklo_pi8(row, zero));
        Store64(prediction + 8 * r + 4, _mm_unpackhi_pi8(row, zero));
    }
}

void MmxReconstructPredicted(const int16_t* prediction, const int16_t* residual, uint8_t* destination,
                             int32_t stride)
{
    for (int r = 0; r < 8; ++r)
    {
        // This add wraps, so prediction + residual must stay within 16 bits; the pack then clamps
        // the sum to 0 to 255.
        const __m64 lo = _mm_add_pi16(Load64(prediction + 8 * r), Load64(residual + 8 * r));
        const __m64 hi = _mm_add_pi16(Load64(prediction + 8 * r + 4), Load64(residual + 8 * r + 4));
        const __m64 bytes = _mm_packs_pu16(lo, hi);
        std::memcpy(destination + r * stride, &bytes, 8);
    }
}

void MmxReconstructIntra(int16_t*, uint8_t* destination, const int16_t* residual, int32_t stride)
{
    // Packing clamps the residual to -128 to 127, and flipping the top bit then adds 128: -200
    // becomes -128 and then 0, 10 becomes 138, 300 becomes 127 and then 255. No 16-bit sum with
    // 128 is formed, so none can overflow, and the scratch block isn't needed.
    const __m64 bias = _mm_set1_pi8(char(0x80));
    for (int r = 0; r < 8; ++r)
    {
        const __m64 bytes =
            _mm_xor_si64(_mm_packs_pi16(Load64(residual + 8 * r), Load64(residual + 8 * r + 4)), bias);
        std::memcpy(destination + r * stride, &bytes, 8);
    }
}

void MmxReconstructCopy(int16_t*, uint8_t* destination, const uint8_t* reference, const int16_t* residual,
                        int32_t stride)
{
    const __m64 zero = _mm_setzero_si64();
    for (int r = 0; r < 8; ++r)
    {
        const __m64 row = LoadBytes8(reference + r * stride);
        // The add saturates, so 255 + 32767 stays at 32767 and packs to 255.
        const __m64 lo = _mm_adds_pi16(_mm_unpacklo_pi8(row, zero), Load64(residual + 8 * r));
        const __m64 hi = _mm_adds_pi16(_mm_unpackhi_pi8(row, zero), Load64(residual + 8 * r + 4));
        const __m64 bytes = _mm_packs_pu16(lo, hi);
        std::memcpy(destination + r * stride, &bytes, 8);
    }
}

// One filter step on four lanes: (p (128 - 16f) + q 16f + 64) >> 7.
__m64 MmxFilter(__m64 p, __m64 q, __m64 tapP, __m64 tapQ)
{
    // The largest sum is 255 x 128 + 64 = 32704, so 16 bits are enough. The two taps total 128,
    // which keeps the result at 255 or less, and the pack in MmxFilterBytes never has to clamp.
    const __m64 sum =
        _mm_add_pi16(_mm_add_pi16(_mm_mullo_pi16(p, tapP), _mm_mullo_pi16(q, tapQ)), _mm_set1_pi16(64));
    return _mm_srli_pi16(sum, 7);
}

// Filters eight bytes of two rows (or a row and its one-further copy) into eight bytes.
__m64 MmxFilterBytes(__m64 p, __m64 q, int32_t f)
{
    const __m64 zero = _mm_setzero_si64();
    const __m64 tapP = _mm_set1_pi16(int16_t(BilinearTaps[f][0]));
    const __m64 tapQ = _mm_set1_pi16(int16_t(BilinearTaps[f][1]));
    const __m64 lo = MmxFilter(_mm_unpacklo_pi8(p, zero), _mm_unpacklo_pi8(q, zero), tapP, tapQ);
    const __m64 hi = MmxFilter(_mm_unpackhi_pi8(p, zero), _mm_unpackhi_pi8(q, zero), tapP, tapQ);
    return _mm_packs_pu16(lo, hi);
}

void MmxPredictBlockFiltered(const uint8_t* first, const uint8_t* second, int16_t* prediction, int32_t stride,
                             int32_t fx, int32_t fy)
{
    // The two pointers name opposite ends of the pair in either order, so only the lower address
    // and the distance matter. Distances are 1 (horizontal), stride (vertical) and stride + 1 or
    // stride - 1 (the diagonals), which assumes a positive stride. Fractions count from the left
    // column and the upper row.
    const uint8_t* base = first < second ? first : second;
    const intptr_t distance = (first < second ? second : first) - base;
    alignas(8) uint8_t bytes[8 * 8];
    if (distance == 1 || distance == stride)
    {
        const int32_t f = distance == 1 ? fx : fy;
        for (int r = 0; r < 8; ++r)
        {
            const __m64 v =
                MmxFilterBytes(LoadBytes8(base + r * stride), LoadBytes8(base + r * stride + distance), f);
            std::memcpy(bytes + 8 * r, &v, 8);
        }
    }
    else
    {
        // On this diagonal the lower address is the top right corner of the 2x2 square; one step
        // left reaches the top left corner, where the other diagonal already starts.
        if (distance == stride - 1)
            base -= 1;
        // Eight output rows need nine filtered rows, each reading nine bytes. Each row is rounded
        // to whole bytes before the vertical step, and the rounding order affects the result.
        __m64 t[9];
        for (int r = 0; r < 9; ++r)
            t[r] = MmxFilterBytes(LoadBytes8(base + r * stride), LoadBytes8(base + r * stride + 1), fx);
        for (int r = 0; r < 8; ++r)
        {
            const __m64 v = MmxFilterBytes(t[r], t[r + 1], fy);
            std::memcpy(bytes + 8 * r, &v, 8);
        }
    }
    MmxCopyBlockWide(bytes, prediction, 8);
}

__m128i Load8Wide(const uint8_t* p)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

__m128i Sse2Filter(__m128i p, __m128i q, int32_t f)
{
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(p, _mm_set1_epi16(int16_t(BilinearTaps[f][0]))),
                                    _mm_mullo_epi16(q, _mm_set1_epi16(int16_t(BilinearTaps[f][1])))),
                      _mm_set1_epi16(64));
    return _mm_srli_epi16(sum, 7);
}

// One 16-byte load per row gives a sample and its right-hand neighbour.
__m128i Sse2Horizontal(const uint8_t* row, int32_t fx)
{
    // The filter uses nine bytes, but all sixteen must be readable, even for the last row of the
    // block. Shifting by one byte lines each sample up with its right-hand neighbour.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i zero = _mm_setzero_si128();
    return Sse2Filter(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(_mm_srli_si128(v, 1), zero), fx);
}

void Sse2PredictBlockFiltered(const uint8_t* first, const uint8_t* second, int16_t* prediction,
                              int32_t stride, int32_t fx, int32_t fy)
{
    const uint8_t* base = first < second ? first : second;
    const intptr_t distance = (first < second ? second : first) - base;
    auto store = [&](int r, __m128i v)
    { _mm_store_si128(reinterpret_cast<__m128i*>(prediction + 8 * r), v); };
    if (distance == 1)
    {
        for (int r = 0; r < 8; ++r)
            store(r, Sse2Horizontal(base + r * stride, fx));
        return;
    }
    if (distance == stride)
    {
        for (int r = 0; r < 8; ++r)
            store(r, Sse2Filter(Load8Wide(base + r * stride), Load8Wide(base + (r + 1) * stride), fy));
        return;
    }
    if (distance == stride - 1)
        base -= 1;
    // Each horizontally filtered row serves as the lower row of one output and the upper row of
    // the next, so nine filters cover eight rows.
    __m128i previous = Sse2Horizontal(base, fx);
    for (int r = 0; r < 8; ++r)
    {
        const __m128i next = Sse2Horizontal(base + (r + 1) * stride, fx);
        store(r, Sse2Filter(previous, next, fy));
        previous = next;
    }
}

void Sse2ReconstructIntra(int16_t*, uint8_t* destination, const int16_t* residual, int32_t stride)
{
    const __m128i bias = _mm_set1_epi8(char(0x80));
    for (int r = 0; r < 8; r += 2)
    {
        // Two rows share one register: the low eight bytes are row r and the high eight are row r
        // + 1. The residual must be 16-byte aligned; the destination needn't be.
        const __m128i bytes = _mm_xor_si128(
            _mm_packs_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(residual + 8 * r)),
                            _mm_load_si128(reinterpret_cast<const __m128i*>(residual + 8 * r + 8))),
            bias);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + r * stride), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + (r + 1) * stride),
                         _mm_srli_si128(bytes, 8));
    }
}

void Sse2ReconstructCopy(int16_t*, uint8_t* destination, const uint8_t* reference, const int16_t* residual,
                         int32_t stride)
{
    for (int r = 0; r < 8; r += 2)
    {
        const __m128i a = _mm_adds_epi16(Load8Wide(reference + r * stride),
                                         _mm_load_si128(reinterpret_cast<const __m128i*>(residual + 8 * r)));
        const __m128i b =
            _mm_adds_epi16(Load8Wide(reference + (r + 1) * stride),
                           _mm_load_si128(reinterpret_cast<const __m128i*>(residual + 8 * r + 8)));
        const __m128i bytes = _mm_packus_epi16(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + r * stride), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + (r + 1) * stride),
                         _mm_srli_si128(bytes, 8));
    }
}
} // namespace

KernelTable MakeSimdKernelTable(KernelSet set)
{
    // Call this with Mmx or Sse2: any value other than Sse2 gets the MMX kernels, while table.set
    // keeps the value passed.
    KernelTable table{};
    table.set = set;
    table.ClearSimdState = &MmxClearSimdState;
    table.CopyBlockWide = &MmxCopyBlockWide;
    table.ReconstructPredicted = &MmxReconstructPredicted;
    const bool sse2 = set == KernelSet::Sse2;
    table.PredictBlockFiltered = sse2 ? &Sse2PredictBlockFiltered : &MmxPredictBlockFiltered;
    table.ReconstructCopy = sse2 ? &Sse2ReconstructCopy : &MmxReconstructCopy;
    table.ReconstructIntra = sse2 ? &Sse2ReconstructIntra : &MmxReconstructIntra;
    table.BuildCoefficientLayout = sse2 ? &Sse2BuildCoefficientLayout : &MmxBuildCoefficientLayout;
    // The slot fixes what a transform reads: the first coefficient for n up to 1, the top-left
    // quadrant for n up to 10, the whole block above that. The DC kernels also round differently
    // from the other two, so moving a limit changes output.
    for (int n = 0; n <= 64; ++n)
    {
        if (n <= 1)
            table.inverseTransform[n] = sse2 ? &Sse2InverseDctDc : &MmxInverseDctDc;
        else if (n <= 10)
            table.inverseTransform[n] = sse2 ? &Sse2InverseDct10 : &MmxInverseDct10;
        else
            table.inverseTransform[n] = sse2 ? &Sse2InverseDctFull : &MmxInverseDctFull;
    }
    return table;
}
} // namespace Vp6
