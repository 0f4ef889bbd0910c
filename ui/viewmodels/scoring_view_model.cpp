/*
 * Keeps one competitor's score state for the screens and serves it to the binding system. OnScore
 * takes each scoring action, updates the category bests and the result list, then posts a message
 * that absorbs queued ones of the same score type. Update copies the manager's category sum into
 * totalScore and empties the lists while that total is zero. Both the getters and OnScore read
 * score types through the ScoreTypeRecord functions, which look fields up by name hash in loaded
 * table data and check their bounds. Construct comes first, since it sets the module the rest
 * depends on and registers the binding types.
 */
#include "ui/viewmodels/scoring_view_model.h"

#include <cstring>

#include "core/memory/member_offset.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/managers/data_table.h"
#include "gamelogic/managers/scoring_manager.h"
#include "resource/vastrel_definition.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/pages/ui_shared_constants.h"
#include "ui/viewmodels/view_model_binding.h"

// ---- Score type records ------------------------------------------------------------------------

namespace
{
// The position of the message in the queue; -1 when the queue does not hold it.
int32_t IndexOf(const UIMessageQueue& queue, int32_t handle)
{
    // Searched afresh for each use, because positions shift whenever a message is added or
    // removed.
    for (uint32_t i = 0; i < queue.Count(); ++i)
        if (queue.At(i)->handle == handle)
            return int32_t(i);
    return -1;
}

// The record's data header, or null for the null handle or a record too short to hold its id.
const VastrelInstance* Instance(const DovResource::THandle& type)
{
    // A record in loaded data is word aligned; anything else is not a record.
    if (type.GetData() == nullptr || type.GetBytes() < ScoreTypeRecord::kRecordBytes ||
        (uintptr_t(type.GetData()) & (alignof(VastrelInstance) - 1)) != 0)
        return nullptr;
    return reinterpret_cast<const VastrelInstance*>(type.GetData());
}

// The first four bytes of the field, false when the record's definition lacks it.
bool ReadFieldWord(const DovResource::THandle& type, uint32_t nameHash, uint32_t& out, uint32_t bytes = 4)
{
    // Cleared before any check, so a failed read leaves 0 in the caller's variable.
    out = 0;
    const VastrelInstance* record = Instance(type);
    const VastrelFieldRecord* field = record != nullptr ? record->FindField(nameHash) : nullptr;
    // A field narrower than the read is refused: asking four bytes of a one-byte flag fails, which
    // is why the flag's reader passes 1.
    if (field == nullptr || !record->data || field->elementSize < bytes)
        return false;
    // The value must lie in the table's resource, as the record does.
    const uint64_t start = uint64_t(uintptr_t(type.entry->Main()));
    // Worked in 64 bits so that adding the offset cannot wrap a 32-bit address. The end is
    // exclusive: in a block of 0x100 bytes at 0x1000, a four-byte field at 0x10FC passes and one
    // at 0x10FD fails.
    const uint64_t at = uint64_t(uintptr_t(record->data.Get())) + field->offset;
    if (at < start || at + bytes > start + type.entry->size[MAIN])
        return false;
    // Copied bytewise, so the field needs no alignment; for a one-byte read the remaining bytes of
    // out stay zero.
    std::memcpy(&out, record->data.Get() + field->offset, bytes);
    return true;
}

uint32_t FieldWord(const DovResource::THandle& type, const char* name)
{
    // A missing field and a stored zero both come back as 0; callers that must tell them apart use
    // ReadFieldWord's result.
    uint32_t value = 0;
    ReadFieldWord(type, StringCrc32(name), value);
    return value;
}
} // namespace

DovResource::THandle ScoreTypeRecord::Find(const DovResource::THandle& table, uint32_t typeId)
{
    const DataTableView view(table);
    // Records the view cannot supply are skipped, the first matching id wins, and no match gives
    // the null handle.
    for (int32_t i = 0; i < view.GetReadableCount(); ++i)
    {
        const uint8_t* record = view.Record(i, kRecordBytes);
        if (record != nullptr && DataTableView::Word<uint32_t>(record + kIdByte) == typeId)
            return view.HandleOf(record);
    }
    return {};
}

