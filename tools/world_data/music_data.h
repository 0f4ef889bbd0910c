#pragma once
// The game's music: one playlist of three short songs, each a melody of its own four notes, that
// the flow's start-up script asks for. The song bundle holds the song manager's bank record, the
// playlist record (under its raw number), the array of the playlist's song handles, the song
// records, and each song's sound as a streamed Wave entry (music plays through a stream voice) in
// the sound table under its numbered id.
#include <cstdint>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kSongsBundle[] = "UI/SONGS/SONGS.BNDL";
// The song manager's bank record, under its raw number (no numbered tag).
constexpr uint32_t kSongBankNumber = 367807;
// The playlist the flow plays, under its raw number.
constexpr uint32_t kMusicPlaylist = 367901;
constexpr uint32_t kSongCount = 3;
// Each song's sound number; its id is {number, 0x01000000}, as the song manager builds it.
constexpr uint32_t kSongSounds[kSongCount] = {367911, 367912, 367913};
// Each song plays its four notes (Hz) in this order, each note a quarter of the song.
constexpr uint32_t kSongNotesPlayed = 8;
constexpr float kSongNotes[kSongCount][4] = {
    {523.25f, 659.25f, 783.99f, 880.00f}, // C5 E5 G5 A5
    {587.33f, 698.46f, 830.61f, 932.33f}, // D5 F5 G#5 A#5
    {554.37f, 622.25f, 739.99f, 1108.73f}, // C#5 D#5 F#5 C#6
};
constexpr uint32_t kSongMelody[kSongNotesPlayed] = {0, 1, 2, 3, 2, 1, 0, 2};
// Half a second a note at 32000 Hz: four seconds a song, at a peak of 0.3.
constexpr uint32_t kSongRate = 32000;
constexpr uint32_t kSongNoteFrames = 16000;
constexpr float kSongLevel = 0.3f;

// Song s's samples: each note a sine with a tenth of its second harmonic, rising over 10 ms and
// falling over the last 40 ms of its half second.
std::vector<float> SongSamples(uint32_t song);
Bundle BuildSongsBundle();
} // namespace WorldData
