/*
 * Drives a SaveGameBlock through loads, saves, damaged files and shutdown against real files in a
 * temporary folder, checking both its state and the bytes on disk. The fixture wires the block to
 * fakes that tests set up before a cycle and read after it. Requests only mark work that Update
 * carries out over several calls, so tests ask, settle and then look. A second block loading the
 * same file shows what really reached it. The payload holds the profile image at 0, the pictures
 * at 524288 and the account at 552976, 554016 bytes in all, followed by a 16-byte digest.
 */
#include "player/save/save_game_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/platform/config_file.h"
#include "app/platform/platform_window.h"
#include "app/platform/user_paths.h"
#include "core/text/fixed_string.h"
#include "platform/message_box.h"
#include "platform/scoped_temp_folder.h"
#include "platform/window_system.h"
#include "resource/binding/ui_binding_readers.h"

namespace save_block_test
{
namespace fs = std::filesystem;
using namespace VX::GameLogic;

// The sign-in view model as the block sees it.
class FakeAccount : public RememberedAccountHolder
{
public:
    void CopyRememberedAccount(uint8_t out[kBlockBytes]) const override { std::memcpy(out, block, kBlockBytes); }
    bool HasChangedAccount() const override { return changed; }
    void ClearChangedAccount() override { changed = false; }
    void SetRememberedAccount(const uint8_t in[kBlockBytes], bool deferSave) override
    {
        // Counted before the rememberMe check, so a test can tell "offered but not taken" (sets is
        // 1, block still zero) from "never offered" (sets is 0).
        ++sets;
        lastDefer = deferSave;
        if (rememberMe)
            std::memcpy(block, in, kBlockBytes);
        // A deferred set clears the change mark, so taking an account from the file does not by
        // itself cause another save. Without deferral the mark is left as it was.
        if (deferSave)
            changed = false;
    }
    // Plays a sign-in: token text from byte 0, user id at byte 1024, and the change mark that
    // makes the account worth saving. The token must be shorter than 1024 bytes, or it would run
    // into the id.
    void Remember(const char* token, uint32_t userId)
    {
        // Clearing first also ends the token, because the copy below takes strlen bytes and leaves
        // out the terminating zero. It wipes the tail of a longer earlier token as well.
        std::memset(block, 0, sizeof block);
        std::memcpy(block, token, std::strlen(token));
        std::memcpy(block + 1024, &userId, 4);
        changed = true;
    }
    uint8_t block[kBlockBytes] = {};
    bool changed = false;
    bool rememberMe = true;
    bool lastDefer = false;
    int sets = 0;
};

// The image manager's side of the picture block: what the block hands back and takes.
class FakePictures : public ProfilePictureStore
{
public:
    bool NeedsSave() const override { return changed; }
    void SaveToProfile(void* destination) override
    {
        ++saves;
        std::memcpy(destination, data, kBlockBytes);
        // Handing the data over counts as saved, so a later save that finds no new change does not
        // call this again and saves stays at 1.
        changed = false;
    }
    void LoadFromProfile(const void* source) override
    {
        ++loads;
        std::memcpy(data, source, kBlockBytes);
    }
    uint8_t data[kBlockBytes] = {};
    bool changed = false;
    int saves = 0;
    int loads = 0;
};

// Supplies the two localised strings of the question about a damaged profile. The formatters below
// leave their output untouched, since the texts checked here come from LookUpString alone.
class CorruptBoxTexts : public DovBinding::ILocalisedTextSource
{
public:
    const char16_t* LookUpString(uint32_t id) override
    {
        // Covers both ways a text can be absent: 679038 gives an empty string and every other id
        // gives null. The block has to fall back to its built-in wording for each.
        if (missing)
            return id == 679038 ? u"" : nullptr;
        return id == 679038 ? u"The profile is damaged. Delete it?" : id == 679039 ? u"Profile error" : nullptr;
    }
    bool missing = false;
    void FormatFloatValue(FixedWideString&, float, uint32_t) override {}
    void FormatIntegerValue(FixedWideString&, int32_t, uint32_t) override {}
    void FormatRaceTime(FixedWideString&, int64_t, bool) override {}
    void FormatSeconds(FixedWideString&, int64_t) override {}
    void FormatHours(FixedWideString&, int64_t) override {}
    void FormatHoursMinutesSeconds(FixedWideString&, int64_t) override {}
    void FormatTimeOfDay(FixedWideString&, int64_t) override {}
    void FormatHoursString(FixedWideString&, int64_t) override {}
    void FormatMediumTime(FixedWideString&, int64_t) override {}
    void FormatDate(FixedWideString&, const ::DateTime&) override {}
    void FormatVector(FixedWideString&, const KoMathVPU::Vector3&) override {}
    void FormatDefaultTime(FixedWideString&, int64_t) override {}
    void FormatDefaultDate(FixedWideString&, const ::DateTime&) override {}
};

// Records the last message box and holds the answer it will get. shown adds up until a test
// replaces the Box, so checks after several boxes expect 1, 2, 3.
struct Box
{
    int shown = 0;
    std::string text, caption;
    uint32_t style = 0;
    int32_t answer = platform::IDNO;
};

// Stands in for the real message box. It returns at once with the prepared answer, so a load that
// asks a question runs on without a player.
int32_t BoxHook(void* user, const char* text, const char* caption, uint32_t style)
{
    auto* box = static_cast<Box*>(user);
    ++box->shown;
    box->text = text;
    box->caption = caption;
    box->style = style;
    return box->answer;
}

// Returns an empty vector when the file cannot be opened, which is why callers check the size
// before they index into the bytes.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file and creates its parent folders first, so it also works before any save
// has made them.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class SaveGameBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserPaths::ResetUserFolderName();
        platform::SetMessageBoxHook(BoxHook, &box);
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture's box, so it has to be removed before the
        // fixture is destroyed.
        platform::SetMessageBoxHook(nullptr, nullptr);
        // Drops the window and any close request, so that neither carries over into the next test.
        PlatformWindow::ResetForTests();
    }

    // Builds a block in the order Init, wiring, Prepare, without asking for a load. The callbacks
    // capture the fixture and the block keeps pointers to the fakes, so the block must not outlive
    // the test body.
    std::unique_ptr<SaveGameBlock> MakeBlock()
    {
        auto block = std::make_unique<SaveGameBlock>();
        EXPECT_TRUE(block->Init());
        // Reads the member at each call, so a test can start with no player (-1) and let one
        // appear later while the same block is running.
        block->controllerIndex = [this] { return controller; };
        block->texts = &texts;
        block->account = &account;
        block->pictures = &pictures;
        block->refreshUnlocks = [this] { ++refreshes; };
        block->Prepare();
        return block;
    }
    // Runs the cycle until no transfer is pending or asked for and the worker has ended.
    static void Settle(SaveGameBlock& block)
    {
        for (int i = 0; i < 20000; ++i)
        {
            block.Update();
            // All three are needed: a transfer may be pending, a save may be asked for but not yet
            // started, and the worker may still be running after the transfer was taken in. The
            // loop gives up after 20000 rounds of at least 200 microseconds, about 4 seconds.
            if (!block.IsAccessingProfile() && !block.saveRequested && !block.storage.IsWorkerRunning())
                return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ADD_FAILURE() << "the cycle did not settle";
    }
    // Gives a block whose first load has ended, whatever its outcome. profileLoaded also becomes
    // true after a missing or damaged file, so tests that care look at loadRequest.status or
    // profileNew.
    std::unique_ptr<SaveGameBlock> Loaded()
    {
        auto block = MakeBlock();
        block->RequestLoad();
        Settle(*block);
        EXPECT_TRUE(block->profileLoaded);
        return block;
    }
    std::string FilePath() const
    {
        FixedStringN<UserPaths::kPathCapacity> path;
        EXPECT_TRUE(UserPaths::GetSaveFilePath("ZIR.7", path));
        return path.GetText();
    }
    // Adds n to the event's attempts through the profile's own update query. An event without a
    // row ends up with n, and the change marks the profile as modified, which is what makes a
    // following RequestSave take effect.
    static void AddAttempts(SaveGameInterface& profile, int32_t eventId, uint16_t n)
    {
        ProfileQuery q("attempts");
        q.AddKey("event_id", kProfileInt32, uint32_t(eventId));
        q.AddUpdate("attempts", kProfileUInt16, n, kProfileAdd);
        ASSERT_TRUE(profile.RunUpdate(q));
    }
    // Reads the event's attempts back. Zero covers no database, a failed query and no row alike,
    // so an expected 0 means "nothing recorded".
    static uint32_t Attempts(const SaveGameInterface& profile, int32_t eventId)
    {
        uint8_t rows[64];
        ProfileResultSet result(rows, sizeof rows);
        ProfileQuery q("attempts");
        q.AddKey("event_id", kProfileInt32, uint32_t(eventId));
        // The checks run left to right: the database pointer must be tested before Select, and
        // Row(0) below is valid only when a row came back.
        if (profile.database == nullptr || !profile.database->Select(q, result) || result.RowCount() == 0)
            return 0;
        return uint32_t(result.ReadColumn(result.FindColumn("attempts"), result.Row(0)));
    }
    // A file as the storage would write it: the payload cut to size and the digest of what is kept.
    void WriteFile(const std::vector<uint8_t>& payload, uint32_t size)
    {
        // size must not exceed the payload's length, since the range is taken without a check.
        std::vector<uint8_t> file(payload.begin(), payload.begin() + size);
        uint8_t digest[16];
        // The digest is made from the altered bytes, so the file passes the storage's check and
        // the test reaches the block's own handling of the content. Flipping a byte without this
        // step gives kProfileCorrupt instead.
        Profile::CalculateMD5(digest, file.data(), size);
        file.insert(file.end(), digest, digest + 16);
        WriteAll(FilePath(), file);
    }

    // Declared before environment, whose initialiser reads home.Path(). Members are destroyed in
    // reverse, so the variable is dealt with before the folder goes.
    platform::ScopedTempFolder home;
    platform::ScopedEnvironment environment{"XDG_CONFIG_HOME", home.Path().c_str()};
    Box box;
    CorruptBoxTexts texts;
    FakeAccount account;
    FakePictures pictures;
    int32_t controller = 0;
    int refreshes = 0;
};

