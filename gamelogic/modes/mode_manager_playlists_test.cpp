#include "gamelogic/modes/mode_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/modes/playlist_test_data.h"

namespace mode_manager_playlists_test
{
using playlist_test::Playlist;
using playlist_test::PlaylistData;

// Three playlists, two sharing id 12; the events of each differ in count and order.
const std::vector<Playlist> kPlaylists = {{7, 8, 0x50304C37, {1101, 1205, 1306}},
                                          {12, 4, 0x50304C31, {2202}},
                                          {12, 6, 0x50304C32, {9999, 9998}},
                                          {30, 2, 0, {}}};

struct Seen
{
    uint32_t id, maxPlayers, name;
    std::vector<uint32_t> events;
};

Seen Read(const VastrelInstance& entry)
{
    Seen s{PlaylistFields::GetId(entry), entry.GetMaxPlayers(), entry.GetHandleField("Name", 0), {}};
    for (uint32_t i = 0; i < entry.GetPlaylistEventCount(); ++i)
        s.events.push_back(entry.GetPlaylistEvent(i));
    return s;
}

class ModePlaylists : public mode_test::GameLogicWorld
{
protected:
    PlaylistData data;
};

// The list comes in with the mode manager's load: record 251318 is held once the acquire is done,
// and every entry reads back by id and by index, each field as the data holds it.
TEST_F(ModePlaylists, TheLoadHoldsTheListAndEachEntryReadsBackWhole)
{
    ModeManager& m = modes();
    m.viewRecord = data.Build(kPlaylists);
    EXPECT_EQ(m.FindPlaylist(7), nullptr) << "not held before the load";
    EXPECT_EQ(m.GetPlaylistCount(), 0u);
    EXPECT_EQ(m.GetPlaylistAt(0), nullptr);
    EXPECT_FALSE(m.Load());
    EXPECT_EQ(m.playlists.state, 0u) << "the gameplay bundles are not in: nothing acquired yet";
    EXPECT_EQ(m.FindPlaylist(7), nullptr);

    module->gameplayBundles.state = 2;
    m.Load();
    ASSERT_EQ(m.playlists.state, VastrelListHolder::kLoaded);
    EXPECT_EQ(m.playlists.list.container.Get(), reinterpret_cast<const VastrelInstance*>(m.viewRecord.GetData()));

    const VastrelInstance* seven = m.FindPlaylist(7);
    ASSERT_NE(seven, nullptr);
    const Seen s = Read(*seven);
    EXPECT_EQ(s.id, 7u);
    EXPECT_EQ(s.maxPlayers, 8u);
    EXPECT_EQ(s.name, 0x50304C37u);
    EXPECT_EQ(s.events, (std::vector<uint32_t>{1101, 1205, 1306}));
    uint32_t count = 99;
    const uint32_t* events = PlaylistFields::GetEvents(*seven, count);
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(events[0], 1101u);
    EXPECT_EQ(events[2], 1306u);

    const VastrelInstance* twelve = m.FindPlaylist(12);
    ASSERT_NE(twelve, nullptr);
    EXPECT_EQ(twelve->GetMaxPlayers(), 4u) << "the first of two entries with the id";
    EXPECT_EQ(Read(*twelve).events, (std::vector<uint32_t>{2202}));
    const VastrelInstance* empty = m.FindPlaylist(30);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetPlaylistEventCount(), 0u);
    PlaylistFields::GetEvents(*empty, count);
    EXPECT_EQ(count, 0u) << "the list holds no event";
    for (uint32_t unknown : {0u, 8u, 31u, 0xFFFFFFFFu})
        EXPECT_EQ(m.FindPlaylist(unknown), nullptr) << unknown;

    ASSERT_EQ(m.GetPlaylistCount(), 4u);
    const uint32_t ids[] = {7, 12, 12, 30};
    const uint32_t players[] = {8, 4, 6, 2};
    for (uint32_t i = 0; i < 4; ++i)
    {
        const VastrelInstance* entry = m.GetPlaylistAt(i);
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_EQ(PlaylistFields::GetId(*entry), ids[i]) << i;
        EXPECT_EQ(entry->GetMaxPlayers(), players[i]) << i;
    }
    EXPECT_EQ(Read(*m.GetPlaylistAt(2)).events, (std::vector<uint32_t>{9999, 9998}));
    EXPECT_EQ(m.GetPlaylistAt(4), nullptr);

    // The shutdown lets the list go.
    m.ShutdownStep();
    EXPECT_NE(m.playlists.state, VastrelListHolder::kLoaded);
    EXPECT_EQ(m.FindPlaylist(7), nullptr);
    EXPECT_EQ(m.GetPlaylistCount(), 0u);
}

// Without the record, or with one too short for a list, no playlist is found; a second hold of
// another record replaces the first.
TEST_F(ModePlaylists, ARecordThatIsNoListHoldsNothing)
{
    ModeManager& m = modes();
    m.viewRecord = {};
    m.HoldPlaylists();
    EXPECT_NE(m.playlists.state, VastrelListHolder::kLoaded);
    EXPECT_EQ(m.FindPlaylist(7), nullptr);

    m.viewRecord = data.Build(kPlaylists);
    m.HoldPlaylists();
    ASSERT_NE(m.FindPlaylist(7), nullptr);
    m.viewRecord = data.Short();
    m.HoldPlaylists();
    EXPECT_NE(m.playlists.state, VastrelListHolder::kLoaded);
    EXPECT_EQ(m.FindPlaylist(7), nullptr);
    EXPECT_EQ(m.GetPlaylistCount(), 0u);

    m.viewRecord = data.Build({{40, 3, 0, {5}}});
    m.HoldPlaylists();
    EXPECT_EQ(m.FindPlaylist(7), nullptr);
    ASSERT_NE(m.FindPlaylist(40), nullptr);
    EXPECT_EQ(m.FindPlaylist(40)->GetMaxPlayers(), 3u);
}

// The events are read through the list's own stride; only a list of words is one run of ids.
TEST_F(ModePlaylists, EventsAreReadThroughTheListsOwnStride)
{
    ModeManager& m = modes();
    Playlist wide{9, 8, 0, {501, 502, 503}};
    wide.eventStride = 12;
    m.viewRecord = data.Build({wide});
    m.HoldPlaylists();
    const VastrelInstance* entry = m.FindPlaylist(9);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Read(*entry).events, (std::vector<uint32_t>{501, 502, 503}));
    uint32_t count = 99;
    EXPECT_EQ(PlaylistFields::GetEvents(*entry, count), nullptr);
    EXPECT_EQ(count, 0u);
}
} // namespace mode_manager_playlists_test
