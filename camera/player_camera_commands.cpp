#include "camera/player_camera.h"

#include <cstring>

#include "app/modules/module_command_buffer.h"

void PlayerCamera::ProcessCommands()
{
    if (links.inbox != nullptr && context != nullptr)
    {
        const ModuleCommandBuffer& inbox = *links.inbox;
        for (int32_t i = 0; i < inbox.GetCount(); ++i)
        {
            const RecordEntry& entry = inbox.GetEntry(i);
            if (entry.data == nullptr || entry.size < 20)
                continue;
            uint32_t kind, player;
            std::memcpy(&kind, entry.data, sizeof kind);
            std::memcpy(&player, static_cast<const uint8_t*>(entry.data) + 16, sizeof player);
            if (int32_t(player) != context->activePlayer || kind > 16)
                continue;
            ApplyCommand(kind, entry.data, entry.size);
        }
    }
    if (context != nullptr && context->activePlayer >= 0)
        context->cameraChanged[context->activePlayer] = changed;
}

void PlayerCamera::ApplyCommand(uint32_t, const void*, uint32_t) {}
