/*
 * Drives the three trigger kinds and the animation groups frame by frame against a sample object
 * whose fields the tests change. The fixture owns the pool, the watcher and the groups, builds
 * animators in fixed storage and steps them with 100 ms frames. A frame samples the watcher first
 * and then runs the animators, so a changed field is seen in the same frame. Tests that call
 * Test() directly update the watcher themselves, which lets them place window resets exactly.
 */
#include "ui/runtime/animation/animation_trigger.h"

#include <gtest/gtest.h>

#include <memory>

#include "resource/binding/binding_test_fixture.h"
#include "resource/binding/binding_tree.h"
#include "ui/runtime/animation/animation_group.h"
#include "ui/runtime/animation/bound_value_watcher.h"

using namespace DovUIAnimation;

namespace
{
// Ten frames make a second, so a 1000 ms effect gains 0.1 of its progress per frame.
constexpr int64_t kTickUs = 100000; // 0.1 s frames

// Holds everything an animator needs to run. The pool memory and the animator storage are static
// and shared, so only one fixture may be alive at a time.
struct TriggerFixture : BindingTest::Fixture
{
    TriggerFixture() : watcher(new BoundValueWatcher)
    {
        // EXPECT rather than ASSERT, because the fatal form returns from the function and does not
        // compile in a constructor.
        EXPECT_TRUE(pool.Init(poolMemory, sizeof poolMemory));
        factory.pool = &pool;
        // No binding tree is given, so Make and the destructor also pass null for it.
        watcher->Init(&manager, nullptr);
        groups.ResetAll();
    }
    ~TriggerFixture()
    {
        // The animators go before the pool shuts down, since Destroy hands their memory back to
        // it. The watcher is a member and is still alive here.
        for (TriggerAnimator* a : made)
            a->Destroy(watcher.get(), nullptr, &pool);
        pool.Shutdown();
    }
    template <class T> T& Make(const char* binding, bool useWatcher, uint8_t initial = 0)
    {
        // The count of animators made so far picks the storage row, so a fixture can make at most
        // 16.
        auto* a = new (storage[made.size()]) T();
        EXPECT_TRUE(a->Init(binding, &pool, &manager, nullptr, true, true, true, useWatcher ? watcher.get() : nullptr,
                            initial));
        made.push_back(a);
        return *a;
    }
    // Appends one effect to a list of the animator: in these tests list 0 plays as the intro and
    // list 2 as the trigger list. The duration is given in milliseconds and stored in
    // microseconds.
    void Effects(ElementAnimator& a, uint32_t list, const char* name, double durationMs, const char* parameters)
    {
        TextEffectRecordList records;
        TextEffectRecord& r = records.records[records.count++];
        r.kind = LookupEffectKind(name);
        r.durationUs = ScriptMillisecondsToMicroseconds(durationMs);
        r.parameters.Append(parameters);
        AppendEffects(a, list, records, factory, nullptr);
    }
    void Frame(TriggerAnimator& a, bool useWatcher)
    {
        // Sampling must come before the animators run, otherwise they would test the history of
        // the frame before.
        if (useWatcher)
            watcher->Update(false);
        AnimatorArray array;
        array.animators[array.count++] = &a;
        UpdateAnimatorArray(array, kTickUs, &manager, useWatcher ? watcher.get() : nullptr, &groups);
    }

    alignas(16) static inline uint8_t poolMemory[256 * 1024];
    // A row is as large as two trigger types together, so any one of the three trigger classes
    // fits in it.
    alignas(16) static inline uint8_t storage[16][sizeof(RiseTrigger) + sizeof(WhileTrigger)];
    MemoryHeap pool;
    TextEffectFactory factory;
    std::unique_ptr<BoundValueWatcher> watcher;
    AnimationGroupSet groups;
    std::vector<TriggerAnimator*> made;
};
} // namespace

