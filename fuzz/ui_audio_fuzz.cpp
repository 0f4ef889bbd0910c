// The speech records the UI audio reads as the loader leaves them (pointer and handle sites as the
// input lists them): a speech bank (its companion list handle, its line table and count), its
// lines (an attribute word and a {table, count} pair per language) and the companion list. Speech
// is played in every language the lines know, with variants and the companion flag, through the
// emitters' steps. Nothing may be read outside the resource.
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

#include "app/modules/entity_table.h"
#include "audio/module/voice_set_test_support.h"
#include "resource/loader/resource_manager.h"
#include "ui/runtime/ui_audio.h"

namespace
{
const KoMathVPU::Vector4 kNowhere = {0.0f, 0.0f, 0.0f, 0.0f};
const uint32_t kLanguages[] = {0, 3, 4, 5, 6, 7, 11};

struct World
{
    std::unique_ptr<UIAudio> audio;
    std::unique_ptr<AudioModule> module = std::make_unique<AudioModule>();
    UIAudioFrame frame;
    alignas(16) uint8_t stream[64] = {};
    bool ready = false;

    World()
    {
        GetEntityTable().Reset();
        audio = std::make_unique<UIAudio>();
        if (!audio->TakeEntityIds())
            return;
        UIAudioBuffers buffers;
        buffers.stream = stream;
        buffers.streamRecord = 11;
        if (!audio->Prepare(buffers, nullptr))
            return;
        frame.audio = module.get();
        audio->Update(frame);
        for (const UIAudio::GroupInfo& info : UIAudio::kGroupTable)
            if (HoldTestVoiceSet(*module, info.poolId, info.voices) == nullptr)
                return;
        audio->Update(frame);
        ready = audio->state == UIAudio::kReady;
    }
};

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LoadedResource resource(1 << 16);
    static World world;
    DOV_FUZZ_CHECK(world.ready);
    dovfuzz::Input in(data, size);
    const uint8_t flags = in.U8();
    const int32_t variant = int32_t(in.U8() % 6) - 1;
    if (!resource.Load(in))
        return;
    dovfuzz::LoaderAnswers loader;
    UIAudio& audio = *world.audio;
    for (uint32_t language : kLanguages)
    {
        world.frame.language = language;
        const uint8_t emitterFlags = (flags & 1) != 0 ? UISoundEmitter::kPlayCompanion : 0;
        const int32_t h = audio.PlaySound(1234, UIAudio::Speech, false, DovResource::THandle(), kNowhere, 0.5f, 0,
                                          variant, emitterFlags);
        audio.Update(world.frame);
        if (UISoundEmitter* e = audio.FindEmitter(uint32_t(h)))
            e->sound = resource.Handle(0); // the bank as the loader delivers it
        for (int frame = 0; frame < 3; ++frame)
            audio.Update(world.frame);
        audio.StopSound(uint32_t(h), 0.0f, true);
        audio.Update(world.frame);
    }
}

// A bank at 0 (its companion list handle at words 8 and 9 naming the list at 128, its line table
// at word 11 (to 64) and one line at word 12); the line at 192 with its attribute at word 8 and
// the default language's table (at 256, three entries) at words 12 and 13; the list's table at
// word 10 (to 288) with a count of 1 at word 11.
std::vector<std::string> Seeds()
{
    std::string bytes(320, '\0');
    auto put = [&bytes](uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    put(8 * 4 + 4, 128);
    put(11 * 4, 64);
    put(12 * 4, 1);
    put(64, 192);
    put(192 + 8 * 4, 0xABCD);
    put(192 + 12 * 4, 256);
    put(192 + 13 * 4, 3);
    for (uint32_t i = 0; i < 3; ++i)
        put(256 + 4 * i, 9001 + i);
    put(128 + 10 * 4, 288);
    put(128 + 11 * 4, 1);
    put(288 + 4, 0);
    return {std::string("\x01\x00", 2) + dovfuzz::LoadedResourceSeed({44, 64, 192 + 48, 168}, {32}, bytes),
            std::string("\x00\x02", 2) + dovfuzz::LoadedResourceSeed({44}, {}, bytes.substr(0, 60))};
}
} // namespace

DOV_FUZZ_HARNESS(ui_audio, Run, Seeds)
