#include "racecar/race_car_module.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "app/modules/module_directory.h"

void RaceCarRecord::Construct(uint32_t entityId)
{
    Entity::Construct(kEntityType, entityId);
    paint[0] = {0.0f, 0.0f, 0.0f, 1.0f};
    paint[2] = {0.0f, 0.0f, 0.0f, 1.0f};
    damageLevel = {};
    damageScalars[0] = damageScalars[1] = 0.0f;
    for (KoMathVPU::Vector4& zone : damageZones)
        zone = {};
    owner = kNoOwner;
    vehicleWorldSlot = -1;
    driverCharacter = -1;
    engineState = kEngineOff;
    colourIndex = 0;
    vehicleLoadState = kNoVehicle;
    controlFlag = 0;
    headlights = 1;
    siren = 0;
    sirenPattern = 0;
    vulnerableToWrecking = 0;
    damageAllowed = 1;
    invulnerable = 0;
    invulnerableSent = 0;
    invulnerableTimer = 0.0f;
    driveState = 0;
    toughness = 1.0f;
    spoiler = airBrake = vents = 0.0f;
    hardStopAllowed = 1;
    modelNumber = 0;
    startMode = 0;
    controls.Reset();
    vehicleData = RaceCarVehicleData();
}

void RaceCarModule::Construct()
{
    Log("Construct");
    EntityTable& table = GetEntityTable();
    entityBlock = table.TakeIdBlock(kEntityIds);
    const uint32_t first = entityBlock != nullptr ? entityBlock->firstId : EntityTable::kIds;
    for (uint32_t i = 0; i < kWheels; ++i)
        wheels[i].Construct(first + i);
    for (int32_t car = 0; car < kCars; ++car)
        cars[car].Construct(first + kWheels + uint32_t(car));

    randomRing.SeedAndFill(kRandomSeed);
    for (ForceFeedbackPlayer& player : forceFeedback)
        player.Init(0);

    if (entityBlock != nullptr)
    {
        table.BeginRegistration(entityBlock);
        for (WheelEntity& wheel : wheels)
            table.Register(static_cast<EntityHead*>(&wheel));
        for (RaceCarRecord& record : cars)
            table.Register(static_cast<EntityHead*>(&record));
        table.EndRegistration();
    }
    baseEntityId = first + kWheels;
}

bool RaceCarModule::Shutdown()
{
    Log("Shutdown");
    switch (shutdownState)
    {
    case 0:
    case 1:
        for (ForceFeedbackPlayer& player : forceFeedback)
            player.RestartAll();
        shutdownState = 2;
        [[fallthrough]];
    case 2:
        return true;
    default:
        return false;
    }
}

void RaceCarModule::Release()
{
    Log("Release");
    for (RaceCarRecord& record : cars)
        record.Release();
    for (WheelEntity& wheel : wheels)
        wheel.Release();
    for (ForceFeedbackPlayer& player : forceFeedback)
        player.ClearAll();
}

Entity* RaceCarModule::GetCarEntity(int32_t car) const
{
    if (!IsCarIndex(car))
        return nullptr;
    auto* head = static_cast<EntityHead*>(GetEntityById(baseEntityId + uint32_t(car)));
    return head != nullptr && head->GetType() == RaceCarRecord::kEntityType ? static_cast<Entity*>(head) : nullptr;
}

bool RaceCarModule::IsCarFullyReady(int32_t car) const
{
    if (!IsCarIndex(car))
        return false;
    const RaceCarRecord& r = cars[car];
    return std::popcount(r.stateFlags) == 3 && r.HasModel() && r.IsActive();
}

bool RaceCarModule::GetCarPosition(KoMathVPU::Vector4& out, int32_t car) const
{
    if (!IsCarIndex(car))
        return false;
    out = cars[car].worldMatrix.rows[3];
    return true;
}

bool RaceCarModule::GetCarForwardAxis(KoMathVPU::Vector4& out, int32_t car) const
{
    if (!IsCarIndex(car))
        return false;
    out = cars[car].worldMatrix.rows[2];
    return true;
}

