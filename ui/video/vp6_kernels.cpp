// The plain kernel set, the table of each set and the processor selection.
#include "ui/video/vp6_kernels.h"

#include "platform/processor_id.h"
#include "ui/video/vp6_quantiser.h"

#include <algorithm>
#include <cstring>

namespace Vp6
{
// Turns 8x8 blocks of quantised coefficients into pixels. An inverse transform dequantises a block
// into a residual, and a Reconstruct function adds that to a flat 128, a reference block or a
// prediction, then clamps to bytes. The functions are reached through g_kernelTable, which starts
// with the plain set and is replaced by InstallKernelSet. SelectKernelSet only names a set from
// the CPUID answers; it installs nothing. Coefficient order differs between sets, so a quantiser's
// layout has to come from the same set as the transform that reads it.
const uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Row f holds the weights {128 - 16f, 16f}, which sum to 128; the plain filter computes the same
// pair instead of reading it here.
const uint8_t BilinearTaps[8][2] = {
    {128, 0}, {112, 16}, {96, 32}, {80, 48}, {64, 64}, {48, 80}, {32, 96}, {16, 112},
};

alignas(16) int16_t MmxIdctConstants[8][4] = {};
KernelTable g_kernelTable = MakeKernelTable(KernelSet::Plain);

namespace
{
uint8_t Clamp255(int32_t v)
{
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// m(C, x): a wrapping 32-bit product, shifted arithmetically.
int32_t MulC(int32_t c, int32_t x)
{
    // The product is formed unsigned because signed overflow is undefined; the cast back to signed
    // makes the shift keep the sign.
    return int32_t(uint32_t(c) * uint32_t(x)) >> 16;
}

// The one-dimensional transform shared by the row and the column pass.
void Transform(const int32_t x[8], int32_t y[8])
{
    const int32_t* C = IdctCosines;
    const int32_t a = MulC(C[1], x[1]) + MulC(C[7], x[7]);
    const int32_t b = MulC(C[7], x[1]) - MulC(C[1], x[7]);
    const int32_t c = MulC(C[3], x[3]) + MulC(C[5], x[5]);
    const int32_t d = MulC(C[3], x[5]) - MulC(C[5], x[3]);
    const int32_t ad = MulC(C[4], a - c);
    const int32_t bd = MulC(C[4], b - d);
    const int32_t cd = a + c;
    const int32_t dd = b + d;
    const int32_t e = MulC(C[4], x[0] + x[4]);
    const int32_t f = MulC(C[4], x[0] - x[4]);
    const int32_t g = MulC(C[2], x[2]) + MulC(C[6], x[6]);
    const int32_t h = MulC(C[6], x[2]) - MulC(C[2], x[6]);
    const int32_t ed = e - g;
    const int32_t gd = e + g;
    const int32_t add = f + ad;
    const int32_t bdd = bd - h;
    const int32_t fd = f - ad;
    const int32_t hd = bd + h;
    // Outputs come in sum and difference pairs: 0 and 7, 1 and 2, 3 and 4, 5 and 6. No rounding
    // happens here; the column pass does it.
    y[0] = gd + cd;
    y[1] = add + hd;
    y[2] = add - hd;
    y[3] = ed + dd;
    y[4] = ed - dd;
    y[5] = fd + bdd;
    y[6] = fd - bdd;
    y[7] = gd - cd;
}

// Row pass then column pass over a dequantised raster work array; rows at and past rowCount are
// zero on entry.
void TwoPasses(int32_t work[64], int16_t* residual, int rowCount)
{
    for (int r = 0; r < rowCount; ++r)
    {
        int32_t* row = work + 8 * r;
        // A zero row transforms to zeros, so skipping it leaves the same result.
        if (std::all_of(row, row + 8, [](int32_t v) { return v == 0; }))
            continue;
        int32_t y[8];
        Transform(row, y);
        // Each row result is cut to 16 bits before the column pass reads it, so larger values
        // wrap.
        for (int c = 0; c < 8; ++c)
            row[c] = int16_t(y[c]);
    }
    for (int c = 0; c < 8; ++c)
    {
        int32_t x[8];
        bool any = false;
        for (int r = 0; r < 8; ++r)
        {
            x[r] = work[8 * r + c];
            any = any || x[r] != 0;
        }
        int32_t y[8] = {};
        if (any)
        {
            Transform(x, y);
            // Adding 8 before the shift rounds to the nearest sixteenth: 24 gives 32 >> 4 = 2, and
            // 23 gives 31 >> 4 = 1.
            for (int r = 0; r < 8; ++r)
                y[r] = (y[r] + 8) >> 4;
        }
        for (int r = 0; r < 8; ++r)
            residual[8 * r + c] = int16_t(y[r]);
    }
}

uint32_t g_plainZigzagToStorage[64];
const bool g_plainTableReady = []
{
    // Plain storage order is zigzag order itself, hence an identity table.
    for (uint32_t z = 0; z < 64; ++z)
        g_plainZigzagToStorage[z] = z;
    return true;
}();
} // namespace

namespace Plain
{
void ClearSimdState() {}

void CopyBlockWide(const uint8_t* source, int16_t* prediction, int32_t stride)
{
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            prediction[8 * r + c] = source[r * stride + c];
}

// The two pointers may come in either order; only their distance tells which directions to filter.
// fx and fy count eighths of a pixel. In the two-direction case nine rows of nine source pixels
// are read, so the source must extend one pixel past the block both ways.
void PredictBlockFiltered(const uint8_t* first, const uint8_t* second, int16_t* prediction, int32_t stride,
                          int32_t fx, int32_t fy)
{
    const uint8_t* base = std::min(first, second);
    const intptr_t distance = std::max(first, second) - base;
    // The +64 rounds before dividing by 128. With p = 100, q = 200, f = 2: 9600 + 6400 + 64 =
    // 16064, and >> 7 gives 125.
    auto filter = [](int32_t p, int32_t q, int32_t f) { return (p * (128 - 16 * f) + q * 16 * f + 64) >> 7; };
    if (distance == 1 || distance == stride)
    {
        const bool horizontal = distance == 1;
        const int32_t f = horizontal ? fx : fy;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                prediction[8 * r + c] =
                    int16_t(filter(base[r * stride + c], base[r * stride + c + distance], f));
        return;
    }
    // Both directions: from base when the components share a sign, from one column left of it
    // when they differ.
    if (distance == stride - 1)
        base -= 1;
    // Nine rows are needed because the vertical step blends row 7 with row 8.
    int32_t t[9][8];
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 8; ++c)
            t[r][c] = filter(base[r * stride + c], base[r * stride + c + 1], fx);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            prediction[8 * r + c] = int16_t(filter(t[r][c], t[r + 1][c], fy));
}

void InverseDctDc(const int16_t* coefficients, const int16_t* factors, int16_t* residual)
{
    // With one coefficient the block is flat, so both passes reduce to one rounded shift: 10 * 16
    // + 15 = 175, >> 5 gives 5 for all 64 samples.
    const int16_t v = int16_t((int32_t(coefficients[0]) * factors[0] + 15) >> 5);
    for (int i = 0; i < 64; ++i)
        residual[i] = v;
}

void InverseDct10(const int16_t* coefficients, const int16_t* factors, int16_t* residual)
{
    int32_t work[64] = {};
    for (int z = 0; z < 10; ++z)
        work[kZigzag[z]] = int32_t(uint32_t(coefficients[z]) * uint32_t(factors[z]));
    // The first ten zigzag positions reach raster 24 at most, which is row 3, so four rows
    // suffice. An eleventh would land on raster 32, in row 4, and the row pass would miss it.
    TwoPasses(work, residual, 4);
}

void InverseDctFull(const int16_t* coefficients, const int16_t* factors, int16_t* residual)
{
    // Needs no clearing, since kZigzag visits each of the 64 positions once.
    int32_t work[64];
    for (int z = 0; z < 64; ++z)
        work[kZigzag[z]] = int32_t(uint32_t(coefficients[z]) * uint32_t(factors[z]));
    TwoPasses(work, residual, 8);
}

void StoreBlockClamped(const int16_t* block, uint8_t* destination, int32_t stride)
{
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            destination[r * stride + c] = Clamp255(block[8 * r + c]);
}

// scratch must hold 64 values and is left with the unclamped sums.
void ReconstructIntra(int16_t* scratch, uint8_t* destination, const int16_t* residual, int32_t stride)
{
    for (int i = 0; i < 64; ++i)
        scratch[i] = int16_t(residual[i] + 128);
    StoreBlockClamped(scratch, destination, stride);
}

void ReconstructCopy(int16_t* scratch, uint8_t* destination, const uint8_t* reference,
                     const int16_t* residual, int32_t stride)
{
    // All sums are taken before the first byte is stored, so reference and destination may
    // overlap. Both use the same stride.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            scratch[8 * r + c] = int16_t(reference[r * stride + c] + residual[8 * r + c]);
    StoreBlockClamped(scratch, destination, stride);
}

void ReconstructPredicted(const int16_t* prediction, const int16_t* residual, uint8_t* destination,
                          int32_t stride)
{
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            destination[r * stride + c] = Clamp255(int16_t(prediction[8 * r + c] + residual[8 * r + c]));
}

void BuildCoefficientLayout(Vp6Quantiser& quantiser)
{
    // The quantiser borrows this shared table and does not own it.
    quantiser.zigzagToStorage = g_plainZigzagToStorage;
    for (uint32_t z = 0; z < 64; ++z)
        quantiser.rasterToStorage[kZigzag[z]] = uint8_t(z);
}
} // namespace Plain

// Maps raster position p to its slot in the set's coefficient order. Mmx transposes within each
// 4x4 quadrant, Sse2 transposes the whole block, and Plain searches for the zigzag index. Position
// 6 (row 0, column 6) gives 20, 48 and 27. In the Plain case, p of 64 or more finds no match and
// returns 0.
uint8_t StoragePositionOf(KernelSet set, uint32_t p)
{
    const uint32_t r = p / 8, c = p % 8;
    switch (set)
    {
    case KernelSet::Mmx:
        return uint8_t(8 * (4 * (r / 4) + c % 4) + 4 * (c / 4) + r % 4);
    case KernelSet::Sse2:
        return uint8_t(8 * c + r);
    case KernelSet::Plain:
        break;
    }
    for (uint8_t z = 0; z < 64; ++z)
        if (kZigzag[z] == p)
            return z;
    return 0;
}

KernelTable MakeSimdKernelTable(KernelSet set); // vp6_kernels_simd.cpp

KernelTable MakeKernelTable(KernelSet set)
{
    if (set != KernelSet::Plain)
        return MakeSimdKernelTable(set);
    KernelTable table{};
    table.set = KernelSet::Plain;
    table.ClearSimdState = &Plain::ClearSimdState;
    table.CopyBlockWide = &Plain::CopyBlockWide;
    table.PredictBlockFiltered = &Plain::PredictBlockFiltered;
    // Entry n must read at least the first n zigzag coefficients: 0 and 1 use only the first, 2 to
    // 10 use ten, the rest use all. Index 64 is valid, so there are 65 entries.
    for (int n = 0; n <= 64; ++n)
        table.inverseTransform[n] =
            n <= 1 ? &Plain::InverseDctDc : (n <= 10 ? &Plain::InverseDct10 : &Plain::InverseDctFull);
    table.ReconstructCopy = &Plain::ReconstructCopy;
    table.ReconstructPredicted = &Plain::ReconstructPredicted;
    table.ReconstructIntra = &Plain::ReconstructIntra;
    table.BuildCoefficientLayout = &Plain::BuildCoefficientLayout;
    return table;
}

// Replaces the shared table without locking, so no other thread may be using it during the call.
void InstallKernelSet(KernelSet set)
{
    for (int k = 1; k <= 7; ++k)
        for (int lane = 0; lane < 4; ++lane)
            MmxIdctConstants[k - 1][lane] = int16_t(IdctCosines[k]);
    for (int lane = 0; lane < 4; ++lane)
        MmxIdctConstants[7][lane] = 8;
    g_kernelTable = MakeKernelTable(set);
}

// --- Processor selection --------------------------------------------------------------------

namespace
{
bool ReadSystemLeaf(uint32_t leaf, uint32_t (&regs)[4])
{
    // The instruction cannot fault on x86-64; the probe's fault path is kept for tests.
    if (!platform::kSystemCpuid.supported())
        return false;
    platform::kSystemCpuid.read(leaf, regs);
    return true;
}

const ProcessorProbe kSystemProbe{&ReadSystemLeaf};
} // namespace

const ProcessorProbe& SystemProcessorProbe()
{
    return kSystemProbe;
}

// Answers false when a leaf cannot be read, and also for any vendor other than the two named,
// whatever its feature bits say.
bool ProcessorHasSse2(const ProcessorProbe& probe)
{
    uint32_t regs[4] = {};
    if (!probe.read(0, regs))
        return false;
    char vendor[12];
    // CPUID leaf 0 spells the vendor in EBX, EDX, ECX order, hence registers 1, 3, 2. The 12 bytes
    // have no terminator, so they are compared by length.
    std::memcpy(vendor, &regs[1], 4);
    std::memcpy(vendor + 4, &regs[3], 4);
    std::memcpy(vendor + 8, &regs[2], 4);
    if (std::memcmp(vendor, "GenuineIntel", 12) != 0 && std::memcmp(vendor, "AuthenticAMD", 12) != 0)
        return false;
    if (!probe.read(1, regs))
        return false;
    // Bit 26 of EDX in leaf 1 reports SSE2.
    return ((regs[3] >> 26) & 1) != 0;
}

void ReadProcessorFeatures(bool& mmx, bool& sse, bool& sse2, const ProcessorProbe& probe)
{
    const bool has = ProcessorHasSse2(probe);
    // MMX is reported without asking the probe, and sse simply follows the SSE2 answer.
    mmx = true;
    sse = has;
    sse2 = has;
}

// Since mmx is always reported, the result is Sse2 or Mmx; a failed probe gives Mmx. The plain set
// is used until a set is installed, or when installed by name.
KernelSet SelectKernelSet(const ProcessorProbe& probe)
{
    bool mmx = false, sse = false, sse2 = false;
    ReadProcessorFeatures(mmx, sse, sse2, probe);
    if (sse2)
        return KernelSet::Sse2;
    return mmx ? KernelSet::Mmx : KernelSet::Plain;
}
} // namespace Vp6
