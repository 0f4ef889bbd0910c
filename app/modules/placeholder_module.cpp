/*
 * Keeps a record that is zero except for one float, and a state word that Prepare moves to
 * running; the lifecycle calls are logged, and Update, Render and Release do nothing more.
 */
#include "app/modules/placeholder_module.h"

#include "app/modules/module_call_log.h"

#include <cstring>

void PlaceholderModule::Construct()
{
    std::memset(record, 0, sizeof(record));
    const float value = 2000.0f;
    // Copies the float's bits into the word; an assignment would convert the number instead.
    std::memcpy(&record[kFloatWord], &value, sizeof(value));
    state = 0;
    ModuleCallLog::Record("Placeholder", "Construct");
}

bool PlaceholderModule::Prepare()
{
    ModuleCallLog::Record("Placeholder", "Prepare");
    // Only state 0 advances; state 4, for example, stays 4 and gives false.
    if (state == 0)
        state = kRunningState;
    return state == kRunningState;
}

void PlaceholderModule::Update()
{
    ModuleCallLog::Record("Placeholder", "Update");
}

void PlaceholderModule::Render(FrameTimer* timer)
{
    // Logs 1 or 0 for whether a timer was given; the timer itself is not read.
    ModuleCallLog::Record("Placeholder", "Render", timer != nullptr);
}

bool PlaceholderModule::Shutdown()
{
    ModuleCallLog::Record("Placeholder", "Shutdown");
    return true;
}

void PlaceholderModule::Release()
{
    ModuleCallLog::Record("Placeholder", "Release");
}

float PlaceholderModule::GetFloat() const
{
    float value;
    std::memcpy(&value, &record[kFloatWord], sizeof(value));
    return value;
}
