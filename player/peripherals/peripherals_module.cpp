/*
 * Runs the game's input devices, webcam, force feedback and motion seat as one module, and gives
 * the UI button labels and controller state through the binding manager. Prepare finds memory for
 * the heaps and starts the parts; each Update then drains the command inbox, reads the devices,
 * and works out player 0's actions, key repeats and menu view, while AfterLoop drives the outputs.
 * Shutdown stops the parts and Release gives the memory back, in that order. Two flags guard the
 * rest: running for the frame calls, and deviceManagerStarted for each use of deviceManager, which
 * is null without it.
 */
#include "player/peripherals/peripherals_module.h"

#include <cstring>
#include <new>

#include "app/input/input_element_names.h"
#include "app/modules/module_directory.h"
#include "resource/binding/binding_manager.h"
#include "app/platform/config_file.h"
#include "app/platform/platform_window.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "resource/resource_module.h"

namespace
{
// Shared by the whole process and handed to the input system when Prepare starts it. Setting it
// later has no effect on an input system that is already running.
input::InputBackend* s_backend = nullptr;

// The resource module's arena; null before the resource module is published.
LinearArena* ResourceArena()
{
    ModuleHandle* h = GetModuleDirectory().GetHandle(HandleSlot::Resource);
    ResourceModule* r = h != nullptr ? h->Module<ResourceModule>() : nullptr;
    return r != nullptr ? r->memoryArenas.GetLinearArena() : nullptr;
}

// The published system module (its clocks and settings); null before it is published.
const SystemModule* FindSystemModule()
{
    ModuleHandle* h = GetModuleDirectory().GetHandle(HandleSlot::System);
    return h != nullptr ? h->Module<SystemModule>() : nullptr;
}

// Where the device heap comes from when there is no resource arena (tests, tools).
alignas(16) unsigned char s_spareHeapBlock[PeripheralsModule::kDeviceHeapSize];
// There is a single spare block, so one module at a time can hold it; Release hands it back.
bool s_spareHeapUsed = false;
// The object registered with the binding manager is the module's handle, not the module, so each
// getter finds the module anew and fails when there is none.
PeripheralsModule* ModuleOf(void* object)
{
    auto* handle = static_cast<ModuleHandle*>(object);
    return handle != nullptr ? handle->Module<PeripheralsModule>() : nullptr;
}

// Serves both label properties; Prompt picks the button prompt or the plain text. The argument
// counts from 0 and the action keys from 1, so argument 0 asks for key 1. What is written to out
// is the text pointer, not the characters, and it may be null when no UI strings are installed.
template <bool Prompt> bool GetLabelBinding(void* object, void* out, uint32_t argument)
{
    const PeripheralsModule* m = ModuleOf(object);
    if (m == nullptr)
        return false;
    const char16_t* text = m->GetBindingLabel(argument + 1, Prompt);
    std::memcpy(out, &text, sizeof text);
    return true;
}

bool GetNoBindingsControllerUsed(void* object, void* out, uint32_t)
{
    const PeripheralsModule* m = ModuleOf(object);
    if (m == nullptr)
        return false;
    // The binding's Bool is written as one byte, so the value is first made exactly 0 or 1.
    const uint8_t v = m->unboundInputSeen ? 1 : 0;
    std::memcpy(out, &v, 1);
    return true;
}

bool GetIsActiveControllerKeyboard(void* object, void* out, uint32_t)
{
    const PeripheralsModule* m = ModuleOf(object);
    if (m == nullptr)
        return false;
    const uint8_t v = m->IsActiveControllerKeyboard() ? 1 : 0;
    std::memcpy(out, &v, 1);
    return true;
}
} // namespace