uint32_t ScoreTypeRecord::GetId(const DovResource::THandle& type)
{
    if (Instance(type) == nullptr)
        return 0;
    uint32_t id;
    std::memcpy(&id, type.GetData() + kIdByte, sizeof id);
    return id;
}

bool ScoreTypeRecord::GetValue(const DovResource::THandle& type, int32_t& out)
{
    uint32_t value = 0;
    const bool found = ReadFieldWord(type, StringCrc32("Value"), value);
    // The result, not the value, tells a stored zero from a missing field.
    out = int32_t(value);
    return found;
}

uint32_t ScoreTypeRecord::GetCategory(const DovResource::THandle& type)
{
    return FieldWord(type, "Category");
}

uint32_t ScoreTypeRecord::GetString(const DovResource::THandle& type)
{
    return FieldWord(type, "String");
}

uint32_t ScoreTypeRecord::GetMessage(const DovResource::THandle& type)
{
    return FieldWord(type, "Message");
}

bool ScoreTypeRecord::IsResultListed(const DovResource::THandle& type)
{
    uint32_t value = 0;
    // Only a stored byte of exactly 1 counts as listed; a missing field or another nonzero byte
    // does not.
    return ReadFieldWord(type, kResultListedField, value, 1) && (value & 0xFFu) == 1;
}

// ---- Binding ----------------------------------------------------------------------------------

