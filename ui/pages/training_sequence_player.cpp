/*
 * Turns a page's training object into an ordered array of records and starts at most one of them
 * per Update. Read fills the array; Update lets Poll notice a finished sequence, then removes the
 * first record that Qualifies and hands it to Play. The playing, paused and waiting flags live on
 * the PageRunner while the id and handle stay here, so Reset and Construct leave the runner's
 * flags as they are.
 */
#include "ui/pages/training_sequence_player.h"

#include "player/save/json_document.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/pages/page_json.h"
#include "ui/pages/page_keys.h"
#include "ui/pages/page_runner.h"

using PageJson::IsKind;

namespace
{
// Used when no links are attached. The base class reports nothing seen and nothing defined, so
// records are read but Update drops them unplayed.
TrainingSequenceLinks g_noLinks;
}

void TrainingSequencePlayer::Construct(PageRunner* owner)
{
    runner = owner;
    count = 0;
    sequenceId = 0;
    handle = -1;
    state = kBuilt;
}

void TrainingSequencePlayer::Reset()
{
    count = 0;
    sequenceId = 0;
    handle = -1;
    state = kReset;
}

TrainingSequenceLinks* TrainingSequencePlayer::Links() const
{
    return runner != nullptr && runner->trainingLinks != nullptr ? runner->trainingLinks : &g_noLinks;
}

void TrainingSequencePlayer::Read(const JsonObject* training)
{
    count = 0;
    if (runner != nullptr)
        runner->trainingWaiting = 0;
    TrainingSequenceLinks* links = Links();
    if (training == nullptr || links->IsEverythingUnlocked())
        return;
    // Refuses the whole object, where a bad entry further down keeps those before it. This also
    // bounds records[count++]: 12 entries fit, 13 read nothing.
    if (training->count > kMaxRecords)
    {
        if (runner != nullptr)
            runner->pageError = 1;
        return;
    }
    for (uint32_t m = 0; m < training->count; ++m)
    {
        const JsonObject* entry = PageJson::AsObject(training->members[m].value);
        JsonValue* id = entry != nullptr ? entry->FindMember(DovUI::PageKeys::kTrainingSequenceId) : nullptr;
        JsonValue* predicate = entry != nullptr ? entry->FindMember(DovUI::PageKeys::kTrainingPredicate) : nullptr;
        if (!IsKind(id, kJsonInteger) || (predicate != nullptr && predicate->kind != kJsonString))
        {
            if (runner != nullptr)
                runner->pageError = 1;
            return;
        }
        // Keeps the low 32 bits, so -1 becomes 4294967295.
        const uint32_t sequence = uint32_t(static_cast<JsonInteger*>(id)->value);
        if (links->HasSeenTrainingSequence(sequence))
            continue;
        TrainingRecord& record = records[count++];
        // Slots are reused between reads, so an entry without a predicate must not inherit the old
        // path.
        record.predicate = DovBinding::BindingPath{};
        if (predicate != nullptr)
            record.predicate.Parse(static_cast<JsonString*>(predicate)->text,
                                   runner != nullptr ? runner->bindingManager : nullptr);
        record.sequenceId = sequence;
        JsonValue* pause = entry->FindMember(DovUI::PageKeys::kTrainingPauseScreen);
        JsonValue* unload = entry->FindMember(DovUI::PageKeys::kTrainingOnUnload);
        record.pauseScreen = IsKind(pause, kJsonBool) ? static_cast<JsonBool*>(pause)->value != 0 : 1;
        record.onUnload = IsKind(unload, kJsonBool) && static_cast<JsonBool*>(unload)->value != 0 ? 1 : 0;
        if (record.onUnload != 0)
            record.pauseScreen = 1;
    }
}

void TrainingSequencePlayer::Poll()
{
    if (runner == nullptr || runner->trainingPlaying == 0)
        return;
    if (Links()->IsNonInteractiveRunning(handle))
        return;
    runner->trainingPlaying = 0;
    runner->trainingPaused = 0;
    sequenceId = 0;
    handle = -1;
}

bool TrainingSequencePlayer::IsPlaying()
{
    Poll();
    return runner != nullptr && runner->trainingPlaying != 0;
}

bool TrainingSequencePlayer::Qualifies(const TrainingRecord& record) const
{
    if (record.onUnload != runner->trainingWaiting)
        return false;
    // An unset path has componentCount -1 and means no condition.
    if (record.predicate.componentCount < 1)
        return true;
    if (runner->bindingManager == nullptr)
        return false;
    DovBinding::BindingPath path;
    DovBinding::BindingPath::Copy(path, record.predicate);
    DovBinding::BoolBindingReader reader(&path, runner->bindingManager);
    uint8_t value = 0;
    reader.Read(&value);
    // A failed read counts as false; the record stays and is tried again on a later Update.
    return !reader.HasFailed() && value != 0;
}

// Closes the gap in order, since Update takes the first match: removing index 1 of 3 moves record
// 2 to 1 and leaves count 2. The index must be below count.
void TrainingSequencePlayer::Remove(uint32_t index)
{
    for (uint32_t r = index; r + 1 < count; ++r)
    {
        DovBinding::BindingPath::Copy(records[r].predicate, records[r + 1].predicate);
        records[r].sequenceId = records[r + 1].sequenceId;
        records[r].pauseScreen = records[r + 1].pauseScreen;
        records[r].onUnload = records[r + 1].onUnload;
    }
    --count;
}

void TrainingSequencePlayer::Play(uint32_t id, uint8_t pause)
{
    TrainingSequenceLinks* links = Links();
    runner->trainingPlaying = 1;
    runner->trainingPaused = pause;
    sequenceId = id;
    handle = links->StartNonInteractiveSequence(id);
    links->MarkTrainingSequenceSeen(id, true);
    links->RequestSave();
}

void TrainingSequencePlayer::Update()
{
    state = kUpdated;
    if (runner == nullptr)
        return;
    Poll();
    const uint32_t loader = runner->loader.state;
    const bool pageUp =
        loader == PageLoader::kLoading || loader == PageLoader::kShown || loader == PageLoader::kUnloading;
    if (!pageUp || runner->trainingPlaying != 0)
        return;
    TrainingSequenceLinks* links = Links();
    for (uint32_t r = 0; r < count; ++r)
    {
        const TrainingRecord& record = records[r];
        if (!Qualifies(record) || record.sequenceId == 0)
            continue;
        // Copied first, because Remove shifts the next record into the slot that record refers to.
        const uint32_t id = record.sequenceId;
        const uint8_t pause = record.pauseScreen;
        // Removed before the checks, so an undefined or already seen sequence is dropped instead
        // of blocking the ones behind it.
        Remove(r);
        if (!links->HasSeenTrainingSequence(id) && links->HasSequenceDefinition(id))
            Play(id, pause);
        break;
    }
    // Unload mode gives one record its chance and drops the rest, after which HasUnloadSequences
    // is false.
    if (runner->trainingWaiting != 0)
        count = 0;
}

bool TrainingSequencePlayer::HasUnloadSequences() const
{
    for (uint32_t r = 0; r < count; ++r)
        if (records[r].onUnload != 0)
            return true;
    return false;
}
