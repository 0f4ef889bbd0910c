#include "racecar/race_car_module.h"

#include <bit>

void RaceCarRecord::Construct(uint32_t entityId)
{
    Entity::Construct(kEntityType, entityId);
    paint[0] = {0.0f, 0.0f, 0.0f, 1.0f};
    paint[2] = {0.0f, 0.0f, 0.0f, 1.0f};
    owner = kNoOwner;
    vehicleWorldSlot = -1;
    driverCharacter = -1;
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
