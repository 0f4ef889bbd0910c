/*
 * Drives the system module through start-up, its two update steps in each frame, and release, and
 * answers the script bindings for errors and the SKU. UpdateInbox drains the posted commands into
 * the pause, error, language and keyboard state. UpdateTime then ticks the clocks, so a pause
 * posted before a frame stops the simulation in that same frame. Network time-sync messages are
 * handled before the clocks tick, and the sync's own update comes after. The inbox, the handle and
 * the network state are fetched from the module directory at each use, and each may be absent.
 */
#include "player/system_module.h"

#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "app/platform/sku_config.h"
#include "app/platform/user_paths.h"
#include "core/text/crc.h"
#include "network/network_module.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system/system_messages.h"
#include "resource/binding/binding_manager.h"

#include <cstring>

namespace
{
constexpr const char* kModuleName = "System";
constexpr float kStepSeconds = 1.0f / 60.0f;
// The SKU languages the game runs in as they stand; any other starts in language 1.
constexpr uint32_t kStartupLanguages[] = {1, 3, 4, 5, 6, 7, 11};

// Bit 3 of the handle's first byte while a step changes the published state.
class HandleBusyMark
{
public:
    explicit HandleBusyMark(const SystemModule* module)
    {
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
        // Only the handle that publishes this very instance is marked; a module that is not
        // published leaves another one's flags alone.
        m_handle = handle != nullptr && handle->module == module ? handle : nullptr;
        if (m_handle != nullptr)
            m_handle->SetBusy();
    }
    ~HandleBusyMark()
    {
        if (m_handle != nullptr)
            m_handle->ClearBusy();
    }
    // A copy would clear the flag when it goes, while the first mark is still in scope.
    HandleBusyMark(const HandleBusyMark&) = delete;
    HandleBusyMark& operator=(const HandleBusyMark&) = delete;

private:
    ModuleHandle* m_handle;
};

// Bit 4 of the inbox's first byte while the module reads its own inbox.
class InboxDrainMark
{
public:
    // The inbox is looked up once and kept, so the destructor clears the bit on the buffer that
    // was marked.
    InboxDrainMark() : m_inbox(GetModuleDirectory().GetInbox(InboxSlot::System))
    {
        if (m_inbox != nullptr)
            m_inbox->flags = uint8_t(m_inbox->flags | ModuleCommandBuffer::kDraining);
    }
    ~InboxDrainMark()
    {
        if (m_inbox != nullptr)
            m_inbox->flags = uint8_t(m_inbox->flags & ~ModuleCommandBuffer::kDraining);
    }
    InboxDrainMark(const InboxDrainMark&) = delete;
    InboxDrainMark& operator=(const InboxDrainMark&) = delete;

private:
    ModuleCommandBuffer* m_inbox;
};

const NetworkModuleState* NetworkState()
{
    // The slot carries no type of its own; the cast holds as long as the publisher put a
    // NetworkModuleState there.
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}

NetworkModuleInput* NetworkInput()
{
    return static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput));
}

bool IsOnline()
{
    const NetworkModuleState* network = NetworkState();
    return network != nullptr && network->IsInOnlineGame();
}

uint32_t StartupLanguage(uint32_t skuLanguage)
{
    // Language 5 is listed and stays 5; 2 or 12 is not and gives 1.
    for (uint32_t language : kStartupLanguages)
        if (language == skuLanguage)
            return language;
    return 1;
}

// The binding getters, over the handle the root object is bound to.
const SystemModule* ModuleOf(void* object)
{
    const auto* handle = static_cast<const ModuleHandle*>(object);
    // Null when nothing is bound; the getters then return false and leave the output untouched.
    return handle != nullptr ? handle->Module<SystemModule>() : nullptr;
}

bool GetErrorBinding(void* object, void* out, uint32_t)
{
    const SystemModule* system = ModuleOf(object);
    if (system == nullptr)
        return false;
    const uint32_t text = system->GetSystemError();
    // The output is an untyped pointer, so the id is copied as bytes with no demand on its
    // alignment.
    std::memcpy(out, &text, sizeof text);
    return true;
}

