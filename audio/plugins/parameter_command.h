#pragma once
// The game plug-ins' own parameter commands: {body, instance, N floats}. On the mixer side the
// body writes the values into parameter slots 0..N-1 as floats and returns the record's size.
#include <cstdint>

#include "audio/core/plugin.h"

namespace ko::audio::core
{
template <uint32_t N> struct ParameterCommandRecord
{
    CommandHandler handler;
    PlugIn* instance;
    float values[N];
};

template <uint32_t N> uint32_t ApplyParameterCommand(void* record)
{
    auto* command = static_cast<ParameterCommandRecord<N>*>(record);
    for (uint32_t i = 0; i < N; ++i)
        command->instance->SetParameter(i, command->values[i]);
    return uint32_t(sizeof(ParameterCommandRecord<N>));
}

// False when the command buffer has no room.
template <uint32_t N>
bool PostParameterCommand(System* system, PlugIn* instance, CommandHandler body, const float (&values)[N])
{
    auto* command = system->commandBuffer.Append<ParameterCommandRecord<N>>();
    if (command == nullptr)
        return false;
    command->handler = body;
    command->instance = instance;
    for (uint32_t i = 0; i < N; ++i)
        command->values[i] = values[i];
    return true;
}
} // namespace ko::audio::core
