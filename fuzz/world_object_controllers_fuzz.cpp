// World-object behaviours made from the instance data of a world's definitions: the instance's
// size and offset in its block, its bytes, addresses into the block (lists, definitions, paths
// and the object's keyed records follow them), then the behaviour's steps.
#include "app/modules/module_command_buffer.h"
#include "core/time/game_clock.h"
#include "effects/effect_emitter_table.h"
#include "fuzz/fuzz_harness.h"
#include "gamelogic/weapon_data.h"
#include "gamelogic/world_object_value_table.h"
#include "effects/environment/environment_state.h"
#include "resource/loader/resource_entry.h"
#include "world/controllers/world_object_controller.h"
#include "world/world_entities.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace
{
constexpr uint32_t kTypes[] = {127002, 151023, 151021, 226002, 164086, 164244,
                               224290, 272012, 332764, 234001, 524135};
constexpr uint32_t kDataAt = 256;
constexpr uint32_t kDataBytes = 512;

// The resource handles of loaded data name entries the loader resolved; the harness resolves
// the ones its behaviours follow to the block's own entry or to none. (Handles are not outside
// input once loaded: the loader's imports fix them up.)
void ResolveHandle(uint8_t* base, uint32_t at, uint32_t entryAddress, bool keep)
{
    if (at + 4 > kDataAt + kDataBytes)
        return;
    const uint32_t value = keep ? entryAddress : 0u;
    std::memcpy(base + at, &value, 4);
}

uint32_t WordAt(const uint8_t* base, uint32_t at)
{
    uint32_t v = 0;
    if (at + 4 <= kDataAt + kDataBytes)
        std::memcpy(&v, base + at, 4);
    return v;
}

// False when a handle the behaviour follows could not be resolved (the writes moved the list
// they were found through); the harness then skips the input.
bool ResolveHandles(uint8_t* base, uint32_t blockAddress, uint32_t type, uint32_t offset,
                    dovfuzz::Input& input)
{
    const uint32_t entryAddress = blockAddress;
    const uint32_t instance = kDataAt + offset;
    if (type == 272012)
        ResolveHandle(base, instance + 32, entryAddress, (input.U8() & 1) != 0);
    if (type != 332764)
        return true;
    // The path definitions the list names, each led by its path's handle; a second walk checks
    // that resolving one did not move the list under another.
    const uint32_t dataAddress = blockAddress + kDataAt;
    for (int pass = 0; pass < 2; ++pass)
    {
        const uint32_t list = WordAt(base, instance + 40);
        const uint32_t count = WordAt(base, instance + 44);
        for (uint32_t i = 0; i < count && i < kDataBytes / 4; ++i)
        {
            const uint32_t slot = list + 4 * i;
            if (slot < dataAddress || slot + 4 > dataAddress + kDataBytes)
                break;
            const uint32_t definition = WordAt(base, slot - blockAddress);
            if (definition < dataAddress || definition + 8 > dataAddress + kDataBytes)
                continue;
            const uint32_t handle = WordAt(base, definition - blockAddress);
            if (pass == 0)
                ResolveHandle(base, definition - blockAddress, entryAddress, (input.U8() & 1) != 0);
            else if (handle != 0 && handle != entryAddress)
                return false;
        }
    }
    return true;
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(kDataAt + kDataBytes);
    dovfuzz::Input input(data, size);
    const uint32_t type = kTypes[input.Below(sizeof kTypes / sizeof kTypes[0])];
    const uint32_t blockSize = input.Below(kDataBytes + 1);
    const uint32_t offset = input.Below(kDataBytes + 1);
    uint8_t* base = block.Zeros(kDataAt + kDataBytes);
    auto* entry = new (base) ResourceEntry();
    entry->data[MAIN] = block.Address() + kDataAt;
    entry->size[MAIN] = blockSize;
    for (uint32_t i = 0; i < kDataBytes && !input.Empty() && i < 128; ++i)
        base[kDataAt + (offset + i) % kDataBytes] = input.U8();
    // Addresses that land in (or just past) the block, as resolved pointers of loaded data do.
    const uint32_t addresses = input.Below(16);
    for (uint32_t i = 0; i < addresses && !input.Empty(); ++i)
    {
        const uint32_t at = input.Below(kDataBytes / 4) * 4;
        const uint32_t address = block.Address() + kDataAt + input.Below(kDataBytes + 64);
        std::memcpy(base + kDataAt + at, &address, 4);
    }
    if (!ResolveHandles(base, block.Address(), type, offset, input))
        return;

    ControllerInstanceRef ref{};
    ref.instance.entry = entry;
    ref.instance.offset = offset;
    ref.typeId = type;
    ref.controllerId = input.U32();

    WorldObjectValueTable values;
    values.Set(7, ref.controllerId, input.Float());
    EnvironmentState environment;
    environment.lightSwitchFactor = input.Float();
    ModuleCommandBufferStorage<8, 256> inbox;
    static EffectEmitterTable emitters;
    emitters.Reset();
    WeaponDataTable weapons;
    if (WeaponData* weapon = weapons.Add(7); weapon != nullptr)
    {
        weapon->active = input.U8() & 1;
        weapon->position = KoMathVPU::Vector4{input.Float(), input.Float(), input.Float(), 1.0f};
    }
    GameClock clock;
    clock.running = 1;
    clock.timeUs = input.U32();
    const bool drawn = true;
    const bool lightsOn = (input.U8() & 1) != 0;
    const float timeOfDay = input.Float();
    const KoMathVPU::Vector4 camera = {input.Float(), input.Float(), input.Float(), 1.0f};
    // Lights without ids: children attach but take no light.
    static std::unique_ptr<WorldLightPool> lights;
    if (lights == nullptr)
    {
        lights = std::make_unique<WorldLightPool>();
        lights->Construct(nullptr);
    }
    WorldControllerContext context;
    context.lightPool = lights.get();
    context.emitters = &emitters;
    context.weapons = &weapons;
    context.simClock = &clock;
    context.clockPaused = &drawn;
    context.lightsOn = &lightsOn;
    context.timeOfDay = &timeOfDay;
    context.cameraPosition = &camera;
    context.values = &values;
    context.environment = &environment;
    context.sceneInbox = &inbox;

    WorldEntity object;
    object.Initialise(7);
    object.definition.entry = entry;
    object.definition.offset = input.Below(kDataBytes + 1);
    for (int r = 0; r < 4; ++r)
        object.transform.rows[r] = KoMathVPU::Vector4{input.Float(), input.Float(), input.Float(), 3.0f};

    std::unique_ptr<ControllerType> controllerType(CreateWorldControllerType(type));
    DOV_FUZZ_CHECK(controllerType != nullptr);
    static std::unique_ptr<uint8_t[]> heapBlock(new uint8_t[64 * 1024]);
    static MemoryHeap heap;
    static const bool heapReady = heap.Init(heapBlock.get(), 64 * 1024);
    DOV_FUZZ_CHECK(heapReady);
    EntityController* made = controllerType->CreateForWorldObject(heap, uintptr_t(&context), ref, &object);
    if (made == nullptr)
        return;
    // A made behaviour read only what lies in its block.
    DOV_FUZZ_CHECK(uint64_t(offset) + 43 <= blockSize);
    DOV_FUZZ_CHECK(object.AddComponent(made));
    object.RefreshComponents();
    for (int i = 0; i < 4 && !input.Empty(); ++i)
    {
        WorldEntity::UpdateComponents(object, input.Float());
        object.OnContact({}, {}, {}, {}, input.U32());
    }
    object.DeactivateAll();
    // Stopped behaviours hold none of the object's lists.
    DOV_FUZZ_CHECK(object.lightSourceCount == 0 && object.childCount == 0);
    // The behaviours write the transform's x, y and z lanes only, and keep the table's limits.
    for (int r = 0; r < 4; ++r)
        DOV_FUZZ_CHECK(object.transform.rows[r].w == 3.0f);
    DOV_FUZZ_CHECK(object.keyedVectorCount <= WorldEntity::kMaxKeyedVectors);
    object.RemoveComponentAt(0);
    made->~EntityController();
    heap.Free(made);
    object.Release();
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (uint32_t t = 0; t < sizeof kTypes / sizeof kTypes[0]; ++t)
    {
        std::string seed;
        dovfuzz::PutU32(seed, t);
        dovfuzz::PutU32(seed, 200);
        dovfuzz::PutU32(seed, 0);
        for (uint32_t i = 0; i < 128; ++i)
            dovfuzz::PutU8(seed, uint8_t(i == 42 || i == 50 || i == 67 || i == 78 ? 1 : (i == 60 ? 6 : 0)));
        dovfuzz::PutU32(seed, 5);
        seeds.push_back(seed);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(world_object_controllers, Run, Seeds)
