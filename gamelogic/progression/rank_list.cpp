/*
 * Answers questions about one side's ranks by scanning the whole entry array, so the entries may
 * be in any order with both sides mixed. The list only points at the entries, which must outlive
 * the calls. A null pointer or a zero count ends each scan at once with 0 or null.
 */
#include "gamelogic/progression/rank_list.h"

namespace
{
// Any nonzero side counts as police, not just 1.
bool OfSide(const RankEntryView& e, bool cop) { return (e.side != 0) == cop; }
} // namespace

int32_t RankList::GetRankForBounty(int32_t bounty, bool cop) const
{
    const RankEntryView* best = nullptr;
    for (uint32_t i = 0; entries != nullptr && i < count; ++i)
    {
        const RankEntryView& e = entries[i];
        // The strict comparison keeps the first of equal bounties. Testing best for null, rather
        // than starting from a bounty of 0, lets a free rank be picked.
        if (OfSide(e, cop) && e.unlockBounty <= bounty && (best == nullptr || e.unlockBounty > best->unlockBounty))
            best = &e;
    }
    return best != nullptr ? best->rank : 0;
}

int32_t RankList::GetHighestUnlockedRank(bool cop) const
{
    int32_t highest = 0;
    for (uint32_t i = 0; entries != nullptr && i < count; ++i)
        if (OfSide(entries[i], cop) && entries[i].unlocked && entries[i].rank > highest)
            highest = entries[i].rank;
    return highest;
}

int32_t RankList::GetMaxRank(bool cop) const
{
    int32_t highest = 0;
    for (uint32_t i = 0; entries != nullptr && i < count; ++i)
        if (OfSide(entries[i], cop) && entries[i].rank > highest)
            highest = entries[i].rank;
    return highest;
}

int32_t RankList::GetMaxRankBounty(bool cop) const
{
    int32_t highest = 0;
    for (uint32_t i = 0; entries != nullptr && i < count; ++i)
        if (OfSide(entries[i], cop) && entries[i].unlockBounty > highest)
            highest = entries[i].unlockBounty;
    return highest;
}

int32_t RankList::GetNextRank(bool cop) const
{
    // With nothing unlocked this is 0, so the search below is for rank 1. A gap in the rank
    // numbers stops the step: with 2 unlocked and only 4 beyond it, the result stays 2.
    const int32_t highest = GetHighestUnlockedRank(cop);
    return FindRankEntry(highest + 1, cop) != nullptr ? highest + 1 : highest;
}

const RankEntryView* RankList::FindRankEntry(int32_t rank, bool cop) const
{
    for (uint32_t i = 0; entries != nullptr && i < count; ++i)
        if (OfSide(entries[i], cop) && entries[i].rank == rank)
            return &entries[i];
    return nullptr;
}

const RankEntryView* RankList::FindRankEntryById(uint32_t id) const
{
    for (uint32_t i = 0; entries != nullptr && i < count; ++i)
        if (entries[i].id == id)
            return &entries[i];
    return nullptr;
}

int32_t RankList::GetRankUnlockBounty(int32_t rank, bool cop) const
{
    const RankEntryView* e = FindRankEntry(rank, cop);
    // A free rank gives 0 too, so a caller that must tell it from an absent one needs
    // FindRankEntry.
    return e != nullptr ? e->unlockBounty : 0;
}
