/*
 * Connects a page runner to the game through static objects that work on one installed game logic
 * module. Installing stores the module pointer and then puts the objects' addresses into that
 * module's runner; scripts, pages and training sequences call them through their interfaces, and
 * the calls go on to managers, view models, message queues or player commands. Helpers that look
 * up the UI managers accept a missing module, while many of the forwarding methods use the pointer
 * directly and so need an installed one. Installing again first detaches the previous runner.
 */
#include "app/application/page_game_links.h"
#include "gamelogic/game_logic_module_ui.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "app/application/vantix_game_services.h"
#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/progression/rank_list.h"
#include "ui/managers/ui_managers.h"
#include "ui/pages/page_runner_host.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_road_map_data.h"
#include "ui/viewmodels/view_model_set.h"
#include "ui/pages/page_game_links.h"
#include "ui/pages/page_screen_links.h"
#include "ui/pages/training_sequence_player.h"

namespace
{
// The running group's state in the layout manager's group machine.
constexpr uint32_t kGroupRunning = 5;
// The photo-mode camera's reason bit in control group 0.
constexpr uint32_t kPhotoModeGroup = 0;
// A bit position, not a mask: reason 4 appears in the group's reason mask as 1 << 4 = 16.
constexpr uint32_t kPhotoModeReason = 4;
// The page scripts' messages and sounds.
constexpr const char* kPageSender = "ONLINE";
constexpr const char* kPageSoundRequester = "LUA_REQUEST";

// Borrowed, not owned. The next install writes through this pointer to detach the old runner, so
// null must be installed before the module is destroyed.
GameLogicModule* g_pageModule = nullptr;

// Looked up on each call and not cached, so callers follow the module's current UI managers. Null
// means no module or no managers.
UIManagers* Block()
{
    return g_pageModule != nullptr ? g_pageModule->uiManagers : nullptr;
}

// Null covers a missing block, a missing name and an unknown queue alike, which is why ClearQueue
// and PushPageMessage can take the result unchecked.
UIMessageQueue* Queue(const char* name)
{
    UIManagers* block = Block();
    return block != nullptr && name != nullptr ? block->messages.FindQueue(name) : nullptr;
}

// The page scripts' messages: the named queue emptied, or one pushed from the sender "ONLINE"
// with no parameters.
void ClearQueue(UIMessageQueue* q)
{
    if (q != nullptr)
        q->Clear();
}

void PushPageMessage(UIMessageQueue* q, uint32_t definition)
{
    if (q != nullptr)
    {
        // The handle stays local, so a page can clear the queue it pushed to but cannot single out
        // its message later.
        int32_t handle = 0;
        q->PushMessage(handle, definition, kPageSender, nullptr, 0, nullptr);
    }
}

Competitor* LocalCompetitor()
{
    if (g_pageModule == nullptr)
        return nullptr;
    CompetitorsManager& c = g_pageModule->competitors;
    // The lookup gives a const record, but SetLocalCompetitorCop has to change it. The record
    // belongs to the manager's own table, which is not const here.
    return const_cast<Competitor*>(c.GetActive(c.localIndex));
}

UIMessageSequenceInstance* SequenceSlot(uint32_t slot)
{
    UIManagers* block = Block();
    // The bound is tested before the address is taken. With five slots, 4 is the last number that
    // gives an instance and 5 gives null.
    return block != nullptr && slot < UIMessageSequenceManager::kSlots ? &block->sequences.slots[slot] : nullptr;
}

// The first sequence slot's queue of that track; null outside its tracks.
UIMessageQueue* TrackQueue(int32_t track)
{
    UIMessageSequenceInstance* s = SequenceSlot(0);
    // A negative track is refused before the cast would turn it into a huge number. Then
    // queueCount limits the track to the queues the slot has claimed, and kTracks keeps the index
    // inside the array whatever queueCount says. With queueCount 1, track 0 gives queues[0] and
    // track 1 gives null.
    return s != nullptr && track >= 0 && uint32_t(track) < s->queueCount &&
                   uint32_t(track) < UIMessageSequenceInstance::kTracks
               ? s->queues[track]
               : nullptr;
}

KoMathVPU::Vector4 Vector(const float* xyzw)
{
    // A pointer that is not null must cover four floats; null gives a value-initialised vector
    // instead of a read.
    return xyzw != nullptr ? KoMathVPU::Vector4{xyzw[0], xyzw[1], xyzw[2], xyzw[3]} : KoMathVPU::Vector4{};
}

// The game records, queues, sequences and sounds the page scripts' game actions reach. Entries
// whose owner the game does not have yet keep the empty answers of PageGameLinks.
class GamePageLinks final : public PageGameLinks
{
public:
    // ---- Competitors and the lobby ----
    bool IsLocalCompetitorCop() const override
    {
        // No local competitor and a local racer both give false.
        const Competitor* c = LocalCompetitor();
        return c != nullptr && c->isCop != 0;
    }
    void SetLocalCompetitorCop(bool cop) override
    {
        // Without a local competitor the request is dropped, not remembered, so a competitor added
        // later keeps the side it was added with.
        if (Competitor* c = LocalCompetitor())
            c->isCop = cop ? 1 : 0;
    }
    void RequestLobbyTeamSwitch() override { g_pageModule->lobby.RequestTeamChange(); }

