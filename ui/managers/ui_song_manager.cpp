/*
 * Plays the game's music through Update, a state machine that loads the song bundle and bank,
 * waits in Ready for RequestedTrack, acquires that playlist and then starts its songs one after
 * another. The path to a song runs from the playlist record through playOrder and currentPosition
 * to SongAt, and the record found there gives the sound id and the announced names. Leaving a
 * playlist stores the position to resume at, which StartPosition looks up on return. Initialise
 * has to run before the first Update, and counts or numbers must be read before the playlist
 * handle is dropped.
 */
#include "ui/managers/ui_song_manager.h"

#include <cstring>

#include "core/time/game_clock.h"
#include "resource/binding/binding_manager.h"
#include "resource/loader/resource_manager.h"
#include "ui/managers/feedback_message_queue.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_feedback_groups.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_record_reader.h"
#include "ui/managers/ui_sound_request_manager.h"
#include "ui/pages/ui_shared_constants.h"

namespace SongBindings
{
// The getter is a template argument, so one body serves the track, album and artist bindings. It
// writes four bytes to out and does not look at the size argument.
template <uint32_t (UISongManager::*Get)() const> bool GetName(void* object, void* out, uint32_t)
{
    const uint32_t id = (static_cast<const UISongManager*>(object)->*Get)();
    std::memcpy(out, &id, sizeof id);
    return true;
}
bool GetUserMusic(void* object, void* out, uint32_t)
{
    const uint8_t v = static_cast<const UISongManager*>(object)->IsUserMusicPlaying() ? 1 : 0;
    std::memcpy(out, &v, 1);
    return true;
}
constexpr uint64_t kFixedSeed = 0x853C49E6748FEA9Bull;
// A playlist record's fields run to its byte at 49, a song record's to its byte at 48.
constexpr uint32_t kPlaylistBytes = 50;
constexpr uint32_t kSongBytes = 49;

// Outside data: the records are read only where they lie whole in their resource.
const uint8_t* Playlist(const DovResource::THandle& h)
{
    return UIRecord::Holding(h, kPlaylistBytes);
}
const uint8_t* Song(const DovResource::THandle& h)
{
    return UIRecord::Holding(h, kSongBytes);
}
} // namespace SongBindings

void UISongManager::Initialise(DovBinding::BindingManager* bindings, uint64_t fileTime)
{
    // A fixed start, then the local time mixed in; the ring keeps eight draws.
    ShuffleState = SongBindings::kFixedSeed;
    for (float& f : shuffleRing)
        f = float(NextRandom()) / 4294967296.0f;
    ShuffleState = fileTime;
    // NextRandom returns the high word, so without these steps the first draw would be the bare
    // upper half of the time; stepping carries the fast-changing low bits upwards.
    for (int i = 0; i < 3; ++i)
        ShuffleState = ShuffleState * kMultiplier + kIncrement;
    for (float& f : shuffleRing)
        f = float(NextRandom()) / 4294967296.0f;
    songRequest.Init();
    songState.Init();
    enabled = 1;
    volume = 1.0f;
    for (Remembered& r : remembered)
        r = Remembered();
    rememberedCount = 0;
    std::memset(playOrder, 0, sizeof playOrder);
    songBank = DovResource::THandle();
    blipState = 0;
    RequestedTrack = 0;
    state = LoadBundle;
    playlist = DovResource::THandle();
    countdown = 0;
    presetPosition = 0;
    startTrackSet = 0;
    mode = 0;
    unloadRequested = 0;
    skipRequested = 0;
    songStartTime = 0;
    messageHandle = kNoHandle;
    currentSong = DovResource::THandle();
    soundHandle = kNoHandle;
    currentPosition = 0;
    shuffle = 0;
    blipTimer = 0.0f;
    hold = 0;
    userMusic = 0;
    loopEnabled = 0;
    loopHandle = kNoHandle;
    RegisterBindings(bindings);
}

// The playlist, the sound handles and the remembered positions stay as they are; the next Update
// submits the bundle load again.
void UISongManager::Reset()
{
    RequestedTrack = 0;
    state = LoadBundle;
}

// The current play order is left alone. The flag counts from the next Shuffle call, when a
// playlist has been acquired or NextSong runs off the end.
void UISongManager::SetShuffle(bool on)
{
    shuffle = on ? 1 : 0;
}

