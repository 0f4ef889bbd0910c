// The world's trigger payload as it arrives in a bundle: the loader's sized fix-up and check, then
// the trigger module running on what was accepted (the local car placed twice, so volumes are made
// for the cells around it and let go again; scene hits on its volumes; every lookup) and the
// shape helpers on every record. Whatever passed the check is read only inside the payload.
#include "collision/volumes/collision_volume.h"
#include "collision/volumes/scene_commands.h"
#include "collision/volumes/scene_queries.h"
#include "app/modules/entity_table.h"
#include "core/time/game_clock.h"
#include "fuzz/fuzz_harness.h"
#include "resource/loader/resource_entry.h"
#include "resource/world_payload_types.h"
#include "world/trigger_module.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
namespace Scene = VX::Scene;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

constexpr uint32_t kMaxLookups = 512;

Matrix44 PlaceAt(float x, float z)
{
    Matrix44 m = {};
    m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    m.rows[3] = {x, 0.0f, z, 1.0f};
    return m;
}

float Finite(float f)
{
    return std::isfinite(f) ? f : 0.0f;
}

struct Rig
{
    std::unique_ptr<TriggerModule> module = std::make_unique<TriggerModule>();
    TriggerInbox inbox;
    GameClock clock;
    uint8_t vehicleFlags = 0;
    std::unique_ptr<Scene::SceneCommandBuffer> commands = std::make_unique<Scene::SceneCommandBuffer>();
    std::unique_ptr<Scene::SceneQueryBuffer> queries = std::make_unique<Scene::SceneQueryBuffer>();
    std::unique_ptr<Scene::SceneOutput> output = std::make_unique<Scene::SceneOutput>();

    Rig()
    {
        GetEntityTable().Reset();
        module->Initialise();
        module->inbox = &inbox;
        module->links.simClock = &clock;
        module->links.sceneCommands = commands.get();
        module->links.sceneQueries = queries.get();
        module->links.sceneOutput = output.get();
        module->links.vehicleWorldFlags = &vehicleFlags;
        module->links.localPlayerRaceCar = 0;
        clock.running = 1;
    }
    void PlaceCar(uint32_t car, float x, float z)
    {
        module->links.competitors[car].active = 1;
        module->links.competitors[car].raceCar = int32_t(car);
        TriggerCarView& v = module->links.cars[car];
        v.hasVehicle = 1;
        v.entityActive = 1;
        v.entityTransform = PlaceAt(x, z);
        v.carMatrix = PlaceAt(x, z);
        v.boundsMin = {-1.0f, 0.0f, -2.0f, 0.0f};
        v.boundsMax = {1.0f, 1.5f, 2.0f, 0.0f};
    }
    // One sub-step: the module posts, the scene answers with a hit on every live volume.
    void Step()
    {
        commands->Construct();
        queries->Reset();
        module->Update();
        output->Reset();
        std::vector<Scene::ResultContact> hits;
        for (const TriggerSlot& s : module->slots)
            if (s.references > 0 && hits.size() < 16)
            {
                hits.emplace_back();
                hits.back().objectB = uint16_t(s.id);
            }
        if (!hits.empty())
            output->WriteContacts((6u << 16) | 0u, hits.data(), uint32_t(hits.size()));
        module->CollectResults();
    }
};

