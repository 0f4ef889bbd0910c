#pragma once
// The player's profile: a small store of typed tables in one memory arena of its own. Every
// structure lies in the arena and every link is an address in it, so the whole store is copied
// out as one image (links turned into offsets) and copied back at another address. Game logic
// reaches it through SaveGameInterface. Main thread only.
#include <cstddef>
#include <cstdint>

#include "core/time/date_time.h"
#include "platform/ptr32.h"

class LinearArena;

enum ProfileColumnType : uint32_t
{
    kProfileInt32 = 0,
    kProfileFloat32 = 1,
    kProfileInt16 = 2,
    kProfileInt8 = 3,
    kProfileInt64 = 4,
    kProfileBool = 5,
    kProfileUInt8 = 6,
    kProfileUInt16 = 7,
    kProfileUInt32 = 8,
    kProfileUInt64 = 9,
};
constexpr uint32_t kProfileColumnTypeCount = 10;

enum ProfileQueryOp : uint32_t
{
    kProfileSet = 0,
    kProfileAdd = 1,
    kProfileMax = 2,
    kProfileMin = 3,
    kProfileAnd = 4,
    kProfileOr = 5,
};

// The weapon slot (1 to 4) of a weapon type in a side's list: cop 9, 4, 2, 1; racer 8, 3, 6, 5.
// 0 for a type that is not in the side's list.
uint32_t ProfileWeaponSlot(bool cop, uint32_t weaponType);

// Bytes of a column of the type; 0 for an unknown type.
uint32_t ProfileColumnSize(uint32_t type);

struct ProfileColumn
{
    char name[13];
    uint8_t type;
    uint16_t offset;
};
static_assert(sizeof(ProfileColumn) == 16);

struct ProfilePage;
struct ProfileDatabase;

struct ProfileTable
{
    static constexpr uint32_t kMaxColumns = 23;
    static constexpr uint32_t kMaxRowSize = 184;

    char name[16];
    uint16_t rowSize;
    uint16_t padding;
    ProfileColumn columns[kMaxColumns];
    uint32_t columnCount;
    Ptr32<ProfilePage> firstPage;
    Ptr32<uint32_t> pool; // the root's pool link and page count
    uint8_t defaultRow[kMaxRowSize];

    // Appends a column at the end of the row with its default; false (nothing added) when the
    // table has 23 columns, the row would pass 184 bytes or the name is longer than 12.
    bool AddColumn(const char* columnName, uint32_t type, uint64_t defaultValue);
    bool AddInt32(const char* n, int32_t d = 0) { return AddColumn(n, kProfileInt32, uint64_t(uint32_t(d))); }
    bool AddFloat32(const char* n, float d = 0.0f);
    bool AddInt16(const char* n, int16_t d = 0) { return AddColumn(n, kProfileInt16, uint64_t(uint16_t(d))); }
    bool AddInt8(const char* n, int8_t d = 0) { return AddColumn(n, kProfileInt8, uint64_t(uint8_t(d))); }
    bool AddInt64(const char* n, uint32_t low = 0, uint32_t high = 0)
    {
        return AddColumn(n, kProfileInt64, uint64_t(low) | (uint64_t(high) << 32));
    }
    bool AddBool(const char* n, bool d = false) { return AddColumn(n, kProfileBool, d ? 1 : 0); }
    bool AddUInt8(const char* n, uint8_t d = 0) { return AddColumn(n, kProfileUInt8, d); }
    bool AddUInt16(const char* n, uint16_t d = 0) { return AddColumn(n, kProfileUInt16, d); }
    bool AddUInt32(const char* n, uint32_t d = 0) { return AddColumn(n, kProfileUInt32, d); }
    bool AddUInt64(const char* n, uint64_t d = 0) { return AddColumn(n, kProfileUInt64, d); }
    // The first column of that name, or -1.
    int32_t FindColumn(const char* columnName) const;
};
static_assert(sizeof(ProfileTable) == 584);
static_assert(offsetof(ProfileTable, columnCount) == 388 && offsetof(ProfileTable, firstPage) == 392 &&
              offsetof(ProfileTable, pool) == 396 && offsetof(ProfileTable, defaultRow) == 400);

