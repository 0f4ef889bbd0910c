#include "gamelogic/game_logic_managers.h"

#include "network/network_message.h"

void WorldEffectManager::HandleMessage(NetworkMessage& message)
{
    Record("HandleMessage", message.GetMessageId());
}

void CarSelectManager::HandleMessage(NetworkMessage& message)
{
    Record("HandleMessage", message.GetMessageId());
}

void LobbyManager::HandleMessage(NetworkMessage& message)
{
    Record("HandleMessage", message.GetMessageId());
}

void TargetCheckpoint::HandleMessage(NetworkMessage& message)
{
    Record("HandleMessage", message.GetMessageId());
}

void GameTimeScale::Construct()
{
    ManagerCallLog::Record("TimeScale", "Construct");
    channels[0] = Channel();
    channels[1] = Channel();
    result = 1.0f;
}

void GameTimeScale::Set(uint32_t channel, float target, float rate)
{
    if (channel >= 2)
        return;
    Channel& c = channels[channel];
    c.active = 1;
    c.running = 1;
    c.start = result;
    c.target = target;
    c.rate = rate;
    c.time = 0.0f;
}

void GameTimeScale::Recompute(float dt)
{
    float scale = 1.0f;
    for (Channel& c : channels)
    {
        if (c.active == 0)
            continue;
        if (c.running != 0)
        {
            // A blend at rate r takes 1/r seconds; rate 0 applies the target at once.
            c.time += dt;
            const float t = c.rate > 0.0f ? c.time * c.rate : 1.0f;
            if (t >= 1.0f)
            {
                c.value = c.target;
                c.running = 0;
            }
            else
                c.value = c.start + (c.target - c.start) * t;
        }
        if (c.value < scale)
            scale = c.value;
    }
    result = scale;
}
