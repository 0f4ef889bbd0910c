#pragma once
// What the game-logic tests set of the careers, through the real sources: a career's bounty in
// the profile, ranks in a rank list the progression reads, and gold medals (an event whose
// challenge gives its medals by position, and the profile's result of that event in first place).
#include <cstdint>
#include <vector>

#include "gamelogic/challenge_test_support.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/progression/progression_lists_test_support.h"

namespace progression_test
{
class CareerFixture
{
public:
    // The module whose careers are set (its profile attached).
    void Attach(GameLogicModule* module) { m_module = module; }

    // The career's bounty as the profile keeps it (the module's profile must be attached).
    void SetBounty(bool cop, int32_t bounty)
    {
        SaveGameInterface& profile = m_module->saveGame.profile;
        profile.SetStat(cop ? 0x43504254u : 0x52434254u, bounty);
        (cop ? profile.copBountyTotal : profile.racerBountyTotal) = bounty;
    }
    // A rank entry of that asset (with its name text); the list is laid out again with every rank
    // added so far.
    void AddRank(uint32_t asset, int32_t rank, bool cop, uint32_t name = 0)
    {
        m_ranks.push_back({asset, rank, uint8_t(cop ? 1 : 0), 0, name});
        Relist();
    }
    // A milestone definition; both lists are laid out again.
    void AddMilestone(const ListData::Milestone& milestone)
    {
        m_milestones.push_back(milestone);
        Relist();
    }
    // A lifetime driving statistic as the profile keeps it (a column of its "drivemile" row).
    void SetDriving(const char* column, uint64_t value)
    {
        ProfileQuery query("drivemile");
        query.AddUpdate(column, 0, value, kProfileSet);
        m_module->saveGame.profile.RunUpdate(query);
    }
    // A challenge instance of that number beside the medal events (the index is built again).
    void AddInstance(int32_t number)
    {
        m_instances.push_back({});
        m_instances.back().number = number;
        Rebuild();
    }
    // The event is won (gold) on that side: its challenge gives the side its medals by position
    // (the other side can meet none), and the profile holds a first place in it.
    void Gold(uint32_t event, bool cop)
    {
        challenge_test::InstanceValues* v = nullptr;
        for (challenge_test::InstanceValues& i : m_instances)
            if (uint32_t(i.number) == event)
                v = &i;
        if (v == nullptr)
        {
            m_instances.push_back({});
            v = &m_instances.back();
            v->number = int32_t(event);
            for (uint32_t& b : v->medalBusts)
                b = 1000000;
        }
        (cop ? v->copPositionMedals : v->racerPositionMedals) = 1;
        Rebuild();
        ProfileQuery query("events");
        query.AddKey("event_id", kProfileInt32, event);
        query.AddUpdate("success", kProfileBool, 1, kProfileOr);
        query.AddUpdate("position", kProfileInt8, 1, kProfileSet);
        m_module->saveGame.profile.RunUpdate(query);
    }

private:
    void Relist()
    {
        m_module->progression.lists.SetLists(m_lists.RankTable(m_ranks),
                                             m_milestones.empty() ? DovResource::THandle{} : m_lists.MilestoneTable(m_milestones));
    }
    void Rebuild()
    {
        m_module->challenges.instanceIndex.Build(m_challenges.Table(m_instances));
        m_module->challenges.state = 3;
    }

    GameLogicModule* m_module = nullptr;
    ListData m_lists;
    std::vector<ListData::Rank> m_ranks;
    std::vector<ListData::Milestone> m_milestones;
    challenge_test::ChallengeData m_challenges;
    std::vector<challenge_test::InstanceValues> m_instances;
};
} // namespace progression_test
