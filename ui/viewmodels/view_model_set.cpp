#include "ui/viewmodels/view_model_set.h"

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

#include "ui/pages/carousel_view_models.h"

namespace DovViewModels
{
namespace
{
// The global word: the module the last built set stands over.
GameLogicModuleData* g_gameLogic = nullptr;
} // namespace

GameLogicModuleData* ViewModelSet::GameLogic()
{
    return g_gameLogic;
}

void ViewModelSet::Init(const ViewModelSetLinks& links)
{
    m_links = links;
    DovBinding::BindingManager* bindings = links.bindings;

    // 1. The page runner's carousel types.
    if (bindings != nullptr)
        Browser::RegisterCarouselViewModels(*bindings);

    // 2. The profile-sync state: no value until the load step.
    profileSync.valid = 0;
    profileSync.stageText.Terminate(0);
    if (bindings != nullptr)
        ProfileSyncViewModel::RegisterBindingType(*bindings, &profileSync);

    // 3. The lobby view model; the friends carousel (its storage is allocated here); the
    // add-friends view model (one entry, name empty, platform "PC"); the friend-requests view
    // model (10 entries with platform "PC").
    lobby.Init(links.gameLogic);
    friendsCarousel.Init(links.friends);
    addFriends.Init();
    friendRequests.Init(links.friends);
    if (bindings != nullptr)
    {
        lobby.RegisterBindingType(*bindings);
        friendsCarousel.RegisterBindingType(*bindings);
        addFriends.RegisterBindingType(*bindings);
        friendRequests.RegisterBindingType(*bindings);
    }
    signIn.Init(links.signIn);
    settings.Initialise(links.options, links.controllers, bindings);
    extras.Initialise(links.options);
    if (bindings != nullptr)
        RegisterExtrasBindingType(*bindings, &extras);

    // 4. The post-effects view model (zeroed, then registered); the unlocks view model.
    if (bindings != nullptr)
    {
        postFx.Init(links.gameLogic, *bindings);
        unlocks.Init(links.gameLogic, *bindings);
    }

    // 5. The progression view model (the module and the binding manager stored, then
    // registered). The car select: its random ring is seeded here.
    if (bindings != nullptr)
        progression.Init(links.gameLogic, *bindings);
    carSelect.Construct(links.carSelectManager, links.carSelect);
    if (bindings != nullptr)
        CarSelectViewModel::RegisterBindingType(*bindings, &carSelect);

    // 6. The map: its references first, then back to its starting state, then registered.
    map.Init(links.gameLogic, links.roadMap);
    map.Clear();
    if (bindings != nullptr)
        map.RegisterBindingType(*bindings);

    // 7. The player list (the competitors, SetSelectedIndex(-1), registered). The module goes
    // in the global word.
    if (bindings != nullptr)
        playerList.Init(links.gameLogic, *bindings);
    g_gameLogic = links.gameLogic;

    // 8. The road list: empty, nothing selected.
    roadList.roadCount = 0;
    roadList.SetSelectedIndex(-1);
    if (bindings != nullptr)
        roadList.RegisterBindingType(*bindings);

    // 9. The leaderboard (references, counts and flags 0, registered, SetSelectedIndex(-1)).
    leaderboard.Initialise(links.gameLogic);
    if (bindings != nullptr)
        leaderboard.RegisterBindingType(*bindings);

    // 10. The challenge view model.
    if (links.buildChallengeViewModel != nullptr)
        links.buildChallengeViewModel(links.context);

    // 11. The named sources "Ranks", "DriverDetails", "Playlist", then "Tier", each storing the
    // module and registered with RegisterNamedSource.
    if (bindings != nullptr)
    {
        ranks.Attach(links.gameLogic, *bindings);
        driverDetails.Attach(links.gameLogic, *bindings);
        playlists.Attach(links.gameLogic, *bindings);
        tiers.Attach(links.gameLogic, *bindings);
    }

    // 12. The penalties view model over the module and the UI managers' penalty queue.
    if (bindings != nullptr)
        penalties.Initialise(links.gameLogic, *bindings, links.penaltyQueue);

    // 13. The Lumivistas picture settings, published as "LumivistasPostFxViewModel", then the
    // events named source.
    lumivistasPostFx.Initialise(links.gameLogic);
    if (bindings != nullptr)
    {
        LumivistasPostFxViewModel::RegisterBindingType(*bindings, &lumivistasPostFx);
        events.Attach(links.gameLogic, *bindings);
    }

    // 14. The command targets, in their fixed order.
    m_commandTargetCount = 0;
    AddCommandTarget(&settings);
    AddCommandTarget(&map);
    AddCommandTarget(&playerList);
    AddCommandTarget(&roadList);
    AddCommandTarget(&lumivistasPostFx);

    // 15. The game-tips view model (the module, null resource handles, cleared fields; registered
    // and published as "GameTipsViewModel").
    if (bindings != nullptr)
        gameTips.Init(links.gameLogic, *bindings);
}

bool ViewModelSet::Load()
{
    profileSync.BeginLoad();
    settings.gameplay.RebuildList();
    // The first not ready ends the step; the next frame's step starts again from the top.
    const bool roads =
        roadList.Load() || (m_links.roadLoadFinished != nullptr && m_links.roadLoadFinished(m_links.context));
    return roads && lumivistasPostFx.Load() && extras.Refresh();
}

void ViewModelSet::Update()
{
    // 1. The lobby (event length, team counts, countdown sounds).
    lobby.Update();
    // 2.
    unlocks.Update();
    // 3. The friends carousel, then the friend requests.
    friendsCarousel.Update();
    friendRequests.Update();
    // 4.
    signIn.Update();
    // 5.
    postFx.Update();
    // 6.
    settings.Update();
    // 7.
    map.Update();
    // 8. The leaderboard scrolls only while its active flag is set.
    if (leaderboard.active != 0)
        leaderboard.Update();
    // 9.
    if (m_links.updateChallengeViewModel != nullptr)
        m_links.updateChallengeViewModel(m_links.context);
    // 10.
    penalties.Update();
}

bool ViewModelSet::Shutdown()
{
    // The friends-list storage goes at once; the step is not done while the unlocks view model
    // still shows an unlock and the game window has not been asked to close.
    friendsCarousel.Shutdown();
    const bool closing = m_links.windowClosing != nullptr && m_links.windowClosing(m_links.context);
    return !unlocks.HasUnlockOnShow() || closing;
}

void ViewModelSet::Release()
{
    m_commandTargetCount = 0;
    for (RoutedCommandTarget*& target : m_commandTargets)
        target = nullptr;
    if (g_gameLogic == m_links.gameLogic)
        g_gameLogic = nullptr;
}

int32_t ViewModelSet::AddCommandTarget(RoutedCommandTarget* target)
{
    if (m_commandTargetCount >= kMaxCommandTargets)
        return -1;
    m_commandTargets[m_commandTargetCount] = target;
    return int32_t(m_commandTargetCount++);
}

void ViewModelSet::DispatchRoutedCommand(const char* routingId, const char* command, const char* argument)
{
    for (uint32_t i = 0; i < m_commandTargetCount; ++i)
        if (m_commandTargets[i] != nullptr && m_commandTargets[i]->HandleCommand(routingId, command, argument))
            return;
}

namespace
{
const char* ScriptText(lua_State* state, int index)
{
    // lua_isstring holds for numbers too, and lua_tostring gives their text form.
    if (lua_type(state, index) == LUA_TSTRING || lua_type(state, index) == LUA_TNUMBER)
        return lua_tostring(state, index);
    return "<invalid>";
}
} // namespace

int RouteCommand(lua_State* state)
{
    auto* set = static_cast<ViewModelSet*>(lua_touserdata(state, lua_upvalueindex(1)));
    const char* routingId = ScriptText(state, 1);
    const char* command = ScriptText(state, 2);
    const char* argument = ScriptText(state, 3);
    if (set != nullptr)
        set->DispatchRoutedCommand(routingId, command, argument);
    return 0;
}

void RegisterRouteCommand(lua_State* state, ViewModelSet* set)
{
    lua_pushlightuserdata(state, set);
    lua_pushcclosure(state, RouteCommand, 1);
    lua_setglobal(state, "RouteCommand");
}
} // namespace DovViewModels
