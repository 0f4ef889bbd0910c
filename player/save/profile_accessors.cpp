// The single profile facts game logic, game flow and the view models read and write.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/input/controller_configuration.h"
#include "player/peripherals/action_table.h"
#include "player/save/profile_database.h"

namespace
{
// Ids of rows in "stat_i". The first character sits in the lowest byte, so the 'T' (0x54) that
// starts "TBPC" is the last hex pair of 0x43504254. The first of each pair is read when the side
// flag is true, the second when it is false.
constexpr uint32_t kStatTBPC = 0x43504254; // "TBPC"
constexpr uint32_t kStatTBCR = 0x52434254; // "TBCR"
constexpr uint32_t kStatTSBC = 0x43425354; // "TSBC"
constexpr uint32_t kStatTSBR = 0x52425354; // "TSBR"
constexpr uint32_t kStatCSEC = 0x43455343; // "CSEC"
constexpr uint32_t kStatCSER = 0x52455343; // "CSER"
constexpr uint32_t kStatMTPC = 0x4350544D; // "MTPC"
constexpr uint32_t kStatMTCR = 0x5243544D; // "MTCR"
constexpr uint32_t kStatDATE = 0x45544144; // "DATE"

// Position is the contract: callers pass a bare index into this list, so reordering or inserting a
// name silently changes which statistic they read. Index 3, for example, reads "bounty".
constexpr const char* kModeStatColumns[] = {"nOnline", "nSolo",    "nRaceFirsts", "bounty",   "busts",     "escapes",
                                            "wrecks",  "time",     "distance",    "onlineTime", "onlineWins"};
// Indexed by GetCarStat's caller in the same way; new columns can go at the end without moving the
// existing indices.
constexpr const char* kCarStatColumns[] = {"nSelected", "time", "distance"};
// Indexed by GetDriveStat's caller; index 8, for example, reads "topspeed".
constexpr const char* kDriveStatColumns[] = {"shortcut",  "distance", "nCrashes",   "drift",    "nNearmiss",
                                             "nFullnos",  "oncoming", "slipstream", "topspeed", "timenos"};
// Weapon types in slot order: slot N is position N - 1.
constexpr uint32_t kCopWeapons[4] = {9, 4, 2, 1};
// The two lists share no type, so a weapon type has a slot on one side at most.
constexpr uint32_t kRacerWeapons[4] = {8, 3, 6, 5};

// Up to limit rows (0 all) of the query into the buffer. The rows that did come are kept when the
// selection stops early (a full buffer), so a reader sees whatever it got.
struct Rows
{
    // The rows land in the caller's buffer, which therefore has to outlive this object. The query
    // is changed too: its limit is overwritten here, so setting one beforehand has no effect. With
    // a null database no selection runs, and callers fall back to their default through the row
    // count.
    Rows(const ProfileDatabase* database, ProfileQuery& query, uint8_t* buffer, uint32_t capacity, int32_t limit)
        : result(buffer, capacity)
    {
        query.limit = limit;
        if (database != nullptr)
            database->Select(query, result);
    }
    uint32_t Count() const { return result.RowCount(); }
    // Looks the column up by name on each call and hands back the unsigned 64-bit value; callers
    // narrow it to the type they need. Check Count() first, as the row index is not tested here.
    uint64_t Get(uint32_t row, const char* column) const
    {
        return result.ReadColumn(result.FindColumn(column), result.Row(row));
    }
    // For columns that can hold negative numbers, such as statistic values or settings, where the
    // sign has to survive the widening to 64 bits.
    int64_t Signed(uint32_t row, const char* column) const
    {
        return result.ReadSigned(result.FindColumn(column), result.Row(row));
    }
    ProfileResultSet result;
};
} // namespace

// Returns 1 to 4, or 0 when the type does not belong to that side. Type 2 is third in the cop
// list, so it gives 3 for a cop and 0 for a racer. The number is also the digit in the
// "weaponN..." column names.
uint32_t ProfileWeaponSlot(bool cop, uint32_t weaponType)
{
    const uint32_t* list = cop ? kCopWeapons : kRacerWeapons;
    for (uint32_t i = 0; i < 4; ++i)
        if (list[i] == weaponType)
            return i + 1;
    return 0;
}

// ---- statistics -----------------------------------------------------------------------------