namespace
{
using namespace RaceCarCommands;

// The payload as its command type when the record is long enough to hold it.
template <class Command> bool ReadRaceCarCommand(const void* data, uint32_t size, Command& out)
{
    if (size < sizeof(Command))
        return false;
    std::memcpy(&out, data, sizeof(Command));
    return true;
}
} // namespace

void RaceCarModule::ProcessCommands(ModuleCommandBuffer& inbox)
{
    // The module's published handle reads busy while the commands run.
    uint8_t spareFlags = 0;
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    uint8_t& ownerFlags = handle != nullptr && handle->module == this ? handle->flags : spareFlags;
    inbox.Drain(ownerFlags, [this](uint32_t id, const void* data, uint32_t size) {
        auto record = [this](int32_t car) { return GetCarRecord(car); };
        switch (id)
        {
        case kSpawnVehicle:
        {
            SpawnVehicleCommand c;
            if (ReadRaceCarCommand(data, size, c))
                CreateCar(c);
            break;
        }
        case kChangeRaceCar:
        {
            ChangeRaceCarCommand c;
            if (ReadRaceCarCommand(data, size, c))
                if (RaceCarRecord* r = record(c.car); r != nullptr && r->GetModelId() != c.vehicleId)
                    SetVehicle(c.car, c.vehicleId, c.stream);
            break;
        }
        case kSetDriverCharacter:
        {
            CarWordCommand c;
            if (ReadRaceCarCommand(data, size, c))
                if (RaceCarRecord* r = record(c.car))
                    r->driverCharacter = int32_t(c.value);
            break;
        }
        case kEnableLocalRaceCarRumble:
        {
            EnableLocalRaceCarRumbleCommand c;
            if (ReadRaceCarCommand(data, size, c))
                localRumbleEnabled = c.flag != 0 ? 1 : 0;
            break;
        }
        case kSetCarColour:
        {
            CarWordCommand c;
            if (ReadRaceCarCommand(data, size, c))
                if (RaceCarRecord* r = record(c.car))
                    r->colourIndex = c.value;
            break;
        }
        case kSetEngineState:
        {
            CarByteCommand c;
            if (ReadRaceCarCommand(data, size, c))
                if (RaceCarRecord* r = record(c.car))
                    r->engineState = c.value != 0 ? RaceCarRecord::kEngineRunning : RaceCarRecord::kEngineOff;
            break;
        }
        case kSetCarControlFlag:
        {
            CarByteCommand c;
            if (ReadRaceCarCommand(data, size, c))
                if (RaceCarRecord* r = record(c.car))
                    r->controlFlag = c.value;
            break;
        }
        case kSetHeadlightsState:
        {
            SetHeadlightsStateCommand c;
            if (ReadRaceCarCommand(data, size, c))
                if (RaceCarRecord* r = record(c.car))
                    r->headlights = c.state;
            break;
        }
        case kReloadCarVehicle:
        {
            CarCommand c;
            if (ReadRaceCarCommand(data, size, c))
                if (RaceCarRecord* r = record(c.car))
                    SetVehicle(c.car, r->GetModelId(), 1);
            break;
        }
        case kSetCarDamageLevel:
        {
            SetCarDamageLevelCommand c;
            if (ReadRaceCarCommand(data, size, c))
                SetCarDamage(c.car, c.level, c.spread);
            break;
        }
        case kSetBurstTyres:
        {
            // The count comes from the poster: no further than the bytes the record holds.
            constexpr uint32_t kHead = offsetof(SetBurstTyresCommand, burst);
            SetBurstTyresCommand c = {};
            if (size < kHead)
                break;
            std::memcpy(&c, data, std::min<size_t>(size, sizeof(c)));
            RaceCarRecord* r = record(c.car);
            if (r == nullptr)
                break;
            const uint32_t count = std::min({c.count, size - kHead, SetBurstTyresCommand::kMaxTyres});
            for (uint32_t i = 0; i < count; ++i)
                if (c.burst[i] != 0)
                    r->SetPartBit(i);
            break;
        }
        case kResetBurstTyres:
        {
            CarCommand c;
            if (ReadRaceCarCommand(data, size, c))
                if (RaceCarRecord* r = record(c.car))
                    r->SetPartBits(0);
            break;
        }
        case kSetVulnerableToWrecking:
        {
            CarByteCommand c;
            if (ReadRaceCarCommand(data, size, c))
                if (RaceCarRecord* r = record(c.car))
                    r->vulnerableToWrecking = c.value;
            break;
        }
        case kSetDriveState:
        {
            CarWordCommand c;
            if (ReadRaceCarCommand(data, size, c))
                if (RaceCarRecord* r = record(c.car))
                    r->driveState = c.value;
            break;
        }
        case kSetRaceCarDamageAllowed:
        {
            CarByteCommand c;
            if (ReadRaceCarCommand(data, size, c))
                if (RaceCarRecord* r = record(c.car))
                    r->damageAllowed = c.value;
            break;
        }
        case kSetRaceCarInvulnerable:
        {
            SetRaceCarInvulnerableCommand c;
            if (ReadRaceCarCommand(data, size, c))
                if (RaceCarRecord* r = record(c.car))
                    r->invulnerable = c.value;
            break;
        }
        case kExtendInvulnerability:
        {
            ExtendInvulnerabilityCommand c;
            if (ReadRaceCarCommand(data, size, c))
                if (RaceCarRecord* r = record(c.car))
                    r->invulnerableTimer = std::max(r->invulnerableTimer, c.seconds);
            break;
        }
        case kSetToughness:
        case kSetSpoiler:
        case kSetAirBrake:
        case kSetVents:
        {
            CarFloatCommand c;
            if (!ReadRaceCarCommand(data, size, c))
                break;
            RaceCarRecord* r = record(c.car);
            if (r == nullptr)
                break;
            float& target = id == kSetToughness ? r->toughness
                            : id == kSetSpoiler ? r->spoiler
                            : id == kSetAirBrake ? r->airBrake
                                                 : r->vents;
            target = c.value;
            break;
        }
        default:
            // 13, ids past 37, and the commands whose services are not built yet.
            break;
        }
    });
}