bool PeripheralsModule::RegisterWithBindingManager(DovBinding::BindingManager& manager, ModuleHandle* handle)
{
    using DovBinding::EBindingValueType;
    constexpr const char* kType = "PeripheralsModuleState";
    // The size is that of ModuleHandle because the handle is what gets registered as the object;
    // the getters cast back to it. With &= each registration is tried even after one has failed,
    // and the result tells whether all succeeded.
    bool ok = manager.RegisterType(kType, sizeof(ModuleHandle), "The Peripherals (ie controllers) Module.");
    ok &= manager.RegisterMethod(kType, "ButtonPrompt", nullptr, GetLabelBinding<true>, -1,
                                 EBindingValueType::WideTextPointer, 2,
                                 "Gets the button prompt for the specified action ");
    ok &= manager.RegisterMethod(kType, "ButtonText", nullptr, GetLabelBinding<false>, -1,
                                 EBindingValueType::WideTextPointer, 2, "Gets the button text for the specified action ");
    ok &= manager.RegisterMethod(kType, "NoBindingsControllerUsed", nullptr, GetNoBindingsControllerUsed, 1,
                                 EBindingValueType::Bool, 1, "Are the active local player's controllers connected?");
    ok &= manager.RegisterMethod(kType, "IsActiveControllerKeyboard", nullptr, GetIsActiveControllerKeyboard, 1,
                                 EBindingValueType::Bool, 1, "Is the active controller a keyboard?");
    ok &= manager.RegisterObject("Controls", kType, handle, "Control mappings from buttons to custom font characters");
    return ok;
}

void PeripheralsModule::SetInputBackend(input::InputBackend* backend)
{
    s_backend = backend;
}

input::InputBackend* PeripheralsModule::GetInputBackend()
{
    return s_backend;
}

// Puts the module in the state Prepare expects: not running and with no device manager. No heap or
// device is touched here.
void PeripheralsModule::Construct()
{
    Log("Construct");
    m_input.GetConfigurations().Initialise(1);
    controllerState = ControllerState();
    ActionTable::ComputeHashes();
    running = false;
    unboundInputSeen = false;
    holdUnboundDetection = false;
    unboundInputLatched = false;
    deviceManagerStarted = false;
    deviceManager = nullptr;
    webcam.Construct();
}

// Cleans up the webcam side for a module that was not released. The webcam goes first because it
// uses the heap, then the heap, then the block under it. After Release both flags are false, so
// nothing is freed twice.
PeripheralsModule::~PeripheralsModule()
{
    if (webcam.heap != nullptr)
        webcam.Shutdown();
    if (m_webcamHeapMade)
        m_webcamHeap.Shutdown();
    if (m_webcamBlockOwned)
        ::operator delete[](m_webcamBlock, std::align_val_t(128));
}

// Null when the system module or its settings are absent; webcam.Start is then called with a null
// path.
const char16_t* PeripheralsModule::WebcamPath() const
{
    const SystemModule* system = FindSystemModule();
    const ConfigFile* settings = system != nullptr ? system->GetGameConfig() : nullptr;
    return settings != nullptr ? settings->webcam.GetText() : nullptr;
}

// Takes the block from the resource arena if it can, else from the system. Only the system block
// is marked as owned and later deleted; arena memory stays with the arena. The block is kept if
// Init fails, so another Prepare tries again with the same one.
bool PeripheralsModule::MakeWebcamHeap()
{
    if (m_webcamBlock == nullptr)
    {
        // The 128 extra bytes leave room to round the start up to a multiple of 128: a block at
        // 0x1010 starts at 0x1080, and the heap still ends inside the allocation.
        if (LinearArena* arena = ResourceArena())
            if (void* block = arena->Allocate(kWebcamHeapSize + 128))
                m_webcamBlock = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block) + 127) & ~uintptr_t(127));
    }
    // Without the resource module's memory (tools, tests) the block comes from the system.
    if (m_webcamBlock == nullptr)
    {
        m_webcamBlock = ::operator new[](kWebcamHeapSize, std::align_val_t(128), std::nothrow);
        m_webcamBlockOwned = m_webcamBlock != nullptr;
    }
    return m_webcamBlock != nullptr && m_webcamHeap.Init(m_webcamBlock, kWebcamHeapSize);
}