// The preset matters only to a playlist with both keep fields set and no remembered position, see
// StartPosition.
void UISongManager::SetStartTrack(uint32_t track, bool on)
{
    if (on)
        presetPosition = track;
    startTrackSet = on ? 1 : 0;
}

void UISongManager::RegisterBindings(DovBinding::BindingManager* b)
{
    if (b == nullptr)
        return;
    using DovBinding::EBindingValueType;
    const char* t = "UISongManager";
    b->RegisterType(t, sizeof(UISongManager), "UISongManager");
    b->RegisterMethod(t, "GetCurrentTrackName", nullptr, SongBindings::GetName<&UISongManager::GetCurrentTrackName>, 1,
                      EBindingValueType::StringId, 1, "Get Current Song Track Name");
    b->RegisterMethod(t, "GetCurrentAlbumName", nullptr, SongBindings::GetName<&UISongManager::GetCurrentAlbumName>, 1,
                      EBindingValueType::StringId, 1, "Get Current Song Album Name");
    b->RegisterMethod(t, "GetCurrentArtistName", nullptr,
                      SongBindings::GetName<&UISongManager::GetCurrentArtistName>, 1, EBindingValueType::StringId, 1,
                      "Get Current Song Artist Name");
    b->RegisterMethod(t, "IsUserMusicPlaying", nullptr, SongBindings::GetUserMusic, 1, EBindingValueType::Bool, 1,
                      "Is a custom soundtrack playing");
    // The bound functions cast the object back to UISongManager, so the pointer registered here
    // must be of exactly that type.
    b->RegisterObject("Music", t, this, "Music Manager");
}

uint32_t UISongManager::GetCurrentTrackName() const
{
    return UIRecord::U32(SongBindings::Song(currentSong), kSongTrack);
}
uint32_t UISongManager::GetCurrentAlbumName() const
{
    return UIRecord::U32(SongBindings::Song(currentSong), kSongAlbum);
}
uint32_t UISongManager::GetCurrentArtistName() const
{
    return UIRecord::U32(SongBindings::Song(currentSong), kSongArtist);
}

// The high word is used because the low bits of such a generator repeat after short periods. The
// multiplication wraps at 64 bits, which is its modulus.
uint32_t UISongManager::NextRandom()
{
    const uint32_t r = uint32_t(ShuffleState >> 32);
    ShuffleState = ShuffleState * kMultiplier + kIncrement;
    return r;
}

uint32_t UISongManager::SongCount() const
{
    // The songs' handles that lie in the playlist's resource (a signed count below 1 is none).
    const uint8_t* record = SongBindings::Playlist(playlist);
    // Read as signed, so that a count of -1 gives no songs instead of four billion.
    if (UIRecord::I32(record, kPlaylistSongCount) <= 0)
        return 0;
    const uint32_t count = UIRecord::ListIn(playlist, record, kPlaylistSongs, 8).count;
    static_assert(kPlaylistSongCount == kPlaylistSongs + 4, "the songs are a list field");
    // The clamp keeps indexes inside playOrder and small enough for its byte entries: 130 listed
    // songs count as 128, numbered 0 to 127.
    return count < kPlayOrderSize ? count : kPlayOrderSize;
}

// Playing compares this with RequestedTrack, so a record must carry the same number it is
// requested by; otherwise the playlist is dropped again at once.
uint32_t UISongManager::PlaylistNumber() const
{
    return UIRecord::U32(SongBindings::Playlist(playlist), kPlaylistNumber);
}

void UISongManager::Shuffle(uint8_t flag)
{
    const uint32_t n = SongCount();
    for (uint32_t i = 0; i < n; ++i)
        playOrder[i] = uint8_t(i);
    if (flag != 0)
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint32_t r = NextRandom();
            // The partner comes from the entries not yet settled: with n = 4, i = 1 and r = 5, j
            // is 1 + 5 % 3 = 3. The divisor n - i is at least 1, and the last entry still uses up
            // a draw.
            const uint32_t j = i + r % (n - i);
            const uint8_t swap = playOrder[i];
            playOrder[i] = playOrder[j];
            playOrder[j] = swap;
        }
    currentPosition = 0;
}

