#pragma once
// Plays a page's training sequences: feedback message sequences that teach the player something,
// each once per profile, when its condition holds, while the page is shown or when it is left. A
// sequence may pause the page's controls and timers while it plays. The records come from the
// page document's "training" object. The message sequences, the feedback groups, the unlocks and
// the profile live above the pages' library, so the game logic hands the player an object that
// reaches them; without one nothing is ever played. Main thread only.
#include <cstdint>

#include "resource/binding/binding_path.h"

class PageRunner;
class JsonObject;

class TrainingSequenceLinks
{
public:
    virtual ~TrainingSequenceLinks() = default;
    // The unlock manager's all-unlocked flag.
    virtual bool IsEverythingUnlocked() const { return false; }
    // The profile's "training" section.
    virtual bool HasSeenTrainingSequence(uint32_t) const { return false; }
    virtual void MarkTrainingSequenceSeen(uint32_t, bool) {}
    virtual void RequestSave() {}
    // A loaded feedback group holds a message sequence definition of that id.
    virtual bool HasSequenceDefinition(uint32_t) const { return false; }
    // Starts the sequence on the "NONINTERACTIVE" slot (no parameters, competitor -1, run with
    // time); its handle, -1 when it did not start.
    virtual int32_t StartNonInteractiveSequence(uint32_t) { return -1; }
    // The "NONINTERACTIVE" slot still runs the handle.
    virtual bool IsNonInteractiveRunning(int32_t) const { return false; }
};

struct TrainingRecord
{
    DovBinding::BindingPath predicate;
    uint32_t sequenceId = 0;
    uint8_t pauseScreen = 1;
    uint8_t onUnload = 0;
};

class TrainingSequencePlayer
{
public:
    static constexpr uint32_t kMaxRecords = 12;
    enum State : uint32_t
    {
        kNone = 0,
        kBuilt = 1,
        kRunning = 2,
        kUpdated = 3,
        kStopped = 4,
        kReset = 5,
    };

    void Construct(PageRunner* owner);
    void Start() { state = kRunning; }
    void Stop() { state = kStopped; }
    void Reset();
    // The document's "training" object (null: none). Clears the records and the unload mode.
    void Read(const JsonObject* training);
    void Update();
    bool HasUnloadSequences() const;
    // Polls the playing sequence, then whether one still plays.
    bool IsPlaying();

    uint32_t state = kNone;
    TrainingRecord records[kMaxRecords];
    uint32_t count = 0;
    uint32_t sequenceId = 0;
    int32_t handle = -1;
    PageRunner* runner = nullptr;

private:
    void Poll();
    bool Qualifies(const TrainingRecord& record) const;
    void Remove(uint32_t index);
    void Play(uint32_t id, uint8_t pause);
    TrainingSequenceLinks* Links() const;
};
