#pragma once
// Pushing extrapolated remote cars apart when their boxes overlap: the owners' games resolve
// such overlaps before their states arrive, so the copies here must too.
#include <cstdint>

#include "core/math/vector.h"

// A car's box for separation: the world matrix's orientation rows, the world-space centre of the
// local bounding box and its half extents.
struct SeparationBox
{
    KoMathVPU::Vector4 rows[3];
    KoMathVPU::Vector4 centre;
    KoMathVPU::Vector4 halfExtents;
};

// The push that moves B off A along A's right or forward axis, whichever needs less, pointing from
// A's centre towards B's; zero when they do not overlap on either axis.
KoMathVPU::Vector4 BoxSeparation(const SeparationBox& a, const SeparationBox& b);

// What the separation reads of and does to the eight race cars.
struct SeparationCars
{
    void* context = nullptr;
    // The car has an owner and a vehicle.
    bool (*isOwned)(void* context, int32_t car) = nullptr;
    // The vehicle's countdown timer is above 0.
    bool (*hasCountdown)(void* context, int32_t car) = nullptr;
    KoMathVPU::Vector4 (*mainBodyPosition)(void* context, int32_t car) = nullptr;
    SeparationBox (*box)(void* context, int32_t car) = nullptr;
    // Moves the vehicle so that its world matrix's position shifts by offset.
    void (*move)(void* context, int32_t car, const KoMathVPU::Vector4& offset) = nullptr;
};

struct CarSeparation
{
    static constexpr int32_t kCars = 8;
    static constexpr int32_t kPasses = 4;
    static constexpr float kNearSquared = 36.0f; // closer than 6 m
    static constexpr float kPushScale = 1.1f;

    uint8_t separatedNow[kCars] = {};
    uint8_t separatedLast[kCars] = {};

    // Four passes over the registered pairs; only the last pass's flags carry to the next update.
    void SeparateCars(const SeparationCars& cars, uint8_t registeredMask);
    void SeparateCarPair(const SeparationCars& cars, int32_t i, int32_t j);
    void PushApart(const SeparationCars& cars, int32_t i, int32_t j);
};
