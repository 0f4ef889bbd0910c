#include "audio/dsp/cpu_features.h"

namespace ko::audio::core
{
void DetectCpuFeatures(CpuFeatures& features, const platform::CpuidReader& reader)
{
    features.sse = 0;
    features.sse2 = 0;
    if (!reader.supported())
        return;
    uint32_t regs[4] = {};
    reader.read(0, regs);
    if (regs[0] == 0)
        return;
    reader.read(1, regs);
    features.sse = uint8_t((regs[3] >> 25) & 1);
    features.sse2 = uint8_t((regs[3] >> 26) & 1);
}

// Detection zeroes both bytes before it reads anything.
CpuFeatures::CpuFeatures()
{
    DetectCpuFeatures(*this);
}

// Constructed in the static initialisation, before any audio runs.
CpuFeatures GlobalCpuFeatures;
} // namespace ko::audio::core