bool GetGameErrorBinding(void* object, void* out, uint32_t)
{
    const SystemModule* system = ModuleOf(object);
    if (system == nullptr)
        return false;
    const uint32_t text = system->GetGameError();
    std::memcpy(out, &text, sizeof text);
    return true;
}

// The framework hands the argument less one; the hash is the argument itself.
bool IsSkuBinding(void* object, void* out, uint32_t argument)
{
    const SystemModule* system = ModuleOf(object);
    if (system == nullptr)
        return false;
    // Unsigned arithmetic makes this exact for every hash: 0 arrives as 0xFFFFFFFF and wraps back
    // to 0.
    const bool is = system->IsSku(argument + 1);
    // Writes just the size of a bool, so the caller must not read a wider value from here.
    std::memcpy(out, &is, sizeof is);
    return true;
}
} // namespace

// May run again over a used module, so the state is set here explicitly instead of relying on the
// member initialisers. The links are left out on purpose of that list: callbacks already installed
// survive.
void SystemModule::Construct(ConfigFile* config, const HardwareSurveySource& surveySource)
{
    ModuleCallLog::Record(kModuleName, "Construct");
    UserPaths::ResetUserFolderName();
    frameRate = kFrameRate;
    // Assigning a fresh clock drops the old time, frame count and scale before Init sets the step.
    gameClock = GameClock();
    simClock = GameClock();
    gameClock.Init(kStepSeconds);
    simClock.Init(kStepSeconds);
    gameClock.running = 1;
    simClock.running = 1;
    pauseReasons = 0;
    timeSync = NetworkTimeSync();
    skuSelection.Init();
    language = SkuSelection::kNoLanguage;
    systemError = kNoError;
    errorDetail = kDefaultErrorDetail;
    errorFlag = 0;
    gameError = kNoError;
    rebootRequested = 0;
    profileSelected = 0;
    keyboardResult.Construct();
    // The keyboard posts its result into this module's own buffer, so the buffer is set up first
    // and the module must stay at its address from here on.
    keyboard.Construct(&keyboardResult);
    // The pointer is kept, not the settings, so the caller's object has to outlive its use here.
    gameConfig = config;
    survey.Run(config, surveySource);
    sessionStart = 0;
    startupState = 0;
    telemetryStep = kTelemetryIdle;
    releaseState = 4;
}

// Each pass runs one state and counts up, so a call that stops early resumes where it left off.
// With the network input busy, states 0 to 3 finish and the call returns false at 4; the next call
// starts at 4 and ends at 6. Once ready, the loop is skipped and nothing is registered twice.
bool SystemModule::Initialise()
{
    ModuleCallLog::Record(kModuleName, "Initialise", startupState);
    HandleBusyMark busy(this);
    InboxDrainMark draining;
    while (startupState < kReady)
    {
        switch (startupState)
        {
        case 0:
            language = StartupLanguage(SkuConfig::GetLanguage());
            break;
        case 1:
            UserPaths::ResetUserFolderName();
            break;
        case 2:
            // These are requests; the current language and region change when UpdateInbox commits
            // them.
            skuSelection.RequestLanguage(::GetSkuLanguage());
            skuSelection.RequestRegion(::GetSkuRegion());
            break;
        case 3:
            // The keyboard is ready from construction.
            break;
        case 4:
        {
            // Registered later when the network input is being taken right now.
            NetworkModuleInput* input = NetworkInput();
            // With no network input published, the state passes without registering.
            if (input != nullptr)
            {
                // Returns before the count goes up, so this state is tried again; the two marks
                // are cleared on the way out.
                if ((input->flags & NetworkModuleInput::kConsuming) != 0)
                    return false;
                SystemNetwork::Register(*input);
            }
            break;
        }
        // State 5 has no work of its own.
        default:
            break;
        }
        ++startupState;
    }
    return true;
}

