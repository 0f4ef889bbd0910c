/*
 * Tests ProfilePicManager, and the image manager behind it, at three depths. ProfilePicTest uses a
 * fake host and a pool that holds requests, so a test answers a download by hand and steps both
 * managers itself. ProfilePicOverHttpTest changes only the pool, which sends the same download
 * through the network module to a local TLS web server. ProfilePictureUploadTest leaves
 * ProfilePicManager out and follows an upload through a local online-services server. Where both
 * managers are stepped by hand the order matters: a reply reaches ProfilePicManager only after the
 * image manager's own Update.
 */
#include "gamelogic/images/profile_pic_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/text/crc.h"
#include "gamelogic/images/image_manager.h"
#include "netsdk/proto/local_http_server.h"
#include "netsdk/proto/proto_http.h"
#include "netsdk/proto/proto_ssl.h"
#include "network/network_request_pool.h"
#include "network/online_peer_test_support.h"
#include "network/online_state_seam.h"
#include "network/session_sign_in_test_support.h"
#include "online/client/core/online_test_server.h"
#include "render/device/device_test_support.h"
#include "render/image/jpeg_encoder.h"
#include "resource/binding/binding_manager.h"

namespace
{
// A competitor missing from the map has no player, and an empty rival string means no challenge.
// The returned pointers lead into these strings, so they hold only until a test changes the name.
class FakePicHost final : public ProfilePicHost
{
public:
    bool IsLoggedIn() override { return loggedIn; }
    int32_t GetLocalCompetitor() override { return local; }
    const char16_t* GetPlayerName(int32_t competitor) override
    {
        auto it = names.find(competitor);
        return it != names.end() ? it->second.c_str() : nullptr;
    }
    const char16_t* GetRivalName() override { return rival.empty() ? nullptr : rival.c_str(); }

    bool loggedIn = true;
    int32_t local = 0;
    std::map<int32_t, std::u16string> names;
    std::u16string rival;
};

// Answers as a game without a camera and drops uploads and save requests; the tests that need
// local pictures write them into the image manager directly.
class NoWebcam final : public ImageManagerHost
{
public:
    bool IsWebcamAvailable() override { return false; }
    bool IsWebcamCapturing() override { return false; }
    const WebcamFrame* GetWebcamFrame() override { return nullptr; }
    void SendWebcamCommand(uint32_t) override {}
    void PostImageUpload(RequestStatus*, KoRaster*, const void*, uint32_t, uint32_t, uint32_t) override {}
    void RequestSave() override {}
};

// Encodes a patterned picture of the given size, so the decoder under test gets a real JPEG whose
// width and height the test knows.
std::vector<uint8_t> Jpeg(uint32_t w, uint32_t h)
{
    // Allocating with malloc keeps the encoder out of the fixture's 512 KB heap and lets the
    // function work without a fixture.
    struct Malloc final : IAllocator
    {
        void* Allocate(uint32_t size, const char*, uint32_t, uint32_t, uint32_t) override { return std::malloc(size); }
        void* Allocate(uint32_t size, const char*, uint32_t) override { return std::malloc(size); }
        void Free(void* p, uint32_t) override { std::free(p); }
    } heap;
    std::vector<uint8_t> argb(size_t(w) * h * 4);
    for (size_t i = 0; i < argb.size(); i += 4)
    {
        argb[i] = 0xFF;
        // The patterns stay within 8 bits: this channel runs from 30 to 126, the next from 160
        // down to 108.
        argb[i + 1] = uint8_t(30 + i % 97);
        argb[i + 2] = uint8_t(160 - (i / 4) % 53);
        argb[i + 3] = uint8_t(77);
    }
    JpegEncoder encoder(&heap);
    std::vector<uint8_t> out(65536);
    uint32_t bytes = 0;
    EXPECT_TRUE(encoder.Encode(&heap, w, h, w * 4, 32, argb.data(), 90, out.data(), uint32_t(out.size()), &bytes));
    // The buffer starts at 65536 bytes and is cut to what the encoder wrote, so size() is the true
    // file size that Answer reports.
    out.resize(bytes);
    return out;
}

class ProfilePicTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        heap.Init(memory.get(), kHeapBytes);
        session.LogIn("s");
        session.SetServiceUrl("get_photo", "https://rivals.example/get_photo");
        // RequestPool is virtual and is called from SetUp, not from a constructor, so a derived
        // fixture's override already takes effect here.
        images.Construct(&heap, &webcam, RequestPool());
        ASSERT_TRUE(images.Load());
        pictures.Construct(&heap, &images, &host);
        ASSERT_TRUE(pictures.Load());
    }
    void TearDown() override
    {
        // A shown picture needs three Shutdown calls, so four are enough. The pictures go first
        // because their manager holds a pointer to images.
        for (int i = 0; i < 4 && !pictures.Shutdown(); ++i)
        {
        }
        images.Shutdown();
        DeviceTest::TearDown();
    }
    // The pool the picture code sends through: this test's own, which keeps the requests.
    virtual NetworkRequestPool* RequestPool() { return &pool; }
    // The URL of the newest held download, or "".
    std::string LastUrl() const
    {
        if (pool.Entries().empty())
            return "";
        HttpDownloadRequest r{};
        // The pool keeps the request as raw bytes; they are copied into a proper struct before the
        // URL is read.
        std::memcpy(&r, pool.Entries().back().record.data(), sizeof(r));
        return r.url;
    }
    // Answers the held download with the file.
    void Answer(const std::vector<uint8_t>& file, uint32_t error = 0)
    {
        ASSERT_FALSE(pool.Entries().empty());
        // The file goes straight into the image manager's download buffer and its length into
        // reply word 3, as if a transfer had filled them. An empty file leaves the buffer alone
        // and reports length 0.
        if (!file.empty())
            std::memcpy(images.downloadBuffer, file.data(), file.size());
        RequestReply::SetWord(*pool.Entries().back().request, 3, uint32_t(file.size()));
        // The newest entry is completed and leaves the pool, which lets later checks read an empty
        // pool as "nothing new was requested".
        pool.Complete(uint32_t(pool.Entries().size() - 1), error);
    }

    static constexpr uint32_t kHeapBytes = 512 * 1024;
    std::unique_ptr<uint8_t[]> memory{new uint8_t[kHeapBytes]};
    MemoryHeap heap;
    NetworkRequestPool pool;
    ScopedSessionState session;
    NoWebcam webcam;
    FakePicHost host;
    ImageManager images;
    // Declared last and so destroyed first, before the image manager, host and heap it points to.
    ProfilePicManager pictures;
};

