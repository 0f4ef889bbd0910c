#pragma once
// Filling the processor-features record that chooses the kernels' vector paths.
#include "audio/core/mixer.h"
#include "platform/processor_id.h"

namespace ko::audio::core
{
// Zeroes both flags, then: nothing without the identification instruction or when leaf 0
// reports no leaf above 0; else sse from EDX bit 25 and sse2 from EDX bit 26 of leaf 1.
void DetectCpuFeatures(CpuFeatures& features, const platform::CpuidReader& reader = platform::kSystemCpuid);
} // namespace ko::audio::core
