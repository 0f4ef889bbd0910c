/*
 * Checks the table that InstallCharacterLinks fills, once with a real character slot cache behind
 * the bundle streamer and once with the System and RaceCar handles taken out of the module
 * directory. The first test follows a request from the cache into the streamer, then calls the
 * load and unload hooks by hand and reads the result from the cache slot. Both tests work on
 * shared objects, so they end by releasing the cache or putting the handles back.
 */
#include "app/application/character_links.h"

#include <gtest/gtest.h>

#include <cstring>

#include "animation/character/character_slot_cache.h"
#include "app/modules/module_directory.h"
#include "flow/global_load_all_flag.h"

TEST(CharacterLinks, TheBundleStreamerNamesCharacterBundlesAndHandsLoadsToTheCacheSlotOfItsRequest)
{
    CharacterLinks links;
    InstallCharacterLinks(links);
    EXPECT_EQ(links.loadAllEntered, &GlobalLoadAllFlag);
    ASSERT_NE(links.streamer.initialise, nullptr);
    ASSERT_NE(links.streamer.addRequest, nullptr);
    ASSERT_NE(links.streamer.removeRequest, nullptr);
    ASSERT_NE(links.streamer.update, nullptr);

    CharacterSlotCache cache;
    cache.Setup(&links.streamer);
    CharacterBundleStreamer& streamer = GetCharacterBundleStreamer();
    EXPECT_EQ(streamer.owner, &cache);
    EXPECT_EQ(streamer.count, 3);
    EXPECT_EQ(streamer.kindWords[0], 20u);

    char name[SlotStreamer::kNameBytes] = {};
    uint64_t resourceId = 0;
    int32_t kind = -1;
    streamer.GetBundleName(&resourceId, 283195, name, &kind, 2, 0);
    EXPECT_STREQ(name, "Characters\\CHR_283195_GR.BNDL");
    EXPECT_EQ(resourceId, 0x0100000000000000ull | 283195u);
    EXPECT_EQ(kind, 0);
    uint64_t extra = 5;
    // Extra starts at 5 so that the zero shows the hook wrote its answer.
    streamer.GetExtraResourceId(&extra, 1, 283195, 2, 0, &kind);
    EXPECT_EQ(extra, 0u);
    // Null candidates show that both choices give the first index without reading the entries.
    EXPECT_EQ(streamer.ChooseLoad(nullptr, 2), 0);
    EXPECT_EQ(streamer.ChooseUnload(nullptr, 2), 0);
    EXPECT_TRUE(streamer.CanUnload(1));

    // The cache asks for slot 2; the streamer holds that request in its own slot 0.
    cache.SetPending(2, 283195, 0);
    cache.ServiceSlots();
    EXPECT_GE(streamer.FindRequest(283195, 2, 0), 0);
    // OnLoaded finds the cache slot in the first word of the streamer's slot entry, so the test
    // writes it: streamer slot 0 now stands for cache slot 2.
    streamer.slotArray[0].a = 2;
    SlotCompletion done = {};
    done.handles[0].entry.SetRaw(0x1230);
    streamer.OnLoaded(&done, 0, 283195);
    EXPECT_EQ(cache.SlotFlags(2), 7);
    EXPECT_EQ(cache.SlotHandle(2).entry.Raw(), 0x1230u);
    streamer.OnUnloaded(0, 283195);
    // The bit of value 4 goes with the bundle: 7 while it is loaded, 3 afterwards.
    EXPECT_EQ(cache.SlotFlags(2), 3);
    EXPECT_TRUE(cache.SlotHandle(2).IsNull());

    // A streamer slot naming no cache slot reaches nobody.
    streamer.slotArray[1].a = 9;
    streamer.OnLoaded(&done, 1, 283195);
    EXPECT_EQ(cache.SlotFlags(2), 3);

    // Another id for the slot takes the old request back.
    cache.LoadIntoSlot(2, 117042);
    EXPECT_LT(streamer.FindRequest(283195, 2, 0), 0);
    EXPECT_GE(streamer.FindRequest(117042, 2, 0), 0);
    cache.Release();
}

TEST(CharacterLinks, WithoutModulesTheLinksAnswerNo)
{
    CharacterLinks links;
    InstallCharacterLinks(links);
    ModuleDirectory& d = GetModuleDirectory();
    ModuleHandle* savedSystem = d.GetHandle(HandleSlot::System);
    ModuleHandle* savedCars = d.GetHandle(HandleSlot::RaceCar);
    d.SetHandleSlot(HandleSlot::System, nullptr);
    d.SetHandleSlot(HandleSlot::RaceCar, nullptr);
    float step = 3.0f;
    // These checks are EXPECTs because a failed ASSERT would leave the test before the saved
    // handles are restored below.
    EXPECT_FALSE(links.simulationClock(step));
    EXPECT_EQ(step, 0.0f);
    EXPECT_FALSE(links.isCarShown(0));
    KoMathVPU::Matrix44 m;
    EXPECT_FALSE(links.getCarWorldMatrix(0, m));
    KoMathVPU::Vector4 v;
    EXPECT_FALSE(links.getDriverOffset(0, v));
    EXPECT_EQ(links.getSeatbeltAnchors, nullptr);
    d.SetHandleSlot(HandleSlot::System, savedSystem);
    d.SetHandleSlot(HandleSlot::RaceCar, savedCars);
}
