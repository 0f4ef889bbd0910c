/*
 * Keeps a pool of driver characters, from loading their list to launching their animation. Prepare
 * waits for the list and requests the known characters' slots; commands drained in UpdateCommands
 * then tie a record to a car and a slot, and the record enters the scene once the car is shown and
 * the slot is ready. UpdateAnimation moves placed records to their cars and launches jobs that
 * fill their palettes. Records, states, blocks, jobs and inbox inputs share one index. Initialise
 * must run before Prepare, and a record's job must be waited for before its block or palette is
 * touched.
 */
#include "animation/character/character_module.h"

#include <cstring>

#include "animation/job/animation_job.h"
#include "animation/runtime/geometry.h"
#include "app/modules/entity_table.h"
#include "app/modules/inbox_posting_mark.h"
#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "core/jobs/global_job_managers.h"
#include "core/math/vpu.h"
#include "core/text/crc.h"
#include "resource/loader/contract.h"
#include "resource/loader/loader_messages.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr const char* kModuleName = "Character";
constexpr const char* kListBundle = "CHARACTERS/CHARACTERLIST.BNDL";
constexpr const char* kListResource = "CharacterList";
// Only the leading 64-bit id of a list entry is read.
constexpr uint32_t kCharacterListEntryBytes = 8;

// The result can be null, and the callers here test for that before using it.
ModuleCommandBuffer* Inbox(InboxSlot slot)
{
    return static_cast<ModuleCommandBuffer*>(GetModuleDirectory().GetInboxSlot(slot));
}

// A full buffer drops the command.
template <class Command> bool Post(ModuleCommandBuffer* inbox, const Command& command)
{
    if (inbox == nullptr)
        return false;
    void* at = inbox->AllocateCommand(uint32_t(sizeof command));
    if (at == nullptr)
        return false;
    // The command is copied as raw bytes, so only plain data types can be posted this way. The
    // caller's object may go away afterwards.
    std::memcpy(at, &command, sizeof command);
    return true;
}

void PostSceneRemove(const CharacterRecord& r)
{
    SceneRemoveObject c;
    // The scene knows the object by the low 16 bits of its entity id. The add and move commands
    // cut the id the same way, so all three name the same object.
    c.entity = uint16_t(r.entityId);
    c.removeObjects = 1;
    Post(Inbox(InboxSlot::SceneCommands), c);
}

// Searches the name hashes in bone order, so the first match wins. Returns 0xFFFFFFFF when no bone
// matches or the skeleton has no hash table.
uint32_t BoneIndex(const Skeleton& skeleton, uint32_t hash)
{
    const uint32_t* hashes = skeleton.boneNameHashes.Get();
    for (uint32_t b = 0; hashes != nullptr && b < skeleton.boneCount; ++b)
        if (hashes[b] == hash)
            return b;
    return 0xFFFFFFFFu;
}

// Rounds up to a multiple of 128: 1 gives 128, 128 stays 128 and 129 gives 256.
uint32_t RoundUp128(uint32_t bytes)
{
    return (bytes + 127u) & ~127u;
}
} // namespace

// --- CharacterRecord ------------------------------------------------------------------------------

void CharacterRecord::Construct(uint32_t id)
{
    entityId = id;
    entityType = kEntityType;
    right = {1.0f, 0.0f, 0.0f, 0.0f};
    up = {0.0f, 1.0f, 0.0f, 0.0f};
    forward = {0.0f, 0.0f, 1.0f, 0.0f};
    position = {0.0f, 0.0f, 0.0f, 0.0f};
    // The w lane is the one used as the radius of the scene sphere when the record is added or
    // moved.
    bounding = {kRadius, kRadius, kRadius, kRadius};
    model = DovResource::THandle{};
    characterId = 0;
    inScene = 0;
    // Minus one means no car and no slot. Zero would not do, as it is a valid index for both.
    carIndex = -1;
    slotIndex = -1;
}

// Called as a record enters the scene, so from then on its character id is 0 and the slot index is
// what still tells which character it shows.
bool CharacterRecord::Bind()
{
    characterId = 0;
    return true;
}

void CharacterRecord::Update() {}

// Drops the model, car and slot but leaves the scene flag and the placement alone, so
// ReleaseCharacter takes the object out of the scene before calling this.
bool CharacterRecord::Reset()
{
    model = DovResource::THandle{};
    carIndex = -1;
    slotIndex = -1;
    return true;
}

void CharacterRecord::Release() {}

// --- CharacterModule ------------------------------------------------------------------------------