struct ProfileTableDirectory
{
    static constexpr uint32_t kCapacity = 200;
    ProfileTable tables[kCapacity];
    uint32_t count;
};
static_assert(sizeof(ProfileTableDirectory) == 116804);
static_assert(offsetof(ProfileTableDirectory, count) == 116800);

struct ProfilePage
{
    static constexpr uint32_t kRowBytes = 236;
    static constexpr uint32_t kGuardFront = 0xB0B0ABCDu;
    static constexpr uint32_t kGuardBack = 0xC00BACCAu;

    Ptr32<ProfilePage> next;
    Ptr32<ProfileTable> owner;
    uint16_t used;
    uint16_t zero;
    uint32_t guardFront;
    uint8_t rows[kRowBytes];
    uint32_t guardBack;
};
static_assert(sizeof(ProfilePage) == 256 && offsetof(ProfilePage, rows) == 16);

struct ProfileQueryKey
{
    const char* column;
    uint32_t type; // for the reader; the column's own type decides
    uint64_t value;
};

struct ProfileQueryUpdate
{
    const char* column;
    uint32_t type;
    uint64_t value;
    uint32_t op;
};

struct ProfileQuery
{
    static constexpr uint32_t kMaxTerms = 23;

    explicit ProfileQuery(const char* tableName) : table(tableName) {}
    // False when 23 are there.
    bool AddKey(const char* column, uint32_t type, uint64_t value);
    bool AddUpdate(const char* column, uint32_t type, uint64_t value, uint32_t op);

    const char* table;
    int32_t limit = 0;
    ProfileQueryKey keys[kMaxTerms] = {};
    uint32_t keyCount = 0;
    ProfileQueryUpdate updates[kMaxTerms] = {};
    uint32_t updateCount = 0;
    bool createIfMissing = true;
};

struct ProfileResultSet
{
    ProfileResultSet(void* rowBuffer, uint32_t bytes) : buffer(static_cast<uint8_t*>(rowBuffer)), capacity(bytes) {}

    uint32_t RowCount() const { return rowSize != 0 ? used / rowSize : 0; }
    const uint8_t* Row(uint32_t index) const { return index < RowCount() ? buffer + index * rowSize : nullptr; }
    int32_t FindColumn(const char* name) const;
    // The column's bytes of the row, widened by the column's type (signed, unsigned or the float's
    // bits); 0 for a column index outside the schema.
    uint64_t ReadColumn(int32_t column, const uint8_t* row) const;
    int64_t ReadSigned(int32_t column, const uint8_t* row) const;
    float ReadFloat(int32_t column, const uint8_t* row) const;

    uint16_t rowSize = 0;
    ProfileColumn columns[ProfileTable::kMaxColumns] = {};
    uint32_t columnCount = 0;
    uint8_t* buffer;
    uint32_t capacity;
    uint32_t used = 0;
};

// Reports a query or reader that names a column its table lacks; nothing else happens.
using ProfileErrorHook = void (*)(const char* table, const char* column);
void SetProfileErrorHook(ProfileErrorHook hook);

// The root, at the arena's start.
struct ProfileDatabase
{
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kAlignment = 128;
    static constexpr uint32_t kDirectoryOffset = 384;
    static constexpr uint32_t kPoolOffset = 117248;
    static constexpr uint32_t kMaxImageBytes = 524284;
    // The largest multiple of 128 the image may fill.
    static constexpr uint32_t kArenaBytes = kMaxImageBytes / kAlignment * kAlignment;

    // Resets the arena and builds an empty store in it; the image size (the arena's used size)
    // goes to imageSize. Null when the arena cannot hold the root and the directory.
    static ProfileDatabase* Create(LinearArena& arena, uint32_t* imageSize);
    bool Init(LinearArena& arena);
    // A stored image (links as offsets) this build can use: the root's links where this build
    // puts them, every table, column and page consistent and inside the image, chains without
    // loops. Anything else is refused.
    static bool IsSoundImage(const uint8_t* image, uint32_t size);
    // The size word and image of a payload copied into the reset arena and made absolute; null,
    // with the arena reset, when the image is not sound or does not fit.
    static ProfileDatabase* Restore(LinearArena& arena, const uint8_t* payload, uint32_t readBytes,
                                    uint32_t* imageSize);

