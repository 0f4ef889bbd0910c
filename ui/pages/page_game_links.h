#pragma once
// What the page scripts' game actions reach above the pages' library: the game logic's records
// (competitors, the selected event, the challenges, progression, images and pictures, the online
// fields the pages write), the UI managers' message queues, message sequences and sounds, the
// road map, and the screen view models (car select, unlocks, settings, controllers, extras,
// routed commands, content reports, achievements, the lobby, photo mode). The game logic hands
// the runner an object that answers these; without one every call does nothing and every
// question answers as an empty game would. The actions read and check their arguments before
// they call here: every index handed on is in its table's range.
#include <cstdint>

class PageGameLinks
{
public:
    // The track queues of the first message sequence slot.
    static constexpr int32_t kNoTrack = -1;
    // The request handle of a sound that found no free slot.
    static constexpr uint32_t kNoSoundHandle = 0x7FFFFFFF;

    virtual ~PageGameLinks() = default;

    // ---- Competitors and the lobby ----
    // The local competitor is active and a cop.
    virtual bool IsLocalCompetitorCop() const { return false; }
    virtual void SetLocalCompetitorCop(bool) {}
    // Asks the lobby to move the local player to the other team.
    virtual void RequestLobbyTeamSwitch() {}

    // ---- The game logic's online fields ----
    virtual void SetFriendInviteUserId(uint64_t) {}
    // Also raises the join-friend request flag.
    virtual void SetJoinFriendUserId(uint64_t) {}
    virtual void SetCreateGameParameters(uint32_t, uint32_t) {}
    virtual void SetFriendsViewModelActive(bool) {}
    // 2 while the car select's photo mode is on, else 0.
    virtual void SetPhotoModeWord(uint32_t) {}

    // ---- The players module's friend and invite actions (the game logic's player commands) ----
    // The name arrives cut to 19 characters.
    virtual void SendFriendRequest(const char*) {}
    virtual void LookupUser(const char*) {}
    virtual void RemoveFriend(uint64_t) {}
    virtual void AnswerFriendRequest(uint64_t, bool) {}
    virtual void SendGameInvite(uint64_t) {}
    virtual void AnswerGameInvite(uint64_t, bool) {}

    // ---- Webcam and profile pictures ----
    virtual bool IsWebcamAvailable() const { return false; }
    virtual bool StartWebcamStream() { return false; }
    virtual bool PauseWebcamStream() { return false; }
    virtual void CancelWebcamStream() {}
    // False while a save or upload of the profile picture is under way.
    virtual bool RequestProfilePicSave() { return false; }
    virtual uint32_t GetProfilePicUploadState() const { return 0; }
    virtual void ClearLocalProfilePicture() {}

    // ---- Profile, statistics and progression ----
    virtual void SaveStatsToProfile() {}
    virtual void RequestSave() {}
    // Clears the statistics tracker and zeroes its bonus bounty word.
    virtual void ClearStatTracker() {}
    // Grows the bonus bounty word, then marks the unlocks for recomputation.
    virtual void AddBonusBounty(int32_t) {}
    virtual int32_t GetMilestoneBountyAward() const { return 0; }
    // The largest bounty of the career's rank list; -1 when it has none.
    virtual int32_t GetMaxRankBounty(bool) const { return -1; }
    virtual int32_t GetRankForBounty(int32_t, bool) const { return 0; }
    virtual void MarkRecommendedEventAsOld() {}

    // ---- Content reports and achievements ----
    // A content report of that content type ("FeedPost", "LockerContent") about the account's
    // content, the complaint type counted from 0; a reply id of 0 is not added, and the text is
    // "" for a wall post.
    virtual void ReportContent(const char*, int64_t, uint32_t, int32_t, int32_t, const char*) {}
    // Awarded when achievements are available and it is not awarded yet.
    virtual void AwardAchievement(uint32_t) {}

    // ---- Offline events ----
    // Clears the selected event and stores the id and both flags.
    virtual void SetSelectedEvent(uint32_t, bool, bool) {}
    // The selected event's time to beat (microseconds), first text (UTF-16, terminated) and extra
    // number; its second text from UTF-8.
    virtual void SetSelectedEventTimeToBeat(int64_t, const char16_t*, uint32_t) {}
    virtual void SetSecondText(const char*) {}
    // 0 a racer car, 1 a cop car, 2 when the event names no car (or does not exist).
    virtual uint32_t GetEventCopSide(uint32_t) const { return 2; }
    virtual void SetStartOrigin(const char*, const char*) {}

    // ---- Message queues (sender "ONLINE", no parameters, empty context) ----
    virtual void ClearVantixQueue() {}
    virtual void PushVantixMessage(uint32_t) {}
    // The first message sequence slot's track queues.
    virtual bool HasTrackQueue(int32_t) const { return false; }
    virtual void ClearTrackQueue(int32_t) {}
    virtual void PushTrackMessage(int32_t, uint32_t) {}
    virtual bool IsTrackQueueEmpty(int32_t) const { return true; }
    // False when no queue has the name; else whether it is empty goes to *empty.
    virtual bool FindQueueEmpty(const char*, bool*) const { return false; }
    // When the "Transition" queue holds a message and is not suspended, its head's time grows.
    virtual void ExtendTransitionHeadTime(uint64_t) {}

