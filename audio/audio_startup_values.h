#pragma once
// Values the audio engine reads that are set before the process entry, with the collision
// libraries' start-up (collision/volumes/startup_values.cpp).
#include <atomic>
#include <bit>
#include <cstdint>

#include "core/jobs/job_declaration.h"
#include "core/math/vector_constants.h"

// The declaration of the audio engine's join jobs, which have no body: no name, no entry.
extern Ot::Jobs::JobDeclaration AudioJoinJobDeclaration;
// The output handle; -1 is none.
extern std::atomic<int32_t> AudioOutputHandle;

// 2^22, from the single 0x4A800000: the value of one field of five plug-in parameter
// descriptors.
inline constexpr uint32_t kPluginDescriptorValueBits = 0x4A800000u;
inline constexpr double kPluginDescriptorValue = double(std::bit_cast<float>(kPluginDescriptorValueBits));
// The two 0.1 splats of the game audio mixer's update.
inline constexpr KoMathVPU::Vector4 kAudioMixerTenths[2] = {
    KoMathVPU::Detail::FromLaneBits(0x3DCCCCCDu, 0x3DCCCCCDu, 0x3DCCCCCDu, 0x3DCCCCCDu),
    KoMathVPU::Detail::FromLaneBits(0x3DCCCCCDu, 0x3DCCCCCDu, 0x3DCCCCCDu, 0x3DCCCCCDu)};