int32_t SaveGameInterface::GetStat(uint32_t id) const
{
    uint8_t buffer[64];
    ProfileQuery query("stat_i");
    query.AddKey("id", kProfileInt32, id);
    Rows rows(database, query, buffer, sizeof buffer, 1);
    // A missing row reads as 0, so callers cannot tell a statistic never written from one stored
    // as 0.
    return rows.Count() > 0 ? int32_t(rows.Signed(0, "value")) : 0;
}

void SaveGameInterface::SetStat(uint32_t id, int32_t value)
{
    ProfileQuery query("stat_i");
    query.AddKey("id", kProfileInt32, id);
    // The value travels as its 32-bit pattern, so -1 is passed as 0xFFFFFFFF and comes back as -1
    // through the signed read in GetStat.
    query.AddUpdate("value", kProfileInt32, uint32_t(value), kProfileSet);
    RunUpdate(query);
}

// Adds bounty to one side without letting that side's running total pass maximumTotal. With a
// total of 900, an amount of 200 and a maximum of 1000, the amount is cut to 100, and that 100
// goes to both the stored statistic and the member.
void SaveGameInterface::AddBounty(int32_t amount, bool side, int32_t maximumTotal)
{
    // A reference, so the addition at the end changes the member itself.
    int32_t& total = side ? copBountyTotal : racerBountyTotal;
    // The sum is formed in 64 bits because a total close to the int32_t limit plus the amount
    // could overflow before the comparison.
    if (int64_t(total) + amount > maximumTotal)
        amount = int32_t(int64_t(maximumTotal) - total);
    // Catches negative amounts as well as a total already at or above the maximum, where the cut
    // leaves zero or less. Bounty is therefore never taken away here.
    if (amount <= 0)
        return;
    ProfileQuery query("stat_i");
    query.AddKey("id", kProfileInt32, side ? kStatTBPC : kStatTBCR);
    // The row receives the increase, not the new total, because the update mode is add.
    query.AddUpdate("value", kProfileInt32, uint32_t(amount), kProfileAdd);
    RunUpdate(query);
    total += amount;
}

int64_t SaveGameInterface::GetPlayTimeMicroseconds(bool side) const
{
    // Widened before multiplying: an hour, stored as 3600, becomes 3,600,000,000, which no longer
    // fits in 32 bits.
    return int64_t(GetStat(side ? kStatMTPC : kStatMTCR)) * 1000000;
}

int32_t SaveGameInterface::GetSideStatTSB(bool side) const
{
    return GetStat(side ? kStatTSBC : kStatTSBR);
}

int32_t SaveGameInterface::GetSideStatCSE(bool side) const
{
    return GetStat(side ? kStatCSEC : kStatCSER);
}

// Rebuilds a file time from the stored 32-bit count of seconds: scale to ticks, then shift by the
// 1970 epoch. It is the reverse of DateSeconds, less the fraction of a second dropped there. With
// no "DATE" row the count is 0 and the result is the epoch itself.
DateTime SaveGameInterface::GetDate() const
{
    DateTime date;
    date.SetUseLocalTime(1);
    // The step through uint32_t keeps a count with its top bit set from being sign-extended when
    // it is widened to 64 bits.
    date.SetFileTime(uint64_t(uint32_t(GetStat(kStatDATE))) * DateTime::kTicksPerSecond + DateTime::kUnixEpoch);
    return date;
}

namespace
{
// Seconds since 1970 as the 32 bits "DATE" keeps.
uint32_t DateSeconds(DateTime date)
{
    // Both operands are made signed first, so a date before 1970 gives a negative count instead of
    // wrapping to a huge one. The division drops any part of a second.
    const int64_t seconds = (int64_t(date.GetFileTime()) - int64_t(DateTime::kUnixEpoch)) /
                            int64_t(DateTime::kTicksPerSecond);
    return uint32_t(int32_t(seconds));
}
} // namespace

// Treats the argument as a span measured from 1970 and adds it to the stored count: a date one day
// after the epoch moves "DATE" forward by 86400. SetDate is the one that replaces the value.
void SaveGameInterface::AddDate(DateTime date)
{
    ProfileQuery query("stat_i");
    query.AddKey("id", kProfileInt32, kStatDATE);
    query.AddUpdate("value", kProfileInt32, DateSeconds(date), kProfileAdd);
    RunUpdate(query);
}

void SaveGameInterface::SetDate(DateTime date)
{
    ProfileQuery query("stat_i");
    query.AddKey("id", kProfileInt32, kStatDATE);
    query.AddUpdate("value", kProfileInt32, DateSeconds(date), kProfileSet);
    RunUpdate(query);
}

