#include "gamelogic/active_challenge.h"

#include <cstdio>
#include <cstring>

#include <lua.hpp>

#include "core/text/bounded_print.h"
#include "flow/script/script_function_call.h"
#include "flow/script/script_host.h"
#include "flow/script/xml_reader.h"
#include "player/challenge_record.h"

// ---- Primitive registry ----------------------------------------------------------------------

namespace
{
struct RegistryEntry
{
    uint16_t category;
    uint16_t type;
};
char g_registryNames[ChallengePrimitiveRegistry::kMaxNames][ChallengePrimitiveRegistry::kMaxNameLength + 1];
uint32_t g_registryNameCount = 0;
RegistryEntry g_registryEntries[ChallengePrimitiveRegistry::kMaxEntries];
uint32_t g_registryEntryCount = 0;

// The interned name's index, added when new; -1 when too long or the table is full.
int32_t InternName(const char* name)
{
    if (name == nullptr || std::strlen(name) > ChallengePrimitiveRegistry::kMaxNameLength)
        return -1;
    for (uint32_t i = 0; i < g_registryNameCount; ++i)
        if (std::strcmp(g_registryNames[i], name) == 0)
            return int32_t(i);
    if (g_registryNameCount >= ChallengePrimitiveRegistry::kMaxNames)
        return -1;
    std::strcpy(g_registryNames[g_registryNameCount], name);
    return int32_t(g_registryNameCount++);
}
} // namespace

void ChallengePrimitiveRegistry::Clear()
{
    g_registryNameCount = 0;
    g_registryEntryCount = 0;
}

int32_t ChallengePrimitiveRegistry::Find(const char* category, const char* type)
{
    const int32_t c = InternName(category);
    const int32_t t = c >= 0 ? InternName(type) : -1;
    if (t < 0)
        return -1;
    for (uint32_t i = 0; i < g_registryEntryCount; ++i)
        if (g_registryEntries[i].category == c && g_registryEntries[i].type == t)
            return int32_t(i);
    if (g_registryEntryCount >= kMaxEntries)
        return -1;
    g_registryEntries[g_registryEntryCount] = {uint16_t(c), uint16_t(t)};
    return int32_t(g_registryEntryCount++);
}

const char* ChallengePrimitiveRegistry::GetCategory(int32_t entry)
{
    return entry >= 0 && uint32_t(entry) < g_registryEntryCount ? g_registryNames[g_registryEntries[entry].category]
                                                                 : nullptr;
}

const char* ChallengePrimitiveRegistry::GetType(int32_t entry)
{
    return entry >= 0 && uint32_t(entry) < g_registryEntryCount ? g_registryNames[g_registryEntries[entry].type]
                                                                 : nullptr;
}

uint32_t ChallengePrimitiveRegistry::GetEntryCount()
{
    return g_registryEntryCount;
}

// ---- Definition ------------------------------------------------------------------------------

namespace
{
constexpr const char* kPartElement = "Part";
constexpr const char* kPrimitiveElement = "Primitive";
constexpr const char* kNotUsedCategory = "NotUsed";
constexpr const char* kHookTable = "Challenge";

bool IsNamed(const XmlNode* node, const char* name)
{
    return node != nullptr && std::strcmp(node->name, name) == 0;
}

// The attributes that become a primitive's parameters: all but its type and the score target,
// and only with a value.
bool IsParameter(const XmlAttribute& a)
{
    return a.value[0] != '\0' && std::strcmp(a.name, "type") != 0 && std::strcmp(a.name, "score_target") != 0;
}

struct DefinitionCounts
{
    uint32_t parts = 0;
    uint32_t primitives = 0;
    uint32_t parameters = 0;
    uint64_t bytes = 0;
};

// The first pass: what the arrays will hold.
void CountPart(const XmlNode* part, DefinitionCounts& n)
{
    ++n.parts;
    for (const XmlNode* child = part->firstChild; child != nullptr; child = child->nextSibling)
    {
        if (IsNamed(child, kPartElement))
        {
            CountPart(child, n);
            continue;
        }
        ++n.primitives;
        for (const XmlAttribute* a = child->attributes; a != nullptr; a = a->next)
            if (IsParameter(*a))
            {
                ++n.parameters;
                n.bytes += std::strlen(a->name) + std::strlen(a->value) + 2;
            }
    }
}

bool IsTrue(const XmlNode* node, const char* attribute)
{
    const char* v = node->FindValue(attribute);
    return v != nullptr && std::strcmp(v, "true") == 0;
}

// Calls the hook of the "Challenge" table with the team's table and, when given, a boolean.
void CallHook(ScriptHost* host, const char* hook, const char* teamTable, const bool* flag)
{
    if (host == nullptr)
        return;
    lua_State* state = host->GetState();
    if (state == nullptr)
        return;
    const int base = lua_gettop(state);
    ScriptFunctionCall call;
    call.Begin(state, hook, kHookTable);
    if (call.isFunction != 0)
    {
        call.PushGlobal(teamTable);
        if (flag != nullptr)
            call.PushBoolean(*flag);
        call.Invoke();
    }
    lua_settop(state, base);
}
} // namespace