void Lookups(const TriggerModule& module, const TriggerData& data, const Vector4& near)
{
    volatile uint32_t sink = 0;
    const int64_t total = int64_t(data.boxCount) + data.sphereCount + data.pointCount;
    const int32_t last = int32_t(total < kMaxLookups ? total : kMaxLookups);
    for (int32_t i = -1; i <= last; ++i)
    {
        const TriggerShape* shape = module.GetTrigger(i);
        if (shape == nullptr)
            continue;
        Matrix44 m;
        shape->GetOrientation(&m);
        sink = sink + uint32_t(shape->GetAxis().x != 0.0f) + uint32_t(shape->GetBoundingRadius() > 1.0f);
        sink = sink + uint32_t(TriggerModule::ClosestPointOnTrigger(*shape, near).y > 0.0f);
        uint16_t index = 0;
        module.FindTrigger(&index, shape->id, shape->kind);
        module.FindNextTrigger(&index, shape->id, TriggerShape::kAnyKind, index);
        module.FindTriggerNear(&index, shape->id, near);
        module.FindTriggerOfKind(&index, shape->kind, uint16_t(i));
        sink = sink + index + uint32_t(module.HasTrigger(shape->id, shape->kind)) +
               uint32_t(module.IsCarInTrigger(0, shape->id, shape->kind));
        const TriggerShape* found[8];
        sink = sink + module.CollectTriggers(shape->id, TriggerShape::kAnyKind, found, 8);
        sink = sink + uint32_t(module.FindNearestTriggerId(shape->kind, near));
        sink = sink + module.CollectTriggersWithin(TriggerShape::kAnyKind, near, 50.0f, found, 8);
        if (i > 8)
            break;
    }
    uint16_t list[TriggerModule::kCarTriggers];
    sink = sink + module.GetCarTriggers(0, list, TriggerModule::kCarTriggers);
    for (int32_t c = -1; c <= 1; ++c)
        if (const TriggerCell* cell = data.GetCell(c, c))
            sink = sink + uint32_t(cell->count);
    (void)sink;
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 18);
    static dovfuzz::LowBlock entryBlock(4096);
    static const bool volumes = InitVolumeTypes();
    (void)volumes;
    dovfuzz::Input input(data, size);
    const float x = Finite(input.Float());
    const float z = Finite(input.Float());
    const size_t head = 8;
    if (size <= head)
        return;
    WorldPayloadResourceType type(WorldPayload::Format::TriggerData, 0, 1, "Fuzz", 7);
    uint8_t* payload = block.Place(data + head, size - head);
    const uint32_t payloadSize = uint32_t(block.Used());
    const ResourceDeltas bases = {int32_t(block.Address()), 0, 0, 0};
    type.ResolvePointersWithin(bases, payload, payloadSize);
    if (!type.FixUpWithin(payload, payloadSize))
        return;
    auto* entry = reinterpret_cast<ResourceEntry*>(entryBlock.Zeros(sizeof(ResourceEntry)));
    entry->data[MAIN] = block.Address();
    entry->size[MAIN] = payloadSize;

    Rig rig;
    rig.module->activeHandle.entry = entry;
    rig.module->prepareState = TriggerModule::kRunning;
    const TriggerData* triggers = rig.module->GetData();
    DOV_FUZZ_CHECK(triggers != nullptr);
    if (!TriggerModule::PostEnable(rig.inbox, true))
        return;
    rig.PlaceCar(0, x, z);
    rig.Step();
    Lookups(*rig.module, *triggers, Vector4{x, 0.0f, z, 1.0f});
    // Two cells over, and far off the grid: volumes go and others come.
    rig.PlaceCar(0, x + 2.0f * triggers->cellSizeX, z);
    rig.Step();
    rig.PlaceCar(0, 1.0e9f, -1.0e9f);
    rig.Step();
    rig.module->Shutdown();
}

void Put(std::string& s, size_t at, uint32_t v)
{
    if (s.size() < at + 4)
        s.resize(at + 4, '\0');
    std::memcpy(&s[at], &v, 4);
}

void PutFloat(std::string& s, size_t at, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put(s, at, v);
}

std::vector<std::string> Seeds()
{
    // The car at (15, 15); a 4 x 4 grid of 10 m cells with one box, one sphere and one point;
    // cell (1, 1) lists all three. Offsets from the payload's start (8 bytes into the input).
    std::string s(8 + 512, '\0');
    PutFloat(s, 0, 15.0f);
    PutFloat(s, 4, 15.0f);
    const size_t p = 8;
    Put(s, p + 0, 8);
    Put(s, p + 4, 64);   // boxes
    Put(s, p + 8, 1);
    Put(s, p + 12, 112); // spheres
    Put(s, p + 16, 1);
    Put(s, p + 20, 144); // points
    Put(s, p + 24, 1);
    Put(s, p + 28, 176); // cells
    Put(s, p + 32, 4);
    Put(s, p + 36, 4);
    PutFloat(s, p + 48, 10.0f);
    PutFloat(s, p + 52, 10.0f);
    // The box at (15, 0, 15), id 7, kind 1, collidable; identity rotation, 4 m sides.
    PutFloat(s, p + 64, 15.0f);
    PutFloat(s, p + 72, 15.0f);
    Put(s, p + 76, 7);
    s[p + 80] = 1;
    s[p + 81] = 0;
    s[p + 82] = 2;
    PutFloat(s, p + 64 + 32, 1.0f);
    for (size_t k = 0; k < 3; ++k)
        PutFloat(s, p + 64 + 36 + 4 * k, 4.0f);
    // The sphere at (12, 0, 12), id 8, radius 3.
    PutFloat(s, p + 112, 12.0f);
    PutFloat(s, p + 120, 12.0f);
    Put(s, p + 124, 8);
    s[p + 128] = 1;
    s[p + 129] = 1;
    s[p + 130] = 2;
    PutFloat(s, p + 112 + 20, 3.0f);
    // The point at (18, 0, 18), id 9, facing +z.
    PutFloat(s, p + 144, 18.0f);
    PutFloat(s, p + 152, 18.0f);
    Put(s, p + 156, 9);
    s[p + 160] = 2;
    s[p + 161] = 2;
    s[p + 162] = 1;
    PutFloat(s, p + 144 + 28, 1.0f);
    // Sixteen cells; cell 5 (column 1, row 1) lists triggers 0, 1 and 2 at 320.
    Put(s, p + 176 + 8 * 5, 320);
    Put(s, p + 176 + 8 * 5 + 4, 3);
    Put(s, p + 320, 0x00010000);
    Put(s, p + 324, 2);
    return {s};
}
} // namespace

DOV_FUZZ_HARNESS(trigger_data, Run, Seeds)