// ---- mode, car and driving statistics ----------------------------------------------------------

uint32_t SaveGameInterface::GetModeStat(int32_t modeId, bool side, uint32_t index) const
{
    // The index comes straight from the caller, so it is checked before it reaches the column
    // table; an unknown index reads as 0, like a missing row.
    if (index >= std::size(kModeStatColumns))
        return 0;
    uint8_t buffer[128];
    ProfileQuery query("modeStats");
    query.AddKey("modeId", kProfileInt32, uint32_t(modeId));
    // Each mode is looked up per side, so the mode id alone would not pick out a single row.
    query.AddKey("isCop", kProfileBool, side ? 1 : 0);
    Rows rows(database, query, buffer, sizeof buffer, 1);
    return rows.Count() > 0 ? uint32_t(rows.Get(0, kModeStatColumns[index])) : 0;
}

namespace
{
// Adds the given columns over all of one side's "modeStats" rows that fit in the buffer. The
// capacity thus also bounds how many rows count, and it is held to the size of the local array.
// The sum is 32-bit unsigned and wraps on overflow.
uint32_t SumSide(const ProfileDatabase* database, bool side, uint32_t capacity, const char* const* columns,
                 uint32_t columnCount)
{
    uint8_t buffer[1024];
    ProfileQuery query("modeStats");
    query.AddKey("isCop", kProfileBool, side ? 1 : 0);
    Rows rows(database, query, buffer, std::min<uint32_t>(capacity, sizeof buffer), 0);
    uint32_t sum = 0;
    for (uint32_t r = 0; r < rows.Count(); ++r)
        for (uint32_t c = 0; c < columnCount; ++c)
            sum += uint32_t(rows.Get(r, columns[c]));
    return sum;
}

// Turns a weapon type into a column name through its slot: cop type 2 with "hit" is slot 3, so
// "weapon3hit" is summed. A type foreign to the side returns 0 before a name with slot 0 could be
// built.
uint32_t WeaponColumnSum(const ProfileDatabase* database, bool side, uint32_t weaponType, const char* what)
{
    const uint32_t slot = ProfileWeaponSlot(side, weaponType);
    if (slot == 0)
        return 0;
    char column[32];
    std::snprintf(column, sizeof column, "weapon%u%s", slot, what);
    const char* columns[1] = {column};
    return SumSide(database, side, 1024, columns, 1);
}
} // namespace

uint32_t SaveGameInterface::GetModeStatTotal(bool side, uint32_t index) const
{
    if (index >= std::size(kModeStatColumns))
        return 0;
    // The address of one table entry serves as a list of one column.
    return SumSide(database, side, 1024, &kModeStatColumns[index], 1);
}

uint32_t SaveGameInterface::GetWeaponsFiredTotal(bool side) const
{
    // All four slots are added, so no type-to-slot lookup is needed and the same names serve both
    // sides.
    static constexpr const char* kFired[] = {"weapon1fired", "weapon2fired", "weapon3fired", "weapon4fired"};
    return SumSide(database, side, 512, kFired, 4);
}

uint32_t SaveGameInterface::GetWeaponFired(bool side, uint32_t weaponType) const
{
    return WeaponColumnSum(database, side, weaponType, "fired");
}

uint32_t SaveGameInterface::GetWeaponHits(bool side, uint32_t weaponType) const
{
    return WeaponColumnSum(database, side, weaponType, "hit");
}

uint32_t SaveGameInterface::GetCarStat(int32_t vehicleId, uint32_t index) const
{
    if (index >= std::size(kCarStatColumns))
        return 0;
    uint8_t buffer[64];
    ProfileQuery query("carStats");
    query.AddKey("vehicleId", kProfileInt32, uint32_t(vehicleId));
    Rows rows(database, query, buffer, sizeof buffer, 1);
    return rows.Count() > 0 ? uint32_t(rows.Get(0, kCarStatColumns[index])) : 0;
}

uint32_t SaveGameInterface::GetDriveStat(uint32_t index) const
{
    if (index >= std::size(kDriveStatColumns))
        return 0;
    uint8_t buffer[64];
    // No key is set: the first row of the table is taken as the whole record.
    ProfileQuery query("drivemile");
    Rows rows(database, query, buffer, sizeof buffer, 1);
    return rows.Count() > 0 ? uint32_t(rows.Get(0, kDriveStatColumns[index])) : 0;
}

