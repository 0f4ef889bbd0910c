/*
 * Drives the selector with candidates that write their Activate and TryToLeave calls to one shared
 * log, so a single string comparison checks both which calls were made and in what order.
 * Priorities and the answer to TryToLeave are plain fields that a test changes between updates.
 */
#include "resource/binding/priority_selector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Candidate : IPriorityCandidate
{
    Candidate(std::string n, int32_t p, std::string* log) : name(std::move(n)), priority(p), log(log) {}
    int32_t GetPriority() override { return priority; }
    void Activate() override { *log += "activate " + name + ";"; }
    bool TryToLeave() override
    {
        *log += "leave? " + name + ";";
        return agrees;
    }
    std::string name;
    int32_t priority;
    std::string* log;
    bool agrees = true;
};

struct Selector : PrioritySelector
{
    IPriorityCandidate* GetCandidate(uint32_t index) override { return candidates[index]; }
    uint32_t GetCandidateCount() override { return uint32_t(candidates.size()); }
    std::vector<Candidate*> candidates;
};

TEST(PrioritySelector, OnlyAPositivePriorityIsChosen)
{
    std::string log;
    // Zero fails too, because the scan starts from a best priority of 0 and compares with a strict
    // greater-than.
    Candidate a("a", 0, &log), b("b", -1, &log);
    Selector s;
    s.candidates = {&a, &b};
    s.Update();
    s.Update();
    EXPECT_EQ(s.GetActive(), nullptr);
    EXPECT_EQ(log, "");
}

TEST(PrioritySelector, TiesKeepTheEarlierCandidate)
{
    std::string log;
    Candidate a("a", 3, &log), b("b", 5, &log), c("c", 5, &log);
    Selector s;
    s.candidates = {&a, &b, &c};
    s.Update();
    EXPECT_EQ(s.GetActive(), &b);
    s.Update(); // already active, nothing pending: nothing happens
    EXPECT_EQ(log, "activate b;");
}

TEST(PrioritySelector, SwitchesOnlyOnceTheActiveAgreesToLeave)
{
    std::string log;
    Candidate a("a", 2, &log), b("b", 1, &log);
    Selector s;
    s.candidates = {&a, &b};
    s.Update();
    ASSERT_EQ(s.GetActive(), &a);
    // With a at 0, b's priority of 1 is the only positive one left.
    a.priority = 0;
    a.agrees = false;
    s.Update();
    s.Update();
    EXPECT_EQ(s.GetActive(), &a);
    EXPECT_TRUE(s.IsSwitchPending());
    a.agrees = true;
    s.Update();
    EXPECT_EQ(s.GetActive(), &b);
    EXPECT_FALSE(s.IsSwitchPending());
    EXPECT_EQ(log, "activate a;leave? a;leave? a;leave? a;activate b;");
}

TEST(PrioritySelector, APendingSwitchBackStillAsksToLeave)
{
    std::string log;
    Candidate a("a", 2, &log), b("b", 1, &log);
    Selector s;
    s.candidates = {&a, &b};
    s.Update();
    b.priority = 3;
    a.agrees = false;
    s.Update(); // b waits
    b.priority = 1; // a is the best again, but the switch is pending
    a.agrees = true;
    // The target is not remembered while waiting: this scan picks a (2 over 1), so a leaves and is
    // activated again.
    s.Update();
    EXPECT_EQ(s.GetActive(), &a);
    EXPECT_FALSE(s.IsSwitchPending());
    EXPECT_EQ(log, "activate a;leave? a;leave? a;activate a;");
    // Reset forgets the active candidate without calling it, so the next update logs an activation
    // with no "leave?" before it.
    s.Reset();
    EXPECT_EQ(s.GetActive(), nullptr);
    s.Update();
    EXPECT_EQ(log, "activate a;leave? a;leave? a;activate a;activate a;");
}
} // namespace
