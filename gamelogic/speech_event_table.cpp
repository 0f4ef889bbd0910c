/*
 * Turns the bytes of a speech-event record into event, entry and name arrays, and hands them to
 * the manager. LoadInto finds the record and passes its bytes to LoadFrom, which calls Parse and
 * then the manager's Load; Reload repeats only that last step. Parse reads and checks everything
 * in local arrays and replaces the table's members only once nothing can fail any more. The events
 * point into the table's own entries and names, so the table has to outlive their use.
 */
#include "gamelogic/speech_event_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "resource/loader/resource_id.h"
#include "resource/loader/resource_manager.h"
#include "resource/sound_resource_types.h"

namespace
{
using namespace SpeechEventFormat;

// Reads numbers at offsets from a fixed start within the record. It checks no bounds: Parse
// compares the record's size with its counts before it reads past the header.
class Reader
{
public:
    Reader(const uint8_t* bytes, size_t at) : m_at(bytes + at) {}
    uint32_t U32(uint32_t offset) const
    {
        const uint8_t* p = m_at + offset;
        // Put together byte by byte, so neither the alignment of the record nor the byte order of
        // the machine matters.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    int32_t I32(uint32_t offset) const { return int32_t(U32(offset)); }
    float F32(uint32_t offset) const
    {
        const uint32_t bits = U32(offset);
        float f;
        // The bits are copied, not converted: 0x3FC00000 becomes 1.5. NaN and infinity come
        // through too, so callers check the range.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    uint64_t U64(uint32_t offset) const { return uint64_t(U32(offset)) | uint64_t(U32(offset + 4)) << 32; }
    uint8_t U8(uint32_t offset) const { return m_at[offset]; }
    const uint8_t* At(uint32_t offset) const { return m_at + offset; }

private:
    const uint8_t* m_at;
};

// Returns false so that a check can refuse and leave in one statement; a null `error` drops the
// reason.
bool Fail(std::string* error, const std::string& why)
{
    if (error != nullptr)
        *error = why;
    return false;
}

bool IsTime(float t)
{
    return std::isfinite(t) && t >= 0.0f;
}

bool IsFlag(uint8_t b)
{
    return b == 0 || b == 1;
}
} // namespace

// Checks run from the outside in: header, exact size, entries, then events with their lists. Each
// relies on those before it. All results are copies, so the bytes need not outlive the call.
bool SpeechEventTable::Parse(const uint8_t* bytes, size_t size, std::string* error)
{
    if (bytes == nullptr || size < kHeaderBytes)
        return Fail(error, "the speech events end inside their header");
    const Reader head(bytes, 0);
    if (head.U32(0) != kMagic)
        return Fail(error, "the speech events do not start with their mark");
    if (head.U32(4) != kVersion)
        return Fail(error, "the speech events are of version " + std::to_string(head.U32(4)) + ", not 1");
    const uint32_t count = head.U32(8);
    const uint32_t entryCount = head.U32(12);
    if (count > kMaxEvents)
        return Fail(error, "the speech events hold " + std::to_string(count) + " events, more than 96");
    // Worked out in 64 bits because the entry count is still unchecked: 0x10000000 entries of 16
    // bytes would wrap to 0 in 32 bits. Two events and three entries give 16 + 624 + 48 = 688.
    const uint64_t entriesAt = uint64_t(kHeaderBytes) + uint64_t(count) * kEventBytes;
    const uint64_t expected = entriesAt + uint64_t(entryCount) * kEntryBytes;
    if (uint64_t(size) < expected)
        return Fail(error, "the speech events are cut short: " + std::to_string(size) + " bytes of " +
                               std::to_string(expected));
    if (uint64_t(size) > expected)
        return Fail(error, "the speech events have " + std::to_string(uint64_t(size) - expected) +
                               " bytes past their end");

    // Allocated only after the size check, so a false count cannot ask for more entries than the
    // record has bytes for.
    std::vector<SpeechLineEntry> entries(entryCount);
    for (uint32_t i = 0; i < entryCount; ++i)
    {
        const Reader r(bytes, size_t(entriesAt) + size_t(i) * kEntryBytes);
        entries[i].voice = r.U32(0);
        entries[i].lineCount = r.U32(4);
        entries[i].sound = r.U64(8);
        if (entries[i].lineCount > kMaxLinesPerVoice)
            return Fail(error, "speech line entry " + std::to_string(i) + " has " +
                                   std::to_string(entries[i].lineCount) + " lines, more than 16");
    }

    std::vector<SpeechEventData> events(count);
    // Names and first-entry indices have three slots an event, at e * 3 + l: the main list (1) of
    // event 1 uses slot 4.
    std::vector<std::string> names(size_t(count) * 3);
    std::vector<uint32_t> firsts(size_t(count) * 3);
    std::set<uint32_t> ids;
    for (uint32_t e = 0; e < count; ++e)
    {
        const Reader r(bytes, kHeaderBytes + size_t(e) * kEventBytes);
        SpeechEventData& d = events[e];
        const std::string which = "speech event " + std::to_string(e);
        d.id = r.U32(0);
        if (!ids.insert(d.id).second)
            return Fail(error, which + " repeats the id " + std::to_string(d.id));
        d.condition = r.U32(4);
        if (d.condition > SpeechEventData::kPoliceRunning)
            return Fail(error, which + " has condition " + std::to_string(d.condition));
        d.delay = r.F32(8);
        d.latest = r.F32(12);
        d.earliest = r.F32(16);
        d.priority = r.I32(20);
        d.maxPlays = r.I32(24);
        d.minTimeSinceEnded = r.F32(28);
        d.localOnly = r.U8(32);
        d.sequence = r.U8(33);
        // The latest time needs no sign check of its own, as it may not lie below an earliest time
        // that is already at least 0.
        if (!IsTime(d.delay) || !IsTime(d.earliest) || !IsTime(d.minTimeSinceEnded) ||
            !std::isfinite(d.latest) || d.latest < d.earliest)
            return Fail(error, which + " has a time that is negative, not finite or out of order");
        if (d.maxPlays < 0)
            return Fail(error, which + " has a negative number of plays");
        if (!IsFlag(d.localOnly) || !IsFlag(d.sequence) || r.U8(34) != 0 || r.U8(35) != 0)
            return Fail(error, which + " has a flag byte that is neither 0 nor 1");
        SpeechLineList* lists[3] = {&d.intro, &d.main, &d.outro};
        for (uint32_t l = 0; l < 3; ++l)
        {
            const Reader lr(bytes, kHeaderBytes + size_t(e) * kEventBytes + kEventHeadBytes +
                                       size_t(l) * kListBytes);
            const std::string list = which + " list " + std::to_string(l);
            const uint8_t* name = lr.At(0);
            // The search stops at the field's 64 bytes; with no 0 among them, the name takes all
            // 64.
            const void* end = std::memchr(name, 0, kNameBytes);
            std::string& text = names[size_t(e) * 3 + l];
            text.assign(reinterpret_cast<const char*>(name),
                        end != nullptr ? size_t(static_cast<const uint8_t*>(end) - name) : kNameBytes);
            SpeechLineList& s = *lists[l];
            s.delay = lr.F32(64);
            s.chance = lr.F32(68);
            const uint32_t first = lr.U32(72);
            s.entryCount = lr.U32(76);
            s.variant = lr.I32(80);
            s.positional = lr.U8(84);
            s.radioCount = lr.I32(88);
            // The chance test is written as a negated range so that NaN, which fails both
            // comparisons, is refused.
            if (!IsTime(s.delay) || !(s.chance >= 0.0f && s.chance <= 1.0f))
                return Fail(error, list + " has a delay or chance out of range");
            // The sum is 64-bit: first 0xFFFFFFFF with 2 entries would wrap to 1 and pass. An
            // empty list is held to this as well, though its first may equal the entry count.
            if (uint64_t(first) + s.entryCount > entryCount)
                return Fail(error,
                            list + " names entries past the " + std::to_string(entryCount) + " there are");
            if (s.variant < SpeechLineList::kPlain || s.variant > SpeechLineList::kPerColour)
                return Fail(error, list + " has variant " + std::to_string(s.variant));
            if (!IsFlag(s.positional) || lr.U8(85) != 0 || lr.U8(86) != 0 || lr.U8(87) != 0)
                return Fail(error, list + " has a positional byte that is neither 0 nor 1");
            // The entries are pointed at once the table is whole and will not move.
            firsts[size_t(e) * 3 + l] = first;
        }
    }

    // From here on nothing is refused. Pointers taken from an earlier parse end here, so a user of
    // the old events needs the new ones.
    m_entries = std::move(entries);
    m_names = std::move(names);
    m_events = std::move(events);
    for (uint32_t e = 0; e < count; ++e)
    {
        SpeechLineList* lists[3] = {&m_events[e].intro, &m_events[e].main, &m_events[e].outro};
        for (uint32_t l = 0; l < 3; ++l)
        {
            SpeechLineList& s = *lists[l];
            // Lists may share entries, since each only points at its range.
            s.entries = s.entryCount != 0 ? m_entries.data() + firsts[size_t(e) * 3 + l] : nullptr;
            s.name = m_names[size_t(e) * 3 + l].c_str();
        }
    }
    return true;
}

void SpeechEventTableLoader::LoadInto(SpeechEventManager& manager)
{
    // A refused or missing record also counts as read, so the message is not repeated until Reset.
    if (state != 0)
        return;
    const DovResource::THandle record =
        FindFixedUpResource(ResourceId::FromName(kResourceName), TavriResourceType::kTypeId);
    if (record.GetData() == nullptr)
    {
        std::fprintf(stderr,
                     "speech events: the speech-event bundle holds no speech events; nothing is said\n");
        state = 2;
        return;
    }
    LoadFrom(record.GetData(), record.GetBytes(), manager);
}

// A successful parse replaces the arrays the manager may still point to, so Load follows at once.
bool SpeechEventTableLoader::LoadFrom(const uint8_t* bytes, size_t size, SpeechEventManager& manager)
{
    std::string error;
    if (!table.Parse(bytes, size, &error))
    {
        std::fprintf(stderr, "speech events: %s; nothing is said\n", error.c_str());
        // After a refusal the table may still hold an earlier record's events; this state keeps
        // Reload from handing them over.
        state = 2;
        return false;
    }
    manager.Load(table.Events(), table.Count());
    state = 1;
    return true;
}

// Nothing is read again: the manager gets the same event pointer and count as at the first load.
void SpeechEventTableLoader::Reload(SpeechEventManager& manager) const
{
    if (state == 1)
        manager.Load(table.Events(), table.Count());
}
