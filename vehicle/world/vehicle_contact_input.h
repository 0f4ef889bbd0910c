#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct RaceCarContactParty;

// What the contact lists and the collision analyzer read of the physics world's step: its
// contact manifolds, the body-to-entry table and the bodies' transforms. The physics world
// fills it after its contact processing; tests build it by hand.

// One contact point of a manifold.
struct alignas(16) ManifoldContactPoint
{
    KoMathVPU::Vector4 normal;
    KoMathVPU::Vector4 localPointA;
    KoMathVPU::Vector4 localPointB;
};

struct alignas(16) VehicleContactManifold
{
    KoMathVPU::Vector4 pointA{};
    KoMathVPU::Vector4 pointB{};
    // xyz the normal from body A; w the contact's normal impulse.
    KoMathVPU::Vector4 normal{};
    KoMathVPU::Vector4 relativeVelocity{};
    uint16_t bodyA = 0;
    uint16_t bodyB = 0;
    uint8_t pointCount = 0;
    uint8_t active = 0;
    const ManifoldContactPoint* points = nullptr;
    uint8_t flags = 0;
};

// One touched world feature of a world contact; the surface id is the bits of the second
// vector's w.
struct alignas(16) WorldContactFeature
{
    KoMathVPU::Vector4 first;
    KoMathVPU::Vector4 second;
};

// A contact of a vehicle body with the static world.
struct alignas(16) WorldContact
{
    KoMathVPU::Vector4 point;
    KoMathVPU::Vector4 secondPoint;
    KoMathVPU::Vector4 normal;
    // w: the contact's impulse.
    KoMathVPU::Vector4 relativeVelocity;
    uint16_t body = 0;
    uint8_t pointCount = 0;
    const ManifoldContactPoint* points = nullptr;
    const WorldContactFeature* features = nullptr;
    uint32_t featureCount = 0;
};

struct VehicleContactInput
{
    const VehicleContactManifold* manifolds = nullptr;
    uint32_t manifoldCount = 0;
    // Per body: its vehicle entry (-1 none) and its transform (rows right, up, forward, position).
    const int16_t* bodyEntries = nullptr;
    const KoMathVPU::Matrix44* bodyTransforms = nullptr;
    uint32_t bodyCount = 0;
    // Race-car bodies and other vehicles' bodies against the static world.
    const WorldContact* raceCarWorldContacts = nullptr;
    uint32_t raceCarWorldContactCount = 0;
    const WorldContact* otherWorldContacts = nullptr;
    uint32_t otherWorldContactCount = 0;
    // Per vehicle entry: the body index of its active (main) body, -1 none.
    const int16_t* entryMainBodies = nullptr;
    // Moves a point onto the nearest of the entry's hull volumes after its four wheels; left
    // alone without one.
    void (*moveToHull)(int32_t entry, KoMathVPU::Vector4& point) = nullptr;
    // The traffic slot (0..9) of a traffic vehicle's entry, -1 none.
    int32_t (*trafficSlotOfEntry)(int32_t entry) = nullptr;
    // What the classification reads of a race car; false (the record stays unclassified) when
    // the car cannot be described.
    bool (*describeRaceCar)(int32_t car, RaceCarContactParty& out) = nullptr;
};