namespace
{
using DovViewModels::EBindingValueType;
using DovViewModels::ViewModelPropertyRow;
using DovViewModels::ViewModelTypeTable;

// Copies as many bytes as T has, so the type passed in must match the value type in the property's
// row. The getters cast to int32_t or use 0u for that reason.
template <class T> bool Write(void* out, const T& value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}

const ScoringAction& Action(void* object)
{
    return *static_cast<const ScoringAction*>(object);
}

const ScoringViewModel& Model(void* object)
{
    return *static_cast<const ScoringViewModel*>(object);
}

// Null without a module, in which case the category getters answer 0 instead of failing.
const ScoringManager* Manager(void* object)
{
    const GameLogicModuleData* module = Model(object).module;
    return module != nullptr ? &module->scoring : nullptr;
}

bool GetScoreString(void* object, void* out, uint32_t)
{
    return Write(out, ScoreTypeRecord::GetString(Action(object).type));
}

bool GetScoreId(void* object, void* out, uint32_t)
{
    return Write(out, ScoreTypeRecord::GetId(Action(object).type));
}

// The category getters read the manager's arrays at the index; screens ask only below the count.
bool GetActiveCategory(void* object, void* out, uint32_t i)
{
    const ScoringManager* m = Manager(object);
    return Write(out, m != nullptr ? m->GetCategoryTotal(i) : 0);
}

bool GetActiveCategoryIndex(void* object, void* out, uint32_t i)
{
    const ScoringManager* m = Manager(object);
    return Write(out, int32_t(m != nullptr ? m->GetCategoryId(i) : 0));
}

bool GetActiveCategoryName(void* object, void* out, uint32_t i)
{
    const ScoringManager* m = Manager(object);
    return Write(out, m != nullptr ? m->GetCategoryName(i) : 0u);
}

bool GetActiveCategoryCount(void* object, void* out, uint32_t)
{
    const ScoringManager* m = Manager(object);
    return Write(out, int32_t(m != nullptr ? m->GetBuiltCount() : 0));
}

bool GetResultScore(void* object, void* out, uint32_t i)
{
    const ScoringAction* action = Model(object).GetResult(i);
    // Writes the action's address, not a copy, so the reader sees the live record. With no result
    // at the index it returns false and leaves out untouched.
    return action != nullptr && Write(out, action);
}

bool GetResultScoreLength(void* object, void* out, uint32_t)
{
    return Write(out, Model(object).resultCount);
}

bool GetShortDistanceFormat(void* object, void* out, uint32_t)
{
    const GameLogicModuleData* module = Model(object).module;
    // Without a module the imperial format is used.
    const bool metric = module != nullptr && module->unitsMetric != 0;
    return Write(out, metric ? ScoringViewModel::kMetricFormat : ScoringViewModel::kImperialFormat);
}

// The path index is the score type id.
bool GetScoreValueForType(void* object, void* out, uint32_t index)
{
    GameLogicModuleData* module = Model(object).module;
    // The getter receives one less than the score type id: an index of 4 looks up type 5.
    const uint32_t typeId = index + 1;
    // Stays -1 when there is no module or no such score type, so a screen can tell that from a
    // type worth 0.
    int32_t value = -1;
    if (module == nullptr)
        return Write(out, value);
    const ScoringManager& scoring = module->scoring;
    if (typeId == ScoringViewModel::kPursuitBountyType)
    {
        // The bounty is worked out by the game mode through a link, not read from the score table;
        // an unset link means 0.
        value = scoring.links.currentPursuitBounty != nullptr ? scoring.links.currentPursuitBounty(*module) : 0;
        // No bounty while the current pair names two active racers.
        int32_t first = -1;
        int32_t second = -1;
        if (scoring.links.currentPair != nullptr)
            scoring.links.currentPair(*module, first, second);
        const Competitor* a = module->competitors.GetActive(first);
        const Competitor* b = module->competitors.GetActive(second);
        // Both must be present and neither a cop; a pair with a cop or a missing competitor keeps
        // the bounty.
        if (a != nullptr && b != nullptr && a->isCop == 0 && b->isCop == 0)
            value = 0;
        return Write(out, value);
    }
    const DovResource::THandle type = scoring.FindScoreType(typeId);
    // A known type that lacks the value field reads as 0, not as the -1 of an unknown type.
    if (!type.IsNull() && !ScoreTypeRecord::GetValue(type, value))
        value = 0;
    return Write(out, value);
}

// A row without a getter is read straight from the object at its offset; a row with one leaves the
// offset at 0.
const ViewModelPropertyRow kActionRows[] = {
    {"ActionScore", nullptr, offsetof(ScoringAction, amount), nullptr, 1, EBindingValueType::Int32, 0,
     "Score For Action"},
    {"GetScoreString", nullptr, 0, GetScoreString, 1, EBindingValueType::StringId, 1, "GetScoreStringID"},
    {"GetScoreID", nullptr, 0, GetScoreId, 1, EBindingValueType::StringId, 1, "GetScoreID"},
};
// The 3 is the length of kActionRows and must change with it.
const ViewModelTypeTable kActionTable = {"ScoringAction", sizeof(ScoringAction), "Scoring Action", nullptr, 0,
                                         kActionRows, 3, nullptr, nullptr};

void RegisterAction(DovBinding::BindingManager& manager)
{
    ScoringAction::RegisterBindingType(manager);
}
// Handed over with the model's table because two of its properties, BestCategoryScores and
// ResultScore, have ScoringAction as their element type.
const DovViewModels::ElementTypeRegistrar kElementTypes[] = {RegisterAction};

const ViewModelPropertyRow kModelRows[] = {
    {"TotalScore", nullptr, MemberOffset(&ScoringViewModel::totalScore), nullptr, 1, EBindingValueType::Int32, 0,
     "Total score of the game mode"},
    {"ActiveCategory", nullptr, 0, GetActiveCategory, 8, EBindingValueType::Int32, 2, "Active Score Category Scores"},
    {"ActiveCategoryIndex", nullptr, 0, GetActiveCategoryIndex, 8, EBindingValueType::Int32, 2,
     "Active Score Category Indices"},
    {"ActiveCategoryName", nullptr, 0, GetActiveCategoryName, 8, EBindingValueType::StringId, 2,
     "Active Score Category Names"},
    {"ActiveCategoryCount", nullptr, 0, GetActiveCategoryCount, 1, EBindingValueType::Int32, 1,
     "Number of active score categories"},
    {"BestCategoryScores", "ScoringAction", MemberOffset(&ScoringViewModel::bestCategoryScores), nullptr, 8,
     EBindingValueType::Record, 0, "Best Category Scores"},
    {"ResultScore", "ScoringAction", 0, GetResultScore, 10, EBindingValueType::ObjectReference, 2,
     "Result Score Action"},
    {"ResultScoreLength", nullptr, 0, GetResultScoreLength, 1, EBindingValueType::UInt32, 1, "Result Score Length"},
    {"ShortDistanceFormat", nullptr, 0, GetShortDistanceFormat, 1, EBindingValueType::StringId, 1,
     "Short distance format"},
    {"GetScoreValueForType", nullptr, 0, GetScoreValueForType, -1, EBindingValueType::Int32, 2,
     "Get Score Value For Type"},
};
// The 1 and the 10 are the lengths of kElementTypes and kModelRows, kept in step by hand.
const ViewModelTypeTable kModelTable = {"ScoringViewModel", sizeof(ScoringViewModel), "Scoring View Model",
                                        kElementTypes, 1, kModelRows, 10, nullptr, nullptr};

// The rank is the type's place in kPriorityTypes, and a smaller rank is more important. It is left
// unchanged when the type is not in the list.
bool IsPriorityType(uint32_t type, uint32_t& rank)
{
    for (uint32_t i = 0; i < 7; ++i)
        if (ScoringViewModel::kPriorityTypes[i] == type)
        {
            rank = i;
            return true;
        }
    return false;
}
} // namespace

