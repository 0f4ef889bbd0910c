#include "tools/world_data/music_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/sound_sample_bytes.h"
#include "tools/world_data/stream_sound_data.h"

#include <cmath>
#include <string>

namespace WorldData
{
namespace music_data
{
constexpr uint32_t kPlainType = 0x80;
// The song bundle's categories: the records in its first (10), the sounds in its second (9).
constexpr uint8_t kSoundSlot = 1;
// The playlist record: its number at 16, its song list {address, count} at 36 and 40; the word
// at 32 and the byte at 49 set: the playlist keeps its position in the player's profile, so a new
// player's music starts at the first song whenever the game runs, as a fixed-step run's sound must.
constexpr uint32_t kPlaylistBytes = 64;
constexpr uint32_t kPlaylistNumberAt = 16;
constexpr uint32_t kPlaylistSongsAt = 36;
constexpr uint32_t kPlaylistCountAt = 40;
constexpr uint32_t kPlaylistKeepsWordAt = 32;
constexpr uint32_t kPlaylistKeepsByteAt = 49;
// The song record: album, artist, sound number and track name at 32, 36, 40 and 44 (no texts name
// the songs: the names stay 0); no skip byte.
constexpr uint32_t kSongBytes = 64;
constexpr uint32_t kSongSoundAt = 40;
constexpr float kRiseFrames = 320.0f;
constexpr float kFallFrames = 1280.0f;

std::string SongName(uint32_t s)
{
    return "MusicSong" + std::to_string(s + 1);
}
} // namespace music_data

std::vector<float> SongSamples(uint32_t song)
{
    using namespace music_data;
    std::vector<float> s;
    s.reserve(kSongNotesPlayed * kSongNoteFrames);
    for (uint32_t n = 0; n < kSongNotesPlayed; ++n)
    {
        const float hz = kSongNotes[song % kSongCount][kSongMelody[n]];
        for (uint32_t i = 0; i < kSongNoteFrames; ++i)
        {
            const float t = float(i) / float(kSongRate);
            const float envelope = std::fmin(1.0f, std::fmin(float(i) / kRiseFrames, float(kSongNoteFrames - i) / kFallFrames));
            const float wave = std::sin(kSoundTwoPi * hz * t) + 0.1f * std::sin(2.0f * kSoundTwoPi * hz * t);
            s.push_back(kSongLevel / 1.1f * envelope * wave);
        }
    }
    return s;
}

Bundle BuildSongsBundle()
{
    using namespace music_data;
    Bundle bundle{kSongsBundle, false, {}};
    // The bank record the manager acquires before any playlist: nothing in it is read.
    Resource bank{"SongBank", kPlainType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
    bank.id = kSongBankNumber;
    bundle.resources.push_back(bank);

    Resource playlist{"MusicPlaylist", kPlainType, 0, std::vector<uint8_t>(kPlaylistBytes, 0), {}, {}, {}};
    playlist.id = kMusicPlaylist;
    Put32(playlist.main, kPlaylistNumberAt, kMusicPlaylist);
    Put32(playlist.main, kPlaylistCountAt, kSongCount);
    Put32(playlist.main, kPlaylistKeepsWordAt, 1);
    playlist.main[kPlaylistKeepsByteAt] = 1;
    playlist.imports.push_back({"MusicPlaylist.Songs", kPlaylistSongsAt, false});
    bundle.resources.push_back(playlist);

    // The playlist's song handles, one import each.
    Resource songs{"MusicPlaylist.Songs", kPlainType, 0, std::vector<uint8_t>(8 * kSongCount, 0), {}, {}, {}};
    for (uint32_t s = 0; s < kSongCount; ++s)
        songs.imports.push_back({SongName(s), 8 * s, true});
    bundle.resources.push_back(songs);

    for (uint32_t s = 0; s < kSongCount; ++s)
    {
        Resource song{SongName(s), kPlainType, 0, std::vector<uint8_t>(kSongBytes, 0), {}, {}, {}};
        Put32(song.main, kSongSoundAt, kSongSounds[s]);
        bundle.resources.push_back(song);
    }
    for (uint32_t s = 0; s < kSongCount; ++s)
    {
        Resource wave = BuildStreamEntry(SongName(s) + ".Sound", NumberedIdOf(kSongSounds[s]), SongSamples(s),
                                         kSongRate, 1.0f);
        wave.tableSlot = kSoundSlot;
        bundle.resources.push_back(std::move(wave));
    }
    return bundle;
}
} // namespace WorldData
