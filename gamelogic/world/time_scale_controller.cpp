/*
 * Turns the slow-motion requests into one scale for the simulation. SetTarget records where a
 * request starts and ends, and Update evaluates the active ones and keeps the smallest result, so
 * a new target shows only after the next Update.
 */
#include "gamelogic/world/time_scale_controller.h"

#include <algorithm>
#include <cmath>

#include "app/modules/manager_call_log.h"
#include "app/modules/module_directory.h"
#include "player/system_module.h"

namespace time_scale_detail
{
const GameClock* SimulationClock()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    return system != nullptr ? system->GetSimClock() : nullptr;
}
} // namespace time_scale_detail

void TimeScaleController::Init()
{
    ManagerCallLog::Record("TimeScale", "Construct");
    for (TimeScaleRequest& r : requests)
        r = TimeScaleRequest();
    effectiveScale = 1.0f;
    allowOnlineSlowMo = 0;
}

void TimeScaleController::SetTarget(uint32_t request, float target, float rate)
{
    if (request >= kRequests)
        return;
    const GameClock* clock = time_scale_detail::SimulationClock();
    TimeScaleRequest& r = requests[request];
    r.active = 1;
    // Starting from the clock's present scale lets a blend that replaces another continue without
    // a jump.
    r.startScale = clock != nullptr ? clock->scale : 1.0f;
    r.targetScale = target;
    r.progress = 0.0f;
    r.rate = rate;
    // From 1.0 to 0.25 at rate 2 this gives 0.75 * 2 = 1.5 seconds.
    r.duration = std::fabs((r.startScale - target) * rate);
}

void TimeScaleController::Update()
{
    const GameClock* clock = time_scale_detail::SimulationClock();
    const bool running = clock != nullptr && clock->running != 0;
    // Starting at 1.0 means that no target above it can speed the simulation up.
    float s = 1.0f;
    for (uint32_t i = 0; i < kRequests; ++i)
    {
        TimeScaleRequest& r = requests[i];
        if (r.active == 0)
            continue;
        float value = r.targetScale;
        // With the clock stopped, the request counts at its full target and its progress stays as
        // it was.
        if (i == kBlendedRequest && running)
        {
            // A blend of no duration is complete at once (its step would divide 0 by 0).
            float progress = 1.0f;
            if (r.duration > 0.0f)
                progress = 1.0f - ((1.0f - r.progress) * r.duration - clock->step) / r.duration;
            // The formula adds step / duration: a step of 0.25 in 1.5 seconds moves progress from
            // 0 to about 0.167.
            r.progress = std::clamp(progress, 0.0f, 1.0f);
            value = r.startScale + (r.targetScale - r.startScale) * r.progress;
        }
        s = std::min(s, value);
    }
    effectiveScale = s;
}