TEST(ProfilePicNames, NarrowedToEightBits)
{
    char out[300];
    // The units 0xE9 and 0x4E2D are both above 127 and each becomes one '?', so six units stay six
    // characters.
    ProfilePicManager::Narrow(u"Za\u00e9k\u4e2d9", 256, out);
    EXPECT_STREQ(out, "Za?k?9");
    ProfilePicManager::Narrow(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 20, out);
    EXPECT_STREQ(out, "ABCDEFGHIJKLMNOPQRST");
    // 300 units are cut to 256 and the zero lands at index 256, which out with its 300 bytes can
    // hold.
    std::u16string longName(300, u'x');
    ProfilePicManager::Narrow(longName.c_str(), 256, out);
    EXPECT_EQ(std::strlen(out), 256u);
}

TEST_F(ProfilePicTest, SlotsAtConstructionAndLoad)
{
    // Written out again instead of being read from the manager, so a changed size there shows up
    // here.
    const uint32_t sizes[12][2] = {{128, 96}, {128, 96}, {128, 96}, {128, 96}, {128, 96}, {128, 96},
                                   {128, 96}, {128, 96}, {128, 96}, {128, 96}, {48, 48},  {22, 22}};
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(pictures.slots[i].persistent, i >= 9 ? 1 : 0) << i;
        EXPECT_EQ(pictures.slots[i].raster.width, sizes[i][0]) << i;
        EXPECT_EQ(pictures.slots[i].raster.height, sizes[i][1]) << i;
        EXPECT_EQ(pictures.slots[i].raster.format, 21u) << i;
        EXPECT_EQ(pictures.slots[i].raster.levels, 1) << i;
        EXPECT_EQ(pictures.slots[i].state, 0u);
        EXPECT_EQ(pictures.GetSlotTexture(i), nullptr) << "nothing shown before a picture";
    }
    EXPECT_EQ(pictures.state, 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pictures.decodeBuffer) % 128, 0u);
    // A second Load on a ready manager returns true at once and leaves the textures alone.
    EXPECT_TRUE(pictures.Load());
}

