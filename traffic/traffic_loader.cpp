// The traffic system's staged load: the road data with the traffic sounds, the attribute
// bundle, the models' resources, then the scene ids and one box volume per model.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/modules/inbox_posting_mark.h"
#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "collision/volumes/collision_volume.h"
#include "collision/volumes/scene_commands.h"
#include "core/text/bounded_print.h"
#include "core/text/crc.h"
#include "platform/debug_output.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_physics_data.h"
#include "traffic/traffic_data_check.h"
#include "traffic/traffic_system.h"

using namespace TrafficLimits;

namespace
{
constexpr const char* kDataBundle = "DUNMOOR\\TRAFFIC.BNDL";
constexpr const char* kDataName = "TrafficData";
constexpr const char* kWavesBundle = "VEHICLES\\WAVES.BNDL";
constexpr const char* kWavesName = "Default";
constexpr const char* kSoundsBundle = "VEHICLES\\TRAFFICSOUNDS.BNDL";
constexpr uint32_t kSoundsNumber = 248166;
constexpr const char* kAttributesBundle = "VEHICLES\\TRAFFICATTRIBS.BNDL";
// The number is printed signed: 0xFFFFFFFB gives "-5_VEHICLESOUND".
constexpr const char* kVehicleSoundFormat = "%d_VEHICLESOUND";
// The longest name, from -2147483648, has 24 characters and a terminator, so it fits.
constexpr uint32_t kVehicleSoundNameBytes = 32;
constexpr uint32_t kDataFlags = 3;
constexpr uint32_t kDataType = 3;
constexpr uint32_t kSoundFlags = 6;
constexpr uint32_t kSoundType = 6;
constexpr uint32_t kAttributesFlags = 4;
constexpr uint32_t kAttributesTag = 8;
constexpr uint32_t kModelType = 4;
// Each model number is requested twice, once per variant: A fills modelA, which the graphics check
// and the physics read use, and B fills modelB, the source of the model record.
constexpr uint16_t kModelVariantA = 0;
constexpr uint16_t kModelVariantB = 2;
constexpr uint32_t kVehicleSoundType = 8;
constexpr uint8_t kModelVolumeKind = 2;
constexpr uint32_t kVolumeZeroByte = 80;

bool Waiting(int32_t state)
{
    return Contract::IsPending(state);
}

// The MAIN block of a handle's entry, for reads that must stay inside it.
struct BlockSpan
{
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;