    // ---- The game logic's online fields and the friends carousel ----
    void SetFriendInviteUserId(uint64_t id) override { g_pageModule->friendInviteUserId = id; }
    void SetJoinFriendUserId(uint64_t id) override
    {
        g_pageModule->joinFriendUserId = id;
        // The id alone asks for nothing; this flag marks the join as pending, and it is raised
        // after the id is in place. The friend invite above has no such flag.
        g_pageModule->joinFriendRequest = 1;
    }
    // The create-game numbers are the online selection the flow's create and quick join send:
    // the playlist (mode) and the car tier (option).
    void SetCreateGameParameters(uint32_t mode, uint32_t option) override
    {
        g_pageModule->onlineSelection.playlist = mode;
        g_pageModule->onlineSelection.carTier = option;
    }
    void SetFriendsViewModelActive(bool active) override
    {
        // Without a view-model set the call has no effect and nothing is kept for later. The other
        // view-model setters in this class follow the same rule.
        if (DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet)
            set->friendsCarousel.active = active;
    }
    void SetPhotoModeWord(uint32_t word) override { g_pageModule->photoModeWord = word; }

    // ---- The players module's friend and invite actions ----
    void SendFriendRequest(const char* name) override { PlayerCommands::Command9(name); }
    // Friend requests and lookups name the user by text, while the four actions below carry a
    // 64-bit id.
    void LookupUser(const char* name) override { PlayerCommands::Command15(name); }
    void RemoveFriend(uint64_t id) override { PlayerCommands::Command14(id); }
    // The decision travels as 1 for accept and 0 for refuse, here in command 12 and for game
    // invites in command 13.
    void AnswerFriendRequest(uint64_t id, bool accept) override { PlayerCommands::Command12(id, accept ? 1 : 0); }
    void SendGameInvite(uint64_t id) override { PlayerCommands::Command11(id); }
    void AnswerGameInvite(uint64_t id, bool accept) override { PlayerCommands::Command13(id, accept ? 1 : 0); }

    // ---- Webcam and profile pictures: the image manager's ----
    bool IsWebcamAvailable() const override
    {
        const ImageManager& images = g_pageModule->images;
        // An image manager without a host counts as having no webcam.
        return images.host != nullptr && images.host->IsWebcamAvailable();
    }
    bool StartWebcamStream() override { return g_pageModule->images.TryStartWebcamStream(); }
    bool PauseWebcamStream() override { return g_pageModule->images.TryPauseWebcamStream(); }
    void CancelWebcamStream() override { g_pageModule->images.CancelWebcamStream(); }
    bool RequestProfilePicSave() override { return g_pageModule->images.SaveProfilePicToVantix(); }
    // The capture's own state: the page action maps it.
    uint32_t GetProfilePicUploadState() const override { return g_pageModule->images.captureState; }
    // Clearing is done by asking the profile picture manager to refresh the local picture; the
    // picture slots are not touched here.
    void ClearLocalProfilePicture() override { g_pageModule->profilePictures.RefreshLocalProfilePicture(); }