TEST(AnimationTrigger, WhilePlaysIntroThenTheTriggerListAsOutro)
{
    for (bool useWatcher : {false, true})
    {
        // A new fixture for each pass: the one before has been destroyed by then and has released
        // the static storage.
        TriggerFixture f;
        f.sample.flag = 0;
        WhileTrigger& t = f.Make<WhileTrigger>("Sample.Bool", useWatcher);
        f.Effects(t, 0, "MOVE", 1000, "100,0");
        f.Effects(t, 2, "FADE", 300, "OUT");
        f.Frame(t, useWatcher);
        EXPECT_EQ(t.state, kAnimatorIdle) << useWatcher;
        f.sample.flag = 1;
        f.Frame(t, useWatcher);
        EXPECT_EQ(t.state, kAnimatorIntro);
        f.Frame(t, useWatcher);
        // Two frames of 100 ms are 0.2 of the 1000 ms move to 100, so the frame that started the
        // intro already counts towards its clock.
        EXPECT_FLOAT_EQ(t.output->moveSum[0], 20.0f);
        // False during the intro: the trigger list plays from where the intro got to.
        f.sample.flag = 0;
        // The history holds 16 samples, so 17 frames are enough for the last true one to be
        // shifted out. Without the watcher the first false read ends the intro.
        for (int i = 0; i < 17 && t.state != kAnimatorTrigger; ++i)
            f.Frame(t, useWatcher); // with the watcher the true frames age out of the window first
        ASSERT_EQ(t.state, kAnimatorTrigger) << useWatcher;
        EXPECT_GT(t.output->baseOffset[0], 0.0f);
        // True again during the outro: outputs reset, the intro plays again.
        f.sample.flag = 1;
        // One frame is enough in this direction: a single true sample in the window makes the
        // condition hold.
        f.Frame(t, useWatcher);
        EXPECT_EQ(t.state, kAnimatorIntro);
        EXPECT_EQ(t.output->baseOffset[0], 0.0f);
        // False to the end of the outro: back to idle.
        f.sample.flag = 0;
        // Up to 16 frames for the window to empty and 3 for the 300 ms fade fit within 40. The
        // bound keeps a failure from looping forever.
        for (int i = 0; i < 40 && t.state != kAnimatorIdle; ++i)
            f.Frame(t, useWatcher);
        EXPECT_EQ(t.state, kAnimatorIdle);
    }
}

TEST(AnimationTrigger, OnChangeFiresWhileTheValueChanges)
{
    TriggerFixture f;
    f.sample.i32 = 0;
    ChangeTrigger& t = f.Make<ChangeTrigger>("Sample.I32", true);
    ASSERT_GE(t.watcherSlot, 0);
    // A constant value never fires once the registration's window has passed.
    f.watcher->Update(true);
    f.watcher->Update(false);
    for (int i = 0; i < 5; ++i)
    {
        f.watcher->Update(false);
        EXPECT_FALSE(t.Test(&f.manager, f.watcher.get())) << i;
    }
    for (int i = 0; i < 5; ++i)
    {
        // The values run 10, 11 and so on after the initial 0, so each sample differs from the one
        // before and sets the newest history bit.
        f.sample.i32 = i + 10;
        f.watcher->Update(true);
        EXPECT_TRUE(t.Test(&f.manager, f.watcher.get())) << i;
    }

    // Without the watcher: each read compares with the last value kept.
    ChangeTrigger& direct = f.Make<ChangeTrigger>("Sample.I32", false, 0);
    // The field still holds 14 from the loop and the trigger starts from 0, so the first read
    // counts as a change. The second finds 14 again.
    EXPECT_TRUE(direct.Test(&f.manager, nullptr));
    EXPECT_FALSE(direct.Test(&f.manager, nullptr));
    f.sample.i32 = 99;
    EXPECT_TRUE(direct.Test(&f.manager, nullptr));
    EXPECT_EQ(direct.value, 99u);
}

