/*
 * Keeps the scene bodies of world entities and decides at each step which of them the vehicle
 * world moves. AddBody and RemoveBody post the scene commands and count the users of each shared
 * volume. Update turns overlap pairs and wake bits into commands for the vehicle world, and
 * Simulate copies the resulting motion back into the entities and the scene. Between those two the
 * view has to be refilled, because Simulate removes an awake body that it can't find there. Ids
 * are reserved before bodies are added, since scene ids are offsets from the two bases.
 */
#include "world/world_body_set.h"

#include <cstring>

#include "app/modules/module_command_buffer.h"

namespace
{
namespace Scene = VX::Scene;

bool IsDynamicKind(uint32_t kind)
{
    // Bodies of these kinds wake in the first Update after AddBody; other kinds sleep until they
    // are touched or forced.
    return kind == 2 || kind == 3;
}

template <class Command> void PostTo(ModuleCommandBuffer* inbox, const Command& command)
{
    // Without an inbox the command is dropped, while the caller's own bookkeeping still goes
    // ahead.
    if (inbox != nullptr)
        WorldCommands::Post(*inbox, command);
}

void PostRelease(ModuleCommandBuffer* vehicleWorld, uint16_t sceneBody, const WorldEntity& e)
{
    VehicleWorldCommands::RemoveObjectCommand release;
    WorldCommands::BuildReleaseBody(release, sceneBody, uint16_t(e.id));
    PostTo(vehicleWorld, release);
}
} // namespace

void WorldBodySet::Initialise(WorldModule* world)
{
    *this = WorldBodySet{};
    // Set after the reset, which would wipe it. The reset also clears idsReserved, so ids have to
    // be reserved again afterwards.
    owner = world;
}

void WorldBodySet::ReserveSceneIds(uint32_t* nextVolumeId, uint32_t* nextBodyId)
{
    // A null counter leaves everything untouched, so a later call can still reserve.
    if (idsReserved != 0 || nextVolumeId == nullptr || nextBodyId == nullptr)
        return;
    // With counters at 100 and 2000, volumes get ids 100 to 163 and bodies 2000 to 3023.
    volumeIdBase = uint16_t(*nextVolumeId);
    *nextVolumeId += kVolumes;
    bodyIdBase = uint16_t(*nextBodyId);
    *nextBodyId += kBodies;
    idsReserved = 1;
}

bool WorldBodySet::AddBody(ModuleCommandBuffer* scene, WorldEntity* e, uint32_t index, uint32_t kind,
                           uint32_t extra, uint32_t modelWord, const VolumeImage& box)
{
    (void)extra;
    // An index already in use is refused too, so a body has to be removed before its index is
    // given to another entity.
    if (e == nullptr || index >= kBodies || modelWord == 0 || kind == 0 || entity[index] != nullptr)
        return false;
    int32_t slot = -1;
    int32_t freeSlot = -1;
    // The search goes past free slots, because removals leave holes: with slot 0 freed and the
    // model in slot 1, stopping at 0 would create a second volume for the same model.
    for (uint32_t k = 0; k < kVolumes && slot < 0; ++k)
    {
        if (shapeModel[k] == modelWord)
            slot = int32_t(k);
        else if (shapeModel[k] == 0 && freeSlot < 0)
            freeSlot = int32_t(k);
    }
    if (slot < 0)
    {
        if (freeSlot < 0)
            return false;
        slot = freeSlot;
        Scene::CreateVolumeCommand create;
        // The reference lives in this object and its address travels in the command as the reply,
        // so the set has to stay at the same place in memory while the scene may write to it.
        WorldCommands::BuildCreateVolume(create, &volumeReferences[slot], box, VolumeId(uint32_t(slot)), 0);
        if (scene != nullptr)
            WorldCommands::PostCreateVolume(*scene, create, &volumeReferences[slot]);
        shapeModel[slot] = modelWord;
    }
    KoMathVPU::Matrix44 placed;
    // The scene gets the transform with the model offset; the entity's own transform stays without
    // it.
    WorldEntity::GetTransformWithModelOffset(placed, *e);
    Scene::CreateObjectCommand object;
    WorldCommands::BuildCreateObject(object, nullptr, placed, SceneBodyId(index), VolumeId(uint32_t(slot)),
                                     uint16_t(e->id));
    PostTo(scene, object);
    Scene::AddToBroadPhaseCommand broad;
    broad.object = SceneBodyId(index);
    broad.group = 0;
    broad.flags = 4;
    broad.extra = 2;
    PostTo(scene, broad);
    entity[index] = e;
    collisionKind[index] = kind;
    shapeIndex[index] = uint16_t(slot);
    if (IsDynamicKind(kind))
        dynamic.Set(index);
    else
        dynamic.Clear(index);
    // Counted only once nothing can fail any more, so each count equals the number of bodies on
    // that volume.
    ++shapeRefs[slot];
    return true;
}