    // ---- Profile and progression ----
    void RequestSave() override { g_pageModule->saveGame.RequestSave(); }
    // The event's statistics tracker is the event report: its record goes into the profile (the
    // end-of-event step), is cleared with its bonus bounty, and the bonus grows.
    void SaveStatsToProfile() override { g_pageModule->saveGameOnline.CommitEventProgress(); }
    void ClearStatTracker() override
    {
        // The bonus sits beside the statistics in the report, not inside them, so Clear() does not
        // reach it and it needs its own reset.
        g_pageModule->saveGameOnline.report.stats.Clear();
        g_pageModule->saveGameOnline.report.extraBounty = 0;
    }
    void AddBonusBounty(int32_t amount) override
    {
        VantixGameReport& report = g_pageModule->saveGameOnline.report;
        // The unsigned bonus and the signed amount are added in 64 bits, so a negative amount
        // takes away as expected: 100 and -30 give 70.
        report.extraBounty = uint32_t(int64_t(report.extraBounty) + amount);
        // Marks the unlocks as stale; otherwise they would still reflect the bounty before this
        // bonus.
        g_pageModule->unlocks.Invalidate();
    }
    int32_t GetMaxRankBounty(bool cop) const override
    {
        const RankList ranks = g_pageModule->progression.GetRankList();
        // The list is asked for its maximum only when it holds a rank of the wanted side. If it
        // has none, -1 lets the caller tell "no ranks" from a real maximum of 0.
        for (uint32_t i = 0; i < ranks.count; ++i)
            if ((ranks.entries[i].side != 0) == cop)
                return ranks.GetMaxRankBounty(cop);
        return -1;
    }
    int32_t GetRankForBounty(int32_t bounty, bool cop) const override
    {
        return g_pageModule->progression.GetRankForBounty(bounty, cop);
    }
    void MarkRecommendedEventAsOld() override { g_pageModule->progression.recommendationIsNew = 0; }
    // Granted while the award service is enabled and the award is not held yet.
    void AwardAchievement(uint32_t award) override { g_pageModule->awards.Record(award); }

    // ---- Content reports: the manager counts the complaint types from 1 ----
    void ReportContent(const char* kind, int64_t account, uint32_t typeFromZero, int32_t id, int32_t reply,
                       const char* text) override
    {
        // A null kind has to stop here because strcmp would read it. The upper bound keeps the + 1
        // below inside int32_t: 2147483646 still becomes 2147483647, while 2147483647 is refused.
        if (kind == nullptr || typeFromZero >= uint32_t(INT32_MAX))
            return;
        ContentReportingManager& reports = g_pageModule->contentReporting;
        const int32_t type = int32_t(typeFromZero) + 1;
        // Kinds are matched exactly, case included, and an unknown kind is ignored. A wall post
        // passes on the reply number and drops the text; locker content does the opposite.
        if (std::strcmp(kind, "FeedPost") == 0)
            reports.ReportWallPost(uint64_t(account), type, id, reply);
        else if (std::strcmp(kind, "LockerContent") == 0)
            reports.ReportLockerContent(uint64_t(account), type, id, text);
    }

    // ---- Offline events ----
    void SetSelectedEvent(uint32_t id, bool cop, bool parameters) override
    {
        // Has to come before SetSelectedEventTimeToBeat, because selecting an event forgets the
        // time and the rival's name of the earlier one.
        g_pageModule->selectedEvent.Set(id, cop ? 1 : 0, parameters ? 1 : 0);
    }
    void SetSelectedEventTimeToBeat(int64_t microseconds, const char16_t* name, uint32_t extra) override
    {
        SelectedEventState& e = g_pageModule->selectedEvent;
        e.timeToBeat = microseconds;
        // The old rival's name is replaced even when the script gives none; null never reaches
        // Assign.
        e.rivalName.Assign(name != nullptr ? name : u"");
        e.extraValue = extra;
    }
    void SetSecondText(const char* utf8) override { g_pageModule->selectedEvent.SetDetailText(utf8 != nullptr ? utf8 : ""); }
    uint32_t GetEventCopSide(uint32_t id) const override
    {
        const ChallengeManager& challenges = g_pageModule->challenges;
        const int32_t side = challenges.GetEventCopSide(challenges.GetChallengeInstance(int32_t(id)));
        // Sides 0 and 1 pass through and everything else becomes 2, so a side of -1 reaches the
        // page as 2 and not as a huge unsigned number.
        return side == 0 || side == 1 ? uint32_t(side) : 2u;
    }
    void SetStartOrigin(const char* where, const char* how) override
    {
        g_pageModule->challenges.SetStartOrigin(where != nullptr ? where : "", how != nullptr ? how : "");
    }