TEST(AnimationTrigger, OnRiseFiresOncePerRise)
{
    TriggerFixture f;
    f.sample.flag = 1;
    RiseTrigger& t = f.Make<RiseTrigger>("Sample.Bool", true);
    f.watcher->Update(true);
    // The first of these calls carries out the reset asked for above; the other three widen the
    // window to four frames, all of them true.
    for (int i = 0; i < 4; ++i)
        f.watcher->Update(false);
    EXPECT_TRUE(t.Test(&f.manager, f.watcher.get())); // the first test sees true in the window
    f.watcher->Update(true);
    // The reset narrows the window to this frame, and the value in it is still true. Staying true
    // is not a new rise.
    f.watcher->Update(false);
    EXPECT_FALSE(t.Test(&f.manager, f.watcher.get()));
    f.sample.flag = 0;
    f.watcher->Update(true);
    f.watcher->Update(false);
    EXPECT_FALSE(t.Test(&f.manager, f.watcher.get()));
    f.sample.flag = 1;
    f.watcher->Update(true);
    // The window now covers two frames, false and then true, which is a rise after a test that saw
    // false.
    EXPECT_TRUE(t.Test(&f.manager, f.watcher.get()));

    RiseTrigger& direct = f.Make<RiseTrigger>("Sample.Bool", false, 0);
    EXPECT_TRUE(direct.Test(&f.manager, nullptr));
    EXPECT_FALSE(direct.Test(&f.manager, nullptr));
    f.sample.flag = 0;
    EXPECT_FALSE(direct.Test(&f.manager, nullptr));
    f.sample.flag = 1;
    EXPECT_TRUE(direct.Test(&f.manager, nullptr));
}

TEST(AnimationTrigger, WithoutASlotTheBindingIsReadDirectly)
{
    TriggerFixture f;
    // 256 initial bytes on two kinds take all 512 slots, because a slot is shared only when path,
    // kind and initial byte all match.
    for (uint32_t i = 0; i < 256; ++i)
    {
        ASSERT_GE(f.watcher->Register(f.Path("Sample.I16"), BoundValueWatcher::kIntSlot, uint8_t(i)), 0);
        ASSERT_GE(f.watcher->Register(f.Path("Sample.I16"), BoundValueWatcher::kBoolSlot, uint8_t(i)), 0);
    }
    f.sample.flag = 1;
    WhileTrigger& t = f.Make<WhileTrigger>("Sample.Bool", true);
    EXPECT_EQ(t.watcherSlot, -1);
    // The watcher is passed in, yet with slot -1 the trigger must follow the field at once, with
    // no watcher update between the change and the test.
    EXPECT_TRUE(t.Test(&f.manager, f.watcher.get()));
    f.sample.flag = 0;
    EXPECT_FALSE(t.Test(&f.manager, f.watcher.get()));
}

TEST(AnimationTrigger, DestroyGivesBackTheSlotAndTheBinding)
{
    TriggerFixture f;
    // The watcher was set up without a tree, so the only binding this tree holds is the animator's
    // own.
    DovBinding::BindingTree tree(&f.manager);
    tree.Init(&f.heap);
    // Built by hand and not added to the fixture's list, so the fixture does not destroy it a
    // second time.
    auto* t = new (f.storage[0]) WhileTrigger();
    ASSERT_TRUE(t->Init("Sample.Bool", &f.pool, &f.manager, &tree, true, false, false, f.watcher.get(), 0));
    ASSERT_NE(t->bindingPath, nullptr);
    EXPECT_NE(t->bindingPath->resolvedNode, nullptr);
    const int32_t slot = t->watcherSlot;
    ASSERT_GE(slot, 0);
    t->Destroy(f.watcher.get(), &tree, &f.pool);
    EXPECT_EQ(f.watcher->ReferenceCount(slot), 0u);
    EXPECT_EQ(t->bindingPath, nullptr);
    EXPECT_EQ(t->output, nullptr);
    // The root count is checked after a tree update, so the removal need not show before it.
    tree.Update();
    EXPECT_EQ(tree.GetRootCount(), 0u);
    t->~WhileTrigger();
}

TEST(AnimationTrigger, OnChangePlaysTheTriggerListAndEndsIdle)
{
    TriggerFixture f;
    f.sample.i32 = 0;
    ChangeTrigger& t = f.Make<ChangeTrigger>("Sample.I32", false);
    f.Effects(t, 2, "MOVE", 200, "10,0");
    f.Frame(t, false);
    EXPECT_EQ(t.state, kAnimatorIdle);
    f.sample.i32 = 1;
    f.Frame(t, false);
    EXPECT_EQ(t.state, kAnimatorTrigger);
    // The second 100 ms frame completes the 200 ms move. With no loop to fall back to, the
    // animator returns to idle.
    f.Frame(t, false);
    EXPECT_EQ(t.state, kAnimatorIdle);
}

