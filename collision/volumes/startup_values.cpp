// Values of other subsystems set up in the collision libraries' stretch of the static
// initialisation, before the process entry and before any worker thread exists.
#include "audio/audio_startup_values.h"

Ot::Jobs::JobDeclaration AudioJoinJobDeclaration;
std::atomic<int32_t> AudioOutputHandle{0};

namespace
{
struct StartupValues
{
    StartupValues()
    {
        AudioOutputHandle.exchange(-1);
    }
};
const StartupValues kStartupValues;
} // namespace