const uint32_t* CharacterModule::SeatbeltBoneHashes()
{
    // The order, bottom right, bottom left, top, is that of the anchors from getSeatbeltAnchors;
    // LaunchAnimationJob pairs the two by index. The lengths leave out the terminating zero and
    // must follow any change to the names.
    static const uint32_t hashes[3] = {Crc32Raw("SeatbeltBottomRight", 19), Crc32Raw("SeatbeltBottomLeft", 18),
                                       Crc32Raw("SeatbeltTop", 11)};
    return hashes;
}

void CharacterModule::Initialise()
{
    ModuleCallLog::Record(kModuleName, "Initialise");
    slotCache.Setup(&links.streamer);
    characterList.Release();
    controller.Construct();
    listHandle = DovResource::THandle{};
    lifecycleState = 0;
    shutdownStep = 0;
    // A job manager set before this call is kept.
    if (jobManager == nullptr)
        jobManager = &Ot::Jobs::GetMainJobManager();

    EntityTable& table = GetEntityTable();
    idBlock = table.TakeIdBlock(kCharacters);
    // Without an id block the records are numbered from 0 and are not registered in the entity
    // tables.
    const uint32_t first = idBlock != nullptr ? idBlock->firstId : 0;
    for (uint32_t i = 0; i < kCharacters; ++i)
    {
        records[i].Construct(first + i);
        states[i].Reset();
        blocks[i].Construct();
        jobLaunched[i] = 0;
    }
    if (idBlock != nullptr)
    {
        table.BeginRegistration(idBlock);
        for (CharacterRecord& r : records)
        {
            table.Register(&r);
            GetEntityTypeTable().Set(r.entityId, uint8_t(CharacterRecord::kEntityType));
        }
        table.EndRegistration();
    }
    // The records' ids are consecutive, which lets CharacterIndexOf turn an id into an index by
    // subtraction.
    firstEntityId = records[0].entityId;
}

// Meant to be called again until it returns true. The state reached is kept between calls, and the
// cases fall through, so one call can pass several steps once nothing holds it back.
bool CharacterModule::Prepare()
{
    ModuleCallLog::Record(kModuleName, "Prepare", lifecycleState);
    switch (lifecycleState)
    {
    case 0:
    case 1:
        lifecycleState = 1;
        // Nothing is requested until the load-all byte is set. An unset link counts as not set, so
        // the module then stays in this state.
        if (links.loadAllEntered == nullptr || *links.loadAllEntered == 0)
            return false;
        listHandle = DovResource::THandle{};
        listStatus = LoadStatusFailed;
        if (!listRequest.ResetAndAddByName(kListBundle, 0, kListResource, 0, &listStatus, &listHandle, 0))
            listStatus = LoadStatusFailed;
        listRequest.Submit();
        lifecycleState = 2;
        [[fallthrough]];
    case 2:
        // The request is polled here on each call rather than waited for, so loading does not
        // block the caller.
        if (Contract::IsPending(listRequest.state))
            return false;
        // A failed load leaves no list behind it: ask again rather than run on nothing.
        if (listHandle.GetData() == nullptr || !characterList.AddList(listHandle))
        {
            lifecycleState = 1;
            return false;
        }
        [[fallthrough]];
    case 3:
        slotCache.SetList(&characterList);
        lifecycleState = 3;
        [[fallthrough]];
    case 4:
        for (uint64_t id : kKnownCharacters)
        {
            // A slot is only taken by SetPending below, so a character missing from the list
            // leaves this one free for the next id. Characters that find no free slot are passed
            // over.
            const int32_t slot = slotCache.FindFreeSlot();
            if (slot < 0)
                continue;
            const uint64_t entryId = LookUpCharacter(id);
            if (entryId != 0)
                slotCache.SetPending(slot, entryId, 0);
        }
        [[fallthrough]];
    default:
        lifecycleState = kRunning;
        shutdownStep = 0;
        return true;
    }
}

// Returns the id itself when one of the loaded lists holds it and 0 when none does, so 0 cannot
// serve as a real character id.
uint64_t CharacterModule::LookUpCharacter(uint64_t id) const
{
    for (uint32_t i = 0; i < characterList.IndexEntryCount(); ++i)
    {
        const ListIndexEntry& e = characterList.IndexEntry(i);
        const auto* list = reinterpret_cast<const CharacterList*>(characterList.ListHandle(e.list).GetData());
        // An index entry can point at a list whose data is absent or that is shorter than the
        // entry number; such entries are skipped rather than read.
        if (list == nullptr || e.entry >= list->count || !list->entries)
            continue;
        uint64_t entryId = 0;
        // Entries are addressed as raw bytes, entry 3 starting at byte 24, and copied out so that
        // the read needs no 8-byte alignment.
        std::memcpy(&entryId, list->entries.Get() + size_t(e.entry) * kCharacterListEntryBytes, sizeof entryId);
        if (entryId == id)
            return entryId;
    }
    return 0;
}