TEST(AnimationGroup, PrioritiesStartLevelByLevelAtThePace)
{
    TriggerFixture f;
    f.sample.flag = 0;
    // The pace of 50 is a percentage: a level opens once the members of the level before have
    // reached 0.5 progress.
    const uint32_t name = f.groups.Start("Menu", "Sample.Bool", 0, 50.0f, &f.manager, nullptr);
    WhileTrigger* members[4];
    // The priorities are out of order and one is shared, so start order cannot come from the order
    // of creation.
    const uint32_t priorities[4] = {2, 0, 1, 0};
    AnimatorArray arrays[4];
    for (int i = 0; i < 4; ++i)
    {
        members[i] = &f.Make<WhileTrigger>("Sample.Bool", false);
        f.Effects(*members[i], 0, "MOVE", 1000, "10,0");
        members[i]->output->groupName = name;
        members[i]->output->priority = priorities[i];
        arrays[i].animators[arrays[i].count++] = members[i];
    }
    auto frame = [&] {
        // The groups move first, so they judge the progress the members had at the end of the
        // previous frame.
        f.groups.UpdateAll(&f.manager);
        for (AnimatorArray& a : arrays)
            UpdateAnimatorArray(a, kTickUs, &f.manager, nullptr, &f.groups);
    };
    f.sample.flag = 1;
    frame();
    // In the frame where the condition turns true the members only enter waiting; the lowest
    // priority starts one frame later.
    for (WhileTrigger* m : members)
        EXPECT_EQ(m->state, kAnimatorWaiting);
    frame();
    EXPECT_EQ(members[1]->state, kAnimatorIntro);
    EXPECT_EQ(members[3]->state, kAnimatorIntro);
    EXPECT_EQ(members[2]->state, kAnimatorWaiting);
    EXPECT_EQ(members[0]->state, kAnimatorWaiting);
    AnimationGroup* group = f.groups.Find(name);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->memberCount, 4u);
    int frames = 0;
    while (members[2]->state == kAnimatorWaiting && frames < 30)
    {
        frame();
        ++frames;
    }
    EXPECT_GE(members[1]->progress, 0.5f);
    EXPECT_GE(members[3]->progress, 0.5f);
    // The members gain another 0.1 in the frame that opens the next level, so the upper bound
    // leaves room above 0.5.
    EXPECT_LE(members[1]->progress, 0.7f);
    EXPECT_EQ(members[0]->state, kAnimatorWaiting);
    // The frame count carries on from the first loop, so 60 limits both levels together.
    while (members[0]->state == kAnimatorWaiting && frames < 60)
    {
        frame();
        ++frames;
    }
    EXPECT_GE(members[2]->progress, 0.5f);
    EXPECT_EQ(members[0]->state, kAnimatorIntro);
}

TEST(AnimationGroup, AFinishedIntroNeverHoldsALevelBack)
{
    TriggerFixture f;
    const uint32_t name = f.groups.Start("Menu", "Sample.Bool", 0, 100.0f, &f.manager, nullptr);
    AnimationGroup& group = *f.groups.Find(name);
    WhileTrigger& done = f.Make<WhileTrigger>("Sample.Bool", false);
    WhileTrigger& next = f.Make<WhileTrigger>("Sample.Bool", false);
    done.output->priority = 0;
    next.output->priority = 3;
    // Past its intro but with progress 0: by progress alone this member would hold the level at a
    // pace of 1.0.
    done.state = kAnimatorLoop;
    done.progress = 0.0f;
    group.AddMember(&done);
    group.AddMember(&next);
    group.state = 2;
    group.currentPriority = 0;
    group.AdvanceLevel();
    // The level goes from 0 straight to 3, the next priority that a member has.
    EXPECT_EQ(group.currentPriority, 3);
    // One still in its intro below the pace holds the level.
    done.state = kAnimatorIntro;
    done.progress = 0.9f;
    group.currentPriority = 0;
    group.AdvanceLevel();
    EXPECT_EQ(group.currentPriority, 0);
}

