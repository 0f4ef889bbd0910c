/*
 * Counts what happens in one event and then adds the result to the profile's database. The
 * counting methods change the fields of a VantixStats as the event goes on, SetResults stores its
 * outcome, and WriteStatsToProfile turns the whole into a series of update queries. The weapon
 * counters are indexed by a slot that depends on the side, so the side must be set before weapons
 * are counted, and it outlives Clear. Totals are added to the stored values, so writing the same
 * stats twice counts them twice; the event's own row keeps best values instead.
 */
#include "player/save/event_stats.h"


#include "player/save/profile_database.h"

namespace
{
// The slot's index (0 to 3), or 4 for a type outside the side's list.
uint32_t SlotIndex(bool cop, uint32_t weaponType)
{
    // ProfileWeaponSlot counts from 1 and uses 0 for no slot, so slot 3 becomes index 2. Callers
    // compare the result with kWeaponSlots before they index an array.
    const uint32_t slot = ProfileWeaponSlot(cop, weaponType);
    return slot != 0 ? slot - 1 : VantixStats::kNoSlot;
}

// Limits the value before the conversion, which is undefined outside the range. Negative values
// and NaN fail both tests and give 0; 12.9 gives 12.
uint32_t Truncate(float value)
{
    return value >= 4294967296.0f ? 0xFFFFFFFFu : value > 0.0f ? uint32_t(value) : 0u;
}

// Packs four characters with the first in the lowest byte, so "TBPC" gives 0x43504254. The
// parameter type takes only arrays of four characters and a closing zero. The casts to uint8_t
// keep a negative char from spreading its sign into the higher bytes.
uint32_t Code(const char (&id)[5])
{
    return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
           uint32_t(uint8_t(id[3])) << 24;
}

// Adds to the stat's stored value rather than replacing it, so callers pass the gain and not the
// new total.
void AddStat(SaveGameInterface& profile, uint32_t id, int32_t amount)
{
    ProfileQuery query("stat_i");
    query.AddKey("id", kProfileInt32, id);
    query.AddUpdate("value", kProfileInt32, uint32_t(amount), kProfileAdd);
    profile.RunUpdate(query);
}
} // namespace

void VantixStats::Clear()
{
    // The assignment resets every field, so the side has to be saved before it and put back after.
    const uint8_t keptSide = side;
    *this = VantixStats();
    side = keptSide;
    resultTime = kNoTime;
}

void VantixStats::AddTime(uint64_t microseconds)
{
    // The new time is tested alone first, so that a huge one is caught before the sum could wrap
    // round. Once the limit is reached the total stays there.
    time = microseconds > kMostTime || time + microseconds > kMostTime ? kMostTime : time + microseconds;
}

// Finds the friend's entry or starts one with zero counts. Looking up a friend therefore uses up a
// place, so callers check their conditions first. When the list is full a new friend gets null and
// goes uncounted.
VantixStats::FriendEncounter* VantixStats::Friend(uint64_t friendId)
{
    for (uint32_t i = 0; i < friendCount; ++i)
        if (friends[i].friendId == friendId)
            return &friends[i];
    if (friendCount >= kFriendEntries)
        return nullptr;
    friends[friendCount] = {friendId, 0, 0};
    return &friends[friendCount++];
}

// The friend's count and the local total are independent: a bust can go to either, both or
// neither. The friend's count needs an online event and a competitor whose side differs from the
// credited flag.
void VantixStats::Bust(bool competitorIsCop, bool credited, bool isFriend, uint64_t friendId, bool countsForLocal)
{
    if (online != 0 && competitorIsCop != credited && isFriend)
        if (FriendEncounter* entry = Friend(friendId))
            ++entry->busts;
    if (countsForLocal)
        ++busts;
}

// The total goes up for every escape, also offline or when the friend list is full.
void VantixStats::Escape(bool isFriend, uint64_t friendId)
{
    if (online != 0 && isFriend)
        if (FriendEncounter* entry = Friend(friendId))
            ++entry->escapes;
    ++escapes;
}

uint32_t VantixStats::WeaponFired(uint32_t weaponType)
{
    const uint32_t slot = SlotIndex(side != 0, weaponType);
    if (slot < kWeaponSlots)
        ++weaponsFired[slot];
    // Set even when the weapon has no slot on this side and no counter went up.
    weaponUsed = 1;
    return slot;
}

uint32_t VantixStats::WeaponHit(uint32_t weaponType)
{
    const uint32_t slot = SlotIndex(side != 0, weaponType);
    if (slot < kWeaponSlots)
        ++weaponHits[slot];
    return slot;
}