TEST_F(ProfilePicTest, LocalPicturesComeFromTheImageManager)
{
    // Logged out on purpose: the local pictures must not depend on the login.
    host.loggedIn = false;
    host.local = 3;
    const uint32_t bytes[3] = {128 * 96 * 4, 48 * 48 * 4, 22 * 22 * 4};
    for (int i = 0; i < 3; ++i)
        for (uint32_t b = 0; b < bytes[i]; ++b)
            images.pixels[i][b] = uint8_t(b * 7 + i * 31 + b / 255);
    // Competitor 3 is the local one, so this stands for a downloaded picture left in a slot that
    // the refresh has to empty.
    pictures.slots[3].state = 2;
    pictures.slots[3].pictureId = 99;
    images.localPictureUpdated = true;
    pictures.Update();
    EXPECT_FALSE(images.localPictureUpdated);
    EXPECT_EQ(pictures.slots[3].state, 0u) << "the local competitor's slot is emptied";
    EXPECT_EQ(pictures.slots[3].pictureId, 0u);
    for (int i = 0; i < 3; ++i)
    {
        ProfilePicSlot& slot = pictures.slots[9 + i];
        EXPECT_EQ(slot.state, 2u);
        LockedLevel locked{};
        ASSERT_TRUE(slot.raster.Lock(1, 0, 0, &locked));
        const uint32_t w = slot.raster.width, h = slot.raster.height;
        bool same = true;
        // Compared row by row, because the locked rows lie rowPitch apart while the source rows
        // are packed.
        for (uint32_t y = 0; y < h; ++y)
            same = same && std::memcmp(locked.data + size_t(y) * locked.rowPitch, images.pixels[i] + size_t(y) * w * 4,
                                       size_t(w) * 4) == 0;
        slot.raster.Unlock(locked);
        EXPECT_TRUE(same) << "slot " << 9 + i;
    }
    EXPECT_EQ(pictures.GetPictureForCompetitor(3), &pictures.slots[9].raster);
    EXPECT_EQ(pictures.GetSlotTexture(10), &pictures.slots[10].raster);
    // Slot 9 still has pictureId 0, which would start the countdown in a slot that is not
    // persistent.
    pictures.Update();
    EXPECT_EQ(pictures.slots[9].state, 2u) << "persistent slots keep their picture";
    // A picture of the texture's own size is copied into the same texture.
    const void* texture = pictures.slots[10].raster.texture.Get();
    // With the size unchanged, Copy writes into the texture it finds, so the pointer taken above
    // has to stay the same.
    images.localPictureUpdated = true;
    pictures.Update();
    EXPECT_EQ(pictures.slots[10].raster.texture.Get(), texture);
}

TEST_F(ProfilePicTest, RemotePicturesOneDownloadAtATime)
{
    host.local = 0;
    // The local competitor has a name too, which proves it is passed over for its index and not
    // for want of a name.
    host.names[0] = u"Me";
    host.names[2] = u"Racer\u00e9Two";
    host.names[5] = u"Five";
    pictures.Update();
    EXPECT_EQ(pool.Entries().size(), 1u) << "the local competitor is never downloaded";
    // The accented letter was narrowed to '?', which the URL then carries as %3F. The id checked
    // below is also taken from the narrowed text.
    EXPECT_EQ(LastUrl(), "https://rivals.example/get_photo?session=s&platform=PC&gamertag=Racer%3FTwo");
    EXPECT_EQ(pictures.state, 3u);
    EXPECT_EQ(pictures.downloadingSlot, 2);
    EXPECT_EQ(pictures.slots[2].pictureId, StringCrc32("Racer?Two"));
    // Slot 5 is empty and has a name, but the manager is still in kDownloading, so its request
    // returns without asking the image manager.
    pictures.Update();
    EXPECT_EQ(pool.Entries().size(), 1u) << "slot 5 waits";

    // A picture smaller than the slot's texture gets a texture of its own size.
    Answer(Jpeg(40, 30));
    pictures.Update(); // the image manager's poll runs after this manager's
    // Only this call turns the completed request into a received download. The Update before it
    // found nothing to decode; the one after it decodes, copies and shows the picture.
    images.Update();
    pictures.Update();
    EXPECT_EQ(pictures.slots[2].state, 2u);
    EXPECT_EQ(pictures.slots[2].raster.width, 40);
    EXPECT_EQ(pictures.slots[2].raster.height, 30);
    EXPECT_EQ(pictures.GetPictureForCompetitor(2), &pictures.slots[2].raster);
    EXPECT_EQ(images.downloadState, 1u);
    EXPECT_EQ(pictures.state, 2u);
    EXPECT_EQ(pictures.downloadingSlot, -1);

    // Slot 2 now holds the right id, so the walk passes it and slot 5 gets its turn.
    pictures.Update();
    EXPECT_EQ(LastUrl(), "https://rivals.example/get_photo?session=s&platform=PC&gamertag=Five");
    Answer({}, 4); // failed
    images.Update();
    pictures.Update();
    EXPECT_EQ(pictures.slots[5].failed, 1);
    EXPECT_EQ(pictures.GetPictureForCompetitor(5), nullptr);
    // Slot 5 has failed but kept its id, which matches the unchanged name, so nothing is sent.
    pictures.Update();
    EXPECT_TRUE(pool.Entries().empty()) << "a failed slot is not retried for the same name";

    // A new name empties the slot; the next frame downloads it.
    host.names[2] = u"Renamed";
    // The id of the new name differs from the stored one. This Update only empties the slot, and
    // the request follows in the next.
    pictures.Update();
    EXPECT_EQ(pictures.slots[2].state, 0u);
    EXPECT_TRUE(pool.Entries().empty());
    pictures.Update();
    EXPECT_EQ(LastUrl(), "https://rivals.example/get_photo?session=s&platform=PC&gamertag=Renamed");

    // A competitor who leaves loses its slot, failed or not.
    host.names.erase(5);
    // Slot 5 has state 0 and only its failed mark set, which is enough for it to be emptied. The
    // download running for slot 2 does not hold this up.
    pictures.Update();
    EXPECT_EQ(pictures.slots[5].failed, 0);
}