int32_t RaceCarModule::CreateCar(const RaceCarCommands::SpawnVehicleCommand& command)
{
    int32_t car = -1;
    for (int32_t i = 0; i < kCars && car < 0; ++i)
        if (!cars[i].IsActive())
            car = i;
    if (car >= 0)
    {
        RaceCarRecord& r = cars[car];
        r.Construct(r.GetId());
        r.owner = command.owner;
        r.SetActive();
        if (command.engineOn != 0)
            r.engineState = RaceCarRecord::kEngineRunning;
        r.colourIndex = command.colourIndex;
    }
    // The poster learns of a full house through this record alone.
    if (command.completion != nullptr)
    {
        command.completion->car = int64_t(car);
        command.completion->state = RaceCarCommands::SpawnCompletion::kDone;
    }
    if (car >= 0)
        SetVehicle(car, command.vehicleId, command.streamVehicle);
    return car;
}

void RaceCarModule::SetVehicle(int32_t car, uint32_t vehicleId, uint8_t stream)
{
    RaceCarRecord* r = GetCarRecord(car);
    if (r == nullptr)
        return;
    pendingChange = PendingVehicleChange();
    if (stream != 0 && r->vehicleLoadState == RaceCarRecord::kVehicleLoading)
    {
        pendingChange = {car, vehicleId};
        return;
    }
    if (r->HasModel())
        r->DetachModel();
    r->SetModelId(vehicleId);
    // No vehicle list or texture table is loaded yet: neither index is known.
    r->SetFirstKey(Entity::kNoKey);
    r->SetSecondKey(Entity::kNoKey);
}

void RaceCarModule::SetCarDamage(int32_t car, float level, uint8_t spread)
{
    RaceCarRecord* r = GetCarRecord(car);
    if (r == nullptr)
        return;
    // Past 1 the step would reach 0 and never end the walk over the zones.
    level = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f);
    r->damageLevel = {level, level, level, level};
    if (spread == 0 || level <= 0.0f)
        return;
    const uint32_t step = std::max(64u / (1u + uint32_t(std::floor(32.0f * level))), 1u);
    for (uint32_t i = 0; i < RaceCarRecord::kDamageZones; i += step)
        r->damageZones[i] = {level, level, level, 0.0f};
    r->damageScalars[0] = r->damageScalars[1] = level;
}