    ProfileTable* FindTable(const char* name) const;
    // The next directory entry; null when the directory is full or the name longer than 15.
    ProfileTable* CreateTable(const char* name);
    // Gives the table the lowest free page; false when none is free.
    bool RegisterTable(ProfileTable* table);

    bool Select(const ProfileQuery& query, ProfileResultSet& result) const;
    bool Update(const ProfileQuery& query, uint32_t* changed);

    // For a record at its new address whose links still count from oldBase.
    void Rebase(uint32_t oldBase, uint32_t newBase);
    // Links to offsets from base, and back. The record's structures are found from its own
    // address, so a copy is walked, never the store it came from.
    void MakeRelative(uint32_t base);
    void MakeAbsolute(uint32_t base);

    uint32_t Address() const { return uint32_t(reinterpret_cast<uintptr_t>(this)); }

    uint32_t version;
    uint32_t schemaDefined;
    uint8_t reserved[256];
    Ptr32<ProfileTableDirectory> directory;
    Ptr32<ProfilePage> pool;
    uint32_t pageCount;

private:
    ProfilePage* TakeFreePage(ProfileTable* owner);
    uint8_t* AllocateRow(ProfileTable* table);
    void MoveLinks(uint32_t linkBase, int64_t delta);
};
static_assert(sizeof(ProfileDatabase) == 276);
static_assert(offsetof(ProfileDatabase, directory) == 264 && offsetof(ProfileDatabase, pool) == 268 &&
              offsetof(ProfileDatabase, pageCount) == 272);

class SaveGameBlock;
class ControllerConfigurationSet;

// Game logic's handle on the store.
class SaveGameInterface
{
public:
    static constexpr uint32_t kCopBountyId = 0x43504254;   // "TBPC"
    static constexpr uint32_t kRacerBountyId = 0x52434254; // "TBCR"
    static constexpr uint32_t kCachedSetting = 13;

    // The schema when the database is new, modified cleared, the cached tables and values.
    bool Attach(ProfileDatabase* database);
    // Database and cached tables cleared; the directory emptied.
    void Detach();
    bool DefineSchema();
    void CacheTables();
    // Modified when at least one row changed or was made.
    bool RunUpdate(const ProfileQuery& query);
    // The size word, then the image with its links as offsets; the bytes written. 0 when no
    // database is attached or the image does not fit the capacity.
    uint32_t Serialise(void* buffer, uint32_t capacity, uint32_t imageSize);

    // A save at the block's next update when something changed (the UI's "SaveToProfile").
    void RequestSave();

    // ---- single facts. Readers give the absent value when there is no row (or no database);
    // writers make the row when missing and mark the profile modified when a row changed.
    // "side" is true for the cop career.
    static constexpr int64_t kNoTime = INT64_MIN;
    int32_t GetStat(uint32_t id) const;
    void SetStat(uint32_t id, int32_t value);
    // Capped so the side's total stays at most maximumTotal; nothing written when nothing is left.
    void AddBounty(int32_t amount, bool side, int32_t maximumTotal);
    int32_t GetBountyTotal(bool side) const { return side ? copBountyTotal : racerBountyTotal; }
    int64_t GetPlayTimeMicroseconds(bool side) const;
    int32_t GetSideStatTSB(bool side) const;
    int32_t GetSideStatCSE(bool side) const;
    DateTime GetDate() const;
    void AddDate(DateTime date);
    // "DATE" set to that date (a new profile's start date).
    void SetDate(DateTime date);

