#pragma once
// What the weapon classes (strips, EMPs, overdrive, jammer, roadblocks) read of, and post to, the
// rest of the game: the world's entities and area loading, the vehicle world's strip bodies,
// wheels and pushes, the race cars' tyres, the traffic module's roadblock cars, the AI drivers'
// roadblock hit chance, awards, bounties and the competitors' pending events. Each goes through
// one link of a table; the default links read and post to the running modules where those have
// the answer, and answer "none" where nothing holds it yet. Tests put their own world in place.
#include <cstdint>

#include "app/modules/module_command_header.h"
#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

namespace WeaponClassWorld
{
// One wheel of a race car: its contact point (world space) and its radius.
struct Wheel
{
    KoMathVPU::Vector4 contact{};
    float radius = 0.0f;
};

// A car's four wheels as the vehicle world holds them.
struct Wheels
{
    Wheel wheels[4];
    // The race car's timed exemption: spike strips leave it alone while set.
    uint8_t exempt = 0;
};

// A world entity as the vehicle world moves it: its world matrix, its current scale and velocity.
struct EntityState
{
    KoMathVPU::Matrix44 matrix{};
    KoMathVPU::Vector4 scale{};
    KoMathVPU::Vector4 velocity{};
};

// One car of the traffic module's roadblock list.
struct RoadblockCar
{
    uint32_t vehicle = 0;
    uint16_t vehicleId = 0xFFFF;
    uint8_t knocked = 0;
    // Per competitor: its car touches this roadblock car.
    uint8_t contacts[8] = {};
    KoMathVPU::Vector4 position{};
};

struct Links
{
    // World command 2 for a spike strip from the model (creation kinds 4 and 3); the reply
    // record is answered by the world when it runs the command.
    void (*createEntity)(RequestStatus& reply, const DovResource::THandle& model, uint32_t tag,
                         const KoMathVPU::Matrix44& transform, const KoMathVPU::Vector4& velocity) = nullptr;
    // World command 3 for the entity of that tag, destroy kind 4.
    void (*destroyEntity)(uint32_t tag) = nullptr;
    // The world has the area within the radius loaded (cell hint 0).
    bool (*isAreaLoaded)(const KoMathVPU::Vector4& position, float radius) = nullptr;
    // The model's bounds box: half extents and centre; false when the model gives none.
    bool (*modelBox)(const DovResource::THandle& model, KoMathVPU::Vector4& halfExtents,
                     KoMathVPU::Vector4& centre) = nullptr;
    // The vehicle world's entry of the entity; false without one. The scale is a strip body's
    // current extents; for any other entry it stays as the caller filled it.
    bool (*entityState)(uint16_t entityId, EntityState& out) = nullptr;
    // The car's wheels; false when the car has no vehicle-world entry.
    bool (*carWheels)(int32_t car, Wheels& out) = nullptr;
    // Vehicle-world command 9 {entity, target scale, time}: the strip grows to the scale.
    void (*scaleStrip)(uint16_t entityId, const KoMathVPU::Vector4& scale, float seconds) = nullptr;
    // Vehicle-world command 10 {entity, time}: the strip contracts over the time.
    void (*contractStrip)(uint16_t entityId, float seconds) = nullptr;
    // Vehicle-world command 19 {victim car, owner car, helicopter-strip flag}.
    void (*spikeHit)(int32_t victimCar, int32_t ownerCar, uint8_t helicopterStrip) = nullptr;
    // Vehicle-world command 22: strength x direction added to the vehicle's velocity, with a spin.
    void (*pushVehicle)(const KoMathVPU::Vector4& direction, float strength, uint32_t vehicleId) = nullptr;
    // Race-car command 20 {car, count, bytes}.
    void (*burstTyres)(int32_t car, int32_t count, const uint8_t* tyres) = nullptr;
    // Race-car command 36 with the strip's world matrix.
    void (*landingSound)(const KoMathVPU::Matrix44& matrix) = nullptr;
    // Up to capacity of the traffic module's roadblock cars; the count written.
    uint32_t (*roadblockCars)(RoadblockCar* out, uint32_t capacity) = nullptr;
    // The roadblock car of that traffic vehicle index; false when the list has none.
    bool (*roadblockCar)(uint32_t vehicle, RoadblockCar& out) = nullptr;
    // Traffic command 16, the traffic module's own record with the car's vehicle id: the car
    // becomes a freely simulated vehicle.
    void (*releaseTrafficCar)(uint32_t vehicleId) = nullptr;
    // The AI driver's roadblock hit chance in percent; 0 when it has none.
    float (*roadblockHitChance)(int32_t driver) = nullptr;
    // The competitor has a pending competitor event.
    bool (*hasPendingEvent)(int32_t competitor) = nullptr;
    // The road's kind: -1 no such road, 0 a road, 1 a shortcut.
    int32_t (*roadKind)(int32_t road) = nullptr;
    // The roadblocks' random seed: the clock's local 64-bit file time.
    uint64_t (*clockSeed)() = nullptr;
    // The award is recorded for the local player.
    void (*recordAward)(uint32_t award) = nullptr;
    // The local competitor is credited the score type's default amount.
    void (*creditBounty)(uint32_t scoreType) = nullptr;
};

Links& GetLinks();
Links DefaultLinks();
void ResetLinks();

// The first live roadblock of the published game-logic module: where it was deployed and its
// owner; false when none is live. The pursuit roles and the road queries read it.
bool FindPublishedRoadblock(KoMathVPU::Vector4& position, int32_t& owner);

} // namespace WeaponClassWorld