DovResource::THandle UISongManager::SongAt(uint32_t index) const
{
    // Within SongCount, so the handle lies in the resource the list's array lies in (the
    // playlist's own, or the one an import led the list's pointer into); taken only where an
    // import filled it.
    DovResource::THandle arrayIn;
    const UIRecord::List songs =
        UIRecord::ListIn(playlist, SongBindings::Playlist(playlist), kPlaylistSongs, 8, &arrayIn);
    if (index >= songs.count || arrayIn.GetData() == nullptr)
        return DovResource::THandle();
    // The byte offset of the handle within its resource: an array at byte 64 puts song 3 at 64 +
    // 24 = 88.
    const DovResource::THandle song =
        ImportedHandleAt(arrayIn.entry.Get(), uint64_t(songs.items - arrayIn.entry->Main()) + 8u * index);
    // A record too short for the song fields is refused here, which lets StepPlaylist read the
    // fields straight from GetData.
    return SongBindings::Song(song) != nullptr ? song : DovResource::THandle();
}

DovResource::THandle UISongManager::NextSong()
{
    const uint32_t n = SongCount();
    if (n == 0)
        return DovResource::THandle();
    // The step comes before the read, so a start position of 0 plays entry 1 first. At the end
    // Shuffle sets the position back to 0, which also makes a single song repeat.
    ++currentPosition;
    if (currentPosition < 0 || uint32_t(currentPosition) >= n)
        Shuffle(shuffle);
    return SongAt(playOrder[currentPosition]);
}

// A full table lets its oldest entry go for the new playlist.
void UISongManager::Remember(uint32_t number, uint32_t position)
{
    // A known playlist is updated in its place and does not move to the back, so the oldest entry
    // is the one first added, not the one least recently played.
    for (uint32_t i = 0; i < rememberedCount; ++i)
        if (remembered[i].playlist == number)
        {
            remembered[i].position = position;
            return;
        }
    if (rememberedCount == kRemembered)
    {
        // The ranges overlap, hence memmove. With 70 to 77 stored, 70 drops out and the new number
        // takes the last place.
        std::memmove(&remembered[0], &remembered[1], sizeof(Remembered) * (kRemembered - 1));
        --rememberedCount;
    }
    remembered[rememberedCount].playlist = number;
    remembered[rememberedCount].position = position;
    ++rememberedCount;
}

uint32_t UISongManager::StartPosition(uint32_t number, uint32_t count)
{
    const uint8_t* record = SongBindings::Playlist(playlist);
    uint32_t p = 0;
    bool found = false;
    for (uint32_t i = 0; i < rememberedCount; ++i)
        if (remembered[i].playlist == number)
        {
            // The stored position is the song to play next and NextSong adds one first: a stored 5
            // becomes 4 here and plays entry 5.
            p = remembered[i].position - 1;
            found = true;
            break;
        }
    if (!found)
    {
        if (UIRecord::U32(record, kPlaylistKeepsWord) != 0 && UIRecord::U8(record, kPlaylistKeepsByte) != 0)
            p = presetPosition;
        else
        {
            const uint32_t r = NextRandom();
            // An empty playlist would otherwise divide by zero; the draw is taken in both cases.
            p = count != 0 ? r % count : 0;
        }
    }
    // A preset or remembered position may lie beyond this playlist's songs, and then the start
    // falls back to 0.
    return p >= count ? 0 : p;
}

// The handle is forgotten even without a sound manager, and StepPlaylist takes a missing handle as
// the sign to start the next song.
void UISongManager::StopSong(const UISongFrame& frame)
{
    if (frame.sounds != nullptr && soundHandle != kNoHandle)
        frame.sounds->StopSound(soundHandle, 0, 0.0f);
    soundHandle = kNoHandle;
}