    uint32_t GetModeStat(int32_t modeId, bool side, uint32_t index) const;
    uint32_t GetModeStatTotal(bool side, uint32_t index) const;
    uint32_t GetWeaponsFiredTotal(bool side) const;
    // 0 for a weapon type that has no slot on the side.
    uint32_t GetWeaponFired(bool side, uint32_t weaponType) const;
    uint32_t GetWeaponHits(bool side, uint32_t weaponType) const;
    uint32_t GetCarStat(int32_t vehicleId, uint32_t index) const;
    uint32_t GetDriveStat(uint32_t index) const;

    bool HasEventRecord(int32_t eventId) const;
    // False (outputs untouched) when the event has no row or its "success" is false.
    bool ReadEventResult(int32_t eventId, int64_t* time, int32_t* vehicleId, int32_t* position, int32_t* busts,
                         int32_t* damage) const;
    int64_t GetEventBestTime(int32_t eventId) const;
    int16_t GetAttempts(int32_t eventId) const;
    void IncrementAttempts(int32_t eventId);
    void ClearAttempts(int32_t eventId);

    bool HasSeenUnlock(uint32_t unlockId) const;
    void SetUnlockSeen(uint32_t unlockId, bool seen);
    bool HasSeenTrainingSequence(uint32_t sequenceId) const;
    void SetTrainingSeen(uint32_t sequenceId, bool seen);
    bool ResetTrainingSeen();
    bool HasSeenWeaponCutscene(int32_t weaponType, int32_t level) const;
    void SetWeaponCutsceneSeen(int32_t weaponType, int32_t level, bool seen);
    bool HasBeenOnShortcut(uint32_t shortcutId) const;
    void SetShortcutVisited(uint32_t shortcutId, bool visited);

    // False (outputs untouched) without a row; else the side's car and time, true when the car
    // is not 0.
    // The profile's stored controller set-up as a configuration "Config " + its id appended to the
    // set: its one controller (type and id; a non-zero product or instance id fills the first
    // word of that 16-byte id) and its action maps. Rows naming an action past the table, a
    // controller the configuration lacks or above 255, or a control outside 16 bits are skipped.
    // False without a profile, without a stored set-up, when a read fails or the set is full.
    bool LoadControllerMappings(ControllerConfigurationSet& set) const;
    bool GetRoadRulesRecord(int32_t roadId, bool side, int32_t* carId, int64_t* time) const;
    void SetRoadRulesRecord(int32_t roadId, bool side, int32_t carId, int64_t time);

    int8_t ReadSetting(uint32_t id) const;
    int8_t GetSetting(uint32_t id) const;
    bool SetSetting(uint32_t id, int8_t value);
    // The default of a setting without a row; ids 0 to 2 depend on the system language.
    int8_t DefaultSetting(uint32_t id) const;

    uint16_t GetRivalBusts(uint64_t friendId, const char* table) const;
    uint32_t GetRivalEncounters(uint64_t friendId, const char* table) const;
    uint64_t FindMostWantedRival() const;
    uint64_t FindCopNemesis() const;

    void WriteSyncState(int32_t eventId, bool side, bool synced);
    uint32_t GetSyncStates(int32_t* eventIds, bool* sides, uint32_t maximum) const;

    bool CountOnlineCompletion(int32_t modeId, bool side);
    int32_t GetOnlineCompletions(int32_t modeId, bool side) const;

    // What the accessors read of the rest of the game: the system language (1 or other) and the
    // local player's friends (whether a friends list is there, whether an id is in it).
    uint32_t (*systemLanguage)() = nullptr;
    bool (*hasFriendsList)() = nullptr;
    bool (*isFriend)(uint64_t friendId) = nullptr;

    ProfileDatabase* database = nullptr;
    SaveGameBlock* owner = nullptr;
    bool modified = false;
    ProfileTable* statTable = nullptr;
    ProfileTable* eventsTable = nullptr;
    ProfileTable* unlocksTable = nullptr;
    ProfileTable* settingsTable = nullptr;
    int32_t copBountyTotal = 0;
    int32_t racerBountyTotal = 0;
    int8_t setting13 = 0;

private:
    int32_t ReadStat(uint32_t id);
};
