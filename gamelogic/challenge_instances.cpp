/*
 * Reads named fields out of challenge instance records and finds a record by its challenge number.
 * The field getters hash a name, read it from the record and give 0 when there is no record; some
 * then fall back to the parent definition. ChallengeInstanceIndex::Build sorts the table's numbers
 * into entries that point back into the loaded table, and Find turns a number into a
 * ChallengeInstance for the getters. The index and the instances it returns refer to the table's
 * memory without owning it, so that table has to stay loaded while they are in use.
 */
#include "gamelogic/challenge_instances.h"

#include <algorithm>
#include <cstring>

#include "core/text/crc.h"
#include "gamelogic/field_readers.h"

namespace
{
// An empty instance reads as 0, so callers need no check of their own but cannot tell a stored 0
// from an absent record.
uint32_t Word(const ChallengeInstance& instance, const char* field)
{
    return instance.record != nullptr ? VastrelFieldAccessor::ReadWord(*instance.record, StringCrc32(field)) : 0;
}

using namespace ChallengeInstanceFields;

uint8_t Byte(const ChallengeInstance& instance, const char* field)
{
    return instance.record != nullptr ? VastrelFieldAccessor::ReadByte(*instance.record, StringCrc32(field)) : 0;
}

// GetMedalCount and GetMedal share this name because the length of this array decides how many
// medals there are.
constexpr const char* kMedalTime = "Time";
} // namespace

uint32_t ChallengeInstanceFields::GetDefinitionNumber(const ChallengeInstance& instance)
{
    // Not "Definition": that name's hash is the field of the challenge's game-mode reference.
    return Word(instance, "DefinitionNumber");
}

uint32_t ChallengeInstanceFields::GetAIRacerCount(const ChallengeInstance& instance)
{
    return Word(instance, "AIRacers");
}

uint32_t ChallengeInstanceFields::GetAICopCount(const ChallengeInstance& instance)
{
    return Word(instance, "AICops");
}

bool ChallengeInstanceFields::IsTeamChallenge(const ChallengeInstance& instance)
{
    return Byte(instance, "TeamChallenge") != 0;
}

// The instance's word, else, when it is 0, its parent definition's (0 when that names none).
uint32_t ChallengeInstanceFields::GetWordOrParent(const ChallengeInstance& instance, const char* field)
{
    // 0 counts as unset, so an instance cannot override its parent with 0: its own 0 and a
    // parent's 5 give 5, while its own 3 gives 3 without the parent being looked at.
    const uint32_t value = Word(instance, field);
    if (value != 0 || instance.record == nullptr)
        return value;
    VastrelReference parent = VastrelInvalidReference;
    const VastrelFieldRecord* f = instance.record->FindField(kParentField);
    // The element must be at least as large as a reference, or the copy below would read beyond
    // the field. The data pointer is checked too, as the copy goes straight to the record's bytes.
    if (f == nullptr || !instance.record->data || f->elementSize < sizeof parent)
        return 0;
    std::memcpy(&parent, instance.record->data.Get() + f->offset, sizeof parent);
    const VastrelInstance* definition = parent.container.Get();
    // One level: a definition's own parent is not followed, so a loop in the data cannot hang.
    return definition != nullptr && definition != instance.record
               ? VastrelFieldAccessor::ReadWord(*definition, StringCrc32(field))
               : 0;
}

// The fallback stays with the same field: an unset online car takes the parent's online car, never
// the offline one.
uint32_t ChallengeInstanceFields::GetCar(const ChallengeInstance& instance, bool online)
{
    return GetWordOrParent(instance, online ? "OnlineCar" : "Car");
}

// When the timed layout is unset on both levels the result is 0; the plain layout is not tried in
// its place.
uint32_t ChallengeInstanceFields::GetLoadingScreen(const ChallengeInstance& instance, bool timed)
{
    return GetWordOrParent(instance, timed ? kTimedLoadingScreenField : kLoadingScreenField);
}

uint32_t ChallengeInstanceFields::GetOutroScreen(const ChallengeInstance& instance)
{
    return GetWordOrParent(instance, kOutroScreenField);
}

uint32_t ChallengeInstanceFields::GetRoute(const ChallengeInstance& instance)
{
    return GetWordOrParent(instance, kRouteField);
}

bool ChallengeInstanceFields::HasPositionMedals(const ChallengeInstance& instance, bool cop)
{
    return Byte(instance, cop ? "CopPositionMedals" : "RacerPositionMedals") != 0;
}

