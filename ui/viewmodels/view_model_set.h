#pragma once
// The record that holds the game's screen view models by value, owned by the GameLogic module: it
// builds and registers them once (Init), loads them during the module's load (Load, one step a
// frame until it reports ready), updates them every frame (Update) and routes the scripts'
// commands to its five command targets. Main thread only.
//
// The members lie in their fixed order; a member whose view model is not in the game yet has its
// place marked "Not built yet" here and at each step of Init, Load, Update and Shutdown that names
// it.
#include <cstdint>

#include "ui/viewmodels/car_select_view_model.h"
#include "ui/viewmodels/events_data_source.h"
#include "ui/viewmodels/friends_view_models.h"
#include "ui/viewmodels/leaderboard_view_model.h"
#include "ui/viewmodels/lobby_view_model.h"
#include "ui/viewmodels/lumivistas_post_fx_view_model.h"
#include "ui/viewmodels/map_view_model.h"
#include "ui/viewmodels/penalties_view_model.h"
#include "ui/viewmodels/player_list_view_model.h"
#include "ui/viewmodels/profile_sync_view_model.h"
#include "ui/viewmodels/progression_view_model.h"
#include "ui/viewmodels/settings_view_model.h"
#include "ui/viewmodels/sign_in_view_model.h"
#include "ui/viewmodels/unlocks_view_model.h"
#include "ui/viewmodels/view_model_binding.h"

struct lua_State;
struct GameLogicModuleData;
class CarSelectManager;
class UIMessageQueue;
class UIRoadMapData;

namespace DovBinding
{
class BindingManager;
}

namespace DovViewModels
{
// What the set's members are built over: the game-logic module, its binding manager and the
// hosts and records the view models read. Null entries leave a member without that service
// (each member's own code says what it then answers).
struct ViewModelSetLinks
{
    DovBinding::BindingManager* bindings = nullptr;
    GameLogicModuleData* gameLogic = nullptr;
    // The road map data of the UI managers, which the map draws into.
    UIRoadMapData* roadMap = nullptr;
    // The UI managers' feedback queue the penalties show in (none: no penalty is shown).
    UIMessageQueue* penaltyQueue = nullptr;
    OptionsHost* options = nullptr;
    ControllerSettingsHost* controllers = nullptr;
    const SignInServices* signIn = nullptr;
    CarSelectManager* carSelectManager = nullptr;
    CarSelectViewModel::Links carSelect;
    // What the friends screens read of the players and network modules.
    const FriendsLinks* friends = nullptr;
    // The game logic's challenge view model lives in the module beside the managers that read
    // it: the set builds it and updates it through these.
    void* context = nullptr;
    void (*buildChallengeViewModel)(void* context) = nullptr;
    void (*updateChallengeViewModel)(void* context) = nullptr;
    // The road manager has finished loading, whether or not it found road data. A road list with
    // no data to list is then ready, empty: a missing road bundle must not hold the game's load
    // for ever. Unset: the list waits for road data.
    bool (*roadLoadFinished)(void* context) = nullptr;
    // The game window has been asked to close (the shut-down then stops waiting for an unlock on
    // show); unset: not asked.
    bool (*windowClosing)(void* context) = nullptr;
};

class ViewModelSet
{
public:
    static constexpr uint32_t kMaxCommandTargets = 5;

    ViewModelSet() = default;
    ViewModelSet(const ViewModelSet&) = delete;
    ViewModelSet& operator=(const ViewModelSet&) = delete;

    // Builds and registers every member in the fixed order, publishes the root objects, adds the
    // command targets and stores the module in the global word. Once, at the module's
    // construction.
    void Init(const ViewModelSetLinks& links);
    // One step of the module's load: the profile-sync text emptied and marked valid, the gameplay
    // page's list rebuilt, then the road list, the Lumivistas items and the extras pages, stopping
    // at the first that is not ready. True when all three were. The road list is ready once it
    // loaded, or empty once the road manager finished without road data.
    bool Load();
    // The members' per-frame updates, in their fixed order.
    void Update();
    // Repeated each frame until it reports done.
    bool Shutdown();
    void Release();

    // The position the target took, or -1 when the list is full.
    int32_t AddCommandTarget(RoutedCommandTarget* target);
    // Tries the targets in the order they were added and stops at the first that consumes it.
    void DispatchRoutedCommand(const char* routingId, const char* command, const char* argument);

    uint32_t CommandTargetCount() const { return m_commandTargetCount; }
    RoutedCommandTarget* CommandTarget(uint32_t index) const
    {
        return index < m_commandTargetCount ? m_commandTargets[index] : nullptr;
    }
    const ViewModelSetLinks& Links() const { return m_links; }

    // The module the set was built over (the global word the road and playlist readers use);
    // null before any set is built and after its release.
    static GameLogicModuleData* GameLogic();

    // --- members in their order ---
    ProfileSyncViewModel profileSync;
    FriendsCarouselViewModel friendsCarousel;
    AddFriendsViewModel addFriends;
    FriendRequestsViewModel friendRequests;
    LobbyViewModel lobby;
    ProgressionViewModel progression;
    RanksDataSource ranks;
    DriverDetailsDataSource driverDetails;
    PlaylistDataSource playlists;
    TierDataSource tiers;
    SignInViewModel signIn;
    SettingsViewModel settings;
    // The account-management pages are the settings view model's own (settings.accountManagement).
    ExtrasViewModel extras;
    PostFxViewModel postFx;
    UnlocksViewModel unlocks;
    CarSelectViewModel carSelect;
    MapViewModel map;
    PlayerMenuList playerList;
    RoadListViewModel roadList;
    LeaderboardViewModel leaderboard;
    // The challenge view model: the module's (see ViewModelSetLinks).
    PenaltiesViewModel penalties;
    LumivistasPostFxViewModel lumivistasPostFx;
    EventsDataSource events;
    GameTipsViewModel gameTips;

private:
    ViewModelSetLinks m_links;
    RoutedCommandTarget* m_commandTargets[kMaxCommandTargets] = {};
    uint32_t m_commandTargetCount = 0;
};

// The script entry "RouteCommand" (routing id, command, argument): each argument read as text, a
// number in its text form, anything else or nothing as "<invalid>"; it returns nothing. The set
// travels as the function's upvalue.
int RouteCommand(lua_State* state);
// Publishes "RouteCommand" as a global of the state, dispatching to the set.
void RegisterRouteCommand(lua_State* state, ViewModelSet* set);
} // namespace DovViewModels