// ---- events -----------------------------------------------------------------------------------

bool SaveGameInterface::HasEventRecord(int32_t eventId) const
{
    if (eventsTable == nullptr)
        return false;
    uint8_t buffer[64];
    ProfileQuery query("events");
    query.AddKey("event_id", kProfileInt32, uint32_t(eventId));
    Rows rows(database, query, buffer, sizeof buffer, 1);
    // A row is enough here, even for an event that was not won; ReadEventResult also demands a
    // nonzero "success".
    return rows.Count() > 0;
}

// Gives the stored result of a successful event. Any output pointer may be null if the caller does
// not want that value. When false is returned no output has been written, so values the caller set
// beforehand survive; GetEventBestTime depends on this.
bool SaveGameInterface::ReadEventResult(int32_t eventId, int64_t* time, int32_t* vehicleId, int32_t* position,
                                        int32_t* busts, int32_t* damage) const
{
    if (eventsTable == nullptr)
        return false;
    uint8_t buffer[256];
    ProfileQuery query("events");
    query.AddKey("event_id", kProfileInt32, uint32_t(eventId));
    Rows rows(database, query, buffer, sizeof buffer, 1);
    if (rows.Count() == 0 || rows.Get(0, "success") == 0)
        return false;
    if (time != nullptr)
        *time = rows.Signed(0, "time");
    if (vehicleId != nullptr)
        *vehicleId = int32_t(rows.Signed(0, "vehicleId"));
    if (position != nullptr)
        *position = int32_t(rows.Signed(0, "position"));
    if (busts != nullptr)
        *busts = int32_t(rows.Signed(0, "busts"));
    if (damage != nullptr)
        *damage = int32_t(rows.Signed(0, "damage"));
    return true;
}

int64_t SaveGameInterface::GetEventBestTime(int32_t eventId) const
{
    // Stays kNoTime when the event has no successful result, since the read then leaves it alone.
    int64_t time = kNoTime;
    int32_t vehicle, position, busts, damage;
    ReadEventResult(eventId, &time, &vehicle, &position, &busts, &damage);
    return time;
}

int16_t SaveGameInterface::GetAttempts(int32_t eventId) const
{
    uint8_t buffer[16];
    ProfileQuery query("attempts");
    query.AddKey("event_id", kProfileInt32, uint32_t(eventId));
    Rows rows(database, query, buffer, sizeof buffer, 1);
    return rows.Count() > 0 ? int16_t(rows.Get(0, "attempts")) : int16_t(0);
}

// Lets the database do the addition, so there is no separate read of the old count.
void SaveGameInterface::IncrementAttempts(int32_t eventId)
{
    ProfileQuery query("attempts");
    query.AddKey("event_id", kProfileInt32, uint32_t(eventId));
    query.AddUpdate("attempts", kProfileUInt16, 1, kProfileAdd);
    RunUpdate(query);
}

// Stores 0 instead of removing the row; GetAttempts returns 0 in either case.
void SaveGameInterface::ClearAttempts(int32_t eventId)
{
    ProfileQuery query("attempts");
    query.AddKey("event_id", kProfileInt32, uint32_t(eventId));
    query.AddUpdate("attempts", kProfileUInt16, 0, kProfileSet);
    RunUpdate(query);
}

// ---- flags ----------------------------------------------------------------------------------

namespace
{
// Reads one flag from a table keyed by a single 32-bit id. A missing row counts as false, so
// "never recorded" and "recorded as not seen" look alike.
bool ReadFlag(const ProfileDatabase* database, const char* table, const char* keyColumn, uint32_t key,
              const char* column)
{
    uint8_t buffer[64];
    ProfileQuery query(table);
    query.AddKey(keyColumn, kProfileInt32, key);
    Rows rows(database, query, buffer, sizeof buffer, 1);
    return rows.Count() > 0 && rows.Get(0, column) != 0;
}

// Only builds the update; the caller still has to hand it to RunUpdate. The table, key and column
// names must match those given to ReadFlag for the same flag.
ProfileQuery FlagUpdate(const char* table, const char* keyColumn, uint32_t key, const char* column, bool on)
{
    ProfileQuery query(table);
    query.AddKey(keyColumn, kProfileInt32, key);
    query.AddUpdate(column, kProfileBool, on ? 1 : 0, kProfileSet);
    return query;
}
} // namespace