// States: 0 idle, 1 first blip being timed, 2 long hold reached, 3 timing again after a long hold.
// Only a release from state 1 within kBlipSeconds asks for a skip; one from state 3 just returns
// to idle. While the state is not 0, IsMusicHeld reports true.
void UISongManager::RunBlipDetector(const UISongFrame& frame)
{
    const GameClock* clock = frame.simulationClock;
    blipTimer += clock != nullptr ? clock->step * clock->scale : 0.0f;
    const bool on = frame.services != nullptr && frame.services->IsBlipConditionOn();
    const bool mayRequestSkip = mode == 1 || UIRecord::U8(SongBindings::Song(currentSong), kSongSkips) != 0;
    switch (blipState)
    {
    case 0:
        if (on)
        {
            blipState = 1;
            blipTimer = 0.0f;
        }
        break;
    case 1:
        // The time is tested before the release, so a blip let go in the very Update that reaches
        // the limit counts as long.
        if (blipTimer >= kBlipSeconds)
            blipState = 2;
        else if (!on)
        {
            blipState = 0;
            if (mayRequestSkip)
                skipRequested = 1;
        }
        break;
    case 2:
        if (on)
        {
            blipState = 3;
            blipTimer = 0.0f;
        }
        break;
    case 3:
        if (blipTimer >= kBlipSeconds)
            blipState = 2;
        else if (!on)
            blipState = 0;
        break;
    default:
        blipState = 0;
        break;
    }
}

void UISongManager::StepPlaylist(const UISongFrame& frame)
{
    // Runs before the skip flag is tested, so a short blip changes the song in this same Update.
    if (mode == 1 && userMusic == 0)
        RunBlipDetector(frame);
    UISoundRequestManager* sounds = frame.sounds;
    const bool ended = sounds == nullptr || soundHandle == kNoHandle || !sounds->IsSoundInQueue(soundHandle);
    if (!ended && skipRequested == 0)
        return;
    const uint64_t now = frame.gameClock != nullptr ? frame.gameClock->timeUs : 0;
    // Reported before NextSong replaces the handle and the start time is renewed. Microseconds
    // become seconds: 2500000 gives 2.5.
    if (currentSong.GetData() != nullptr && frame.services != nullptr)
        frame.services->ReportPlayedSong(currentSong.GetData(), float(double(now - songStartTime) / 1000000.0));
    StopSong(frame);
    skipRequested = 0;
    currentSong = NextSong();
    const uint8_t* song = currentSong.GetData();
    // With no handle held, the next Update tries the following entry, so an unusable song is
    // passed over.
    if (song == nullptr)
        return;
    songStartTime = now;
    // The song's 32-bit sound id fills the low half under the fixed high word: 101 gives
    // 0x0100000000000065.
    if (sounds != nullptr)
        sounds->RequestSoundWithHash(soundHandle, 0, kSoundIdHighWord | UIRecord::U32(song, kSongSound), kSongCategory,
                                     0, 0, KoMathVPU::Vector4{0, 0, 0, 0}, 1.0f, -1, 1);
    // The announcement is made only while the notification feedback group is loaded and ready
    // (a song record names no announcement of its own).
    const UIFeedbackGroups* groups = frame.messages != nullptr ? frame.messages->services.groups : nullptr;
    const bool announced = groups != nullptr && groups->IsGroupLoaded(DovUI::kNotificationFeedbackGroupId);
    if (UIMessageQueue* queue = announced ? frame.messages->FindQueue("Song") : nullptr)
    {
        // The parameters live on the stack, so PushMessage has to be done with them before this
        // block ends.
        StringIdMessageParameter track;
        StringIdMessageParameter album;
        StringIdMessageParameter artist;
        track.Set("TrackName", UIRecord::U32(song, kSongTrack));
        album.Set("AlbumName", UIRecord::U32(song, kSongAlbum));
        artist.Set("Artist", UIRecord::U32(song, kSongArtist));
        UIMessageParameter* parameters[3] = {&track, &album, &artist};
        queue->PushMessage(messageHandle, kNowPlayingMessage, "Song", parameters, 3, &DovUI::kDefaultUIMessageContext);
    }
}

void UISongManager::UpdateLoop(const UISongFrame& frame)
{
    UISoundRequestManager* sounds = frame.sounds;
    if (sounds == nullptr)
        return;
    // The handle stays set until the loop is switched off, so the voice is requested once and a
    // change of playlist does not touch it.
    if (loopEnabled != 0 && loopHandle == kNoHandle && SongCount() != 0)
    {
        const uint8_t* song = SongBindings::Song(SongAt(playOrder[0]));
        if (song != nullptr)
            sounds->RequestSoundWithHash(loopHandle, 0, kSoundIdHighWord | UIRecord::U32(song, kSongSound),
                                         kLoopCategory, 0, 0, KoMathVPU::Vector4{0, 0, 0, 0}, 1.0f, -1, 1);
    }
    else if (loopEnabled == 0 && loopHandle != kNoHandle)
    {
        sounds->StopSound(loopHandle, 1, kLoopFadeSeconds);
        loopHandle = kNoHandle;
    }
}

