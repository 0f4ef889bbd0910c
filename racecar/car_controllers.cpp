#include "racecar/car_controllers.h"

bool CarControllerSet::AddController(EntityController* c)
{
    if (c == nullptr)
        return false;
    if (controllerCount >= kMaxControllers)
    {
        if (registry != nullptr)
            registry->Release(c);
        return false;
    }
    controllers[controllerCount++] = c;
    if (c->startFlag == 0)
        return false;
    StartController(controllerCount - 1);
    return true;
}

void CarControllerSet::StartController(uint32_t i)
{
    if (i >= controllerCount || IsControllerActive(i))
        return;
    controllers[i]->Start();
    activeControllers |= uint64_t(1) << i;
}

bool CarControllerSet::StopController(uint32_t i)
{
    if (i >= controllerCount || !IsControllerActive(i))
        return false;
    const bool result = controllers[i]->Stop();
    activeControllers &= ~(uint64_t(1) << i);
    return result;
}

void CarControllerSet::StartAllControllers()
{
    for (uint32_t i = 0; i < controllerCount; ++i)
        StartController(i);
}

void CarControllerSet::StopAllControllers()
{
    for (uint32_t i = 0; i < controllerCount; ++i)
        StopController(i);
}

EntityController* CarControllerSet::RemoveController(uint32_t i)
{
    if (i >= controllerCount)
        return nullptr;
    EntityController* removed = controllers[i];
    const uint32_t last = controllerCount - 1;
    // The moved controller keeps its own state: its bit goes with it, and no bit is left
    // standing past the count.
    const uint64_t lastBit = (activeControllers >> last) & 1u;
    activeControllers &= ~(uint64_t(1) << i);
    activeControllers |= lastBit << i;
    activeControllers &= ~(uint64_t(1) << last);
    controllers[i] = controllers[last];
    controllers[last] = nullptr;
    controllerCount = last;
    return removed;
}

bool CarControllerSet::UpdateControllers(float dt)
{
    if (activeControllers == 0 || controllerCount == 0)
        return false;
    bool any = false;
    for (uint32_t i = 0; i < controllerCount; ++i)
        if (IsControllerActive(i))
            any = controllers[i]->Update(dt) || any;
    return any;
}

void CarControllerSet::RemoveAllControllers()
{
    while (controllerCount > 0)
    {
        EntityController* c = RemoveController(controllerCount - 1);
        if (registry != nullptr)
            registry->Release(c);
    }
}