void WorldBodySet::RemoveBody(ModuleCommandBuffer* scene, ModuleCommandBuffer* vehicleWorld,
                              const WorldBodyVehicleView* view, uint32_t index)
{
    if (!HasBody(index))
        return;
    WorldEntity& e = *entity[index];
    // Stale bits would pass to the next entity at this index: Update would take it for a body
    // already handed over and post no command 6 for it.
    if (awake.Test(index))
    {
        previouslyAwake.Clear(index);
        awake.Clear(index);
        touched.Clear(index);
        held.Clear(index);
        forced.Clear(index);
        // A release goes out only if the view shows the vehicle world holding the entity. Simulate
        // gets here when there is no such entry, and then posts none.
        if (view != nullptr && view->Find(e.id) != nullptr)
            PostRelease(vehicleWorld, SceneBodyId(index), e);
    }
    Scene::RemoveFromBroadPhaseCommand fromBroad;
    WorldCommands::BuildObjectCommand(fromBroad, SceneBodyId(index));
    PostTo(scene, fromBroad);
    Scene::RemoveObjectCommand remove;
    WorldCommands::BuildObjectCommand(remove, SceneBodyId(index));
    PostTo(scene, remove);
    entity[index] = nullptr;
    collisionKind[index] = 0;
    dynamic.Clear(index);
    const uint16_t slot = shapeIndex[index];
    // The volume goes after its last body has left the scene. Zeroing the model word frees the
    // slot for another model.
    if (slot < kVolumes && shapeRefs[slot] > 0 && --shapeRefs[slot] == 0)
    {
        Scene::ReleaseVolumeCommand release;
        WorldCommands::BuildReleaseVolume(release, VolumeId(slot));
        PostTo(scene, release);
        shapeModel[slot] = 0;
    }
}

int32_t WorldBodySet::BodyOfSceneId(uint16_t sceneId) const
{
    // An id below the base wraps to a large number, so both tests are made: with base 2000, id
    // 2001 gives 1, while 5 and 3024 give -1.
    const uint32_t index = uint32_t(uint16_t(sceneId - bodyIdBase));
    return sceneId >= bodyIdBase && index < kBodies ? int32_t(index) : -1;
}

void WorldBodySet::MarkPairTouched(uint32_t a, uint32_t b)
{
    // Two held bodies, or two that aren't held, change nothing. A touched body therefore passes
    // its touch on only after Simulate has marked it held.
    const bool heldA = held.Test(a), heldB = held.Test(b);
    if (heldA && !heldB)
        touched.Set(b);
    else if (heldB && !heldA)
        touched.Set(a);
}