// A weapon outside the side's list gives 0, the same as one that was not fired.
uint32_t VantixStats::FiredCount(uint32_t weaponType) const
{
    const uint32_t slot = SlotIndex(side != 0, weaponType);
    return slot < kWeaponSlots ? weaponsFired[slot] : 0;
}

uint32_t VantixStats::HitCount(uint32_t weaponType) const
{
    const uint32_t slot = SlotIndex(side != 0, weaponType);
    return slot < kWeaponSlots ? weaponHits[slot] : 0;
}

void VantixStats::SetResults(bool succeeded, bool attempt, uint8_t finishPosition, uint8_t finishDamage,
                             int64_t finishTime, uint32_t vehicle, uint32_t rival)
{
    success = succeeded ? 1 : 0;
    recordAttempt = attempt ? 1 : 0;
    position = finishPosition;
    damage = finishDamage;
    // Only the upper end is limited; lower values are stored as they come.
    resultTime = finishTime > int64_t(kMostTime) ? int64_t(kMostTime) : finishTime;
    vehicleId = vehicle;
    rivalVehicle = rival;
}

void WriteStatsToProfile(SaveGameInterface& profile, const VantixStats& s, const VantixPersistentStats& p,
                         int32_t maximumTotal)
{
    const bool cop = s.side != 0;
    const bool online = s.online != 0;
    // Whole seconds are stored and the rest is dropped: 90700000 microseconds count as 90.
    const uint32_t seconds = uint32_t(s.time / 1000000u);
    const uint32_t distance = Truncate(s.distance);

    // Side totals; the bounty capped at the side's maximum.
    int32_t& total = cop ? profile.copBountyTotal : profile.racerBountyTotal;
    int32_t bounty = s.bounty;
    // The sum is made in 64 bits so that it can't overflow. With a maximum of 1000 and a total of
    // 950, a bounty of 80 is cut to 50. At the maximum it becomes 0 and nothing is written.
    if (int64_t(total) + bounty > maximumTotal)
        bounty = int32_t(int64_t(maximumTotal) - total);
    if (bounty > 0)
    {
        AddStat(profile, Code(cop ? "TBPC" : "TBCR"), bounty);
        total += bounty;
    }
    if (s.busts > 0)
        AddStat(profile, Code(cop ? "TSBC" : "TSBR"), s.busts);
    if (s.escapes > 0)
        AddStat(profile, Code(cop ? "CSEC" : "CSER"), s.escapes);

    for (uint32_t i = 0; i < s.friendCount && i < VantixStats::kFriendEntries; ++i)
    {
        // The side chooses the table, and each friend has a row in it. Counts of zero are left out
        // of the update.
        const VantixStats::FriendEncounter& f = s.friends[i];
        ProfileQuery query(cop ? "most_wanted" : "cop_nemesis");
        query.AddKey("friend_id", kProfileInt64, f.friendId);
        if (f.busts != 0)
            query.AddUpdate("busts", kProfileUInt16, f.busts, kProfileAdd);
        if (f.escapes != 0)
            query.AddUpdate("escape", kProfileUInt16, f.escapes, kProfileAdd);
        profile.RunUpdate(query);
    }

    // Builds a new query for each of the two updates below. The side is part of the key, so the
    // same mode has separate rows for each side.
    const auto modeQuery = [&]
    {
        ProfileQuery query("modeStats");
        query.AddKey("modeId", kProfileInt32, s.modeId);
        query.AddKey("isCop", kProfileBool, cop ? 1 : 0);
        return query;
    };
    {
        ProfileQuery query = modeQuery();
        const auto add = [&](const char* column, uint32_t value) { query.AddUpdate(column, kProfileUInt32, value, kProfileAdd); };
        if (seconds != 0)
            add("time", seconds);
        if (distance != 0)
            add("distance", distance);
        // This is the event's full bounty, not the amount cut to the side's maximum above.
        if (s.bounty > 0)
            add("bounty", uint32_t(s.bounty));
        if (s.busts > 0)
            add("busts", uint32_t(s.busts));
        if (s.escapes > 0)
            add("escapes", uint32_t(s.escapes));
        if (s.wrecks > 0)
            add("wrecks", uint32_t(s.wrecks));
        if (s.position == 1)
        {
            add("nRaceFirsts", 1);
            if (online)
                add("onlineWins", 1);
        }
        // Added for every event, so this update has at least one column even when all the counts
        // are zero.
        add(online ? "nOnline" : "nSolo", 1);
        if (online && seconds != 0)
            add("onlineTime", seconds);
        profile.RunUpdate(query);
    }
    {
        static constexpr const char* kFired[4] = {"weapon1fired", "weapon2fired", "weapon3fired", "weapon4fired"};
        static constexpr const char* kHit[4] = {"weapon1hit", "weapon2hit", "weapon3hit", "weapon4hit"};
        ProfileQuery query = modeQuery();
        // Index 0 goes with the columns of weapon 1, in the order of SlotIndex. The names and the
        // counters must keep the same order.
        for (uint32_t slot = 0; slot < VantixStats::kWeaponSlots; ++slot)
        {
            if (s.weaponsFired[slot] != 0)
                query.AddUpdate(kFired[slot], kProfileUInt32, s.weaponsFired[slot], kProfileAdd);
            if (s.weaponHits[slot] != 0)
                query.AddUpdate(kHit[slot], kProfileUInt32, s.weaponHits[slot], kProfileAdd);
        }
        profile.RunUpdate(query);
    }
    if (online)
        profile.CountOnlineCompletion(int32_t(s.modeId), cop);
    {
        ProfileQuery query("carStats");
        query.AddKey("vehicleId", kProfileInt32, s.vehicleId);
        query.AddUpdate("nSelected", kProfileUInt32, 1, kProfileAdd);
        if (seconds != 0)
            query.AddUpdate("time", kProfileUInt32, seconds, kProfileAdd);
        if (distance != 0)
            query.AddUpdate("distance", kProfileUInt32, distance, kProfileAdd);
        profile.RunUpdate(query);
    }
    if (s.notRecorded == 0)
    {
        ProfileQuery query("events");
        query.AddKey("event_id", kProfileInt32, s.eventId);
        // Combined with the stored flag by or, so a later failure does not clear an earlier
        // success.
        query.AddUpdate("success", kProfileBool, s.success != 0 ? 1 : 0, kProfileOr);
        // A failed event leaves the best values alone. For a success, bounty, busts and escapes
        // keep the highest, and damage, time and position the lowest: a stored position of 3
        // becomes 1 after a win, and a later 5 leaves it at 1.
        if (s.success == 1)
        {
            query.AddUpdate("bounty", kProfileInt32, uint32_t(s.bounty), kProfileMax);
            query.AddUpdate("busts", kProfileInt32, uint32_t(s.busts), kProfileMax);
            query.AddUpdate("escapes", kProfileInt32, uint32_t(s.escapes), kProfileMax);
            query.AddUpdate("damage", kProfileInt8, s.damage, kProfileMin);
            query.AddUpdate("time", kProfileInt64, uint64_t(s.resultTime), kProfileMin);
            query.AddUpdate("position", kProfileInt8, s.position, kProfileMin);
            query.AddUpdate("vehicleId", kProfileInt32, s.vehicleId, kProfileMax);
        }
        profile.RunUpdate(query);
    }
    if (s.reportSent != 0 && !online && s.newRecord != 0)
        profile.WriteSyncState(int32_t(s.eventId), cop, false);
    // Play time comes from the persistent stats, which hold both sides, so one call can write both
    // whichever side the event was on.
    const uint32_t copSeconds = uint32_t(p.copPlayTime / 1000000u);
    const uint32_t racerSeconds = uint32_t(p.racerPlayTime / 1000000u);
    if (copSeconds > 0)
        AddStat(profile, Code("MTPC"), int32_t(copSeconds));
    if (racerSeconds > 0)
        AddStat(profile, Code("MTCR"), int32_t(racerSeconds));
    {
        // This query has no key. Distances and times are cut to whole numbers before the test for
        // zero, so 0.9 adds nothing.
        ProfileQuery query("drivemile");
        const auto add = [&](const char* column, uint32_t value)
        {
            if (value > 0)
                query.AddUpdate(column, kProfileUInt32, value, kProfileAdd);
        };
        add("shortcut", Truncate(s.shortcutDistance));
        add("nCrashes", s.crashCount);
        add("drift", Truncate(s.drift));
        add("nNearmiss", s.nearMissCount);
        add("nFullnos", s.fullNitrousCount);
        add("oncoming", Truncate(s.oncoming));
        add("slipstream", Truncate(s.slipstream));
        add("topspeed", Truncate(s.topSpeed));
        add("timenos", Truncate(s.nitrousTime));
        add("distance", distance);
        profile.RunUpdate(query);
    }
}