    // A handle without data leaves both ends null, and then Holds refuses every address.
    explicit BlockSpan(const DovResource::THandle& handle)
    {
        if (handle.GetData() == nullptr)
            return;
        begin = handle.entry->Main();
        end = begin + handle.entry->size[MAIN];
    }
    bool Holds(const uint8_t* at, size_t bytes) const
    {
        // The order matters: once `at` is known to lie within the block, end - at cannot be
        // negative. Comparing sizes instead of adding to the pointer avoids overflow. With 4096
        // bytes and `at` at 4000, a read of 104 is refused because 96 are left.
        return at != nullptr && at >= begin && at <= end && bytes <= size_t(end - at);
    }
    template <class T> bool Read(const uint8_t* at, T* out) const
    {
        if (!Holds(at, sizeof(T)))
            return false;
        // A copy needs no alignment. On failure *out is left untouched, which is how the defaults
        // in FillModelRecord survive.
        std::memcpy(out, at, sizeof(T));
        return true;
    }
    // The block address a 32-bit pointer at `at` holds; null when it or its target lies outside.
    const uint8_t* Pointer(const uint8_t* at, size_t targetBytes) const
    {
        uint32_t raw = 0;
        if (!Read(at, &raw))
            return nullptr;
        // The stored pointer is widened with zeros, so the block has to lie in the low 4 GB for
        // the target to be found inside it.
        const auto* target = reinterpret_cast<const uint8_t*>(uintptr_t(raw));
        return Holds(target, targetBytes) ? target : nullptr;
    }
};

// The model record and the model's local offset matrix from its model resource B. Reads that
// would leave the model's block keep the defaults (an identity matrix).
void FillModelRecord(TrafficVehicleModel& m, KoMathVPU::Matrix44& local, const DovResource::THandle& modelB)
{
    // All defaults are written before the first read, because each return below leaves the record
    // as it stands at that point.
    m = {};
    local.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    local.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    local.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    local.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    m.probes = {0.0f, 0.0f, TrafficVehicleModel::kRearProbe, TrafficVehicleModel::kFrontProbe};
    m.probeVector = {TrafficVehicleModel::kProbeReach, TrafficVehicleModel::kProbeValue, 0.0f, 0.0f};
    m.variants[0] = 0;
    m.variantCount = 1;
    const BlockSpan block(modelB);
    const uint8_t* model = modelB.GetData();
    if (model == nullptr)
        return;
    // These three reads stand alone: one that falls outside the block keeps its default and does
    // not stop the others.
    block.Read(model + TrafficVehicleModel::kLocalMatrixAt, &local);
    block.Read(model + 136, &m.probes.z);
    block.Read(model + 104, &m.probes.w);
    // 80 bytes cover the fields read from the geometry below, the last being the 4-byte part table
    // pointer at 72.
    const uint8_t* geometry = block.Pointer(model + 168, 80);
    if (geometry == nullptr)
        return;
    block.Read(geometry + 32, &m.bounds[0]);
    block.Read(geometry + 48, &m.bounds[1]);
    uint32_t partIndex = 0, otherIndex = 0;
    const uint8_t* parts = block.Pointer(geometry + 72, 4);
    if (parts == nullptr || !block.Read(model + 156, &partIndex) || !block.Read(geometry + 68, &otherIndex))
        return;
    // The table holds 4-byte pointers, so index 1 is read at parts + 4. The 64-bit product keeps a
    // huge index from wrapping round to an address inside the block. 196 bytes reach just past the
    // float at 192.
    const uint8_t* part = block.Pointer(parts + 4 * uint64_t(partIndex), 196);
    const uint8_t* other = block.Pointer(parts + 4 * uint64_t(otherIndex), 196);
    float partReach = 0.0f, otherReach = 0.0f;
    if (part == nullptr || other == nullptr || !block.Read(part + 192, &partReach) ||
        !block.Read(other + 192, &otherReach))
        return;
    const uint8_t* list = block.Pointer(part + 180, 4);
    const uint8_t* record = list != nullptr ? block.Pointer(list, 104) : nullptr;
    float probeValue = 0.0f;
    if (record == nullptr || !block.Read(record + 100, &probeValue))
        return;
    // The vector is replaced only after every read on the way has succeeded, so it is never half
    // default. Reaches of 0.5 and 0.25 give 4 * 0.5 + 0.25 = 2.25.
    m.probeVector = {4.0f * partReach + otherReach, probeValue, 0.0f, 0.0f};
}
} // namespace