bool SaveGameInterface::HasSeenUnlock(uint32_t unlockId) const
{
    // The null test comes first, so without an unlocks table each unlock reports as unseen and the
    // setter does nothing.
    return unlocksTable != nullptr && ReadFlag(database, "unlocks", "unlock_id", unlockId, "seq_seen");
}

void SaveGameInterface::SetUnlockSeen(uint32_t unlockId, bool seen)
{
    if (unlocksTable != nullptr)
        RunUpdate(FlagUpdate("unlocks", "unlock_id", unlockId, "seq_seen", seen));
}

bool SaveGameInterface::HasSeenTrainingSequence(uint32_t sequenceId) const
{
    return ReadFlag(database, "training", "sequence_id", sequenceId, "seq_seen");
}

void SaveGameInterface::SetTrainingSeen(uint32_t sequenceId, bool seen)
{
    RunUpdate(FlagUpdate("training", "sequence_id", sequenceId, "seq_seen", seen));
}

// Clears the flag without naming a sequence, so no key narrows the update to one row.
bool SaveGameInterface::ResetTrainingSeen()
{
    ProfileQuery query("training");
    // There is no sequence id to give a new row, so the update must not create one when nothing
    // matches.
    query.createIfMissing = false;
    query.AddUpdate("seq_seen", kProfileBool, 0, kProfileSet);
    return RunUpdate(query);
}

bool SaveGameInterface::HasSeenWeaponCutscene(int32_t weaponType, int32_t level) const
{
    uint8_t buffer[64];
    ProfileQuery query("weap_cuts");
    // Type and level are cut to 8 bits here and in the setter alike; both must narrow the same way
    // or the keys would not match.
    query.AddKey("weapon_type", kProfileInt8, uint8_t(weaponType));
    query.AddKey("weapon_level", kProfileInt8, uint8_t(level));
    Rows rows(database, query, buffer, sizeof buffer, 1);
    return rows.Count() > 0 && rows.Get(0, "has_seen") != 0;
}

void SaveGameInterface::SetWeaponCutsceneSeen(int32_t weaponType, int32_t level, bool seen)
{
    ProfileQuery query("weap_cuts");
    query.AddKey("weapon_type", kProfileInt8, uint8_t(weaponType));
    query.AddKey("weapon_level", kProfileInt8, uint8_t(level));
    query.AddUpdate("has_seen", kProfileBool, seen ? 1 : 0, kProfileSet);
    RunUpdate(query);
}

bool SaveGameInterface::HasBeenOnShortcut(uint32_t shortcutId) const
{
    return ReadFlag(database, "short_cuts", "cut_id", shortcutId, "has_been");
}

void SaveGameInterface::SetShortcutVisited(uint32_t shortcutId, bool visited)
{
    RunUpdate(FlagUpdate("short_cuts", "cut_id", shortcutId, "has_been", visited));
}

// ---- road rules -----------------------------------------------------------------------------

bool SaveGameInterface::GetRoadRulesRecord(int32_t roadId, bool side, int32_t* carId, int64_t* time) const
{
    uint8_t buffer[128];
    ProfileQuery query("road_rules");
    query.AddKey("road_id", kProfileInt32, uint32_t(roadId));
    Rows rows(database, query, buffer, sizeof buffer, 1);
    if (rows.Count() == 0)
        return false;
    // One row holds both sides, so finding it does not mean this side has a record. A car id of 0
    // marks a side without one, which is why the result depends on the car and not on the row. The
    // outputs are still filled in that case; they are left untouched when there is no row.
    const int32_t car = int32_t(rows.Signed(0, side ? "cop_car_id" : "racer_car_id"));
    if (time != nullptr)
        *time = rows.Signed(0, side ? "cop_time" : "racer_time");
    if (carId != nullptr)
        *carId = car;
    return car != 0;
}

// Writes just the two columns of the given side, leaving the other side's record in the shared row
// alone. Car and time go in one update so that they stay a pair. A carId of 0 makes
// GetRoadRulesRecord report no record.
void SaveGameInterface::SetRoadRulesRecord(int32_t roadId, bool side, int32_t carId, int64_t time)
{
    ProfileQuery query("road_rules");
    query.AddKey("road_id", kProfileInt32, uint32_t(roadId));
    query.AddUpdate(side ? "cop_car_id" : "racer_car_id", kProfileInt32, uint32_t(carId), kProfileSet);
    query.AddUpdate(side ? "cop_time" : "racer_time", kProfileInt64, uint64_t(time), kProfileSet);
    RunUpdate(query);
}