void ScoringAction::RegisterBindingType(DovBinding::BindingManager& manager)
{
    // Once per binding manager (every module builds its own): a type it holds is not added again.
    if (manager.FindType(StringCrc32(kActionTable.typeName)) != nullptr)
        return;
    DovViewModels::RegisterViewModelType(manager, kActionTable, nullptr);
}

void ScoringViewModel::RegisterBindingType(DovBinding::BindingManager& manager)
{
    // Construct calls this for every model with an owner, so later models on the same manager stop
    // here.
    if (manager.FindType(StringCrc32(kModelTable.typeName)) != nullptr)
        return;
    DovViewModels::RegisterViewModelType(manager, kModelTable, nullptr);
}

// ---- The record -------------------------------------------------------------------------------

void ScoringViewModel::Construct(GameLogicModuleData* owner, uint32_t slot)
{
    module = owner;
    competitorIndex = slot;
    totalScore = 0;
    ClearLists();
    // ClearLists does not touch the pending messages, so they are emptied separately.
    pendingCount = 0;
    if (owner != nullptr)
        RegisterBindingType(owner->bindingManager);
}

void ScoringViewModel::ClearLists()
{
    highlight = {};
    highlightText.Terminate(0);
    // Only the count is reset; entries at or past it are stale and must not be read.
    resultCount = 0;
    for (ScoringAction& best : bestCategoryScores)
        best = {};
}

