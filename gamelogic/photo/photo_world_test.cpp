#include "gamelogic/photo/photo_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/photo/photo_request_manager.h"
#include "network/online_state_seam.h"
#include "ui/pages/page_runner_host.h"

namespace
{
// What the photo requests read of the network module by default: the login, its session key and
// the photo service's address, which is handed over whole or not at all.
TEST(PhotoWorldLinks, TheLoginAndThePhotoServiceAddressComeFromTheNetworkModule)
{
    ScopedSessionState session;
    const PhotoWorld::Links links = PhotoWorld::DefaultLinks();
    session.LogOut();
    EXPECT_FALSE(links.isLoggedIn());
    session.LogIn("key-0451");
    EXPECT_TRUE(links.isLoggedIn());
    EXPECT_STREQ(links.sessionKey(), "key-0451");

    char out[PhotoRequestManager::kUrlCapacity] = {};
    // Another service's address names the host; photos have no path yet.
    ASSERT_TRUE(session.SetServiceUrl("event", "https://photos.test/web/event"));
    std::memset(out, 'x', sizeof out);
    EXPECT_FALSE(links.photoServiceUrl(out, sizeof out)) << "no path for photos";
    EXPECT_EQ(out[0], 0);
    ASSERT_TRUE(session.SetServiceUrl("post_photo", "https://photos.test/web/photo/post"));
    EXPECT_TRUE(links.photoServiceUrl(out, sizeof out));
    EXPECT_STREQ(out, "https://photos.test/web/photo/post");
    const size_t length = std::strlen("https://photos.test/web/photo/post");
    // One character short of its terminator: refused, and nothing cut handed over.
    char tight[64];
    std::memset(tight, 'x', sizeof tight);
    EXPECT_FALSE(links.photoServiceUrl(tight, uint32_t(length)));
    EXPECT_EQ(tight[0], 0);
    EXPECT_TRUE(links.photoServiceUrl(tight, uint32_t(length + 1)));
    EXPECT_STREQ(tight, "https://photos.test/web/photo/post");
    EXPECT_FALSE(links.photoServiceUrl(tight, 0));
    EXPECT_FALSE(links.photoServiceUrl(nullptr, 64));
}
} // namespace

// Every link reads the running modules by default: none is left out.
TEST(PhotoWorldLinks, EveryLinkIsSet)
{
    const PhotoWorld::Links l = PhotoWorld::DefaultLinks();
    const void* const links[] = {reinterpret_cast<const void*>(l.isLoggedIn),
                                 reinterpret_cast<const void*>(l.sessionKey),
                                 reinterpret_cast<const void*>(l.photoServiceUrl),
                                 reinterpret_cast<const void*>(l.featureSwitches),
                                 reinterpret_cast<const void*>(l.lentImageMemory),
                                 reinterpret_cast<const void*>(l.renderCamera),
                                 reinterpret_cast<const void*>(l.car),
                                 reinterpret_cast<const void*>(l.sceneQueries),
                                 reinterpret_cast<const void*>(l.sceneResults),
                                 reinterpret_cast<const void*>(l.localRoad),
                                 reinterpret_cast<const void*>(l.modeIdentifier),
                                 reinterpret_cast<const void*>(l.photoFolder),
                                 reinterpret_cast<const void*>(l.resetPhotoEffects)};
    for (size_t i = 0; i < sizeof links / sizeof links[0]; ++i)
        EXPECT_NE(links[i], nullptr) << "link " << i;
    EXPECT_EQ(l.checkRivalryPhoto, nullptr) << "the rivalry keeps no photo check";
}

// Without a module nothing is lent, no road or mode is read, and the effect settings' reset and
// the lent block's look-up touch nothing.
TEST(PhotoWorldLinks, WithoutAModuleNothingIsLentAndNothingRead)
{
    const PhotoWorld::Links links = PhotoWorld::DefaultLinks();
    uint8_t byte = 0;
    uint8_t* base = &byte;
    uint32_t size = 77;
    EXPECT_FALSE(links.lentImageMemory(nullptr, base, size));
    EXPECT_EQ(base, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(links.localRoad(nullptr), 0u);
    EXPECT_EQ(links.modeIdentifier(nullptr), 0u);
    links.resetPhotoEffects(nullptr);
    EXPECT_FALSE(links.featureSwitches(nullptr).postPhotos);
    // No race cars published: no car is seen.
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetHandleSlot(HandleSlot::RaceCar);
    d.SetHandleSlot(HandleSlot::RaceCar, nullptr);
    EXPECT_FALSE(links.car(0).activeWithModel);
    d.SetHandleSlot(HandleSlot::RaceCar, saved);
}
