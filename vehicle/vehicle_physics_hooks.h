#pragma once
#include <cstdint>

class PhysicsObject;
class PhysicsWorld;
class RaceCarPhysicsObject;
struct PairContactSubject;

// What the physics world asks of the vehicle world's objects while it builds its contact sets:
// who each vehicle is for the pair contact parameters, and which bodies of a car stand on the
// ground through a chassis set and where the set's results go.
namespace Vehicle
{
// The car's race-car record is active, has an owner, and game logic gives that owner exactly
// this competitor type (0 local player, 1 remote player, 2 AI).
bool IsDrivenByPlayer(const RaceCarPhysicsObject& car, uint32_t competitorType);
// Race cars, traffic and generic props described; anything else is left as the physics world
// filled it (class 5).
void DescribeContactSubject(const PhysicsObject& object, PairContactSubject* subject);
// Installs the description and the chassis-set links on the world.
void InstallPhysicsHooks(PhysicsWorld& world);
} // namespace Vehicle