TEST_F(SaveGameBlockTest, NoFileGivesAFreshProfileWithoutABox)
{
    auto block = MakeBlock();
    EXPECT_STREQ(block->profileName, "ZIR.7");
    EXPECT_EQ(block->loadRequest.status, 5u);
    controller = -1;
    block->RequestLoad();
    EXPECT_TRUE(block->loadPending);
    EXPECT_TRUE(block->IsAccessingProfile());
    // Updates with no player leave the load pending instead of failing it. Settle cannot be used
    // here, because it would wait for a load that cannot start.
    for (int i = 0; i < 5; ++i)
        block->Update();
    EXPECT_FALSE(block->storage.ready) << "no local player yet: the storage waits";
    EXPECT_TRUE(block->loadPending);
    controller = 2;
    Settle(*block);
    EXPECT_TRUE(block->storage.ready);
    EXPECT_EQ(block->storage.payloadSize, 554016u);
    EXPECT_EQ(block->storage.userValue, 0u) << "the storage starts with user data 0";
    // A missing file counts as a failed request, yet the block still reaches profileLoaded with a
    // usable fresh profile. The status alone does not say whether there is a profile.
    EXPECT_EQ(block->loadRequest.status, uint32_t(kProfileFailed));
    EXPECT_FALSE(block->loadPending);
    EXPECT_TRUE(block->profileLoaded);
    EXPECT_TRUE(block->profileNew) << "no file: a new profile, whose defaults the profile load writes";
    EXPECT_TRUE(block->HasProfile());
    EXPECT_EQ(block->profile.database->directory->count, 19u);
    EXPECT_FALSE(block->profile.modified);
    EXPECT_EQ(pictures.loads, 0) << "no file: no picture block handed back";
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(box.shown, 0);
    EXPECT_EQ(account.sets, 0);
    EXPECT_FALSE(fs::exists(FilePath()));
}