// Can be called again: what is already started or made is skipped. It returns true even when the
// device heap or the input system fails; the module then runs without devices, and the code below
// checks deviceManagerStarted for that reason.
bool PeripheralsModule::Prepare()
{
    Log("Prepare");
    ++prepareCalls;
    ModuleBusyMarks marks(GetModuleDirectory().GetHandle(HandleSlot::Peripherals),
                          GetModuleDirectory().GetInbox(InboxSlot::Peripherals));
    if (!deviceManagerStarted)
    {
        // The heap is initialised only along with a newly found block, so a repeated Prepare does
        // not wipe a heap in use.
        if (deviceHeap == nullptr)
        {
            if (LinearArena* arena = ResourceArena())
            {
                // Room to align the start to 16 bytes.
                if (void* block = arena->Allocate(kDeviceHeapSize + 16))
                    deviceHeap = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t(15));
            }
            if (deviceHeap == nullptr && !s_spareHeapUsed)
            {
                s_spareHeapUsed = true;
                deviceHeap = s_spareHeapBlock;
            }
            if (deviceHeap != nullptr)
                m_heapMade = m_heap.Init(deviceHeap, kDeviceHeapSize);
        }
        // The heap must exist before the input system starts, since that is given a pointer to it.
        // On failure deviceManager stays null and the next Prepare tries again.
        if (m_heapMade && m_input.Start(&m_heap, PlatformWindow::GetWindowHandle(), s_backend))
        {
            deviceManager = &m_input.GetManager();
            deviceManagerStarted = true;
        }
    }
    if (!m_webcamHeapMade)
        m_webcamHeapMade = MakeWebcamHeap();
    webcam.Start(m_webcamHeapMade ? &m_webcamHeap : nullptr, WebcamPath());
    motionFeed.Register();
    forceFeedbackOutput.Prepare();
    running = true;
    state = GetRunningValue();
    return true;
}

// The order matters: commands first, so that a new configuration already counts in this frame;
// then the devices and any assignment; then the controller state, which reads both.
void PeripheralsModule::Update()
{
    Log("Update");
    if (!running)
        return;
    if (ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::Peripherals))
    {
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Peripherals);
        uint8_t ownFlags = 0;
        // The inbox may change the flags it is given. Unless the published handle is for this very
        // module, it gets a local byte instead, so that another module's flags are not touched.
        uint8_t& handleFlags = handle != nullptr && handle->module == this ? handle->flags : ownFlags;
        inbox->Drain(handleFlags, [this](uint32_t id, const void* data, uint32_t size) { RunCommand(id, data, size); });
    }
    if (deviceManagerStarted)
    {
        m_input.Update();
        if (deviceManager->IsEnumerationFinished())
            RefreshAfterDeviceChange();
        // Asked again in every frame while the game logic wants a device, until a button or key is
        // pressed. A request to assign takes precedence over one to clear.
        if (gameLogic.assignDevice)
        {
            DeviceGuid instance{};
            const uint32_t player = gameLogic.assignPlayerIndex;
            // The module keeps player 0's controller state only.
            if (player == 0 && FindPressedDevice(&instance) && AssignDevice(player, instance))
            {
                controllerState.playerIndex = player;
                controllerState.activeDeviceInstance = instance;
            }
        }
        else if (gameLogic.clearAssignment)
        {
            controllerState.playerIndex = ControllerState::kUnassigned;
        }
    }
    UpdateControllerState(FrameTime());
    DetectUnboundInput();
    webcam.FrameStep();
}

// The step of the game clock times its scale: 0.02 s at scale 0.5 counts as 0.01 s. Without a
// system module it is 0, which makes the repeat timers stand still.
float PeripheralsModule::FrameTime() const
{
    const SystemModule* system = FindSystemModule();
    if (system == nullptr)
        return 0.0f;
    const GameClock* clock = system->GetGameClock();
    return clock->step * clock->scale;
}

// Like FrameTime but from the simulation clock, whose running flag is what tells the motion seat
// of a pause. Without a system module the clock counts as stopped and dt is 0.
bool PeripheralsModule::SimulationClock(float* dt) const
{
    const SystemModule* system = FindSystemModule();
    if (system == nullptr)
    {
        *dt = 0.0f;
        return false;
    }
    const GameClock* clock = system->GetSimClock();
    *dt = clock->step * clock->scale;
    return clock->running != 0;
}

