#pragma once
// The sounds of a race car's hits: which list a hit plays from, on which of the car's voice
// slots, and what the siren's wobble learns from it.
#include <cstdint>

#include "core/math/vector.h"
#include "racecar/race_car_impact.h"

class VoicePool;
class AudioModule;

// The lists of the metal-car sound data the hits play from.
enum CarSoundListId : uint32_t
{
    kCarSoundFrontLight = 0, // A1
    kCarSoundFrontMedium,    // A2
    kCarSoundFrontHeavy,     // A3
    kCarSoundSideLight,      // B1
    kCarSoundSideMedium,     // B2
    kCarSoundBackLight,      // C1
    kCarSoundBackMedium,     // C2
    kCarSoundDebris1,
    kCarSoundDebris2,
    kCarSoundDebris3,
    kCarSoundDebris4,
    kCarSoundBump,
    kCarSoundBumpShort,
    kCarSoundLists
};

struct MetalCarSoundLists
{
    CarSoundList lists[kCarSoundLists];
};

// The sound categories whose listener words a sound plays with.
enum CarSoundCategory : uint32_t
{
    kCarSoundCategoryBump = 0,
    kCarSoundCategoryImpact,
    kCarSoundCategoryDebris1,
    kCarSoundCategoryDebris2,
    kCarSoundCategoryDebris3,
    kCarSoundCategoryDebris4,
    kCarSoundCategoryLanding,
    kCarSoundCategorySurfaceLoop,
    kCarSoundCategoryScrape,
    kCarSoundCategoryCrumple,
    kCarSoundCategoryTear,
    kCarSoundCategories
};

// One pair of words per category.
struct CarSoundListener
{
    uint32_t words[kCarSoundCategories][2] = {};
};

// The thresholds of this sub-step and one rotation counter per list.
struct CarSoundParameters
{
    // Below the first a contact is light, below the second medium, else heavy.
    float contactKindThreshold[2] = {};
    // The bump threshold and the least strength a contact is heard at.
    float contactThreshold = 0.0f;
    float hitThreshold = 0.0f;
    // Lane 2 is the level a heavy world hit leaves for the timed debris layer.
    KoMathVPU::Vector4 dentLevel{};
    uint32_t counters[kCarSoundLists] = {};
};

// What a hit's sounds play through.
struct CarSoundContext
{
    VoicePool* pool = nullptr;
    const MetalCarSoundLists* lists = nullptr;
    CarSoundParameters* params = nullptr;
    const CarSoundListener* listener = nullptr;
    const AudioModule* audio = nullptr;
};

// The contact's classes: nothing heard, a traffic vehicle, a race car.
enum CarContactClass : uint32_t
{
    kCarContactNone = 0,
    kCarContactTraffic = 1,
    kCarContactRaceCar = 2,
};

// What a vehicle-table contact tells its sound about the other entity.
struct CarContactPartner
{
    enum Kind : uint8_t
    {
        kOther = 0,
        kTraffic,
        kRaceCar,
    };
    Kind kind = kOther;
    // Traffic: the first state byte (bit 1 counts) and the second.
    uint8_t trafficState[2] = {};
    // Any other entity: the debris count of its game-logic record; 0 when game logic lacks it.
    int32_t debrisCount = 0;
};

// What the vehicle world reports of one race car for its sounds this sub-step.
struct CarSoundInputs
{
    static constexpr uint32_t kMaxContacts = 10;

    // Drive state 0 and both status bytes clear: the car can drive.
    uint32_t driveState = 0;
    uint8_t status[2] = {};
    // Four bits, one a wheel on the ground.
    uint8_t wheelsOnGround = 0;
    KoMathVPU::Vector4 bodyVelocity{};
    // The body's axes: side, up, at.
    KoMathVPU::Vector4 bodyAxes[3] = {};

    // The car's hit against the world, when it has one.
    uint8_t hasWorldHit = 0;
    KoMathVPU::Vector4 worldHitPoint{};
    float worldHitClosingSpeed = 0.0f;

    // The car's contacts with the other race cars.
    struct RaceCarContact
    {
        KoMathVPU::Vector4 point{};
        int32_t otherCar = -1;
        int32_t impactType = 0;
        uint32_t severity = 0;
        // The other car's last impact in the vehicle world is of kind 4.
        uint8_t otherLastImpactKind4 = 0;
    };
    uint32_t raceCarContactCount = 0;
    RaceCarContact raceCarContacts[kMaxContacts] = {};
    uint8_t nearbyOpponentAboutToBeWrecked = 0;

    // The car's contacts of the vehicle table.
    struct VehicleContact
    {
        KoMathVPU::Vector4 point{};
        float closingSpeed = 0.0f;
        CarContactPartner partner;
    };
    uint32_t vehicleContactCount = 0;
    VehicleContact vehicleContacts[kMaxContacts] = {};

    bool IsNotDrivable() const { return driveState != 0 || status[0] != 0 || status[1] != 0; }
};
