#pragma once
// Block-transform kernels: a radix-2 complex FFT with its real-signal forms, and the
// linear-phase 64th-order FIR filters (windowed-sinc designs and the run over a block).
#include <cstdint>

namespace ko::audio::core
{
// The header of a transform set-up; the tables follow it in the same allocation, at byte
// offsets from the header's start.
struct FftSetup
{
    int32_t log2Size;
    int32_t twiddleCount; // N / 2 + 1
    int32_t size;         // N complex points
    uint32_t cosineOffset;
    uint32_t sineOffset;
    uint32_t bitReverseOffset;

    struct View
    {
        int32_t log2Size;
        int32_t twiddleCount;
        int32_t size;
        float* cosine;
        float* sine;
        int32_t* bitReverse; // N entries, then N and N + 1
    };
    static void Resolve(View& out, FftSetup& setup);
};
static_assert(sizeof(FftSetup) == 24);

void FftInit(FftSetup& setup);
// In place on N interleaved (re, im) pairs; the forward transform is unnormalised, the inverse
// divides by N.
void FftForward(FftSetup& setup, float* data);
void FftInverse(FftSetup& setup, float* data);
void FftForwardScalar(FftSetup& setup, float* data);
void FftInverseScalar(FftSetup& setup, float* data);
// 2N real samples in a room of 2N + 2 floats <-> the N + 1 bins of their 2N-point transform. The
// inverse gives twice the signal.
void RealFftForward(FftSetup& setup, float* data);
void RealFftInverse(FftSetup& setup, float* data);

// The FIR plug-ins' filter record; order * 4 history bytes per channel follow it.
struct FirFilter
{
    uint16_t historyOffset; // bytes from the record's start
    uint16_t historyBytesPerChannel;
    uint16_t order;
    uint16_t channelCount;

    void ClearHistory();
};

// Designs fill h[0..32], the first half of the symmetric 65-tap response; cutoffs in radians per
// sample.
void FirDesignLowPass(float cutoff, uint8_t order, uint8_t taps, float* coefficients);
void FirDesignHighPass(float cutoff, uint8_t order, uint8_t taps, float* coefficients);
void FirDesignBandPass(float centre, float bandwidth, uint8_t order, uint8_t taps, float* coefficients);
void HammingHalfWindow(float* coefficients, uint8_t order);
// output[j] = sum over m = 0..64 of h'[m] * input[j - m]; input[-64..-1] holds the history.
void FirRun(const FirFilter& filter, float* output, const float* input, const float* coefficients,
            uint32_t count);
void FirRunScalar(const FirFilter& filter, float* output, const float* input, const float* coefficients,
                  uint32_t count);
} // namespace ko::audio::core
