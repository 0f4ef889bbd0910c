/*
 * Keeps two HUD views over competitor records and exposes both to the binding system. The first
 * owns copies of the records stored by competitor index, and a separate order array maps list
 * positions to those indices. The second owns no records: it holds a pointer to a caller's array
 * and four slots naming entries in it. The binding callbacks pass an index to a getter and turn a
 * null answer into a false return, so the lookup rules stay in the getters.
 */
#include "gamelogic/hud/competitor_list_vm.h"

// The bound records hold texts and so are not standard-layout; their field offsets are plain.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

#include <cstddef>

#include "gamelogic/game_logic_module.h"
#include "gamelogic/hud/hud_bindings.h"

// A null owner skips the registration, which needs the owner's binding manager, and still leaves
// an empty list that can be filled.
void CompetitorListVM::Init(GameLogicModuleData* owner)
{
    for (CompetitorInfoVM& e : competitorInfo)
    {
        e.Reset();
        e.module = owner;
        e.road = -1;
    }
    if (owner != nullptr)
        RegisterBindingType(owner->bindingManager);
    module = owner;
    Clear();
}

void CompetitorListVM::Clear()
{
    for (CompetitorInfoVM& e : competitorInfo)
        e.Reset();
    count = 0;
    // One loop clears both arrays because they have the same length, though isEnabled goes by
    // competitor and listIndex by position.
    for (uint32_t i = 0; i < kEntries; ++i)
    {
        isEnabled[i] = 0;
        listIndex[i] = -1;
    }
}

// Appending 4 and then 1 makes listIndex start {4, 1, -1}, while the records land in
// competitorInfo[4] and competitorInfo[1]. The same competitor appended twice takes two positions,
// and both show the later record.
void CompetitorListVM::Append(int32_t competitor, const CompetitorInfoVM& source)
{
    if (competitor < 0 || competitor >= int32_t(kEntries) || count >= kEntries)
        return;
    listIndex[count] = competitor;
    ++count;
    isEnabled[competitor] = 1;
    competitorInfo[competitor].CopyFrom(source);
}

const CompetitorInfoVM* CompetitorListVM::ListEntry(int32_t position) const
{
    if (position < 0 || position >= int32_t(kEntries))
        return nullptr;
    // An unfilled position holds -1, which IsEnabledAt refuses before the record array is indexed,
    // so no comparison with count is needed.
    const int32_t c = listIndex[position];
    return IsEnabledAt(c) ? &competitorInfo[c] : nullptr;
}

// Walks the positions in order and counts only enabled competitors of the wanted side. With the
// order 4 (cop), 1, 6 (racers), n = 1 for racers skips 4, counts 1 as number 0 and returns 6.
const CompetitorInfoVM* CompetitorListVM::NthOfSide(int32_t n, bool cops) const
{
    if (n < 0)
        return nullptr;
    int32_t seen = 0;
    for (uint32_t p = 0; p < kEntries; ++p)
    {
        const int32_t c = listIndex[p];
        if (!IsEnabledAt(c) || (competitorInfo[c].isCop != 0) != cops)
            continue;
        if (seen++ == n)
            return &competitorInfo[c];
    }
    return nullptr;
}

const CompetitorInfoVM* CompetitorListVM::RacerListEntry(int32_t n) const { return NthOfSide(n, false); }
const CompetitorInfoVM* CompetitorListVM::CopListEntry(int32_t n) const { return NthOfSide(n, true); }

// Only the pointer is kept, so the array must outlive its use here and hold eight records, the
// range SlotRecord accepts.
void RacePlayerListVM::Reset(CompetitorInfoVM* records)
{
    source = records;
    for (uint32_t k = 0; k < kSlots; ++k)
    {
        slotFilled[k] = 0;
        slotCompetitor[k] = -1;
    }
}

namespace
{
const CompetitorInfoVM* SlotRecord(const RacePlayerListVM& list, int32_t slot)
{
    // The slot range is tested first because slotFilled is indexed in the same condition.
    if (slot < 0 || slot >= int32_t(RacePlayerListVM::kSlots) || list.source == nullptr ||
        list.slotFilled[slot] == 0)
        return nullptr;
    const int32_t c = list.slotCompetitor[slot];
    return c >= 0 && c < 8 ? &list.source[c] : nullptr;
}
} // namespace