namespace
{
// Gives the keyboard a plain function and a context pointer, which KeyboardFrame sets together;
// the context must be a PeripheralsModule.
const TextInputEvent* PeripheralsTextEvent(const void* context, uint32_t index)
{
    return static_cast<const PeripheralsModule*>(context)->GetTextEvent(index);
}
} // namespace

// Follows the local player's index to the player, then to its controller. A gap anywhere in that
// chain leaves the enter and cancel states at the frame's defaults.
VirtualKeyboardFrame SystemModule::KeyboardFrame() const
{
    VirtualKeyboardFrame f;
    // Taken from the game clock, which pause reasons do not stop, so the keyboard keeps its timing
    // in a paused game.
    f.delta = gameClock.step * gameClock.scale;
    f.inputHeld = links.keyboardInputHeld != nullptr && links.keyboardInputHeld();
    ModuleDirectory& d = GetModuleDirectory();
    ModuleHandle* ph = d.GetHandle(HandleSlot::Player);
    ModuleHandle* ih = d.GetHandle(HandleSlot::Peripherals);
    const auto* players = ph != nullptr ? ph->Module<VX::Player::PlayerModule>() : nullptr;
    const auto* input = ih != nullptr ? ih->Module<PeripheralsModule>() : nullptr;
    const int32_t local = links.localPlayerIndex != nullptr ? links.localPlayerIndex() : -1;
    const VX::Player::LocalPlayer* player = players != nullptr ? players->GetLocalPlayer(local) : nullptr;
    // The sign is tested before the cast, because -1 would turn into index 4294967295.
    const ControllerState* controller = player != nullptr && player->controllerIndex >= 0 && input != nullptr
                                            ? input->GetControllerState(uint32_t(player->controllerIndex))
                                            : nullptr;
    if (controller != nullptr)
    {
        f.enterState = controller->actions[kActionKeyboardEnter].state;
        f.cancelState = controller->actions[kActionKeyboardCancel].state;
    }
    // Text events need the peripherals alone, so typing works without a local player or
    // controller.
    if (input != nullptr)
    {
        f.eventCount = input->GetTextEventCount();
        f.event = PeripheralsTextEvent;
        f.eventContext = input;
    }
    return f;
}

void SystemModule::UpdateInbox()
{
    ModuleCallLog::Record(kModuleName, "UpdateInbox");
    // Emptied before anything can post, so the result of one update stays readable until the next
    // begins.
    keyboardResult.list.Reset();
    ProcessInbox();
    // Comes after the inbox, so a start command sends its first step in the same frame.
    if (telemetryStep != kTelemetryIdle)
        SendSessionTelemetryStep();
    // A show or hide drained above is already in force when the keyboard reads its input.
    keyboard.Update(KeyboardFrame());
    // Last, so that a language command from this frame's inbox is taken over with the start-up
    // requests.
    skuSelection.Commit();
}

void SystemModule::ProcessInbox()
{
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::System);
    if (inbox == nullptr)
        return;
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    uint8_t ownFlags = 0;
    // Drain needs a flags byte to work on. When the published handle belongs to another instance,
    // a local byte stands in and that handle is not touched.
    uint8_t& handleFlags = handle != nullptr && handle->module == this ? handle->flags : ownFlags;
    inbox->Drain(handleFlags, [this](uint32_t id, const void* data, uint32_t size) { RunCommand(id, data, size); });
}

