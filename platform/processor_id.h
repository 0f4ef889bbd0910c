#pragma once
// Processor identification: the one reader of the identification instruction, for the audio
// kernels' choice of vector code and the thread layer's processor index. The instruction is
// always there on x86-64, so its availability test is a constant; the reader record can be
// replaced, so a processor without the instruction (or with no leaf 1) can be tested.
#include <cpuid.h>
#include <cstdint>

namespace platform
{
// The flags-register toggle that older processors need is 32-bit code; every x86-64 processor
// has the instruction.
inline bool CpuidSupported()
{
    return true;
}

// EAX, EBX, ECX and EDX of the identification leaf, in that order.
inline void Cpuid(uint32_t leaf, uint32_t (&out)[4])
{
    __cpuid(leaf, out[0], out[1], out[2], out[3]);
}

struct CpuidReader
{
    bool (*supported)();
    void (*read)(uint32_t leaf, uint32_t (&out)[4]);
};

inline constexpr CpuidReader kSystemCpuid{&CpuidSupported, &Cpuid};
} // namespace platform
