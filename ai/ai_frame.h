#pragma once
#include <cstdint>

#include "core/math/shake_random.h"
#include "core/math/vector.h"

class AIController;
class AIModule;

// The AI's random source: a 64-bit linear congruential generator behind a ring of eight ready
// floats in [1, 2). A draw steps the state and makes its float from the new state's high word.
struct AIRandom
{
    static constexpr uint32_t kRing = 8;
    static constexpr uint64_t kMultiplier = ShakeRandom::kMultiplier;
    // The fixed seed of every frame context: the same eight numbers each frame.
    static constexpr uint64_t kFrameSeed = ShakeRandom::kDefaultSeed;
    // The module's own source is seeded from the local file time by these.
    static constexpr uint64_t kTimeMultiplier = 0x685F98A2018FAA09ull;
    static constexpr uint64_t kTimeIncrement = 0x5851F42D4C957F2Eull;

    float ring[kRing] = {};
    uint64_t state = 0;
    uint32_t index = 0;

    float Draw()
    {
        state = state * kMultiplier + 1;
        return ShakeRandom::MakeFloat(uint32_t(state >> 32));
    }
    // State = seed, the ring refilled by eight draws, the index back at 0.
    void Seed(uint64_t seed)
    {
        state = seed;
        for (float& v : ring)
            v = Draw();
        index = 0;
    }
    void SeedFromFileTime(uint64_t fileTime) { Seed(fileTime * kTimeMultiplier + kTimeIncrement); }
    // The entry at the index, replaced by a fresh draw; the index moves on.
    float Next()
    {
        const float v = ring[index];
        ring[index] = Draw();
        index = (index + 1) % kRing;
        return v;
    }
};

// Forward x and z normalised in the ground plane; (0, 0) for a forward axis straight up or down.
void AIFlatHeading(const KoMathVPU::Vector4& forward, float out[2]);

// Something a driver may have to avoid this frame: a race car, a traffic vehicle or a placed
// weapon object.
struct AIObstacleCandidate
{
    static constexpr int32_t kWeaponObject = 8;
    static constexpr int32_t kTrafficVehicle = 9;

    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 forward;
    KoMathVPU::Vector4 velocity;
    float flatHeading[2];
    float size;
    // In percent: drivers whose awareness is below it do not see the candidate.
    float threshold;
    // Competitor 0..7 of a race car, else one of the two kinds above.
    int32_t kind;

    bool IsRaceCar() const { return kind >= 0 && kind < kWeaponObject; }
    // The competitor the candidate belongs to, -1 for anything but a race car.
    int32_t Competitor() const { return kind > 7 ? -1 : kind; }
};

// One competitor slot's car as the AI saw it this frame.
struct AICarSnapshot : AIObstacleCandidate
{
    static constexpr uint32_t kInContact = 0x1;
    static constexpr uint32_t kHitByEmp = 0x2;
    static constexpr uint32_t kWeaponsTest = 0x4;
    static constexpr uint32_t kCanBoost = 0x8;
    static constexpr uint32_t kCop = 0x10;
    static constexpr uint32_t kHasVehicle = 0x20;
    static constexpr uint32_t kVehicleWord = 0x40;
    static constexpr uint32_t kEntryState4 = 0x100;
    static constexpr uint32_t kVehicleByte = 0x200;
    static constexpr uint32_t kBoosting = 0x400;
    static constexpr uint32_t kWeaponTypes = 11;
    static constexpr float kDefaultTopSpeedMph = 200.0f;

    int32_t competitor;
    float vehicleValue;
    float nitrous;
    float topSpeed;
    float raceCarValue;
    float raceProgress;
    uint32_t flags;
    uint64_t weaponsReady;
    uint64_t weaponsActive;
};

// The frame's shared candidate list and the cursors that build and filter it. Built once per
// running frame on the update's stack; every controller then filters the same list.
struct AIFrameContext
{
    static constexpr uint32_t kCandidates = 200;
    static constexpr float kBuildAwareness = 101.0f;
    static constexpr uint32_t kRaceCars = 0;
    static constexpr uint32_t kTraffic = 1;
    static constexpr uint32_t kWeaponObjects = 2;
    static constexpr uint32_t kTrafficRecords = 409;
    static constexpr uint32_t kPlacedFirst = 350;
    static constexpr uint32_t kPlacedEnd = 385;

    // Awareness 101, no own competitor, non-cars included, the ring from the fixed seed.
    AIFrameContext();

    // The next candidate in gathering order; false when there is none left.
    bool Gather(const AIModule& module, AIObstacleCandidate& out);
    // Gathers up to 200 candidates and marks the list built.
    void Build(const AIModule& module);
    // The threshold a candidate reseeded with `seed` gets: (r - 1) x 100.
    float ThresholdFor(uint64_t seed);

    // Filtering for one controller: back before the first candidate, with the controller's
    // competitor, awareness and avoid-traffic byte.
    void BeginFilter(const AIController& controller);
    // The next candidate the controller sees, null at the end of the list.
    const AIObstacleCandidate* NextObstacle();
    void ResetCursor() { listCursor = -1; }

    AIRandom random;
    int32_t currentCompetitor = -1;
    int32_t ownCompetitor = -1;
    uint32_t trafficCursor = 0;
    int32_t objectCursor = 0;
    float awareness = kBuildAwareness;
    float currentThreshold = 0.0f;
    uint32_t phase = kRaceCars;
    uint8_t includeNonCars = 1;
    AIObstacleCandidate candidates[kCandidates];
    uint32_t count = 0;
    uint32_t capacity = kCandidates;
    int32_t listCursor = -1;
    uint8_t listBuilt = 0;

private:
    bool GatherRaceCar(const AIModule& module, AIObstacleCandidate& out);
    bool GatherTraffic(const AIModule& module, AIObstacleCandidate& out);
    bool GatherWeaponObject(const AIModule& module, AIObstacleCandidate& out);
};