TEST_F(ProfilePicTest, ARefusedReservationEndsTheFrame)
{
    host.names[1] = u"One";
    host.rival = u"TheRivalWithAVeryLongName";
    ASSERT_TRUE(images.RequestDownload(7, 1234)); // someone else holds the download
    pictures.Update();
    // Neither competitor 1 nor the rival could reserve the download, and a refused request leaves
    // the manager in kReady.
    EXPECT_TRUE(pool.Entries().empty());
    EXPECT_EQ(pictures.state, 2u);
    images.ResetDownload();
    // With the reservation free again, competitor 1 comes first in the walk and the rival has to
    // wait.
    pictures.Update();
    EXPECT_EQ(pictures.downloadingSlot, 1);
    Answer(Jpeg(128, 96));
    images.Update();
    pictures.Update();
    // Two calls are needed. The first shows the finished picture, but its walk over the names ran
    // before the poll freed the lock; the second can then start the rival's download.
    pictures.Update();
    EXPECT_EQ(pictures.downloadingSlot, 8);
    EXPECT_EQ(LastUrl(), "https://rivals.example/get_photo?session=s&platform=PC&gamertag=TheRivalWithAVeryLo&big=true")
        << "20 characters kept, then the image manager's 19";
    // The id covers the 20 characters kept by Narrow, one more than the URL carries.
    EXPECT_EQ(pictures.slots[8].pictureId, StringCrc32("TheRivalWithAVeryLon"));
    // Login and rival both go away in mid-download, so the next Update can reach the picture only
    // through PollDownload.
    host.loggedIn = false;
    host.rival.clear();
    Answer(Jpeg(128, 96));
    images.Update();
    pictures.Update();
    EXPECT_EQ(pictures.slots[8].state, 2u) << "the poll runs logged out too";
    pictures.Update();
    EXPECT_EQ(pictures.slots[8].state, 2u) << "logged out, nothing is cleared";
    // Logged in again, the walk finds no rival for a slot in state 2 and empties it.
    host.loggedIn = true;
    pictures.Update();
    EXPECT_EQ(pictures.slots[8].state, 0u);
}

TEST_F(ProfilePicTest, ShutdownReleasesShownTexturesOnTheThirdCall)
{
    // One slot for each path through Shutdown: 4 is shown and has to count down, 6 and 7 are in
    // states that are released on the first call.
    pictures.slots[4].state = 2;
    pictures.slots[6].state = 1;
    pictures.slots[7].state = 4;
    const size_t releasesBefore = Count("Release");
    EXPECT_FALSE(pictures.Shutdown());
    EXPECT_EQ(pictures.state, 4u);
    EXPECT_EQ(pictures.slots[4].state, 3u);
    EXPECT_TRUE(pictures.slots[4].hasRaster);
    EXPECT_FALSE(pictures.slots[6].hasRaster);
    EXPECT_FALSE(pictures.slots[7].hasRaster);
    EXPECT_FALSE(pictures.Shutdown());
    EXPECT_EQ(pictures.slots[4].state, 4u);
    EXPECT_TRUE(pictures.slots[4].hasRaster);
    // Slot 4 has gone from 2 to 3 to 4, and this call releases its texture. As no other slot is
    // waiting, the decode buffer is freed as well.
    EXPECT_TRUE(pictures.Shutdown());
    EXPECT_FALSE(pictures.slots[4].hasRaster);
    EXPECT_EQ(pictures.state, 5u);
    EXPECT_EQ(pictures.decodeBuffer, nullptr);
    (void)releasesBefore;
    // The state is set by hand so that the reset done by Release can be seen.
    pictures.slots[2].state = 1;
    pictures.Release();
    EXPECT_EQ(pictures.state, 6u);
    EXPECT_EQ(pictures.slots[2].state, 0u);
}