// Runs one command from the inbox during Update. A command whose data does not come back from
// CommandAs changes nothing, and unknown ids are ignored.
void PeripheralsModule::RunCommand(uint32_t id, const void* data, uint32_t size)
{
    switch (id)
    {
    case kPeripheralsStartWebcamStream:
        webcam.StartStream();
        break;
    case kPeripheralsPauseWebcamStream:
        webcam.PauseStream();
        break;
    case kPeripheralsRestartWebcam:
        webcam.Restart();
        break;
    case kPeripheralsApplyControllerConfiguration:
        // The command carries a pointer, not the configuration, so whoever sends it must keep the
        // configuration alive until Update has drained the inbox.
        if (const auto* c = CommandAs<PeripheralsApplyConfigurationCommand>(data, size))
            if (c->configuration != nullptr)
                ApplyConfiguration(c->playerIndex, *c->configuration);
        break;
    case kPeripheralsApplyProfileControllerConfiguration:
        if (const auto* c = CommandAs<PeripheralsPlayerCommand>(data, size))
        {
            // The callback fills this local, and it is applied only when the callback reports
            // success, so a profile without a configuration leaves the current one in force.
            ControllerConfiguration stored;
            if (gameLogic.profileConfiguration != nullptr && gameLogic.profileConfiguration(stored))
                ApplyConfiguration(c->playerIndex, stored);
        }
        break;
    case kPeripheralsSetForceFeedbackSuppressed:
        if (const auto* c = CommandAs<PeripheralsFlagCommand>(data, size))
            forceFeedbackOutput.suppressed = c->flag != 0;
        break;
    case kPeripheralsSetForceFeedbackGain:
        if (const auto* c = CommandAs<PeripheralsGainCommand>(data, size))
            forceFeedbackOutput.gain = c->gain;
        break;
    case kPeripheralsHoldUnboundInputDetection:
        if (const auto* c = CommandAs<PeripheralsFlagCommand>(data, size))
        {
            // Starting a hold drops an older latch, so that only input seen during this hold is
            // latched. Ending the hold keeps the latch, which DetectUnboundInput then waits out.
            holdUnboundDetection = c->flag != 0;
            if (holdUnboundDetection)
                unboundInputLatched = false;
        }
        break;
    case kPeripheralsSetForceFeedbackInverted:
        if (const auto* c = CommandAs<PeripheralsFlagCommand>(data, size))
            forceFeedbackOutput.inverted = c->flag != 0;
        break;
    default:
        break;
    }
}

// Turns the raw action values into what the game reads: gated actions, auto-repeats, the
// connection flag and the menu and weapon views. The views are copied last because they take the
// gated states and this frame's repeats.
void PeripheralsModule::UpdateControllerState(float dt)
{
    ControllerState& s = controllerState;
    // Without a player only the connection flag is updated; the actions, timers and views stay as
    // they were last worked out.
    if (s.playerIndex == ControllerState::kUnassigned)
    {
        s.deviceConnected = false;
        return;
    }
    const ControllerConfiguration* configuration = m_input.GetConfigurations().Get(s.playerIndex);
    const int32_t device =
        deviceManagerStarted ? m_input.EvaluateConfiguration(s.playerIndex, s.actions, kActionCount) : -1;
    // A negative result means that no device is reported for this frame. The last active device is
    // kept then, so labels and the keyboard check do not flicker between presses.
    if (device >= 0)
    {
        s.activeDeviceId = device;
        const ControllerDeviceEntry* entry = configuration != nullptr ? configuration->FindDeviceById(uint32_t(device)) : nullptr;
        if (entry != nullptr)
        {
            s.activeDeviceInstance = entry->instance;
            const InputDevice* present = deviceManager->FindDeviceByInstance(entry->instance);
            // A configured device may be unplugged; it is then not found and does not count as a
            // wheel.
            s.activeDeviceIsWheel = present != nullptr && IsDrivingDevice(*present);
        }
    }
    s.anyActionHeld = false;
    for (uint32_t a = 0; a < kActionCount; ++a)
    {
        ActionValue& v = s.actions[a];
        // Gating comes before the repeats and the views, so an action of a disabled group neither
        // repeats nor shows up in menuActions.
        if (!gameLogic.IsGroupEnabled(ActionTable::GetGroup(a)))
        {
            v.value = 0.0f;
            v.state = ActionUp;
        }
        s.repeatFired[a] = false;
        if (v.state == ActionHeld || v.state == ActionPressed)
        {
            s.repeatTimer[a] += dt;
            // The first repeat has its own delay and the later ones another. The timer restarts
            // from 0 after each, so a long frame fires one repeat and not several.
            const float limit = s.repeating[a] ? ControllerState::kNextRepeat : ControllerState::kFirstRepeat;
            if (s.repeatTimer[a] >= limit)
            {
                s.repeatTimer[a] = 0.0f;
                s.repeatFired[a] = true;
                s.repeating[a] = true;
            }
            s.anyActionHeld = true;
        }
        else if (v.state == ActionReleased)
        {
            s.repeatTimer[a] = 0.0f;
            s.repeating[a] = false;
        }
    }
    // The null check comes first: with no active device so far there is nothing to look up, and
    // the state reads as not connected.
    s.deviceConnected = !GuidIsNull(s.activeDeviceInstance) && deviceManagerStarted &&
                        deviceManager->FindDeviceByInstance(s.activeDeviceInstance) != nullptr;
    // The game flow's menu view: each menu action is the state of its action (1 held, 2 pressed
    // this frame), the directions' pulses their auto-repeats.
    for (uint32_t m = 0; m < kMenuActionCount; ++m)
        s.menuActions[m] = uint32_t(s.actions[kMenuActionSource[m]].state);
    // Counts on from kMenuUp, so the menu directions must stay next to each other in the
    // enumeration and in the same order as repeatPulses.
    for (uint32_t d = 0; d < ControllerState::kRepeatDirections; ++d)
        s.repeatPulses[d] = s.repeatFired[kMenuActionSource[kMenuUp + d]] ? 1 : 0;
    for (uint32_t b = 0; b < kWeaponButtonCount; ++b)
        s.weaponButtons[b] = uint32_t(s.actions[kWeaponButtonSource[b]].state);
}