void WorldBodySet::Update(const VX::Scene::ScenePair* pairs, uint32_t pairCount, ModuleCommandBuffer* vehicleWorld,
                          const WorldBodyVehicleView* view)
{
    (void)view;
    // Saved before awake is rebuilt, as the loops below find released and newly woken bodies by
    // comparing the two sets.
    previouslyAwake = awake;
    touched.ClearAll();
    for (uint32_t p = 0; pairs != nullptr && p < pairCount; ++p)
    {
        const int32_t a = BodyOfSceneId(pairs[p].a);
        const int32_t b = BodyOfSceneId(pairs[p].b);
        // If only one id belongs to this set, the other is something else in the scene, and its
        // touch wakes the body without a held test.
        if (a >= 0 && b >= 0)
        {
            if (a != b)
                MarkPairTouched(uint32_t(a), uint32_t(b));
        }
        else if (a >= 0)
            MarkTouched(uint32_t(a));
        else if (b >= 0)
            MarkTouched(uint32_t(b));
    }
    for (uint32_t w = 0; w < WorldBitSet::kWords; ++w)
        awake.words[w] = held.words[w] | touched.words[w] | forced.words[w] | dynamic.words[w];
    for (uint32_t i = 0; i < kBodies; ++i)
    {
        const bool was = previouslyAwake.Test(i), is = awake.Test(i);
        // Fell asleep since the last update: nothing holds, touches or forces it now, so the
        // vehicle world gives it back.
        if (was && !is && entity[i] != nullptr)
            PostRelease(vehicleWorld, SceneBodyId(i), *entity[i]);
    }
    for (uint32_t i = 0; i < kBodies; ++i)
    {
        if (previouslyAwake.Test(i) || !awake.Test(i) || entity[i] == nullptr)
            continue;
        const WorldEntity& e = *entity[i];
        VehicleWorldCommands::CreateObjectCommand take;
        take.modelNumber = SceneBodyId(i);
        take.entryId = uint16_t(e.id);
        take.transform = e.transform;
        take.vector = e.velocity;
        take.definition = e.definition;
        take.type = collisionKind[i];
        PostTo(vehicleWorld, take);
        // From now on it stays awake through being held.
        touched.Clear(i);
        // Unlike touched, these two bits outlast an update, so they are spent on the hand-over.
        // Left set, they would keep the body awake after Simulate finds it asleep.
        dynamic.Clear(i);
        forced.Clear(i);
    }
    // Runs after the takes, so a new body's command 7 follows its command 6. Not being held yet, a
    // new body is always placed.
    for (uint32_t i = 0; i < kBodies; ++i)
    {
        if (!awake.Test(i) || entity[i] == nullptr)
            continue;
        // Only a body moved by someone else since the vehicle world last moved it is placed.
        if (held.Test(i) && std::memcmp(&entity[i]->transform, &simulated[i], sizeof simulated[i]) == 0)
            continue;
        VehicleWorldCommands::PlaceObjectCommand transform;
        WorldCommands::BuildBodyTransform(transform, uint16_t(entity[i]->id), entity[i]->transform);
        PostTo(vehicleWorld, transform);
    }
}

void WorldBodySet::Simulate(ModuleCommandBuffer* scene, ModuleCommandBuffer* vehicleWorld,
                            const WorldBodyVehicleView* view, const KoMathVPU::Vector4& step)
{
    for (uint32_t i = 0; i < kBodies; ++i)
    {
        if (!awake.Test(i) || entity[i] == nullptr)
            continue;
        WorldEntity& e = *entity[i];
        const WorldBodyVehicleEntry* held_entry = view != nullptr ? view->Find(e.id) : nullptr;
        if (held_entry == nullptr)
        {
            Scene::RemoveEntityCommand remove;
            WorldCommands::BuildRemoveEntity(remove, uint16_t(e.id), 0);
            PostTo(scene, remove);
            RemoveBody(scene, vehicleWorld, view, i);
            continue;
        }
        KoMathVPU::Matrix44 m = held_entry->worldMatrix;
        // A sleeping body gets zero velocity, whatever its entry still says.
        const KoMathVPU::Vector4 v =
            held_entry->bodyAsleep != 0 ? KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f} : held_entry->velocity;
        if (collisionKind[i] == 3)
        {
            const float s[3] = {held_entry->scale.x, held_entry->scale.y, held_entry->scale.z};
            // Each axis row is scaled by its own factor, and row 3, the position, is left alone:
            // unit axes with scale 2, 3, 4 get 2, 3, 4 on the diagonal.
            for (int r = 0; r < 3; ++r)
            {
                m.rows[r].x *= s[r];
                m.rows[r].y *= s[r];
                m.rows[r].z *= s[r];
                m.rows[r].w *= s[r];
            }
        }
        e.transform = m;
        e.velocity = v;
        // The same bits go to the entity and to this record, which is what lets Update compare
        // them with memcmp and no tolerance.
        simulated[i] = m;
        KoMathVPU::Matrix44 placed;
        WorldEntity::GetTransformWithModelOffset(placed, e);
        Scene::SetObjectTransformCommand transform;
        WorldCommands::BuildSetObjectTransform(transform, SceneBodyId(i), placed);
        PostTo(scene, transform);
        Scene::SetObjectMotionCommand motion;
        // Motion is the distance for this step: velocity 2 with a step of 0.5 gives 1.
        WorldCommands::BuildSetObjectMotion(
            motion, SceneBodyId(i),
            KoMathVPU::Vector4{v.x * step.x, v.y * step.y, v.z * step.z, v.w * step.w});
        PostTo(scene, motion);
        const KoMathVPU::Vector4 sphere = e.GetBoundingSphere();
        Scene::MoveEntityCommand move;
        WorldCommands::BuildEntityVector(move, sphere, uint16_t(e.id));
        PostTo(scene, move);
        // Decides the next Update: a held body stays awake, a sleeping one is released unless
        // something touches or forces it again.
        if (held_entry->bodyAsleep != 0)
            held.Clear(i);
        else
            held.Set(i);
    }
}