TEST_F(ProfilePicTest, RefreshEmptiesTheLocalSlot)
{
    // All three fields that a refresh resets are given other values first, among them the failed
    // mark, which would block a new request.
    host.local = 6;
    pictures.slots[6].state = 2;
    pictures.slots[6].pictureId = 5;
    pictures.slots[6].failed = 1;
    pictures.RefreshLocalProfilePicture();
    EXPECT_EQ(pictures.slots[6].state, 0u);
    EXPECT_EQ(pictures.slots[6].pictureId, 0u);
    EXPECT_EQ(pictures.slots[6].failed, 0);
}
TEST_F(ProfilePicTest, BindingsOfBothManagers)
{
    using DovBinding::BindingManager;
    // The bindings get a heap of their own, so their allocations do not draw on the one the
    // managers use.
    std::unique_ptr<uint8_t[]> block(new uint8_t[64 * 1024]);
    MemoryHeap bindingHeap;
    ASSERT_TRUE(bindingHeap.Init(block.get(), 64 * 1024));
    BindingManager manager("Game Logic Module", &bindingHeap);
    ASSERT_TRUE(images.RegisterBindings(manager));
    ASSERT_TRUE(pictures.RegisterBindings(manager));

    // Lists what scripts can look up. The arity is 1 for a getter that takes only its object and 2
    // for the one that also takes a competitor.
    struct Getter
    {
        const char* type;
        const char* name;
        uint32_t arity;
        const char* description;
    };
    const Getter getters[] = {
        {"ImageManager", "WebcamStream", 1, "The live image stream from the webcam"},
        {"ProfilePicManager", "LocalPlayerPicFull", 1, "Get Local competitor's fullsize profile pic"},
        {"ProfilePicManager", "LocalPlayerPicPreview", 1, "Get Local competitor's profile pic preview"},
        {"ProfilePicManager", "LocalPlayerPicThumbnail", 1, "Get Local competitor's profile pic thumbnail"},
        {"ProfilePicManager", "GetProfilePicForCompetitor", 2, "Get competitor's profile pic"},
        {"ProfilePicManager", "GetProfilePicForOnlineUser", 1, "Get Online users profile pic"},
    };
    for (const Getter& g : getters)
    {
        // Types, methods and objects are looked up by the CRC of their names, so a misspelt name
        // gives null here.
        const auto* type = manager.FindType(StringCrc32(g.type));
        ASSERT_NE(type, nullptr) << g.type;
        const auto* p = BindingManager::FindProperty(type, StringCrc32(g.name));
        ASSERT_NE(p, nullptr) << g.name;
        EXPECT_EQ(uint32_t(p->valueCode), 20u) << g.name;
        EXPECT_EQ(p->arity, g.arity) << g.name;
        EXPECT_STREQ(p->description, g.description);
    }
    EXPECT_STREQ(manager.FindType(StringCrc32("ImageManager"))->description, "Deals with Mugshots/Images from Vantix");
    EXPECT_STREQ(manager.FindType(StringCrc32("ProfilePicManager"))->description, "ProfilePic");
    const auto* imagesObject = manager.FindObject(StringCrc32("Images"));
    ASSERT_NE(imagesObject, nullptr);
    EXPECT_EQ(imagesObject->object, &images);
    EXPECT_STREQ(imagesObject->description, "Handles Webcam and Mugshot images");
    const auto* picObject = manager.FindObject(StringCrc32("ProfilePic"));
    ASSERT_NE(picObject, nullptr);
    EXPECT_EQ(picObject->object, &pictures);
    EXPECT_STREQ(picObject->description, "Profile Picture Manager");

    // The competitor getter answers the local competitor with the local full picture, and only
    // for ready slots. Element indices count from 1.
    const auto* type = manager.FindType(StringCrc32("ProfilePicManager"));
    const auto* forCompetitor = BindingManager::FindProperty(type, StringCrc32("GetProfilePicForCompetitor"));
    host.local = 4;
    uint64_t out = 0;
    // Element 5 is competitor 4, the local one. Its answer comes from slot 9, which shows nothing
    // yet, so the getter fails.
    EXPECT_FALSE(manager.CallGetter(&pictures, &out, 2, forCompetitor->location, 5));
    pictures.slots[9].state = 2;
    // Slots 4 and 9 are both ready now, so getting slot 9's texture proves that the local picture
    // is preferred to the competitor slot.
    pictures.slots[4].state = 2;
    ASSERT_TRUE(manager.CallGetter(&pictures, &out, 2, forCompetitor->location, 5));
    EXPECT_EQ(out, reinterpret_cast<uintptr_t>(&pictures.slots[9].raster));
    // State 1 counts as holding a picture but not as showing it, so element 2, competitor 1, is
    // refused until the state is 2.
    pictures.slots[1].state = 1;
    EXPECT_FALSE(manager.CallGetter(&pictures, &out, 2, forCompetitor->location, 2));
    pictures.slots[1].state = 2;
    ASSERT_TRUE(manager.CallGetter(&pictures, &out, 2, forCompetitor->location, 2));
    EXPECT_EQ(out, reinterpret_cast<uintptr_t>(&pictures.slots[1].raster));
}
} // namespace

