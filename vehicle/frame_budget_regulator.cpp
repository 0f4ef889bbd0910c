/*
 * Times the span from Begin to End and moves a clamped level by one step per End, down when over
 * budget, otherwise up.
 */
#include "vehicle/frame_budget_regulator.h"

#include "core/time/clocks.h"

void FrameBudgetRegulator::Init(float a, float b, uint16_t maximum, uint8_t up, uint8_t down)
{
    // With a = 0.5 and b = 60 the budget is about 8.33 ms.
    budgetMs = a * 1000.0f / b;
    level = int16_t(maximum);
    maximumLevel = maximum;
    stepUp = up;
    stepDown = down;
    frequency = ReadPerformanceFrequency();
    start = 0;
}

void FrameBudgetRegulator::Begin()
{
    start = ReadPerformanceCounter();
}

void FrameBudgetRegulator::End()
{
    const int64_t now = ReadPerformanceCounter();
    // A zero frequency counts as no elapsed time.
    const double elapsedMs = frequency != 0 ? double(now - start) / double(frequency) * 1000.0 : 0.0;
    if (elapsedMs > double(budgetMs))
    {
        const int32_t lowered = int32_t(level) - int32_t(stepDown);
        level = int16_t(lowered < 0 ? 0 : lowered);
    }
    else
    {
        const int32_t raised = int32_t(level) + int32_t(stepUp);
        level = int16_t(raised > int32_t(maximumLevel) ? int32_t(maximumLevel) : raised);
    }
}
