// A signed-in player's photos against the local online-services server (tools/online_server) on
// free ports of 127.0.0.1: a whole game, through the game's entry in a process of its own with its
// own user folders, in the world folder the data tool writes, started with the settings a player
// gives. The player goes from the main menu into photo mode with the photo key and takes a
// snapshot; the game saves it, uploads it to the Locker, confirms it and reports it; the game's
// own listing of the player's snapshots shows it, and a complaint about it reaches the server's
// petition service.
#include "integration/online_game_support.h"

#include "app/platform/user_paths.h"
#include "core/text/fixed_string.h"
#include "gamelogic/photo/photo_request_manager.h"
#include "network/network_request_pool.h"
#include "ui/viewmodels/lumivistas_post_fx_view_model.h"
#include "ui/viewmodels/managers/content_reporting_manager.h"
#include "ui/viewmodels/view_model_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace online_photo
{
using namespace online_game;

// The record id in a Locker address ".../locker/<id>..."; 0 when there is none.
uint32_t RecordOf(const std::string& url)
{
    const size_t at = url.find("/locker/");
    if (at == std::string::npos)
        return 0;
    uint32_t id = 0;
    for (size_t i = at + 8; i < url.size() && url[i] >= '0' && url[i] <= '9'; ++i)
        id = id * 10 + uint32_t(url[i] - '0');
    return id;
}

// What the player's game saw of its snapshot, its listing and its complaint.
struct PhotoSaw
{
    std::vector<Sent> signIn;
    Identity self;
    // The photo requests' states in the order they came, each once for each time it began.
    std::vector<uint32_t> states;
    uint32_t uploadStage = 0;
    uint32_t lastError = 0;
    uint32_t photoType = 0xFFFFFFFFu;
    // Brightness and depth of field once photo mode has begun, and the module's photo-mode word.
    std::vector<int32_t> effects;
    uint32_t photoModeWord = 0;
    bool leftPhotoMode = false;
    uint32_t listError = 0xFFFFFFFFu;
    uint32_t listCount = 0;
    uint32_t listContentId = 0;
    std::string listed[3];
    uint32_t reportStarted = 0xFFFFFFFFu;
    std::string complaint;
    std::string reportAnswer;
};

// The snapshot key pressed in photo mode, and the photo request followed from that frame until
// it is idle again.
Step TakeSnapshot(SignInRun& run, PhotoSaw& saw)
{
    return [&saw, press = Press(run, "KEY_P"), pressed = false](GameApplication& app) mutable
    {
        pressed = pressed || press(app);
        const PhotoRequestManager& photos = app.gameLogic.photoRequests;
        const uint32_t state = photos.GetState();
        if (state != PhotoRequestManager::kIdle || !saw.states.empty())
            if (saw.states.empty() || saw.states.back() != state)
                saw.states.push_back(state);
        saw.uploadStage = std::max(saw.uploadStage, photos.GetUploadStage());
        if (photos.GetRequest().state == NetworkRequest::kDone)
            saw.lastError = photos.GetRequest().error;
        saw.photoType = photos.GetPhotoType();
        return pressed && !saw.states.empty() && state == PhotoRequestManager::kIdle;
    };
}

// The game's listing of the player's snapshots in the Locker: the first record's addresses.
Step ListSnapshots(PhotoSaw& saw)
{
    return [&saw, request = NetworkRequest(), urls = std::vector<FixedStringN<257>>(3), started = false](
               GameApplication&) mutable
    {
        if (!started)
        {
            request.Reset();
            request.NextId();
            LockerListRequest list{{kLockerListRequest, 0, request.requestId}, "SNAPSHOTS",
                                   {&urls[0], &urls[1], &urls[2]}};
            request.Start(&list, sizeof list, nullptr, nullptr);
            started = true;
        }
        request.Update();
        if (request.state != NetworkRequest::kDone)
            return false;
        saw.listError = request.error;
        saw.listCount = RequestReply::Word(request, RequestReply::kCount);
        saw.listContentId = RequestReply::Word(request, RequestReply::kContentId);
        for (int i = 0; i < 3; ++i)
            saw.listed[i] = urls[size_t(i)].GetText() != nullptr ? urls[size_t(i)].GetText() : "";
        return true;
    };
}

// A complaint about the listed snapshot, as the screens' report action sends it, answered.
Step ReportSnapshot(PhotoSaw& saw)
{
    return [&saw, sent = false](GameApplication& app) mutable
    {
        ContentReportingManager& reports = app.gameLogic.contentReporting;
        if (!sent)
        {
            PageGameLinks* links = Links(app);
            if (links == nullptr)
                return false;
            // The second complaint type, counted from 0 by the screens' links.
            links->ReportContent("LockerContent", int64_t(saw.self.userId), 1, int32_t(RecordOf(saw.listed[0])), 0,
                                 "SNAPSHOTS");
            saw.reportStarted = reports.IsBusy() ? 0u : 1u;
            saw.complaint = reports.GetBody();
            sent = true;
            return false;
        }
        if (reports.IsBusy())
            return false;
        saw.reportAnswer = reports.GetResponse();
        return true;
    };
}

using OnlinePhoto = OnlineGames;

// The player, signed in, takes a snapshot in photo mode. It is saved in the player's pictures
// folder, uploaded with its preview and thumbnail to the Locker record the game reserves,
// confirmed and reported to the photo web service; the game's listing of the player's snapshots
// then names that record, whose pictures the server serves, and a complaint about it reaches
// the petition service with the player's country.
TEST_F(OnlinePhoto, ASnapshotInPhotoModeGoesToTheLockerIsListedForItsOwnerAndAComplaintReachesTheServer)
{
    const Account player;
    PhotoSaw saw;
    Start(
        "snap",
        [&](ChildGame& game)
        {
            SignInRun& run = game.run;
            run.steps.push_back(Until([&run](GameApplication&) { return OnTheMainMenu(run); }));
            AppendNewAccount(run, saw.signIn, player);
            run.steps.push_back(Keep(saw.self));
            // Settings the player left bent in an earlier photo mode.
            run.steps.push_back(
                [](GameApplication& app)
                {
                    DovViewModels::LumivistasPostFxViewModel& effects = app.gameLogic.viewModelSet->lumivistasPostFx;
                    for (const char* key : {"brightness", "depthOfField"})
                        if (DovViewModels::LumivistasPostFxItemViewModel* item = effects.FindItem(key))
                            item->current = 9;
                    return true;
                });
            run.steps.push_back(Press(run, "KEY_RCONTROL"));
            run.steps.push_back(UntilInFlow(run, "SNAPWAIT"));
            run.steps.push_back(
                [&saw](GameApplication& app)
                {
                    DovViewModels::LumivistasPostFxViewModel& effects = app.gameLogic.viewModelSet->lumivistasPostFx;
                    for (const char* key : {"brightness", "depthOfField"})
                    {
                        const DovViewModels::LumivistasPostFxItemViewModel* item = effects.FindItem(key);
                        saw.effects.push_back(item != nullptr ? int32_t(item->current) : -1);
                    }
                    saw.photoModeWord = app.gameLogic.photoModeWord;
                    return true;
                });
            run.steps.push_back(TakeSnapshot(run, saw));
            run.steps.push_back(UntilInFlow(run, "SNAPWAIT"));
            run.steps.push_back(Press(run, "KEY_ESCAPE"));
            run.steps.push_back(
                [&run, &saw](GameApplication& app)
                {
                    saw.leftPhotoMode = OnTheMainMenu(run) && run.tree.find("PHOTOMODE") == std::string::npos &&
                                        app.gameLogic.photoModeWord == 0;
                    return saw.leftPhotoMode;
                });
            run.steps.push_back(ListSnapshots(saw));
            run.steps.push_back(ReportSnapshot(saw));
        },
        [&](ChildGame&)
        {
            EXPECT_EQ(Codes(saw.signIn), kNewAccountCodes);
            EXPECT_EQ(saw.effects, (std::vector<int32_t>{5, 0})) << "photo mode's effect settings at their defaults";
            EXPECT_EQ(saw.photoModeWord, 1u);
            EXPECT_EQ(saw.photoType, 0u) << "a snapshot";
            // The capture waits for the page runner's picture cache to let its block go (in the
            // frame the request begins while the cache holds no picture, as here); then the
            // capture, its answer, the Locker's record, the pictures, the confirmation, the
            // report and its answer, and idle again.
            std::vector<uint32_t> path = {PhotoRequestManager::kCapture,
                                          PhotoRequestManager::kCapturePending,
                                          PhotoRequestManager::kReserving,
                                          PhotoRequestManager::kEncoding,
                                          PhotoRequestManager::kCommitting,
                                          PhotoRequestManager::kReporting,
                                          PhotoRequestManager::kReportPending,
                                          PhotoRequestManager::kIdle};
            if (!saw.states.empty() && saw.states.front() == PhotoRequestManager::kWaitingForMemory)
                path.insert(path.begin(), PhotoRequestManager::kWaitingForMemory);
            EXPECT_EQ(saw.states, path) << "upload stage " << saw.uploadStage << ", last error " << saw.lastError;
            EXPECT_EQ(saw.uploadStage, 6u) << "the picture, its preview and its thumbnail";
            EXPECT_EQ(saw.lastError, 0u);
            EXPECT_TRUE(saw.leftPhotoMode);
            EXPECT_EQ(saw.listError, 0u);
            EXPECT_EQ(saw.listCount, 1u);
            EXPECT_NE(saw.listContentId, 0u);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(RecordOf(saw.listed[i]), saw.listContentId) << saw.listed[i];
            EXPECT_NE(saw.listed[1].find("/preview"), std::string::npos) << saw.listed[1];
            EXPECT_NE(saw.listed[2].find("/thumbnail"), std::string::npos) << saw.listed[2];
            EXPECT_EQ(saw.reportStarted, 0u);
            EXPECT_NE(saw.complaint.find("product=PRVBH&complaintType=HateSpeech"), std::string::npos) << saw.complaint;
            EXPECT_NE(saw.complaint.find("&country=US&subject=LockerContent%3ASNAPSHOTS"), std::string::npos)
                << saw.complaint;
            EXPECT_EQ(saw.reportAnswer, "OK");
            // The snapshot is in the player's pictures folder too.
            FixedStringN<512> folder;
            ASSERT_TRUE(UserPaths::GetPhotoFolder(folder, 1));
            EXPECT_TRUE(fs::exists(fs::path(folder.GetText()) / "image1.jpg")) << folder.GetText();
        });
    ExpectBothFinish();
    const std::string log = Server().log();
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
    // The record the game listed: its three pictures uploaded and confirmed, the photo noted, and
    // the complaint filed against it.
    const size_t at = log.find("web photo snapshot persona=");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string noted = log.substr(at, log.find('\n', at) - at);
    const size_t cid = noted.find(" cid=");
    ASSERT_NE(cid, std::string::npos) << noted;
    const std::string record = noted.substr(cid + 5);
    const std::string persona = noted.substr(27, cid - 27);
    for (const std::string& line :
         {"locker upload " + record + "/content: ", "locker upload " + record + "/preview: ",
          "locker upload " + record + "/thumbnail: ",
          "web petition 1 persona=" + persona + " target=" + persona + " HateSpeech LockerContent:SNAPSHOTS cid=" +
              record + " country=US"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
}
} // namespace online_photo