// ---- settings -------------------------------------------------------------------------------

int8_t SaveGameInterface::DefaultSetting(uint32_t id) const
{
    // With no language callback installed, the defaults are the same as for language 1.
    const bool first = systemLanguage == nullptr || systemLanguage() == 1;
    switch (id)
    {
    case 0:
        return first ? 10 : 9;
    case 1:
        return first ? 8 : 6;
    case 2:
        return first ? 8 : 10;
    case 6:
        return -1;
    default:
        return 0;
    }
}

// Falls back to the default both when the table is absent and when the setting has never been
// stored.
int8_t SaveGameInterface::ReadSetting(uint32_t id) const
{
    if (settingsTable == nullptr)
        return DefaultSetting(id);
    uint8_t buffer[128];
    ProfileQuery query("settings");
    query.AddKey("key", kProfileInt32, id);
    Rows rows(database, query, buffer, sizeof buffer, 1);
    return rows.Count() > 0 ? int8_t(rows.Signed(0, "int")) : DefaultSetting(id);
}

int8_t SaveGameInterface::GetSetting(uint32_t id) const
{
    // The cached setting is answered from the member without a query; other ids go to the table.
    return id == kCachedSetting ? setting13 : ReadSetting(id);
}

bool SaveGameInterface::SetSetting(uint32_t id, int8_t value)
{
    ProfileQuery query("settings");
    query.AddKey("key", kProfileInt32, id);
    query.AddUpdate("int", kProfileInt8, uint8_t(value), kProfileSet);
    const bool ok = RunUpdate(query);
    // GetSetting never looks at the row for this id, so the member has to change along with it.
    if (id == kCachedSetting)
        setting13 = value;
    return ok;
}

// ---- rivals ---------------------------------------------------------------------------------

uint16_t SaveGameInterface::GetRivalBusts(uint64_t friendId, const char* table) const
{
    uint8_t buffer[32];
    ProfileQuery query(table);
    query.AddKey("friend_id", kProfileInt64, friendId);
    Rows rows(database, query, buffer, sizeof buffer, 1);
    return rows.Count() > 0 ? uint16_t(rows.Get(0, "busts")) : uint16_t(0);
}

// Counts meetings as busts plus escapes, whichever rival table the caller names; an unknown friend
// gives 0.
uint32_t SaveGameInterface::GetRivalEncounters(uint64_t friendId, const char* table) const
{
    uint8_t buffer[32];
    ProfileQuery query(table);
    query.AddKey("friend_id", kProfileInt64, friendId);
    Rows rows(database, query, buffer, sizeof buffer, 1);
    return rows.Count() > 0 ? uint32_t(rows.Get(0, "busts") + rows.Get(0, "escape")) : 0;
}

namespace
{
// Returns the friend with the greatest margin in the table, or 0 if there is none. With 5 escapes
// and 2 busts the margin is 3 when escapesFirst is set and -3 otherwise. No minimum applies, so a
// friend with a negative margin can still be chosen. Without both callbacks, or while no friends
// list is available, nothing is read.
uint64_t FindRival(const ProfileDatabase* database, const char* table, bool escapesFirst, bool (*hasList)(),
                   bool (*isFriend)(uint64_t))
{
    if (hasList == nullptr || isFriend == nullptr || !hasList())
        return 0;
    uint8_t buffer[512];
    ProfileQuery query(table);
    Rows rows(database, query, buffer, sizeof buffer, 0);
    struct Rival
    {
        uint64_t id;
        int32_t margin;
    };
    Rival rivals[100];
    uint32_t count = 0;
    // Stops at the array's 100 entries; the byte buffer may end the rows sooner.
    for (uint32_t r = 0; r < rows.Count() && count < 100; ++r)
    {
        const int32_t busts = int32_t(rows.Get(r, "busts"));
        const int32_t escapes = int32_t(rows.Get(r, "escape"));
        rivals[count++] = {rows.Get(r, "friend_id"), escapesFirst ? escapes - busts : busts - escapes};
    }
    // Stable, so rivals with equal margins keep the order of their rows and the choice is
    // repeatable.
    std::stable_sort(rivals, rivals + count, [](const Rival& a, const Rival& b) { return a.margin > b.margin; });
    // The list is in descending order, so the first entry that is still a friend is the answer and
    // the callback need not be asked about the rest.
    for (uint32_t i = 0; i < count; ++i)
        if (isFriend(rivals[i].id))
            return rivals[i].id;
    return 0;
}
} // namespace