// CommandAs gives null for a command too short for its payload, and the case then changes nothing.
// Effects apply in the order the commands are drained.
void SystemModule::RunCommand(uint32_t id, const void* data, uint32_t size)
{
    switch (id)
    {
    case kSystemAddPauseReason:
        if (const auto* c = CommandAs<SystemPauseCommand>(data, size))
            AddPauseReason(c->reason);
        break;
    case kSystemRemovePauseReason:
        if (const auto* c = CommandAs<SystemPauseCommand>(data, size))
            RemovePauseReason(c->reason);
        break;
    case kSystemHideVirtualKeyboard:
        keyboard.Hide();
        break;
    case kSystemShowVirtualKeyboard:
        if (const auto* c = CommandAs<SystemVirtualKeyboardCommand>(data, size))
        {
            // Each text is used up to its NUL or the end of its room.
            char16_t initial[SystemVirtualKeyboardCommand::kFirstUnits];
            char16_t title[SystemVirtualKeyboardCommand::kSecondUnits];
            char16_t description[SystemVirtualKeyboardCommand::kThirdUnits];
            // The copies are always terminated, even when the posted text fills its room: a
            // description of 256 units without a NUL keeps 255.
            WideStringCopyN(initial, SystemVirtualKeyboardCommand::kFirstUnits, c->first, SystemVirtualKeyboardCommand::kFirstUnits);
            WideStringCopyN(title, SystemVirtualKeyboardCommand::kSecondUnits, c->second,
                            SystemVirtualKeyboardCommand::kSecondUnits);
            WideStringCopyN(description, SystemVirtualKeyboardCommand::kThirdUnits, c->third,
                            SystemVirtualKeyboardCommand::kThirdUnits);
            keyboard.Show(initial, title, description, int32_t(c->word), c->flag);
        }
        break;
    case kSystemStartNetworkTimeSync:
        timeSync.Start();
        break;
    case kSystemSetSystemError:
        if (const auto* c = CommandAs<SystemErrorCommand>(data, size))
        {
            systemError = c->errorTextId;
            errorDetail = c->detail;
            errorFlag = c->flag;
        }
        break;
    case kSystemClearSystemError:
        // The resting detail is 6, not 0, as after construction.
        systemError = kNoError;
        errorDetail = kDefaultErrorDetail;
        errorFlag = 0;
        break;
    case kSystemSetGameError:
        if (const auto* c = CommandAs<SystemValueCommand>(data, size))
            gameError = c->value;
        break;
    case kSystemClearGameError:
        gameError = kNoError;
        break;
    case kSystemRequestReboot:
        // Stays set, since no command clears it.
        rebootRequested = 1;
        break;
    case kSystemProfileSelected:
        if (const auto* c = CommandAs<SystemByteCommand>(data, size))
            profileSelected = c->value;
        break;
    case kSystemSetSkuLanguage:
        if (const auto* c = CommandAs<SystemValueCommand>(data, size))
            skuSelection.RequestLanguage(c->value);
        break;
    case kSystemStartSessionTelemetry:
        // Also restarts a sequence that is under way from its first step.
        telemetryStep = 0;
        break;
    // Command 4 and unknown ids end here without effect.
    default:
        break;
    }
}

// Reasons are bits, not counts: adding one twice takes a single removal. Reasons 2 and 3 give the
// mask 12; removing 2 leaves 8 and the clock stopped, and removing 3 leaves 0 and starts it.
void SystemModule::AddPauseReason(uint32_t reasonBit)
{
    ModuleCallLog::Record(kModuleName, "AddPauseReason", reasonBit);
    // Shifting a 32-bit value by 32 or more is undefined, so such bits are refused before the
    // shift.
    if (reasonBit >= 32 || IsOnline())
        return;
    simClock.running = 0;
    pauseReasons |= 1u << reasonBit;
}

// Has no online check, so a pause taken before an online game began can still be lifted.
void SystemModule::RemovePauseReason(uint32_t reasonBit)
{
    ModuleCallLog::Record(kModuleName, "RemovePauseReason", reasonBit);
    if (reasonBit >= 32)
        return;
    pauseReasons &= ~(1u << reasonBit);
    if (pauseReasons == 0)
        simClock.running = 1;
}

NetworkTimeSync::Network SystemModule::TimeSyncNetwork() const
{
    return {NetworkState(), NetworkInput()};
}

void SystemModule::UpdateTime(uint64_t now)
{
    ModuleCallLog::Record(kModuleName, "UpdateTime", now);
    HandleBusyMark busy(this);
    InboxDrainMark draining;
    // Runs before the ticks, so whatever a message does to the simulation clock counts in this
    // frame.
    ProcessNetworkMessages(now);
    // Set before the tick that applies it: at 0.5 the simulation gains 8333 microseconds in a
    // frame where the game clock gains 16666.
    simClock.requestedScale = links.timeScale != nullptr ? links.timeScale() : 1.0f;
    gameClock.Tick();
    simClock.Tick();
    timeSync.Update(TimeSyncNetwork(), simClock, now);
}

