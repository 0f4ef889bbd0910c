#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/text/fixed_string.h"
#include "resource/loader/resource_handle.h"

struct ControllerState;
class RaceCarRecord;
class VehicleListSet;
struct VehicleListEntry;
struct VehicleTextureEntry;

// Game logic reads the other modules only through these thin queries. Each finds the module
// through its published handle and changes nothing; a module that is not there, or a number that
// names nothing, gives the empty answer.

// What the queries read of the GameLogic module's competitor table; the module answers over its
// own records.
class CompetitorTableReader
{
public:
    static constexpr int32_t kCompetitors = 8;
    virtual bool IsActive(int32_t competitor) const = 0;
    // Of the AI kind (driven by the AI module, not a player).
    virtual bool IsAICompetitor(int32_t competitor) const = 0;
    // -1 none.
    virtual int32_t GetRaceCar(int32_t competitor) const = 0;
    virtual int32_t GetAIDriver(int32_t competitor) const = 0;
    virtual int32_t GetAIRecordId(int32_t competitor) const = 0;

protected:
    ~CompetitorTableReader() = default;
};

// The vehicle-reset planner as the AI step asks it: reset a competitor along the road.
class VehicleResetRequester
{
public:
    // Speed in miles per hour, a signed distance along the road; true when the placement can go
    // on at once.
    virtual bool ResetAlongRoad(int32_t competitor, const KoMathVPU::Vector4& position,
                                const KoMathVPU::Vector4& direction, float speed, float distance, bool trafficOption,
                                uint32_t flags) = 0;

protected:
    ~VehicleResetRequester() = default;
};

// The local player as game logic knows it: its index in the players module (-1 none) and the
// competitor table. Every query is -1 or false while there is no local player.
class LocalPlayerInfo
{
public:
    explicit LocalPlayerInfo(const CompetitorTableReader* table) : competitors(table) {}

    int32_t GetControllerIndex() const;
    int32_t GetCompetitorIndex() const;
    // -1 as well when the competitor is missing or not active.
    int32_t GetAIRecordId() const;
    int32_t GetRaceCarIndex() const;
    bool HasRaceCar() const;
    // The local player's controller record; null without a local player.
    const ControllerState* GetControllerState() const;
    bool AnyPlayerPresent() const;

    const CompetitorTableReader* competitors = nullptr;
    int32_t localPlayerIndex = -1;
};

namespace RaceCarInterface
{
bool AnyCarActive();
bool IsVehicleActive(int32_t car);
bool IsVehicleLoaded(int32_t car);
// Zero for a car that is not there.
KoMathVPU::Vector4 GetPosition(int32_t car);
KoMathVPU::Vector4 GetVelocity(int32_t car);
// The forward row of the car's current transform.
KoMathVPU::Vector4 GetOrientation(int32_t car);
KoMathVPU::Matrix44 GetTransform(int32_t car);
const RaceCarRecord* GetStateBlock(int32_t car);
uint32_t GetVehicleId(int32_t car);
uint32_t GetSecondVehicleId(int32_t car);
const VehicleListEntry* GetVehicleListEntry(int32_t car);
const VehicleListSet* GetVehicleList();
// The entry of the race-car module's vehicle-texture resource its vehicle was found at; null
// without one.
const VehicleTextureEntry* LookupCarResource(int32_t car);
// 1 for a car without colour data.
uint32_t GetColourCount(int32_t car);
uint32_t GetCurrentColour(int32_t car);
DovResource::THandle GetColourAt(int32_t car, int32_t n);
float GetToughness(int32_t car);
float GetDamageLevel(int32_t car);
// Bit 0 of the flags of the car's model in the vehicle list.
bool IsVehicleCop(int32_t car);
// Single record fields the competitors and the cutscene manager read.
bool IsWreckWarningSet(int32_t car);
bool IsInHeadlightZone(int32_t car);
bool IsControlFlagSet(int32_t car);
uint32_t GetHeadlights(int32_t car);
uint8_t GetSiren(int32_t car);
// 1 while the siren plays its second pattern.
uint8_t GetSirenPattern(int32_t car);
// The three values race-car commands 30, 31 and 32 set (0, 1, 2); 0 for any other index.
float GetCutsceneValue(int32_t car, uint32_t which);
} // namespace RaceCarInterface

namespace VehicleDynamicsInterface
{
// The car has an entry in the vehicle world.
bool IsVehiclePhysical(int32_t car);
int32_t GetTravelDirection(int32_t car);
// The vehicle-world body's speed; without an entry, the race-car entity's speed in the same unit.
float GetCarSpeed(int32_t car);
} // namespace VehicleDynamicsInterface

struct AIControls;

