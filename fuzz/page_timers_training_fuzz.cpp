// A page document's "timers" and "training" objects come from a screen bundle, which may be a
// downloaded copy: whatever they hold, they are read into at most 16 timers and 12 training
// records without faults, stepping them never leaves a tick outside 1..count (or 1), and a
// training record's id is never 0 when a sequence starts.
#include "core/memory/memory_heap.h"
#include "fuzz/fuzz_harness.h"
#include "player/save/json_document.h"
#include "ui/pages/page_runner.h"

#include <string>
#include <vector>

namespace
{
// Parses the input as a page document and steps its timers, then its training sequences, through
// one static PageRunner. Links stands in for the sequence system: odd ids have a definition, and a
// started sequence is reported as running or finished by its handle. Runner and links outlive the
// run, so the flags, loader state and links pointer are reset around the training part. The heap
// must be back to its starting state at the end.
struct Links : TrainingSequenceLinks
{
    bool HasSequenceDefinition(uint32_t id) const override { return id % 2 == 1; }
    int32_t StartNonInteractiveSequence(uint32_t id) override
    {
        DOV_FUZZ_CHECK(id != 0);
        // The handle is the id's low byte: id 5 gives 5, which is odd and reported as running
        // until another start replaces it, while id 6 gives 6 and counts as finished at once.
        return running = int32_t(id & 0xFF);
    }
    bool IsNonInteractiveRunning(int32_t handle) const override { return handle == running && (running & 1) != 0; }
    int32_t running = -1;
};

void Run(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> block(4u << 20);
    static MemoryHeap heap;
    static bool ready = heap.Init(block.data(), uint32_t(block.size()));
    static uint32_t freeAtStart = heap.GetLargestFreeBlock(1);
    // The runner keeps its session memory between runs, so it gets its own heap; taken from the
    // other one, it would upset the free-block check at the end.
    static std::vector<uint8_t> sessionBlock(1u << 20);
    static MemoryHeap sessionHeap;
    static bool sessionReady = sessionHeap.Init(sessionBlock.data(), uint32_t(sessionBlock.size()));
    if (!ready || !sessionReady || size > (1u << 16))
        return;
    std::string text(reinterpret_cast<const char*>(data), size);
    JsonParser parser(&heap);
    // The string copy supplies a terminating zero, and the length passed includes it.
    JsonValue* value = parser.Parse(text.c_str(), uint32_t(text.size() + 1));
    if (value != nullptr && value->kind == kJsonObject)
    {
        static PageRunner runner;
        static bool runnerReady = runner.Init(nullptr, &sessionHeap);
        DOV_FUZZ_CHECK(runnerReady);
        static Links links;
        links.running = -1;
        runner.trainingLinks = &links;
        auto* document = static_cast<JsonObject*>(value);
        runner.timers.Start(&runner, &heap);
        JsonValue* timers = document->FindMemberByName("timers");
        // A missing member, or one of another kind such as 1 or [], becomes null, so the cast is
        // only applied to a real object.
        runner.timers.Create(timers != nullptr && timers->kind == kJsonObject ? static_cast<JsonObject*>(timers)
                                                                               : nullptr);
        DOV_FUZZ_CHECK(runner.timers.count <= PageTimers::kMaxTimers);
        for (int frame = 0; frame < 4; ++frame)
        {
            runner.timers.Update(0.75f);
            for (uint32_t t = 0; t < runner.timers.count; ++t)
            {
                const PageTimer& timer = runner.timers.timers[t];
                // The second half covers a count of 0, where tick 1 is above the count yet
                // accepted; with a count of 3, ticks 1, 2 and 3 pass.
                DOV_FUZZ_CHECK(timer.tick >= 1 && (timer.tick <= timer.count || timer.tick == 1));
            }
        }
        // The timers were started on this heap, so they are stopped before it is measured.
        runner.timers.Stop();
        runner.trainingPlaying = runner.trainingPaused = runner.trainingWaiting = 0;
        JsonValue* training = document->FindMemberByName("training");
        runner.training.Read(training != nullptr && training->kind == kJsonObject ? static_cast<JsonObject*>(training)
                                                                                  : nullptr);
        DOV_FUZZ_CHECK(runner.training.count <= TrainingSequencePlayer::kMaxRecords);
        runner.loader.state = PageLoader::kShown;
        for (int frame = 0; frame < 14; ++frame)
        {
            // Seven updates run before the waiting flag is raised and seven from then on, so both
            // states are stepped.
            if (frame == 7)
                runner.trainingWaiting = 1;
            runner.training.Update();
            DOV_FUZZ_CHECK(runner.training.count <= TrainingSequencePlayer::kMaxRecords);
        }
        runner.loader.state = PageLoader::kIdle;
        runner.trainingPlaying = runner.trainingPaused = runner.trainingWaiting = 0;
        runner.trainingLinks = nullptr;
    }
    // Also reached when parsing gave null or a value that is not an object.
    JsonValue::Destroy(value, &heap);
    DOV_FUZZ_CHECK(heap.GetLargestFreeBlock(1) == freeAtStart);
}

std::vector<std::string> Seeds()
{
    // The second seed has wrong kinds, a negative delay and a seven-part binding path; the third
    // tries id 0, which must not reach the start call.
    return {
        R"({"timers": {"a": {"delay": 2000, "periodBinding": "Vantix.Session.n"}, "b": {"delay": 0,)"
        R"( "periodBinding": ""}}, "training": {"x": {"sequence_id": 5}, "y": {"sequence_id": 7,)"
        R"( "predicate": "Vantix.Session.ok", "pause_screen": false}, "z": {"sequence_id": 9, "on_unload": true}}})",
        R"({"timers": {"a": 1, "b": {"delay": -5, "periodBinding": "x.y.z.w.v.u.t"}}, "training": {"x": []}})",
        R"({"training": {"a": {"sequence_id": 0}, "b": {"sequence_id": -1}, "c": {"sequence_id": 3}}})",
    };
}
} // namespace

DOV_FUZZ_HARNESS(page_timers_training, Run, Seeds)
