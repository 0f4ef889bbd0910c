#pragma once
// The statistics of the event the local player is driving, counted by game logic during the
// event and written into the profile at its end, and the play time of each career counted
// across events until then. Main thread only.
#include <cstdint>

class SaveGameInterface;

struct VantixStats
{
    static constexpr uint64_t kMostTime = 5940000000ull; // 99 minutes
    static constexpr int64_t kNoTime = INT64_MIN;
    static constexpr uint32_t kFriendEntries = 8;
    static constexpr uint32_t kWeaponSlots = 4;
    // The slot a weapon type outside the side's list reports.
    static constexpr uint32_t kNoSlot = 4;

    struct FriendEncounter
    {
        uint64_t friendId;
        uint16_t escapes;
        uint16_t busts;
    };

    // Every field 0 but the side, the result time the smallest value.
    void Clear();

    void AddBounty(int32_t amount) { bounty += amount; }
    void AddDistance(float metres) { distance += metres; }
    void AddTime(uint64_t microseconds);
    void CountWreck() { ++wrecks; }
    // The other party of a bust in an online event is counted against that friend; the local
    // player's busts count when credited.
    void Bust(bool competitorIsCop, bool credited, bool isFriend, uint64_t friendId, bool countsForLocal);
    void Escape(bool isFriend, uint64_t friendId);
    // The weapon's slot on the local side, or 4 (nothing counted) for a type outside its list.
    uint32_t WeaponFired(uint32_t weaponType);
    uint32_t WeaponHit(uint32_t weaponType);
    uint32_t FiredCount(uint32_t weaponType) const;
    uint32_t HitCount(uint32_t weaponType) const;
    void SetResults(bool succeeded, bool recordAttempt, uint8_t finishPosition, uint8_t finishDamage, int64_t time,
                    uint32_t vehicle, uint32_t rival);

    int32_t bounty = 0;
    float distance = 0.0f;
    int32_t busts = 0;
    int32_t escapes = 0;
    int32_t wrecks = 0;
    uint64_t time = 0;
    FriendEncounter friends[kFriendEntries] = {};
    uint32_t friendCount = 0;
    uint32_t weaponsFired[kWeaponSlots] = {};
    uint32_t weaponHits[kWeaponSlots] = {};
    uint32_t playlist = 0;
    uint32_t eventId = 0;
    uint32_t modeId = 0;
    uint32_t vehicleId = 0;
    uint32_t startValue = 0;
    uint32_t rivalVehicle = 0;
    uint8_t notRecorded = 0;
    uint8_t side = 0;
    uint8_t position = 0;
    uint8_t damage = 0;
    int64_t resultTime = kNoTime;
    uint8_t recordAttempt = 0;
    uint8_t success = 0;
    uint8_t online = 0;
    uint8_t newRecord = 0;
    float topSpeed = 0.0f;
    float oncoming = 0.0f;
    float drift = 0.0f;
    float slipstream = 0.0f;
    float nitrousTime = 0.0f;
    uint32_t fullNitrousCount = 0;
    uint32_t nearMissCount = 0;
    float shortcutDistance = 0.0f;
    uint32_t crashCount = 0;
    uint8_t weaponUsed = 0;
    uint8_t reportRequested = 0;
    uint8_t reportSent = 0;

private:
    FriendEncounter* Friend(uint64_t friendId);
};

struct VantixPersistentStats
{
    uint64_t copPlayTime = 0;
    uint64_t racerPlayTime = 0;
};

// The event's statistics into the profile: running totals by addition, the event's best
// results by maximum and minimum. Every query goes through RunUpdate.
void WriteStatsToProfile(SaveGameInterface& profile, const VantixStats& stats, const VantixPersistentStats& persistent,
                         int32_t maximumTotal);
