#pragma once
// Processor identification for the audio engine's choice between its four-lane and scalar
// kernels. The instruction is always there on x86-64, so its availability test is a constant;
// the reader can be replaced, so a processor without it (or with no leaf 1) can be tested.
#include <cpuid.h>
#include <cstdint>

inline bool CpuidSupported()
{
    return true;
}

// EAX, EBX, ECX and EDX of the identification leaf, in that order.
inline void ReadCpuid(uint32_t leaf, uint32_t (&out)[4])
{
    __cpuid(leaf, out[0], out[1], out[2], out[3]);
}

struct CpuidReader
{
    bool (*supported)();
    void (*read)(uint32_t leaf, uint32_t (&out)[4]);
};

inline constexpr CpuidReader kSystemCpuid{&CpuidSupported, &ReadCpuid};

// sse from EDX bit 25 and sse2 from EDX bit 26 of leaf 1, each on its own; both 0 without the
// instruction or when leaf 0 reports no leaf 1.
inline void DetectCpuFeatures(const CpuidReader& reader, uint8_t& sse, uint8_t& sse2)
{
    sse = 0;
    sse2 = 0;
    if (!reader.supported())
        return;
    uint32_t regs[4] = {};
    reader.read(0, regs);
    if (regs[0] < 1)
        return;
    reader.read(1, regs);
    sse = (regs[3] >> 25) & 1;
    sse2 = (regs[3] >> 26) & 1;
}
