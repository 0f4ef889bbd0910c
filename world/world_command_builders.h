#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/modules/module_command_buffer.h"
#include "collision/volumes/scene_commands.h"
#include "core/math/vector.h"
#include "vehicle/world_object_commands.h"
#include "world/world_commands.h"

// The fixed-layout commands the world posts to the scene and the vehicle world, and the copy of
// a built command into an inbox.

// What a poster of scene command 0 keeps: {2 pending, the volume id, 0}.
struct SceneVolumeReference
{
    uint32_t state;
    uint32_t volumeId;
    uint32_t word;
};

namespace WorldCommands
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace Scene = VX::Scene;

inline void BuildCreateVolume(Scene::CreateVolumeCommand& out, void* reply, const ::VolumeImage& volume,
                              uint16_t volumeId, uint8_t kind)
{
    out = Scene::CreateVolumeCommand{};
    out.reply = reply;
    out.image = volume;
    out.handle = volumeId;
    out.kind = kind;
}
inline void BuildReleaseVolume(Scene::ReleaseVolumeCommand& out, uint16_t volumeId)
{
    out = Scene::ReleaseVolumeCommand{};
    out.handle = volumeId;
}
inline void BuildAddEntity(Scene::AddEntityCommand& out, const Vector4& sphere, uint16_t index, uint32_t flags)
{
    out = Scene::AddEntityCommand{};
    out.bounds = sphere;
    out.entity = index;
    out.value = flags;
}
inline void BuildRemoveEntity(Scene::RemoveEntityCommand& out, uint16_t index, uint8_t removeObjects)
{
    out = Scene::RemoveEntityCommand{};
    out.entity = index;
    out.removeObjects = removeObjects;
}
inline void BuildCreateObject(Scene::CreateObjectCommand& out, void* reply, const Matrix44& transform, uint16_t object,
                              uint16_t volume, uint16_t entity)
{
    out = Scene::CreateObjectCommand{};
    out.reply = reply;
    out.transform = transform;
    out.object = object;
    out.handle = volume;
    out.entity = entity;
}
template <uint32_t Id> inline void BuildObjectCommand(Scene::ObjectCommand<Id>& out, uint16_t body)
{
    out = Scene::ObjectCommand<Id>{};
    out.object = body;
}
template <uint32_t Id>
inline void BuildEntityVector(Scene::EntityVectorCommand<Id>& out, const Vector4& value, uint16_t index)
{
    out = Scene::EntityVectorCommand<Id>{};
    out.value = value;
    out.entity = index;
}
inline void BuildSetObjectTransform(Scene::SetObjectTransformCommand& out, uint16_t index, const Matrix44& transform)
{
    out = Scene::SetObjectTransformCommand{};
    out.object = index;
    out.transform = transform;
}
inline void BuildSetObjectMotion(Scene::SetObjectMotionCommand& out, uint16_t index, const Vector4& motion)
{
    out = Scene::SetObjectMotionCommand{};
    out.object = index;
    out.motion = motion;
}
// Vehicle-world command 7: a body's transform for a world entity.
inline void BuildBodyTransform(VehicleWorldCommands::PlaceObjectCommand& out, uint16_t entity,
                               const Matrix44& transform)
{
    out = VehicleWorldCommands::PlaceObjectCommand{};
    out.entryId = entity;
    out.transform = transform;
}
// Vehicle-world command 8: a body given back, its scene body id in the spare half.
inline void BuildReleaseBody(VehicleWorldCommands::RemoveObjectCommand& out, uint16_t sceneBody, uint16_t entity)
{
    out = VehicleWorldCommands::RemoveObjectCommand{};
    out.spare = sceneBody;
    out.entryId = entity;
}

// Copies a built command into the inbox; null, with nothing written, when it has no room.
template <class Command> inline Command* Post(ModuleCommandBuffer& inbox, const Command& command)
{
    return static_cast<Command*>(inbox.PostCopy(&command, uint32_t(sizeof(Command)), false));
}

// Scene command 0: the poster's reference record (when given) reads {2, volume id, 0} first,
// whether or not the inbox takes the command.
inline Scene::CreateVolumeCommand* PostCreateVolume(ModuleCommandBuffer& inbox, const Scene::CreateVolumeCommand& command,
                                                    SceneVolumeReference* reference)
{
    if (reference != nullptr)
        *reference = {2, command.handle, 0};
    return Post(inbox, command);
}

inline void SetReplyDone(RequestStatus& reply, int64_t value)
{
    reply.state = RequestStatus::kDone;
    reply.result = value;
}
inline void SetReplyPending(RequestStatus& reply, int64_t value)
{
    reply.state = kWorldRequestPending;
    reply.result = value;
}

// The scene's body and volume numbers are handed out in runs.
struct SceneIdCounters
{
    uint32_t nextBody = 0;
    uint32_t nextVolume = 0;

    uint32_t TakeBodyIds(uint32_t n)
    {
        const uint32_t first = nextBody;
        nextBody += n;
        return first;
    }
    uint32_t TakeVolumeIds(uint32_t n)
    {
        const uint32_t first = nextVolume;
        nextVolume += n;
        return first;
    }
};
} // namespace WorldCommands
