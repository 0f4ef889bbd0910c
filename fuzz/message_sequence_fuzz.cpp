// Sequence definitions come from the feedback-group bundles: any number of tracks, items, jump
// points and overrides, any times, modes and condition texts, played for a while with the
// conditions, the simulation clock and skip requests changing.
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/memory_heap.h"
#include "core/time/game_clock.h"
#include "resource/binding/binding_manager.h"
#include "ui/managers/feedback_effects_test_support.h"
#include "ui/managers/ui_feedback_groups.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_message_sequence_manager.h"

namespace
{
// Reader deals the input out byte by byte and gives zeros once it is spent, so an input of any
// length still builds a complete set of records. Run consumes it in a fixed order: messages,
// tracks with their items and overrides, the sequence, its jump points, the slot, then one byte a
// frame. Conditions reach the Flags object through the binding manager, and each frame's byte
// rewrites that object before the two managers update. Changing the order or number of Byte calls
// gives existing inputs, the seeds included, another meaning.
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // A signed byte in quarter steps, from -32 to 31.75, so negative times occur: 0xfb is -5 and
    // gives -1.25.
    float Time() { return float(int8_t(Byte())) * 0.25f; }
    std::string Text()
    {
        // At most 23 characters. A zero byte among them ends the text early for callers that pass
        // on c_str().
        const uint8_t length = Byte() % 24;
        std::string s;
        for (uint8_t i = 0; i < length; ++i)
            s.push_back(char(Byte()));
        return s;
    }
};

// Run registers these fields with hand-written offsets, 0 for on and 4 for level, so a change of
// layout here must be made there too.
struct Flags
{
    uint8_t on = 0;
    int32_t level = 0;
};

// The empty text means no condition, the next two name registered fields, and the last two name
// nothing that Run registers.
const char* const kConditions[] = {"", "Flags.On", "Flags.Level", "Flags.Missing", "Nowhere.At[3]"};

// A free text lives in own, so own must outlive the use of the returned pointer, and the next call
// with it may overwrite the text.
const char* Condition(Reader& in, std::string& own)
{
    const uint8_t pick = in.Byte();
    // 250 is a multiple of 5, so each fixed text has 50 byte values: 7 picks index 2, Flags.Level.
    // The six values from 250 up read a free text instead.
    if (pick < 250)
        return kConditions[pick % 5];
    own = in.Text();
    return own.c_str();
}

