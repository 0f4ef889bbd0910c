/*
 * Drives the three request classes by calling Update by hand and checking counts, states and
 * queues after each step. Where a result is needed the tests play the loader's part, writing a
 * resource handle or a bundle's completion word themselves, while the request lists' own states
 * end the requests. Each test builds a fresh object, so the order of the Update calls inside it is
 * what matters.
 */
#include "ui/runtime/ui_resource_sets.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
// Any raw value that makes the handle non-null will do, as the set only asks IsNull.
DovResource::THandle Loaded()
{
    DovResource::THandle h;
    h.entry.SetRaw(0x1000);
    return h;
}

TEST(UIResourceSetTest, ReferencesShareAnEntryAndALoadedEntryWithoutThemIsFreed)
{
    UIResourceSet set(9);
    DovResource::THandle* a = set.AddRef(0x500000001ull);
    EXPECT_EQ(set.AddRef(0x500000001ull), a);
    EXPECT_EQ(set.GetQueueCount(), 1u);
    EXPECT_EQ(set.GetEntry(UIResourceSet::kEntries - 1).refCount, 2u) << "the last free entry";
    set.Update();
    EXPECT_EQ(set.requestInFlight, 1u);
    EXPECT_EQ(set.GetQueueCount(), 0u);
    EXPECT_EQ(set.liveEntries, 1u);
    // The list has finished but the handle is still null, so the entry stays Requested; the flag
    // and the entry's state are settled apart.
    set.Update();
    EXPECT_EQ(set.requestInFlight, 0u) << "the finished request clears the flag";
    *a = Loaded();
    set.Release(0x500000001ull);
    // One reference is left, so this pass marks the entry Loaded without freeing it.
    set.Update();
    EXPECT_EQ(set.GetEntry(UIResourceSet::kEntries - 1).state, UIResourceSet::Loaded);
    set.Release(0x500000001ull);
    set.Update();
    EXPECT_EQ(set.GetEntry(UIResourceSet::kEntries - 1).state, UIResourceSet::Free);
    EXPECT_EQ(set.liveEntries, 1u) << "counted in the pass that frees it";
    set.Update();
    EXPECT_EQ(set.liveEntries, 0u);
    EXPECT_EQ(set.peakLiveEntries, 1u);
}

TEST(UIResourceSetTest, AFullSetGivesNoHandle)
{
    UIResourceSet set(9);
    for (uint64_t id = 1; id <= UIResourceSet::kEntries; ++id)
        ASSERT_NE(set.AddRef(id), nullptr);
    EXPECT_EQ(set.AddRef(99), nullptr);
}

TEST(UIBundleSetTest, ABundleIsLoadedOnceAndUnloadedAfterItsLastRelease)
{
    UIBundleSet set;
    const int32_t h = set.AddRef("layouts/menu", 4);
    ASSERT_NE(h, UIBundleSet::kNoHandle);
    EXPECT_EQ(set.AddRef("layouts/menu", 4), h) << "one load for two references";
    EXPECT_NE(set.AddRef("layouts/other", 0), h);
    const UIBundleSet::Entry* e = set.Find(h);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name.GetText(), "LAYOUTS/MENU");
    EXPECT_EQ(e->refCount, 2u);
    EXPECT_EQ(set.GetLoadQueueCount(), 2u);
    set.Update();
    EXPECT_EQ(set.GetLoadQueueCount(), 0u);

    set.Release(h);
    set.Release(h);
    set.Update(); // the load's request finished: its flag clears; still loading, no unload
    EXPECT_EQ(set.GetUnloadQueueCount(), 0u);
    // Find gives a const pointer, so the cast lets the test write the completion word.
    const_cast<UIBundleSet::Entry*>(e)->loadStatus = UIBundleSet::kDone;
    set.Update(); // loaded without references: the unload goes out
    EXPECT_EQ(e->status, UIBundleSet::kUnloading);
    EXPECT_EQ(set.unloadInFlight, 1);
    const_cast<UIBundleSet::Entry*>(e)->loadStatus = UIBundleSet::kDone;
    set.Update();
    EXPECT_EQ(set.Find(h), nullptr) << "the entry is free again";
    EXPECT_EQ(set.unloadInFlight, 0) << "the finished unload clears its flag";
}

TEST(UIBundleSetTest, AFullSetGivesNoHandle)
{
    UIBundleSet set;
    char name[16];
    for (uint32_t i = 0; i < UIBundleSet::kEntries; ++i)
    {
        std::snprintf(name, sizeof name, "B%u", i);
        // Names B0 to B9 are distinct and take all ten entries, so the next name finds none.
        ASSERT_NE(set.AddRef(name, 0), UIBundleSet::kNoHandle);
    }
    EXPECT_EQ(set.AddRef("ONE_MORE", 0), UIBundleSet::kNoHandle);
    // One pass empties the queue, since ten loads are under the limit of 21.
    set.Update();
    EXPECT_EQ(set.GetLoadQueueCount(), 0u);
}

TEST(UIBundleSlotTest, TheSlotLoadsItsBundleThenItsResourceAndUnloadsOnRequest)
{
    UIBundleSlot slot("UI\\", "BNDL", 7);
    slot.name.Append("HUD");
    slot.state = UIBundleSlot::LoadRequested;
    slot.Update();
    EXPECT_STREQ(slot.request.bundleName.GetText(), "UI\\HUD.BNDL");
    EXPECT_EQ(slot.request.state, 2u) << "the bundle load went out";
    slot.Update(); // the load list has finished
    EXPECT_EQ(slot.request.state, 3u);
    slot.Update(); // the resource is asked for
    EXPECT_NE(slot.acquire.state, Contract::StateIdle);
    // Loaded follows from the finished acquire list; the handle itself is not looked at.
    slot.Update();
    EXPECT_EQ(slot.state, UIBundleSlot::Loaded);

    slot.handle = Loaded();
    slot.RequestUnload();
    EXPECT_EQ(slot.state, UIBundleSlot::UnloadRequested);
    EXPECT_TRUE(slot.handle.IsNull());
    // The name is cleared and the request goes from 3 to 4 and on to 5 in this one pass.
    slot.Update();
    EXPECT_EQ(slot.name.GetLength(), 0u);
    EXPECT_EQ(slot.request.state, 5u) << "the unload went out";
    slot.Update();
    EXPECT_EQ(slot.state, UIBundleSlot::UnloadRequested) << "until the unload has finished";
    slot.Update();
    EXPECT_EQ(slot.state, UIBundleSlot::Idle);
    slot.RequestUnload();
    EXPECT_EQ(slot.state, UIBundleSlot::Idle) << "only a loaded slot unloads";
}
} // namespace
