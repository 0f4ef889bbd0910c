#pragma once
// The career ranks: each side's ranks with the bounty that unlocks them. The lookups take the
// rank list as read from the game data, with each entry's unlock bounty and unlock state as the
// unlocks know them.
#include <cstdint>

struct RankEntryView
{
    uint32_t id = 0;      // the rank's unlock asset
    int32_t rank = 0;     // its rank number
    uint8_t side = 0;     // 1 police, 0 racer
    int32_t unlockBounty = 0;
    bool unlocked = false;
};

struct RankList
{
    const RankEntryView* entries = nullptr;
    uint32_t count = 0;

    // The rank number of the side's entry with the largest unlock bounty not above the bounty (the
    // first in list order when several share it); 0 when no entry of the side is that cheap.
    int32_t GetRankForBounty(int32_t bounty, bool cop) const;
    // The largest unlocked rank number of the side; 0 when none is unlocked.
    int32_t GetHighestUnlockedRank(bool cop) const;
    // The largest rank number, and the largest unlock bounty, of the side (0 without entries).
    int32_t GetMaxRank(bool cop) const;
    int32_t GetMaxRankBounty(bool cop) const;
    // The highest unlocked rank, plus 1 when the side has an entry for the next rank number.
    int32_t GetNextRank(bool cop) const;
    // Null when the side has no entry of that rank number (or the list no entry of that id).
    const RankEntryView* FindRankEntry(int32_t rank, bool cop) const;
    const RankEntryView* FindRankEntryById(uint32_t id) const;
    // The unlock bounty of the side's rank; 0 when absent.
    int32_t GetRankUnlockBounty(int32_t rank, bool cop) const;
};
