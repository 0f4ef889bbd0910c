#pragma once
// A race car's controllers: up to 32, with one active bit each.
#include <cstdint>

#include "racecar/entity_controller.h"

class CarControllerSet
{
public:
    static constexpr uint32_t kMaxControllers = 32;

    // The registry whose heap takes back controllers the set refuses or removes.
    void SetControllerRegistry(const ControllerTypeRegistry* owner) { registry = owner; }

    // Appends c and starts it at once when its start flag is set (then true). A set that is full
    // gives the controller back to the registry's heap and returns false; c is gone then.
    bool AddController(EntityController* c);
    void StartController(uint32_t i);
    // Stop's result when controller i was active; false otherwise.
    bool StopController(uint32_t i);
    void StartAllControllers();
    void StopAllControllers();
    // Takes controller i out; the last one moves into its slot, with its active bit. Null for a
    // slot past the count. The caller stops a controller before removing it.
    EntityController* RemoveController(uint32_t i);
    // Every active controller's Update; the OR of their results, false with none active.
    bool UpdateControllers(float dt);
    // Removes from the end while any remain, giving each back to the registry's heap.
    void RemoveAllControllers();

    uint32_t GetControllerCount() const { return controllerCount; }
    EntityController* GetController(uint32_t i) const
    {
        return i < controllerCount ? controllers[i] : nullptr;
    }
    uint64_t GetActiveControllers() const { return activeControllers; }
    bool IsControllerActive(uint32_t i) const { return i < kMaxControllers && (activeControllers >> i) & 1u; }

private:
    EntityController* controllers[kMaxControllers] = {};
    uint32_t controllerCount = 0;
    uint64_t activeControllers = 0;
    const ControllerTypeRegistry* registry = nullptr;
};