    // ---- Message sequence slots ----
    // The slot of that name, compared without regard to case; -1 when none has it.
    virtual int32_t FindSequenceSlot(const char*) const { return -1; }
    // Starts the definition (no parameters, competitor -1, start flag 0, run with time); the
    // handle.
    virtual uint32_t StartSequence(uint32_t, uint32_t) { return 0; }
    virtual bool IsSequenceRunning(uint32_t, uint64_t) const { return false; }
    // Clears the slot's requested sequence when it runs that handle.
    virtual void StopSequence(uint32_t, uint64_t) {}
    virtual bool HasRequestedSequence(uint32_t) const { return false; }

    // ---- Extras pages (0 to 4) ----
    virtual bool IsExtrasSequenceRunning(uint32_t, uint64_t) const { return false; }
    // The entry counted from 1; the handle.
    virtual uint32_t StartExtrasSequence(uint32_t, int32_t) { return 0; }
    virtual void StopExtrasSequence(uint32_t, int32_t, uint64_t) {}

    // ---- UI sounds ----
    // A request named "LUA_REQUEST" of the sound id, in the category, with word 6 = 0, a zero
    // position, volume 1, word 11 = -1 and flag 1, and no owner; its handle, or kNoSoundHandle.
    virtual uint32_t RequestUiSound(uint64_t, uint32_t) { return kNoSoundHandle; }
    virtual void StopUiSound(uint32_t) {}

    // ---- The road map ----
    // The position's four floats; the new icon's id.
    virtual uint32_t AddMapIcon(const char*, const char*, const char*, const float*, float, bool) { return 0; }
    virtual bool HasMapIcon(uint32_t) const { return false; }
    virtual void RemoveMapIcon(uint32_t) {}
    virtual void RemoveMapIconsOfType(const char*) {}
    virtual void UpdateMapIcon(uint32_t, const float*, float) {}
    // The colour of that name (at most 63 characters) for the road in the map's colour table.
    virtual void SetRoadColour(int32_t, const char*) {}

    // ---- Car select ----
    // 2 while it runs.
    virtual uint32_t GetCarSelectState() const { return 0; }
    // State 1.
    virtual void StopCarSelect() {}
    virtual void SetFocusedTier(uint16_t) {}
    virtual void SetFocusedVehicleId(int32_t, bool) {}
    virtual void SetSelectedVehicleId(int32_t) {}
    virtual void SetFocusedColourId(int32_t) {}
    virtual void SetSelectedColourId(int32_t) {}
    virtual void StartIdleSequence() {}
    virtual void StartCarSequence() {}
    virtual bool IsCarSelectSequenceComplete() const { return false; }
    virtual void SetCarSelectFeedbackSequenceActive(bool) {}

    // ---- Unlocks ----
    virtual void SetupUnlocksViewModel() {}
    virtual void SetCurrentRankUnlock(int32_t) {}
    virtual void SetCurrentTierUnlock(int32_t) {}
    virtual void SetCurrentWeaponUnlock(int32_t) {}
    virtual void SetCurrentVehicleUnlock(int32_t) {}
    // Walking the career's unlocks in ascending bounty order from the first whose bounty is at
    // least the value: the first rank, weapon or listed vehicle; 0 when none.
    virtual uint32_t FindNextRankUnlock(bool, int32_t) const { return 0; }
    virtual uint32_t FindNextWeaponUnlock(bool, int32_t) const { return 0; }
    virtual uint32_t FindNextVehicleUnlock(bool, int32_t) const { return 0; }
    virtual int32_t GetUnlockBounty(uint32_t) const { return 0; }
    // All listed assets, or those whose unlock bounty is at most the value.
    virtual uint32_t GetUnlocksCount(bool, int32_t) const { return 0; }

    // ---- Settings, controllers and routed commands ----
    enum AccountPage : uint32_t
    {
        kTermsPage = 0,
        kProfilePage = 1,
        kAccountPage = 2,
    };
    virtual void SetAccountPageFlag(uint32_t, bool) {}
    // Every controller's configuration again from the peripherals module, unsaved edits dropped.
    virtual void ReloadControllerConfigurations() {}
    virtual void ResetControllerSettingsMenu() {}
    // Controllers 0 to 3.
    virtual void StartControllerBinding(uint32_t, int32_t) {}
    virtual void SaveControllerConfiguration(uint32_t) {}
    virtual void ClearControllerModified(uint32_t) {}
    virtual void ResetControllerConfiguration(uint32_t) {}

    // ---- Photo mode ----
    // Clears and sets the photo-mode camera's reason bit of control group 0.
    virtual void EnableLumivistasCamera() {}
    virtual void DisableLumivistasCamera() {}
    virtual void ResetLumivistasPostFx() {}
};