uint64_t SaveGameInterface::FindMostWantedRival() const
{
    return FindRival(database, "most_wanted", true, hasFriendsList, isFriend);
}

uint64_t SaveGameInterface::FindCopNemesis() const
{
    return FindRival(database, "cop_nemesis", false, hasFriendsList, isFriend);
}

// ---- offline results and online completions -------------------------------------------------

void SaveGameInterface::WriteSyncState(int32_t eventId, bool side, bool synced)
{
    // The state is kept per event and side, so the two sides of one event are tracked separately.
    ProfileQuery query("sync_state");
    query.AddKey("event_id", kProfileInt32, uint32_t(eventId));
    query.AddKey("is_cop", kProfileBool, side ? 1 : 0);
    query.AddUpdate("synced", kProfileBool, synced ? 1 : 0, kProfileSet);
    RunUpdate(query);
}

// Lists the results still waiting to be synced, those whose flag is 0, up to maximum entries. Both
// arrays are filled in step: entry i of each describes the same result. Either may be null, and
// the count is returned regardless.
uint32_t SaveGameInterface::GetSyncStates(int32_t* eventIds, bool* sides, uint32_t maximum) const
{
    uint8_t buffer[2048];
    ProfileQuery query("sync_state");
    query.AddKey("synced", kProfileBool, 0);
    Rows rows(database, query, buffer, sizeof buffer, 0);
    uint32_t count = 0;
    for (uint32_t r = 0; r < rows.Count() && count < maximum; ++r, ++count)
    {
        if (eventIds != nullptr)
            eventIds[count] = int32_t(rows.Signed(r, "event_id"));
        if (sides != nullptr)
            sides[count] = rows.Get(r, "is_cop") != 0;
    }
    return count;
}

// One row per mode carries a counter for each side; this raises the chosen one by 1.
bool SaveGameInterface::CountOnlineCompletion(int32_t modeId, bool side)
{
    ProfileQuery query("OlEvtTrk");
    query.AddKey("EvtId", kProfileInt32, uint32_t(modeId));
    query.AddUpdate(side ? "CopComplCt" : "RacerComplCt", kProfileInt32, 1, kProfileAdd);
    return RunUpdate(query);
}

int32_t SaveGameInterface::GetOnlineCompletions(int32_t modeId, bool side) const
{
    uint8_t buffer[16];
    ProfileQuery query("OlEvtTrk");
    query.AddKey("EvtId", kProfileInt32, uint32_t(modeId));
    Rows rows(database, query, buffer, sizeof buffer, 1);
    // Unlike the other counters, a missing row gives -1, so callers can tell "no record" from a
    // stored 0.
    return rows.Count() > 0 ? int32_t(rows.Signed(0, side ? "CopComplCt" : "RacerComplCt")) : -1;
}

// ---- controller set-up ------------------------------------------------------------------------

namespace
{
// A stored Int32 id in the first word of a 16-byte device id; 0 is the null id (any device).
DeviceGuid StoredDeviceId(int64_t value)
{
    // Zeroed first, so the remaining bytes of the id are 0 and a stored 0 yields the null id.
    DeviceGuid id{};
    id.data1 = uint32_t(value);
    return id;
}
} // namespace