uint32_t ChallengeInstanceFields::GetMedalCount(const ChallengeInstance& instance)
{
    const VastrelFieldRecord* field = instance.record != nullptr ? instance.record->FindField(kMedalTime) : nullptr;
    // The count is capped at kMedals, so a record with five times still reports three. A record
    // without the field has no medals.
    return field != nullptr ? std::min(field->count, kMedals) : 0;
}

bool ChallengeInstanceFields::GetMedal(const ChallengeInstance& instance, uint32_t index, Medal& out)
{
    // The output is cleared before the index is checked, so after a false return it holds zeros
    // and nothing of an earlier medal.
    out = Medal();
    // This also covers an empty instance: its medal count is 0, so no index passes and the record
    // can be dereferenced below.
    if (index >= GetMedalCount(instance))
        return false;
    using namespace VastrelFieldAccessor;
    const VastrelInstance& r = *instance.record;
    out.timeSeconds = ReadFloatAt(r, StringCrc32(kMedalTime), index);
    // The remaining values lie in arrays of their own, matched to the time by index: medal 1 is
    // element 1 in all five.
    out.position = ReadStridedWord(r, StringCrc32("MedalPosition"), index);
    out.busts = ReadStridedWord(r, StringCrc32("MedalBusts"), index);
    out.maxDamage = ReadStridedWord(r, StringCrc32("MedalMaxDamage"), index);
    out.bounty = ReadStridedWord(r, StringCrc32("MedalBounty"), index);
    return true;
}

// Valid indices are 0 to 7; index 8 or an empty instance gives 0.
uint32_t ChallengeInstanceFields::GetRaceBounty(const ChallengeInstance& instance, uint32_t index)
{
    return instance.record != nullptr && index < kRaceBounties
               ? VastrelFieldAccessor::ReadStridedWord(*instance.record, StringCrc32("RaceBounty"), index)
               : 0;
}

uint32_t ChallengeInstanceFields::GetName(const ChallengeInstance& instance)
{
    return Word(instance, "Name");
}

uint32_t ChallengeInstanceFields::GetDescription(const ChallengeInstance& instance)
{
    return Word(instance, "Description");
}

uint32_t ChallengeInstanceFields::GetResultsTitle(const ChallengeInstance& instance)
{
    return Word(instance, "ResultsTitle");
}

// Read from the instance alone, unlike the general loading screen, which falls back to the parent
// definition.
uint32_t ChallengeInstanceFields::GetLoadingLayout(const ChallengeInstance& instance, bool cop)
{
    return Word(instance, cop ? "CopLoadingLayout" : "RacerLoadingLayout");
}

uint32_t ChallengeInstanceFields::GetBoardId(const ChallengeInstance& instance, bool cop)
{
    return GetWordOrParent(instance, cop ? "CopBoardId" : "RacerBoardId");
}

uint32_t ChallengeInstanceFields::GetType(const ChallengeInstance& instance)
{
    return Word(instance, "Type");
}

float ChallengeInstanceFields::GetTimeOfDay(const ChallengeInstance& instance)
{
    // An empty instance gives 0.0, which is also a valid hour, so a caller that cares has to test
    // IsEmpty first.
    return instance.record != nullptr ? VastrelFieldAccessor::ReadFloat(*instance.record, StringCrc32("TimeOfDay")) : 0.0f;
}

uint32_t ChallengeInstanceFields::GetCheckpointCount(const ChallengeInstance& instance)
{
    return instance.record != nullptr ? VastrelFieldAccessor::ReadArrayCount(*instance.record, kCheckpointsField) : 0;
}

uint32_t ChallengeInstanceFields::GetStartPositionId(const ChallengeInstance& instance, uint32_t gridSlot)
{
    // The slot is checked before it indexes kStartPositionFields, which has exactly
    // kGridStartSlots entries.
    return instance.record != nullptr && gridSlot < kGridStartSlots
               ? VastrelFieldAccessor::ReadWord(*instance.record, kStartPositionFields[gridSlot])
               : 0;
}

uint32_t ChallengeInstanceFields::GetWeatherCount(const ChallengeInstance& instance)
{
    return instance.record != nullptr ? VastrelFieldAccessor::ReadArrayCount(*instance.record, kWeatherIconsField) : 0;
}