namespace
{
// The program's request pool: the download goes through the network module to a web server on
// 127.0.0.1 behind TLS.
class ProfilePicOverHttpTest : public ProfilePicTest
{
protected:
    void SetUp() override
    {
        ProfilePicTest::SetUp();
        // The published module's login, after the base fixture's own.
        net.LogIn("k3y/+=");
    }
    void TearDown() override
    {
        ProfilePicTest::TearDown();
        // Serve adds its certificate to the HTTP library's own list, which outlives the fixture,
        // so it is taken out again for the next test.
        ProtoHttpClrCACerts();
    }
    // Null makes the image manager send through the program's pool, and the base fixture's own
    // pool stays empty.
    NetworkRequestPool* RequestPool() override { return nullptr; }
    void Serve(const std::vector<LocalHttpServer::Route>& routes)
    {
        // The certificate has to exist before the server starts and be trusted before the first
        // request, or the TLS connection would be refused.
        ASSERT_TRUE(server.MakeCertificate());
        ASSERT_TRUE(server.Start(routes));
        const std::string& pem = server.CertificatePem();
        ASSERT_EQ(ProtoHttpSetCACert(reinterpret_cast<const uint8_t*>(pem.data()), int32_t(pem.size())), 1);
        session.SetServiceUrl("get_photo", (server.Base() + "/get_photo").c_str());
    }
    // Frames as the game runs them until the condition holds (five seconds at most).
    template <class Condition> bool RunUntil(Condition condition)
    {
        // The steady clock does not jump when the system time is set, so the five seconds are real
        // ones.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end)
        {
            // The managers run between the network module's two updates. The condition is tested
            // only after a whole frame, so a test sees no half-finished step.
            net.module.EarlyUpdate();
            pictures.Update();
            images.Update();
            net.module.LateUpdate();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return false;
    }

    online_test::PublishedNetwork net;
    LocalHttpServer server;
};
} // namespace

TEST_F(ProfilePicOverHttpTest, ACompetitorsPictureIsDownloadedAndShown)
{
    const std::vector<uint8_t> jpeg = Jpeg(40, 30);
    Serve({{"/get_photo", 200, std::string(jpeg.begin(), jpeg.end())}});
    host.local = 0;
    host.names[2] = u"Racer Two";
    // A failed download ends the wait as well, so an error is reported at once with the states
    // below and not after five seconds.
    const bool ended = RunUntil([&] { return pictures.slots[2].state == 2u || pictures.slots[2].failed; });
    ASSERT_TRUE(ended) << "download " << images.downloadState << " manager " << pictures.state << " slot "
                       << pictures.slots[2].state << " sent " << server.Requests().size() << " request "
                       << images.downloadRequest.state << " error " << images.downloadRequest.error;
    EXPECT_EQ(pictures.slots[2].state, 2u);
    EXPECT_EQ(pictures.slots[2].raster.width, 40);
    EXPECT_EQ(pictures.slots[2].raster.height, 30);
    EXPECT_EQ(pictures.GetPictureForCompetitor(2), &pictures.slots[2].raster);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The session's '/', '+' and '=' and the name's space have to arrive escaped, as %2F, %2B, %3D
    // and %20; left as they are, some of them would change the meaning of the query.
    EXPECT_EQ(requests[0].path, "/get_photo?session=k3y%2F%2B%3D&platform=PC&gamertag=Racer%20Two");
}

TEST_F(ProfilePicOverHttpTest, APictureTheServerDoesNotHaveFailsTheSlot)
{
    // Without routes the server has no picture to give, so the download ends in failure and the
    // slot is marked.
    Serve({});
    host.local = 0;
    host.names[4] = u"Nobody";
    ASSERT_TRUE(RunUntil([&] { return pictures.slots[4].failed != 0; }));
    EXPECT_EQ(pictures.GetPictureForCompetitor(4), nullptr);
    EXPECT_EQ(server.Requests().size(), 1u) << "a failed slot is not asked for again";
}

TEST_F(ProfilePicOverHttpTest, AnUploadThatCannotReachTheLockerEndsFailedWithThePictureStillPending)
{
    Serve({});
    // Ten bytes only have to make the picture count as present; the upload fails before any of
    // them is sent.
    images.block->fullSize = 10;
    images.block->uploadPending = 1;
    images.uploadJob = true;
    images.uploadState = 0;
    ASSERT_TRUE(RunUntil([&] { return !images.uploadJob; }));
    // State 11 is the failed end of an upload; the successful one in the last test ends in 10.
    EXPECT_EQ(images.uploadState, 11u);
    EXPECT_EQ(images.block->uploadPending, 1) << "sent again another time";
    EXPECT_EQ(images.GetProfilePicUploadStatus(), 0u);
    // The web server got nothing because the job ended before its first picture was posted.
    EXPECT_TRUE(server.Requests().empty());
}

// The player's profile picture goes up for real: the image manager's requests pass through the
// network module to the local online-services server over TLS (the locker's records), and the
// three pictures go to the addresses the locker hands out, a web server behind TLS on 127.0.0.1.
namespace
{
using Fenra::Testing::OnlineTestServer;

// The same bytes as a string, the type in which the web server keeps a request's body.
std::string JpegText(uint32_t w, uint32_t h)
{
    const std::vector<uint8_t> bytes = Jpeg(w, h);
    return std::string(bytes.begin(), bytes.end());
}

class ProfilePictureUploadTest : public DeviceTest
{
protected:
    void TearDown() override
    {
        // A test that stops before Construct has no image manager to shut down, which is what the
        // flag tells. The images go before the network module because their requests pass through
        // it.
        for (int i = 0; constructed && i < 4 && !images.Shutdown(); ++i)
        {
        }
        while (!net.module.Shutdown())
        {
        }
        net.module.Release();
        // Two libraries keep certificates here, the TLS layer and the HTTP client, and both lists
        // are emptied for the next test.
        ProtoSslClrCACerts();
        ProtoHttpClrCACerts();
        DeviceTest::TearDown();
    }
    template <class Condition> bool FramesUntil(Condition condition) { return frames.Until(condition); }
    template <class T> bool Send(NetworkRequest& request, T& message, uint32_t kind)
    {
        return frames.Send(request, message, message.head, kind);
    }

