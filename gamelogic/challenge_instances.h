#pragma once
// The table of challenge instances the instances bundle holds, the index by challenge number, and
// the fields of one instance that the challenges read by name.
#include <cstdint>
#include <vector>

#include "platform/ptr32.h"
#include "resource/loader/resource_handle.h"
#include "resource/vastrel_definition.h"

// The loaded table: a count, then per instance its challenge number and its record.
struct ChallengeInstanceTableEntry
{
    int32_t number;
    Ptr32<VastrelInstance> instance;
};
static_assert(sizeof(ChallengeInstanceTableEntry) == 8);
struct ChallengeInstanceTableHeader
{
    uint32_t count;
};
static_assert(sizeof(ChallengeInstanceTableHeader) == 4);

// One challenge instance: its number and its record; empty (no record) when none.
struct ChallengeInstance
{
    int32_t number = 0;
    const VastrelInstance* record = nullptr;

    bool IsEmpty() const { return record == nullptr; }
    // The checkpoints of the event's route: their count and the id of checkpoint n (0 past the
    // list), the first and the last, and the road each lies on.
    uint32_t GetCheckpointCount() const;
    uint32_t GetCheckpointId(uint32_t n) const;
    uint32_t GetFirstCheckpointId() const { return GetCheckpointId(0); }
    uint32_t GetLastCheckpointId() const;
    uint32_t GetCheckpointRoad(uint32_t n) const;
    uint32_t GetFirstCheckpointRoad() const { return GetCheckpointRoad(0); }
};

// The instance fields, by the names the data gives them.
namespace ChallengeInstanceFields
{
// The route's checkpoint ids, the roads they lie on (one per checkpoint), the weather icons, and
// the definition an instance takes its unset values from.
inline constexpr uint32_t kCheckpointsField = 0x67DEA92A;
inline constexpr uint32_t kWeatherIconsField = 0x0194DACF;
inline constexpr const char* kRoadField = "Road";
inline constexpr const char* kParentField = "Parent";
// The definition's resource number in the definitions bundle.
uint32_t GetDefinitionNumber(const ChallengeInstance& instance);
uint32_t GetAIRacerCount(const ChallengeInstance& instance);
uint32_t GetAICopCount(const ChallengeInstance& instance);
bool IsTeamChallenge(const ChallengeInstance& instance);
// The offline or online car; when the instance's is 0, its parent definition's (0 when that names
// none either).
uint32_t GetCar(const ChallengeInstance& instance, bool online);
// The word of that field, or its parent definition's when the instance's is 0.
uint32_t GetWordOrParent(const ChallengeInstance& instance, const char* field);
// The loading-screen layout (that of an event with a time to beat, or the plain one), the outro
// screen and the event's route, each the instance's own or else its parent definition's.
inline constexpr const char* kLoadingScreenField = "LoadingScreen";
inline constexpr const char* kTimedLoadingScreenField = "TimedLoadingScreen";
inline constexpr const char* kOutroScreenField = "OutroScreen";
inline constexpr const char* kRouteField = "Route";
uint32_t GetLoadingScreen(const ChallengeInstance& instance, bool timed);
uint32_t GetOutroScreen(const ChallengeInstance& instance);
uint32_t GetRoute(const ChallengeInstance& instance);
// The position medals of the racers' and of the cops' side.
bool HasPositionMedals(const ChallengeInstance& instance, bool cop);

// One medal record: gold, silver, bronze.
struct Medal
{
    float timeSeconds = 0.0f;
    uint32_t position = 0;
    uint32_t busts = 0;
    uint32_t maxDamage = 0;
    uint32_t bounty = 0;
};
inline constexpr uint32_t kMedals = 3;
// False for an index past the instance's medal records.
bool GetMedal(const ChallengeInstance& instance, uint32_t index, Medal& out);
uint32_t GetMedalCount(const ChallengeInstance& instance);
inline constexpr uint32_t kRaceBounties = 8;
// The finish-position bounty of position index i (0 first).
uint32_t GetRaceBounty(const ChallengeInstance& instance, uint32_t index);
// The name, description and results title text ids.
uint32_t GetName(const ChallengeInstance& instance);
uint32_t GetDescription(const ChallengeInstance& instance);
uint32_t GetResultsTitle(const ChallengeInstance& instance);
// The loading-screen layout the definition names for the cop side or for the racer side
// ("CopLoadingLayout", "RacerLoadingLayout"); 0 for none.
uint32_t GetLoadingLayout(const ChallengeInstance& instance, bool cop);
// The online board the event's result goes to for the cop side or for the racer side
// ("CopBoardId", "RacerBoardId"): the instance's own, else its parent definition's; 0 for none.
uint32_t GetBoardId(const ChallengeInstance& instance, bool cop);
// The event's type field ("Type"): 1 for a timed-road event.
uint32_t GetType(const ChallengeInstance& instance);
// The start time of day in hours.
float GetTimeOfDay(const ChallengeInstance& instance);
uint32_t GetCheckpointCount(const ChallengeInstance& instance);
// The start position ids of the route's first part, one per grid slot 0..7. The route lists its
// parts by their checkpoint ids, so the first part's start positions sit on the instance.
inline constexpr uint32_t kGridStartSlots = 8;
inline constexpr uint32_t kStartPositionFields[kGridStartSlots] = {0x262F2069, 0x262F206A, 0x262F206B, 0x262F206C,
                                                                   0x262F206D, 0x262F206E, 0x262F206F, 0x262F2060};
// 0 for a slot outside 0..7 or a record without the field.
uint32_t GetStartPositionId(const ChallengeInstance& instance, uint32_t gridSlot);
uint32_t GetWeatherCount(const ChallengeInstance& instance);
// The weather icon's text id; 0 past the list.
uint32_t GetWeather(const ChallengeInstance& instance, uint32_t index);
} // namespace ChallengeInstanceFields

// (number, slot) pairs sorted by number; a later instance of a number takes its slot.
class ChallengeInstanceIndex
{
public:
    struct Entry
    {
        int32_t number;
        uint32_t slot;
    };

    void Clear() { m_entries.clear(); }
    // Every instance of the table, read only within the handle's bytes; false when the table is
    // cut short (what was read is kept).
    bool Build(const DovResource::THandle& table);
    // The instance of the number; empty when not indexed.
    ChallengeInstance Find(int32_t number) const;
    uint32_t GetCount() const { return uint32_t(m_entries.size()); }
    const Entry& GetEntry(uint32_t i) const { return m_entries[i]; }

private:
    // Grows to max(n + n/2, n + 1, 16) entries when full.
    void Append(const Entry& entry);

    std::vector<Entry> m_entries;
    const ChallengeInstanceTableEntry* m_table = nullptr;
    uint32_t m_tableCount = 0;
};