// Called again until it returns true. loadState remembers the stage, and the cases fall through,
// so one call runs on until a request is still pending. False means either waiting or refused; the
// state tells which.
bool TrafficSystem::LoadData()
{
    switch (loadState)
    {
    case 0:
    {
        const ModuleHandle* audioHandle = GetModuleDirectory().GetHandle(HandleSlot::Audio);
        const AudioModule* audio = audioHandle != nullptr ? audioHandle->Module<AudioModule>() : nullptr;
        // The audio module's state selects the numbered waves resource; without a module the
        // number is 0.
        const uint32_t audioNumber = audio != nullptr ? audio->GetState() : 0;
        // Emptied before the request, so a block from an earlier load cannot be taken for the new
        // one.
        dataHandle = DovResource::THandle();
        wavesStatus = 0;
        dataRequest.ResetAndAddByName(kDataBundle, kDataFlags, kDataName, kDataType, nullptr, &dataHandle, 0);
        dataRequest.AddByName(kWavesBundle, kSoundFlags, kWavesName, kSoundType, nullptr, nullptr, 0);
        dataRequest.AddByNumber(kWavesBundle, kSoundFlags, audioNumber, 0, 0, kSoundType, &wavesStatus, nullptr, 0);
        dataRequest.Submit();
        loadState = 1;
    }
        [[fallthrough]];
    case 1:
    {
        if (Waiting(dataRequest.state))
            return false;
        const auto* loaded = reinterpret_cast<const TrafficData*>(dataHandle.GetData());
        // A null result means the data passed. The check comes before any field is read, since
        // everything after it trusts the counts and pointers in the block.
        if (const char* fault = TrafficDataCheck::Check(loaded, dataHandle.GetBytes()))
        {
            char line[160];
            FormatToBuffer(line, sizeof line, "TrafficSystem: the traffic data is refused (%s)\n", fault);
            platform::DebugOutput(line);
            data = nullptr;
            // No case handles this state, so later calls end in the default and return false
            // without asking again.
            loadState = kRefused;
            return false;
        }
        // followedData is set along with data so that FollowData does not check the same block a
        // second time.
        data = followedData = loaded;
        // The arrays indexed by model hold kModels entries; a count of 25 is cut to 20 and the
        // surplus models are ignored.
        modelCount = std::min<uint32_t>(data->modelCount, kModels);
        if (data->modelCount > kModels)
        {
            char line[120];
            FormatToBuffer(line, sizeof line, "TrafficSystem: %u vehicle models, the first %u are used\n",
                           unsigned(data->modelCount), unsigned(kModels));
            platform::DebugOutput(line);
        }
        for (uint32_t i = 0; i < modelCount; ++i)
        {
            modelNumbers[i] = data->modelNumbers.Get()[i];
            // The cast through int32_t extends the sign: 0xFFFFFFFB becomes -5, not 4294967291.
            modelIds[i] = int64_t(int32_t(modelNumbers[i]));
        }
        modelStreamer.SetModels(modelCount, modelNumbers);
        AssignLightObjects();
        loadState = 2;
    }
        [[fallthrough]];
    case 2:
        // dataRequest is used a second time here, which is possible because the wait in case 1 has
        // ended. The reset drops its earlier entries.
        soundsStatus = 0;
        sharedSoundBank = DovResource::THandle();
        dataRequest.ResetAndAddByNumber(kSoundsBundle, kSoundFlags, kSoundsNumber, 0, 0, kSoundType, &soundsStatus,
                                        &sharedSoundBank, 0);
        dataRequest.Submit();
        loadState = 3;
        [[fallthrough]];
    case 3:
        if (Waiting(dataRequest.state))
            return false;
        loadState = 6;
        [[fallthrough]];
    case 6:
        attributesList.ResetAndAddBundle(kAttributesBundle, kAttributesFlags, nullptr, kAttributesTag);
        attributesList.Submit();
        loadState = 7;
        [[fallthrough]];
    case 7:
        if (Waiting(attributesList.state))
            return false;
        modelList.Reset();
        for (uint32_t i = 0; i < modelCount; ++i)
        {
            // The list is given the addresses of these handles, so they are emptied before they
            // are added and must stay in place until it completes.
            modelA[i] = modelB[i] = modelSounds[i] = DovResource::THandle();
            modelList.AddResourceByNumber(modelNumbers[i], kModelType, &modelA[i], kModelVariantA, 0);
            modelList.AddResourceByNumber(modelNumbers[i], kModelType, &modelB[i], kModelVariantB, 0);
            char name[kVehicleSoundNameBytes];
            FormatToBuffer(name, sizeof name, kVehicleSoundFormat, int(modelNumbers[i]));
            // The sound has no number of its own: its 64-bit id is the hash of the name, passed as
            // low and high halves.
            const uint64_t id = NameHash64(name);
            modelList.AddResource(uint32_t(id), uint32_t(id >> 32), kVehicleSoundType, &modelSounds[i]);
        }
        modelList.Submit();
        loadState = 8;
        [[fallthrough]];
    case 8:
        if (Waiting(modelList.state))
            return false;
        for (uint32_t i = 0; i < modelCount; ++i)
            FillModelRecord(models[i], modelLocalMatrices[i], modelB[i]);
        // A type whose graphics record fails its check is never used.
        for (uint32_t i = 0; i < kModels; ++i)
        {
            modelRefusals[i] = 0;
            checkedModels[i] = DovResource::THandle();
            modelPhysicsRecords[i] = 0;
            modelPhysicsDefinitions[i] = nullptr;
            modelDefinitionIndices[i] = 0;
            if (i < modelCount)
            {
                CheckModelGraphics(i);
                ReadModelPhysics(i);
            }
        }
        loadState = 9;
        [[fallthrough]];
    case 9:
        RegisterModelVolumes();
        loadState = kLoaded;
        [[fallthrough]];
    case kLoaded:
        return true;
    default:
        return false;
    }
}

