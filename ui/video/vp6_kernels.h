#pragma once
// The movie decoder's 8x8 block kernels: prediction, reconstruction, inverse transform and the
// sub-pixel filter, in three interchangeable sets (plain, MMX, SSE2). One set is installed into
// KernelTable at start-up and every decoder calls through it, so a block pays one indirect call
// and no processor test. The plain set defines every result; the SIMD sets reproduce it whenever
// the sums stay within 16 bits.
#include <cstdint>

namespace Vp6
{
struct Vp6Quantiser;

// A block is 64 signed 16-bit values, rows 8 apart; every block and table handed to a kernel is
// 16-byte aligned, as the SSE2 kernels load them with aligned accesses.
using Block = int16_t[64];

using ClearSimdStateFn = void (*)();
using CopyBlockWideFn = void (*)(const uint8_t* source, int16_t* prediction, int32_t stride);
using PredictBlockFilteredFn = void (*)(const uint8_t* first, const uint8_t* second, int16_t* prediction,
                                        int32_t stride, int32_t fx, int32_t fy);
using InverseDctFn = void (*)(const int16_t* coefficients, const int16_t* factors, int16_t* residual);
using ReconstructIntraFn = void (*)(int16_t* scratch, uint8_t* destination, const int16_t* residual,
                                    int32_t stride);
using ReconstructCopyFn = void (*)(int16_t* scratch, uint8_t* destination, const uint8_t* reference,
                                   const int16_t* residual, int32_t stride);
using ReconstructPredictedFn = void (*)(const int16_t* prediction, const int16_t* residual,
                                        uint8_t* destination, int32_t stride);
using BuildCoefficientLayoutFn = void (*)(Vp6Quantiser& quantiser);

enum class KernelSet : uint8_t
{
    Plain,
    Mmx,
    Sse2,
};

struct KernelTable
{
    ClearSimdStateFn ClearSimdState;
    CopyBlockWideFn CopyBlockWide;
    PredictBlockFilteredFn PredictBlockFiltered;
    // Indexed by the block's coefficient count n, 0 to 64.
    InverseDctFn inverseTransform[65];
    ReconstructCopyFn ReconstructCopy;
    ReconstructPredictedFn ReconstructPredicted;
    ReconstructIntraFn ReconstructIntra;
    BuildCoefficientLayoutFn BuildCoefficientLayout;
    KernelSet set;
};

// The whole table of one set; the installed table is always filled from exactly one set, as its
// transforms read the coefficient layout its BuildCoefficientLayout describes.
KernelTable MakeKernelTable(KernelSet set);

// The process-wide table every decoder calls through. Filled once by the decoder's one-time
// set-up (InstallKernelSet) before the first movie; read-only afterwards.
extern KernelTable g_kernelTable;
void InstallKernelSet(KernelSet set);

// The standard JPEG zigzag scan: zigzag index -> raster position (8 x row + column).
extern const uint8_t kZigzag[64];

// 65536 x cos(k pi / 16), rounded, for k = 1 to 7 (index 0 unused).
inline constexpr int32_t IdctCosines[8] = {0, 64277, 60547, 54491, 46341, 36410, 25080, 12785};

// C1 to C7 each as four 16-bit lanes, then four lanes of 8; filled when a SIMD set is installed.
extern int16_t MmxIdctConstants[8][4];

// Eight two-tap filters: filter f weighs the first sample with 128 - 16f, the second with 16f.
extern const uint8_t BilinearTaps[8][2];

// The plain kernels, the reference for the SIMD sets (also reachable through MakeKernelTable).
namespace Plain
{
void ClearSimdState();
void CopyBlockWide(const uint8_t* source, int16_t* prediction, int32_t stride);
void PredictBlockFiltered(const uint8_t* first, const uint8_t* second, int16_t* prediction, int32_t stride,
                          int32_t fx, int32_t fy);
void InverseDctDc(const int16_t* coefficients, const int16_t* factors, int16_t* residual);
void InverseDct10(const int16_t* coefficients, const int16_t* factors, int16_t* residual);
void InverseDctFull(const int16_t* coefficients, const int16_t* factors, int16_t* residual);
void ReconstructIntra(int16_t* scratch, uint8_t* destination, const int16_t* residual, int32_t stride);
void ReconstructCopy(int16_t* scratch, uint8_t* destination, const uint8_t* reference,
                     const int16_t* residual, int32_t stride);
void ReconstructPredicted(const int16_t* prediction, const int16_t* residual, uint8_t* destination,
                          int32_t stride);
void StoreBlockClamped(const int16_t* block, uint8_t* destination, int32_t stride);
void BuildCoefficientLayout(Vp6Quantiser& quantiser);
} // namespace Plain

// Storage position of the coefficient at raster position p in each set's layout.
uint8_t StoragePositionOf(KernelSet set, uint32_t rasterPosition);

// --- Processor selection --------------------------------------------------------------------

// What the selection reads of the processor: the identification leaves through the one leaf
// reader, or a fault. Tests give a vendor, EDX bits or a forced fault.
struct ProcessorProbe
{
    // Fills EAX, EBX, ECX, EDX of the leaf; false when executing the instruction faulted.
    bool (*read)(uint32_t leaf, uint32_t (&regs)[4]);
};

// The running processor, through the shared leaf reader.
const ProcessorProbe& SystemProcessorProbe();

// True only for "GenuineIntel" or "AuthenticAMD" with EDX bit 26 of leaf 1; another vendor, a
// clear bit or a fault answers false.
bool ProcessorHasSse2(const ProcessorProbe& probe = SystemProcessorProbe());
// MMX is taken as present everywhere; SSE and SSE2 follow ProcessorHasSse2.
void ReadProcessorFeatures(bool& mmx, bool& sse, bool& sse2,
                           const ProcessorProbe& probe = SystemProcessorProbe());
// The set the start-up installs: SSE2 when the flag is set, else MMX, else plain.
KernelSet SelectKernelSet(const ProcessorProbe& probe = SystemProcessorProbe());
} // namespace Vp6
