#pragma once
// The authored speech events of a language read from the speech-event bundle's record (its
// layout: speech_event_format.h) into the event records the speech-event manager plays from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gamelogic/speech_event_format.h"
#include "gamelogic/speech_events.h"

class SpeechEventTable
{
public:
    static_assert(SpeechEventFormat::kMaxEvents == SpeechEventManager::kMaxEvents);
    static_assert(SpeechEventFormat::kNameBytes == SpeechLineList::kNameCapacity);
    static_assert(SpeechEventFormat::kMaxLinesPerVoice == SpeechEvent::kOrderSize);

    // The table read from the record's bytes; false, with the reason in `error` and the table
    // left as it was, when the bytes are not a whole, sound table.
    bool Parse(const uint8_t* bytes, size_t size, std::string* error);

    const SpeechEventData* Events() const { return m_events.data(); }
    uint32_t Count() const { return uint32_t(m_events.size()); }
    const SpeechLineEntry* Entries() const { return m_entries.data(); }
    uint32_t EntryCount() const { return uint32_t(m_entries.size()); }

private:
    std::vector<SpeechEventData> m_events;
    std::vector<SpeechLineEntry> m_entries;
    // Three names an event; the lists point into them.
    std::vector<std::string> m_names;
};

// The loaded speech-event bundle's table handed to the manager, once per load of the bundle:
// the record found among the fixed-up resources, parsed and loaded; a bundle without the record,
// or with one that is refused, leaves the manager without events and says why on stderr.
// Each game mode's start hands the table to the manager again, so the events speak their lines
// afresh in every event.
struct SpeechEventTableLoader
{
    SpeechEventTable table;
    // 0 not read yet, 1 loaded into the manager, 2 refused or missing.
    uint32_t state = 0;

    void Reset() { state = 0; }
    void LoadInto(SpeechEventManager& manager);
    // The record's bytes parsed and loaded; false, with the reason on stderr, when refused.
    bool LoadFrom(const uint8_t* bytes, size_t size, SpeechEventManager& manager);
    // A mode's start: the loaded table once more (nothing before it has loaded).
    void Reload(SpeechEventManager& manager) const;
};
