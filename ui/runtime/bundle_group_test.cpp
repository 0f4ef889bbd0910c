/*
 * Drives a bundle group, and the font manager built on one, through the life of an entry: free,
 * load requested, loaded, unloading and free again. Update moves entries along by reading their
 * completion words, so a test alternates Update calls with answers it writes itself and checks the
 * state after each. Reference counts decide when an unload is due, and the two queues and
 * in-flight flags decide when a request leaves. The font tests look inside the manager's own group
 * to see which bundles it asked for. The last tests cover bundles keyed by number and bundles
 * handed over as bytes.
 */
#include "ui/runtime/bundle_group.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/text/crc.h"
#include "gamelogic/game_logic_managers.h"
#include "ui/runtime/ui_font_manager.h"

namespace
{
// Without a running resource manager every submitted list finishes at once; the tests play the
// loader by writing the completion words and handles.
void CompleteLoad(BundleGroup& group, uint32_t index, uint32_t entryWord = 0x1000)
{
    // GetEntry gives a const view, but the groups in these tests are not const objects, so writing
    // through the cast is well defined.
    auto& e = const_cast<BundleGroup::Entry&>(group.GetEntry(index));
    e.completion = BundleGroup::kCompletionDone;
    e.handle.entry.SetRaw(entryWord);
}

// Entries with no references are skipped, so a bundle whose last reference has gone is not found
// even while it is still loaded. Tests that follow an entry past its release look the index up
// first and keep it.
int32_t IndexOf(const BundleGroup& group, const char* name)
{
    for (uint32_t i = 0; i < BundleGroup::kEntries; ++i)
        if (group.GetEntry(i).id == NameHash64(name) && group.GetEntry(i).refCount != 0)
            return int32_t(i);
    // The result is signed so that -1 can mean not found, as every index from 0 to 29 is a valid
    // entry.
    return -1;
}

TEST(BundleGroupTest, TwoReferencesShareOneEntryOneHandleAndOneLoad)
{
    BundleGroup group("UI\\FONTS\\", "BNDL", 12);
    DovResource::THandle* a = group.AddRef("7");
    // Both references must give the same pointer, because callers watch the handle inside the
    // shared entry rather than a copy of their own.
    DovResource::THandle* b = group.AddRef("7");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(group.GetLoadQueueCount(), 1u);
    const int32_t i = IndexOf(group, "7");
    ASSERT_EQ(i, int32_t(BundleGroup::kEntries - 1)) << "the last free entry is taken";
    EXPECT_EQ(group.GetEntry(i).refCount, 2u);
    EXPECT_EQ(group.GetEntry(i).state, BundleGroup::kLoadRequested);
    FixedStringN<32> name;
    group.GetFullName(group.GetEntry(i), name);
    EXPECT_STREQ(name.GetText(), "UI\\FONTS\\7.BNDL");
    group.Update();
    EXPECT_EQ(group.GetLoadQueueCount(), 0u);
    EXPECT_TRUE(group.IsLoadInFlight());
    // The count goes from 2 to 1, which is no last reference, so the answer is false. The next
    // call takes it from 1 to 0 and answers true, and the third finds nothing to take.
    EXPECT_FALSE(group.Release(NameHash64("7")));
    EXPECT_TRUE(group.Release(NameHash64("7"))) << "the second release takes it to 0";
    EXPECT_FALSE(group.Release(NameHash64("7"))) << "nothing left to release";
}

TEST(BundleGroupTest, NamesAreUpperCasedAndALockedGroupKeepsItsBundles)
{
    BundleGroup group("UI\\", "BNDL", 5);
    group.AddRef("menu");
    const int32_t i = IndexOf(group, "menu");
    ASSERT_GE(i, 0);
    EXPECT_STREQ(group.GetEntry(i).name.GetText(), "MENU");
    // The lock changes the answer and not the counting: the single reference still goes, leaving
    // 0, but the caller is told that no unload is due.
    group.locked = 1;
    EXPECT_FALSE(group.ReleaseByName("menu")) << "locked: the count falls, no unload is due";
    EXPECT_EQ(group.GetEntry(i).refCount, 0u);
}

TEST(BundleGroupTest, AReleaseWhileLoadingUnloadsOnlyAfterTheLoadCompletes)
{
    BundleGroup group("UI\\FONTS\\", "BNDL", 12);
    group.AddRef("3");
    // The index is taken while the reference is held, because IndexOf would give -1 after the
    // release below.
    const int32_t i = IndexOf(group, "3");
    group.Update(); // the load goes out
    EXPECT_TRUE(group.ReleaseByName("3"));
    group.Update();
    EXPECT_EQ(group.GetUnloadQueueCount(), 0u) << "still loading: nothing to unload";
    EXPECT_EQ(group.GetEntry(i).state, BundleGroup::kLoadRequested);

    CompleteLoad(group, uint32_t(i));
    // Completion is noticed one step at a time. This update turns the requested state into loaded,
    // and it takes another one to see that nobody holds the bundle.
    group.Update(); // the entry becomes loaded
    EXPECT_EQ(group.GetEntry(i).state, BundleGroup::kLoaded);
    group.Update(); // loaded with no reference: its unload is queued and sent
    EXPECT_EQ(group.GetEntry(i).state, BundleGroup::kUnloading);
    EXPECT_TRUE(group.IsUnloadInFlight());
    EXPECT_EQ(group.GetUnloadQueueCount(), 0u) << "sent, so out of the queue";
    EXPECT_EQ(group.GetEntry(i).completion, BundleGroup::kCompletionIdle) << "no loader took it";
    // The completion word is idle, not done, so this update must leave the entry alone. Freeing it
    // here would let a new bundle take the entry while its unload is still open.
    group.Update();
    EXPECT_EQ(group.GetEntry(i).state, BundleGroup::kUnloading) << "waits for the unload's answer";
    auto& e = const_cast<BundleGroup::Entry&>(group.GetEntry(i));
    e.completion = BundleGroup::kCompletionDone;
    group.Update();
    // A free entry and a loaded one share the state value 0. The completion word tells them apart:
    // done for a loaded bundle, idle for a free entry.
    EXPECT_TRUE(group.GetEntry(i).IsFree()) << "the unload completed: the entry is free again";
    // CompleteLoad put a nonzero word in the handle, so an empty handle here shows that freeing
    // the entry cleared it.
    EXPECT_TRUE(group.GetEntry(i).handle.IsNull());
    group.AddRef("45");
    EXPECT_EQ(IndexOf(group, "45"), i) << "the freed entry is the last free one again";
    EXPECT_STREQ(group.GetEntry(i).name.GetText(), "45") << "with its own name only";
}

TEST(BundleGroupTest, AnUnloadStillQueuedIsCalledBackByANewReference)
{
    BundleGroup group("UI\\FONTS\\", "BNDL", 12);
    DovResource::THandle* h = group.AddRef("9");
    const int32_t i = IndexOf(group, "9");
    CompleteLoad(group, uint32_t(i));
    group.Update();
    group.ReleaseByName("9");
    // An unload in flight holds the queue back, so the next unload waits in it.
    group.unloadInFlight = 1;
    // The flag and the waiting state go together: Update must find the earlier unload still
    // unfinished, or it would clear the flag and the queue could move on.
    group.unloadList.state = Contract::StateWaiting;
    group.Update();
    EXPECT_EQ(group.GetUnloadQueueCount(), 1u);
    // The entry still holds its loaded bundle, since its unload was never sent. Taking it out of
    // the queue and counting the new reference is enough, and the old handle pointer stays valid.
    EXPECT_EQ(group.AddRef("9"), h) << "the same entry back";
    EXPECT_EQ(group.GetUnloadQueueCount(), 0u);
    EXPECT_EQ(group.GetEntry(i).state, BundleGroup::kLoaded);
    EXPECT_EQ(group.GetEntry(i).refCount, 1u);
}

TEST(BundleGroupTest, TwentyTwoLoadsGoOutAsTwentyOneThenOne)
{
    BundleGroup group("UI\\", "BNDL", 12);
    char name[8];
    // One more than kRequestsPerUpdate and still below the 30 entries, so the limit on requests is
    // what holds the last load back.
    for (uint32_t n = 0; n < 22; ++n)
    {
        std::snprintf(name, sizeof name, "%u", n);
        ASSERT_NE(group.AddRef(name), nullptr);
    }
    group.Update();
    EXPECT_EQ(group.GetLoadQueueCount(), 1u);
    EXPECT_TRUE(group.IsLoadInFlight());
    group.Update(); // the finished request clears the flag; nothing else this update
    EXPECT_FALSE(group.IsLoadInFlight());
    EXPECT_EQ(group.GetLoadQueueCount(), 1u);
    group.Update();
    EXPECT_EQ(group.GetLoadQueueCount(), 0u);
    EXPECT_TRUE(group.IsLoadInFlight());
}

TEST(BundleGroupTest, AFullGroupGivesNoHandle)
{
    BundleGroup group("UI\\", "BNDL", 12);
    char name[8];
    for (uint32_t n = 0; n < BundleGroup::kEntries; ++n)
    {
        std::snprintf(name, sizeof name, "%u", n);
        ASSERT_NE(group.AddRef(name), nullptr);
    }
    // The names 0 to 29 fill all the entries. 99 would need a new one and gets null, while 4 is
    // matched to its existing entry, which needs no free one.
    EXPECT_EQ(group.AddRef("99"), nullptr);
    EXPECT_NE(group.AddRef("4"), nullptr) << "a bundle already held still gets its reference";
}

TEST(UIFontManagerTest, TheListIsRequestedOnceStoppingAtEightFonts)
{
    UIFontManager fonts;
    GameUISystem ui;
    fonts.Update(&ui);
    // An empty list does not count as built, so a later update can still pick the fonts up once
    // they appear.
    EXPECT_EQ(fonts.listBuilt, 0) << "no fonts from the managers yet";
    ui.fontCount = 10;
    // With i from 0 to 9 the ids run 100 to 108 and then 100 again. The eight records take 100 to
    // 107, leaving 108 and the repeat without a record.
    for (uint32_t i = 0; i < 10; ++i)
        ui.fontIds[i] = 100 + i % 9; // ids 100..108, then 100 again
    fonts.Update(&ui);
    EXPECT_EQ(fonts.listBuilt, 1);
    EXPECT_EQ(fonts.fontCount, 8u) << "the records hold eight";
    EXPECT_EQ(fonts.requestedCount, 8u);
    EXPECT_EQ(fonts.fonts[0].fontId, 100u);
    EXPECT_EQ(fonts.fonts[7].fontId, 107u);
    const int32_t entry = IndexOf(fonts.group, "100");
    ASSERT_GE(entry, 0);
    FixedStringN<32> name;
    fonts.group.GetFullName(fonts.group.GetEntry(entry), name);
    EXPECT_STREQ(name.GetText(), "UI\\FONTS\\100.BNDL");
    // The source list changes after the build, and the new id must not reach the group, because
    // listBuilt stops a second pass.
    ui.fontIds[0] = 500;
    fonts.Update(&ui);
    EXPECT_EQ(IndexOf(fonts.group, "500"), -1) << "built once";
}

TEST(UIFontManagerTest, ALoadedFontIsRegisteredOnceAndReleaseRemovesItsRecord)
{
    // The callback below captures nothing, so what it counts has to be static to be reachable from
    // its body.
    static uint32_t registrations = 0;
    static uint32_t lastId = 0;
    UIFontManager fonts;
    fonts.registerFont = [](const Font*, uint32_t id) {
        ++registrations;
        lastId = id;
    };
    DovResource::THandle* a = fonts.RequestFont(12);
    EXPECT_EQ(fonts.RequestFont(12), a) << "the same font twice";
    fonts.RequestFont(13);
    EXPECT_EQ(fonts.fontCount, 2u);

    // A loaded handle with data behind it.
    alignas(16) static uint8_t fontData[64];
    alignas(16) static ResourceEntry entry;
    entry.data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(fontData));
    entry.size[MAIN] = sizeof fontData;
    // The pointer from RequestFont is the one the manager's record reads, so filling it here acts
    // as the finished load of font 12.
    a->entry.Set(&entry);
    // Two updates in a row: the first registers the font, and the second must see the registered
    // mark and not call back again. A null UI system does not stop registration.
    fonts.Update(nullptr);
    fonts.Update(nullptr);
    EXPECT_EQ(registrations, 1u);
    EXPECT_EQ(lastId, 12u);
    EXPECT_EQ(fonts.fonts[0].registered, 1);
    EXPECT_EQ(fonts.fonts[1].registered, 0) << "font 13 has not loaded";