TEST_F(SaveGameBlockTest, ASavedProfileComesBackWithItsStatsAndAccount)
{
    auto block = Loaded();
    AddAttempts(block->profile, 4401, 5);
    AddAttempts(block->profile, 9, 2);
    // Bytes 1 and 28687 lie near the start and at the very end of the picture block, so a block
    // shifted or cut by one byte would be noticed.
    pictures.data[1] = 0x5A;
    pictures.data[28687] = 0xA5;
    pictures.changed = true;
    // A token as long as the region allows: 1,040 less the seal's 34 bytes and the 16 of the
    // identifiers.
    const std::string token = "secret-token-4f9a17c2e0" + std::string(990 - 23, 'k');
    account.Remember(token.c_str(), 0x01020304);
    block->RequestSave();
    EXPECT_TRUE(block->saveRequested);
    Settle(*block);
    EXPECT_FALSE(pictures.changed) << "written and cleared";
    EXPECT_EQ(pictures.saves, 1);
    EXPECT_FALSE(account.changed);
    EXPECT_FALSE(block->profile.modified);
    const std::vector<uint8_t> file = ReadAll(FilePath());
    ASSERT_EQ(file.size(), 554016u + 16u);
    uint32_t n;
    std::memcpy(&n, file.data(), 4);
    // The first four bytes of the payload hold the length of the profile image, and the image
    // itself starts at byte 4.
    EXPECT_EQ(n, block->imageSize);
    EXPECT_EQ(file[4], 2) << "the root's version";
    EXPECT_EQ(file[524288 + 1], 0x5A);
    // The last picture byte: 524288 + 28687 = 552975. The account region starts right after it.
    EXPECT_EQ(file[552975], 0xA5);
    const uint8_t* region = file.data() + 552976;
    EXPECT_EQ(std::memcmp(region, "DVP1", 4), 0) << "the account is sealed";
    const std::string readable = "secret-token";
    EXPECT_EQ(std::search(file.begin(), file.end(), readable.begin(), readable.end()), file.end())
        << "the token is nowhere readable in the file";
    // The length is stored low byte first: 990 token bytes and 16 identifier bytes make 1006, or
    // 0x3EE, so region[4] is 0xEE and region[5] is 0x03. With the seal's 34 bytes this fills all
    // 1040.
    EXPECT_EQ(region[4] | region[5] << 8, 1006) << "the sealed length: token and identifiers";
    // The sealed bytes are random: any one of them may be 0, its last sixteen together never.
    EXPECT_TRUE(std::any_of(region + 1024, region + 1040, [](uint8_t b) { return b != 0; })) << "a full region";

    // The fakes are emptied before the second load, so whatever they hold afterwards must have
    // come from the file.
    account = FakeAccount();
    pictures = FakePictures();
    box.shown = 0;
    auto again = Loaded();
    EXPECT_FALSE(again->profileNew) << "a profile from its file is not new";
    EXPECT_EQ(Attempts(again->profile, 4401), 5u);
    EXPECT_EQ(Attempts(again->profile, 9), 2u);
    EXPECT_EQ(pictures.loads, 1);
    EXPECT_EQ(pictures.data[1], 0x5A);
    EXPECT_EQ(pictures.data[28687], 0xA5);
    EXPECT_EQ(account.sets, 1);
    // A sealed account is handed over as deferred, so loading it does not count as a change to be
    // saved.
    EXPECT_TRUE(account.lastDefer);
    EXPECT_FALSE(account.changed);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(account.block)), token);
    uint32_t user;
    std::memcpy(&user, account.block + 1024, 4);
    EXPECT_EQ(user, 0x01020304u);
    EXPECT_EQ(box.shown, 0);
    for (uint32_t i = 0; i < 1040; ++i)
        ASSERT_EQ(again->payload[552976 + i], 0) << "the sealed account does not stay in the buffer";
}

TEST_F(SaveGameBlockTest, AnAccountTooLongToSealIsNotRemembered)
{
    auto block = Loaded();
    // One byte over the limit: 991 + 16 + 34 = 1041, while the region holds 1040. The rest of the
    // save still goes through and only the account is left out.
    account.Remember(std::string(991, 't').c_str(), 5);
    block->RequestSave();
    Settle(*block);
    const std::vector<uint8_t> file = ReadAll(FilePath());
    ASSERT_EQ(file.size(), 554016u + 16u);
    for (uint32_t i = 552976; i < 554016; ++i)
        ASSERT_EQ(file[i], 0) << "zeros: not remembered";
    account = FakeAccount();
    auto again = Loaded();
    // The account holder is called even when the region is all zeros. It receives a zero block,
    // not silence.
    EXPECT_EQ(account.sets, 1);
    EXPECT_EQ(account.block[0], 0);
}

