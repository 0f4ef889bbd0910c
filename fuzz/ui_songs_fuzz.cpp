// A playlist record of the song bundle as the loader leaves it (pointer and handle sites as the
// input lists them): the song manager takes it as the requested track, shuffles it, plays its
// songs one after another (skips, blips and the looping voice included), reports them and lets
// it go for another. Nothing may be read outside the resource, and the play order stays within
// the playlist.
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

#include "app/modules/module_command_buffer.h"
#include "core/time/game_clock.h"
#include "resource/loader/resource_manager.h"
#include "ui/managers/ui_song_manager.h"
#include "ui/managers/ui_sound_request_manager.h"

namespace
{
struct Services final : UISongServices
{
    bool blip = false;
    bool IsBlipConditionOn() override { return blip; }
    void SetSetting(uint32_t, int32_t) override {}
    void ReportPlayedSong(const uint8_t* song, float) override { sink = sink + (song != nullptr ? song[0] : 0); }
    volatile uint32_t sink = 0;
};

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LoadedResource resource(1 << 16);
    dovfuzz::Input in(data, size);
    const uint8_t flags = in.U8();
    const uint32_t number = in.U32();
    const uint64_t seed = in.U64();
    if (!resource.Load(in))
        return;
    dovfuzz::LoaderAnswers loader;
    std::unique_ptr<UISongManager> songs(new UISongManager());
    songs->Initialise(nullptr, seed);
    songs->shuffle = flags & 1;
    songs->mode = (flags >> 1) & 1;
    songs->loopEnabled = (flags >> 2) & 1;
    songs->presetPosition = flags >> 3;
    auto inbox = std::make_unique<ModuleCommandBufferStorage<128, 8192>>();
    UISoundRequestManager sounds;
    sounds.Initialise(nullptr);
    sounds.inboxes.ui = inbox.get();
    Services services;
    GameClock clock;
    clock.Init(0.25f);
    clock.running = 1;
    UISongFrame frame;
    frame.gameClock = &clock;
    frame.simulationClock = &clock;
    frame.sounds = &sounds;
    frame.services = &services;
    // Past the bundle and the bank (no loader answers), then the playlist as the loader delivers it.
    for (int i = 0; i < 3; ++i)
        songs->Update(frame);
    songs->PlayMusic(number);
    songs->Update(frame);
    songs->acquireList.Reset();
    songs->playlist = resource.Handle(0);
    for (uint32_t f = 0; f < 24; ++f)
    {
        services.blip = ((flags >> (f % 8)) & 1) != 0;
        songs->skipRequested = (f % 3) == 0 ? 1 : 0;
        if (f == 12)
            songs->PlayMusic(songs->PlaylistNumber());
        songs->Update(frame);
        inbox->Construct();
        clock.timeUs += 250000;
        DOV_FUZZ_CHECK(songs->SongCount() <= UISongManager::kPlayOrderSize);
        volatile uint32_t names = songs->GetCurrentTrackName() + songs->GetCurrentAlbumName() + songs->GetCurrentArtistName();
        (void)names;
    }
    songs->PlayMusic(number + 1);
    songs->Update(frame);
    songs->Reset();
}

// A playlist at 0 numbered 5 with three songs: handles at 64 (the list pointer at 36, count at 40)
// naming song records at 128, 192 and 256.
std::vector<std::string> Seeds()
{
    std::string bytes(320, '\0');
    auto put = [&bytes](uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    put(16, 5);
    put(36, 64);
    put(40, 3);
    for (uint32_t i = 0; i < 3; ++i)
    {
        put(64 + 8 * i + 4, 128 + 64 * i);
        put(128 + 64 * i + 40, 900 + i);
        put(128 + 64 * i + 44, 700 + i);
        bytes[128 + 64 * i + 48] = char(i & 1);
    }
    std::string head;
    dovfuzz::PutU8(head, 5);
    dovfuzz::PutU32(head, 5);
    dovfuzz::PutU64(head, 42);
    return {head + dovfuzz::LoadedResourceSeed({36}, {64, 72, 80}, bytes),
            head + dovfuzz::LoadedResourceSeed({36}, {64}, bytes.substr(0, 150))};
}
} // namespace

DOV_FUZZ_HARNESS(ui_songs, Run, Seeds)
