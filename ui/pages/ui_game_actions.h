#pragma once
// The UI actions that reach the game around the pages: teams and online games, friends and
// invites, voice, content reports and achievements, telemetry, webcam and profile pictures,
// statistics, offline events, message queues and sequences, UI sounds, the road map, the car
// select, unlocks, settings and controllers, language and photo mode. The action table registers
// them; each follows the table's conventions and checks every script number it uses as an index.
#include <cstdint>

struct lua_State;

namespace UiGameActions
{
// The language codes the language select screen lists, in its order (indexes 1 to 6).
constexpr uint32_t kLanguageSelectCodes[6] = {1, 3, 5, 4, 6, 13};
// A script's user id text as a number: leading non-digits skipped, decimal digits read up to the
// first other character; 0 when there are none or the value does not fit 64 bits.
uint64_t ParseUserIdText(const char* text);

int ChangeTeam(lua_State* L);
int SetTeam(lua_State* L);
int GetGameVisibility(lua_State* L);
int SetFriendInviteId(lua_State* L);
int SetJoinFriendId(lua_State* L);
int IsAFriend(lua_State* L);
int IsWebcamReady(lua_State* L);
int TryStartWebcamStream(lua_State* L);
int TryPauseWebcamStream(lua_State* L);
int CancelWebcamStream(lua_State* L);
int SetFriendsViewModelActive(lua_State* L);
int SaveProfilePicToVantix(lua_State* L);
int GetProfilePicUploadStatus(lua_State* L);
int RefreshLocalProfilePicture(lua_State* L);
int StartUIAudio(lua_State* L);
int StopUIAudio(lua_State* L);
int ShowFeedbackMessage(lua_State* L);
int ShowFeedbackMessageInQueue(lua_State* L);
int ClearMessageQueue(lua_State* L);
int IsMessageQueueEmpty(lua_State* L);
int IsNamedMessageQueueEmpty(lua_State* L);
int SetTransitionMessageCountdown(lua_State* L);
int ShowTransitionFeedbackMessage(lua_State* L);
int MarkRecommendedEventAsOld(lua_State* L);
int MutePlayer(lua_State* L);
int UnmutePlayer(lua_State* L);
int TranslateGamertagToPlayerIndex(lua_State* L);
int StartOfflineEvent(lua_State* L);
int StartOfflineEventWithTimeToBeat(lua_State* L);
int OnPhotoSharedToWall(lua_State* L);
int OnWallPostOrComment(lua_State* L);
int OnPlayerSharesPhotoContainingBmw(lua_State* L);
int CreateGame(lua_State* L);
int QuickJoin(lua_State* L);
int ReportWallPost(lua_State* L);
int ReportLockerContent(lua_State* L);
int AddMapIcon(lua_State* L);
int RemoveMapIcon(lua_State* L);
int UpdateMapIcon(lua_State* L);
int SetRoadColour(lua_State* L);
int StopCarSelect(lua_State* L);
int SetFocusedTier(lua_State* L);
int SetFocusedVehicleId(lua_State* L);
int SetSelectedVehicleId(lua_State* L);
int SetFocusedColourId(lua_State* L);
int SetSelectedColourId(lua_State* L);
int SetCarSelectSequenceIdle(lua_State* L);
int SetCarSelectSequenceCar(lua_State* L);
int SetFeedbackSequenceActive(lua_State* L);
int IsCarSelectSequenceComplete(lua_State* L);
int SetCarSelectPhotomodeActive(lua_State* L);
int SetupUnlocksViewModel(lua_State* L);
int SetCurrentRankUnlock(lua_State* L);
int SetCurrentTierUnlock(lua_State* L);
int SetCurrentWeaponUnlock(lua_State* L);
int SetCurrentVehicleUnlock(lua_State* L);
int GetNextRankUnlock(lua_State* L);
int GetNextWeaponUnlock(lua_State* L);
int GetNextVehicleUnlock(lua_State* L);
int GetUnlockBountyForAsset(lua_State* L);
int GetRankLevelForBounty(lua_State* L);
int GetMilestonesBountyAward(lua_State* L);
int AddBonusBounty(lua_State* L);
int GetMaxProgressionBounty(lua_State* L);
int GetUnlocksCount(lua_State* L);
int SaveStatsToProfile(lua_State* L);
int SaveToProfile(lua_State* L);
int ClearStatTracker(lua_State* L);
int StartFriendRequest(lua_State* L);
int WasFriendListActionSuccessful(lua_State* L);
int StartGameInvite(lua_State* L);
int RemoveFriend(lua_State* L);
int HandleFriendRequestDecision(lua_State* L);
int HandleGameInviteDecision(lua_State* L);
int LookupFenraUser(lua_State* L);
int HasFriendListActionFinished(lua_State* L);
int GetFriendListActionError(lua_State* L);
int HasInviteManagerActionFinished(lua_State* L);
int GetInviteManagerActionError(lua_State* L);
int StartSettingsScreen(lua_State* L);
int EndSettingsScreen(lua_State* L);
int StartControllerBinding(lua_State* L);
int SaveControllerConfiguration(lua_State* L);
int CancelChangesToControllerConfiguration(lua_State* L);
int ResetControllerConfiguration(lua_State* L);
int DisconnectFromServer(lua_State* L);
int IsExtrasSequenceRunning(lua_State* L);
int StartExtrasSequence(lua_State* L);
int StopExtrasSequence(lua_State* L);
int StartFeedbackMessageSequence(lua_State* L);
int IsFeedbackMessageSequenceRunning(lua_State* L);
int StopFeedbackMessageSequence(lua_State* L);
int IsAnyFeedbackMessageSequenceRunningAndNotPaused(lua_State* L);
int SetLanguageFromLanguageSelectIndex(lua_State* L);
int GetDesiredLanguageSelectIndex(lua_State* L);
int CreateTelemetryEvent(lua_State* L);
int AddTelemetryIntParameter(lua_State* L);
int AddTelemetryStringParameter(lua_State* L);
int AddTelemetryFloatParameter(lua_State* L);
int SendTelemetryEvent(lua_State* L);
int EnableLumivistasCameraControlGroup(lua_State* L);
int DisableLumivistasCameraControlGroup(lua_State* L);
int ResetAllLumivistasPostFx(lua_State* L);
} // namespace UiGameActions