TEST_F(SaveGameBlockTest, RememberMeOffTakesNoAccountFromTheFile)
{
    auto block = Loaded();
    account.Remember("tok-remember-me-off", 7);
    block->RequestSave();
    Settle(*block);
    account = FakeAccount();
    account.rememberMe = false;
    auto again = Loaded();
    EXPECT_EQ(account.sets, 1);
    EXPECT_EQ(account.block[0], 0) << "nothing taken";
}

TEST_F(SaveGameBlockTest, AReadableAccountOfAnEarlierVersionIsTakenAndMarkedForSealing)
{
    auto block = Loaded();
    AddAttempts(block->profile, 4401, 1);
    block->RequestSave();
    Settle(*block);
    std::vector<uint8_t> file = ReadAll(FilePath());
    ASSERT_EQ(file.size(), 554016u + 16u);
    // Cuts off the digest and leaves the bare payload, because WriteFile appends a new one after
    // the edit.
    file.resize(554016);
    // The block as an earlier version stored it: the token in the clear, then the identifiers.
    std::fill(file.begin() + 552976, file.end(), 0);
    const char token[] = "legacy-readable-token";
    std::memcpy(file.data() + 552976, token, sizeof token);
    // The identifiers take the 16 bytes from 1024 on, so 1032 is in their second half. It shows
    // that the whole field is carried over, not just the user id at its start.
    file[552976 + 1032] = 0x2A;
    WriteFile(file, 554016);
    account = FakeAccount();
    auto again = Loaded();
    EXPECT_EQ(account.sets, 1);
    EXPECT_FALSE(account.lastDefer) << "taken as a fresh account: changed, so sealed at the next save";
    EXPECT_STREQ(reinterpret_cast<const char*>(account.block), token);
    EXPECT_EQ(account.block[1032], 0x2A);

    // A readable token without its end inside the 1024 bytes is refused.
    std::fill(file.begin() + 552976, file.begin() + 552976 + 1024, 'k');
    WriteFile(file, 554016);
    account = FakeAccount();
    auto third = Loaded();
    EXPECT_EQ(account.sets, 1);
    // A refused token is handed over like an empty region: deferred and all zeros, so nothing of
    // it is left to be saved again.
    EXPECT_TRUE(account.lastDefer);
    for (uint32_t i = 0; i < 1040; ++i)
        ASSERT_EQ(account.block[i], 0) << i;
}

TEST(SignInRegion, OpensSealedAndEarlierReadableBlocksOnly)
{
    uint8_t block[1040] = {};
    uint8_t region[1040] = {};
    // Starts as true so that the check below proves the call itself writes false, even when it
    // finds nothing.
    bool legacy = true;
    EXPECT_FALSE(OpenSignInRegion(region, block, &legacy)) << "zeros: nothing remembered";
    EXPECT_FALSE(legacy);

    // An earlier version's readable block: the token up to its end, then the identifiers.
    std::memcpy(region, "old-token", 9);
    region[20] = 'x'; // after the token's end, not part of it
    region[1024] = 0x2A;
    EXPECT_TRUE(OpenSignInRegion(region, block, &legacy));
    EXPECT_TRUE(legacy);
    EXPECT_STREQ(reinterpret_cast<const char*>(block), "old-token");
    EXPECT_EQ(block[20], 0);
    EXPECT_EQ(block[1024], 0x2A);

    // A token running over its whole field is refused.
    std::memset(region, 'k', 1024);
    EXPECT_FALSE(OpenSignInRegion(region, block, &legacy));
    // block still held "old-token" from the call before, so zeros here show that a refusal clears
    // the output and does not merely leave it alone.
    for (uint32_t i = 0; i < 1040; ++i)
        ASSERT_EQ(block[i], 0) << i;
}

TEST_F(SaveGameBlockTest, APictureChangeAloneIsSavedAndAnUnchangedBlockIsKept)
{
    auto block = Loaded();
    // A first save of the profile alone writes an empty picture block (marker 0, no sizes).
    AddAttempts(block->profile, 11, 1);
    block->RequestSave();
    Settle(*block);
    EXPECT_EQ(pictures.saves, 0);
    const std::vector<uint8_t> empty = ReadAll(FilePath());
    ASSERT_EQ(empty.size(), 554016u + 16u);
    // Checks exactly the picture region, from 524288 up to but not including 552976, where the
    // account starts.
    for (uint32_t i = 524288; i < 552976; ++i)
        ASSERT_EQ(empty[i], 0) << i;

    pictures.data[3] = 7;
    pictures.data[28000] = 0x3C;
    pictures.changed = true;
    block->RequestSave();
    EXPECT_TRUE(block->saveRequested) << "the picture changed: something to save";
    Settle(*block);
    EXPECT_EQ(pictures.saves, 1);
    EXPECT_FALSE(pictures.changed);
    std::vector<uint8_t> file = ReadAll(FilePath());
    ASSERT_EQ(file.size(), 554016u + 16u);
    EXPECT_EQ(file[524288 + 3], 7);
    EXPECT_EQ(file[524288 + 28000], 0x3C);

    // Only the profile changes: the picture is not asked again, and the block written last stays.
    AddAttempts(block->profile, 12, 1);
    block->RequestSave();
    Settle(*block);
    EXPECT_EQ(pictures.saves, 1);
    file = ReadAll(FilePath());
    EXPECT_EQ(file[524288 + 3], 7);
    EXPECT_EQ(file[524288 + 28000], 0x3C);

    pictures = FakePictures();
    auto again = Loaded();
    EXPECT_EQ(pictures.loads, 1);
    EXPECT_EQ(pictures.data[3], 7);
    EXPECT_EQ(Attempts(again->profile, 12), 1u);
}