const CompetitorInfoVM* RacePlayerListVM::FirstPlace() const { return SlotRecord(*this, 0); }

const CompetitorInfoVM* RacePlayerListVM::Pack(int32_t n) const
{
    // Without the test for negative n, -1 would map to slot 0 and answer with first place.
    if (n < 0 || n + 1 >= int32_t(kSlots))
        return nullptr;
    return SlotRecord(*this, n + 1);
}

// ---- Bindings --------------------------------------------------------------------------------

namespace
{
using HudBindings::Code;

const CompetitorListVM* List(void* o) { return static_cast<const CompetitorListVM*>(o); }
// Writes the record's address, not its contents. With a null record the write is skipped, so out
// stays as it was.
bool AnswerRecord(void* out, const CompetitorInfoVM* record)
{
    return record != nullptr && HudBindings::Write(out, static_cast<const void*>(record));
}
// An index too large for int32_t turns negative in the cast, and the getter refuses it.
bool BindGetListEntry(void* o, void* out, uint32_t i) { return AnswerRecord(out, List(o)->ListEntry(int32_t(i))); }
bool BindGetRacerListEntry(void* o, void* out, uint32_t i)
{
    return AnswerRecord(out, List(o)->RacerListEntry(int32_t(i)));
}
bool BindGetCopListEntry(void* o, void* out, uint32_t i) { return AnswerRecord(out, List(o)->CopListEntry(int32_t(i))); }
bool BindGetFirstPlace(void* o, void* out, uint32_t)
{
    return AnswerRecord(out, static_cast<const RacePlayerListVM*>(o)->FirstPlace());
}
bool BindGetPack(void* o, void* out, uint32_t i)
{
    return AnswerRecord(out, static_cast<const RacePlayerListVM*>(o)->Pack(int32_t(i)));
}
} // namespace

void CompetitorListVM::RegisterBindingType(DovBinding::BindingManager& m)
{
    // The record type is registered first because entries below refer to it by its kType.
    CompetitorInfoVM::RegisterBindingType(m);
    if (!HudBindings::BeginType(m, kType, sizeof(CompetitorListVM), "Pursuit Competitor List"))
        return;
    HudBindings::TypeWriter w(m, kType);
    w.Field("IsEnabled", offsetof(CompetitorListVM, isEnabled), Code::Bool, "is the given competitor enabled",
            kEntries);
    w.Field("ListIndex", offsetof(CompetitorListVM, listIndex), Code::Int32,
            "the competitor index at position n in the list", kEntries);
    w.Method("ListEntry", BindGetListEntry, kEntries, Code::ObjectReference, "the competitor in that position",
             CompetitorInfoVM::kType);
    w.Method("RacerListEntry", BindGetRacerListEntry, kEntries, Code::ObjectReference, "the racer in that position",
             CompetitorInfoVM::kType);
    w.Method("CopListEntry", BindGetCopListEntry, kEntries, Code::ObjectReference, "the cop in that position",
             CompetitorInfoVM::kType);
    w.Field("CompetitorInfo", offsetof(CompetitorListVM, competitorInfo), Code::Record,
            "information on the given competitor", kEntries, CompetitorInfoVM::kType);
}

void RacePlayerListVM::RegisterBindingType(DovBinding::BindingManager& m)
{
    if (!HudBindings::BeginType(m, kType, sizeof(RacePlayerListVM), "Pursuit Competitor List"))
        return;
    HudBindings::TypeWriter w(m, kType);
    w.Method("FirstPlace", BindGetFirstPlace, 1, Code::ObjectReference, "Each slot in the race player list",
             CompetitorInfoVM::kType);
    // The count of 3 matches Pack's accepted range of 0 to 2, the slots after first place.
    w.Method("Pack", BindGetPack, 3, Code::ObjectReference, "First slot in the race player list",
             CompetitorInfoVM::kType);
}