// Commands are handled first, so a driver assigned in this update can enter the scene in the same
// one, and a released one is gone before the spheres are posted.
void CharacterModule::UpdateCommands()
{
    ModuleCallLog::Record(kModuleName, "UpdateCommands");
    ModuleCommandBuffer* inbox = Inbox(InboxSlot::Character);
    if (inbox != nullptr)
    {
        uint8_t ownerFlags = 0;
        inbox->Drain(ownerFlags,
                     [this](uint32_t kind, const void* data, uint32_t size)
                     {
                         if (kind == kAssignCharacter)
                         {
                             if (const auto* c = CommandAs<AssignCharacterCommand>(data, size))
                                 AssignCharacter(c->characterId, int32_t(c->car));
                         }
                         else if (kind == kReleaseCharacter)
                         {
                             if (const auto* c = CommandAs<ReleaseCharacterCommand>(data, size))
                                 ReleaseCharacter(int32_t(c->car));
                         }
                     });
    }
    ModuleCommandBuffer* scene = Inbox(InboxSlot::SceneCommands);
    // Lives until the function returns, so it spans both the add and the move commands posted
    // below.
    InboxPostingMark posting(scene != nullptr ? &scene->flags : nullptr);
    AttachCharactersToScene();
    UpdateSceneSpheres();
    for (CharacterRecord& r : records)
        r.Update();
}

void CharacterModule::UpdateMiddle()
{
    ModuleCallLog::Record(kModuleName, "UpdateMiddle");
}

int32_t CharacterModule::FirstFreeRecord() const
{
    for (uint32_t i = 0; i < kCharacters; ++i)
        if (records[i].IsFree())
            return int32_t(i);
    return -1;
}

// The subtraction is unsigned, so one comparison rejects ids on both sides. With a first id of
// 700, 703 gives 3, 708 gives 8 and is refused, and 699 wraps to 0xFFFFFFFF and is refused too.
int32_t CharacterModule::CharacterIndexOf(uint32_t entityId) const
{
    const uint32_t index = entityId - firstEntityId;
    return index < kCharacters ? int32_t(index) : -1;
}

// The character passed on is the record's index in this module, not the 64-bit character id.
// Returns false when there is no race car inbox or it did not take the command.
bool CharacterModule::PostSetCarDriver(int32_t car, uint32_t character)
{
    const SetCarDriverCommand c{ModuleCommandHeader(kSetCarDriver), car, character};
    ModuleCommandBuffer* raceCars = Inbox(InboxSlot::RaceCar);
    return raceCars != nullptr && raceCars->PostCopy(&c, sizeof c) != nullptr;
}

void CharacterModule::AssignCharacter(uint64_t characterId, int32_t car)
{
    // A record is taken only when it drives no car, so two cars never share one; with all eight
    // taken the assignment is dropped.
    const int32_t index = FirstFreeRecord();
    if (index < 0)
        return;
    CharacterRecord& r = records[index];
    // Attaching skips records already in the scene, so the old object has to go and the flag be
    // cleared before the record can be added with its new model.
    if (r.inScene != 0)
    {
        PostSceneRemove(r);
        r.inScene = 0;
    }
    const uint64_t entryId = LookUpCharacter(characterId);
    // An id missing from the list keeps character id 0 and no slot.
    r.slotIndex = entryId != 0 ? slotCache.FindSlot(entryId) : -1;
    r.characterId = entryId;
    r.carIndex = car;
    // Sent even when the character was not found in the list: the car then has a driver record,
    // but without a slot that record never enters the scene.
    PostSetCarDriver(car, uint32_t(index));
}

// Frees the first record that drives the car and stops there; a car without a driver changes
// nothing.
void CharacterModule::ReleaseCharacter(int32_t car)
{
    for (CharacterRecord& r : records)
    {
        if (r.carIndex != car)
            continue;
        if (r.inScene != 0)
        {
            PostSceneRemove(r);
            r.inScene = 0;
        }
        r.model = DovResource::THandle{};
        r.Reset();
        return;
    }
}