void ActiveChallenge::Reset()
{
    parts.clear();
    primitives.clear();
    partFlags.clear();
    params.clear();
    strings.clear();
    number = 0;
    for (uint32_t t = 0; t < kTeams; ++t)
    {
        teams[t].Reset();
        teamTableNames[t][0] = '\0';
        teamHasMembers[t] = 0;
        teamInStep[t] = 0;
        publishedFirst[t] = -1;
        publishedCount[t] = 0;
    }
    for (uint32_t s = 0; s < kSlots; ++s)
    {
        ready[s] = 0;
        takingPart[s] = 0;
        sendCounters[s] = 0;
    }
    timeLimitActive = 0;
    timeLimit = ChallengeParticipant::kNoTime;
    timeLimitPart = kNoPart;
    timeLimitDuration = kDefaultTimeLimitSeconds;
    challengeTime = 0;
}

bool ActiveChallenge::Parse(const XmlNode* root)
{
    parts.clear();
    primitives.clear();
    partFlags.clear();
    params.clear();
    strings.clear();
    if (root == nullptr)
        return false;
    DefinitionCounts n;
    for (const XmlNode* child = root->firstChild; child != nullptr; child = child->nextSibling)
        if (IsNamed(child, kPartElement))
            CountPart(child, n);
    // Every team and competitor carries the per-part and per-primitive slices in its arena.
    if (n.parts == 0 || ChallengeParticipant::ArenaBytesFor(n.parts, n.primitives) > ChallengeParticipant::kArenaBytes ||
        n.bytes > UINT32_MAX)
    {
        std::fprintf(stderr, "challenge %d: the definition has %u parts and %u primitives, which do not fit\n", number,
                     n.parts, n.primitives);
        return false;
    }
    parts.reserve(n.parts);
    partFlags.reserve(n.parts);
    primitives.reserve(n.primitives);
    params.reserve(n.parameters);
    strings.reserve(size_t(n.bytes));
    int32_t previous = -1;
    for (const XmlNode* child = root->firstChild; child != nullptr; child = child->nextSibling)
    {
        if (!IsNamed(child, kPartElement))
            continue;
        const uint32_t index = GetPartCount();
        if (!ParsePart(child, -1))
        {
            Parse(nullptr);
            return false;
        }
        if (previous >= 0)
            parts[uint32_t(previous)].nextSibling = index;
        previous = int32_t(index);
    }
    return true;
}

bool ActiveChallenge::ParsePart(const XmlNode* element, int32_t parent)
{
    const uint32_t index = GetPartCount();
    Part part;
    part.parent = parent;
    part.firstPrimitive = GetPrimitiveCount();
    uint8_t flags = 0;
    flags |= IsTrue(element, "as_team") ? kAsTeam : 0;
    flags |= IsTrue(element, "in_order") ? kInOrder : 0;
    flags |= IsTrue(element, "timed") ? kTimed : 0;
    flags |= IsTrue(element, "timeout") ? kTimeout : 0;
    flags |= IsTrue(element, "all_teams") ? kAllTeams : 0;
    parts.push_back(part);
    partFlags.push_back(flags);
    // The part's own primitives first, so that they lie together; then its children.
    for (const XmlNode* child = element->firstChild; child != nullptr; child = child->nextSibling)
    {
        if (IsNamed(child, kPartElement))
            continue;
        Primitive primitive;
        const char* category = IsNamed(child, kPrimitiveElement) ? kPrimitiveElement : kNotUsedCategory;
        if (const char* type = child->FindValue("type"))
        {
            primitive.type = ChallengePrimitiveRegistry::Find(category, type);
            if (primitive.type < 0)
                return false;
        }
        primitive.firstParameter = uint32_t(params.size());
        for (const XmlAttribute* a = child->attributes; a != nullptr; a = a->next)
        {
            if (!IsParameter(*a))
                continue;
            Parameter p{uint32_t(strings.size()), 0};
            strings.insert(strings.end(), a->name, a->name + std::strlen(a->name) + 1);
            p.valueOffset = uint32_t(strings.size());
            strings.insert(strings.end(), a->value, a->value + std::strlen(a->value) + 1);
            params.push_back(p);
            ++primitive.parameterCount;
        }
        primitives.push_back(primitive);
        ++parts[index].primitiveCount;
    }
    uint32_t lastChild = kNoLink;
    for (const XmlNode* child = element->firstChild; child != nullptr; child = child->nextSibling)
    {
        if (!IsNamed(child, kPartElement))
            continue;
        const uint32_t childIndex = GetPartCount();
        if (!ParsePart(child, int32_t(index)))
            return false;
        (lastChild != kNoLink ? parts[lastChild].nextSibling : parts[index].firstChild) = childIndex;
        lastChild = childIndex;
    }
    return true;
}