    // ---- Message queues ----
    void ClearVantixQueue() override { ClearQueue(Queue("Vantix")); }
    void PushVantixMessage(uint32_t definition) override { PushPageMessage(Queue("Vantix"), definition); }
    bool FindQueueEmpty(const char* name, bool* empty) const override
    {
        const UIMessageQueue* q = Queue(name);
        // False means that there is no such queue, and *empty is then left untouched. The output
        // pointer may be null when the caller only asks whether the queue exists.
        if (q == nullptr)
            return false;
        if (empty != nullptr)
            *empty = q->Count() == 0;
        return true;
    }
    void ExtendTransitionHeadTime(uint64_t microseconds) override
    {
        UIMessageQueue* q = Queue("Transition");
        // An empty queue has no head message to prolong, and a suspended queue is left as it is.
        if (q != nullptr && q->Count() != 0 && q->suspended == 0)
            q->ExtendHeadTime(microseconds);
    }

    // ---- The first message sequence slot's track queues ----
    bool HasTrackQueue(int32_t track) const override { return TrackQueue(track) != nullptr; }
    void ClearTrackQueue(int32_t track) override { ClearQueue(TrackQueue(track)); }
    void PushTrackMessage(int32_t track, uint32_t definition) override { PushPageMessage(TrackQueue(track), definition); }
    bool IsTrackQueueEmpty(int32_t track) const override
    {
        const UIMessageQueue* q = TrackQueue(track);
        // A missing track counts as empty, so a script waiting for a track to drain does not wait
        // on one that is not there. HasTrackQueue tells the two cases apart.
        return q == nullptr || q->Count() == 0;
    }

    // ---- Message sequence slots ----
    int32_t FindSequenceSlot(const char* name) const override
    {
        const UIManagers* block = Block();
        // -1 stands for no UI managers or no name. An unknown name does not give -1:
        // FindSlotByName answers 0 for it, which is also the number of a real slot.
        return block != nullptr && name != nullptr ? int32_t(block->sequences.FindSlotByName(name)) : -1;
    }
    uint32_t StartSequence(uint32_t slot, uint32_t definition) override
    {
        UIMessageSequenceInstance* s = SequenceSlot(slot);
        // The slot's handle is signed and the script's is unsigned. The cast keeps the bits, and
        // IsSequenceRunning and StopSequence cast them back before comparing.
        return s != nullptr ? uint32_t(s->Start(definition, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr)) : 0u;
    }
    bool IsSequenceRunning(uint32_t slot, uint64_t handle) const override
    {
        const UIMessageSequenceInstance* s = SequenceSlot(slot);
        // One slot serves many sequences in turn, so the handle decides: once the slot has moved
        // on to handle 42, a question about 41 is answered with false.
        return s != nullptr && s->IsRunning(int32_t(handle));
    }
    void StopSequence(uint32_t slot, uint64_t handle) override
    {
        UIMessageSequenceInstance* s = SequenceSlot(slot);
        // The handle check protects a newer sequence in the same slot. With the slot at handle 5,
        // stopping 6 changes nothing, while stopping 5 empties the request.
        if (s != nullptr && s->IsRunning(int32_t(handle)))
            s->requested = {};
    }
    bool HasRequestedSequence(uint32_t slot) const override
    {
        const UIMessageSequenceInstance* s = SequenceSlot(slot);
        return s != nullptr && s->requested.GetData() != nullptr;
    }

    // ---- UI sounds ----
    uint32_t RequestUiSound(uint64_t sound, uint32_t category) override
    {
        return uint32_t(::RequestUISound(Block(), kPageSoundRequester, sound, category, 0, 0, 1.0f, -1, 1));
    }
    void StopUiSound(uint32_t handle) override { ::StopUISound(Block(), int32_t(handle)); }

