// Values of other subsystems set up in the collision libraries' stretch of the static
// initialisation, before the process entry and before any worker thread exists.
#include "audio/audio_startup_values.h"
#include "audio/cpu_identification.h"

uint8_t CpuHasSse = 0;
uint8_t CpuHasSse2 = 0;
Ot::Jobs::JobDeclaration AudioJoinJobDeclaration;
std::atomic<int32_t> AudioOutputHandle{0};

namespace
{
struct StartupValues
{
    StartupValues()
    {
        DetectCpuFeatures(kSystemCpuid, CpuHasSse, CpuHasSse2);
        AudioOutputHandle.exchange(-1);
    }
};
const StartupValues kStartupValues;
} // namespace
