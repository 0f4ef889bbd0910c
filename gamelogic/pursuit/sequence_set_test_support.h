#pragma once
// A bust-and-wreck sequence set laid out in low memory as a loaded bundle holds it, for the
// busting tests: every list gets its own ids (list n holds n * 1000 + 1, n * 1000 + 2, ...), and a
// list can be emptied or given other ids.
#include <cstring>
#include <initializer_list>

#include "gamelogic/pursuit/bust_sequence.h"
#include "gamelogic/pursuit/busting_manager.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"

namespace sequence_test
{
class SequenceSetData
{
public:
    // The onlookers' lists, then the victim's.
    enum List : uint32_t
    {
        kCopWreck,
        kEmp,
        kHeliSpike,
        kTakedown,
        kSpike,
        kStanding,
        kVictimBustByCop,
        kVictimEmp,
        kVictimTraffic,
        kVictimWorld,
        kVictimHeliSpike,
        kVictimSpike,
        kVictimStanding,
        kVictimTakedownByRacer,
        kLists,
    };
    static constexpr uint32_t kIdsPerList = 8;

    SequenceSetData()
    {
        std::memset(memory.Base(), 0, 0x4000);
        for (uint32_t l = 0; l < kLists; ++l)
            Fill(List(l), {(l + 1) * 1000 + 1, (l + 1) * 1000 + 2, (l + 1) * 1000 + 3});
        Set()->victim = Victim();
    }
    // The list's ids; an empty list has none.
    void Fill(List l, std::initializer_list<uint32_t> ids)
    {
        uint32_t* at = reinterpret_cast<uint32_t*>(memory.Base() + 0x1000 + l * kIdsPerList * 4);
        uint32_t n = 0;
        for (uint32_t id : ids)
            if (n < kIdsPerList)
                at[n++] = id;
        SequenceIdList& list = ListOf(l);
        list.ids = at;
        list.count = n;
        list.capacity = kIdsPerList;
    }
    // The handle's record is the set.
    void InstallInto(BustingManager& busting)
    {
        auto* entry = reinterpret_cast<ResourceEntry*>(memory.Base() + 0x3000);
        entry->data[MAIN] = memory.Address(0x100);
        entry->size[MAIN] = uint32_t(sizeof(BustWreckSequenceSet));
        busting.sequenceSet.entry = entry;
        busting.sequenceSet.offset = 0;
    }
    BustWreckSequenceSet* Set() { return reinterpret_cast<BustWreckSequenceSet*>(memory.Base() + 0x100); }
    VictimSequenceRecord* Victim() { return reinterpret_cast<VictimSequenceRecord*>(memory.Base() + 0x200); }
    static uint32_t Id(List l, uint32_t entry) { return (l + 1) * 1000 + 1 + entry; }
    // Every id the lists hold at first, as sequence definitions of a loaded feedback group
    // (FeedbackTestMessages), so that a started sequence plays.
    template <class Messages> static void DefineAll(Messages& messages)
    {
        for (uint32_t l = 0; l < kLists; ++l)
            for (uint32_t e = 0; e < 3; ++e)
                messages.Define(Id(List(l), e));
    }

private:
    SequenceIdList& ListOf(List l)
    {
        BustWreckSequenceSet& s = *Set();
        VictimSequenceRecord& v = *Victim();
        SequenceIdList* lists[kLists] = {&s.copWreck,     &s.emp,           &s.heliSpike,     &s.takedown,
                                         &s.spike,        &s.standing,      &v.bustByCop,     &v.emp,
                                         &v.traffic,      &v.world,         &v.heliSpike,     &v.spike,
                                         &v.standing,     &v.takedownByRacer};
        return *lists[l];
    }

    loader_test::LowBlock memory{1u << 15};
};
} // namespace sequence_test