TEST(AnimationGroup, PacesAndMembersSortAndCap)
{
    AnimationGroupSet set;
    set.ResetAll();
    const uint32_t name = set.Start("G", "", 0, 25.0f, nullptr, nullptr);
    AnimationGroup& g = *set.Find(name);
    EXPECT_FLOAT_EQ(g.defaultPace, 0.25f);
    // Priorities 20 down to 5 fill the 16 entries, and the last four are dropped. Priority 5 is
    // added with i = 15 and so has pace 15, stored as 0.15.
    for (uint32_t i = 0; i < 20; ++i)
        g.AddPace(20 - i, float(i));
    EXPECT_EQ(g.paceCount, 16u);
    g.Update(nullptr); // an unresolved condition holds: the group starts
    EXPECT_EQ(g.paces[0].priority, 5u);
    EXPECT_EQ(g.state, 1u);
    EXPECT_EQ(g.currentPriority, 0);
    // No pace was added for priority 0, so the group's default applies.
    EXPECT_FLOAT_EQ(g.currentPace, 0.25f);
    g.currentPriority = 5;
    EXPECT_FLOAT_EQ(g.PaceFor(), 0.15f);
    // Stands in for an animator only as an address. The group must not be updated after this, as
    // that could use the pointer as one.
    ElementAnimator* fake = reinterpret_cast<ElementAnimator*>(&g);
    for (uint32_t i = 0; i < 120; ++i)
        g.AddMember(fake);
    EXPECT_EQ(g.memberCount, 100u);
}

TEST(AnimationGroup, ASixthGroupIsNotStartedAndItsAnimatorsRunAtOnce)
{
    TriggerFixture f;
    for (const char* name : {"A", "B", "C", "D", "E"})
        f.groups.Start(name, "Sample.Bool", 0, 50.0f, &f.manager, nullptr);
    // Five groups fill the set. Start still returns a name for the sixth, but nothing can be found
    // under it.
    const uint32_t sixth = f.groups.Start("F", "Sample.Bool", 0, 50.0f, &f.manager, nullptr);
    EXPECT_EQ(f.groups.Find(sixth), nullptr);
    EXPECT_NE(f.groups.FindByName("E"), nullptr);
    WhileTrigger& t = f.Make<WhileTrigger>("Sample.Bool", false);
    f.Effects(t, 0, "MOVE", 1000, "10,0");
    t.output->groupName = sixth;
    f.sample.flag = 1;
    f.Frame(t, false);
    EXPECT_EQ(t.state, kAnimatorWaiting);
    // The animator waits for one frame as a grouped one does, then starts, because no group is
    // there to hold it.
    f.Frame(t, false);
    EXPECT_EQ(t.state, kAnimatorIntro);
    f.groups.Stop("A", nullptr);
    EXPECT_EQ(f.groups.FindByName("A"), nullptr);
}

TEST(AnimationGroup, AnIntegerGroupRestartsWhenItsValueChanges)
{
    TriggerFixture f;
    f.sample.i32 = 0;
    const uint32_t name = f.groups.Start("Count", "Sample.I32", 1, 50.0f, &f.manager, nullptr);
    AnimationGroup& g = *f.groups.Find(name);
    g.Update(&f.manager);
    EXPECT_EQ(g.state, 1u);
    g.Update(&f.manager);
    EXPECT_EQ(g.state, 2u);
    for (int i = 1; i < 5; ++i)
    {
        // Both values in each pass differ from the last one read (1, 101, 2, 102), so every update
        // sees a change and the group stays at state 0.
        f.sample.i32 = i;
        g.Update(&f.manager);
        EXPECT_EQ(g.state, 0u);
        EXPECT_EQ(g.currentPriority, AnimationGroup::kNoPriority);
        f.sample.i32 = i + 100;
        g.Update(&f.manager);
        EXPECT_EQ(g.state, 0u);
    }
    // The first update with an unchanged value lets the group start again.
    g.Update(&f.manager);
    EXPECT_EQ(g.state, 1u);
}