void Run(const uint8_t* bytes, size_t size)
{
    Reader in{bytes, size};
    // The block is allocated once and kept between runs, while the heap over it is set up afresh
    // each time.
    static std::vector<uint8_t> heapBlock(256 * 1024);
    MemoryHeap heap;
    if (!heap.Init(heapBlock.data(), uint32_t(heapBlock.size())))
        return;
    auto bindings = std::make_unique<DovBinding::BindingManager>("Game Logic Module", &heap);
    Flags flags;
    bindings->RegisterType("FuzzFlags", sizeof(Flags), "");
    bindings->RegisterField("FuzzFlags", "On", nullptr, 0, 1, DovBinding::EBindingValueType::Bool, 0, "");
    bindings->RegisterField("FuzzFlags", "Level", nullptr, 4, 1, DovBinding::EBindingValueType::Int32, 0, "");
    bindings->RegisterObject("Flags", "FuzzFlags", &flags, "");
    UIRecordBuilder data;
    UIFeedbackGroups groups;
    groups.Initialise();
    FakeEffects effects;
    auto messages = std::make_unique<UIMessageManager>();
    messages->Initialise(bindings.get(), UIMessageServices{&groups, nullptr, nullptr, nullptr}, nullptr);
    auto manager = std::make_unique<UIMessageSequenceManager>();
    manager->Initialise(nullptr, UISequenceServices{&groups, messages.get(), bindings.get(), nullptr, &effects});

    std::vector<uint8_t*> records;
    std::vector<std::string> texts; // kept for the builder's copies only
    // One to six, never zero, because items and overrides take a remainder by this count.
    const uint32_t messageCount = 1 + in.Byte() % 6;
    for (uint32_t i = 0; i < messageCount; ++i)
    {
        uint8_t* m = data.Record(320);
        UIRecordBuilder::U32(m, 16, 1000 + i);
        UIRecordBuilder::F32(m, 256, in.Time());
        if (in.Byte() & 1)
            data.Text(m, 72, in.Text().c_str());
        records.push_back(m);
    }
    std::vector<uint8_t*> tracks;
    const uint32_t trackCount = in.Byte() % 13;
    for (uint32_t t = 0; t < trackCount; ++t)
    {
        uint8_t* track = data.Record(80);
        std::string own;
        if (const char* c = Condition(in, own); c[0] != 0)
            data.Text(track, 32, c);
        std::vector<uint8_t*> items;
        const uint32_t itemCount = in.Byte() % 6;
        for (uint32_t i = 0; i < itemCount; ++i)
        {
            uint8_t* item = data.Record(64);
            if (const char* c = Condition(in, own); c[0] != 0)
                data.Text(item, 32, c);
            // records holds only messages at this point, so an item cannot pick the sequence;
            // several items may pick the same message.
            data.Handle(item, 40, records[in.Byte() % messageCount]);
            UIRecordBuilder::F32(item, 48, in.Time());
            items.push_back(item);
        }
        data.PointerList(track, 48, items.data(), uint32_t(items.size()));
        std::vector<uint8_t*> overrides;
        const uint32_t overrideCount = in.Byte() % 3;
        for (uint32_t i = 0; i < overrideCount; ++i)
        {
            uint8_t* o = data.Record(48);
            data.Handle(o, 32, records[in.Byte() % messageCount]);
            if (const char* c = Condition(in, own); c[0] != 0)
                data.Text(o, 40, c);
            overrides.push_back(o);
        }
        data.PointerList(track, 60, overrides.data(), uint32_t(overrides.size()));
        tracks.push_back(track);
    }
    uint8_t* sequence = data.Record(96);
    UIRecordBuilder::U32(sequence, 16, 77);
    // Tracks are linked by handle, while items, overrides and jump points are linked by pointer.
    data.HandleList(sequence, 40, tracks.data(), uint32_t(tracks.size()));
    UIRecordBuilder::F32(sequence, 52, in.Time());
    UIRecordBuilder::F32(sequence, 60, in.Time());
    UIRecordBuilder::F32(sequence, 64, in.Time());
    UIRecordBuilder::F32(sequence, 80, in.Time());
    std::vector<uint8_t*> jumps;
    const uint32_t jumpCount = in.Byte() % 6;
    for (uint32_t i = 0; i < jumpCount; ++i)
    {
        uint8_t* j = data.Record(64);
        std::string own;
        if (const char* c = Condition(in, own); c[0] != 0)
            data.Text(j, 32, c);
        UIRecordBuilder::F32(j, 40, in.Time());
        UIRecordBuilder::F32(j, 44, in.Time());
        UIRecordBuilder::U32(j, 48, in.Byte() % 3);
        jumps.push_back(j);
    }
    data.PointerList(sequence, 68, jumps.data(), uint32_t(jumps.size()));
    // Added only now, after the last pick from records, so that the group lists the messages and
    // the sequence together.
    records.push_back(sequence);
    uint8_t* group = data.Record(64);
    data.HandleList(group, 32, records.data(), uint32_t(records.size()));
    // The slot is filled in by hand as already loaded, before Start asks for sequence 77 by number
    // alone.
    groups.slots[0].number = 5;
    groups.slots[0].state = UIFeedbackGroups::Loaded;
    groups.slots[0].group = data.HandleOf(group);

    GameClock clock;
    clock.Init(0.25f);
    clock.running = 1;
    UIMessageFrame frame;
    frame.gameClock = &clock;
    frame.simulationClock = &clock;
    const uint32_t slot = in.Byte() % 5;
    const int32_t handle = manager->slots[slot].Start(77, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr);
    // The frame count is fixed. Once the input is spent each byte is 0: both flags clear, the
    // simulation clock running, outside the skip area.
    for (uint32_t frameIndex = 0; frameIndex < 120; ++frameIndex)
    {
        // The bits overlap with the two command values: 0x77 requests a skip with on 1, level 3,
        // the simulation clock stopped and the skip area set, while 0x99 starts slot 0 again with
        // level 0 and the skip area clear.
        const uint8_t b = in.Byte();
        flags.on = b & 1;
        flags.level = (b >> 1) & 3;
        frame.simulationClockRunning = (b & 0x10) != 0 ? 0 : 1;
        effects.inSkipArea = (b & 0x20) != 0;
        if (b == 0x77)
            manager->RequestSkip(77);
        if (b == 0x99)
            manager->slots[0].Start(77, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr);
        manager->Update(frame);
        messages->Update(frame);
        const UIMessageSequenceInstance& s = manager->slots[slot];
        // Checked after every update, since the input can offer up to 12 tracks and 5 jump points
        // and slot 0 may be started again midway.
        if (s.timeline.trackCount > UIMessageSequenceInstance::kTracks ||
            s.timeline.jumpCount > UIMessageSequenceInstance::kJumpPoints ||
            s.timeline.triggerCount > UIMessageSequenceInstance::kTriggers)
            dovfuzz::Fail("the runner's tables hold their limits", __FILE__, __LINE__);
        for (uint32_t q = 0; q < s.queueCount; ++q)
            if (s.queues[q]->Count() > s.queues[q]->Capacity())
                dovfuzz::Fail("a track queue holds its capacity", __FILE__, __LINE__);
        (void)s.IsEnding(&clock);
        (void)s.CanSkip();
        (void)manager->IsTriggerActive(0);
        (void)manager->IsRunningInWeaponSlots(handle);
    }
    // Runs while the groups, effects, messages and bindings handed to the manager still exist.
    manager->Reset();
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // Two messages, three tracks of items with the plain conditions, two jump points.
    const uint8_t first[] = {2, 4, 0, 8, 1, 3, 0, 3, 0, 0, 1, 4, 2, 1, 0, 0, 1, 8, 1, 0, 2, 0, 2, 1, 0,
                             0, 4, 0, 1, 16, 40, 32, 8, 4, 2, 1, 4, 16, 0, 2, 8, 32, 1, 0, 0x77, 0x77, 0x99, 16, 33};
    seeds.push_back(std::string(reinterpret_cast<const char*>(first), sizeof first));
    // Gives six messages, five tracks of five items and two overrides, and five jump points,
    // without conditions, in slot 0. That takes 186 bytes, leaving enough for all 120 frames.
    seeds.push_back(std::string(400, '\x05'));
    // The bytes run out inside the fifth message's text, so the rest reads as zeros: no tracks, no
    // jump points, slot 0.
    seeds.push_back(std::string(64, '\xfb'));
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(message_sequence, Run, Seeds)
