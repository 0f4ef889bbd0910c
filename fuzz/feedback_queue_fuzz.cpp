// A feedback group as the loader leaves it (pointer and handle sites as the input lists them):
// its definition records are pushed into the feedback queues by id, front and back, and the
// queues present them frame after frame (sounds, rumbles, videos, screens, world switches, camera
// takes, follow-ups), some taken out again on the way. Nothing may be read outside the resource.
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>
#include <vector>

#include "app/modules/module_command_buffer.h"
#include "core/memory/memory_heap.h"
#include "core/time/game_clock.h"
#include "resource/binding/binding_manager.h"
#include "resource/loader/resource_manager.h"
#include "ui/managers/feedback_effects_test_support.h"
#include "ui/managers/feedback_message_presentation.h"
#include "ui/managers/ui_environment.h"
#include "ui/managers/ui_feedback_groups.h"
#include "ui/managers/ui_layout_manager.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_message_test_support.h"
#include "ui/managers/ui_rumble_request_manager.h"
#include "ui/managers/ui_sound_request_manager.h"
#include "ui/managers/ui_video_request.h"

namespace
{
// A step picks its queue with step & 3, so the list needs four names. Where FindQueue answers
// null, the step still runs its frames but pushes nothing.
const char* const kQueues[] = {"HUD", "Transition", "Notifications", "Nowhere"};

struct World
{
    // The heap works inside this vector's memory, so the vector must not be resized after Init.
    // Declared first, it is destroyed after the heap.
    std::vector<uint8_t> heapBlock = std::vector<uint8_t>(512 * 1024);
    MemoryHeap heap;
    World() { heap.Init(heapBlock.data(), uint32_t(heapBlock.size())); }
};

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LoadedResource resource(1 << 16);
    static World world;
    dovfuzz::Input in(data, size);
    // The steps come off first because Load takes the whole rest of the input. Twelve u16 values
    // are 24 bytes; a shorter input reads as zeros, and a step of 0 pushes id 0 with PushMessage
    // on "HUD" and runs one frame.
    uint32_t steps[12];
    for (uint32_t& s : steps)
        s = in.U16();
    if (!resource.Load(in))
        return;
    // Declared before the managers, so it is destroyed after them and its import answers hold
    // while they are torn down.
    dovfuzz::LoaderAnswers loader;
    auto bindings = std::make_unique<DovBinding::BindingManager>("Game Logic Module", &world.heap);
    MessageTestLanguage language;
    LocalisedTextFormatter formatter;
    formatter.Initialise(&language, nullptr, nullptr);
    UIFeedbackGroups groups;
    groups.Initialise();
    groups.slots[2].number = 299332;
    groups.slots[2].state = UIFeedbackGroups::Loaded;
    groups.slots[2].group = resource.Handle(0);
    auto uiInbox = std::make_unique<ModuleCommandBufferStorage<128, 8192>>();
    UISoundRequestManager sounds;
    sounds.Initialise(nullptr);
    sounds.inboxes.ui = uiInbox.get();
    UIRumbleRequestManager rumbles;
    rumbles.Initialise();
    rumbles.uiInbox = uiInbox.get();
    auto layouts = std::make_unique<UILayoutManager>();
    UIVideoRequest video;
    video.Reset();
    FakeEffects effects;
    auto messages = std::make_unique<UIMessageManager>();
    UIMessageServices services{&groups, &formatter, &sounds, &rumbles, &effects, layouts.get(), &video, nullptr,
                               uiInbox.get()};
    messages->Initialise(bindings.get(), services, nullptr);
    messages->services.messages = messages.get();
    GameClock clock;
    clock.Init(0.25f);
    clock.running = 1;
    GameClock simulation;
    simulation.Init(0.125f);
    simulation.running = 1;
    uint32_t videoState = 0;
    const void* videoRequester = nullptr;
    UIEnvironment env;
    env.videoState = &videoState;
    env.videoRequester = &videoRequester;
    UIMessageFrame frame;
    frame.gameClock = &clock;
    frame.simulationClock = &simulation;
    frame.simulationClockRunning = 1;
    frame.env = &env;
    // Bits 0-1 pick the queue, bit 2 the front push, bits 4-11 the id, bit 12 removes the head,
    // bit 13 expires the handle and bits 14-15 add frames. 0x4011 pushes id 1 at the back of
    // "Transition" and runs two frames.
    for (uint32_t step : steps)
    {
        UIMessageQueue* queue = messages->FindQueue(kQueues[step & 3]);
        const uint32_t id = (step >> 4) & 0xFF;
        int32_t handle = -1;
        if (queue != nullptr)
        {
            if ((step & 4) != 0)
                queue->PushMessageAtFront(handle, id, "Fuzz", nullptr, 0, nullptr);
            else
                queue->PushMessage(handle, id, "Fuzz", nullptr, 0, nullptr);
            if ((step & 0x1000) != 0)
                queue->RemoveHead();
            // Runs after the removal, so with both bits set the handle may name a message that is
            // already gone.
            if ((step & 0x2000) != 0)
                queue->ExpireMessage(handle);
        }
        for (uint32_t f = 0; f < 1 + (step >> 14); ++f)
        {
            messages->Update(frame);
            // Constructed anew after each frame, since nothing in this harness reads the commands
            // posted to it.
            uiInbox->Construct();
        }
    }
    // The queues are emptied while the resource is still loaded, and the last Update then runs on
    // the empty queues.
    for (const char* name : kQueues)
        if (UIMessageQueue* queue = messages->FindQueue(name))
            queue->Clear();
    messages->Update(frame);
}

// A group at 0 whose list at 32 (array at 64) names two definitions at 128 and 448 (ids 1 and
// 2), the second with a world switch (list at 280, record at 768).
std::vector<std::string> Seeds()
{
    std::string bytes(832, '\0');
    auto put = [&bytes](uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    auto putFloat = [&bytes](uint32_t at, float v) { std::memcpy(&bytes[at], &v, 4); };
    put(32, 64);
    put(36, 2);
    put(68, 128);
    put(76, 448);
    put(128 + 16, 1);
    putFloat(128 + 256, 1.0f);
    put(448 + 16, 2);
    putFloat(448 + 256, 0.5f);
    put(448 + 280, 760);
    put(448 + 284, 1);
    put(760, 768);
    put(768 + 40, 55);
    std::string head;
    // Must list as many values as Run has steps: with fewer, Run would take the resource's count
    // and site words as steps.
    for (uint16_t step : {0x0010, 0x0024, 0x4011, 0x0020, 0x1012, 0x8021, 0x2010, 0x0022, 0x0010, 0, 0, 0})
        dovfuzz::PutU16(head, step);
    // The second seed cuts the bytes at 500, inside the definition at 448. It lists only the
    // pointer site at 32, because sites at 728 and 760 would lie past the end and make Load refuse
    // the input.
    return {head + dovfuzz::LoadedResourceSeed({32, 448 + 280, 760}, {64, 72}, bytes),
            head + dovfuzz::LoadedResourceSeed({32}, {64, 72}, bytes.substr(0, 500))};
}
} // namespace

DOV_FUZZ_HARNESS(feedback_queue, Run, Seeds)
