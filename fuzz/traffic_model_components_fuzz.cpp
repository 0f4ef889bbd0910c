// A streamed traffic model's component list as it arrives from a bundle: the list and its count
// are the data's own. Every descriptor handed to a component factory must lie whole inside the
// model's block, and a model never holds more than its table's 32 components.
#include "fuzz/fuzz_harness.h"
#include "core/memory/memory_heap.h"
#include "racecar/entity_controller.h"
#include "racecar/model_record.h"
#include "resource/loader/resource_entry.h"
#include "traffic/traffic_system.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kTypeId = 7;

struct Fixture;
Fixture* g_fixture = nullptr;
// Static (low) memory, as the resource entries of loaded data are.
ResourceEntry g_entry;

// Makes an empty component for every descriptor of its type and checks where the descriptor is.
class CheckingType final : public ControllerType
{
public:
    CheckingType() : ControllerType(kTypeId) {}
    EntityController* CreateForVehicle(MemoryHeap& heap, const ControllerInstanceRef& ref, Entity* owner) override;
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
};

struct Fixture
{
    Fixture() : block(1u << 14)
    {
        heap.Init(heapBlock, sizeof heapBlock);
        registry.Init(&heap, 0);
        registry.Add(&type);
        system = std::make_unique<TrafficSystem>();
    }
    dovfuzz::LowBlock block;
    alignas(16) uint8_t heapBlock[64 * 1024];
    MemoryHeap heap;
    ControllerTypeRegistry registry;
    CheckingType type;
    std::unique_ptr<TrafficSystem> system;
};

EntityController* CheckingType::CreateForVehicle(MemoryHeap& heap, const ControllerInstanceRef& ref, Entity* owner)
{
    const auto* at = reinterpret_cast<const uint8_t*>(&ref);
    if (at < begin || at + sizeof ref > end)
        dovfuzz::Fail("a descriptor lies inside the model's block", __FILE__, __LINE__);
    EntityController* c = ControllerTypeRegistry::Make<EntityController>(heap);
    if (c != nullptr)
        c->owner = owner;
    return c;
}

void Run(const uint8_t* data, size_t size)
{
    if (g_fixture == nullptr)
        g_fixture = new Fixture();
    Fixture& f = *g_fixture;
    uint8_t* model = f.block.Place(data, size);
    const size_t bytes = size < f.block.Capacity() ? size : f.block.Capacity();
    // The loader turns the list's offset into an address in the block.
    f.block.ResolveOffset(kModelAttachmentsAt);
    g_entry = ResourceEntry{};
    g_entry.data[MAIN] = model != nullptr ? f.block.Address() : 0;
    g_entry.size[MAIN] = uint32_t(bytes);
    DovResource::THandle handle;
    handle.entry = &g_entry;
    f.type.begin = model;
    f.type.end = model != nullptr ? model + bytes : nullptr;
    TrafficVehicleEntity& entity = f.system->entities[0];
    f.system->CreateModelComponents(3, handle, entity, f.registry);
    if (f.system->modelComponents[3].GetControllerCount() > CarControllerSet::kMaxControllers)
        dovfuzz::Fail("a model holds at most 32 components", __FILE__, __LINE__);
    f.system->DestroyModelInstances(3);
    if (f.system->modelComponents[3].GetControllerCount() != 0)
        dovfuzz::Fail("a destroyed model holds no components", __FILE__, __LINE__);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // A record and a list of three descriptors right after it (the list's offset from the block).
    for (uint32_t count : {0u, 1u, 3u, 40u})
    {
        std::string s(kModelRecordBytes, '\0');
        const uint32_t offset = kModelRecordBytes;
        std::memcpy(&s[kModelAttachmentsAt], &offset, 4);
        std::memcpy(&s[kModelAttachmentsAt + 4], &count, 4);
        for (uint32_t k = 0; k < 3; ++k)
        {
            ControllerInstanceRef ref;
            ref.typeId = k == 1 ? 99 : kTypeId;
            ref.controllerId = k;
            dovfuzz::PutRaw(s, ref);
        }
        seeds.push_back(s);
    }
    seeds.push_back(std::string(kModelRecordBytes - 4, '\x11'));
    seeds.emplace_back();
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(traffic_model_components, Run, Seeds)