    // ---- The road map's icons and the map screen's road colours ----
    uint32_t AddMapIcon(const char* type, const char* name, const char* style, const float* position, float heading,
                        bool visible) override
    {
        // AddIcon reports the new id through this variable. If it holds kNoIcon afterwards, as
        // when the map is full, the script gets 0, its own sign for no icon.
        uint32_t id = UIRoadMapData::kNoIcon;
        GetUIRoadMapData().AddIcon(id, type, name, style, Vector(position), heading, visible);
        return id == UIRoadMapData::kNoIcon ? 0u : id;
    }
    bool HasMapIcon(uint32_t id) const override { return GetUIRoadMapData().FindIcon(id) != nullptr; }
    void RemoveMapIcon(uint32_t id) override { GetUIRoadMapData().RemoveIcon(id); }
    void RemoveMapIconsOfType(const char* type) override
    {
        if (type != nullptr)
            GetUIRoadMapData().RemoveIconsOfType(type);
    }
    void UpdateMapIcon(uint32_t id, const float* position, float heading) override
    {
        GetUIRoadMapData().UpdateIcon(id, Vector(position), heading);
    }
    void SetRoadColour(int32_t road, const char* colour) override
    {
        // The sign is checked before the cast, since road -1 would otherwise become road
        // 4294967295.
        if (road >= 0 && colour != nullptr && g_pageModule->viewModelSet != nullptr)
            g_pageModule->viewModelSet->map.SetRoadColour(uint32_t(road), colour);
    }

    // ---- Extras pages: the extras view model's sequence slots ----
    bool IsExtrasSequenceRunning(uint32_t page, uint64_t handle) const override
    {
        DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet;
        // Slot handles have 32 bits but scripts pass 64. The range is tested before the cast
        // because 1 << 40 would be cut down to 0 and compared as if it were a slot's handle.
        return set != nullptr && handle <= UINT32_MAX && set->extras.IsSequenceRunning(page, uint32_t(handle));
    }
    uint32_t StartExtrasSequence(uint32_t page, int32_t entry) override
    {
        DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet;
        // Entries count from 1, so 0 and negative numbers start nothing and give 0, the same
        // answer as a missing view-model set.
        return set != nullptr && entry >= 1 ? set->extras.StartSequence(page, uint32_t(entry)) : 0;
    }
    void StopExtrasSequence(uint32_t page, int32_t entry, uint64_t handle) override
    {
        DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet;
        if (set != nullptr && entry >= 1 && handle <= UINT32_MAX)
            set->extras.StopSequence(page, uint32_t(entry), uint32_t(handle));
    }

    // ---- Car select: the showroom's state and the car-select view model ----
    uint32_t GetCarSelectState() const override { return uint32_t(g_pageModule->carSelect.GetMode()); }
    void StopCarSelect() override { g_pageModule->carSelect.Hide(false); }
    void SetFocusedTier(uint16_t tier) override
    {
        if (DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet)
            set->carSelect.SetFocusedTier(tier);
    }
    void SetFocusedVehicleId(int32_t vehicle, bool show) override
    {
        // Vehicle 0 is a real vehicle; only negative numbers mean none. With show false the focus
        // moves but the car on display stays.
        if (DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet; set != nullptr && vehicle >= 0)
            set->carSelect.SetFocusedVehicleId(uint32_t(vehicle), show);
    }
    void SetFocusedColourId(int32_t colour) override
    {
        if (DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet; set != nullptr && colour >= 0)
            set->carSelect.SetFocusedColourId(uint32_t(colour));
    }
    void StartIdleSequence() override
    {
        // One switch drives both sequences: false selects the idle one here and true selects the
        // car one in StartCarSequence.
        if (DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet)
            set->carSelect.SetCarSelectSequence(false);
    }
    void StartCarSequence() override
    {
        if (DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet)
            set->carSelect.SetCarSelectSequence(true);
    }
    bool IsCarSelectSequenceComplete() const override { return g_pageModule->carSelect.IsPresentationDone(); }
    void SetCarSelectFeedbackSequenceActive(bool active) override
    {
        if (DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet)
            set->carSelect.SetFeedbackSequenceActive(active);
    }
    void SetSelectedVehicleId(int32_t vehicle) override
    {
        // The choice goes to the showroom manager and not to a view model, so it needs no
        // view-model set. A negative id leaves the earlier choice in place.
        if (vehicle >= 0)
            g_pageModule->carSelect.SetSelectedVehicle(uint32_t(vehicle));
    }
    void SetSelectedColourId(int32_t colour) override
    {
        if (colour >= 0)
            g_pageModule->carSelect.SetSelectedColour(uint32_t(colour));
    }

