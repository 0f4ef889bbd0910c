// The whole game, run twice in a row in a data folder the world data tool wrote, with one user
// folder: the first run loads the profile as the game flow asks for it, the player changes two
// settings and leaves the settings screen, and the save cycle writes the profile through its
// temporary file with its digest; the second run reads them back. Then the faults: a save cut
// short by a kill, a changed byte and a cut file.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"
#include "integration/profile_run_support.h"


#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace profile_restart_test
{
namespace fs = std::filesystem;

using namespace profile_run_support;

constexpr int8_t kValueA = 3;
constexpr int8_t kValueB = 5;

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class ProfileRestart : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_folder.Enter("dovgame-profile", &error)) << error;
        m_root = m_folder.root;
        m_profile = m_folder.profile;
        m_temporary = m_folder.temporary;
    }

    void TearDown() override { m_folder.Leave(); }

    // One run of the game: the profile loaded, and with change set the settings changed and saved.
    ProfileRun Run(bool change)
    {
        // A restart of the process.
        ProfileRun run;
        if (change)
        {
            run.changes[0] = SettingsChange{kValueA, kValueB};
            run.changeCount = 1;
        }
        EXPECT_EQ(profile_run_support::RunGame(WatchProfile, &run), kExitSuccess);
        EXPECT_TRUE(run.loaded) << "the profile did not load in " << run.frames << " frames (phase "
                                << run.phase << ", controller " << run.controller << ", storage "
                                << (run.storageStarted ? "started" : "waiting") << ")";
        return run;
    }

    // A first run that saves the changed settings; the file it wrote.
    std::vector<uint8_t> SaveChangedSettings()
    {
        const ProfileRun first = Run(true);
        EXPECT_TRUE(first.profileNew) << "no file yet: a new profile";
        EXPECT_TRUE(first.saveAsked) << "leaving the settings screen asks for a save";
        EXPECT_TRUE(first.saved);
        EXPECT_EQ(first.saveStatus, 3u) << "the save thread wrote the file";
        EXPECT_FALSE(fs::exists(m_temporary)) << "the temporary file became the profile";
        return ReadAll(m_profile);
    }

    fs::path m_root;
    fs::path m_profile;
    fs::path m_temporary;

private:
    ProfileFolder m_folder;
};

TEST_F(ProfileRestart, SettingsChangedInOneRunAreThereInTheNextAndSurviveAKilledSave)
{
    const std::vector<uint8_t> file = SaveChangedSettings();
    ASSERT_EQ(file.size(), kPayloadBytes + kDigestBytes) << "payload, then its digest";
    EXPECT_EQ(file[4], 2) << "the profile image's version";

    const ProfileRun second = Run(false);
    EXPECT_EQ(second.loadStatus, 3u);
    EXPECT_FALSE(second.profileNew) << "the profile from its file";
    EXPECT_EQ(second.settingA, kValueA);
    EXPECT_EQ(second.settingB, kValueB);
    EXPECT_EQ(g_box.shown, 0);
    EXPECT_EQ(ReadAll(m_profile), file) << "reading changes nothing";

    // A kill while the save thread wrote: its temporary file is cut, the profile untouched.
    std::vector<uint8_t> partial(file.begin(), file.begin() + 300000);
    partial[200] ^= 0x5A;
    WriteAll(m_temporary, partial);
    const ProfileRun third = Run(false);
    EXPECT_FALSE(third.profileNew) << "the last good profile";
    EXPECT_EQ(third.settingA, kValueA);
    EXPECT_EQ(third.settingB, kValueB);
    EXPECT_EQ(g_box.shown, 0) << "nothing to ask about";
    EXPECT_EQ(ReadAll(m_profile), file);
}

TEST_F(ProfileRestart, ADamagedProfileIsNeverLoadedAndGoesOnlyWhenThePlayerSaysSo)
{
    const std::vector<uint8_t> good = SaveChangedSettings();
    ASSERT_EQ(good.size(), kPayloadBytes + kDigestBytes);
    struct Damage
    {
        const char* name;
        // The byte changed, or the size the file is cut to.
        uint32_t byte;
        uint32_t cutTo;
    };
    const Damage damages[] = {
        {"a changed byte of the profile image", 1000, 0},
        {"a changed byte of the sign-in region", 553000, 0},
        {"cut inside the image", 0, 200000},
        {"cut inside the digest", 0, kPayloadBytes + 8},
    };
    bool first = true;
    for (const Damage& d : damages)
    {
        std::vector<uint8_t> file = good;
        if (d.cutTo != 0)
            file.resize(d.cutTo);
        else
            file[d.byte] ^= 0x10;
        WriteAll(m_profile, file);
        g_box = BoxSeen{};
        if (first)
        {
            // No: nothing is loaded, the game quits by itself and the file stays as it was.
            g_box.answer = platform::IDNO;
            const ProfileRun refused = Run(false);
            EXPECT_EQ(refused.loadStatus, 4u) << d.name;
            EXPECT_EQ(g_box.shown, 1) << d.name;
            EXPECT_EQ(refused.settingA, 0) << "the damaged settings are not used";
            EXPECT_EQ(ReadAll(m_profile), file) << "nothing lost";
            g_box = BoxSeen{};
            first = false;
        }
        // Yes: a fresh profile, the damaged file gone.
        g_box.answer = platform::IDYES;
        const ProfileRun fresh = Run(false);
        EXPECT_EQ(fresh.loadStatus, 4u) << d.name;
        EXPECT_EQ(g_box.shown, 1) << d.name;
        EXPECT_EQ(g_box.caption, "Damaged profile") << d.name;
        EXPECT_NE(g_box.text.find("damaged"), std::string::npos) << g_box.text;
        EXPECT_TRUE(fresh.profileNew) << d.name;
        EXPECT_EQ(fresh.settingA, 0) << d.name;
        EXPECT_FALSE(fs::exists(m_profile)) << d.name;
    }
}
} // namespace profile_restart_test