void SystemModule::ProcessNetworkMessages(uint64_t now)
{
    const NetworkTimeSync::Network network = TimeSyncNetwork();
    if (network.state == nullptr || !network.state->IsInOnlineGame())
        return;
    RecordList* messages = network.state->GetIncomingMessages(SystemNetwork::kEntityTypeId);
    if (messages == nullptr)
        return;
    for (int32_t i = 0; i < messages->count; ++i)
    {
        const RecordEntry& entry = messages->entries[i];
        // The size is checked before the entry is read as a message, so the channel and type are
        // never taken from beyond its data.
        if (entry.data == nullptr || entry.size < sizeof(SystemEntityMessage))
            continue;
        auto* message = static_cast<NetworkMessage*>(entry.data);
        // The types below the host build version are the time-sync ones; the rest are passed over.
        if (message->GetChannel() != SystemNetwork::kEntityTypeId ||
            message->GetType() >= SystemNetwork::kHostBuildVersion)
            continue;
        timeSync.HandleMessage(network, *message, entry.size, simClock, now);
    }
}

bool SystemModule::ReleaseStep()
{
    ModuleCallLog::Record(kModuleName, "ReleaseStep");
    // There is nothing to wait for, so one call completes the step.
    return true;
}

void SystemModule::Release()
{
    ModuleCallLog::Record(kModuleName, "Release");
    // Leaves the offset at 0, which makes synced and local time the same.
    timeSync.Reset();
}

// Compares hashes, not names: in region 1 the hash of "NA" is true and that of "EU1" false.
bool SystemModule::IsSku(uint32_t hash) const
{
    const uint32_t region = skuSelection.currentRegion;
    if (skuSelection.currentLanguage == SkuSelection::kNoLanguage || region == SkuSelection::kNoRegion ||
        region == 0 || region > 5)
        return false;
    // The checks above leave regions 1 to 5, the ones whose names may match.
    return hash == StringCrc32(SkuConfig::RegionName(int32_t(region)));
}

// Does the work of commands 7 and 9 at once, without waiting for the inbox.
void SystemModule::ClearErrors()
{
    systemError = kNoError;
    errorDetail = kDefaultErrorDetail;
    errorFlag = 0;
    gameError = kNoError;
}

bool SystemModule::RegisterWithBindingManager(DovBinding::BindingManager& manager, ModuleHandle* handle)
{
    using DovBinding::EBindingValueType;
    // The bound object is the handle, not the module, hence its size; the getters find the module
    // through it at each call. The results are joined with &=, so a failed registration does not
    // stop the later ones.
    bool ok = manager.RegisterType("SystemModuleState", sizeof(ModuleHandle), "SystemModuleState");
    ok &= manager.RegisterMethod("SystemModuleState", "Error", nullptr, GetErrorBinding, 1,
                                 EBindingValueType::StringId, 1, "System error string");
    ok &= manager.RegisterMethod("SystemModuleState", "GameError", nullptr, GetGameErrorBinding, 1,
                                 EBindingValueType::StringId, 1, "Game error string");
    ok &= manager.RegisterMethod("SystemModuleState", "IsSku", nullptr, IsSkuBinding, 1, EBindingValueType::Bool, 2,
                                 "Returns true if the sku is right, NA, EU1, etc");
    ok &= manager.RegisterObject("System", "SystemModuleState", handle, "The Systems Module");
    // The keyboard manager is bound by its own address, so the handle must already hold the module
    // and the module must not move afterwards.
    if (SystemModule* module = handle != nullptr ? handle->Module<SystemModule>() : nullptr)
        ok &= VirtualKeyboardManager::RegisterWithBindingManager(manager, &module->keyboard.manager);
    return ok;
}
