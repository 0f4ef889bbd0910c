#pragma once
// The pursuit roles' tests' world: the pursuit test world with the roles' view of the parts that
// have no code yet (crashed flags, event records, contacts, the reset planner, the road queries,
// the race results, traffic) made settable, the pursuit rule parameters laid out as a loaded
// bundle holds them, the rules switched on and a challenge with every slot taking part.
#include <cfloat>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/text/crc.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/pursuit/cop_role.h"
#include "gamelogic/pursuit/pursuit_test_world.h"
#include "gamelogic/pursuit/racer_role.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/pursuit/sequence_set_test_support.h"
#include "gamelogic/pursuit/rule_record_test_support.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"

namespace role_test
{
struct Teleport
{
    int32_t competitor;
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 direction;
    float speed;
    uint32_t trafficOption;
    uint32_t flags;
};

struct RoadAsk
{
    KoMathVPU::Vector4 from;
    KoMathVPU::Vector4 direction;
    float distance;
    uint32_t options;
};

struct FakeRoles
{
    bool crashed[8] = {};
    int32_t eventKind[8] = {};
    int32_t contact[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<std::pair<int32_t, int32_t>> drivenByAI;
    bool resetPending[8] = {};
    std::vector<Teleport> teleports;
    bool hasRoute[8] = {};
    KoMathVPU::Vector4 route[8] = {};
    bool roadFound = false;
    RoleWorld::RoadPosition road;
    std::vector<RoadAsk> roadAsks;
    int32_t finish[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    float toFinish[8] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    std::set<std::pair<int32_t, uint32_t>> touched;
    std::vector<std::pair<uint32_t, int32_t>> trafficPosts;
    bool noBust[8] = {};
    std::vector<int32_t> damageResets;
    bool roadblock = false;
    KoMathVPU::Vector4 roadblockAt{};
    int32_t roadblockOwner = -1;
    int32_t wreckCause[8] = {};
    int32_t crashKind[8] = {};
    bool hasKeptVelocity[8] = {};
    KoMathVPU::Vector4 keptVelocity[8] = {};
    struct Reset
    {
        int32_t competitor;
        KoMathVPU::Vector4 position;
        KoMathVPU::Vector4 direction;
        float first;
        float second;
        uint32_t mode;
        uint32_t flags;
    };
    std::vector<Reset> resets;
    float damage[8] = {};
    bool disabled[8] = {};
    float lifetime = 0.0f;
    struct TrackedHit
    {
        int32_t victimCar, attackerCar;
        uint32_t level;
    };
    std::vector<TrackedHit> trackedHits;
};

inline FakeRoles& Roles()
{
    static FakeRoles world;
    return world;
}

inline bool InRange(int32_t c)
{
    return c >= 0 && c < 8;
}

inline RoleWorld::Links FakeRoleLinks()
{
    RoleWorld::Links l;
    l.isCarCrashed = [](int32_t car) { return InRange(car) && Roles().crashed[car]; };
    l.getCurrentEventKind = [](int32_t car) { return InRange(car) ? Roles().eventKind[car] : 0; };
    l.findCarInContact = [](int32_t car) { return InRange(car) ? Roles().contact[car] : -1; };
    l.postDrivenByAI = [](int32_t car, uint8_t flag) { Roles().drivenByAI.push_back({car, flag}); };
    l.isResetPending = [](int32_t c) { return InRange(c) && Roles().resetPending[c]; };
    l.teleportVehicle = [](int32_t c, const KoMathVPU::Vector4& p, const KoMathVPU::Vector4& d, float speed,
                           uint32_t traffic, uint32_t flags)
    { Roles().teleports.push_back({c, p, d, speed, traffic, flags}); };
    l.getCompetitorRouteDirection = [](int32_t c, KoMathVPU::Vector4& out)
    {
        if (!InRange(c) || !Roles().hasRoute[c])
            return false;
        out = Roles().route[c];
        return true;
    };
    l.getPositionAlongRoute = [](const KoMathVPU::Vector4& from, const KoMathVPU::Vector4& direction, float distance,
                                 uint32_t options, RoleWorld::RoadPosition& out)
    {
        Roles().roadAsks.push_back({from, direction, distance, options});
        if (Roles().roadFound)
            out = Roles().road;
        return Roles().roadFound;
    };
    l.getFinishPosition = [](int32_t c) { return InRange(c) ? Roles().finish[c] : -1; };
    l.getDistanceToFinish = [](int32_t c) { return InRange(c) ? Roles().toFinish[c] : FLT_MAX; };
    l.isTrafficTouched = [](int32_t c, uint32_t v) { return Roles().touched.count({c, v}) != 0; };
    l.postTrafficTouched = [](uint32_t v, int32_t c)
    {
        Roles().trafficPosts.push_back({v, c});
        Roles().touched.insert({c, v});
    };
    l.isNoBustCar = [](int32_t car) { return InRange(car) && Roles().noBust[car]; };
    l.resetCarDamage = [](int32_t car) { Roles().damageResets.push_back(car); };
    l.findLiveRoadblock = [](KoMathVPU::Vector4& p, int32_t& owner)
    {
        p = Roles().roadblockAt;
        owner = Roles().roadblockOwner;
        return Roles().roadblock;
    };
    l.getWreckCause = [](int32_t car) { return InRange(car) ? Roles().wreckCause[car] : 0; };
    l.getCrashKind = [](int32_t car) { return InRange(car) ? Roles().crashKind[car] : 0; };
    l.getKeptVelocity = [](int32_t car, KoMathVPU::Vector4& out)
    {
        if (!InRange(car) || !Roles().hasKeptVelocity[car])
            return false;
        out = Roles().keptVelocity[car];
        return true;
    };
    l.resetAlongRoad = [](int32_t c, const KoMathVPU::Vector4& p, const KoMathVPU::Vector4& d, float first,
                          float second, uint32_t mode, uint32_t flags)
    { Roles().resets.push_back({c, p, d, first, second, mode, flags}); };
    l.getCarDamage = [](int32_t car) { return InRange(car) ? Roles().damage[car] : 0.0f; };
    l.isCarDisabled = [](int32_t car) { return InRange(car) && Roles().disabled[car]; };
    l.getWeaponLifetime = [](uint32_t, int32_t) { return Roles().lifetime; };
    l.postTrackedHit = [](int32_t victim, int32_t attacker, uint32_t level)
    { Roles().trackedHits.push_back({victim, attacker, level}); };
    return l;
}

// The tuning the scenarios run with.
struct Tuning
{
    int32_t radius = 100;
    float spottingTime = 1.0f;
    float spottingRange = 50.0f;
    float reacquireRange = 80.0f;
    float reacquireTime = 0.5f;
    float escapeTime = 2.0f;
    float bustSpeed = 20.0f;
    float contactCountdown = 1.0f;
    float bustRadius = 15.0f;
};

class RoleWorldTest : public pursuit_test::PursuitWorldTest
{
protected:
    void SetUp() override
    {
        PursuitWorldTest::SetUp();
        // The messages the roles and the weapon events push: the roles' own, and the weapon
        // data's HUD messages (100 x type + offset, the second record's 500 above).
        feedback = std::make_unique<FeedbackTestMessages>(*module);
        for (uint32_t id : {LocalCopRole::kMessageFastTarget, LocalCopRole::kMessageTarget, LocalCopRole::kMessageTargetLeftRange,
                            LocalCopRole::kMessageTargetOutOfRange, LocalCopRole::kMessageCooldownCancelled,
                            LocalCopRole::kMessageEscaped, LocalRacerRole::kMessageCooldown, LocalRacerRole::kMessageCooldownKept,
                            LocalRacerRole::kMessageCooldownCancelled})
            feedback->Define(id, u"{racer}{speed}{score}{cop}");
        feedback->DefineRange(1, 1599);
        feedback->Define({618578, 222074});
        // The sequences busts and crashes play: the set's and the two fixed crash sequences.
        sequence_test::SequenceSetData::DefineAll(*feedback);
        feedback->Define({697110, 697135});
        Roles() = FakeRoles();
        RoleWorld::GetLinks() = FakeRoleLinks();
        // 60 steps of exactly 1/64 s keep the timers free of rounding.
        clock().step = 1.0f / 64.0f;
        WriteTuning(Tuning());
        // Busts play sequences of a loaded set.
        sequences.InstallInto(busting());
        pursuit().SetPursuitRulesEnabled(true);
        RunChallenge(1, 0xFF);
        ManagerCallLog::Clear();
    }
    void TearDown() override
    {
        feedback.reset();
        // The roles go while the module is still there.
        for (int32_t c = 0; c < 8; ++c)
            if (pursuit().roles[c] != nullptr)
                pursuit().RemoveCompetitor(c);
        pursuit().ruleParameters = DovResource::THandle();
        busting().sequenceSet = DovResource::THandle();
        RoleWorld::ResetLinks();
        PursuitWorldTest::TearDown();
    }

    // The pursuit rule parameters by their hashes, and "PursuitRadius" by name, which a new
    // pursuit record takes.
    void WriteTuning(const Tuning& t)
    {
        const VastrelFieldRecord records[] = {
            {0x46F2153B, 0, 1, 0, 4},  {0x1B8FAEE9, 1, 1, 4, 4},  {0x3A5E6EB4, 1, 1, 8, 4},
            {0xD3E70CE2, 1, 1, 12, 4}, {0x59D3A994, 1, 1, 16, 4}, {0x2ECB5FCB, 1, 1, 20, 4},
            {0x964104F0, 1, 1, 24, 4}, {0xFD988C6F, 1, 1, 28, 4}, {0x838B1B46, 1, 1, 32, 4},
            {StringCrc32("PursuitRadius"), 0, 1, 0, 4},
        };
        uint8_t* data = rule_record_test::InstallRuleRecord(memory, pursuit(), records);
        const float reals[8] = {t.spottingTime,  t.spottingRange, t.reacquireRange,   t.reacquireTime,
                                t.escapeTime,    t.bustSpeed,     t.contactCountdown, t.bustRadius};
        std::memcpy(data, &t.radius, 4);
        std::memcpy(data + 4, reals, sizeof reals);
    }

    // One frame in the mode manager's order: the frame's busts cleared, the busting manager, then
    // the pursuit manager (which refreshes and updates the roles); the clock moves on.
    void Step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            busting().ClearFrameBusts();
            busting().Update();
            pursuit().Update();
            clock().timeUs += uint64_t(clock().StepMicroseconds());
        }
    }
    // Car c at x along the z = 0 line, heading +z, at that signed speed in miles per hour.
    static void Drive(int32_t car, float x, float z = 0.0f, float mph = 0.0f)
    {
        PlaceCar(car, x, 0.0f, z, 0.0f, KoMathVPU::Vector4{0.0f, 0.0f, mph * 0.44704f, 0.0f});
    }
    template <class Role> Role* RoleOf(int32_t c) { return dynamic_cast<Role*>(pursuit().roles[c]); }
    CopRole* CopOf(int32_t c) { return RoleOf<CopRole>(c); }
    RacerRole* RacerOf(int32_t c) { return RoleOf<RacerRole>(c); }
    // The logged operations of a manager, in order, each as "operation value".
    static std::vector<std::string> Log(const char* manager, const char* operation = nullptr)
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
        {
            const ManagerCallLog::Entry& e = ManagerCallLog::GetEntry(i);
            if (std::string(e.manager) == manager && (operation == nullptr || std::string(e.operation) == operation))
                out.push_back(std::string(e.operation) + " " + std::to_string(e.argument));
        }
        return out;
    }
    // The bounty reasons granted to competitor c, in order.
    static std::vector<uint32_t> Bounties(int32_t c)
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
        {
            const ManagerCallLog::Entry& e = ManagerCallLog::GetEntry(i);
            if (std::string(e.manager) == "Roles" && std::string(e.operation) == "Bounty" &&
                int32_t(e.argument >> 32) == c)
                out.push_back(uint32_t(e.argument));
        }
        return out;
    }
    // The speech events played, as {event, speaker, other}.
    static std::vector<std::vector<int64_t>> Speeches()
    {
        std::vector<std::vector<int64_t>> out;
        for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
        {
            const ManagerCallLog::Entry& e = ManagerCallLog::GetEntry(i);
            if (std::string(e.manager) == "Roles" && std::string(e.operation) == "Speech")
                out.push_back({int64_t(e.argument >> 16), int64_t((e.argument >> 8) & 0xFF), int64_t(e.argument & 0xFF)});
        }
        return out;
    }
    // The definitions in the HUD queue, in order.
    std::vector<uint32_t> Hud() const { return feedback->Ids("Hud"); }
    const UIMessage* HudMessage(uint32_t definition) const
    {
        const UIMessageQueue& q = feedback->Queue("Hud");
        for (uint32_t i = 0; i < q.Count(); ++i)
            if (q.At(i)->definitionId == definition)
                return q.At(i);
        return nullptr;
    }
    // The pursuit ends the roles heard, as "who>other:reason".
    static std::vector<std::string> Ends()
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
        {
            const ManagerCallLog::Entry& e = ManagerCallLog::GetEntry(i);
            if (std::string(e.manager) == "Roles" && std::string(e.operation) == "OnPursuitEnded")
                out.push_back(std::to_string(e.argument >> 40) + ">" + std::to_string((e.argument >> 32) & 0xFF) + ":" +
                              std::to_string(int32_t(uint32_t(e.argument))));
        }
        return out;
    }

    loader_test::LowBlock memory{1u << 16};
    sequence_test::SequenceSetData sequences;
    std::unique_ptr<FeedbackTestMessages> feedback;
};
} // namespace role_test