// Adds each waiting record once its car is shown and its bundle is usable. While the simulation
// clock is stopped nothing is added and the slot cache does not advance.
void CharacterModule::AttachCharactersToScene()
{
    float step = 0.0f;
    if (links.simulationClock == nullptr || !links.simulationClock(step))
        return;
    // Advanced before the slot flags are read, so the test below sees the cache's state after this
    // step.
    slotCache.Advance(step);
    ModuleCommandBuffer* scene = Inbox(InboxSlot::SceneCommands);
    constexpr uint16_t kUsable =
        CharacterSlotCache::kRequested | CharacterSlotCache::kLoadIssued | CharacterSlotCache::kReady;
    for (CharacterRecord& r : records)
    {
        if (r.inScene != 0 || r.carIndex == -1 || r.slotIndex == -1)
            continue;
        if (links.isCarShown == nullptr || !links.isCarShown(r.carIndex))
            continue;
        // All three bits are required; a slot that is requested and issued but not yet ready makes
        // the record wait for a later update.
        if ((slotCache.SlotFlags(r.slotIndex) & kUsable) != kUsable)
            continue;
        r.model = slotCache.SlotHandle(r.slotIndex);
        r.Bind();
        Matrix44 m;
        // The basis comes from the record's present position and forward row with world up. Its
        // rows are stored back below, so the record and the sphere sent to the scene agree.
        AnimationRuntime::Matrix44BuildLookBasis(m, r.position, r.forward, Vector4{0.0f, 1.0f, 0.0f, 0.0f});
        SceneAddObject add;
        add.bounds = {m.rows[3].x, m.rows[3].y, m.rows[3].z, r.bounding.w};
        add.entity = uint16_t(r.entityId);
        add.value = kSceneEntityFlags;
        Post(scene, add);
        r.right = m.rows[0];
        r.up = m.rows[1];
        r.forward = m.rows[2];
        r.position = m.rows[3];
        r.inScene = 1;
    }
}

void CharacterModule::UpdateSceneSpheres()
{
    ModuleCommandBuffer* scene = Inbox(InboxSlot::SceneCommands);
    for (const CharacterRecord& r : records)
    {
        if (r.inScene == 0)
            continue;
        SceneMoveObject move;
        move.value = {r.position.x, r.position.y, r.position.z, r.bounding.w};
        move.entity = uint16_t(r.entityId);
        Post(scene, move);
    }
}

// Works in two passes: every placed record gets its new rows first, then the jobs are launched.
void CharacterModule::UpdateAnimation()
{
    ModuleCallLog::Record(kModuleName, "UpdateAnimation");
    for (CharacterRecord& r : records)
    {
        if (!r.IsPlaced())
            continue;
        Matrix44 car;
        // A car without a matrix leaves the record where it was; its job is still launched in the
        // second pass.
        if (links.getCarWorldMatrix == nullptr || !links.getCarWorldMatrix(r.carIndex, car))
            continue;
        Vector4 offset = {};
        if (links.getDriverOffset != nullptr)
            links.getDriverOffset(r.carIndex, offset);
        r.right = car.rows[0];
        r.up = car.rows[1];
        r.forward = car.rows[2];
        // The offset is measured along the car's own axes. For a car at {10, 0, 5} whose right row
        // is {0, 0, -1}, an offset of 2 in x puts the driver at {10, 0, 3}.
        r.position = car.rows[3] + car.rows[0] * offset.x + car.rows[1] * offset.y + car.rows[2] * offset.z;
    }
    for (uint32_t i = 0; i < kCharacters; ++i)
        if (records[i].IsPlaced())
            LaunchAnimationJob(i);
}

const CharacterResource* CharacterModule::SlotResource(int32_t slot) const
{
    return reinterpret_cast<const CharacterResource*>(slotCache.SlotHandle(slot).GetData());
}

