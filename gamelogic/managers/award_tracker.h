#pragma once
// Watches the game for the player's awards (0 to 49) and grants them through the platform's
// award service. This platform's service is switched off, so the only lasting effect here is on
// the three profile flags that event results set. Main thread only.
#include <cstdint>

struct GameLogicModuleData;

// The platform's award service.
class AwardService
{
public:
    virtual bool IsEnabled() const = 0;
    virtual int32_t Query() const = 0;
    virtual void Grant(uint32_t award) = 0;
    virtual bool IsGranted(uint32_t award) const = 0;

protected:
    ~AwardService() = default;
};

// Reports itself disabled, grants nothing and holds nothing.
class DisabledAwardService final : public AwardService
{
public:
    bool IsEnabled() const override { return false; }
    int32_t Query() const override { return -1; }
    void Grant(uint32_t) override {}
    bool IsGranted(uint32_t) const override { return false; }
};

// This game's own events and cars behind the awards that name particular ones. An id of 0 names
// nothing, so an award whose event the game data does not hold is never granted.
struct AwardGameIds
{
    // Award 41: a long drift in one of these events.
    uint32_t driftEvents[2] = {};
    // Awards 42 to 45: an event finished first, with that car when one is named.
    struct EventAward
    {
        uint32_t award;
        uint32_t event;
        uint32_t car;
    };
    EventAward eventAwards[4] = {{42, 0, 0}, {43, 0, 0}, {44, 0, 0}, {45, 0, 0}};
    // Awards 48 and 49: a pursuit stop, or a photo, with this car.
    uint32_t trackedCar = 0;
    // Results counted in the profile: the event, then the racer's and the cop's award.
    struct CountAward
    {
        uint32_t event;
        uint32_t racerAward;
        uint32_t copAward;
    };
    CountAward countAwards[3] = {{0, 28, 28}, {0, 15, 16}, {0, 29, 30}};
};

class AwardTracker
{
public:
    static constexpr uint32_t kAwards = 50;
    static constexpr uint32_t kFriendsAward = 3;
    static constexpr uint32_t kAllFlagsAward = 46;
    static constexpr uint32_t kRacerRankFirstAward = 5;
    static constexpr uint32_t kCopRankFirstAward = 18;
    static constexpr uint32_t kRacerCareerAward = 14;
    static constexpr uint32_t kCopCareerAward = 27;
    static constexpr uint32_t kFriendsNeeded = 5;
    static constexpr float kLongDrift = 2000.0f;
    static constexpr uint32_t kResultsCounted = 10;
    static constexpr uint32_t kBustOfTrackedAward = 17;
    static constexpr int32_t kRacerRanks[9] = {3, 5, 8, 11, 14, 17, 18, 19, 20};
    static constexpr int32_t kCopRanks[9] = {2, 4, 6, 8, 11, 14, 17, 19, 20};
    // The profile flags of award 46, four characters each in memory order.
    static constexpr uint32_t kFlagRR8R = 0x52385252;
    static constexpr uint32_t kFlagHB8R = 0x52384248;
    static constexpr uint32_t kFlagNI8R = 0x5238494e;
    // Saved results of these kinds with a gold medal set the flags.
    static constexpr uint32_t kResultKinds[2] = {210008, 0x1d069};

    // Built with the module over the disabled service.
    void Initialise(GameLogicModuleData* owner);
    // Tests put an enabled service in its place; null restores the disabled one.
    void SetService(AwardService* service) { m_service = service != nullptr ? service : &m_disabled; }
    const AwardService& GetService() const { return *m_service; }

    void Update();
    // Grants the award when the service is enabled and it is not held (single-event awards).
    void Record(uint32_t award);
    void AddDriftDistance(float metres) { DriftDistance += metres; }
    // The save game recorded an event result: a gold medal in one of the flag events sets its
    // profile flag.
    void OnEventResultSaved(uint32_t kind, uint32_t event, uint32_t medal);
    // After an event's statistics went into the profile: the ranks the new bounties unlocked and
    // the event's results counted for the count awards.
    void RefreshFromProfile(uint32_t event, bool cop);
    // A pursuit event of the local competitor (kinds 2 to 11) with the other competitor (-1 none)
    // and the event's flag; checked outside the rank-check mode.
    void OnPursuitEvent(uint32_t kind, int32_t other, bool flag);
    // The local player busted that competitor.
    void OnBust(int32_t victim);
    // The awards granted since the last read; the mask is cleared.
    uint64_t TakePending()
    {
        const uint64_t mask = m_pending;
        m_pending = 0;
        return mask;
    }

    // The friends list's count, -1 when there is no list; the module installs the reader.
    int32_t (*friendCount)(const GameLogicModuleData& module) = nullptr;
    // The mode in which the ranks are checked (offline free driving), and whether a race is over.
    bool (*inRankCheckMode)(const GameLogicModuleData& module) = nullptr;
    bool (*isRaceOver)(const GameLogicModuleData& module) = nullptr;
    // The highest unlocked rank of a career (the progression's).
    int32_t (*highestRank)(const GameLogicModuleData& module, bool cop) = nullptr;

    GameLogicModuleData* owner = nullptr;
    AwardGameIds ids;
    // The competitor whose bust is award 17 (-1 none).
    int32_t trackedCompetitor = -1;
    uint32_t LastEvent = 0;
    uint32_t LastCar = 0;
    int32_t RacerRank = 0;
    int32_t CopRank = 0;
    float DriftDistance = 0.0f;
    uint8_t RacerRankSeen = 0;
    uint8_t CopRankSeen = 0;
    uint8_t WasOffline = 0;
    uint8_t EventFlag = 0;

private:
    void Grant(uint32_t award);
    void CheckRanks();
    void CheckRank(bool cop);
    void CheckEvents();

    DisabledAwardService m_disabled;
    AwardService* m_service = &m_disabled;
    uint64_t m_pending = 0;
};