    online_test::PublishedNetwork net;
    // The lambda names images, which is declared further down, but reads it only when a frame
    // runs, and by then the fixture is complete.
    online_test::ModuleFrames frames{net.module, net.input, [this] { images.Update(); }};
    LocalHttpServer storage;
    static constexpr uint32_t kHeapBytes = 512 * 1024;
    std::unique_ptr<uint8_t[]> memory{new uint8_t[kHeapBytes]};
    MemoryHeap heap;
    NoWebcam camera;
    ImageManager images;
    bool constructed = false;
    uint64_t personaId = 0;
};
} // namespace

TEST_F(ProfilePictureUploadTest, ThePictureGoesToTheLockersAddressesIsConfirmedAndNoLongerPending)
{
    // The first record of a fresh server is number 1.
    ASSERT_TRUE(storage.MakeCertificate());
    // Routes exist for records 1 and 3 only. Record 2 is the snapshot, which is created but gets
    // no pictures.
    ASSERT_TRUE(storage.Start({{"/locker/1/upload", 200, ""},
                               {"/locker/1/preview/upload", 200, ""},
                               {"/locker/1/thumbnail/upload", 200, ""},
                               {"/locker/3/upload", 200, ""},
                               {"/locker/3/preview/upload", 200, ""},
                               {"/locker/3/thumbnail/upload", 200, ""},
                               {"/post_photo", 200, "OK"}}));
    const std::string& pem = storage.CertificatePem();
    ASSERT_EQ(ProtoHttpSetCACert(reinterpret_cast<const uint8_t*>(pem.data()), int32_t(pem.size())), 1);
    // The locker is told to hand out addresses on the web server above, so the uploads arrive
    // where the test can read them.
    OnlineTestServer server(std::vector<std::string>{"--locker-url", storage.Base() + "/locker"});
    frames.SignIn(server, net.state, "Plover", personaId);
    // A fatal failure inside a helper leaves only that helper, so the test has to ask for it and
    // stop here itself.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(OnlineStateSeam::SetServiceUrl(net.module, "post_photo", (storage.Base() + "/post_photo").c_str()));

    heap.Init(memory.get(), kHeapBytes);
    images.Construct(&heap, &camera, nullptr);
    constructed = true;
    ASSERT_TRUE(images.Load());
    // Twice: the second upload finds the first record, deletes it and makes a new one, after a
    // snapshot's record 2 took the next number.
    for (const uint32_t record : {1u, 3u})
    {
        SCOPED_TRACE(record);
        if (record == 3)
        {
            // The reply writes its addresses through these pointers, so the strings have to live
            // until Send has returned.
            FixedStringN<300> slots[3];
            LockerCreateRequest snapshot{};
            for (uint32_t i = 0; i < 3; ++i)
                snapshot.urls[i] = &slots[i];
            snapshot.typeName = "SNAPSHOTS";
            NetworkRequest made;
            ASSERT_TRUE(Send(made, snapshot, kLockerCreateRequest)) << server.log();
            ASSERT_EQ(made.error, 0u);
            EXPECT_EQ(std::string(slots[0].GetText()), storage.Base() + "/locker/2/upload");
            EXPECT_EQ(std::string(slots[1].GetText()), storage.Base() + "/locker/2/preview/upload");
            EXPECT_EQ(std::string(slots[2].GetText()), storage.Base() + "/locker/2/thumbnail/upload");
        }
        // One side of each picture depends on the record: the full one is 97 x 72 in the first
        // round and 99 x 72 in the second. Pictures left over from the first round would therefore
        // not pass as the second's.
        const std::string full = JpegText(96 + record, 72), preview = JpegText(48, 36 + record),
                          thumbnail = JpegText(24 + record, 18);
        std::memcpy(images.block->full, full.data(), full.size());
        std::memcpy(images.block->preview, preview.data(), preview.size());
        std::memcpy(images.block->thumbnail, thumbnail.data(), thumbnail.size());
        images.block->fullSize = uint32_t(full.size());
        images.block->previewSize = uint32_t(preview.size());
        images.block->thumbnailSize = uint32_t(thumbnail.size());
        images.block->uploadPending = 1;
        // The server keeps the requests of both rounds, so this round's are found by counting from
        // here.
        const size_t before = storage.Requests().size();
        // The job is started by hand from state 0, and the frames then carry it through to its
        // end.
        images.uploadJob = true;
        images.uploadState = 0;
        ASSERT_TRUE(FramesUntil([&] { return !images.uploadJob; })) << "state " << images.uploadState << "\n"
                                                                      << server.log();
        EXPECT_EQ(images.uploadState, 10u) << server.log();
        EXPECT_EQ(images.block->uploadPending, 0) << "the picture is no longer pending";

        // The three pictures at the create's addresses, byte for byte, then the web service's note.
        const std::vector<LocalHttpServer::Request> received = storage.Requests();
        ASSERT_EQ(received.size(), before + 4);
        const std::string at = "/locker/" + std::to_string(record);
        const struct
        {
            std::string path;
            const std::string* body;
        } uploads[3] = {{at + "/upload", &full}, {at + "/preview/upload", &preview},
                        {at + "/thumbnail/upload", &thumbnail}};
        for (uint32_t i = 0; i < 3; ++i)
        {
            const LocalHttpServer::Request& got = received[before + i];
            EXPECT_EQ(got.method, "POST") << i;
            EXPECT_EQ(got.path, uploads[i].path);
            // Compared as a plain bool so that a mismatch prints the path and size instead of the
            // binary bodies.
            EXPECT_TRUE(got.body == *uploads[i].body) << uploads[i].path << " " << got.body.size();
            EXPECT_NE(got.headers.find("image/jpeg"), std::string::npos) << got.headers;
        }
        const LocalHttpServer::Request& note = received[before + 3];
        EXPECT_EQ(note.method, "GET");
        // rfind with position 0 matches only at the start, so this tests a prefix.
        EXPECT_EQ(note.path.rfind("/post_photo?session=", 0), 0u) << note.path;
        // The '&' after the number keeps record 3 from matching a longer id such as 30.
        EXPECT_NE(note.path.find("&cid=" + std::to_string(record) + "&"), std::string::npos) << note.path;
    }
    const std::string viewing = storage.Base() + "/locker/3";

    // The locker now lists the record as the player's, confirmed, with its viewing addresses.
    FixedStringN<300> urls[3];
    LockerListRequest list{};
    list.typeName = "PROFILEPIC";
    for (uint32_t i = 0; i < 3; ++i)
        list.urls[i] = &urls[i];
    NetworkRequest request;
    ASSERT_TRUE(Send(request, list, kLockerListRequest)) << server.log();
    EXPECT_EQ(request.error, 0u);
    // One record is left of this type: the first was deleted by the second upload, and record 2 is
    // of another type.
    EXPECT_EQ(RequestReply::Word(request, RequestReply::kCount), 1u);
    EXPECT_EQ(RequestReply::Word(request, RequestReply::kContentId), 3u) << "the first record was deleted";
    EXPECT_EQ(RequestReply::Word(request, RequestReply::kSavedFlag), 1u) << "made with savedOnClient 1";
    // The service's addresses carry a query, which the viewer the listing appends joins.
    const std::string viewer = "?type=PROFILEPIC&pers=" + std::to_string(int32_t(uint32_t(personaId)));
    // The player id in the query is cut to its low 32 bits and printed as signed, so an id of
    // 4294967295 would appear as -1.
    EXPECT_EQ(std::string(urls[0].GetText()), viewing + viewer);
    EXPECT_EQ(std::string(urls[1].GetText()), viewing + "/preview" + viewer);
    EXPECT_EQ(std::string(urls[2].GetText()), viewing + "/thumbnail" + viewer);

    // A petition against the record finds it in its owner's list; one naming a record the owner
    // does not have files nothing.
    LockerPetitionRequest petition{};
    petition.contentId = 3;
    petition.ownerId = int64_t(personaId);
    petition.typeName.Append("PROFILEPIC");
    petition.firstText.Append("Not a picture of a driver");
    petition.secondText.Append("Picture");
    ASSERT_TRUE(Send(request, petition, kLockerPetitionRequest)) << server.log();
    EXPECT_EQ(request.error, 0u) << server.log();
    EXPECT_NE(server.log().find("GpsContentControllerComponent.filePetition id="), std::string::npos) << server.log();
    // Record 4 does not exist. The request still ends without an error, so only the server's log
    // can show that nothing was filed.
    petition.contentId = 4;
    ASSERT_TRUE(Send(request, petition, kLockerPetitionRequest)) << server.log();
    EXPECT_EQ(request.error, 0u);

    const std::string log = server.log();
    const size_t petitioned = log.find("GpsContentControllerComponent.filePetition id=");
    EXPECT_EQ(log.find("GpsContentControllerComponent.filePetition id=", petitioned + 1), std::string::npos)
        << "one petition filed";
    // Each search starts where the one before it matched, which proves the order: list, create,
    // confirm, and later the second upload's delete. A missing step gives npos, and a search from
    // npos finds nothing, so the later checks fail with it.
    const size_t listed = log.find("LockerComponent.ListContent id=");
    const size_t created = log.find("LockerComponent.createContent id=", listed);
    const size_t confirmed = log.find("LockerComponent.confirmUpload id=", created);
    EXPECT_NE(log.find("LockerComponent.deleteContent id=", confirmed), std::string::npos) << log;
    EXPECT_NE(listed, std::string::npos) << log;
    EXPECT_NE(created, std::string::npos) << log;
    EXPECT_NE(confirmed, std::string::npos) << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}