    fonts.ReleaseFont(12);
    EXPECT_EQ(fonts.fontCount, 2u) << "one of two references went";
    fonts.ReleaseFont(12);
    ASSERT_EQ(fonts.fontCount, 1u);
    EXPECT_EQ(fonts.fonts[0].fontId, 13u) << "later records move up";
    // Font 13 is still held and never loaded, yet every entry is free straight after this call,
    // with no further updates.
    fonts.Release();
    for (uint32_t i = 0; i < BundleGroup::kEntries; ++i)
        EXPECT_TRUE(fonts.group.GetEntry(i).IsFree()) << i;
    EXPECT_EQ(fonts.fontCount, 0u);
}
} // namespace

namespace
{
TEST(BundleGroupTest, NumberedBundlesAreNamedByTheirNumberAndKeyedByTheirResourceId)
{
    BundleGroup group("UI\\", "BNDL", 12);
    DovResource::THandle* a = group.AddRefByNumber(4021, 3, 2, nullptr, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(group.AddRefByNumber(4021, 3, 2, nullptr, 0), a);
    EXPECT_NE(group.AddRefByNumber(4021, 4, 2, nullptr, 0), a) << "another subtype is another resource";
    const BundleGroup::Entry& e = group.GetEntry(BundleGroup::kEntries - 1);
    // The high word carries group 2 in bits 16 to 23 and subtype 3 in its low 16 bits, and the low
    // word is the number 4021. Changing the subtype alone therefore gives another id, though the
    // name stays 4021.
    EXPECT_EQ(e.id, uint64_t(0x01020003) << 32 | 4021u);
    EXPECT_STREQ(e.name.GetText(), "4021");
    EXPECT_FALSE(group.ReleaseByNumber(4021, 3, 2));
    EXPECT_TRUE(group.ReleaseByNumber(4021, 3, 2));
}

TEST(BundleGroupTest, ABundleFromMemoryIsAnsweredAsAFailedLoadAndFreedWithItsReferences)
{
    BundleGroup group("UI\\", "BNDL", 12);
    static const uint8_t bytes[32] = {};
    DovResource::THandle* h = group.AddRefByNumber(77, 0, 0, bytes, sizeof bytes);
    ASSERT_NE(h, nullptr);
    const BundleGroup::Entry& e = group.GetEntry(BundleGroup::kEntries - 1);
    // The entry keeps the caller's pointer and not a copy of the bytes.
    EXPECT_EQ(e.memory, bytes);
    EXPECT_EQ(e.memorySize, 32u);
    group.Update();
    EXPECT_EQ(group.GetLoadQueueCount(), 0u);
    EXPECT_EQ(e.state, BundleGroup::kLoaded);
    EXPECT_TRUE(h->IsNull());
    EXPECT_TRUE(group.ReleaseByNumber(77, 0, 0));
    // No loader ever held this bundle, so the last release frees the entry at once, without an
    // unload or another Update.
    EXPECT_TRUE(e.IsFree());
}
} // namespace