TEST_F(SaveGameBlockTest, SavesOnlyWhatChangedOnceAFrameAndAgainAfterAPendingSave)
{
    auto block = Loaded();
    block->RequestSave();
    // RequestSave compares against the change marks at once. With none set it leaves no request
    // behind, so the cycle has nothing to write.
    EXPECT_FALSE(block->saveRequested) << "nothing changed";
    Settle(*block);
    EXPECT_FALSE(fs::exists(FilePath())) << "no file written";

    AddAttempts(block->profile, 1, 1);
    block->RequestSave();
    block->RequestSave();
    // One Update turns the request into a running save and clears saveRequested. That frees the
    // flag to record a further request while the first save is still pending.
    block->Update();
    EXPECT_TRUE(block->savePending);
    EXPECT_FALSE(block->saveRequested) << "two requests in a frame: one save";
    // A change and a request while the save is under way: saved after it.
    AddAttempts(block->profile, 2, 3);
    block->RequestSave();
    EXPECT_TRUE(block->saveRequested);
    EXPECT_TRUE(block->IsAccessingProfile());
    Settle(*block);
    EXPECT_FALSE(block->savePending);
    auto again = Loaded();
    EXPECT_EQ(Attempts(again->profile, 1), 1u);
    EXPECT_EQ(Attempts(again->profile, 2), 3u) << "the second save ran";

    // With the file removed, any stray save would create it again, so its absence after another
    // cycle proves that no request was left over.
    fs::remove(FilePath());
    block->Update();
    Settle(*block);
    EXPECT_FALSE(fs::exists(FilePath())) << "no third save";

    // A load asked of a storage already running is queued at once.
    refreshes = 0;
    block->RequestLoad();
    Settle(*block);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(block->loadRequest.status, uint32_t(kProfileFailed)) << "the file was removed";
    // The load replaces the profile in memory, even though the missing file gives it nothing to
    // restore. The attempts saved earlier are gone from this block.
    EXPECT_EQ(Attempts(block->profile, 1), 0u) << "a fresh profile";
}

TEST_F(SaveGameBlockTest, AFailedSaveKeepsTheChangesForTheNextRequest)
{
    auto block = Loaded();
    AddAttempts(block->profile, 3, 4);
    // A file where the save folder should be: the save fails.
    FixedStringN<UserPaths::kPathCapacity> folder;
    ASSERT_TRUE(UserPaths::GetSaveFolder(folder));
    std::string blocked = folder.GetText();
    // The folder path may end in a slash, which cannot name a regular file, so it is stripped
    // before a file is put in the folder's place.
    while (!blocked.empty() && blocked.back() == '/')
        blocked.pop_back();
    WriteAll(blocked, {1, 2, 3});
    block->RequestSave();
    Settle(*block);
    EXPECT_EQ(block->saveRequest.status, uint32_t(kProfileFailed));
    EXPECT_TRUE(block->profile.modified) << "the changes are still to be saved";
    // A failed save drops its request but leaves profile.modified set. The next RequestSave
    // therefore still finds something to write, while Update does not keep trying against a
    // blocked folder.
    EXPECT_FALSE(block->saveRequested) << "no automatic retry";
    fs::remove(blocked);
    block->RequestSave();
    Settle(*block);
    EXPECT_EQ(block->saveRequest.status, uint32_t(kProfileDone));
    auto again = Loaded();
    EXPECT_EQ(Attempts(again->profile, 3), 4u);
}

TEST_F(SaveGameBlockTest, ShortFilesRestoreWhatTheyHold)
{
    auto block = Loaded();
    AddAttempts(block->profile, 77, 6);
    pictures.data[5] = 9;
    pictures.changed = true;
    account.Remember("tok-short-file", 1);
    block->RequestSave();
    Settle(*block);
    std::vector<uint8_t> payload = ReadAll(FilePath());
    payload.resize(554016);

    // One file length and what must come back from it. The stats flag decides whether the picture
    // block is expected; the attempts are expected in every case, since all sizes hold the whole
    // profile region.
    struct Case
    {
        uint32_t size;
        bool stats;
        bool account;
    };
    // Each region counts only when it is complete. 552976 ends exactly after the pictures and
    // 552975 lacks their last byte, so the pictures are not handed back; 524288 holds the profile
    // region alone; 554016 holds everything.
    for (const Case c : {Case{552976, true, false}, Case{552975, false, false}, Case{524288, false, false},
                         Case{554016, true, true}})
    {
        WriteFile(payload, c.size);
        account = FakeAccount();
        pictures = FakePictures();
        auto again = Loaded();
        // The request's result is the payload length without the 16-byte digest.
        EXPECT_EQ(again->loadRequest.result, c.size);
        EXPECT_EQ(Attempts(again->profile, 77), 6u) << c.size;
        EXPECT_EQ(pictures.loads, c.stats ? 1 : 0) << c.size;
        EXPECT_EQ(pictures.data[5], c.stats ? 9 : 0) << c.size;
        EXPECT_EQ(account.sets, c.account ? 1 : 0) << c.size;
        EXPECT_EQ(box.shown, 0);
    }
}