    // ---- Unlocks: the unlocks view model ----
    void SetupUnlocksViewModel() override
    {
        if (DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet)
            set->unlocks.SetupUnlocks();
    }
    // The four unlock setters differ only in the member function they pass; SetCurrentUnlock makes
    // the checks for all of them.
    void SetCurrentRankUnlock(int32_t asset) override { SetCurrentUnlock(&DovViewModels::UnlocksViewModel::SetCurrentRankUnlock, asset); }
    void SetCurrentTierUnlock(int32_t asset) override { SetCurrentUnlock(&DovViewModels::UnlocksViewModel::SetCurrentTierUnlock, asset); }
    void SetCurrentWeaponUnlock(int32_t asset) override
    {
        SetCurrentUnlock(&DovViewModels::UnlocksViewModel::SetCurrentWeaponUnlock, asset);
    }
    void SetCurrentVehicleUnlock(int32_t asset) override
    {
        SetCurrentUnlock(&DovViewModels::UnlocksViewModel::SetCurrentVehicleUnlock, asset);
    }
    uint32_t FindNextRankUnlock(bool cop, int32_t bounty) const override
    {
        const DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet;
        // Without a view-model set the answer is 0, as in the two finders that follow.
        return set != nullptr ? set->unlocks.FindNextRankUnlock(cop, bounty) : 0;
    }
    uint32_t FindNextWeaponUnlock(bool cop, int32_t bounty) const override
    {
        const DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet;
        return set != nullptr ? set->unlocks.FindNextWeaponUnlock(cop, bounty) : 0;
    }
    uint32_t FindNextVehicleUnlock(bool cop, int32_t bounty) const override
    {
        const DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet;
        return set != nullptr ? set->unlocks.FindNextVehicleUnlock(cop, bounty) : 0;
    }
    int32_t GetUnlockBounty(uint32_t asset) const override { return g_pageModule->unlocks.GetUnlockBounty(asset); }
    uint32_t GetUnlocksCount(bool bounded, int32_t bounty) const override
    {
        const DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet;
        const int32_t count = set != nullptr ? set->unlocks.GetUnlocksCount(bounded, bounty) : 0;
        // A negative count is turned into 0 before the conversion, where -1 would otherwise read
        // as 4294967295.
        return count > 0 ? uint32_t(count) : 0;
    }

    // ---- Settings: the account pages and the controller settings ----
    void SetAccountPageFlag(uint32_t page, bool on) override
    {
        DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet;
        if (set == nullptr)
            return;
        DovViewModels::AccountManagementViewModel& account = set->settings.accountManagement;
        // The order is the page numbering: 0 is terms, 1 profile and 2 account. Moving an entry
        // would make a page switch another page's flag.
        bool* const flags[] = {&account.termsVisible, &account.profileVisible, &account.accountVisible};
        // Ties the table's length to the last page number, so a page added in one place but not in
        // the other stops the build.
        static_assert(std::size(flags) == kAccountPage + 1);
        // A page past the table, such as 3, changes nothing.
        if (page < std::size(flags))
            *flags[page] = on;
    }
    void ReloadControllerConfigurations() override
    {
        if (DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet)
            set->settings.controllerSettings.BuildLists();
    }
    void StartControllerBinding(uint32_t controller, int32_t action) override
    {
        if (DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet; set != nullptr && action >= 0)
            set->settings.controllerSettings.StartBinding(controller, uint32_t(action));
    }
    void SaveControllerConfiguration(uint32_t controller) override
    {
        if (DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet)
            set->settings.controllerSettings.SaveConfiguration(controller);
    }
    void ClearControllerModified(uint32_t) override
    {
        // One pending flag serves all controllers, which is why the controller number is not used.
        if (DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet)
            set->settings.controllerSettings.pendingChanges = false;
    }
    void ResetControllerConfiguration(uint32_t controller) override
    {
        if (DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet)
            set->settings.controllerSettings.ResetConfiguration(controller);
    }
    // The controls screen goes back to its first state.
    void ResetControllerSettingsMenu() override
    {
        if (DovViewModels::ViewModelSet* set = g_pageModule->viewModelSet)
            set->settings.controllerSettings.Reset();
    }

