// A signed-in player's webcam picture against the local online-services server (tools/online_server)
// on free ports of 127.0.0.1: a whole game, through the game's entry in a process of its own with
// its own user folders, in the world folder the data tool writes, with a camera plugged in that
// streams a moving pattern. The player's picture is taken from the camera's stream in three sizes,
// each a JPEG, and goes to the Locker as the player's profile picture; a second picture takes the
// first one's place there; with the camera unplugged no picture is taken and the Locker keeps the
// one it has.
#include "integration/online_game_support.h"

#include "gamelogic/images/image_manager.h"
#include "network/network_request_pool.h"
#include "platform/video_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace online_webcam
{
using namespace online_game;
namespace cap = platform::capture;

// A camera of 320 x 240 RGB at 30 frames a second whose frames are the layer's moving pattern.
cap::DeviceDescription PatternCamera()
{
    cap::DeviceDescription camera;
    camera.friendlyName = u"Desk camera";
    camera.path = u"\\\\?\\usb#desk-camera";
    cap::MediaType format;
    format.subtype = cap::kSubtypeRgb24;
    format.width = 320;
    format.height = 240;
    camera.formats = {format};
    camera.source = cap::FrameSource::Pattern;
    return camera;
}

// What one picture's way to the Locker left, and what the Locker then lists for the player.
struct PictureSaw
{
    bool started = false;
    // The upload status the screens read: 1 done, 2 failed, 0 otherwise.
    uint32_t status = 0;
    uint32_t uploadState = 0;
    bool uploadError = true;
    bool createFailed = true;
    uint32_t uploadPending = 0xFF;
    uint32_t sizes[3] = {};
    uint32_t listError = 0xFFFFFFFFu;
    uint32_t listCount = 0;
    uint32_t listContentId = 0;
    uint32_t savedFlag = 0;
    std::string listed[3];
    // The listed picture as the server serves it.
    uint32_t downloadError = 0xFFFFFFFFu;
    std::vector<uint8_t> served;
    uint32_t servedWidth = 0;
    uint32_t servedHeight = 0;
};

// The webcam stream started, as the screens start it, until the game has had a frame of it in
// each of ten frames running.
Step UntilStreaming()
{
    return [started = false, streaming = 0](GameApplication& app) mutable
    {
        ImageManager& images = app.gameLogic.images;
        if (!started)
            started = images.IsWebcamAvailable() && images.TryStartWebcamStream();
        streaming = started && images.GetWebcamStream() != nullptr ? streaming + 1 : 0;
        return streaming >= 10;
    };
}

// The picture asked for as the screens ask, followed until its capture and its upload are over.
Step TakePicture(PictureSaw& saw)
{
    return [&saw](GameApplication& app)
    {
        ImageManager& images = app.gameLogic.images;
        if (!saw.started)
        {
            saw.started = images.SaveProfilePicToVantix();
            return false;
        }
        if (images.captureJob || images.uploadJob)
            return false;
        saw.status = images.GetProfilePicUploadStatus();
        saw.uploadState = images.uploadState;
        saw.uploadError = images.uploadError;
        saw.createFailed = images.createFailed;
        if (images.block != nullptr)
        {
            saw.uploadPending = images.block->uploadPending;
            saw.sizes[0] = images.block->fullSize;
            saw.sizes[1] = images.block->previewSize;
            saw.sizes[2] = images.block->thumbnailSize;
        }
        return true;
    };
}

// The player's profile pictures in the Locker, through the network module, and the first one's
// full picture fetched from the address the listing gives.
Step ListAndFetch(PictureSaw& saw)
{
    return [&saw, request = NetworkRequest(), urls = std::vector<FixedStringN<257>>(3), stage = 0,
            bytes = std::vector<uint8_t>(64 * 1024)](GameApplication&) mutable
    {
        if (stage == 0)
        {
            request.Reset();
            request.NextId();
            LockerListRequest list{{kLockerListRequest, 0, request.requestId},
                                   ImageManager::kContentType,
                                   {&urls[0], &urls[1], &urls[2]}};
            request.Start(&list, sizeof list, nullptr, nullptr);
            stage = 1;
        }
        request.Update();
        if (request.state != NetworkRequest::kDone)
            return false;
        if (stage == 1)
        {
            saw.listError = request.error;
            saw.listCount = RequestReply::Word(request, RequestReply::kCount);
            saw.listContentId = RequestReply::Word(request, RequestReply::kContentId);
            saw.savedFlag = RequestReply::Word(request, RequestReply::kSavedFlag);
            for (int i = 0; i < 3; ++i)
                saw.listed[i] = urls[size_t(i)].GetText() != nullptr ? urls[size_t(i)].GetText() : "";
            if (saw.listCount == 0 || saw.listed[0].empty())
                return true;
            request.Reset();
            request.NextId();
            HttpDownloadRequest get{};
            get.head = {kHttpDownloadRequest, 0, request.requestId};
            std::snprintf(get.url, sizeof get.url, "%s", saw.listed[0].c_str());
            get.destination = bytes.data();
            get.capacity = uint32_t(bytes.size());
            request.Start(&get, sizeof get, nullptr, nullptr);
            stage = 2;
            return false;
        }
        saw.downloadError = request.error;
        const uint32_t received = RequestReply::Word(request, RequestReply::kCount);
        saw.served.assign(bytes.begin(), bytes.begin() + std::min<size_t>(received, bytes.size()));
        std::vector<uint8_t> pixels(ImageManager::kFullWidth * ImageManager::kFullHeight * 4);
        if (!ImageManager::DecodeJpeg(saw.served.data(), uint32_t(saw.served.size()), pixels.data(),
                                      ImageManager::kFullWidth, ImageManager::kFullHeight, &saw.servedWidth,
                                      &saw.servedHeight))
            saw.servedWidth = saw.servedHeight = 0;
        return true;
    };
}

// A picture that went whole: captured in its three sizes, sent, confirmed and posted, and listed
// as the player's one profile picture, whose full picture the server serves as a JPEG of the
// full size.
void ExpectUploaded(const PictureSaw& saw, const char* which)
{
    EXPECT_TRUE(saw.started) << which;
    EXPECT_EQ(saw.status, 1u) << which;
    EXPECT_EQ(saw.uploadState, 10u) << which << ": every upload step done";
    EXPECT_FALSE(saw.uploadError) << which;
    EXPECT_FALSE(saw.createFailed) << which;
    EXPECT_EQ(saw.uploadPending, 0u) << which << ": nothing left to send";
    for (uint32_t size : saw.sizes)
        EXPECT_GT(size, 0u) << which;
    EXPECT_EQ(saw.listError, 0u) << which;
    EXPECT_EQ(saw.listCount, 1u) << which << ": one profile picture";
    EXPECT_NE(saw.listContentId, 0u) << which;
    EXPECT_EQ(saw.savedFlag, 1u) << which << ": a profile picture is kept on the player's machine too";
    EXPECT_NE(saw.listed[1].find("/preview"), std::string::npos) << which << ": " << saw.listed[1];
    EXPECT_NE(saw.listed[2].find("/thumbnail"), std::string::npos) << which << ": " << saw.listed[2];
    EXPECT_EQ(saw.downloadError, 0u) << which;
    ASSERT_GE(saw.served.size(), 2u) << which;
    EXPECT_EQ(saw.served[0], 0xFF) << which;
    EXPECT_EQ(saw.served[1], 0xD8) << which;
    EXPECT_EQ(saw.served.size(), saw.sizes[0]) << which << ": the full picture as it was sent";
    EXPECT_EQ(saw.servedWidth, ImageManager::kFullWidth) << which;
    EXPECT_EQ(saw.servedHeight, ImageManager::kFullHeight) << which;
}

using OnlineWebcam = OnlineGames;

// The player, signed in, takes a picture with the camera: its three sizes go to a new Locker
// record, which the Locker then lists as the player's profile picture and whose picture the
// server serves. A second picture replaces the first: the Locker lists one record, the new one.
// With the camera unplugged the next picture fails at once, nothing is sent, and the Locker still
// holds the second.
TEST_F(OnlineWebcam, APictureFromTheCameraBecomesThePlayersProfilePictureInTheLockerAndASecondReplacesIt)
{
    const Account player;
    std::vector<Sent> signIn;
    PictureSaw first, second, unplugged;
    Start(
        "webcam",
        [&](ChildGame& game)
        {
            cap::ResetForTests();
            cap::AddDevice(PatternCamera());
            SignInRun& run = game.run;
            run.steps.push_back(Until([&run](GameApplication&) { return OnTheMainMenu(run); }));
            AppendNewAccount(run, signIn, player);
            run.steps.push_back(UntilStreaming());
            run.steps.push_back(TakePicture(first));
            run.steps.push_back(ListAndFetch(first));
            run.steps.push_back(UntilStreaming());
            run.steps.push_back(TakePicture(second));
            run.steps.push_back(ListAndFetch(second));
            run.steps.push_back(
                [](GameApplication&)
                {
                    cap::UnplugDevice(0);
                    return true;
                });
            run.steps.push_back(Until([](GameApplication& app) { return app.gameLogic.images.GetWebcamStream() == nullptr; }));
            run.steps.push_back(TakePicture(unplugged));
            run.steps.push_back(ListAndFetch(unplugged));
        },
        [&](ChildGame&)
        {
            EXPECT_EQ(Codes(signIn), kNewAccountCodes);
            ExpectUploaded(first, "the first picture");
            ExpectUploaded(second, "the second picture");
            EXPECT_NE(second.listContentId, first.listContentId) << "a new record in the first one's place";
            // Without a camera the picture fails before anything is sent.
            EXPECT_TRUE(unplugged.started);
            EXPECT_EQ(unplugged.status, 2u) << "failed";
            EXPECT_EQ(unplugged.listCount, 1u);
            EXPECT_EQ(unplugged.listContentId, second.listContentId) << "the Locker keeps the second picture";
            EXPECT_EQ(unplugged.served, second.served) << "and serves it as it was";
        });
    ExpectBothFinish();
    const std::string log = Server().log();
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
    EXPECT_NE(log.find("LockerComponent.deleteContent"), std::string::npos) << "the first record went";
}
} // namespace online_webcam