// A match by product is enough, so a second device of a configured model counts as configured
// although its instance differs.
bool PeripheralsModule::MatchesConfiguration(const ControllerConfiguration& c, const InputDevice& device) const
{
    return c.FindDeviceByInstance(device.GetInstanceId()) != nullptr ||
           c.FindDeviceByProduct(device.GetProductId()) != nullptr;
}

// Passes both ids so that the search is limited to this one device. No detections are collected,
// the result alone is used.
bool PeripheralsModule::AnyElementMoved(const InputDevice& device, uint32_t typeMask)
{
    const DeviceGuid product = device.GetProductId();
    const DeviceGuid instance = device.GetInstanceId();
    return m_input.DetectInput(kAnyDeviceKind, &product, &instance, typeMask, kAnyElement, kDetectThreshold,
                               nullptr, 0) > 0;
}

// Raises unboundInputSeen in frames where a connected device outside player 0's configuration is
// used. Input during a hold is latched instead, and the latch outlasts the hold: a stick moved
// during the hold and still moving afterwards raises nothing. Once a frame passes without such
// input the latch clears, and the next movement is reported.
void PeripheralsModule::DetectUnboundInput()
{
    unboundInputSeen = false;
    const ControllerConfiguration* c = m_input.GetConfigurations().Get(0);
    bool unmatchedInput = false;
    // With no device configured each one would be unmatched, so nothing is looked for then.
    if (deviceManagerStarted && c->GetDeviceCount() > 0)
    {
        for (uint32_t n = 0;; ++n)
        {
            const InputDevice* device = deviceManager->GetConnectedDevice(n);
            if (device == nullptr)
                break;
            if (MatchesConfiguration(*c, *device))
                continue;
            if (AnyElementMoved(*device, 0))
            {
                unmatchedInput = true;
                break;
            }
        }
    }
    if (unmatchedInput)
    {
        if (holdUnboundDetection)
            unboundInputLatched = true;
        else if (!unboundInputLatched)
            unboundInputSeen = true;
    }
    else
    {
        unboundInputLatched = false;
    }
}

// Finds the device that a player presses to claim a controller. Only buttons and keys count, so
// moving an axis assigns nothing. The instance is written only when the result is true.
bool PeripheralsModule::FindPressedDevice(DeviceGuid* instance)
{
    if (!deviceManagerStarted)
        return false;
    DetectedInput hit{};
    if (m_input.DetectInput(kAnyDeviceKind, nullptr, nullptr, InputElementButton | InputElementKey, kAnyElement,
                            kDetectThreshold, &hit, 1) == 0 ||
        hit.device == nullptr)
        return false;
    *instance = hit.device->GetInstanceId();
    return true;
}

// Drives the outputs once the frame's updates are done. The seat feed gets the simulation clock,
// and it is stepped while that clock is stopped as well, because it has to see the change to send
// its stop.
void PeripheralsModule::AfterLoop()
{
    Log("AfterLoop");
    if (!running)
        return;
    forceFeedbackOutput.Step();
    float dt = 0.0f;
    const bool clockRunning = SimulationClock(&dt);
    motionFeed.Step(clockRunning, dt);
}

