#pragma once
// The AI drivers an event adds, set in its loaded instance as another event's data would give
// them, for the runs that want other numbers than the test world's.
#include <cstdint>
#include <cstring>

#include "app/application/game_application.h"
#include "gamelogic/challenge_instances.h"

namespace event_drivers
{
// The event asks for `racers` AI racers and `cops` AI cops (the loaded instance's fields).
inline void SetEventDrivers(GameApplication& app, int32_t challenge, uint32_t racers, uint32_t cops)
{
    const ChallengeInstance instance = app.gameLogic.challenges.GetChallengeInstance(challenge);
    if (instance.IsEmpty())
        return;
    auto set = [&](const char* name, uint32_t value)
    {
        const VastrelFieldRecord* field = instance.record->FindField(name);
        if (field != nullptr && instance.record->data)
            std::memcpy(const_cast<uint8_t*>(instance.record->data.Get()) + field->offset, &value, sizeof value);
    };
    set("AIRacers", racers);
    set("AICops", cops);
}
} // namespace event_drivers