TEST_F(SaveGameBlockTest, AnUnusableImageIsKeptAsideAndAFreshProfileStarts)
{
    auto block = Loaded();
    AddAttempts(block->profile, 5, 1);
    block->RequestSave();
    Settle(*block);
    std::vector<uint8_t> payload = ReadAll(FilePath());
    payload.resize(554016);
    // One way to spoil the payload: value is written at byte offset at, and keptAs is the name the
    // file must end up under.
    struct Case
    {
        const char* what;
        uint32_t at;
        uint32_t value;
        const char* keptAs; // the name beside the profile; earlier cases' files stay
    };
    const std::string folder = fs::path(FilePath()).parent_path().string() + "/";
    std::vector<std::pair<std::string, std::vector<uint8_t>>> kept;
    // The image starts at byte 4 and its region ends at 524288, so at most 524284 bytes fit and
    // 524285 is one too many. The kept names count up because each earlier case leaves its file in
    // the folder, so the next free number is taken.
    for (const Case c : {Case{"version byte", 4, 3, "ZIR.7.damaged.PRV11Save"},
                         Case{"size below the root", 0, 275, "ZIR.7.damaged-2.PRV11Save"},
                         Case{"size past the region", 0, 524285, "ZIR.7.damaged-3.PRV11Save"},
                         Case{"directory link", 4 + 264, 385, "ZIR.7.damaged-4.PRV11Save"}})
    {
        std::vector<uint8_t> bad = payload;
        // The version is a single byte, so only that byte is changed. The other cases replace a
        // whole 32-bit value.
        if (c.at == 4)
            bad[4] = uint8_t(c.value);
        else
            std::memcpy(bad.data() + c.at, &c.value, 4);
        WriteFile(bad, 554016);
        const std::vector<uint8_t> file = ReadAll(FilePath());
        kept.emplace_back(folder + c.keptAs, file);
        refreshes = 0;
        // Sets the count back to zero, so each case expects exactly one box.
        box = Box();
        auto again = Loaded();
        // The storage reports success because the digest matches. It is the block's restore that
        // refuses the content, after the transfer has ended well.
        EXPECT_EQ(again->loadRequest.status, uint32_t(kProfileDone)) << c.what;
        ASSERT_TRUE(again->HasProfile()) << c.what;
        EXPECT_EQ(Attempts(again->profile, 5), 0u) << c.what;
        EXPECT_EQ(again->profile.database->directory->count, 19u) << c.what;
        EXPECT_TRUE(again->profileNew) << c.what;
        EXPECT_EQ(refreshes, 1);
        // No question, but the player is told where the file went.
        EXPECT_EQ(box.shown, 1) << c.what;
        EXPECT_EQ(box.style, 0x30u) << c.what;
        EXPECT_EQ(box.caption, "Damaged profile");
        EXPECT_EQ(box.text, "Your saved profile cannot be used by this version of the game. It was kept as \"" +
                                folder + c.keptAs + "\" and a new profile was started.")
            << c.what;
        EXPECT_EQ(again->setAsidePath, folder + c.keptAs);
        EXPECT_FALSE(fs::exists(FilePath())) << c.what;
        // The next save writes a new profile and every kept file is as it was.
        AddAttempts(again->profile, 6, 2);
        again->RequestSave();
        Settle(*again);
        EXPECT_TRUE(fs::exists(FilePath())) << c.what;
        for (const auto& [path, bytes] : kept)
            EXPECT_EQ(ReadAll(path), bytes) << path;
        // On its own, a failed restore leaves nothing attached once the arena was reset; a wrong
        // version byte is refused before anything is touched.
        std::memcpy(again->payload, bad.data(), bad.size());
        EXPECT_FALSE(again->Restore(554016)) << c.what;
        // True only for the version case, where the profile from before the call is still
        // attached. The other three have lost it by the time they fail.
        EXPECT_EQ(again->HasProfile(), c.at == 4) << c.what;
    }
}

