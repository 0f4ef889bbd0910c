/*
 * Links the peripherals module's action reads to one process-wide device layer that runs on a heap
 * inside a static block. Installing first undoes any earlier install, makes the heap if needed and
 * starts the controllers; only a successful start sets the module's function pointer. The backend
 * is handed over at that start, so it has to be set before installing.
 */
#include "app/application/input_links.h"

#include "app/input/controller_input.h"
#include "core/memory/memory_heap.h"
#include "player/peripherals_module.h"

namespace
{
constexpr uint32_t kDeviceHeapSize = 32768;

// The heap goes after the device layer at exit: the layer gives its devices back to it.
struct InputLinkState
{
    alignas(16) unsigned char heapBlock[kDeviceHeapSize];
    HeapOwningAllocator heap;
    ControllerInput controllers;
    input::InputBackend* backend = nullptr;
    bool heapMade = false;
    bool started = false;
};

InputLinkState& State()
{
    static InputLinkState state;
    return state;
}

// The device layer's action states have the layout of the module's action values.
static_assert(sizeof(ActionState) == sizeof(ActionValue));

int32_t ReadActions(uint32_t playerIndex, ActionValue* actions, uint32_t count)
{
    InputLinkState& s = State();
    if (!s.started)
        return -1;
    s.controllers.Update();
    ActionState states[kActionCount];
    // A larger request writes only the first kActionCount actions; the rest of the caller's array
    // stays as it was.
    const uint32_t n = count < kActionCount ? count : uint32_t(kActionCount);
    const int32_t device = s.controllers.EvaluateConfiguration(playerIndex, states, n);
    for (uint32_t i = 0; i < n; ++i)
        actions[i] = ActionValue{states[i].value, states[i].state, states[i].deviceId};
    return device;
}
} // namespace

void SetGameInputBackend(input::InputBackend* backend)
{
    State().backend = backend;
}

ControllerInput& GetGameControllerInput()
{
    return State().controllers;
}

bool InstallInputLinks(PeripheralsModule& peripherals, platform::WindowHandle window)
{
    InputLinkState& s = State();
    RemoveInputLinks(peripherals);
    // The heap is made once and outlives a stop, so a second install reuses it.
    if (!s.heapMade)
        s.heapMade = s.heap.Init(s.heapBlock, kDeviceHeapSize);
    s.started = s.heapMade && s.controllers.Start(&s.heap, window, s.backend);
    if (s.started)
        peripherals.readActions = ReadActions;
    return s.started;
}

void RemoveInputLinks(PeripheralsModule& peripherals)
{
    InputLinkState& s = State();
    peripherals.readActions = nullptr;
    if (s.started)
        s.controllers.Stop();
    s.started = false;
}
