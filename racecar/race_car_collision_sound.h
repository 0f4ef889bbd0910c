#pragma once
// The sounds of a race car's hits: which list a hit plays from, on which of the car's voice
// slots, and what the siren's wobble learns from it.
#include <cstdint>

#include "audio/vehicle_audio_values.h"
#include "core/math/vector.h"
#include "racecar/race_car_impact.h"
#include "resource/loader/resource_handle.h"

#include "audio/module/voice_pool.h"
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
    // The surface-hit layers of a car that cannot drive: up-facing, rough, scrape and crunch.
    kCarSoundSurfaceUp,
    kCarSoundSurfaceRough,
    kCarSoundScrapeLayer,
    kCarSoundCrunch,
    // The loop a car sliding along another vehicle plays, and the thump of a long fall.
    kCarSoundScrapeLoop,
    kCarSoundLongLanding,
    kCarSoundLists
};

struct MetalCarSoundLists
{
    CarSoundList lists[kCarSoundLists];
    // The crumple and tear lists the dents play from.
    MetalCarImpactSounds impact;
};

// The field names the lists are read from in the metal-car sound data, in list order, then the
// crumple and tear lists.
extern const char* const kMetalCarSoundFields[kCarSoundLists + 2];

// Reads every list the data has; a list the data lacks, or whose field is not one list, stays
// empty. False without the data.
bool ReadMetalCarSoundLists(const DovResource::THandle& data, MetalCarSoundLists& out);

// A surface's sounds for the car's own contacts with the world, as loaded.
struct CarSurfaceSounds
{
    CarSoundList impact;
    CarSoundList landing;
    CarSoundList loop;
    CarSoundList scrape;
};
static_assert(sizeof(CarSurfaceSounds) == 32);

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
    float contactKindMidpoint = 0.0f;
    // The bump threshold and the least strength a contact is heard at.
    float contactThreshold = 0.0f;
    float hitThreshold = 0.0f;
    // The looped contact sounds: pitch range, age offset and the overlap of two samples.
    float loopPitchRange = 1.0f;
    float loopAgeOffset = 0.0f;
    float loopOverlap = 0.0f;
    // A car that cannot drive starts a surface loop from this many times the usual speed.
    float wreckLoopSpeedScale = 1.0f;
    // The scrape layer's two values for the timed layer.
    float scrapeLayerTime = 0.0f;
    float scrapeLayerLevel = 0.0f;
    // The dents' thresholds and counters; lane 2 of the dent level is the time a heavy world hit
    // leaves for the timed debris layer.
    CarImpactSoundParameters impact;
    uint32_t counters[kCarSoundLists] = {};
    // The surfaces' impact, landing, loop and scrape lists rotate through these.
    uint32_t surfaceCounters[4] = {};
};

// The parameters from the record; the counters are the caller's to keep.
void BuildCarSoundParameters(const VehicleAudioValues& values, CarSoundParameters& out);

// What a hit's sounds play through.
struct CarSoundContext
{
    VoicePool* pool = nullptr;
    const MetalCarSoundLists* lists = nullptr;
    CarSoundParameters* params = nullptr;
    const CarSoundListener* listener = nullptr;
    const AudioModule* audio = nullptr;
    // The surface sounds of a surface index; null (no sound) without a lookup.
    const CarSurfaceSounds* (*findSurface)(uint32_t surfaceIndex) = nullptr;
    // Where the hits dent the car; null leaves the car undented.
    const CarImpactEnvironment* impactEnvironment = nullptr;

    const CarSurfaceSounds* Surface(uint32_t surfaceWord) const
    {
        return findSurface != nullptr ? findSurface((surfaceWord >> 8) & 0x7Fu) : nullptr;
    }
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
    // Four bits, one a wheel on the ground; each wheel's ground word.
    uint8_t wheelsOnGround = 0;
    uint32_t wheelSurfaces[4] = {};
    // The vehicle's airborne byte, and every wheel carries its second flag byte.
    uint8_t airborne = 0;
    uint8_t allWheelFlagsSet = 0;
    KoMathVPU::Vector4 bodyVelocity{};
    // The body's axes: side, up, at.
    KoMathVPU::Vector4 bodyAxes[3] = {};
    // The signed speed over the top speed (0 reversing), the top speed and the gear.
    float speedRatio = 0.0f;
    float topSpeed = 0.0f;
    int32_t gear = 0;
    // The front wheels' steering angle (radians).
    float frontSteering = 0.0f;
    // The car's own entity id, which pair keys are summed from.
    uint32_t entityId = 0;

    // The car's hit against the world, when it has one: point, closing speed, impact strength,
    // normal, contact patch and ground word.
    uint8_t hasWorldHit = 0;
    KoMathVPU::Vector4 worldHitPoint{};
    float worldHitClosingSpeed = 0.0f;
    float worldHitStrength = 0.0f;
    KoMathVPU::Vector4 worldHitNormal{};
    KoMathVPU::Vector4 worldHitPatch[2] = {};
    uint32_t worldHitSurface = 0;
    // The vehicle world keeps a last impact for the car (with its force), or the vehicle's flags
    // say it was hit; the world hit then dents.
    uint8_t hasLastImpact = 0;
    float lastImpactForce = 0.0f;
    uint8_t impactFlagged = 0;

    // What one contact gives its dent: the normal, the patch axes with their half extents in w
    // and the impact strength.
    struct ContactShape
    {
        KoMathVPU::Vector4 normal{};
        KoMathVPU::Vector4 patch[2] = {};
        float strength = 0.0f;
    };

    // The car's contacts with the other race cars.
    struct RaceCarContact
    {
        KoMathVPU::Vector4 point{};
        int32_t otherCar = -1;
        int32_t impactType = 0;
        uint32_t severity = 0;
        // The other car's last impact in the vehicle world is of kind 4.
        uint8_t otherLastImpactKind4 = 0;
        uint32_t ownEntityId = 0;
        uint32_t otherEntityId = 0;
        float closingSpeed = 0.0f;
        ContactShape shape;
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
        uint32_t ownEntityId = 0;
        uint32_t otherEntityId = 0;
        ContactShape shape;
    };
    uint32_t vehicleContactCount = 0;
    VehicleContact vehicleContacts[kMaxContacts] = {};

    bool IsNotDrivable() const { return driveState != 0 || status[0] != 0 || status[1] != 0; }
};

// What one sub-step's sounds leave for the driver: the side of the last hit that dented and the
// strength class of the hits (0 up to 10, 1 up to 25, 2 above).
struct CarSoundHits
{
    uint32_t hitSide = 0;
    uint32_t strengthClass = 0;
};
uint32_t HitStrengthClass(float strength);

// Where the race cars read a car's vehicle for its sounds: the application fills it from the
// vehicle world. Without it, or false, the car's sounds are not updated.
struct CarSoundSource
{
    bool (*getInputs)(int32_t slot, CarSoundInputs& out) = nullptr;
    const CarSurfaceSounds* (*findSurface)(uint32_t surfaceIndex) = nullptr;
    // The signed speed and the speed ratio the local car's wind follows.
    bool (*getWindSpeed)(int32_t slot, float& speed, float& ratio) = nullptr;
};
CarSoundSource& GetCarSoundSource();