TEST_F(SaveGameBlockTest, AnUnusableFileThatCannotBeMovedAsideIsNeverWrittenOver)
{
    auto block = Loaded();
    AddAttempts(block->profile, 5, 1);
    block->RequestSave();
    Settle(*block);
    std::vector<uint8_t> payload = ReadAll(FilePath());
    payload.resize(554016);
    payload[4] = 3;
    WriteFile(payload, 554016);
    const std::vector<uint8_t> file = ReadAll(FilePath());
    // A folder where the kept file would go: the link cannot be made.
    const std::string folder = fs::path(FilePath()).parent_path().string() + "/";
    for (const char* name : {"ZIR.7.damaged.PRV11Save"})
        fs::create_directory(folder + name);
    // Together with the plain name this occupies 99 names, up to damaged-99, so no candidate is
    // left for the kept file.
    for (int n = 2; n <= 99; ++n)
        fs::create_directory(folder + "ZIR.7.damaged-" + std::to_string(n) + ".PRV11Save");

    auto again = Loaded();
    EXPECT_TRUE(again->profileNew);
    // Here the flag means that the unusable file still stands at the profile's own path. While it
    // is set, saves are refused, because writing would destroy the only copy.
    EXPECT_TRUE(again->profileFileKept);
    EXPECT_EQ(box.shown, 1);
    EXPECT_NE(box.text.find("could not be moved aside"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find(FilePath()), std::string::npos) << box.text;
    AddAttempts(again->profile, 6, 2);
    again->RequestSave();
    EXPECT_FALSE(again->saveRequested);
    // The shutdown is run to its end because it may finish a last save, and that must not touch
    // the file either.
    while (!again->Shutdown())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    EXPECT_EQ(ReadAll(FilePath()), file);
}

TEST_F(SaveGameBlockTest, HeadlessADamagedFileIsKeptAsideAndTheGameGoesOn)
{
    ConfigFile windowSettings("", false);
    windowSettings.pendingWidth = 16;
    windowSettings.pendingHeight = 16;
    PlatformWindow::ResetForTests();
    PlatformWindow::Create(0, nullptr, 1, u"Save Test", windowSettings);

    auto block = Loaded();
    AddAttempts(block->profile, 8, 2);
    block->RequestSave();
    Settle(*block);
    std::vector<uint8_t> file = ReadAll(FilePath());
    // Flips one bit and leaves the old digest in place, so the storage finds a mismatch and
    // reports kProfileCorrupt.
    file[1000] ^= 0x40;
    WriteAll(FilePath(), file);

    // Nobody to answer: boxes only go to the log.
    platform::SetMessageBoxHook(nullptr, nullptr);
    // Static, so that the lambda can reach it without a capture and still convert to a plain
    // function pointer. It is cleared because a repeated run in the same process would find the
    // old lines.
    static std::vector<std::string> lines;
    lines.clear();
    platform::SetMessageBoxLogSink([](const char* line) { lines.push_back(line); });
    auto fresh = Loaded();
    platform::SetMessageBoxLogSink(nullptr);
    EXPECT_EQ(fresh->loadRequest.status, uint32_t(kProfileCorrupt));
    EXPECT_TRUE(fresh->HasProfile());
    EXPECT_TRUE(fresh->profileNew);
    EXPECT_FALSE(fresh->profileFileKept);
    const std::string keptAs = fs::path(FilePath()).parent_path().string() + "/ZIR.7.damaged.PRV11Save";
    EXPECT_EQ(ReadAll(keptAs), file) << "nothing lost";
    EXPECT_FALSE(fs::exists(FilePath()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[message box] Damaged profile: Your saved profile is damaged and cannot be loaded. It was kept "
                        "as \"" + keptAs + "\" and a new profile was started.\n");
    // Messages are pumped before the check, so a close request posted during the load would have
    // arrived by now.
    PlatformWindow::PumpMessages();
    EXPECT_FALSE(PlatformWindow::IsCloseRequested()) << "the game goes on";
    // Its saves go to a new file.
    AddAttempts(fresh->profile, 9, 1);
    fresh->RequestSave();
    Settle(*fresh);
    auto again = Loaded();
    EXPECT_EQ(Attempts(again->profile, 9), 1u);
    EXPECT_EQ(ReadAll(keptAs), file);
}

TEST_F(SaveGameBlockTest, ACorruptFileAsksWhetherToDeleteIt)
{
    ConfigFile windowSettings("", false);
    windowSettings.pendingWidth = 16;
    windowSettings.pendingHeight = 16;
    PlatformWindow::ResetForTests();
    PlatformWindow::Create(0, nullptr, 1, u"Save Test", windowSettings);
    platform::WindowHandle window = PlatformWindow::GetWindowHandle();
    ASSERT_NE(window, nullptr);

    auto block = Loaded();
    AddAttempts(block->profile, 8, 2);
    block->RequestSave();
    Settle(*block);
    std::vector<uint8_t> file = ReadAll(FilePath());
    file[1000] ^= 0x40;
    WriteAll(FilePath(), file);

    // No: the file stays and the game is asked to close. A save asked for before the load ended
    // (a changed account) and one asked for afterwards write nothing over it, up to the end.
    box.answer = platform::IDNO;
    // MakeBlock is used in place of Loaded because the account has to change between the load
    // request and the end of the load.
    auto kept = MakeBlock();
    kept->RequestLoad();
    account.Remember("tok-before-the-load", 4);
    kept->RequestSave();
    // The request is accepted while the load is still pending. It must be dropped once the load
    // finds the damaged file and the player keeps it.
    EXPECT_TRUE(kept->saveRequested);
    Settle(*kept);
    EXPECT_TRUE(kept->profileLoaded);
    EXPECT_EQ(kept->loadRequest.status, uint32_t(kProfileCorrupt));
    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(box.text, "The profile is damaged. Delete it?");
    EXPECT_EQ(box.caption, "Profile error");
    EXPECT_EQ(box.style, 0x4u | 0x10u | 0x100u | 0x1000u);
    platform::WindowState state;
    ASSERT_TRUE(platform::GetWindowState(window, state));
    EXPECT_TRUE(state.minimised);
    EXPECT_EQ(ReadAll(FilePath()), file) << "nothing lost";
    EXPECT_TRUE(kept->HasProfile()) << "a fresh profile meanwhile";
    EXPECT_EQ(Attempts(kept->profile, 8), 0u);
    PlatformWindow::PumpMessages();
    EXPECT_TRUE(PlatformWindow::IsCloseRequested());
    AddAttempts(kept->profile, 8, 5);
    account.Remember("tok-after-the-load", 5);
    kept->RequestSave();
    int steps = 0;
    // Shutdown works in steps and returns false until it is done. The step limit turns a shutdown
    // that never ends into a failure after about 4 seconds.
    while (!kept->Shutdown())
    {
        ASSERT_LT(++steps, 20000) << "the shutdown did not end";
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(ReadAll(FilePath()), file) << "nothing written over the kept file";
    kept.reset();

    // Yes: the file goes and the window comes back.
    box.answer = platform::IDYES;
    auto fresh = Loaded();
    EXPECT_EQ(box.shown, 2);
    EXPECT_FALSE(fs::exists(FilePath()));
    ASSERT_TRUE(platform::GetWindowState(window, state));
    EXPECT_TRUE(state.maximised);
    EXPECT_TRUE(fresh->HasProfile());
    EXPECT_TRUE(fresh->profileNew);

    // A language without the box's texts: the player still reads what happened.
    WriteAll(FilePath(), file);
    texts.missing = true;
    box.answer = platform::IDYES;
    auto plain = Loaded();
    EXPECT_EQ(box.shown, 3);
    EXPECT_EQ(box.text, "Your saved profile is damaged and cannot be loaded. Delete it and start a new profile? "
                        "Choose No to quit and keep the file.");
    EXPECT_EQ(box.caption, "Damaged profile");
    EXPECT_TRUE(plain->profileNew);
}

TEST_F(SaveGameBlockTest, ShutdownFinishesTheLastSaveAndReleaseEmptiesTheBlock)
{
    auto block = Loaded();
    AddAttempts(block->profile, 12, 9);
    // The pointer is taken now because Shutdown clears profile.database. It is read again after
    // the shutdown but before Release.
    ProfileDatabase* database = block->profile.database;
    block->RequestSave();
    int steps = 0;
    while (!block->Shutdown())
    {
        ASSERT_LT(++steps, 20000) << "the shutdown did not end";
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // At least one call returned false, so the shutdown waited for the requested save instead of
    // dropping it.
    EXPECT_GT(steps, 0) << "the save ran first";
    EXPECT_FALSE(block->IsReady()) << "a block shutting down is not ready for the flow";
    EXPECT_FALSE(block->IsAccessingProfile());
    EXPECT_EQ(block->profile.database, nullptr);
    ASSERT_TRUE(fs::exists(FilePath()));
    EXPECT_EQ(database->directory.Raw(), 0u) << "the directory emptied";
    block->Release();
    // Both requests are back at the status they had before their first use, so the block can be
    // set up again.
    EXPECT_EQ(block->loadRequest.status, 5u);
    EXPECT_EQ(block->saveRequest.status, 5u);
    EXPECT_EQ(block->payload, nullptr);
    EXPECT_FALSE(block->storage.ready);
    auto again = Loaded();
    EXPECT_EQ(Attempts(again->profile, 12), 9u);
}
// The page runner the block holds, as the block drives it.
class RecordingPages : public SaveGamePageRunner
{
public:
    // The comma operator first appends to the log and then returns buildable, so the attempt is
    // recorded even when it is made to fail.
    bool Init() override { return log += "init;", buildable; }
    void Start() override { log += "start;"; }
    void Update(float frameSeconds) override { log += "update " + std::to_string(frameSeconds) + ";"; }
    void Stop() override { log += "stop;"; }
    void Reset() override { log += "reset;"; }
    // Returns the calls since the last Take and empties the log, so each check sees only the step
    // just made.
    std::string Take() { return std::exchange(log, std::string()); }
    std::string log;
    bool buildable = true;
};

TEST(SaveGameBlockPagesTest, TheBlockBuildsStartsUpdatesStopsAndResetsItsPageRunner)
{
    // Declared before the block, which keeps a pointer to it, so the runner is destroyed after the
    // block.
    RecordingPages pages;
    SaveGameBlock block;
    block.pageRunner = &pages;
    ASSERT_TRUE(block.Init());
    EXPECT_EQ(pages.Take(), "init;");
    ASSERT_TRUE(block.Init()) << "a second Init keeps the runner built";
    EXPECT_EQ(pages.Take(), "");
    ASSERT_TRUE(block.Prepare());
    EXPECT_EQ(pages.Take(), "start;");
    block.UpdatePageRunner(0.25f);
    EXPECT_EQ(pages.Take(), "update 0.250000;");
    while (!block.Shutdown())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // rfind with position 0 tests only the start of the log. Whatever later shutdown steps add
    // does not matter here.
    EXPECT_EQ(pages.Take().rfind("stop;", 0), 0u) << "stopped in the first step";
    block.Release();
    // Release stops the runner itself, even after a shutdown has stopped it, and then resets it.
    EXPECT_EQ(pages.Take(), "stop;reset;");
    block.UpdatePageRunner(0.5f);
    EXPECT_EQ(pages.Take(), "") << "a released runner is not updated";
    ASSERT_TRUE(block.Init());
    EXPECT_EQ(pages.Take(), "init;") << "built again after a release";
    block.Release();
}

TEST(SaveGameBlockPagesTest, ARunnerThatCannotBeBuiltFailsInitAndIsNeverDriven)
{
    RecordingPages pages;
    pages.buildable = false;
    SaveGameBlock block;
    block.pageRunner = &pages;
    EXPECT_FALSE(block.Init());
    // Init fails because of the runner alone. The block's buffer is allocated all the same, so
    // Prepare, Shutdown and Release can still be called.
    EXPECT_NE(block.payload, nullptr) << "the block's own memory is there";
    ASSERT_TRUE(block.Prepare());
    block.UpdatePageRunner(0.25f);
    EXPECT_TRUE(block.Shutdown());
    block.Release();
    // Only the failed attempt is in the log: no start, update, stop or reset reached a runner that
    // was not built.
    EXPECT_EQ(pages.Take(), "init;");

    // Without a runner Init succeeds and UpdatePageRunner does nothing, so the pages are optional
    // for the block.
    SaveGameBlock alone;
    EXPECT_TRUE(alone.Init()) << "no runner installed";
    alone.UpdatePageRunner(0.25f);
    alone.Release();
}
} // namespace save_block_test
