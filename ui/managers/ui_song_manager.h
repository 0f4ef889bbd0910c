#pragma once
// The game's music as playlists ("tracks" in the bound names) chosen by number: the song bundle
// is loaded once, a playlist record is acquired when one is asked for, its songs play in a
// shuffled order as UI sounds one after another, each playlist remembers where it stopped, and
// the now-playing message shows the song's track, album and artist. Main thread only.
#include <cstdint>

#include "audio/module/song_records.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

class UIMessageManager;
class UISoundRequestManager;
struct GameClock;
namespace DovBinding
{
class BindingManager;
}

// What the song manager reads and reports outside the block.
class UISongServices
{
public:
    // The watched condition of the local player's race car that drives the blip detector.
    virtual bool IsBlipConditionOn() = 0;
    // The player's profile setting (slot 6 keeps a playlist's position).
    virtual void SetSetting(uint32_t slot, int32_t value) = 0;
    // The played-song telemetry: the song record and the seconds it played.
    virtual void ReportPlayedSong(const uint8_t* song, float seconds) = 0;

protected:
    ~UISongServices() = default;
};

struct UISongFrame
{
    const GameClock* gameClock = nullptr;
    const GameClock* simulationClock = nullptr;
    uint8_t simulationClockRunning = 1;
    UISoundRequestManager* sounds = nullptr;
    UIMessageManager* messages = nullptr;
    UISongServices* services = nullptr;
};

class UISongManager
{
public:
    static constexpr const char* kBundleName = "UI\\SONGS\\SONGS.BNDL";
    static constexpr uint32_t kBundleCategory = 10;
    static constexpr uint32_t kFurtherCategory = 9;
    static constexpr uint32_t kSongBankId = 367807;
    static constexpr uint32_t kResourceType = 10;
    static constexpr uint32_t kPlayOrderSize = 128;
    static constexpr uint32_t kRemembered = 8;
    static constexpr uint64_t kMultiplier = 0x5851F42D4C957F2Dull;
    static constexpr uint64_t kIncrement = 1;
    static constexpr uint64_t kSoundIdHighWord = 0x01000000ull << 32;
    static constexpr uint32_t kSongCategory = 3;
    static constexpr uint32_t kLoopCategory = 6;
    static constexpr float kLoopFadeSeconds = 0.5f;
    static constexpr float kBlipSeconds = 1.0f;
    static constexpr uint32_t kCooldownFrames = 5;
    static constexpr uint32_t kPositionSetting = 6;
    static constexpr uint32_t kNowPlayingMessage = 232460;
    static constexpr int32_t kNoHandle = 0x7fffffff;
    // Playlist and song records.
    static constexpr uint32_t kPlaylistNumber = 16;
    static constexpr uint32_t kPlaylistKeepsWord = 32;
    static constexpr uint32_t kPlaylistSongs = 36;
    static constexpr uint32_t kPlaylistSongCount = 40;
    static constexpr uint32_t kPlaylistKeepsByte = 49;
    static constexpr uint32_t kSongAlbum = 32;
    static constexpr uint32_t kSongArtist = 36;
    static constexpr uint32_t kSongSound = 40;
    static constexpr uint32_t kSongTrack = 44;
    static constexpr uint32_t kSongSkips = 48;

    enum State : uint32_t
    {
        LoadBundle = 0,
        WaitBundle = 1,
        WaitBank = 2,
        Ready = 3,
        WaitPlaylist = 4,
        Playing = 5,
        UnloadRequested = 6,
        WaitUnload = 7,
        Cooldown = 8,
    };

    struct Remembered
    {
        uint32_t playlist = 0;
        uint32_t position = 0;
    };

    // fileTime: the local time that seeds the shuffle.
    void Initialise(DovBinding::BindingManager* bindings, uint64_t fileTime);
    void PlayMusic(uint32_t track) { RequestedTrack = track; }
    void StopMusic() { RequestedTrack = 0; }
    // The profile's music settings: the shuffle flag the next play order follows, and the start
    // track (a song index of the playlist) that becomes the preset position when `on`, with the
    // start-track flag.
    void SetShuffle(bool on);
    void SetStartTrack(uint32_t track, bool on);
    // The block's release: the requested track and the state word cleared.
    void Reset();
    bool IsMusicHeld() const { return blipState != 0 || (hold == 0 && enabled == 0); }
    bool IsUserMusicPlaying() const { return mode == 1 || userMusic != 0; }
    uint32_t GetCurrentTrackName() const;
    uint32_t GetCurrentAlbumName() const;
    uint32_t GetCurrentArtistName() const;
    void Update(const UISongFrame& frame);

    // The high word of the shuffle state, then one step.
    uint32_t NextRandom();
    // The play order 0..n-1 (n at most 128), swapped by the shuffle when the flag is set.
    void Shuffle(uint8_t flag);
    // The next song's record, reshuffling at the end of the order; none for an empty playlist.
    DovResource::THandle NextSong();
    uint32_t SongCount() const;
    uint32_t PlaylistNumber() const;

    uint32_t enabled = 1;
    // The music volume the profile and the audio page set (the music bus carries the level).
    float volume = 1.0f;
    Remembered remembered[kRemembered];
    uint32_t rememberedCount = 0;
    uint8_t playOrder[kPlayOrderSize] = {};
    SongRequestRecord songRequest;
    SongStateRecord songState;
    DovResource::THandle songBank;
    uint64_t ShuffleState = 0;
    float shuffleRing[8] = {};
    uint32_t blipState = 0;
    uint32_t RequestedTrack = 0;
    uint32_t state = LoadBundle;
    DovResource::THandle playlist;
    uint32_t countdown = 0;
    uint32_t presetPosition = 0;
    uint8_t startTrackSet = 0;
    uint32_t mode = 0;
    uint8_t unloadRequested = 0;
    uint8_t skipRequested = 0;
    uint64_t songStartTime = 0;
    int32_t messageHandle = kNoHandle;
    DovResource::THandle currentSong;
    int32_t soundHandle = kNoHandle;
    int32_t currentPosition = 0;
    uint8_t shuffle = 1;
    float blipTimer = 0.0f;
    uint8_t hold = 0;
    uint8_t userMusic = 0;
    // The second, looping voice: played from the current playlist while enabled.
    uint8_t loopEnabled = 0;
    int32_t loopHandle = kNoHandle;
    BundleLoadList loadList;
    BundleUnloadList unloadList;
    ResourceAcquireList acquireList;

private:
    // The handle of song `index` of the playlist; the null handle past its songs.
    DovResource::THandle SongAt(uint32_t index) const;
    void Remember(uint32_t number, uint32_t position);
    uint32_t StartPosition(uint32_t number, uint32_t count);
    void StepPlaylist(const UISongFrame& frame);
    void RunBlipDetector(const UISongFrame& frame);
    void StopSong(const UISongFrame& frame);
    void UpdateLoop(const UISongFrame& frame);
    void RegisterBindings(DovBinding::BindingManager* bindings);
};