// A call on a module that is not running only raises the counter and succeeds. The heaps and their
// blocks stay until Release, so a Prepare in between finds them ready for use.
bool PeripheralsModule::Shutdown()
{
    Log("Shutdown");
    ++shutdownCalls;
    if (!running)
        return true;
    // Force feedback and webcam are stopped before the input system, while the devices are still
    // there.
    forceFeedbackOutput.Stop();
    webcam.Shutdown();
    if (deviceManagerStarted)
    {
        m_input.Stop();
        // The manager is part of m_input, so the pointer is dropped and not deleted.
        deviceManager = nullptr;
        deviceManagerStarted = false;
    }
    running = false;
    motionFeed.Shutdown();
    state = 0;
    return true;
}

// Goes from users to memory: the webcam lets go first, then its heap is shut down, and only then
// is the block freed. Arena blocks are just forgotten. With the pointers null and the flags false,
// a later Prepare looks for memory afresh.
void PeripheralsModule::Release()
{
    Log("Release");
    forceFeedbackOutput.Release();
    webcam.Release();
    if (m_webcamHeapMade)
    {
        m_webcamHeap.Shutdown();
        m_webcamHeapMade = false;
    }
    if (m_webcamBlockOwned)
    {
        ::operator delete[](m_webcamBlock, std::align_val_t(128));
        m_webcamBlockOwned = false;
    }
    m_webcamBlock = nullptr;
    if (m_heapMade)
    {
        m_heap.Shutdown();
        m_heapMade = false;
    }
    // The comparison has to come before deviceHeap is cleared, or the spare block would stay
    // marked as taken.
    if (deviceHeap == s_spareHeapBlock)
        s_spareHeapUsed = false;
    deviceHeap = nullptr;
}

bool PeripheralsModule::DetectInput(const DeviceGuid* product, DetectedInput* detections, uint32_t capacity)
{
    if (!deviceManagerStarted)
        return false;
    return m_input.DetectInput(kAnyDeviceKind, product, nullptr, 0, kAnyElement, kDetectThreshold, detections,
                               capacity) > 0;
}

// Lists the actions that are held or newly pressed, in index order. With three held and room for
// two, the first two are written; the result says only whether there was at least one, not how
// many. With null events it is a plain test.
bool PeripheralsModule::DetectInput(uint32_t player, uint32_t* events, uint32_t capacity) const
{
    const ControllerState* s = GetControllerState(player);
    if (s == nullptr || s->playerIndex == ControllerState::kUnassigned)
        return false;
    uint32_t found = 0;
    for (uint32_t a = 0; a < kActionCount; ++a)
        if (s->actions[a].state == ActionHeld || s->actions[a].state == ActionPressed)
        {
            if (events != nullptr && found < capacity)
                events[found] = a;
            ++found;
        }
    return found > 0;
}

const char16_t* PeripheralsModule::GetDeviceDisplayName(const DeviceGuid& product)
{
    if (!deviceManagerStarted)
        return nullptr;
    const DeviceNameList none{};
    return deviceManager->GetDeviceDisplayName(product, none, nullptr, nullptr);
}

// Counts the connected devices that match the player's configuration by neither instance nor
// product. Zero also stands for an unknown player or no device manager.
uint32_t PeripheralsModule::CountUnconfiguredDevices(uint32_t player)
{
    const ControllerConfiguration* c = m_input.GetConfigurations().Get(player);
    if (c == nullptr || !deviceManagerStarted)
        return 0;
    uint32_t count = 0;
    for (uint32_t n = 0; const InputDevice* d = deviceManager->GetConnectedDevice(n); ++n)
        count += MatchesConfiguration(*c, *d) ? 0u : 1u;
    return count;
}

// Walks the devices in the same order as CountUnconfiguredDevices, so n runs from 0 to that count
// less one while the devices stay the same. Each output may be null, and none is written when the
// result is false.
bool PeripheralsModule::GetUnconfiguredDevice(uint32_t player, uint32_t n, DeviceGuid* product,
                                              DeviceGuid* instance, uint32_t* type)
{
    const ControllerConfiguration* c = m_input.GetConfigurations().Get(player);
    if (c == nullptr || !deviceManagerStarted)
        return false;
    for (uint32_t i = 0; const InputDevice* d = deviceManager->GetConnectedDevice(i); ++i)
    {
        // n goes down only for unconfigured devices, as the match is tested first. With A
        // configured, B and C not, and n = 1: A is skipped, B takes n to 0, and C is returned.
        if (MatchesConfiguration(*c, *d) || n-- != 0)
            continue;
        if (product != nullptr)
            *product = d->GetProductId();
        if (instance != nullptr)
            *instance = d->GetInstanceId();
        if (type != nullptr)
            *type = d->GetKind();
        return true;
    }
    return false;
}