    // ---- Photo mode ----
    void EnableLumivistasCamera() override { g_pageModule->controlGroups.Enable(kPhotoModeGroup, kPhotoModeReason); }
    // Disabling raises the photo-mode reason in group 0, which makes an empty mask 16; enabling
    // takes that reason away again.
    void DisableLumivistasCamera() override { g_pageModule->controlGroups.Disable(kPhotoModeGroup, kPhotoModeReason); }
    void ResetLumivistasPostFx() override
    {
        if (g_pageModule->viewModelSet != nullptr)
            g_pageModule->viewModelSet->lumivistasPostFx.ResetToDefaults();
    }

private:
    // Taking the setter as a member pointer lets the null and sign checks be written once. A
    // negative asset keeps the one shown: after 31, a call with -5 leaves 31.
    static void SetCurrentUnlock(void (DovViewModels::UnlocksViewModel::*set)(uint32_t), int32_t asset)
    {
        if (DovViewModels::ViewModelSet* models = g_pageModule->viewModelSet; models != nullptr && asset >= 0)
            (models->unlocks.*set)(uint32_t(asset));
    }
};

// The screen around the pages: the UI managers' layout group and screen, loading screens,
// colour cubes, background movie and "Transition" queue, and the game logic's default pages.
class GameScreenLinks final : public PageScreenLinks
{
public:
    void SetRequestedGroup(uint32_t group) override
    {
        if (UIManagers* b = Block())
            b->layouts.RequestedGroup = group;
    }
    void SetRequestedScreen(uint32_t screen) override
    {
        if (UIManagers* b = Block())
            b->layouts.RequestedScreen = screen;
    }
    // The page's "postfx" number selects the colour cube the UI managers keep.
    void SetColourCubeNumber(uint32_t number) override
    {
        if (UIManagers* b = Block())
            b->colourCubes.ColourCubeNumber = number;
    }
    void ClearGroupLoadFlags() override
    {
        if (UIManagers* b = Block())
            b->layouts.LoadGroupBundle = b->layouts.ShowLoadingScreenForGroup = 0;
    }
    uint32_t GetGroupState() const override
    {
        const UIManagers* b = Block();
        return b != nullptr ? b->layouts.GroupState : kGroupIdle;
    }
    bool IsGroupRunning(uint32_t group) const override
    {
        const UIManagers* b = Block();
        // All three conditions are needed: the group is the requested one, its record is loaded,
        // and the group machine is in state 5. A requested group whose record is missing is not
        // running, whatever the state says.
        return b != nullptr && b->layouts.RequestedGroup == group && b->layouts.groupRecord.GetData() != nullptr &&
               b->layouts.GroupState == kGroupRunning;
    }
    void ShowRandomLoadingScreen(uint32_t reason) override { ShowUILoadingScreen(Block(), reason); }
    void ClearLoadingReason(uint32_t reason) override { ClearUILoadingReason(Block(), reason); }
    uint32_t GetVideoMovieNumber() const override
    {
        const UIManagers* b = Block();
        return b != nullptr ? b->video.movie : 0u;
    }
    void PlayVideo(uint32_t movie, uint64_t id, uint32_t word, uint32_t flag) override
    {
        // Playback is asked for through the UI module's inbox, which is looked up anew for each
        // call, here and in StopVideo.
        if (UIManagers* b = Block())
            b->video.Play(GetModuleDirectory().GetInbox(InboxSlot::UI), movie, id, word, uint8_t(flag));
    }
    void StopVideo() override
    {
        if (UIManagers* b = Block())
            b->video.Stop(GetModuleDirectory().GetInbox(InboxSlot::UI));
    }
    void ClearTransitionQueue() override { ClearQueue(Queue("Transition")); }
    void PushTransitionMessage(uint32_t definition) override { PushPageMessage(Queue("Transition"), definition); }
    bool SetDefaultPageOverride(const char* context, const char* page) override { return overrides.Set(context, page); }
    DovBinding::ILocalisedTextSource* GetTextSource() const override
    {
        // Reads the module directly and not through Block(), so it needs a null check of its own.
        return g_pageModule != nullptr ? g_pageModule->saveGame.texts : nullptr;
    }

