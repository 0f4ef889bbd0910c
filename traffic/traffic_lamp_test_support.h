#pragma once
// Lamp components for traffic models in tests: a model whose keyed records hold lamp locators
// (key 1: two, key 2: three), and lamp components made from it as the race cars' registry makes
// them, added to a traffic model's component set.
#include <cstring>
#include <memory>
#include <new>

#include "core/memory/memory_heap.h"
#include "racecar/entity_controller.h"
#include "racecar/model_record.h"
#include "racecar/vehicle_light_controller.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/zone_resources.h"
#include "traffic/traffic_system.h"

namespace traffic_test
{
// Any component that is not a lamp.
class PlainComponent final : public EntityController
{
};

class TrafficLamps
{
public:
    static constexpr uint32_t kHeapBytes = 64 * 1024;

    TrafficLamps()
    {
        entry = new (low.Base()) ResourceEntry{};
        used = mainAt = 256;
        entry->data[MAIN] = low.Address(used);
        entry->size[MAIN] = uint32_t(low.Size() - used);
        heap.Init(heapBlock.get(), kHeapBytes);
        registry.Init(&heap, 0);
        uint8_t* model = Make(64);
        auto* locators = Make<KeyedPlacement>(sizeof(KeyedPlacement) * 5);
        auto* records = Make<KeyedRecord>(sizeof(KeyedRecord) * 2);
        records[0] = {2, locators, nullptr};
        records[1] = {3, locators + 2, nullptr};
        auto* keys = Make<uint32_t>(8);
        keys[0] = 1;
        keys[1] = 2;
        const KeyedRecordList list = {2, keys, records};
        std::memcpy(model + kModelKeyedRecordsAt, &list, sizeof list);
        owner.model = HandleTo(model);
    }
    TrafficLamps(const TrafficLamps&) = delete;
    TrafficLamps& operator=(const TrafficLamps&) = delete;

    // Gives every component back before the heap goes.
    void Release(TrafficSystem& system)
    {
        for (CarControllerSet& set : system.modelComponents)
            set.RemoveAllControllers();
    }

    // A lamp component with one emitter definition per key (its lamps: the key's locators, twice
    // when mirrored), started at once when `start`, added to the model's set.
    const EntityController* AddLamp(TrafficSystem& system, uint32_t model, std::initializer_list<uint32_t> keys,
                                    bool start = true, bool mirrored = false)
    {
        uint8_t* instance = Make(96);
        auto* table = Make<uint32_t>(4 * (keys.size() + 1));
        uint32_t n = 0;
        for (uint32_t key : keys)
        {
            uint8_t* emitter = Make(64);
            std::memcpy(emitter + LampEmitterDefinition::kLocatorKeyAt, &key, sizeof key);
            emitter[LampEmitterDefinition::kMirroredAt] = mirrored ? 1 : 0;
            table[n++] = Address(emitter);
        }
        const uint32_t address = Address(table);
        std::memcpy(instance + VehicleLightInstance::kEmitterDefinitionsAt, &address, sizeof address);
        std::memcpy(instance + VehicleLightInstance::kEmitterDefinitionCountAt, &n, sizeof n);
        instance[VehicleLightInstance::kStartFlagAt] = start ? 1 : 0;
        ControllerInstanceRef ref;
        ref.instance = HandleTo(instance);
        ref.typeId = VehicleLightController::kTypeId;
        return Add(system, model, VehicleLightController::Create(heap, ref, &owner));
    }
    // A started component of another type.
    const EntityController* AddPlain(TrafficSystem& system, uint32_t model)
    {
        PlainComponent* c = ControllerTypeRegistry::Make<PlainComponent>(heap);
        if (c != nullptr)
        {
            c->typeId = VehicleLightController::kTypeId + 1;
            c->startFlag = 1;
        }
        return Add(system, model, c);
    }

private:
    const EntityController* Add(TrafficSystem& system, uint32_t model, EntityController* c)
    {
        system.modelComponents[model].SetControllerRegistry(&registry);
        return c != nullptr && system.AddModelComponent(model, c) ? c : nullptr;
    }
    template <class T = uint8_t> T* Make(size_t bytes)
    {
        used = (used + 15) & ~size_t(15);
        auto* p = reinterpret_cast<T*>(low.Base() + used);
        std::memset(static_cast<void*>(p), 0, bytes);
        used += bytes;
        return p;
    }
    DovResource::THandle HandleTo(const void* p) const
    {
        DovResource::THandle h;
        h.entry = entry;
        h.offset = uint32_t(static_cast<const uint8_t*>(p) - (low.Base() + mainAt));
        return h;
    }
    static uint32_t Address(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

    loader_test::LowBlock low{64 * 1024};
    ResourceEntry* entry = nullptr;
    size_t used = 0;
    size_t mainAt = 0;
    std::unique_ptr<uint8_t[]> heapBlock{new uint8_t[kHeapBytes]};
    MemoryHeap heap;
    ControllerTypeRegistry registry;
    TrafficVehicleEntity owner;
};
} // namespace traffic_test