// One state is handled per call, and a new state first acts in the next Update.
void UISongManager::Update(const UISongFrame& frame)
{
    songState.Step();
    songRequest.Request(songState);
    switch (state)
    {
    case LoadBundle:
        loadList.Reset();
        loadList.AddBundle(kBundleName, kBundleCategory, nullptr, 0);
        loadList.AddTableToLast(kFurtherCategory, false);
        loadList.Submit();
        state = WaitBundle;
        break;
    case WaitBundle:
        // Any answer other than waiting moves on, not just a complete one; the later waits do the
        // same.
        if (loadList.state != Contract::StateWaiting)
        {
            acquireList.Reset();
            acquireList.AddResource(kSongBankId, 0, kResourceType, &songBank);
            acquireList.Submit();
            state = WaitBank;
        }
        break;
    case WaitBank:
        if (acquireList.state != Contract::StateWaiting)
            state = Ready;
        break;
    case Ready:
        if (RequestedTrack != 0)
        {
            // The list that fetched the bank is used again, which works because WaitBank has ended
            // before Ready is reached.
            acquireList.Reset();
            acquireList.AddResource(RequestedTrack, 0, kResourceType, &playlist);
            acquireList.Submit();
            state = WaitPlaylist;
        }
        break;
    case WaitPlaylist:
        if (acquireList.state != Contract::StateWaiting)
        {
            const uint32_t count = SongCount();
            const uint32_t p = StartPosition(PlaylistNumber(), count);
            Shuffle(shuffle);
            // Stored after Shuffle, which sets the position to 0.
            currentPosition = int32_t(p);
            skipRequested = 0;
            // The unload flag is looked at only here, once a playlist has been acquired; setting
            // it during Playing has no effect until the next acquire.
            state = unloadRequested != 0 ? UnloadRequested : Playing;
        }
        break;
    case Playing:
        if (RequestedTrack == PlaylistNumber())
            StepPlaylist(frame);
        else
        {
            const uint32_t count = SongCount();
            // The song after the current one, wrapping at the end: (3 + 1) % 4 is 0. It is worked
            // out while the playlist is still held, since the count comes from its record.
            const uint32_t position = count != 0 ? uint32_t(currentPosition + 1) % count : 0;
            Remember(PlaylistNumber(), position);
            const uint8_t* record = SongBindings::Playlist(playlist);
            if (UIRecord::U32(record, kPlaylistKeepsWord) != 0 && UIRecord::U8(record, kPlaylistKeepsByte) != 0 &&
                frame.services != nullptr)
                frame.services->SetSetting(kPositionSetting, int32_t(position) % 128);
            playlist = DovResource::THandle();
            state = Ready;
            StopSong(frame);
            currentSong = DovResource::THandle();
            // The detector runs only during Playing, so a blip left under way would keep
            // IsMusicHeld true.
            blipState = 0;
        }
        break;
    case UnloadRequested:
        StopSong(frame);
        playlist = DovResource::THandle();
        unloadList.Reset();
        unloadList.AddBundle(kBundleName, kBundleCategory, nullptr);
        unloadList.Submit();
        unloadRequested = 0;
        state = WaitUnload;
        break;
    case WaitUnload:
        if (unloadList.state != Contract::StateWaiting)
        {
            countdown = kCooldownFrames;
            state = Cooldown;
        }
        break;
    case Cooldown:
        // A countdown of 5 takes five Updates to reach 0, and the sixth starts the load.
        if (countdown > 0)
            --countdown;
        else
            state = LoadBundle;
        break;
    default:
        state = LoadBundle;
        break;
    }
    UpdateLoop(frame);
    // The now-playing message goes away as soon as the simulation clock stops, while the song
    // itself plays on.
    if (frame.simulationClockRunning == 0 && messageHandle != kNoHandle)
    {
        if (frame.messages != nullptr)
            frame.messages->RemoveMessage(messageHandle);
        messageHandle = kNoHandle;
    }
}