bool PeripheralsModule::IsDevicePresent(const DeviceGuid& product)
{
    return deviceManagerStarted && deviceManager->FindDeviceByProduct(product) != nullptr;
}

// Goes by the last device that was active for player 0, so the answer holds between key presses.
// Before the first input there is none, and the result is false.
bool PeripheralsModule::IsActiveControllerKeyboard() const
{
    const ControllerConfiguration* c = m_input.GetConfigurations().Get(0);
    const ControllerDeviceEntry* entry =
        controllerState.activeDeviceId >= 0 ? c->FindDeviceById(uint32_t(controllerState.activeDeviceId)) : nullptr;
    return entry != nullptr && entry->kind == InputDeviceKeyboard;
}

uint32_t PeripheralsModule::GetTextEventCount() const
{
    return deviceManagerStarted ? deviceManager->GetTextEventCount() : 0;
}

const TextInputEvent* PeripheralsModule::GetTextEvent(uint32_t n) const
{
    return deviceManagerStarted ? deviceManager->GetTextEvent(n) : nullptr;
}

// The text shown when no better label is found; null as long as the UI has not installed its
// string lookup.
const char16_t* PeripheralsModule::DefaultLabel() const
{
    return uiLinks.lookupString != nullptr ? uiLinks.lookupString(uiLinks.context, kDefaultLabelString) : nullptr;
}

// Goes from the key to the action, to its binding on the player's device, to the element's name,
// and through the UI to the text. If a link in that chain is missing the default label is
// returned, so the caller does not learn which one.
const char16_t* PeripheralsModule::GetBindingLabel(uint32_t key, bool prompt) const
{
    ModuleHandle* h = GetModuleDirectory().GetHandle(HandleSlot::Player);
    const VX::Player::PlayerModule* players = h != nullptr ? h->Module<VX::Player::PlayerModule>() : nullptr;
    const VX::Player::LocalPlayer* local = players != nullptr ? players->GetLocalPlayer(0) : nullptr;
    if (local == nullptr || local->active == 0)
        return DefaultLabel();
    const ControllerConfiguration* c = m_input.GetConfigurations().Get(0);
    const ControllerState* slot =
        local->controllerIndex >= 0 ? GetControllerState(uint32_t(local->controllerIndex)) : nullptr;
    const ControllerDeviceEntry* entry = slot != nullptr && slot->activeDeviceId >= 0
                                             ? c->FindDeviceById(uint32_t(slot->activeDeviceId))
                                             : nullptr;
    // Before the player has used a device, the first configured one stands in, so labels can be
    // shown from the start.
    if (entry == nullptr && c->GetDeviceCount() > 0)
        entry = &c->GetDevice(0);
    const int32_t action = ActionTable::FindByKey(key);
    if (entry == nullptr || action < 0 || uiLinks.findDisplayString == nullptr || uiLinks.lookupString == nullptr)
        return DefaultLabel();
    const ControllerBinding* binding = c->FindBinding(uint32_t(action), entry->id, 0);
    const char* element = binding != nullptr ? GetElementName(entry->kind, binding->element) : nullptr;
    if (element == nullptr)
        return DefaultLabel();
    const int32_t stringId = uiLinks.findDisplayString(uiLinks.context, entry->kind, prompt, element);
    // A negative id means the UI knows no string for this element; it must be caught before the
    // cast, which would turn it into a huge number.
    const char16_t* text = stringId >= 0 ? uiLinks.lookupString(uiLinks.context, uint32_t(stringId)) : nullptr;
    return text != nullptr ? text : DefaultLabel();
}

// Returns the id of the prompt string and not its text. It is -1 when the element has no name or
// the UI link is not installed, so callers must test for a negative value.
int32_t PeripheralsModule::GetElementPrompt(uint32_t element, uint32_t deviceType) const
{
    const char* name = GetElementName(deviceType, element);
    if (name == nullptr || uiLinks.findDisplayString == nullptr)
        return -1;
    return uiLinks.findDisplayString(uiLinks.context, deviceType, true, name);
}