// Rebuilds the stored controller set-up in steps: the configuration id, then its controller and
// action maps, then a checked binding list that is appended to the set. The set is not touched
// before that last step, so an earlier failure leaves it as it was.
bool SaveGameInterface::LoadControllerMappings(ControllerConfigurationSet& set) const
{
    if (database == nullptr)
        return false;
    uint8_t configBuffer[4];
    ProfileQuery configQuery("InputConfig");
    Rows config(database, configQuery, configBuffer, sizeof configBuffer, 1);
    if (config.Count() == 0)
        return false;
    const int64_t configId = config.Signed(0, "ConfigId");

    char narrow[ControllerConfiguration::kNameCapacity + 1];
    // Config id 2 gives "Config 2". The text is cut to the name capacity if need be and is always
    // terminated, which the widening loop below relies on to stop.
    std::snprintf(narrow, sizeof narrow, "Config %lld", static_cast<long long>(configId));
    char16_t name[ControllerConfiguration::kNameCapacity + 1] = {};
    for (uint32_t i = 0; narrow[i] != 0; ++i)
        name[i] = char16_t(static_cast<unsigned char>(narrow[i]));

    uint8_t controllerBuffer[20];
    ProfileQuery controllerQuery("Controllers");
    controllerQuery.AddKey("ConfigId", kProfileInt32, uint64_t(configId));
    controllerQuery.limit = 1;
    // Rows would discard the outcome of Select. Here it is needed, to tell a failed read from a
    // table that simply has no matching row.
    ProfileResultSet controller(controllerBuffer, sizeof controllerBuffer);
    const bool controllerRead = database->Select(controllerQuery, controller);

    static constexpr uint32_t kMaps = ControllerConfiguration::kMaxBindings;
    uint8_t mapBuffer[kMaps * 24];
    ProfileQuery mapQuery("ActionMaps");
    mapQuery.AddKey("ConfigId", kProfileInt32, uint64_t(configId));
    mapQuery.limit = int32_t(kMaps);
    ProfileResultSet maps(mapBuffer, sizeof mapBuffer);
    const bool mapsRead = database->Select(mapQuery, maps);
    // A failed read of either table rejects the whole set-up. An empty result is not a failure: it
    // goes on with no device or no bindings.
    if (!controllerRead || !mapsRead)
        return false;

    ControllerDeviceEntry device{};
    uint32_t deviceCount = 0;
    if (controller.RowCount() > 0)
    {
        const uint8_t* row = controller.Row(0);
        const int64_t controllerId = controller.ReadSigned(controller.FindColumn("ControllerId"), row);
        // A binding names its controller in one byte: a controller past that cannot be bound.
        if (controllerId >= 0 && controllerId <= int64_t(ControllerConfiguration::kMaxDeviceId))
        {
            device.id = uint32_t(controllerId);
            device.kind = uint32_t(controller.ReadSigned(controller.FindColumn("Type"), row));
            device.product = StoredDeviceId(controller.ReadSigned(controller.FindColumn("ProductId"), row));
            device.instance = StoredDeviceId(controller.ReadSigned(controller.FindColumn("InstanceId"), row));
            deviceCount = 1;
        }
    }

    ControllerBinding bindings[kMaps];
    uint32_t bindingCount = 0;
    // Column positions are the same for all rows, so they are looked up once ahead of the loop.
    const int32_t actionColumn = maps.FindColumn("ActionId");
    const int32_t controllerColumn = maps.FindColumn("ControllerId");
    const int32_t controlColumn = maps.FindColumn("ControlId");
    const int32_t neutralColumn = maps.FindColumn("NeutralValue");
    const int32_t fullColumn = maps.FindColumn("FullValue");
    for (uint32_t r = 0; r < maps.RowCount(); ++r)
    {
        const uint8_t* row = maps.Row(r);
        const int64_t action = maps.ReadSigned(actionColumn, row);
        const int64_t controllerId = maps.ReadSigned(controllerColumn, row);
        const int64_t control = maps.ReadSigned(controlColumn, row);
        // A row that cannot be used is skipped and the others still load. The action must be a
        // known one, the controller must be the one accepted above, and the control must fit in 16
        // signed bits. With no accepted controller, all rows are skipped.
        if (action < 0 || action >= int64_t(kActionCount) || deviceCount == 0 || controllerId != int64_t(device.id) ||
            control < INT16_MIN || control > INT16_MAX)
            continue;
        // A slot is claimed after the checks, so the list has no gaps. The query limit of kMaps
        // keeps the count within the array.
        ControllerBinding& b = bindings[bindingCount++];
        b.action = uint16_t(action);
        b.deviceId = uint8_t(controllerId);
        b.flag = 1;
        // Keeps the signed 16-bit pattern in an unsigned field: -1 becomes 0xFFFF.
        b.element = uint16_t(int16_t(control));
        b.minimum = maps.ReadFloat(neutralColumn, row);
        b.maximum = maps.ReadFloat(fullColumn, row);
        // Derived from the two ends just read, so it must be recomputed if either changes.
        b.reciprocalRange = BindingReciprocalRange(b.minimum, b.maximum);
    }

    ControllerConfiguration configuration;
    if (!configuration.CopyFrom(name, bindings, bindingCount, &device, deviceCount))
        return false;
    return set.Append(configuration);
}
