#pragma once
// What the race cars' own files share: posting into other modules' inboxes, finding the modules
// they read, and a few small vector helpers.
#include <cmath>
#include <cstring>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "collision/volumes/scene_commands.h"
#include "collision/volumes/scene_queries.h"
#include "core/math/vpu.h"
#include "core/math/vector.h"
#include "network/network_module.h"
#include "player/system_module.h"

namespace RaceCarSupport
{
// Sets the posting bit of an inbox for as long as it lives.
class RaceCarPosting
{
public:
    explicit RaceCarPosting(ModuleCommandBuffer* inbox) : m_inbox(inbox)
    {
        if (m_inbox != nullptr)
            m_inbox->flags = uint8_t(m_inbox->flags | ModuleCommandBuffer::kPosting);
    }
    ~RaceCarPosting()
    {
        if (m_inbox != nullptr)
            m_inbox->flags = uint8_t(m_inbox->flags & ~ModuleCommandBuffer::kPosting);
    }
    RaceCarPosting(const RaceCarPosting&) = delete;
    RaceCarPosting& operator=(const RaceCarPosting&) = delete;

private:
    ModuleCommandBuffer* m_inbox;
};

// Copies the command into the inbox; a full inbox (or none) drops it.
template <class Command> inline bool PostRaceCarCommand(ModuleCommandBuffer* inbox, const Command& command)
{
    if (inbox == nullptr)
        return false;
    void* place = inbox->AllocateCommand(sizeof(Command));
    if (place == nullptr)
        return false;
    std::memcpy(place, &command, sizeof(Command));
    return true;
}

inline ModuleCommandBuffer* FindInbox(InboxSlot slot)
{
    return GetModuleDirectory().GetInbox(slot);
}

// Posts one command with the posting bit set around it.
template <class Command> inline bool PostMarked(InboxSlot slot, const Command& command)
{
    ModuleCommandBuffer* inbox = FindInbox(slot);
    RaceCarPosting posting(inbox);
    return PostRaceCarCommand(inbox, command);
}

inline SystemModule* FindSystem()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    return handle != nullptr ? handle->Module<SystemModule>() : nullptr;
}

inline AudioModule* FindAudio()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Audio);
    return handle != nullptr ? handle->Module<AudioModule>() : nullptr;
}

inline VX::Scene::SceneCommandBuffer* FindSceneCommands()
{
    return static_cast<VX::Scene::SceneCommandBuffer*>(FindInbox(InboxSlot::SceneCommands));
}

inline VX::Scene::SceneQueryBuffer* FindSceneQueries()
{
    return static_cast<VX::Scene::SceneQueryBuffer*>(
        GetModuleDirectory().GetInboxSlot(InboxSlot::SceneLists));
}

inline bool IsInOnlineGame()
{
    const auto* state =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    return state != nullptr && state->IsInOnlineGame();
}

inline float Length3(const KoMathVPU::Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

using ko::math::vpu::Cross;

inline KoMathVPU::Vector4 Unit(const KoMathVPU::Vector4& v)
{
    const float length = Length3(v);
    if (!(length > 0.0f))
        return {0.0f, 0.0f, 0.0f, 0.0f};
    return {v.x / length, v.y / length, v.z / length, 0.0f};
}

inline KoMathVPU::Matrix44 IdentityMatrix()
{
    KoMathVPU::Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = m.rows[3].w = 1.0f;
    return m;
}
} // namespace RaceCarSupport
