#pragma once
// What the pursuit managers and the driving facts read of the simulation: the simulation clock,
// the race cars' places and speeds, the vehicle world's contacts, crash bits and last
// collisions, the first traffic entity, the first view's mirror flag, and the wreck command of a
// bust. Each goes through one link of a table that reads the real modules by default; tests put
// their own world in its place.
#include <cstdint>

#include "core/math/vector.h"

struct GameClock;

namespace PursuitWorld
{
// Traffic vehicles use this many entity ids from the traffic module's first one.
constexpr uint32_t kTrafficEntityIds = 409;

// One entity contact of a race car: the two entity ids of the pair.
struct EntityContact
{
    uint32_t entityA = 0;
    uint32_t entityB = 0;
};

// One car-to-car contact of a race car: the other car, the contact point on each car (world
// space) and the contact's third car field (-1 none).
struct CarContact
{
    int32_t otherCar = -1;
    KoMathVPU::Vector4 pointOnOwn{};
    KoMathVPU::Vector4 pointOnOther{};
    int32_t thirdCar = -1;
};

// What a race car is now; all zero for a car that is not there.
struct CarFacts
{
    uint8_t loaded = 0;
    uint8_t active = 0;
    // The car has a physics body in the vehicle world.
    uint8_t physical = 0;
    // Rows right, up, forward, position.
    KoMathVPU::Matrix44 transform{};
    KoMathVPU::Vector4 velocity{};
};

struct Links
{
    CarFacts (*readCar)(int32_t car) = nullptr;
    // Up to capacity of the car's entity contacts this frame; the count written.
    uint32_t (*getEntityContacts)(int32_t car, EntityContact* out, uint32_t capacity) = nullptr;
    uint32_t (*getCarContacts)(int32_t car, CarContact* out, uint32_t capacity) = nullptr;
    // The race car of an active car entity, else -1.
    int32_t (*activeCarOfEntity)(uint32_t entity) = nullptr;
    // The car crashed this frame.
    bool (*isCrashBitSet)(int32_t car) = nullptr;
    // The car's last car-to-car collision: the other car and the simulation time in microseconds.
    bool (*getLastCollision)(int32_t car, int32_t& other, int64_t& timeUs) = nullptr;
    uint32_t (*getFirstTrafficEntityId)() = nullptr;
    bool (*isMirrorHiddenByFirstView)() = nullptr;
    // Vehicle-world command 21 {victim car, aggressor car}; false when nothing was posted.
    bool (*postWreckCar)(int32_t victimCar, int32_t aggressorCar) = nullptr;
    // The point through the first view's camera: true and -1..1 on each axis when it is in front
    // of the camera and on the screen.
    bool (*projectToFirstView)(const KoMathVPU::Vector4& point, float& x, float& y) = nullptr;
    // The HUD's horizontal display bounds (0 and 0: the whole 1280 units).
    void (*getHorizontalDisplayBounds)(float& left, float& right) = nullptr;
};

// The table in use, and the one that reads the real modules.
Links& GetLinks();
Links DefaultLinks();
void ResetLinks();

// The simulation clock, null without the system module.
const GameClock* SimClock();
bool IsClockRunning();
// One frame of simulated time: step x scale, in seconds and (truncated) microseconds.
float FrameSeconds();
int64_t FrameMicroseconds();
int64_t SimulationTimeUs();

inline CarFacts ReadCar(int32_t car)
{
    const Links& l = GetLinks();
    return l.readCar != nullptr ? l.readCar(car) : CarFacts{};
}
} // namespace PursuitWorld