void TrafficSystem::FollowData()
{
    const auto* at = reinterpret_cast<const TrafficData*>(dataHandle.GetData());
    // Compared with the last address looked at, not with data: after a refusal data is null, and
    // the same block would otherwise be checked and logged on every call.
    if (at == followedData)
        return;
    followedData = at;
    if (const char* fault = TrafficDataCheck::Check(at, dataHandle.GetBytes()))
    {
        char line[160];
        FormatToBuffer(line, sizeof line, "TrafficSystem: the moved traffic data is refused (%s)\n", fault);
        platform::DebugOutput(line);
        // A refused block is let go by passing null on, which also stops UpdateJunctions, since it
        // returns when there is no data.
        at = nullptr;
    }
    SetData(at);
}

void TrafficSystem::ReadModelPhysics(uint32_t model)
{
    // The load leaves the records' references as offsets: they are resolved where they lie.
    uint8_t* data = modelA[model].GetData();
    RaceCarVehicleData physics;
    // On an early return the zeros and null set by LoadData stay, so a model without usable
    // physics has no definition.
    if (data == nullptr || modelA[model].offset != 0 ||
        !ResolveVehiclePhysicsData(data, modelA[model].GetBytes(), &physics))
        return;
    modelPhysicsRecords[model] = physics.dataWords[1];
    modelPhysicsDefinitions[model] = physics.physicsDefinition;
    modelDefinitionIndices[model] = physics.definitionIndex;
}

void TrafficSystem::RegisterModelVolumes()
{
    auto* scene = static_cast<VX::Scene::SceneCommandBuffer*>(GetModuleDirectory().GetInboxSlot(InboxSlot::SceneCommands));
    sceneModelIdCount = kModelIdCount;
    // A model has scene bodies once its volume is posted.
    for (uint32_t& word : modelBodyWords)
        word = 0;
    if (scene == nullptr)
        return;
    // The mark is held to the end of the function, covering both the reserved numbers and the
    // posted commands.
    InboxPostingMark busy(&scene->flags);
    firstSceneModelId = scene->nextVolumeHandle;
    // The full range is reserved even for fewer models: from 40 the next free handle is 60,
    // whether two volumes are posted or none.
    scene->nextVolumeHandle += kModelIdCount;
    firstSceneInstanceId = scene->nextObjectNumber;
    scene->nextObjectNumber += kRecords;
    for (uint32_t i = 0; i < modelCount; ++i)
    {
        VX::Scene::CreateVolumeCommand c{};
        VolumeHandle{&c.image.volume}.SetBox(models[i].bounds[1]);
        const float zero = 0.0f;
        // This follows SetBox so that the zero is what the copied command ends up holding at that
        // offset.
        std::memcpy(reinterpret_cast<uint8_t*>(&c.image) + kVolumeZeroByte, &zero, sizeof zero);
        c.handle = uint16_t(firstSceneModelId + i);
        c.kind = kModelVolumeKind;
        if (void* place = scene->AllocateSceneCommand(sizeof c))
        {
            std::memcpy(place, &c, sizeof c);
            // Set only when the command found room; a volume that could not be posted leaves the
            // model without bodies.
            if (i < kModels)
                modelBodyWords[i] = 1;
        }
    }
}