void ScoringViewModel::OnScore(const ScoringAction& action)
{
    // Best per category; a category past the eight slots has none.
    const uint32_t category = ScoreTypeRecord::GetCategory(action.type);
    // A tie keeps the earlier action. A type without a category field reads as category 0 and so
    // competes in the first slot.
    if (category < kCategories && action.amount > bestCategoryScores[category].amount)
        bestCategoryScores[category] = action;

    const uint32_t typeId = ScoreTypeRecord::GetId(action.type);
    if (ScoreTypeRecord::IsResultListed(action.type))
    {
        // One entry per score type, holding its highest amount: 50, 80 and 60 of one type leave a
        // single entry of 80. Once the list is full new types are ignored, but those already in it
        // can still improve.
        uint32_t i = 0;
        while (i < resultCount && ScoreTypeRecord::GetId(resultScores[i].type) != typeId)
            ++i;
        if (i < resultCount)
        {
            if (action.amount > resultScores[i].amount)
                resultScores[i] = action;
        }
        else if (resultCount < kMostResults)
            resultScores[resultCount++] = action;
    }

    // The lists above are updated first, so a score without a message still counts in the results.
    const uint32_t definition = ScoreTypeRecord::GetMessage(action.type);
    if (definition == 0 || module == nullptr)
        return;
    // The game logic's UI block (the view models' library sits below the game logic's, so it is
    // reached here directly rather than through the module's accessor).
    UIMessageManager* messages = module->uiManagers != nullptr ? &module->uiManagers->messages : nullptr;
    UIMessageQueue* queue =
        messages != nullptr ? messages->FindQueue(messages->GetDefinitionFlags(definition) != 0 ? "Hud" : "Bounty")
                            : nullptr;
    if (queue == nullptr)
        return;

    // A new message goes to the end unless the loop finds one of the same type to replace.
    uint32_t position = queue->Count();
    int32_t total = action.amount;
    bool suppressed = false;
    uint32_t rank = 0;
    const bool ranked = IsPriorityType(typeId, rank);
    // No increment here, because dropping moves the last entry into slot p and it must be examined
    // too. With A, B, C pending, dropping A leaves C, B and p stays 0.
    for (uint32_t p = 0; p < pendingCount;)
    {
        PendingMessage& pending = pendingMessages[p];
        // Afterwards the reference names a different entry, so the handle and amount must be read
        // before calling it.
        const auto drop = [&] { pending = pendingMessages[--pendingCount]; };
        const int32_t at = IndexOf(*queue, pending.handle);
        // The queue no longer holds this message, so its amount is not carried into the new one.
        if (at < 0)
        {
            drop();
            continue;
        }
        if (pending.typeId != typeId)
        {
            uint32_t shownRank = 0;
            // A queued message of smaller rank holds back the new one: rank 1 on show suppresses
            // rank 3. Types outside the list neither suppress nor are suppressed.
            if (ranked && IsPriorityType(pending.typeId, shownRank) && rank > shownRank)
                suppressed = true;
            ++p;
            continue;
        }
        // The replacement takes the old message's place. Pending amounts are already running
        // totals, so scores of 100, 50 and 25 show 100, then 150, then 175.
        position = uint32_t(at);
        total += pending.amount;
        queue->RemoveMessage(pending.handle);
        drop();
    }
    if (suppressed)
        return;
    // The position was read before the removal shortened the queue, so it is held to the present
    // length.
    if (position > queue->Count())
        position = queue->Count();
    // A message that could not be tracked is not posted, since a later score could not find it to
    // merge with.
    if (queue->Count() == queue->Capacity() || pendingCount >= kMostPending)
        return;
    NumberMessageParameter score;
    score.Set("score", float(total), 0);
    StringIdMessageParameter type;
    type.Set("type", ScoreTypeRecord::GetString(action.type));
    UIMessageParameter* const parameters[2] = {&score, &type};
    // These two types go to the front, even when they replace a message further back.
    if (typeId == kClosePassType || typeId == kFrontMessageType)
        position = 0;
    uint32_t group = 0;
    // Without a group service the message is created with a null record and group 0.
    const DovResource::THandle record =
        messages->services.groups != nullptr ? messages->services.groups->FindMessageDefinition(definition, &group)
                                             : DovResource::THandle();
    int32_t handle = UIMessageQueue::kNoHandle;
    queue->CreateMessage(handle, record, group, "Pursuit", parameters, 2, position, &DovUI::kDefaultUIMessageContext);
    // Creation can leave the message out of the queue, so it is tracked only once the queue
    // confirms it. The merged total is stored, not this action's amount, for the next merge to
    // build on.
    if (queue->ContainsMessage(handle))
        pendingMessages[pendingCount++] = {handle, typeId, total};
}

void ScoringViewModel::Update()
{
    if (module == nullptr)
        return;
    // Only the local competitor's total follows the manager, and only during an event; otherwise
    // the last total stands.
    if (int32_t(competitorIndex) == module->competitors.localIndex && module->eventData.HasCurrentEvent())
    {
        const int32_t sum = module->scoring.SumCategoryTotals();
        if (sum != totalScore)
        {
            totalScore = sum;
            const ScoringManager::Links& links = module->scoring.links;
            // The status score has 16 bits, so a sum of 70000 is stored as 4464. It is compared
            // first to avoid writing an unchanged value.
            const uint16_t low = uint16_t(uint32_t(sum) & 0xFFFFu);
            if (links.readStatusScore != nullptr && links.writeStatusScore != nullptr &&
                links.readStatusScore(*module) != low)
                links.writeStatusScore(*module, low);
        }
    }
    // Runs whether or not the total was refreshed above, so the lists are emptied on each update
    // while the total is zero. Pending messages are kept.
    if (totalScore == 0)
        ClearLists();
}
