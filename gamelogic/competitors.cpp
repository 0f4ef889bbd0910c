#include <cstring>

#include "app/modules/module_directory.h"
#include "app/modules/manager_call_log.h"
#include "gamelogic/competitors.h"
#include "player/peripherals_module.h"
#include "player/player_module.h"

namespace
{
// The controller state the local player of that index reads, null when there is none.
const ControllerState* LocalPlayerInput(int32_t player)
{
    ModuleDirectory& d = GetModuleDirectory();
    ModuleHandle* players = d.GetHandle(HandleSlot::Player);
    ModuleHandle* peripherals = d.GetHandle(HandleSlot::Peripherals);
    const auto* playerModule = players != nullptr ? players->Module<VX::Player::PlayerModule>() : nullptr;
    const auto* input = peripherals != nullptr ? peripherals->Module<PeripheralsModule>() : nullptr;
    const VX::Player::LocalPlayer* local =
        playerModule != nullptr ? playerModule->GetLocalPlayer(player) : nullptr;
    return local != nullptr && input != nullptr ? input->GetControllerState(local->controller) : nullptr;
}

// Controls record words: throttle, brake, handbrake, steering, nitrous amount.
enum ControlValue : uint32_t
{
    kThrottle = 0,
    kBrake = 1,
    kHandbrake = 2,
    kSteering = 3,
    kNitrous = 4,
};
} // namespace

void Competitor::Construct(int32_t slot, ECompetitorType type, int32_t player, int32_t gridSlot, bool cop)
{
    *this = Competitor();
    index = slot;
    competitorType = type;
    playerId = player;
    grid = gridSlot;
    isCop = cop ? 1 : 0;
    active = 1;
    controller = type == kCompetitorLocalPlayer    ? kControllerHuman
                 : type == kCompetitorRemotePlayer ? kControllerNetwork
                                                   : kControllerAI;
}

void Competitor::Update()
{
    if (raceCar == -1 && carRequest.state == RequestStatus::kDone)
    {
        raceCar = int32_t(carRequest.result);
        carRequest = RequestStatus{0, -1};
    }
}

void Competitor::GatherControls(CarControls& controls) const
{
    switch (controller)
    {
    case kControllerHuman:
        controls.controlSource = CarControls::kSourceLocal;
        if (const ControllerState* input = LocalPlayerInput(playerId))
        {
            const ActionValue* a = input->actions;
            controls.values[kThrottle] = a[kActionAccelerate].value;
            controls.values[kBrake] = a[kActionBrake].value;
            controls.values[kHandbrake] = a[kActionHandbrake].value;
            controls.values[kSteering] = a[kActionSteerRight].value - a[kActionSteerLeft].value;
        }
        break;
    case kControllerAI:
        // No AI driver record yet: every control stays 0.
        controls.controlSource = CarControls::kSourceRemote;
        break;
    case kControllerNetwork:
        controls.controlSource = CarControls::kSourceRemote;
        std::memcpy(controls.values, remoteControls, sizeof remoteControls);
        break;
    default:
        break;
    }
    bool locked = false;
    for (uint8_t lock : controlLocks)
        locked = locked || lock != 0;
    if (locked)
    {
        controls.values[kThrottle] = 0.0f;
        controls.values[kBrake] = 0.0f;
        controls.values[kHandbrake] = 1.0f;
        controls.values[kSteering] = 0.0f;
        controls.values[kNitrous] = 0.0f;
    }
}

void CompetitorsManager::Construct()
{
    ManagerCallLog::Record("Competitors", "Construct");
    for (Competitor& c : records)
        c = Competitor();
    localIndex = -1;
    cameraTargetIndex = -1;
    activeCount = 0;
}

int32_t CompetitorsManager::AddCompetitor(ECompetitorType type, int32_t player, int32_t grid, bool isCop)
{
    ManagerCallLog::Record("Competitors", "AddCompetitor", uint64_t(type));
    for (int32_t slot = 0; slot < kCompetitors; ++slot)
    {
        if (records[slot].active != 0)
            continue;
        if (type == kCompetitorLocalPlayer)
        {
            localIndex = slot;
            if (cameraTargetIndex == -1)
                cameraTargetIndex = slot;
        }
        // An AI competitor starts from the grid slot of its own competitor slot.
        records[slot].Construct(slot, type, player, type == kCompetitorAI ? slot : grid, isCop);
        ++activeCount;
        return slot;
    }
    return -1;
}

void CompetitorsManager::RemoveCompetitor(int32_t competitor)
{
    ManagerCallLog::Record("Competitors", "RemoveCompetitor", uint64_t(int64_t(competitor)));
    Competitor* c = Get(competitor);
    if (c == nullptr || c->active == 0)
        return;
    *c = Competitor();
    --activeCount;
    if (localIndex == competitor)
        localIndex = -1;
    if (cameraTargetIndex == competitor)
        cameraTargetIndex = -1;
}

void CompetitorsManager::Update()
{
    ManagerCallLog::Record("Competitors", "Update");
    for (Competitor& c : records)
        if (c.active != 0)
            c.Update();
}

void CompetitorsManager::HandleMessage(NetworkMessage& message)
{
    (void)message;
    ManagerCallLog::Record("Competitors", "HandleMessage");
}

void CompetitorsManager::Release()
{
    ManagerCallLog::Record("Competitors", "Release");
}

bool CompetitorsManager::SpawnCar(int32_t competitor, uint32_t vehicle, uint32_t variant,
                               const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction)
{
    if (GetActive(competitor) == nullptr)
        return false;
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::RaceCar);
    if (inbox == nullptr)
        return false;
    Competitor& c = records[competitor];
    RaceCarCommands::SpawnVehicleCommand spawn{};
    spawn.head = {RaceCarCommands::kSpawnVehicle, &c.carRequest};
    spawn.owner = uint32_t(competitor);
    spawn.vehicleId = vehicle;
    spawn.colourIndex = variant;
    spawn.position = position;
    spawn.forward = direction;
    spawn.engineOn = 1;
    spawn.streamVehicle = 1;
    spawn.placeNow = 1;
    const bool held = (inbox->flags & ModuleCommandBuffer::kPosting) != 0;
    inbox->flags = uint8_t(inbox->flags | ModuleCommandBuffer::kPosting);
    void* memory = inbox->AllocateCommand(sizeof spawn, ModuleCommandBuffer::kNoTag);
    if (memory != nullptr)
    {
        std::memcpy(memory, &spawn, sizeof spawn);
        c.carRequest = RequestStatus{RequestStatus::kPending, -1};
    }
    if (!held)
        inbox->flags = uint8_t(inbox->flags & ~ModuleCommandBuffer::kPosting);
    return memory != nullptr;
}
