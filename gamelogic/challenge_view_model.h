#pragma once
// The running challenge as the UI shows it: its name and mode, the medal targets and bounties,
// the countdowns, the time to beat, the speedwall leaderboard of friends' times, the beat-it rival
// and the result stories. Filled when a challenge starts and refreshed every frame while it runs;
// every getter has no value while no challenge runs.
#include <cstdint>

#include "core/text/fixed_wide_string.h"

#include "gamelogic/challenge_instances.h"

class ChallengeManager;
struct GameLogicModuleData;
struct ModeResultList;
namespace DovBinding
{
class BindingManager;
}

class ChallengeViewModel
{
public:
    static constexpr uint32_t kTextCapacity = 21; // 20 characters and the terminator
    static constexpr int64_t kNoTime = INT64_MIN;
    static constexpr uint32_t kMedals = 3;
    static constexpr uint32_t kRaceBounties = 8;
    static constexpr uint32_t kLeaderboardRows = 100;
    static constexpr uint32_t kResultsRows = 4;
    static constexpr uint32_t kWeatherIcons = 16;
    static constexpr int64_t kMicrosecondsPerHour = 3600000LL * 1000LL;
    // The medal message, its sender, and the medal names it gives (medals 1 to 3) by side.
    static constexpr uint32_t kMedalMessage = 618518;
    static constexpr const char* kMedalSender = "Pursuit";
    static constexpr uint32_t kCopMedalNameIds[kMedals] = {565124, 565125, 565126};
    static constexpr uint32_t kRacerMedalNameIds[kMedals] = {565132, 565133, 565134};
    // The medal names, none first: the cop bust target's image.
    static constexpr const char* kMedalNames[4] = {"no_medal", "gold", "silver", "bronze"};
    // The stories' text ids.
    enum StoryText : uint32_t
    {
        kBeatItBeaten = 260916,
        kNewPositionUp = 260917,
        kNewTop = 260918,
        kFirstResult = 260919,
        kBeatItMissed = 260920,
        kPositionKept = 260922,
        kRecommended = 260923,
        kPositionUpAgain = 260926,
        kStillTop = 260927,
    };
    // The parameters the stories are formatted with; a negative one is not given.
    struct StoryParameters
    {
        const char16_t* gamertag = nullptr;
        int32_t speedwallPosition = 0;
        int32_t speedwallPositionChange = -1;
        float gapAbove = -1.0f;
        float beatItGap = -1.0f;
    };

    // Cleared: positions and times unset, texts empty.
    void Construct(GameLogicModuleData* owner, ChallengeManager* challenges);
    // The type and its table, once per process; false when this call did not register them.
    static bool RegisterBindings(DovBinding::BindingManager& manager);
    static void ResetBindingsRegistered();
    void SetChallenge(const ChallengeInstance& instance);
    void Update();
    // "FinishPositionString": the finished line while the local competitor has finished, else
    // the other.
    void UpdateFinishPositionString();
    // The pending medal message, once the "Hud" queue has room: the earlier ones go, the new one
    // names the local competitor's medal by the name of its side's table; the flag is cleared.
    void PostMedalMessage();

    bool IsRunning() const;
    const ModeResultList* Results() const;
    bool LocalIsCop() const;
    // The leaderboard entries slower than the player's time; 0 unless it beat its previous best.
    uint32_t CountFriendsBeaten() const;
    // The x-th of them.
    int32_t FriendBeatenAt(uint32_t x) const;

    // --- Bound fields, in the record's order ---
    char resultFlowName[kTextCapacity] = {};
    char resultSpeedwall[kTextCapacity] = {};
    char resultStoryCop[kTextCapacity] = {};
    char resultStoryRacer[kTextCapacity] = {};
    int32_t copMedalBustTarget = 0;
    uint32_t copMedalBustTargetName = 0;
    char copMedalBustTargetMedalImage[kTextCapacity] = {};
    int32_t positionToBeat = -1;
    uint8_t positionToBeatHasJustChanged = 0;
    int64_t timeToBeat = kNoTime;
    int64_t splitTimeToBeat = kNoTime;
    // The wide texts are references to texts this record holds (null: none), as the binding
    // readers take them.
    const FixedWideString* nameToBeat = nullptr;
    const FixedWideString* beatItName = nullptr;
    int64_t beatItTime = kNoTime;
    const FixedWideString* beatItStory = nullptr;
    uint8_t isBeatItSuccessful = 0;
    int32_t beatItNewSpeedwallPos = 0;
    int64_t beatItTimeDiff = kNoTime;
    const FixedWideString* comparisonStory = nullptr;
    const FixedWideString* recommendsStory = nullptr;
    int32_t personalBestBounty = 0;
    int32_t topOfLeaderboardBounty = 0;
    int32_t beatBeatItBounty = 0;
    int64_t medalTime[kMedals] = {};
    int32_t medalPosition[kMedals] = {};
    int32_t medalBusts[kMedals] = {};
    int32_t medalMaxDamage[kMedals] = {};
    int32_t medalCount = 0;
    int32_t raceBounty[kRaceBounties] = {};
    int32_t medalBounty[kMedals] = {};
    uint32_t finishPositionString = 0;
    int32_t previousMedal = 0;
    uint8_t copsWon = 0;
    uint32_t modeName = 0;
    uint32_t tierName = 0;
    uint32_t numEventsWillUnlock = 0;

    // --- Other members ---
    // A medal message waits to be posted: raised when game logic's medal-awarded flag is set
    // (the challenge script's "UpdateMedalAwarded"), which it takes and clears.
    uint8_t medalMessagePending = 0;
    ChallengeInstance instance;
    uint8_t challengeSet = 0;
    // The beat-it record taken from the mode, and whether it has been.
    uint8_t beatItTaken = 0;
    int32_t beatItPosition = 0;
    int32_t speedwallPosition = 0;
    uint8_t storiesBuilt = 0;
    uint8_t busted = 0;
    uint8_t eliminated = 0;
    uint32_t resultsTitle = 0;
    // The stories chosen, as text ids (0 none), with their parameters: the language files hold
    // the texts.
    uint32_t comparisonStoryId = 0;
    uint32_t recommendsStoryId = 0;
    StoryParameters storyParameters;
    // The two stories as the language's texts give them, with their parameters in place; the
    // bound references name these once the stories are built.
    static constexpr uint32_t kStoryCapacity = 256;
    // The names to beat, copied from the results they come from.
    static constexpr uint32_t kNameCapacity = 64;
    FixedWideStringN<kNameCapacity> nameToBeatText;
    FixedWideStringN<kNameCapacity> beatItNameText;
    FixedWideStringN<kStoryCapacity> comparisonStoryText;
    FixedWideStringN<kStoryCapacity> recommendsStoryText;
    int32_t lastPositionToBeat = -1;
    GameLogicModuleData* module = nullptr;
    ChallengeManager* challenges = nullptr;

private:
    void UpdateTimeToBeat();
    void BuildStories();
    // The chosen stories through the UI block's text formatter; without a block no story shows.
    void FormatStories();
};
