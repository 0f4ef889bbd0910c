// The speech-event bundle's record: the whole input is the record's bytes. A record the table
// takes gives events whose lists name entries inside the table, names of at most 64 characters
// and values in their ranges, which the speech-event manager loads and finds by id; a refused
// record leaves the table as it was and says why.
#include "fuzz/fuzz_harness.h"
#include "gamelogic/speech_event_table.h"
#include "tools/world_data/speech_data.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's length, so a read past its end is seen.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size > 0 ? size : 1]);
    if (size > 0)
        std::memcpy(bytes.get(), data, size);
    SpeechEventTable table;
    std::string error;
    if (!table.Parse(bytes.get(), size, &error))
    {
        DOV_FUZZ_CHECK(!error.empty());
        DOV_FUZZ_CHECK(table.Count() == 0 && table.EntryCount() == 0);
        return;
    }
    DOV_FUZZ_CHECK(table.Count() <= SpeechEventManager::kMaxEvents);
    const SpeechLineEntry* first = table.Entries();
    for (uint32_t e = 0; e < table.Count(); ++e)
    {
        const SpeechEventData& d = table.Events()[e];
        DOV_FUZZ_CHECK(d.condition <= SpeechEventData::kPoliceRunning);
        DOV_FUZZ_CHECK(std::isfinite(d.latest) && d.earliest <= d.latest && d.delay >= 0.0f);
        for (const SpeechLineList* l : {&d.intro, &d.main, &d.outro})
        {
            DOV_FUZZ_CHECK(l->name != nullptr && std::strlen(l->name) <= SpeechLineList::kNameCapacity);
            DOV_FUZZ_CHECK(l->chance >= 0.0f && l->chance <= 1.0f);
            DOV_FUZZ_CHECK(l->variant >= SpeechLineList::kPlain && l->variant <= SpeechLineList::kPerColour);
            DOV_FUZZ_CHECK((l->entryCount == 0) == (l->entries == nullptr));
            if (l->entryCount != 0)
                DOV_FUZZ_CHECK(l->entries >= first &&
                               l->entries + l->entryCount <= first + table.EntryCount());
            for (uint32_t i = 0; i < l->entryCount; ++i)
                DOV_FUZZ_CHECK(l->entries[i].lineCount <= SpeechEvent::kOrderSize);
        }
    }
    auto manager = std::make_unique<SpeechEventManager>();
    manager->Construct(nullptr);
    manager->Load(table.Events(), table.Count());
    DOV_FUZZ_CHECK(manager->GetEventCount() == table.Count());
    for (uint32_t e = 0; e < table.Count(); ++e)
        DOV_FUZZ_CHECK(manager->FindEvent(table.Events()[e].id) == &manager->GetEvent(e));
}

std::vector<std::string> Seeds()
{
    const std::vector<uint8_t> world = WorldData::BuildSpeechEventRecord().main;
    const std::string whole(world.begin(), world.end());
    return {whole, whole.substr(0, whole.size() - 1), whole.substr(0, 16 + 312)};
}
} // namespace

DOV_FUZZ_HARNESS(speech_event_table, Run, Seeds)
