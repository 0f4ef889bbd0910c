#pragma once
// The running challenge: its definition parsed into a tree of parts, each with its primitives and
// their parameters, the eight teams' progress and script tables, and the time limit. The script
// hooks "OnChallengeStart", "OnChallengePartComplete" and "OnChallengeEnd" of the script table
// "Challenge" are called from here.
#include <cstdint>
#include <vector>

#include "gamelogic/challenge_participant.h"

class ScriptHost;
class CompetitorsManager;
struct XmlNode;

// The program-wide registry of primitive types: (category, type name) pairs over a table of
// interned names. Both tables are bounded; a name too long or a full table is refused.
namespace ChallengePrimitiveRegistry
{
inline constexpr uint32_t kMaxEntries = 256;
inline constexpr uint32_t kMaxNames = 256;
inline constexpr uint32_t kMaxNameLength = 35;
void Clear();
// The entry of the pair, added when new; -1 when a name is too long or a table is full.
int32_t Find(const char* category, const char* type);
const char* GetCategory(int32_t entry);
const char* GetType(int32_t entry);
uint32_t GetEntryCount();
} // namespace ChallengePrimitiveRegistry

class ActiveChallenge
{
public:
    static constexpr uint32_t kTeams = 8;
    static constexpr uint32_t kSlots = 8;
    static constexpr uint32_t kTableNameCapacity = 32;
    static constexpr float kDefaultTimeLimitSeconds = 30.0f;
    static constexpr int32_t kNoPart = -2;
    static constexpr uint32_t kNoLink = 0;
    // The part flags.
    enum PartFlag : uint8_t
    {
        kAsTeam = 1,
        kInOrder = 2,
        kTimed = 4,
        kAllTeams = 8,
        kTimeout = 16,
    };

    // The link and count fields are wider than the bytes a definition once had room for, so a
    // large definition cannot wrap them.
    struct Part
    {
        uint32_t nextSibling = kNoLink;
        uint32_t firstChild = kNoLink;
        uint32_t firstPrimitive = 0;
        uint32_t primitiveCount = 0;
        // Found from the links when parsed; -1 for the root.
        int32_t parent = -1;
    };
    struct Primitive
    {
        uint32_t word = 1;
        uint32_t firstParameter = 0;
        uint32_t parameterCount = 0;
        // The registry entry of its type; -1 without one.
        int32_t type = -1;
    };
    struct Parameter
    {
        uint32_t nameOffset;
        uint32_t valueOffset;
    };

    // Empty: no parts, teams reset, time limit unset with its default duration.
    void Reset();
    // The definition's tree into the arrays, replacing what they held: the "Part" elements
    // under the root in depth-first document order, their flags and their "Primitive" children.
    // False, with the arrays emptied, when the definition holds no part, a primitive type is
    // refused by the registry, or the parts and primitives would not fit a participant's arena.
    bool Parse(const XmlNode* root);

    // The name "Challenge_%d_Team_%d" again and the team's record reset.
    void ResetTeam(uint32_t team);
    // Parse, the teams reset, the start data's parts and flags applied, a global table per team,
    // then "OnChallengeStart" with the local team's table. False when the definition is refused.
    struct StartData;
    bool Start(const XmlNode* definition, uint32_t localTeam, const StartData* startData);
    void PartComplete(uint32_t team);
    // "OnChallengeEnd" (the team's table, the flag), then every team and primitive table is set
    // to nil and the challenge emptied.
    void End(uint32_t team, bool flag);

    // The part or one of its ancestors has a flag of the mask; the root never.
    bool PartHasFlag(uint32_t part, uint8_t mask) const;
    bool AllPrimitivesSucceeded(uint32_t part, const ChallengeParticipant& p) const;
    uint32_t GetPartCount() const { return uint32_t(parts.size()); }
    uint32_t GetPrimitiveCount() const { return uint32_t(primitives.size()); }
    const char* GetParameterName(uint32_t parameter) const { return strings.data() + params[parameter].nameOffset; }
    const char* GetParameterValue(uint32_t parameter) const
    {
        return strings.data() + params[parameter].valueOffset;
    }
    // The table of a team's primitive: the team's table name, '_' and three digits.
    void FormatPrimitiveTableName(uint32_t team, uint32_t primitive, char* out, uint32_t capacity) const;
    const char* GetTeamTableName(uint32_t team) const { return teamTableNames[team]; }

    // The start data of a mid-game join: per team the current part and its primitive flags, and
    // the local team's split times.
    struct StartData
    {
        static constexpr uint32_t kFlags = 64;
        uint32_t teamParts[kTeams] = {};
        uint8_t teamFlags[kTeams][kFlags] = {};
        uint32_t splitTimeCount = 0;
        int64_t splitTimes[kFlags] = {};
    };

    ScriptHost* scriptHost = nullptr;
    CompetitorsManager* competitors = nullptr;
    int32_t number = 0;
    std::vector<Part> parts;
    std::vector<Primitive> primitives;
    std::vector<uint8_t> partFlags;
    std::vector<Parameter> params;
    std::vector<char> strings;
    ChallengeParticipant teams[kTeams];
    char teamTableNames[kTeams][kTableNameCapacity] = {};
    uint8_t teamHasMembers[kTeams] = {};
    uint8_t teamInStep[kTeams] = {};
    uint8_t ready[kSlots] = {};
    uint8_t takingPart[kSlots] = {};
    // The primitive range whose tables each team has published: first and count, -1 none.
    int32_t publishedFirst[kTeams] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t publishedCount[kTeams] = {};
    uint8_t timeLimitActive = 0;
    int64_t timeLimit = ChallengeParticipant::kNoTime;
    int32_t timeLimitPart = kNoPart;
    float timeLimitDuration = kDefaultTimeLimitSeconds;
    uint32_t sendCounters[kSlots] = {};
    int64_t challengeTime = 0;

private:
    bool ParsePart(const XmlNode* element, int32_t parent);
    void ClearTeamTables(uint32_t team);
};