namespace AIInterface
{
const uint8_t* GetAIData();
// Past the data block's first word.
const uint8_t* GetAIDataHeader();
// Straight into the AI module's input block; slots outside 0..7 are ignored.
void SetDriverValue(int32_t slot, float value);
void SetDriverFlag(int32_t slot, uint8_t value);
bool IsDriverInUse(int32_t driver);
bool HasDriverControls(int32_t driver);
// The driver's control values (steering third); null for a driver that is not there.
const float* GetDriverControls(int32_t driver);
// The driver's whole control block, null for a driver that is not there.
const AIControls* GetDriverControlBlock(int32_t driver);
bool IsDriverRunning(int32_t driver);
// The driver's active behaviour is its turn-around; false for a driver that is not there.
bool IsDriverTurningAround(int32_t driver);
bool IsCompetitorDriverRunning(const CompetitorTableReader& competitors, int32_t competitor);
// These two take an AI record id: the distance is set when it is not FLT_MAX.
bool HasDistanceToCheckpoint(int32_t record);
float GetDistanceToCheckpoint(int32_t record);
// The record has a route target, and is on its route.
bool HasDriverRoute(int32_t record);
// The record's target position; false when it has none.
bool GetDriverTarget(int32_t record, KoMathVPU::Vector4& out);
bool IsDriverOnRoute(int32_t record);
// The unit direction in which the record's route leaves its current node; false without one.
bool GetRouteDirection(int32_t record, KoMathVPU::Vector4& out);
} // namespace AIInterface

namespace SystemInterface
{
// The simulation clock is stopped.
bool IsSimPaused();
const uint32_t* GetSystemStateBlock();
bool IsSystemStateTwoOrThree();
bool IsSystemStateZero();
bool IsSystemStateThree();
} // namespace SystemInterface

namespace TrafficInterface
{
// True for an inactive or AI competitor; false without an active car with a model; otherwise
// whether traffic is ready around the car.
bool IsTrafficRunningForCompetitor(const CompetitorTableReader& competitors, int32_t competitor);
} // namespace TrafficInterface

namespace TriggerInterface
{
bool IsTriggerModuleRunning();
} // namespace TriggerInterface

namespace PeripheralsInterface
{
// The first controller's action readings; null without the peripherals module.
const ControllerState* GetControllerState();
// No webcam error and the first webcam flag clear.
bool IsWebcamAvailable();
uint8_t GetWebcamFlag(uint32_t which);
uint32_t GetWebcamError();
const void* GetWebcamPicture();
} // namespace PeripheralsInterface

namespace CameraInterface
{
// The current behaviour's flag byte; false without a current behaviour.
bool GetBehaviourFlag(uint32_t player);
float GetTakTakeDuration();
// Seconds of the loaded camera list's take with that id; 0 for an unknown take or without the
// camera module.
float GetTakeDuration(uint32_t take);
} // namespace CameraInterface

// Where the pending UI values go: the page runner's named page values.
class PageValueSink
{
public:
    virtual void SetPageValue(const char* name, const char* value) = 0;

protected:
    ~PageValueSink() = default;
};

// Up to four named UI values waiting for the page that shows them.
class PendingUIValues
{
public:
    static constexpr uint32_t kEntries = 4;
    static constexpr uint32_t kTextCapacity = 17;

    explicit PendingUIValues(PageValueSink* sink) : pages(sink) {}

    // Replaces the value of the entry with that name, else appends one; false (nothing written)
    // when all four are taken.
    bool Set(const char* name, const char* value);
    // Hands the entry's value, or the default when no entry has the name, to the pages, then
    // removes the entry (the last one moves into its place).
    void Apply(const char* name, const char* defaultValue);
    uint32_t GetCount() const { return count; }

    struct Entry
    {
        FixedStringN<kTextCapacity> name;
        FixedStringN<kTextCapacity> value;
    };
    Entry entries[kEntries];
    uint32_t count = 0;
    PageValueSink* pages = nullptr;
};

// The {key, value} pairs of the UI messages on show, in the order they came.
class MessageObjectList
{
public:
    static constexpr uint32_t kPairs = 3;
    struct Pair
    {
        uint32_t key;
        uint32_t value;
    };

    // Appends unless the key is there already; false (nothing written) when all three are taken.
    bool Add(uint32_t key, uint32_t value);
    // Later pairs move down one place.
    void Remove(uint32_t key);
    // Null past the pairs held.
    const Pair* GetAt(uint32_t index) const { return index < count ? &pairs[index] : nullptr; }
    uint32_t GetCount() const { return count; }
    void Clear() { count = 0; }

    Pair pairs[kPairs] = {};
    uint32_t count = 0;
};