// Fills the record's parameter block, writes the list of animation nodes into it and hands it to a
// job that ends by writing the record's palette. Without a skeleton it returns at once and the
// palette keeps its last contents.
void CharacterModule::LaunchAnimationJob(uint32_t i)
{
    if (i >= kCharacters)
        return;
    CharacterRecord& r = records[i];
    const CharacterResource* resource = reinterpret_cast<const CharacterResource*>(r.model.GetData());
    const Skeleton* skeleton = resource != nullptr ? resource->skeleton.Get() : nullptr;
    const AnimationList* animations = resource != nullptr ? resource->animations.Get() : nullptr;
    if (skeleton == nullptr)
        return;

    Ot::Jobs::JobBatch& job = jobs[i];
    // The previous job may still be using this block, its state and the palette, so it has to
    // finish before any of them is rewritten.
    if (jobLaunched[i] != 0)
        job.Wait();
    jobLaunched[i] = 0;

    AnimationParameterBlock& block = blocks[i];
    block.skeleton = skeleton;
    // Ten floats a bone plus the extra floats, 4 bytes each, and 16 bytes more: 60 bones without
    // extras need 2416 bytes, rounded up to 2432.
    block.workingPoseSize = RoundUp128((uint32_t(skeleton->boneCount) * 10u + skeleton->extraFloatCount) * 4u + 16u);
    block.stateBlock = &states[i];
    block.stateBlockSize = uint32_t(sizeof(DriverAnimationState));
    // Rewinds to the start of the node area; without this the new nodes would be added after those
    // of the last launch.
    block.cursor = block.NodeArea();

    float dt = 0.0f;
    // With the clock stopped the step is 0, but the pose is still evaluated and the job still
    // runs.
    if (links.simulationClock == nullptr || !links.simulationClock(dt))
        dt = 0.0f;

    auto* inbox = static_cast<CharacterInbox*>(GetModuleDirectory().GetInboxSlot(InboxSlot::Character));
    const DriverAnimationInput none = {};
    const DriverAnimationInput* input = inbox != nullptr ? &inbox->inputs[i] : &none;
    controller.Evaluate(animations != nullptr ? animations->clips.Get() : nullptr, skeleton, &block,
                        animations != nullptr ? animations->clipCount : 0, dt, &states[i], input);

    SeatbeltAnchor anchors[3] = {};
    // A failed call may have filled some anchors already, so all three are cleared and the
    // seatbelt nodes get zero angles and offsets.
    if (r.carIndex != -1 && links.getSeatbeltAnchors != nullptr && !links.getSeatbeltAnchors(r.carIndex, anchors))
        for (SeatbeltAnchor& a : anchors)
            a = SeatbeltAnchor{};
    const uint32_t* hashes = SeatbeltBoneHashes();
    uint32_t bones[3];
    for (uint32_t b = 0; b < 3; ++b)
        bones[b] = BoneIndex(*skeleton, hashes[b]);

    namespace writer = AnimationNodeWriter;
    // A reference to the block's own cursor, so each writer call moves it on and the next node
    // lands right behind the last.
    uint8_t*& at = block.cursor;
    const Vector4 ones = {1.0f, 1.0f, 1.0f, 1.0f};
    writer::WriteLocalToModel(at);
    constexpr EAnimationNodeType kRotations[3] = {EAnimationNodeType::PreRotateX, EAnimationNodeType::PreRotateY,
                                                  EAnimationNodeType::PreRotateZ};
    for (uint32_t b = 0; b < 3; ++b)
    {
        // A bone the skeleton lacks gets none of its four nodes.
        if (bones[b] == 0xFFFFFFFFu)
            continue;
        const float angles[3] = {anchors[b].degrees.x, anchors[b].degrees.y, anchors[b].degrees.z};
        for (uint32_t axis = 0; axis < 3; ++axis)
        {
            // The angle is repeated in all four lanes; 90 degrees becomes about 1.5708 in each.
            const float a = angles[axis] * kDegreesToRadians;
            writer::WriteBoneNode(at, kRotations[axis], Vector4{a, a, a, a}, ones, bones[b]);
        }
    }
    // A second loop, so the rotations of all three bones come before any translation in the node
    // list.
    for (uint32_t b = 0; b < 3; ++b)
        if (bones[b] != 0xFFFFFFFFu)
            writer::WriteBoneNode(at, EAnimationNodeType::AddTranslation, anchors[b].position, ones, bones[b]);
    // Comes after the seatbelt nodes so the palette includes them. The job writes straight into
    // the record, which is why drawing waits for it first.
    writer::WritePalette(at, r.palette);
    writer::WriteEnd(at);

    job.Reset();
    job.declaration.SetEntry(&AnimationJobEntry);
    job.SetUserData(&block, uint32_t(sizeof block));
    job.declaration.SetName("AnimationJob");
    if (jobManager != nullptr)
    {
        jobManager->AddJobBatches(&job, 1);
        // Set only when the batch was really handed over, since the flag is what makes later code
        // wait for it.
        jobLaunched[i] = 1;
    }
}

// Only notes the step and reports success; jobs and resources are given up in Release.
bool CharacterModule::Shutdown()
{
    ModuleCallLog::Record(kModuleName, "Shutdown");
    shutdownStep = 1;
    return true;
}

void CharacterModule::Release()
{
    ModuleCallLog::Record(kModuleName, "Release");
    // Running jobs read skeletons and clips from the loaded bundles, so they are waited for before
    // the list and the slot cache are released.
    for (uint32_t i = 0; i < kCharacters; ++i)
        if (jobLaunched[i] != 0)
        {
            jobs[i].Wait();
            jobLaunched[i] = 0;
        }
    for (CharacterRecord& r : records)
        r.Release();
    characterList.Release();
    slotCache.Release();
}