    // Lives in this static object and not in the module, so InstallPageGameLinks has to reset it;
    // otherwise one module's overrides would carry over to the next. It takes four contexts: a
    // known one gets a new page, and a fifth is refused.
    DefaultPageOverrides overrides;
};

// What the training sequences play on: the unlocks, the profile's training section, the
// feedback groups' sequence definitions and the sequence manager's "NONINTERACTIVE" slot (0).
class GameTrainingLinks final : public TrainingSequenceLinks
{
public:
    bool HasSeenTrainingSequence(uint32_t id) const override
    {
        return g_pageModule->saveGame.profile.HasSeenTrainingSequence(id);
    }
    void MarkTrainingSequenceSeen(uint32_t id, bool seen) override { g_pageModule->saveGame.profile.SetTrainingSeen(id, seen); }
    void RequestSave() override { g_pageModule->saveGame.RequestSave(); }
    bool HasSequenceDefinition(uint32_t id) const override
    {
        const UIManagers* b = Block();
        // A definition counts as present only when its handle leads to data, so with no feedback
        // group loaded the answer is false.
        return b != nullptr && b->feedbackGroups.FindMessageDefinition(id, nullptr).GetData() != nullptr;
    }
    int32_t StartNonInteractiveSequence(uint32_t id) override
    {
        UIMessageSequenceInstance* s = SequenceSlot(0);
        if (s == nullptr)
            return -1;
        const int32_t handle = s->Start(id, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr);
        // Start hands out a handle even when the definition is not loaded, so the slot is asked at
        // once whether it really runs. Without this the caller would wait on a sequence that never
        // played. -1 stands for this case and for a missing slot.
        return s->IsRunning(handle) ? handle : -1;
    }
    bool IsNonInteractiveRunning(int32_t handle) const override
    {
        const UIMessageSequenceInstance* s = SequenceSlot(0);
        return s != nullptr && s->IsRunning(handle);
    }
};

// Static storage keeps these addresses valid while a runner holds them. They share one module, so
// they serve one page runner at a time.
GamePageLinks g_gameLinks;
GameScreenLinks g_screenLinks;
GameTrainingLinks g_trainingLinks;
GameVantixServices g_vantixServices;
GameVantixProfilePictures g_profilePictures;
} // namespace

void InstallPageGameLinks(GameLogicModule* module)
{
    // The old runner is detached first, or it would go on calling links that now act on another
    // module. The old module and its page runner must still exist at this point.
    if (g_pageModule != nullptr)
    {
        PageRunner& old = g_pageModule->pageRunner->runner;
        old.game = nullptr;
        old.screen = nullptr;
        old.trainingLinks = nullptr;
        old.vantixServices = nullptr;
        old.profilePictures = nullptr;
    }
    g_pageModule = module;
    // The services and the profile pictures keep module pointers of their own, so both must change
    // together with g_pageModule, also when the new module is null.
    g_vantixServices.module = module;
    g_profilePictures.module = module;
    g_screenLinks.overrides = DefaultPageOverrides{};
    // For null, the detaching and resetting above are the whole job.
    if (module == nullptr)
        return;
    PageRunner& runner = module->pageRunner->runner;
    // The runner is filled last, when the module pointers are already in place, so no link can be
    // reached through it before it has a module.
    runner.game = &g_gameLinks;
    runner.screen = &g_screenLinks;
    runner.trainingLinks = &g_trainingLinks;
    runner.vantixServices = &g_vantixServices;
    runner.profilePictures = &g_profilePictures;
}