uint32_t ChallengeInstanceFields::GetWeather(const ChallengeInstance& instance, uint32_t index)
{
    return instance.record != nullptr
               ? VastrelFieldAccessor::ReadArrayElement(*instance.record, kWeatherIconsField, index)
               : 0;
}

uint32_t ChallengeInstance::GetCheckpointCount() const
{
    // The qualified name is needed: inside the class the plain name finds this member, which takes
    // no argument.
    return ChallengeInstanceFields::GetCheckpointCount(*this);
}

uint32_t ChallengeInstance::GetCheckpointId(uint32_t n) const
{
    return record != nullptr && n < GetCheckpointCount()
               ? VastrelFieldAccessor::ReadArrayElement(*record, ChallengeInstanceFields::kCheckpointsField, n)
               : 0;
}

uint32_t ChallengeInstance::GetLastCheckpointId() const
{
    const uint32_t n = GetCheckpointCount();
    // Three checkpoints give the id at index 2. An empty list gives 0 without computing n - 1,
    // which would wrap round in unsigned arithmetic.
    return n > 0 ? GetCheckpointId(n - 1) : 0;
}

uint32_t ChallengeInstance::GetCheckpointRoad(uint32_t n) const
{
    // The road is bounded by the number of checkpoints, not by the length of the road array,
    // because the two arrays run in parallel.
    return record != nullptr && n < GetCheckpointCount()
               ? VastrelFieldAccessor::ReadArrayElement(*record, StringCrc32(ChallengeInstanceFields::kRoadField), n)
               : 0;
}

bool ChallengeInstanceIndex::Build(const DovResource::THandle& table)
{
    // The old index is dropped before the new table is looked at, so a failed build leaves an
    // empty index and not the previous one.
    m_entries.clear();
    m_table = nullptr;
    m_tableCount = 0;
    const uint8_t* data = table.GetData();
    const uint32_t bytes = table.GetBytes();
    if (data == nullptr || bytes < sizeof(ChallengeInstanceTableHeader))
        return false;
    ChallengeInstanceTableHeader header;
    std::memcpy(&header, data, sizeof header);
    // The number of whole entries that fit after the header; the size check above keeps the
    // subtraction from wrapping. With 28 bytes, (28 - 4) / 8 is 3, so a header that claims 5
    // yields 3 entries and a false return.
    const uint32_t room = (bytes - uint32_t(sizeof header)) / uint32_t(sizeof(ChallengeInstanceTableEntry));
    const uint32_t count = std::min(header.count, room);
    m_table = reinterpret_cast<const ChallengeInstanceTableEntry*>(data + sizeof header);
    m_tableCount = count;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t number = m_table[i].number;
        // The search relies on m_entries being in order at the start of each pass, which the sort
        // at the end of the loop restores.
        auto at = std::lower_bound(m_entries.begin(), m_entries.end(), number,
                                   [](const Entry& e, int32_t n) { return e.number < n; });
        if (at != m_entries.end() && at->number == number)
        {
            // A repeated number adds no entry: if slots 1 and 4 both hold number 9, the one entry
            // ends up with slot 4.
            at->slot = i;
            continue;
        }
        // The new entry goes to the end, so numbers 5 then 2 stand as 5, 2 until the sort makes
        // them 2, 5. Append may reallocate, after which the iterator found above is no longer
        // valid.
        Append({number, i});
        std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
    }
    return count == header.count;
}

void ChallengeInstanceIndex::Append(const Entry& entry)
{
    const size_t n = m_entries.size();
    // Growing here keeps push_back from applying the library's own growth. The capacity asked for
    // goes 16, 24, 36 and so on.
    if (n == m_entries.capacity())
        m_entries.reserve(std::max({n + n / 2, n + 1, size_t(16)}));
    m_entries.push_back(entry);
}

ChallengeInstance ChallengeInstanceIndex::Find(int32_t number) const
{
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), number,
                               [](const Entry& e, int32_t n) { return e.number < n; });
    // The slot is compared with the count Build kept, so an entry can never lead beyond the part
    // of the table that fits its bytes.
    if (at == m_entries.end() || at->number != number || at->slot >= m_tableCount)
        return ChallengeInstance();
    // The result has the number asked for even if the table's pointer is null, so IsEmpty and not
    // the number tells whether there is a record.
    return ChallengeInstance{number, m_table[at->slot].instance.Get()};
}