void ActiveChallenge::ResetTeam(uint32_t team)
{
    if (team >= kTeams)
        return;
    teams[team].Reset();
    if (!parts.empty())
        teams[team].SetUp(*this);
    FormatToBuffer(teamTableNames[team], kTableNameCapacity, "Challenge_%d_Team_%u", number, team);
    publishedFirst[team] = -1;
    publishedCount[team] = 0;
}

bool ActiveChallenge::Start(const XmlNode* definition, uint32_t localTeam, const StartData* startData)
{
    if (!Parse(definition))
        return false;
    for (uint32_t t = 0; t < kTeams; ++t)
        ResetTeam(t);
    if (startData != nullptr)
        for (uint32_t t = 0; t < kTeams; ++t)
        {
            ChallengeParticipant& team = teams[t];
            // A part beyond the tree is taken as finished, never as an index.
            team.part = int32_t(startData->teamParts[t] < GetPartCount() ? startData->teamParts[t] : GetPartCount());
            const uint32_t flags = GetPrimitiveCount() < StartData::kFlags ? GetPrimitiveCount() : StartData::kFlags;
            for (uint32_t i = 0; i < flags; ++i)
                team.Succeeded()[i] = startData->teamFlags[t][i] != 0 ? 1 : 0;
            if (t == localTeam)
            {
                const uint32_t times = startData->splitTimeCount < GetPartCount() ? startData->splitTimeCount
                                                                                   : GetPartCount();
                for (uint32_t i = 0; i < times && i < StartData::kFlags; ++i)
                    team.SplitTimes()[i] = startData->splitTimes[i];
            }
        }
    for (uint32_t t = 0; t < kTeams; ++t)
        if (scriptHost != nullptr && scriptHost->GetState() != nullptr)
        {
            ScriptFunctionCall tables;
            tables.state = scriptHost->GetState();
            tables.EnsureGlobalTable(teamTableNames[t]);
        }
    CallHook(scriptHost, "OnChallengeStart", teamTableNames[localTeam < kTeams ? localTeam : 0], nullptr);
    return true;
}

void ActiveChallenge::PartComplete(uint32_t team)
{
    if (team < kTeams)
        CallHook(scriptHost, "OnChallengePartComplete", teamTableNames[team], nullptr);
}

void ActiveChallenge::ClearTeamTables(uint32_t team)
{
    lua_State* L = scriptHost != nullptr ? scriptHost->GetState() : nullptr;
    if (L == nullptr)
        return;
    lua_pushnil(L);
    ScriptHost::SetGlobal(L, teamTableNames[team]);
    char name[kTableNameCapacity + 8];
    for (uint32_t i = 0; i < GetPrimitiveCount(); ++i)
    {
        FormatPrimitiveTableName(team, i, name, sizeof name);
        lua_pushnil(L);
        ScriptHost::SetGlobal(L, name);
    }
}

void ActiveChallenge::End(uint32_t team, bool flag)
{
    if (team < kTeams)
        CallHook(scriptHost, "OnChallengeEnd", teamTableNames[team], &flag);
    for (uint32_t t = 0; t < kTeams; ++t)
        ClearTeamTables(t);
    Reset();
}

void ActiveChallenge::FormatPrimitiveTableName(uint32_t team, uint32_t primitive, char* out, uint32_t capacity) const
{
    const char* name = teamTableNames[team < kTeams ? team : 0];
    ChallengeRecord::BuildIndexedName(name, uint32_t(strnlen(name, kTableNameCapacity)), primitive, out, capacity);
}

bool ActiveChallenge::PartHasFlag(uint32_t part, uint8_t mask) const
{
    for (int32_t p = int32_t(part); p > 0 && uint32_t(p) < GetPartCount(); p = parts[uint32_t(p)].parent)
        if ((partFlags[uint32_t(p)] & mask) != 0)
            return true;
    return false;
}

bool ActiveChallenge::AllPrimitivesSucceeded(uint32_t part, const ChallengeParticipant& p) const
{
    if (part >= GetPartCount() || !p.IsSetUp())
        return false;
    const Part& r = parts[part];
    for (uint32_t i = 0; i < r.primitiveCount; ++i)
        if (p.Succeeded()[r.firstPrimitive + i] == 0)
            return false;
    return true;
}
