/*
 * Walks the tables of function pointers and contexts that the application's modules hold after its
 * initialise, and reports the entries left empty. Each table is described by a hand-written list
 * of entries; the list is checked against the struct's layout, and the set of tables against the
 * structs found in the source headers. An entry counts as empty when its bytes are zero or when it
 * points at a function whose name or machine code shows it to be a placeholder. The result has to
 * equal a fixed list of known empty entries. The checks need Linux, ELF and x86-64 code.
 */
#include "app/application/game_application_test_support.h"

#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ai/ai_links.h"
#include "animation/character/character_links.h"
#include "audio/audio_module.h"
#include "camera/camera_entity_module.h"
#include "camera/cinematic/tak_camera_player.h"
#include "camera/cinematic/tak_scene_avatars.h"
#include "flow/behaviours/flow_game_links.h"
#include "flow/behaviours/flow_online_links.h"
#include "flow/behaviours/flow_ui_links.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/hud/hud_world.h"
#include "gamelogic/hud/nitrous_view_model.h"
#include "gamelogic/managers/nitrous_manager.h"
#include "gamelogic/managers/scoring_manager.h"
#include "gamelogic/modes/roadblock_world.h"
#include "gamelogic/photo/photo_world.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/pursuit/weapon_event_world.h"
#include "gamelogic/pursuit/weapons/weapon_class_world.h"
#include "gamelogic/pursuit/weapons/weapons_world.h"
#include "gamelogic/roads/road_times_manager.h"
#include "gamelogic/roads/road_world.h"
#include "gamelogic/scriptapi/script_api_support.h"
#include "gamelogic/sounds/ambience_sounds.h"
#include "graphics/device_frame_passes.h"
#include "network/online_session.h"
#include "physics/physics_world.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system/system_module_links.h"
#include "racecar/race_car_links.h"
#include "traffic/traffic_module.h"
#include "ui/managers/ui_road_map_data.h"
#include "ui/pages/carousel_view_models.h"
#include "ui/viewmodels/events_data_source.h"
#include "ui/viewmodels/friends_view_models.h"
#include "ui/viewmodels/leaderboard_view_model.h"
#include "ui/viewmodels/lobby_view_model.h"
#include "ui/viewmodels/managers/car_select_manager.h"
#include "ui/viewmodels/managers/content_reporting_manager.h"
#include "ui/viewmodels/managers/image_memory_arbitrator.h"
#include "ui/viewmodels/managers/lobby_manager.h"
#include "ui/viewmodels/managers/race_distance_tracker.h"
#include "ui/viewmodels/managers/road_route.h"
#include "ui/viewmodels/map_view_model.h"
#include "ui/viewmodels/player_list_view_model.h"
#include "ui/viewmodels/progression_view_model.h"
#include "ui/viewmodels/unlocks_view_model.h"
#include "ui/viewmodels/view_model_set.h"

namespace link_table_tests
{
// One entry of a link table: its name, where it lies in the table and how big it is. A value
// entry (a setting, not a link) counts toward the table's size but may be zero.
struct Entry
{
    // The member's own spelling, made by the macros below. Joined to the table's name with a dot
    // it is the key looked up in kAwaitingOwner, so renaming a member there means renaming it in
    // that list too.
    const char* name;
    size_t offset;
    size_t size;
    // Only Gaps uses the alignment: it tells the padding in front of a wider entry from room that
    // an unlisted entry takes up.
    size_t align;
    bool link;
};
// sizeof and decltype do not evaluate T::m, so the entry is built without an object of the type. A
// member that is removed or renamed stops this from compiling; a member that is added compiles
// silently and is caught by Gaps instead. T has to be a single macro argument, which is why the
// nested Links types get an alias without commas or long scopes.
#define LINK(T, m)                                                                                           \
    Entry                                                                                                    \
    {                                                                                                        \
#m, offsetof(T, m), sizeof(T::m), alignof(decltype(T::m)), true                                      \
    }
// Same measurements as LINK, but marked so that EmptyEntries skips it. The entry still has to be
// listed, since Gaps would otherwise report its room as an entry left out. It also serves for a
// link that may rightly be null, such as the race cars' getPaintAt.
#define VALUE(T, m)                                                                                          \
    Entry                                                                                                    \
    {                                                                                                        \
#m, offsetof(T, m), sizeof(T::m), alignof(decltype(T::m)), false                                     \
    }

using Progression = ProgressionWorld::Links;
using Unlocks = UnlocksWorld::Links;
using Leaderboard = EventScreensWorld::Links;
using Events = EventsWorld::Links;
using PlayerList = PlayerScreensWorld::Links;
using Ambience = AmbienceWorld::Links;
using Script = ScriptApi::Links;
using Friends = DovViewModels::FriendsLinks;
using Lobby = LobbyManager::Links;
using Scoring = ScoringManager::Links;
using RoadTimes = RoadTimesManager::Links;
using ContentReportingManagerTable = ContentReportingManager::Links;
using CarSelectManagerTable = CarSelectManager::Links;
using CarSelectManagerShowroomTable = CarSelectManager::ShowroomLinks;
using ImageMemoryArbitratorTable = ImageMemoryArbitrator::Links;
using RaceDistanceWorldLinks = RaceDistanceWorld::Links;
using RoadRouteWorldLinks = RoadRouteWorld::Links;
using MapScreenWorldLinks = MapScreenWorld::Links;
using NitrousHudWorldLinks = NitrousHudWorld::Links;
using HudWorldLinks = HudWorld::Links;
using NitrousWorldLinks = NitrousWorld::Links;
using RoadWorldLinks = RoadWorld::Links;
using PhotoWorldLinks = PhotoWorld::Links;
using RoadblockWorldLinks = RoadblockWorld::Links;
using WeaponClassWorldLinks = WeaponClassWorld::Links;
using WeaponsWorldLinks = WeaponsWorld::Links;
using RoleWorldLinks = RoleWorld::Links;
using WeaponEventWorldLinks = WeaponEventWorld::Links;
using PursuitWorldLinks = PursuitWorld::Links;
using HelicopterWorldLinks = HelicopterLinks;
using LobbyScreen = DovViewModels::LobbyScreenLinks;
using ViewModelSetTable = DovViewModels::ViewModelSetLinks;
using CarSelectScreen = DovViewModels::CarSelectViewModel::Links;

// One table as the walk sees it: a raw pointer to the live struct and the list that describes its
// layout. It owns nothing but the list, so the application or global that holds the struct has to
// outlive it.
struct Table
{
    // Used three ways: as the prefix of the keys in kAwaitingOwner, as the name the rows of
    // kDeclaredTables refer to, and in failure messages. Two tables under one name could not be
    // told apart in any of them.
    const char* name;
    const void* links; // null: the table itself was never made
    // The sizeof of the whole struct, trailing padding included. Gaps compares it with where the
    // listed entries end, which is how an unlisted last member is noticed.
    size_t size;
    std::vector<Entry> entries;
};

// The tables as the running game holds them once the application has initialised.
std::vector<Table> Tables(GameLogicModule& logic)
{
    // The addresses are those of the live tables and nothing is copied, so entries linked after
    // this call are seen too. The friends table is the one taken from a pointer that another table
    // holds; if nobody set that pointer it is null, and EmptyEntries then reports each of its
    // links as empty instead of reading through it. The same pointer is also an entry of the view
    // model set, so an unset one shows up there as well.
    return {
        {"progression view model",
         &ProgressionWorld::GetLinks(),
         sizeof(Progression),
         {LINK(Progression, currentRank),
          LINK(Progression, hasRank),
          LINK(Progression, rankBounty),
          LINK(Progression, rankForBounty),
          LINK(Progression, highestRank),
          LINK(Progression, topBounty),
          LINK(Progression, rankName),
          LINK(Progression, rankLevelText),
          LINK(Progression, profileBounty),
          LINK(Progression, eventBounty),
          LINK(Progression, eventSide),
          LINK(Progression, localSide),
          LINK(Progression, recommendationIsNew),
          LINK(Progression, creationDate),
          LINK(Progression, timePlayed),
          LINK(Progression, onlineTimePlayed),
          LINK(Progression, distanceDriven),
          LINK(Progression, shortcutsFound),
          LINK(Progression, shortcutsTotal),
          LINK(Progression, eventGroupCount),
          LINK(Progression, eventGroup),
          LINK(Progression, award),
          LINK(Progression, vehicleCount),
          LINK(Progression, vehicle),
          LINK(Progression, isUnlocked),
          LINK(Progression, unlockBounty),
          LINK(Progression, wasDriven),
          LINK(Progression, weaponLevel),
          LINK(Progression, milestone),
          LINK(Progression, levelsReached),
          LINK(Progression, levelsTotal)}},
        {"unlocks view model",
         &UnlocksWorld::GetLinks(),
         sizeof(Unlocks),
         {LINK(Unlocks, localIsCop),        LINK(Unlocks, newUnlockCount),   LINK(Unlocks, newUnlock),
          LINK(Unlocks, isUnlocked),        LINK(Unlocks, hasUnlockEntries), LINK(Unlocks, unlockBounty),
          LINK(Unlocks, sequence),          LINK(Unlocks, nextUnlock),       LINK(Unlocks, pictures),
          LINK(Unlocks, pictureId),         LINK(Unlocks, isRank),           LINK(Unlocks, isWeapon),
          LINK(Unlocks, isVehicle),         LINK(Unlocks, isTier),           LINK(Unlocks, isEvent),
          LINK(Unlocks, rankNameForBounty), LINK(Unlocks, tierName),         LINK(Unlocks, weaponName),
          LINK(Unlocks, weaponStat),        LINK(Unlocks, profileBusts),     LINK(Unlocks, eventBusts),
          LINK(Unlocks, eventSide),         LINK(Unlocks, vehicleCount),     LINK(Unlocks, vehicle),
          LINK(Unlocks, tierCount),         LINK(Unlocks, tierDefinition),   LINK(Unlocks, onlineCarTier)}},
        {"leaderboard",
         &EventScreensWorld::GetLinks(),
         sizeof(Leaderboard),
         {LINK(Leaderboard, currentEventKey), LINK(Leaderboard, entryCount), LINK(Leaderboard, position),
          LINK(Leaderboard, name), LINK(Leaderboard, time), LINK(Leaderboard, recommendationTime),
          LINK(Leaderboard, recommenderEntry), LINK(Leaderboard, navigation), LINK(Leaderboard, tipCount),
          LINK(Leaderboard, tip), LINK(Leaderboard, localIsCop), LINK(Leaderboard, simulationClockWord)}},
        {"events data source",
         &EventsWorld::GetLinks(),
         sizeof(Events),
         {LINK(Events, tierCount),
          LINK(Events, tierAt),
          LINK(Events, tierById),
          LINK(Events, locationCount),
          LINK(Events, locationAt),
          LINK(Events, locationById),
          LINK(Events, eventCount),
          LINK(Events, findEvent),
          LINK(Events, findMode),
          LINK(Events, isUnlocked),
          LINK(Events, lockedChallengesForEvent),
          LINK(Events, isPlayed),
          LINK(Events, medal),
          LINK(Events, bestTime),
          LINK(Events, isCopVehicle),
          LINK(Events, vehicleName),
          LINK(Events, hasUnlockedCarOfTier),
          LINK(Events, triggerPosition),
          LINK(Events, roadName),
          LINK(Events, localSide),
          LINK(Events, inOnlineGame),
          LINK(Events, onlineEventMode),
          LINK(Events, formatText),
          LINK(Events, formatTime),
          LINK(Events, formatPosition)}},
        {"player list",
         &PlayerScreensWorld::GetLinks(),
         sizeof(PlayerList),
         {LINK(PlayerList, competitorCount), LINK(PlayerList, isActive), LINK(PlayerList, name),
          LINK(PlayerList, competitorType), LINK(PlayerList, playlistCount), LINK(PlayerList, playlistAt),
          LINK(PlayerList, inOnlineGame), LINK(PlayerList, onlinePlayerCount),
          LINK(PlayerList, gameAttribute), LINK(PlayerList, localIsCop),
          LINK(PlayerList, localBustedOrWrecked), LINK(PlayerList, inPursuit), LINK(PlayerList, escaped),
          LINK(PlayerList, clock)}},
        {"ambience sounds",
         &AmbienceWorld::GetLinks(),
         sizeof(Ambience),
         {LINK(Ambience, worldStarted),
          LINK(Ambience, weather),
          LINK(Ambience, secondEnvironmentFlag),
          LINK(Ambience, renderInterfaceFlag),
          LINK(Ambience, isNight),
          LINK(Ambience, audioRoutingPair),
          LINK(Ambience, cameraRoutingPair),
          LINK(Ambience, localRoadElement),
          LINK(Ambience, ambienceRecord),
          LINK(Ambience, speedDataNumber),
          LINK(Ambience, hlBundleList),
          LINK(Ambience, raceCarReverbFlag),
          LINK(Ambience, raceCarStateFlag),
          LINK(Ambience, localSpeedFraction),
          LINK(Ambience, uiHasLayer),
          LINK(Ambience, clockStep),
          LINK(Ambience, requestSound),
          LINK(Ambience, stopSound),
          LINK(Ambience, setSoundVolume),
          LINK(Ambience, isSoundInQueue),
          LINK(Ambience, isSoundPlaying)}},
        {"script functions",
         &ScriptApi::GetLinks(),
         sizeof(Script),
         {LINK(Script, roadNameText), LINK(Script, exitLoadingScreenButton),
          LINK(Script, controllerInputDetected), LINK(Script, localControlsDiffer),
          LINK(Script, feedbackSequencePlaying), LINK(Script, lobbyParamsValid),
          LINK(Script, spectatorCameraButton), LINK(Script, stopSequences), LINK(Script, currentEvent),
          LINK(Script, localisedText)}},
        {"friends screens",
         logic.GetViewModelSet().Links().friends,
         sizeof(Friends),
         {LINK(Friends, context),          LINK(Friends, playersReady),
          LINK(Friends, requestCount),     LINK(Friends, request),
          LINK(Friends, inviteCount),      LINK(Friends, invite),
          LINK(Friends, hasInviteFrom),    LINK(Friends, friendAddedPending),
          LINK(Friends, lastAddedFriend),  LINK(Friends, postCommand),
          LINK(Friends, groupReady),       LINK(Friends, notificationsFull),
          LINK(Friends, pushNotification), LINK(Friends, hasFriendList),
          LINK(Friends, friendCount),      LINK(Friends, friendAt),
          LINK(Friends, gameOfUser),       LINK(Friends, inOnlineGame),
          LINK(Friends, currentGame),      LINK(Friends, rivalry),
          VALUE(Friends, mostWantedUser)}},
        {"lobby manager",
         &logic.lobby.links,
         sizeof(Lobby),
         {LINK(Lobby, context),
          LINK(Lobby, isOnline),
          LINK(Lobby, isHost),
          LINK(Lobby, isPlayerInGame),
          LINK(Lobby, hostSlot),
          LINK(Lobby, localSlot),
          LINK(Lobby, gameAttribute),
          LINK(Lobby, playerAttribute),
          LINK(Lobby, gameVisibility),
          LINK(Lobby, gameMaxPlayers),
          LINK(Lobby, isPostGame),
          LINK(Lobby, isGameInProgress),
          LINK(Lobby, takeTeamRefresh),
          LINK(Lobby, currentGameFlag),
          LINK(Lobby, competitorOfSlot),
          LINK(Lobby, localCompetitor),
          LINK(Lobby, isCop),
          LINK(Lobby, isRemote),
          LINK(Lobby, slotOfCompetitor),
          LINK(Lobby, setLocalLobbyByte),
          LINK(Lobby, setStartOrigin),
          LINK(Lobby, selectedMode),
          LINK(Lobby, eventMode),
          LINK(Lobby, currentMode),
          LINK(Lobby, playlistPlayers),
          LINK(Lobby, takeSessionInt),
          LINK(Lobby, clockStep),
          LINK(Lobby, sendState),
          LINK(Lobby, sendTeamChange),
          LINK(Lobby, startRequest),
          LINK(Lobby, switchLocalSide),
          LINK(Lobby, teamsMayChange),
          LINK(Lobby, autobalanceComplete),
          LINK(Lobby, percentComplete)}},
        {"lobby screen",
         &logic.GetViewModelSet().lobby.links,
         sizeof(LobbyScreen),
         {LINK(LobbyScreen, context),
          LINK(LobbyScreen, isOnline),
          LINK(LobbyScreen, selectedEvent),
          LINK(LobbyScreen, isPlayerInGame),
          LINK(LobbyScreen, adminSlot),
          LINK(LobbyScreen, gameAttribute),
          LINK(LobbyScreen, visibility),
          LINK(LobbyScreen, capacity),
          LINK(LobbyScreen, allPlayersConnected),
          LINK(LobbyScreen, hasHeadset),
          LINK(LobbyScreen, isSpeaking),
          LINK(LobbyScreen, isMuted),
          LINK(LobbyScreen, eventInfo),
          LINK(LobbyScreen, modeInfo),
          LINK(LobbyScreen, triggersLoaded),
          LINK(LobbyScreen, competitorOfSlot),
          LINK(LobbyScreen, competitorCount),
          LINK(LobbyScreen, isActive),
          LINK(LobbyScreen, slotOfCompetitor),
          LINK(LobbyScreen, isCop),
          LINK(LobbyScreen, isLocal),
          LINK(LobbyScreen, isReady),
          LINK(LobbyScreen, name),
          LINK(LobbyScreen, profilePicture),
          LINK(LobbyScreen, vehicleName),
          LINK(LobbyScreen, rank),
          LINK(LobbyScreen, formatRank),
          LINK(LobbyScreen, carSelectState),
          LINK(LobbyScreen, playSound),
          LINK(LobbyScreen, isPublicGame),
          LINK(LobbyScreen, phaseCountdown)}},
        {"view model set",
         &logic.GetViewModelSet().Links(),
         sizeof(ViewModelSetTable),
         {LINK(ViewModelSetTable, bindings), LINK(ViewModelSetTable, gameLogic),
          LINK(ViewModelSetTable, roadMap), LINK(ViewModelSetTable, penaltyQueue),
          LINK(ViewModelSetTable, options), LINK(ViewModelSetTable, controllers),
          LINK(ViewModelSetTable, signIn), LINK(ViewModelSetTable, carSelectManager),
          VALUE(ViewModelSetTable, carSelect), LINK(ViewModelSetTable, friends),
          LINK(ViewModelSetTable, context), LINK(ViewModelSetTable, buildChallengeViewModel),
          LINK(ViewModelSetTable, updateChallengeViewModel), LINK(ViewModelSetTable, roadLoadFinished),
          LINK(ViewModelSetTable, windowClosing)}},
        {"car select screen",
         &logic.GetViewModelSet().carSelect.links,
         sizeof(CarSelectScreen),
         {LINK(CarSelectScreen, context), LINK(CarSelectScreen, colour), LINK(CarSelectScreen, colourPicture),
          LINK(CarSelectScreen, tierPicture), LINK(CarSelectScreen, voiceover),
          LINK(CarSelectScreen, companionTransform), LINK(CarSelectScreen, sequences),
          LINK(CarSelectScreen, eventId), LINK(CarSelectScreen, speedwallType),
          LINK(CarSelectScreen, systemTime)}},
        {"scoring manager",
         &logic.scoring.links,
         sizeof(Scoring),
         {LINK(Scoring, pursuitBounty), LINK(Scoring, currentPursuitBounty), LINK(Scoring, engagementPairs),
          LINK(Scoring, isHardStop), LINK(Scoring, currentPair), LINK(Scoring, readCar),
          LINK(Scoring, carContacts), LINK(Scoring, readStatusScore), LINK(Scoring, writeStatusScore),
          LINK(Scoring, simulationStep), LINK(Scoring, sendTelemetry)}},
        {"road times",
         &logic.roadTimes.links,
         sizeof(RoadTimes),
         {LINK(RoadTimes, context),
          LINK(RoadTimes, simulationRunning),
          LINK(RoadTimes, simulationStep),
          LINK(RoadTimes, gameStep),
          LINK(RoadTimes, localRaceCar),
          LINK(RoadTimes, carLoaded),
          LINK(RoadTimes, carPosition),
          LINK(RoadTimes, roadState),
          LINK(RoadTimes, roadCount),
          LINK(RoadTimes, road),
          LINK(RoadTimes, carInTrigger),
          LINK(RoadTimes, triggerPlace),
          LINK(RoadTimes, resetPending),
          LINK(RoadTimes, hasRoadTargets),
          LINK(RoadTimes, roadTargetCount),
          LINK(RoadTimes, roadTargetSeconds),
          LINK(RoadTimes, challengeRoadCount),
          LINK(RoadTimes, challengeRoadId),
          LINK(RoadTimes, localVehicleId),
          LINK(RoadTimes, awardScore)}},
        {"content reporting",
         &logic.contentReporting.links,
         sizeof(ContentReportingManagerTable),
         {LINK(ContentReportingManagerTable, context), LINK(ContentReportingManagerTable, accountId),
          LINK(ContentReportingManagerTable, sessionKey), LINK(ContentReportingManagerTable, locale),
          LINK(ContentReportingManagerTable, clearOnlineContent),
          LINK(ContentReportingManagerTable, startRequest)}},
        {"car select manager",
         &logic.carSelect.links,
         sizeof(CarSelectManagerTable),
         {LINK(CarSelectManagerTable, context), LINK(CarSelectManagerTable, vehicleList),
          LINK(CarSelectManagerTable, isUnlocked), LINK(CarSelectManagerTable, unlockBounty),
          LINK(CarSelectManagerTable, hasUnlockEntries), LINK(CarSelectManagerTable, carStat),
          LINK(CarSelectManagerTable, localCompetitor), LINK(CarSelectManagerTable, isCopCompetitor),
          LINK(CarSelectManagerTable, isRemoteCompetitor), LINK(CarSelectManagerTable, playerOfCompetitor),
          LINK(CarSelectManagerTable, competitorOfPlayer), LINK(CarSelectManagerTable, eventVehicles),
          LINK(CarSelectManagerTable, onlineTierIsCop), LINK(CarSelectManagerTable, sendSelection)}},
        {"car select showroom",
         &logic.carSelect.showroom,
         sizeof(CarSelectManagerShowroomTable),
         {LINK(CarSelectManagerShowroomTable, context),
          LINK(CarSelectManagerShowroomTable, acquireData),
          LINK(CarSelectManagerShowroomTable, dataState),
          LINK(CarSelectManagerShowroomTable, dataNumber),
          LINK(CarSelectManagerShowroomTable, releaseData),
          LINK(CarSelectManagerShowroomTable, dataRepeats),
          LINK(CarSelectManagerShowroomTable, spawnTransform),
          LINK(CarSelectManagerShowroomTable, triggersRunning),
          LINK(CarSelectManagerShowroomTable, postWorldFocus),
          LINK(CarSelectManagerShowroomTable, isStreamedIn),
          LINK(CarSelectManagerShowroomTable, isWorldReady),
          LINK(CarSelectManagerShowroomTable, loadBundle),
          LINK(CarSelectManagerShowroomTable, loadState),
          LINK(CarSelectManagerShowroomTable, unloadBundle),
          LINK(CarSelectManagerShowroomTable, unloadState),
          LINK(CarSelectManagerShowroomTable, acquirePictures),
          LINK(CarSelectManagerShowroomTable, picturesState),
          LINK(CarSelectManagerShowroomTable, releasePictures),
          LINK(CarSelectManagerShowroomTable, acquireColours),
          LINK(CarSelectManagerShowroomTable, coloursState),
          LINK(CarSelectManagerShowroomTable, resetColours),
          LINK(CarSelectManagerShowroomTable, postCreate),
          LINK(CarSelectManagerShowroomTable, postChangeVehicle),
          LINK(CarSelectManagerShowroomTable, postRemove),
          LINK(CarSelectManagerShowroomTable, postColour),
          LINK(CarSelectManagerShowroomTable, isCarLoaded),
          LINK(CarSelectManagerShowroomTable, carVehicle),
          LINK(CarSelectManagerShowroomTable, carColourCount),
          LINK(CarSelectManagerShowroomTable, carColourPicture),
          LINK(CarSelectManagerShowroomTable, carCurrentColour),
          LINK(CarSelectManagerShowroomTable, requestLoadingScreen),
          LINK(CarSelectManagerShowroomTable, loadingReasonSet),
          LINK(CarSelectManagerShowroomTable, clearLoadingReason),
          LINK(CarSelectManagerShowroomTable, runningSequence),
          LINK(CarSelectManagerShowroomTable, clearPendingSequence),
          LINK(CarSelectManagerShowroomTable, startSequence),
          LINK(CarSelectManagerShowroomTable, isTriggerActive),
          LINK(CarSelectManagerShowroomTable, setTimeOfDay),
          LINK(CarSelectManagerShowroomTable, cameraMode),
          LINK(CarSelectManagerShowroomTable, postScriptedPlacement),
          LINK(CarSelectManagerShowroomTable, sendSelectionTelemetry),
          LINK(CarSelectManagerShowroomTable, cutscenePlaying),
          LINK(CarSelectManagerShowroomTable, driveCutsceneCar)}},
        {"picture memory",
         &logic.imageMemory.links,
         sizeof(ImageMemoryArbitratorTable),
         {LINK(ImageMemoryArbitratorTable, context), LINK(ImageMemoryArbitratorTable, rebuildPictures),
          LINK(ImageMemoryArbitratorTable, emptyPictures), LINK(ImageMemoryArbitratorTable, photoState),
          LINK(ImageMemoryArbitratorTable, lendToPhotos)}},
        {"race distances",
         &RaceDistanceWorld::GetLinks(),
         sizeof(RaceDistanceWorldLinks),
         {LINK(RaceDistanceWorldLinks, isActive), LINK(RaceDistanceWorldLinks, hasCar),
          LINK(RaceDistanceWorldLinks, isRemote), LINK(RaceDistanceWorldLinks, playerIndex),
          LINK(RaceDistanceWorldLinks, competitorOfPlayer), LINK(RaceDistanceWorldLinks, localCompetitor),
          LINK(RaceDistanceWorldLinks, driverTarget), LINK(RaceDistanceWorldLinks, setDriverTarget),
          LINK(RaceDistanceWorldLinks, nearestNode), LINK(RaceDistanceWorldLinks, postCheckpoint)}},
        {"road route",
         &RoadRouteWorld::GetLinks(),
         sizeof(RoadRouteWorldLinks),
         {LINK(RoadRouteWorldLinks, postRouteRequest), LINK(RoadRouteWorldLinks, aiData),
          LINK(RoadRouteWorldLinks, roadData), LINK(RoadRouteWorldLinks, findRoadAt),
          LINK(RoadRouteWorldLinks, triggerPosition), LINK(RoadRouteWorldLinks, challengeCheckpoints)}},
        {"map screens",
         &MapScreenWorld::GetLinks(),
         sizeof(MapScreenWorldLinks),
         {LINK(MapScreenWorldLinks, roadData), LINK(MapScreenWorldLinks, triggerPosition),
          LINK(MapScreenWorldLinks, eventName), LINK(MapScreenWorldLinks, setEventStartOrigin),
          LINK(MapScreenWorldLinks, competitorPosition), LINK(MapScreenWorldLinks, colourNumber),
          LINK(MapScreenWorldLinks, localCompetitorRoad), LINK(MapScreenWorldLinks, timedRoadEvent),
          LINK(MapScreenWorldLinks, roadName), LINK(MapScreenWorldLinks, compareNames)}},
        {"nitrous HUD",
         &NitrousHudWorld::GetLinks(),
         sizeof(NitrousHudWorldLinks),
         {LINK(NitrousHudWorldLinks, queue), LINK(NitrousHudWorldLinks, boostAudio),
          LINK(NitrousHudWorldLinks, routing), LINK(NitrousHudWorldLinks, carAudible),
          LINK(NitrousHudWorldLinks, postSoundEvent), LINK(NitrousHudWorldLinks, reportStreak),
          LINK(NitrousHudWorldLinks, playSpeech)}},
        {"HUD",
         &HudWorld::GetLinks(),
         sizeof(HudWorldLinks),
         {LINK(HudWorldLinks, checkpointTimes),
          LINK(HudWorldLinks, isWithinModeTarget),
          LINK(HudWorldLinks, playerLevel),
          LINK(HudWorldLinks, rankName),
          LINK(HudWorldLinks, formatRankText),
          LINK(HudWorldLinks, roadName),
          LINK(HudWorldLinks, isOnlineGame),
          LINK(HudWorldLinks, localNetworkSlot),
          LINK(HudWorldLinks, cameraPosition),
          LINK(HudWorldLinks, challengeTimeout),
          LINK(HudWorldLinks, latestDamageEvent),
          LINK(HudWorldLinks, isSequenceActive),
          LINK(HudWorldLinks, usesMetricUnits),
          LINK(HudWorldLinks, sceneQueries),
          LINK(HudWorldLinks, sceneResults),
          LINK(HudWorldLinks, cameraForward),
          LINK(HudWorldLinks, cameraMode),
          LINK(HudWorldLinks, introCopChases),
          LINK(HudWorldLinks, weaponDisplayTransform),
          LINK(HudWorldLinks, isCarPhysical),
          LINK(HudWorldLinks, isCarDisabled)}},
        {"nitrous manager",
         &NitrousWorld::GetLinks(),
         sizeof(NitrousWorldLinks),
         {LINK(NitrousWorldLinks, clockRunning),
          LINK(NitrousWorldLinks, stepSeconds),
          LINK(NitrousWorldLinks, isOnline),
          LINK(NitrousWorldLinks, gameDataReady),
          LINK(NitrousWorldLinks, carActive),
          LINK(NitrousWorldLinks, carInWorld),
          LINK(NitrousWorldLinks, carPosition),
          LINK(NitrousWorldLinks, carVelocity),
          LINK(NitrousWorldLinks, carTopSpeed),
          LINK(NitrousWorldLinks, carClassFlags),
          LINK(NitrousWorldLinks, slipstreamLevel),
          LINK(NitrousWorldLinks, isDrifting),
          LINK(NitrousWorldLinks, airTime),
          LINK(NitrousWorldLinks, inContactSet),
          LINK(NitrousWorldLinks, contactCount),
          LINK(NitrousWorldLinks, touchingTraffic),
          LINK(NitrousWorldLinks, inContactWithRaceCar),
          LINK(NitrousWorldLinks, trafficVehicles),
          LINK(NitrousWorldLinks, routeDistance),
          LINK(NitrousWorldLinks, roadPlace),
          LINK(NitrousWorldLinks, excluded),
          LINK(NitrousWorldLinks, bustedPairs)}},
        {"roads",
         &RoadWorld::GetLinks(),
         sizeof(RoadWorldLinks),
         {LINK(RoadWorldLinks, isAreaLoaded), LINK(RoadWorldLinks, isWorldReady),
          LINK(RoadWorldLinks, findTriggerPosition), LINK(RoadWorldLinks, findTriggerNear),
          LINK(RoadWorldLinks, sceneState), LINK(RoadWorldLinks, getQueryVolume),
          LINK(RoadWorldLinks, aiData), LINK(RoadWorldLinks, driverRoutePoint),
          LINK(RoadWorldLinks, driverRouteDirection), LINK(RoadWorldLinks, liveWeapons),
          LINK(RoadWorldLinks, liveRoadblock), LINK(RoadWorldLinks, speechId), LINK(RoadWorldLinks, language),
          LINK(RoadWorldLinks, hasShortcutBeenFound), LINK(RoadWorldLinks, paintMap)}},
        {"photo mode",
         &PhotoWorld::GetLinks(),
         sizeof(PhotoWorldLinks),
         {LINK(PhotoWorldLinks, isLoggedIn), LINK(PhotoWorldLinks, sessionKey),
          LINK(PhotoWorldLinks, photoServiceUrl), LINK(PhotoWorldLinks, featureSwitches),
          LINK(PhotoWorldLinks, lentImageMemory), LINK(PhotoWorldLinks, renderCamera),
          LINK(PhotoWorldLinks, car), LINK(PhotoWorldLinks, sceneQueries),
          LINK(PhotoWorldLinks, sceneResults), LINK(PhotoWorldLinks, localRoad),
          LINK(PhotoWorldLinks, modeIdentifier), LINK(PhotoWorldLinks, photoFolder),
          LINK(PhotoWorldLinks, resetPhotoEffects), LINK(PhotoWorldLinks, checkRivalryPhoto)}},
        {"roadblocks",
         &RoadblockWorld::GetLinks(),
         sizeof(RoadblockWorldLinks),
         {LINK(RoadblockWorldLinks, roadPoint), LINK(RoadblockWorldLinks, isWorldReady),
          LINK(RoadblockWorldLinks, vehicleWorldHas), LINK(RoadblockWorldLinks, isEventLoaded),
          LINK(RoadblockWorldLinks, sceneQueries), LINK(RoadblockWorldLinks, sceneResults)}},
        {"weapon classes",
         &WeaponClassWorld::GetLinks(),
         sizeof(WeaponClassWorldLinks),
         {LINK(WeaponClassWorldLinks, createEntity),      LINK(WeaponClassWorldLinks, destroyEntity),
          LINK(WeaponClassWorldLinks, isAreaLoaded),      LINK(WeaponClassWorldLinks, modelBox),
          LINK(WeaponClassWorldLinks, entityState),       LINK(WeaponClassWorldLinks, carWheels),
          LINK(WeaponClassWorldLinks, scaleStrip),        LINK(WeaponClassWorldLinks, contractStrip),
          LINK(WeaponClassWorldLinks, spikeHit),          LINK(WeaponClassWorldLinks, pushVehicle),
          LINK(WeaponClassWorldLinks, burstTyres),        LINK(WeaponClassWorldLinks, landingSound),
          LINK(WeaponClassWorldLinks, roadblockCars),     LINK(WeaponClassWorldLinks, roadblockCar),
          LINK(WeaponClassWorldLinks, releaseTrafficCar), LINK(WeaponClassWorldLinks, roadblockHitChance),
          LINK(WeaponClassWorldLinks, hasPendingEvent),   LINK(WeaponClassWorldLinks, roadKind),
          LINK(WeaponClassWorldLinks, clockSeed),         LINK(WeaponClassWorldLinks, recordAward),
          LINK(WeaponClassWorldLinks, creditBounty)}},
        {"weapons",
         &WeaponsWorld::GetLinks(),
         sizeof(WeaponsWorldLinks),
         {LINK(WeaponsWorldLinks, isWorldReady), LINK(WeaponsWorldLinks, mayLoadGameplayAssets),
          LINK(WeaponsWorldLinks, helicopterSoundBankNumber), LINK(WeaponsWorldLinks, listenerContext),
          LINK(WeaponsWorldLinks, worldSoundContext), LINK(WeaponsWorldLinks, isUnlocked)}},
        {"pursuit roles",
         &RoleWorld::GetLinks(),
         sizeof(RoleWorldLinks),
         {LINK(RoleWorldLinks, isCarCrashed),
          LINK(RoleWorldLinks, getCurrentEventKind),
          LINK(RoleWorldLinks, findCarInContact),
          LINK(RoleWorldLinks, postDrivenByAI),
          LINK(RoleWorldLinks, isResetPending),
          LINK(RoleWorldLinks, teleportVehicle),
          LINK(RoleWorldLinks, getCompetitorRouteDirection),
          LINK(RoleWorldLinks, getPositionAlongRoute),
          LINK(RoleWorldLinks, getFinishPosition),
          LINK(RoleWorldLinks, getDistanceToFinish),
          LINK(RoleWorldLinks, isTrafficTouched),
          LINK(RoleWorldLinks, postTrafficTouched),
          LINK(RoleWorldLinks, isNoBustCar),
          LINK(RoleWorldLinks, resetCarDamage),
          LINK(RoleWorldLinks, findLiveRoadblock),
          LINK(RoleWorldLinks, getWreckCause),
          LINK(RoleWorldLinks, getCrashKind),
          LINK(RoleWorldLinks, getKeptVelocity),
          LINK(RoleWorldLinks, resetAlongRoad),
          LINK(RoleWorldLinks, walkRoad),
          LINK(RoleWorldLinks, isCarAtRest),
          LINK(RoleWorldLinks, getMotionSummary),
          LINK(RoleWorldLinks, getCarImpact),
          LINK(RoleWorldLinks, getFirstViewCamera),
          LINK(RoleWorldLinks, getCarBox),
          LINK(RoleWorldLinks, postSegmentProbe),
          LINK(RoleWorldLinks, getSceneResults),
          LINK(RoleWorldLinks, getCarDamage),
          LINK(RoleWorldLinks, isCarDisabled),
          LINK(RoleWorldLinks, getWeaponLifetime),
          LINK(RoleWorldLinks, postTrackedHit)}},
        {"weapon events",
         &WeaponEventWorld::GetLinks(),
         sizeof(WeaponEventWorldLinks),
         {LINK(WeaponEventWorldLinks, weaponButtonState), LINK(WeaponEventWorldLinks, getWeaponWish),
          LINK(WeaponEventWorldLinks, findWeaponSpeech), LINK(WeaponEventWorldLinks, getHeavyDamage),
          LINK(WeaponEventWorldLinks, isCriticalDamage), LINK(WeaponEventWorldLinks, getCarFlagB),
          LINK(WeaponEventWorldLinks, isSpeechEnvironmentSet),
          LINK(WeaponEventWorldLinks, isDamageAudioEnabled), LINK(WeaponEventWorldLinks, awardAchievement),
          LINK(WeaponEventWorldLinks, playMusic), LINK(WeaponEventWorldLinks, stopMusic),
          LINK(WeaponEventWorldLinks, postPlaySoundEvent), LINK(WeaponEventWorldLinks, placeRoadblock)}},
        {"pursuit",
         &PursuitWorld::GetLinks(),
         sizeof(PursuitWorldLinks),
         {LINK(PursuitWorldLinks, readCar), LINK(PursuitWorldLinks, getEntityContacts),
          LINK(PursuitWorldLinks, getCarContacts), LINK(PursuitWorldLinks, activeCarOfEntity),
          LINK(PursuitWorldLinks, isCrashBitSet), LINK(PursuitWorldLinks, getLastCollision),
          LINK(PursuitWorldLinks, getFirstTrafficEntityId),
          LINK(PursuitWorldLinks, isMirrorHiddenByFirstView), LINK(PursuitWorldLinks, postWreckCar),
          LINK(PursuitWorldLinks, projectToFirstView), LINK(PursuitWorldLinks, getHorizontalDisplayBounds)}},
        {"helicopter",
         &HelicopterWorld::GetLinks(),
         sizeof(HelicopterWorldLinks),
         {LINK(HelicopterWorldLinks, getPositionAlongRoute),
          LINK(HelicopterWorldLinks, walkAlongRoad),
          LINK(HelicopterWorldLinks, getSurfaceId),
          LINK(HelicopterWorldLinks, raiseAboveSurface),
          LINK(HelicopterWorldLinks, roadHeightAt),
          LINK(HelicopterWorldLinks, nearestRoadNode),
          LINK(HelicopterWorldLinks, roadDirectionAt),
          LINK(HelicopterWorldLinks, seedPath),
          LINK(HelicopterWorldLinks, getUnlockedLevel),
          LINK(HelicopterWorldLinks, requestWeapon),
          LINK(HelicopterWorldLinks, setLiveWeaponLifetime),
          LINK(HelicopterWorldLinks, isJammedAt),
          LINK(HelicopterWorldLinks, startEffectSequence),
          LINK(HelicopterWorldLinks, helicopterModel),
          LINK(HelicopterWorldLinks, addIcon),
          LINK(HelicopterWorldLinks, updateIcon),
          LINK(HelicopterWorldLinks, removeIcon),
          LINK(HelicopterWorldLinks, voicePool),
          LINK(HelicopterWorldLinks, soundBank),
          LINK(HelicopterWorldLinks, mixerChannels),
          LINK(HelicopterWorldLinks, listenerPosition),
          LINK(HelicopterWorldLinks, getBody),
          LINK(HelicopterWorldLinks, getCarWreckCause),
          LINK(HelicopterWorldLinks, roadData),
          LINK(HelicopterWorldLinks, stateSyncPeer),
          LINK(HelicopterWorldLinks, playSpeech)}},
    };
}

// The tables the application's own modules hold, as the initialise leaves them.
std::vector<Table> AppTables(GameApplication& app)
{
    // The tables here are members of the application's modules, so they are new with each
    // application and need no line in ResetGlobalTables. The characters' streamer is a table
    // nested inside another: the outer list takes it as a plain value, so that its bytes count
    // toward the size, and the row after it walks its entries one by one. The triggers'
    // localPlayerRaceCar, competitors and cars are plain values, so a zero there is not reported.
    return {
        {"race cars",
         &app.raceCar.links,
         sizeof(RaceCarLinks),
         {LINK(RaceCarLinks, gameStarted),
          LINK(RaceCarLinks, cameraInterior),
          LINK(RaceCarLinks, cameraListenerWords),
          LINK(RaceCarLinks, cameraAudioSet),
          LINK(RaceCarLinks, isCarSelectShowing),
          LINK(RaceCarLinks, fillCarSelectControls),
          LINK(RaceCarLinks, fillCompetitorControls),
          LINK(RaceCarLinks, getDriverPose),
          LINK(RaceCarLinks, getOwnerValue),
          LINK(RaceCarLinks, isCompetitorHitByEmp),
          LINK(RaceCarLinks, getCompetitorType),
          LINK(RaceCarLinks, getLocalPlayerRaceCar),
          LINK(RaceCarLinks, getLocalCompetitor),
          LINK(RaceCarLinks, getCompetitorRaceCar),
          LINK(RaceCarLinks, getPlayerCompetitor),
          LINK(RaceCarLinks, getPlayerState),
          LINK(RaceCarLinks, getCarPresenceFlags),
          LINK(RaceCarLinks, isCutsceneRunning),
          LINK(RaceCarLinks, getWorldZoneFlag),
          LINK(RaceCarLinks, isInZoneOfKind),
          LINK(RaceCarLinks, isSlotMapped),
          LINK(RaceCarLinks, getVehicleVelocity),
          LINK(RaceCarLinks, isWrecked),
          LINK(RaceCarLinks, hasStatusFlag),
          LINK(RaceCarLinks, fillPlacementSlot),
          LINK(RaceCarLinks, getCarTravelDirection),
          LINK(RaceCarLinks, isLocalCompetitorBeingBusted),
          LINK(RaceCarLinks, isClockPaused),
          VALUE(RaceCarLinks, getPaintAt),
          LINK(RaceCarLinks, getListenerZones),
          LINK(RaceCarLinks, getCarVehicleState),
          LINK(RaceCarLinks, getRumbleVehicle),
          LINK(RaceCarLinks, getEffectWheels),
          LINK(RaceCarLinks, getContactEffects),
          LINK(RaceCarLinks, selectSurface),
          LINK(RaceCarLinks, getEffectsBindings),
          LINK(RaceCarLinks, getWorldTriangles),
          LINK(RaceCarLinks, refreshLocalCarRecords),
          LINK(RaceCarLinks, hasModelLibrary),
          LINK(RaceCarLinks, getCrashRumble),
          LINK(RaceCarLinks, getRollingRumble),
          LINK(RaceCarLinks, readForceFeedbackEffect),
          LINK(RaceCarLinks, requestVehicleAssets),
          LINK(RaceCarLinks, releaseVehicleAssets),
          LINK(RaceCarLinks, updateVehicleAssets),
          LINK(RaceCarLinks, resetVehicleAssets),
          LINK(RaceCarLinks, getVehicleAssets),
          LINK(RaceCarLinks, sceneOutput),
          LINK(RaceCarLinks, getUpdateRecipient),
          LINK(RaceCarLinks, getCarDistanceBand),
          LINK(RaceCarLinks, getCameraTargetCar),
          LINK(RaceCarLinks, captureCarState),
          LINK(RaceCarLinks, postRemoteCarState)}},
        {"audio module",
         &app.audio.links,
         sizeof(AudioModuleLinks),
         {LINK(AudioModuleLinks, listenerOffset), LINK(AudioModuleLinks, cameraMatrix),
          LINK(AudioModuleLinks, isInternalDrivingCam), LINK(AudioModuleLinks, gameClock),
          LINK(AudioModuleLinks, simClock), LINK(AudioModuleLinks, isLastSubStep),
          LINK(AudioModuleLinks, reverbExtra), LINK(AudioModuleLinks, gameLogicConditionFlag),
          LINK(AudioModuleLinks, speakerSetup), LINK(AudioModuleLinks, highQualityFilters),
          VALUE(AudioModuleLinks, createCore), LINK(AudioModuleLinks, releaseCore),
          LINK(AudioModuleLinks, audioHeap), LINK(AudioModuleLinks, streamAllocator)}},
        {"camera module",
         &app.camera.links,
         sizeof(CameraModuleLinks),
         {LINK(CameraModuleLinks, sceneRunning), LINK(CameraModuleLinks, sceneInbox),
          LINK(CameraModuleLinks, cameraCollision), LINK(CameraModuleLinks, gameWorldEntered),
          LINK(CameraModuleLinks, localPlayer), LINK(CameraModuleLinks, cameraTargetCompetitor),
          LINK(CameraModuleLinks, competitorRaceCar), LINK(CameraModuleLinks, carInVehicleWorld),
          LINK(CameraModuleLinks, carVelocity), LINK(CameraModuleLinks, fitToVertical),
          LINK(CameraModuleLinks, requestCameraList), LINK(CameraModuleLinks, requestPending)}},
        {"traffic", &app.traffic.links, sizeof(TrafficModuleLinks), {LINK(TrafficModuleLinks, worldStarted)}},
        {"player module",
         &app.player.links,
         sizeof(VX::Player::PlayerModuleLinks),
         {LINK(VX::Player::PlayerModuleLinks, localPlayerIndex),
          LINK(VX::Player::PlayerModuleLinks, defaultPlayerName)}},
        {"system module",
         &app.system.links,
         sizeof(SystemModuleLinks),
         {LINK(SystemModuleLinks, timeScale), LINK(SystemModuleLinks, highestUnlockedRank),
          LINK(SystemModuleLinks, bounty), LINK(SystemModuleLinks, totalBounty),
          LINK(SystemModuleLinks, speakerMode), LINK(SystemModuleLinks, controllerDeviceName),
          LINK(SystemModuleLinks, localPlayerIndex), LINK(SystemModuleLinks, keyboardInputHeld),
          LINK(SystemModuleLinks, friendCount)}},
        {"peripherals UI",
         &app.peripherals.uiLinks,
         sizeof(PeripheralsUiLinks),
         {LINK(PeripheralsUiLinks, findDisplayString), LINK(PeripheralsUiLinks, lookupString),
          LINK(PeripheralsUiLinks, context)}},
        {"characters",
         &app.character.links,
         sizeof(CharacterLinks),
         {VALUE(CharacterLinks, streamer), LINK(CharacterLinks, loadAllEntered),
          LINK(CharacterLinks, simulationClock), LINK(CharacterLinks, isCarShown),
          LINK(CharacterLinks, getCarWorldMatrix), LINK(CharacterLinks, getDriverOffset),
          LINK(CharacterLinks, getSeatbeltAnchors)}},
        {"character streamer",
         &app.character.links.streamer,
         sizeof(CharacterStreamerLinks),
         {LINK(CharacterStreamerLinks, initialise), LINK(CharacterStreamerLinks, addRequest),
          LINK(CharacterStreamerLinks, removeRequest), LINK(CharacterStreamerLinks, update),
          LINK(CharacterStreamerLinks, release)}},
        {"online session",
         &app.network.session.links,
         sizeof(OnlineSessionLinks),
         {LINK(OnlineSessionLinks, networkPlayerWord), LINK(OnlineSessionLinks, frameSeconds),
          LINK(OnlineSessionLinks, localeWord), LINK(OnlineSessionLinks, localGamePlayerIndex)}},
        {"chassis sets",
         &app.vehicleWorld.islandManager.chassisLinks,
         sizeof(ChassisSetLinks),
         {LINK(ChassisSetLinks, wheelBodies), LINK(ChassisSetLinks, linkVehicle),
          LINK(ChassisSetLinks, storeTrafficResult), LINK(ChassisSetLinks, storeRaceCarResult)}},
        {"triggers",
         &app.trigger.links,
         sizeof(TriggerLinks),
         {LINK(TriggerLinks, loadAllEntered), VALUE(TriggerLinks, localPlayerRaceCar),
          VALUE(TriggerLinks, competitors), VALUE(TriggerLinks, cars), LINK(TriggerLinks, vehicleWorldFlags),
          LINK(TriggerLinks, simClock), LINK(TriggerLinks, sceneCommands), LINK(TriggerLinks, sceneQueries),
          LINK(TriggerLinks, sceneOutput)}},
        {"AI module",
         &app.ai.links,
         sizeof(AIModuleLinks),
         {LINK(AIModuleLinks, isCompetitorActive),
          LINK(AIModuleLinks, getCompetitorRaceCar),
          LINK(AIModuleLinks, getLocalPlayerCompetitor),
          LINK(AIModuleLinks, isCop),
          LINK(AIModuleLinks, isHitByEmp),
          LINK(AIModuleLinks, weaponsTest),
          LINK(AIModuleLinks, canStartBoost),
          LINK(AIModuleLinks, isBoosting),
          LINK(AIModuleLinks, getNitrous),
          LINK(AIModuleLinks, isWeaponReady),
          LINK(AIModuleLinks, isWeaponActive),
          LINK(AIModuleLinks, isCarUsable),
          LINK(AIModuleLinks, isInHardStop),
          LINK(AIModuleLinks, getRaceProgress),
          LINK(AIModuleLinks, getRaceLength),
          LINK(AIModuleLinks, getCompetitorKind),
          LINK(AIModuleLinks, getRaceRouteChoices),
          LINK(AIModuleLinks, findWeaponByType),
          LINK(AIModuleLinks, getGameClockUs),
          LINK(AIModuleLinks, getWheelValues),
          LINK(AIModuleLinks, getRoadExclusions),
          LINK(AIModuleLinks, getStatusCount),
          LINK(AIModuleLinks, countLiveWeapons),
          LINK(AIModuleLinks, getCompetitorRecord),
          LINK(AIModuleLinks, getWeaponObjectCount),
          LINK(AIModuleLinks, getWeaponObject),
          LINK(AIModuleLinks, getRaceCar),
          LINK(AIModuleLinks, getCarVehicle),
          LINK(AIModuleLinks, findCarInContact),
          LINK(AIModuleLinks, getCarContactPoints),
          LINK(AIModuleLinks, getTrafficActiveSet),
          LINK(AIModuleLinks, getTrafficVehicle),
          LINK(AIModuleLinks, worldAIData)}},
    };
}

// The tables the flow, the camera behaviours, the carousels and the frame read, as the initialise
// leaves them.
std::vector<Table> ReaderTables(GameApplication& app)
{
    // The camera's behaviours keep tables of their own inside the player camera, the take player
    // inside the authored camera and the scene avatars inside the take player. Each level is
    // walked separately, because a link set on the outer table says nothing about the copy an
    // inner one reads.
    const PlayerCamera& camera = app.camera.playerCamera;
    // The photo, car select and overhead cameras share the type FreeCameraLinks but are three
    // objects, so each needs its own row to be checked. kDeclaredTables lists types and can name
    // only one of them, the photo camera; dropping one of the other two rows here would not be
    // noticed there.
    return {
        {"flow game",
         &GetFlowGameLinks(),
         sizeof(FlowGameLinks),
         {LINK(FlowGameLinks, isChallengeActive),
          LINK(FlowGameLinks, getCurrentChallengeId),
          LINK(FlowGameLinks, getSelectedChallengeId),
          LINK(FlowGameLinks, getChallengeLoadingLayout),
          LINK(FlowGameLinks, isCompetitorParticipating),
          LINK(FlowGameLinks, setStartOrigin),
          LINK(FlowGameLinks, abortCurrentChallenge),
          LINK(FlowGameLinks, getEndReason),
          LINK(FlowGameLinks, isRestartPending),
          LINK(FlowGameLinks, endChallenge),
          LINK(FlowGameLinks, startChallenge),
          LINK(FlowGameLinks, restartChallenge),
          LINK(FlowGameLinks, copySelectionToMode),
          LINK(FlowGameLinks, resetSelection),
          LINK(FlowGameLinks, beginMode),
          LINK(FlowGameLinks, endMode),
          LINK(FlowGameLinks, popLayoutSetOverride),
          LINK(FlowGameLinks, setActiveLayoutSet),
          LINK(FlowGameLinks, getTargetProximity),
          LINK(FlowGameLinks, isBlitzhuntActive),
          LINK(FlowGameLinks, getGameModeState),
          LINK(FlowGameLinks, findPlaylist),
          LINK(FlowGameLinks, getPlaylistMaxPlayers),
          LINK(FlowGameLinks, getPlaylistEventCount),
          LINK(FlowGameLinks, getPlaylistEventId),
          LINK(FlowGameLinks, getLocalCompetitor),
          LINK(FlowGameLinks, isLocalCompetitorCop),
          LINK(FlowGameLinks, getLocalRaceTimeUs),
          LINK(FlowGameLinks, isAnyCompetitorActive),
          LINK(FlowGameLinks, deactivateAllCompetitors),
          LINK(FlowGameLinks, releaseCompetitorCars),
          LINK(FlowGameLinks, setLocalGridSlot),
          LINK(FlowGameLinks, setHandbrakeFloor),
          LINK(FlowGameLinks, setLocalPlayerIndex),
          LINK(FlowGameLinks, setRequestUnbind),
          LINK(FlowGameLinks, setCameraRequest),
          LINK(FlowGameLinks, resetTimeOfDay),
          LINK(FlowGameLinks, getSelectedStartPoint),
          LINK(FlowGameLinks, getSelectedStartSide),
          LINK(FlowGameLinks, findStartPoint),
          LINK(FlowGameLinks, getStartPointIndex),
          LINK(FlowGameLinks, setSpawnPosition),
          LINK(FlowGameLinks, getRoadRulesResult),
          LINK(FlowGameLinks, setRoadRulesResult),
          LINK(FlowGameLinks, getSelectedPlaylist),
          LINK(FlowGameLinks, getSelectedCarTier),
          LINK(FlowGameLinks, clearOnlineSelection),
          LINK(FlowGameLinks, getPendingJoinUserId),
          LINK(FlowGameLinks, hasAcceptedInvite),
          LINK(FlowGameLinks, getAcceptedInviteGameId),
          LINK(FlowGameLinks, setLobbyVisibility),
          LINK(FlowGameLinks, setLobbyLocked),
          LINK(FlowGameLinks, incrementLaunchCounter),
          LINK(FlowGameLinks, setLobbyPhaseString),
          LINK(FlowGameLinks, setNextChallengeId),
          LINK(FlowGameLinks, showRandomLoadingScreen),
          LINK(FlowGameLinks, showLoadingScreen),
          LINK(FlowGameLinks, isLoadingScreenShowing),
          LINK(FlowGameLinks, withdrawLoadingScreen),
          LINK(FlowGameLinks, submitInGameBundle),
          LINK(FlowGameLinks, pushOnlineMessage),
          LINK(FlowGameLinks, clearOnlineQueue),
          LINK(FlowGameLinks, isRoadRulesQueueFull),
          LINK(FlowGameLinks, pushRoadRulesMessage),
          LINK(FlowGameLinks, isMessageQueued),
          LINK(FlowGameLinks, clearInGameQueues),
          LINK(FlowGameLinks, setQueuePaused),
          LINK(FlowGameLinks, setMessagesPaused),
          LINK(FlowGameLinks, clearPostFxRequest),
          LINK(FlowGameLinks, openContext),
          LINK(FlowGameLinks, closeTopContext),
          LINK(FlowGameLinks, isContextOpen),
          LINK(FlowGameLinks, setResultsShowing),
          LINK(FlowGameLinks, applyProgressUnlocks),
          LINK(FlowGameLinks, commitEventProgress),
          LINK(FlowGameLinks, clearStatTracker),
          LINK(FlowGameLinks, getSetting),
          LINK(FlowGameLinks, getWorldName),
          LINK(FlowGameLinks, loadScriptInstance),
          LINK(FlowGameLinks, getScriptSlotState),
          LINK(FlowGameLinks, getScriptSlotThread),
          LINK(FlowGameLinks, unloadScriptInstance),
          LINK(FlowGameLinks, clearQueue),
          LINK(FlowGameLinks, setSoundMuted),
          LINK(FlowGameLinks, setRumbleSuppressed),
          LINK(FlowGameLinks, getFullRate),
          LINK(FlowGameLinks, setFullRate),
          LINK(FlowGameLinks, endSettingsScreen),
          LINK(FlowGameLinks, requestProfileSave)}},
        {"flow UI",
         &GetFlowUILinks(),
         sizeof(FlowUILinks),
         {LINK(FlowUILinks, runLayout),
          LINK(FlowUILinks, hasLayoutInstance),
          LINK(FlowUILinks, isLayoutInstanceReady),
          LINK(FlowUILinks, isLayoutInstanceHidden),
          LINK(FlowUILinks, setLayoutInstanceVisible),
          LINK(FlowUILinks, releaseLayoutInstance),
          LINK(FlowUILinks, setLayoutDrawOrder),
          LINK(FlowUILinks, findLayoutInstance),
          LINK(FlowUILinks, setLayoutVisible),
          LINK(FlowUILinks, getHudLayoutGroup),
          LINK(FlowUILinks, setHudLayoutGroup),
          LINK(FlowUILinks, getHudLayoutSet),
          LINK(FlowUILinks, setHudLayoutSet),
          LINK(FlowUILinks, getLoadedGroupCompetitorLayout),
          LINK(FlowUILinks, getLoadedGroupLayouts),
          LINK(FlowUILinks, getModeHudLayoutGroup),
          LINK(FlowUILinks, getActiveLayoutSet),
          LINK(FlowUILinks, getLoadingScreenMask),
          LINK(FlowUILinks, getCompetitorCarPosition),
          LINK(FlowUILinks, getCameraPosition),
          LINK(FlowUILinks, menuExists),
          LINK(FlowUILinks, ensureMenu),
          LINK(FlowUILinks, setMenuTitle),
          LINK(FlowUILinks, clearMenuTitle),
          LINK(FlowUILinks, setMenuVisibleEntries),
          LINK(FlowUILinks, findMenuItem),
          LINK(FlowUILinks, addMenuItem),
          LINK(FlowUILinks, clearMenuItems),
          LINK(FlowUILinks, isMenuComplete),
          LINK(FlowUILinks, setMenuComplete),
          LINK(FlowUILinks, selectMenuItem),
          LINK(FlowUILinks, resetMenuSelection),
          LINK(FlowUILinks, setMenuFocused),
          LINK(FlowUILinks, selectPreviousMenuItem),
          LINK(FlowUILinks, selectNextMenuItem),
          LINK(FlowUILinks, isHighlightedMenuItemBlocked),
          LINK(FlowUILinks, getLanguageText),
          LINK(FlowUILinks, setBindRequest),
          LINK(FlowUILinks, isLocalPlayerActive),
          LINK(FlowUILinks, setWorldName),
          LINK(FlowUILinks, getAcceptSoundId),
          LINK(FlowUILinks, getBackSoundId),
          LINK(FlowUILinks, requestUISound),
          LINK(FlowUILinks, getHandlingWizardPage),
          LINK(FlowUILinks, setHandlingWizardPage),
          LINK(FlowUILinks, getHandlingWizardTransition),
          LINK(FlowUILinks, takeHandlingWizardExit),
          LINK(FlowUILinks, getPhotoType),
          LINK(FlowUILinks, setPhotoModeState),
          LINK(FlowUILinks, clearPhotoFlag),
          LINK(FlowUILinks, resetPhotoPostFx),
          LINK(FlowUILinks, getPhotoRequestState),
          LINK(FlowUILinks, takePhoto),
          LINK(FlowUILinks, enableControlGroup),
          LINK(FlowUILinks, disableControlGroup),
          LINK(FlowUILinks, isLocalCompetitorEliminated),
          LINK(FlowUILinks, getLocalCompetitorCarPosition),
          LINK(FlowUILinks, getLocalRaceCarPosition),
          LINK(FlowUILinks, getSelectedVehicleId),
          LINK(FlowUILinks, getSelectedColourId),
          LINK(FlowUILinks, setRivalryPlayback),
          LINK(FlowUILinks, setPausedGroup6Permit),
          LINK(FlowUILinks, isMusicSuppressed),
          LINK(FlowUILinks, requestSong),
          LINK(FlowUILinks, playMusic),
          LINK(FlowUILinks, pauseVantix),
          LINK(FlowUILinks, resumeVantix),
          LINK(FlowUILinks, getPageChangeWord),
          LINK(FlowUILinks, loadFeedbackGroup),
          LINK(FlowUILinks, releaseFeedbackGroup),
          LINK(FlowUILinks, isFeedbackGroupLoaded),
          LINK(FlowUILinks, hasMessageQueue),
          LINK(FlowUILinks, pushQueueMessage),
          LINK(FlowUILinks, queueContainsMessage),
          LINK(FlowUILinks, startSequence),
          LINK(FlowUILinks, isSequenceRunning),
          LINK(FlowUILinks, stopSequence),
          LINK(FlowUILinks, playMovie),
          LINK(FlowUILinks, isMovieRequested),
          LINK(FlowUILinks, stopMovie),
          LINK(FlowUILinks, hasContext),
          LINK(FlowUILinks, hasContextExit),
          LINK(FlowUILinks, takeContextExit),
          LINK(FlowUILinks, suspendContext),
          LINK(FlowUILinks, closeContext),
          LINK(FlowUILinks, resetContext),
          LINK(FlowUILinks, getPageDisplayState),
          LINK(FlowUILinks, setSessionVariableBool),
          LINK(FlowUILinks, deleteSessionVariable),
          LINK(FlowUILinks, clearSession),
          LINK(FlowUILinks, requestReconnect),
          LINK(FlowUILinks, getManifestRefreshState),
          LINK(FlowUILinks, setManifestRefreshState)}},
        {"flow online",
         &GetFlowOnlineLinks(),
         sizeof(FlowOnlineLinks),
         {LINK(FlowOnlineLinks, setCarSelectPreload),
          LINK(FlowOnlineLinks, isCarSelectPreloadSet),
          LINK(FlowOnlineLinks, getCarSelectLoadingA),
          LINK(FlowOnlineLinks, getCarSelectLoadingB),
          LINK(FlowOnlineLinks, getCarSelectScreenState),
          LINK(FlowOnlineLinks, hasCurrentCar),
          LINK(FlowOnlineLinks, beginCarSelect),
          LINK(FlowOnlineLinks, selectDefaultVehicle),
          LINK(FlowOnlineLinks, beginCarUnlockSelect),
          LINK(FlowOnlineLinks, showCarSelect),
          LINK(FlowOnlineLinks, hideCarSelect),
          LINK(FlowOnlineLinks, refreshCarSelectList),
          LINK(FlowOnlineLinks, getUnlockedCars),
          LINK(FlowOnlineLinks, setUnlockNoticeCar),
          LINK(FlowOnlineLinks, getOnlineEventId),
          LINK(FlowOnlineLinks, isPublicGame),
          LINK(FlowOnlineLinks, getCarChoiceSeconds),
          LINK(FlowOnlineLinks, getLobbyCountdown),
          LINK(FlowOnlineLinks, setLobbyCountdown),
          LINK(FlowOnlineLinks, setLobbyChoiceFlag),
          LINK(FlowOnlineLinks, setGameLogicChoiceFlag),
          LINK(FlowOnlineLinks, setChoosingCar),
          LINK(FlowOnlineLinks, setSignInScreen),
          LINK(FlowOnlineLinks, endSignInScreen),
          LINK(FlowOnlineLinks, isControlVisible),
          LINK(FlowOnlineLinks, isControlActive),
          LINK(FlowOnlineLinks, setControlFocus),
          LINK(FlowOnlineLinks, toggleBoolean),
          LINK(FlowOnlineLinks, scrollControl),
          LINK(FlowOnlineLinks, getEditText),
          LINK(FlowOnlineLinks, setEditTextError),
          LINK(FlowOnlineLinks, getEditKeyboard),
          LINK(FlowOnlineLinks, setEditTextFromKeyboard),
          LINK(FlowOnlineLinks, getSignInSuccessLevel),
          LINK(FlowOnlineLinks, getSignInFailureLevel),
          LINK(FlowOnlineLinks, setSignInSuccessLevel),
          LINK(FlowOnlineLinks, setSignInFailureLevel),
          LINK(FlowOnlineLinks, addEditText),
          LINK(FlowOnlineLinks, addBoolean),
          LINK(FlowOnlineLinks, addCommand),
          LINK(FlowOnlineLinks, addList),
          LINK(FlowOnlineLinks, addDate),
          LINK(FlowOnlineLinks, addLongMessage),
          LINK(FlowOnlineLinks, removeSignInControl),
          LINK(FlowOnlineLinks, setSignInBackground),
          LINK(FlowOnlineLinks, setSignInErrorBackground),
          LINK(FlowOnlineLinks, getSignInErrorCode),
          LINK(FlowOnlineLinks, loadListBundle),
          LINK(FlowOnlineLinks, acquireLists),
          LINK(FlowOnlineLinks, unloadListBundle),
          LINK(FlowOnlineLinks, getErrorRecordCount),
          LINK(FlowOnlineLinks, getErrorRecord),
          LINK(FlowOnlineLinks, getListMenuData),
          LINK(FlowOnlineLinks, getDateMenuData),
          LINK(FlowOnlineLinks, setMenuDataSource),
          LINK(FlowOnlineLinks, clearMenuDataSource),
          LINK(FlowOnlineLinks, releaseMenuData),
          LINK(FlowOnlineLinks, endListSelection),
          LINK(FlowOnlineLinks, endDateSelection),
          LINK(FlowOnlineLinks, wasInviteSent),
          LINK(FlowOnlineLinks, getInviteTarget),
          LINK(FlowOnlineLinks, setInviteTarget),
          LINK(FlowOnlineLinks, setBrowserJoin),
          LINK(FlowOnlineLinks, getBrowserCommand),
          LINK(FlowOnlineLinks, clearBrowserCommand),
          LINK(FlowOnlineLinks, setSelectedEvent),
          LINK(FlowOnlineLinks, getEventCopSide),
          LINK(FlowOnlineLinks, setLocalCompetitorCop),
          LINK(FlowOnlineLinks, getSignInWide),
          LINK(FlowOnlineLinks, setSignInWide),
          LINK(FlowOnlineLinks, getSignInNarrow),
          LINK(FlowOnlineLinks, getSignInValue),
          LINK(FlowOnlineLinks, setSignInValue),
          LINK(FlowOnlineLinks, setSignInError),
          LINK(FlowOnlineLinks, errorToDisplayCode),
          LINK(FlowOnlineLinks, setTermsReferences),
          LINK(FlowOnlineLinks, allocTermsBuffer),
          LINK(FlowOnlineLinks, setTermsText),
          LINK(FlowOnlineLinks, releaseTermsBuffer),
          LINK(FlowOnlineLinks, getTermsTexts),
          LINK(FlowOnlineLinks, shouldRememberAccount),
          LINK(FlowOnlineLinks, getRememberedAccount),
          LINK(FlowOnlineLinks, setRememberedAccount),
          LINK(FlowOnlineLinks, forgetRememberedAccount),
          LINK(FlowOnlineLinks, setAccountDefaults),
          LINK(FlowOnlineLinks, getFirstUseFlagA),
          LINK(FlowOnlineLinks, getFirstUseFlagB),
          LINK(FlowOnlineLinks, getAccountEMail),
          LINK(FlowOnlineLinks, getAccountOptions),
          LINK(FlowOnlineLinks, getLoginParameters),
          LINK(FlowOnlineLinks, getAccountDefaults),
          LINK(FlowOnlineLinks, emailHasAccount),
          LINK(FlowOnlineLinks, getLocalPlayerIndex),
          LINK(FlowOnlineLinks, isSaveGameReady),
          LINK(FlowOnlineLinks, requestProfileLoad),
          LINK(FlowOnlineLinks, isProfilePresent),
          LINK(FlowOnlineLinks, isProfileNew),
          LINK(FlowOnlineLinks, setSetting),
          LINK(FlowOnlineLinks, setProfileDateStatistic),
          LINK(FlowOnlineLinks, getUIConfigFlag),
          LINK(FlowOnlineLinks, setUIConfigFlag),
          LINK(FlowOnlineLinks, setGameLogicUIFlagB),
          LINK(FlowOnlineLinks, setSongVolume),
          LINK(FlowOnlineLinks, setMusicOn),
          LINK(FlowOnlineLinks, getSongCount),
          LINK(FlowOnlineLinks, setSongStartTrack),
          LINK(FlowOnlineLinks, setSongShuffle),
          LINK(FlowOnlineLinks, setSongMode),
          LINK(FlowOnlineLinks, setRumbleSecondSwitch),
          LINK(FlowOnlineLinks, brightnessFromSetting),
          LINK(FlowOnlineLinks, setPaletteBrightness),
          LINK(FlowOnlineLinks, isProfileSynced),
          LINK(FlowOnlineLinks, setProfileSynced),
          LINK(FlowOnlineLinks, getPendingSyncRecords),
          LINK(FlowOnlineLinks, findEventChallenge),
          LINK(FlowOnlineLinks, getChallengeModeDefinition),
          LINK(FlowOnlineLinks, isRivalryEvent),
          LINK(FlowOnlineLinks, getSyncBoardKey),
          LINK(FlowOnlineLinks, getSyncBoardId),
          LINK(FlowOnlineLinks, readEventResult),
          LINK(FlowOnlineLinks, fillProgressInfo),
          LINK(FlowOnlineLinks, getEventFirstVehicle),
          LINK(FlowOnlineLinks, writeSyncState),
          LINK(FlowOnlineLinks, resetOnlineStats),
          LINK(FlowOnlineLinks, getOnlineStatsState),
          LINK(FlowOnlineLinks, startPictureSync),
          LINK(FlowOnlineLinks, getLocalPersona),
          LINK(FlowOnlineLinks, getLocalControllerIndex),
          LINK(FlowOnlineLinks, getPlatformName),
          LINK(FlowOnlineLinks, getEventModeLimits),
          LINK(FlowOnlineLinks, getSelectedEventId),
          LINK(FlowOnlineLinks, resetSelectedEvent),
          LINK(FlowOnlineLinks, setSelectedCarTier),
          LINK(FlowOnlineLinks, setLobbyState),
          LINK(FlowOnlineLinks, getHostLobbyState),
          LINK(FlowOnlineLinks, isChooseCarFlagSet),
          LINK(FlowOnlineLinks, areTeamCountsValid),
          LINK(FlowOnlineLinks, areTeamsApplied),
          LINK(FlowOnlineLinks, setPlayerTeam),
          LINK(FlowOnlineLinks, getPendingPlaylistId),
          LINK(FlowOnlineLinks, setLobbyLockFlag),
          LINK(FlowOnlineLinks, isLobbyLocked),
          LINK(FlowOnlineLinks, enterLobby),
          LINK(FlowOnlineLinks, leaveLobby),
          LINK(FlowOnlineLinks, publishLobby),
          LINK(FlowOnlineLinks, getLobbyPercentComplete),
          LINK(FlowOnlineLinks, setLobbyCanChangeTeams),
          LINK(FlowOnlineLinks, setAutobalanceComplete),
          LINK(FlowOnlineLinks, hasGameChanged),
          LINK(FlowOnlineLinks, hasPeerConnectionFailed),
          LINK(FlowOnlineLinks, getGameVisibility),
          LINK(FlowOnlineLinks, getGameMaxPlayers),
          LINK(FlowOnlineLinks, isGamePostGame),
          LINK(FlowOnlineLinks, getLocalPlayerAttribute),
          LINK(FlowOnlineLinks, isCompetitorActive),
          LINK(FlowOnlineLinks, isCompetitorReady),
          LINK(FlowOnlineLinks, setLocalReady),
          LINK(FlowOnlineLinks, getCompetitorPlayerIndex),
          LINK(FlowOnlineLinks, getCompetitorPlayerId),
          LINK(FlowOnlineLinks, hasSelectedVehicle),
          LINK(FlowOnlineLinks, getPlayerSide),
          LINK(FlowOnlineLinks, getPlayerLevel),
          LINK(FlowOnlineLinks, takeSessionFlag),
          LINK(FlowOnlineLinks, getGameClockWord),
          LINK(FlowOnlineLinks, enterLobbyMode),
          LINK(FlowOnlineLinks, setReturnToLobby),
          LINK(FlowOnlineLinks, passCurrentRouteSection),
          LINK(FlowOnlineLinks, getRouteSectionProgress),
          LINK(FlowOnlineLinks, showKeyboard),
          LINK(FlowOnlineLinks, isKeyboardClosed),
          LINK(FlowOnlineLinks, getKeyboardResult),
          LINK(FlowOnlineLinks, dismissKeyboard)}},
        {"player camera",
         &camera.links,
         sizeof(PlayerCameraLinks),
         {LINK(PlayerCameraLinks, inbox),
          LINK(PlayerCameraLinks, localRaceCar),
          LINK(PlayerCameraLinks, carMatrix),
          LINK(PlayerCameraLinks, simulationStep),
          LINK(PlayerCameraLinks, triggerPlacement),
          LINK(PlayerCameraLinks, cameraData),
          LINK(PlayerCameraLinks, carActive),
          LINK(PlayerCameraLinks, carDataRecord),
          LINK(PlayerCameraLinks, bindingManager),
          LINK(PlayerCameraLinks, clockStep),
          LINK(PlayerCameraLinks, gameClockStep),
          LINK(PlayerCameraLinks, gameClockTime),
          LINK(PlayerCameraLinks, libraryMemory),
          LINK(PlayerCameraLinks, cutscenes),
          LINK(PlayerCameraLinks, queryBuffer),
          LINK(PlayerCameraLinks, sceneOutput),
          LINK(PlayerCameraLinks, paintMap),
          LINK(PlayerCameraLinks, controller),
          LINK(PlayerCameraLinks, localController),
          LINK(PlayerCameraLinks, carSelectMode)}},
        {"camera vehicles",
         &app.camera.context.vehicles,
         sizeof(CameraVehicleLinks),
         {LINK(CameraVehicleLinks, carWorldMatrix),     LINK(CameraVehicleLinks, carVelocity),
          LINK(CameraVehicleLinks, carVector),          LINK(CameraVehicleLinks, frameStep),
          LINK(CameraVehicleLinks, carVisible),         LINK(CameraVehicleLinks, carInVehicleWorld),
          LINK(CameraVehicleLinks, carHalfExtents),     LINK(CameraVehicleLinks, activeTraffic),
          LINK(CameraVehicleLinks, trafficVehicle),     LINK(CameraVehicleLinks, simulationStep),
          LINK(CameraVehicleLinks, carActive),          LINK(CameraVehicleLinks, carEntityId),
          LINK(CameraVehicleLinks, localPlayerCar),     LINK(CameraVehicleLinks, boostControl),
          LINK(CameraVehicleLinks, bodyTilt),           LINK(CameraVehicleLinks, wheelSuspension),
          LINK(CameraVehicleLinks, carImpacts),         LINK(CameraVehicleLinks, scrapeEvent),
          LINK(CameraVehicleLinks, lookAxes),           LINK(CameraVehicleLinks, cutscenePlaying),
          LINK(CameraVehicleLinks, simulationTime),     LINK(CameraVehicleLinks, carVehicleScalar),
          LINK(CameraVehicleLinks, carBodyVector),      LINK(CameraVehicleLinks, carMotionVector),
          LINK(CameraVehicleLinks, carModelVector),     LINK(CameraVehicleLinks, travelDirection),
          LINK(CameraVehicleLinks, carExtents),         LINK(CameraVehicleLinks, carFurtherVector),
          LINK(CameraVehicleLinks, wheelGroundContact), LINK(CameraVehicleLinks, wheelRumble),
          LINK(CameraVehicleLinks, airborneTest),       LINK(CameraVehicleLinks, motionSummary),
          LINK(CameraVehicleLinks, carReferenceVector), LINK(CameraVehicleLinks, carSubModelValue)}},
        {"authored camera",
         &camera.tak.links,
         sizeof(TakBehaviourLinks),
         {LINK(TakBehaviourLinks, bindingManager), LINK(TakBehaviourLinks, clockStep),
          LINK(TakBehaviourLinks, libraryMemory), LINK(TakBehaviourLinks, cutscenes),
          LINK(TakBehaviourLinks, queryBuffer), LINK(TakBehaviourLinks, sceneOutput),
          LINK(TakBehaviourLinks, paintMap)}},
        {"take player",
         &camera.tak.player.links,
         sizeof(TakPlayerLinks),
         {LINK(TakPlayerLinks, libraryMemory)}},
        {"scene avatars",
         &camera.tak.player.avatars.links,
         sizeof(TakSceneLinks),
         {LINK(TakSceneLinks, bindingManager), LINK(TakSceneLinks, cutscenes)}},
        {"bound camera",
         &camera.bound.links,
         sizeof(BoundBehaviourLinks),
         {LINK(BoundBehaviourLinks, bindingManager), LINK(BoundBehaviourLinks, gameClockStep),
          LINK(BoundBehaviourLinks, queryBuffer), LINK(BoundBehaviourLinks, sceneOutput)}},
        {"photo camera",
         &camera.photo.links,
         sizeof(FreeCameraLinks),
         {LINK(FreeCameraLinks, controller), LINK(FreeCameraLinks, localController),
          LINK(FreeCameraLinks, carSelectMode), LINK(FreeCameraLinks, queryBuffer),
          LINK(FreeCameraLinks, sceneOutput)}},
        {"car select camera",
         &camera.carSelect.links,
         sizeof(FreeCameraLinks),
         {LINK(FreeCameraLinks, controller), LINK(FreeCameraLinks, localController),
          LINK(FreeCameraLinks, carSelectMode), LINK(FreeCameraLinks, queryBuffer),
          LINK(FreeCameraLinks, sceneOutput)}},
        {"overhead camera",
         &camera.overhead.links,
         sizeof(FreeCameraLinks),
         {LINK(FreeCameraLinks, controller), LINK(FreeCameraLinks, localController),
          LINK(FreeCameraLinks, carSelectMode), LINK(FreeCameraLinks, queryBuffer),
          LINK(FreeCameraLinks, sceneOutput)}},
        {"carousels",
         &Browser::GetCarouselLinks(),
         sizeof(Browser::CarouselLinks),
         {LINK(Browser::CarouselLinks, context), LINK(Browser::CarouselLinks, isUnlocked),
          LINK(Browser::CarouselLinks, hasEventMedal), LINK(Browser::CarouselLinks, destination)}},
        {"UI frame",
         &app.graphics.devicePasses.ui,
         sizeof(UIFrameLinks),
         {LINK(UIFrameLinks, ui), LINK(UIFrameLinks, hasPagePostFx),
          LINK(UIFrameLinks, getPagePostFxParameters), LINK(UIFrameLinks, getUICamera)}},
    };
}

// The global tables start empty, so that only what the initialise fills is seen filled.
void ResetGlobalTables()
{
    // Each table that the walk reaches through a global getter needs its line in this function.
    // Without it, an entry linked by an earlier test in the same process would still be set, and
    // the walk would take it for something the application's initialise had filled.
    ProgressionWorld::ResetLinks();
    UnlocksWorld::ResetLinks();
    EventScreensWorld::ResetLinks();
    EventsWorld::ResetLinks();
    PlayerScreensWorld::ResetLinks();
    AmbienceWorld::ResetLinks();
    ScriptApi::ResetLinks();
    RaceDistanceWorld::ResetLinks();
    RoadRouteWorld::ResetLinks();
    MapScreenWorld::ResetLinks();
    NitrousHudWorld::ResetLinks();
    HudWorld::ResetLinks();
    NitrousWorld::ResetLinks();
    RoadWorld::ResetLinks();
    PhotoWorld::ResetLinks();
    RoadblockWorld::ResetLinks();
    WeaponClassWorld::ResetLinks();
    WeaponsWorld::ResetLinks();
    RoleWorld::ResetLinks();
    WeaponEventWorld::ResetLinks();
    PursuitWorld::ResetLinks();
    HelicopterWorld::ResetLinks();
    // The flow tables are emptied by assigning a newly constructed table through the reference
    // their getter returns. Entries added to the structs later are covered without a change here.
    GetFlowGameLinks() = FlowGameLinks();
    GetFlowUILinks() = FlowUILinks();
    GetFlowOnlineLinks() = FlowOnlineLinks();
    // The carousels' table is replaced through its setter; the empty braces stand for a
    // default-constructed one.
    Browser::SetCarouselLinks({});
}

// The program's own functions by their addresses in this run, read from its symbol table.
class FunctionNames
{
public:
    // Finds where the program was loaded, maps its file and collects from the section headers the
    // functions by address and the ranges of read-only data. The run addresses are the file's
    // addresses plus the load offset. When the file cannot be opened or mapped, or holds no full
    // symbol table, the maps stay empty; nothing is thrown, and callers find out through Empty.
    FunctionNames()
    {
        // A position-independent program is loaded at an address chosen for the run, while its
        // symbols keep addresses relative to zero. With an offset of 0x555555554000, a function
        // with symbol value 0x1234 is called at 0x555555555234, and that sum is what a link table
        // holds. For a program with fixed addresses the offset is zero and the sum still holds.
        uintptr_t bias = 0;
        // The first object is the program itself.
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data)
            {
                *static_cast<uintptr_t*>(data) = info->dlpi_addr;
                // A result other than zero ends the iteration. Going on would overwrite the offset
                // with that of each shared library in turn.
                return 1;
            },
            &bias);
        // On Linux this path leads to the running program's file whatever folder the test was
        // started from. The symbol table has to be read from the file, since it is not among the
        // parts that are loaded into memory.
        const int fd = open("/proc/self/exe", O_RDONLY);
        struct stat st{};
        if (fd < 0 || fstat(fd, &st) != 0)
        {
            // The condition above holds in two cases, a failed open and a failed fstat. Only the
            // second leaves a descriptor to close.
            if (fd >= 0)
                close(fd);
            // The object is left with no names, no sizes and no ranges. EmptyEntries reports that
            // as a failure of its own.
            return;
        }
        const size_t size = size_t(st.st_size);
        // The whole file is mapped read-only, so the headers, symbols and strings below can be
        // reached by adding file offsets to one pointer.
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        // A mapping stays valid after its descriptor is closed, so this covers the failed mapping
        // and the good one alike.
        close(fd);
        if (mapped == MAP_FAILED)
            return;
        const auto* file = static_cast<const uint8_t*>(mapped);
        // Read as 64-bit ELF without looking at the file's class. That fits because the file is
        // the program now running, and the code check further down expects x86-64 anyway.
        const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file);
        // e_shoff counts from the start of the file, not from a load address, so the load offset
        // plays no part here.
        const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file + header->e_shoff);
        for (uint32_t s = 0; s < header->e_shnum; ++s)
        {
            // The full symbol table is wanted, not the dynamic one, which lists only what is
            // shared with other objects. Readers and placeholders often sit in unnamed namespaces,
            // and such local functions appear in the full table alone. A stripped program has no
            // section of this type, and the maps then stay empty.
            if (sections[s].sh_type != SHT_SYMTAB)
                continue;
            const auto* symbols = reinterpret_cast<const Elf64_Sym*>(file + sections[s].sh_offset);
            // A symbol table's sh_link is the index of the section that holds its names. Each
            // symbol's st_name is then an offset into those strings, which end in a zero byte.
            const char* strings = reinterpret_cast<const char*>(file + sections[sections[s].sh_link].sh_offset);
            // Data objects, sections and file names are symbols too and are left out by their
            // type. A function that the program only imports has the value zero in this table;
            // added to the load offset it would give the program's own base, so it is skipped.
            for (size_t i = 0; i < sections[s].sh_size / sizeof(Elf64_Sym); ++i)
                if (ELF64_ST_TYPE(symbols[i].st_info) == STT_FUNC && symbols[i].st_value != 0)
                {
                    // Several symbols may share one address, as aliases do. emplace keeps the
                    // first and ignores the rest, so which name is kept depends on the order in
                    // the file. The text is copied into a std::string, because the mapping it
                    // comes from is removed at the end.
                    m_names.emplace(bias + symbols[i].st_value, strings + symbols[i].st_name);
                    // The key and the first-wins rule are the same as for the name, so the size
                    // belongs to the symbol whose name was kept.
                    m_sizes.emplace(bias + symbols[i].st_value, size_t(symbols[i].st_size));
                }
        }
        // Collects the sections that are loaded, not writable and not code, which is where
        // constants lie. A value loaded from there is the same on each call, while one loaded from
        // a writable section may change. AnswersAConstant needs that difference to tell a fixed
        // float from a variable that is read.
        for (uint32_t s = 0; s < header->e_shnum; ++s)
            if ((sections[s].sh_flags & SHF_ALLOC) != 0 && (sections[s].sh_flags & SHF_WRITE) == 0 &&
                (sections[s].sh_flags & SHF_EXECINSTR) == 0)
                m_readOnly.push_back({bias + sections[s].sh_addr, size_t(sections[s].sh_size)});
        // Nothing may point into the file after this; the names are copies, and sizes and ranges
        // are plain numbers.
        munmap(mapped, size);
    }

    // True when the program's file could not be read or has no full symbol table. In that state no
    // entry can be recognised as a placeholder, so a caller has to ask before trusting the other
    // answers.
    bool Empty() const { return m_names.empty(); }

    // The function's own name, without its scope, template arguments or parameters; empty for
    // an address that starts no function of the program.
    std::string PlainName(uintptr_t address) const
    {
        // The lookup needs the exact start of a function. An address inside one, a data address or
        // a function of a shared library is not found.
        const auto found = m_names.find(address);
        if (found == m_names.end())
            return {};
        int status = 0;
        // Names of C functions are not mangled. For those the call fails with a non-zero status
        // and a null result, and the symbol's raw name is used on the next line.
        char* demangled = abi::__cxa_demangle(found->second.c_str(), nullptr, nullptr, &status);
        std::string name = status == 0 && demangled != nullptr ? demangled : found->second;
        // The demangler returns memory from malloc, which the caller has to free. After a failure
        // the pointer is null, and free accepts that.
        std::free(demangled);
        return PlainOf(name);
    }

    // Cuts a demangled name down in a fixed order: a trailing const, the parameters, the template
    // arguments, then the scope. For Vehicle::Wheels<4>::NoLoad(std::pair<int, int>) const it goes
    // to Vehicle::Wheels<4>::NoLoad and then to NoLoad. The parameters have to go before the scope
    // is cut, because they may hold a :: of their own: here the last one would be found inside
    // std::pair.
    static std::string PlainOf(std::string name)
    {
        // Removes the last bracketed group of the name, but only when the name ends with it. It
        // changes the name in place and is used twice, for round and for angle brackets.
        const auto dropBracketed = [&](char open, char shut)
        {
            // A name without such a group at its end is left alone. The test for an empty name has
            // to come first, since back() may not be called on one.
            if (name.empty() || name.back() != shut)
                return;
            // Counts brackets from the end, so that nested ones stay together. In f(g(int)) the
            // count goes to 1 and 2 at the two closing brackets, then to 1 and 0 at the opening
            // ones. It reaches 0 at index 1, and the name becomes f.
            int depth = 0;
            // The index is unsigned, so it is compared before it is lowered: the last pass runs
            // with i at 0 and the loop ends without wrapping around.
            for (size_t i = name.size(); i-- > 0;)
            {
                depth += name[i] == shut ? 1 : name[i] == open ? -1 : 0;
                if (depth == 0)
                {
                    name.resize(i);
                    return;
                }
            }
        };
        // The leading space belongs to the text, so that a name which merely ends in the letters
        // const is not shortened.
        const std::string qualifier = " const";
        if (name.size() > qualifier.size() && name.compare(name.size() - qualifier.size(), qualifier.size(), qualifier) == 0)
            name.resize(name.size() - qualifier.size());
        // Parameters stand after template arguments, so they go first; only then can the name end
        // in an angle bracket. For int W::Take<int>(int) the two steps leave int W::Take, and
        // cutting the scope gives Take.
        dropBracketed('(', ')');
        dropBracketed('<', '>');
        const size_t scope = name.rfind("::");
        // The last :: separates the function's own name from its scope, and the two characters are
        // skipped with it. A name that has no scope is returned as it is.
        return scope == std::string::npos ? name : name.substr(scope + 2);
    }

    // A stand-in that answers "none" in place of a reader: its name is No followed by a capital.
    static bool IsPlaceholder(const std::string& plain)
    {
        // The length is tested first, so plain[2] exists. NoSpeechTable passes with S as its third
        // letter; Notice, None and NotCrashed fail on a small third letter, and No is too short.
        // An empty name, which PlainName gives for an unknown address, is no placeholder either.
        return plain.size() > 2 && plain[0] == 'N' && plain[1] == 'o' && plain[2] >= 'A' && plain[2] <= 'Z';
    }

    // The function at the address reads nothing and answers one constant whatever it is asked:
    // its whole code puts a constant in the return register (or nothing) and returns.
    bool AnswersAConstant(uintptr_t address) const
    {
        // Looks only at functions of the program itself, because the size tells how many bytes may
        // be read. For an unknown address, or a symbol that carries no size, the answer is no, and
        // the entry pointing there counts as filled.
        const auto found = m_sizes.find(address);
        if (found == m_sizes.end() || found->second == 0)
            return false;
        // The bytes are read where the running program has them, at the address the link table
        // holds. Displacements inside the code can therefore be turned into run addresses and
        // compared with the ranges collected by the constructor.
        return AnswersAConstant(reinterpret_cast<const uint8_t*>(address), found->second,
                                [this](uintptr_t target) { return IsReadOnly(target); });
    }

    // The x86-64 forms a constant answer takes: an optional branch-target mark; an optional
    // frame (rbp pushed and set) into which the arguments are only stored; then a return register
    // eax or rax cleared, set or made -1, xmm0 cleared or loaded from read-only data, or nothing;
    // the frame popped and the return. `readOnly` tells whether an address lies in the program's
    // read-only data.
    template <class ReadOnly> static bool AnswersAConstant(const uint8_t* code, size_t size, ReadOnly readOnly)
    {
        // Everything below moves this one position forward through the code and never past its
        // end, so size - at cannot wrap around. The function is recognised only if the position
        // arrives exactly at the end.
        size_t at = 0;
        // Takes the given bytes if all of them come next. It is all or nothing: after a mismatch
        // the position is where it was, so the alternatives further down can be tried one after
        // another.
        const auto take = [&](std::initializer_list<uint8_t> bytes)
        {
            if (size - at < bytes.size())
                return false;
            // Compares with an index of its own, so that a match of only the first few bytes does
            // not move the shared position.
            size_t i = at;
            for (uint8_t b : bytes)
                if (code[i++] != b)
                    return false;
            at = i;
            return true;
        };
        // Steps over bytes whose value does not matter, such as the number an instruction carries.
        // It fails without moving when fewer bytes are left.
        const auto takeAny = [&](size_t count)
        {
            if (size - at < count)
                return false;
            at += count;
            return true;
        };
        // A store of an argument register into the frame: [rbp + disp8] with mod 01 and rm 101.
        const auto intoFrame = [&](size_t modrm) { return modrm < size && (code[modrm] & 0xc7) == 0x45; };
        // Steps over one instruction that stores an argument into the frame and tells whether
        // there was one. The store has to go to a slot below the frame pointer's one-byte
        // displacement form; a load from the frame does not match, so a function that reads its
        // stored argument back is not taken for a constant one.
        const auto takeSpill = [&]
        {
            // One of these three bytes may stand in front of the store for 64-bit values and for
            // the higher-numbered registers. It makes the instruction one byte longer and shifts
            // the opcode and the operand byte by one.
            const size_t rex = at < size && (code[at] == 0x48 || code[at] == 0x4c || code[at] == 0x44) ? 1 : 0;
            // Opcode, operand byte and displacement are three bytes, plus the prefix if there is
            // one. For 48 89 75 f0 the prefix counts 1, the operand byte 75 masked with c7 gives
            // 45, and four bytes are taken. For 89 7d fc it is three.
            if (at + rex < size && code[at + rex] == 0x89 && intoFrame(at + rex + 1))
                return takeAny(rex + 3);
            // The same for a float or double argument: four bytes of instruction and one of
            // displacement, as in f3 0f 11 45 fc. Each byte is read only after its index has been
            // compared with the size.
            if (at + 1 < size && (code[at] == 0xf3 || code[at] == 0xf2) && code[at + 1] == 0x0f && at + 2 < size &&
                code[at + 2] == 0x11 && intoFrame(at + 3))
                return takeAny(5);
            // A byte argument goes through al: mov eax, edi (esi, edx, ecx) and al into the frame.
            if (at + 2 < size && code[at] == 0x89 &&
                (code[at + 1] == 0xf8 || code[at + 1] == 0xf0 || code[at + 1] == 0xd0 || code[at + 1] == 0xc8) &&
                code[at + 2] == 0x88 && intoFrame(at + 3))
                return takeAny(5);
            // No store was recognised. This ends the loop over the arguments and leaves the
            // position at the instruction that follows.
            return false;
        };
        // Accepts the load of a float or double from an address given relative to the code,
        // provided that the address lies in read-only data. The instruction is eight bytes long:
        // four fixed ones and a signed 32-bit displacement.
        const auto takeRipLoad = [&]
        {
            // The length comes first in the condition, so the bytes tested after it and the
            // displacement read below lie inside the function.
            if (size - at < 8 || (code[at] != 0xf3 && code[at] != 0xf2) || code[at + 1] != 0x0f ||
                code[at + 2] != 0x10 || code[at + 3] != 0x05)
                return false;
            int32_t displacement = 0;
            // The displacement is not aligned within the code, so it is copied out rather than
            // read through a cast pointer. x86-64 stores it low byte first, just as an int32_t
            // lies in memory.
            std::memcpy(&displacement, code + at + 4, sizeof displacement);
            // The displacement counts from the end of the instruction, eight bytes on. With the
            // code at 0x800 and a displacement of 0x7f8 the address is 0x808 + 0x7f8 = 0x1000;
            // with 0x17f8 it is 0x2000. A load from writable memory is a real read of something,
            // so it is refused and the position stays.
            if (!readOnly(reinterpret_cast<uintptr_t>(code + at + 8) + intptr_t(displacement)))
                return false;
            at += 8;
            return true;
        };
        // The mark is optional, so the result is not looked at: without it the position stays at
        // zero.
        take({0xf3, 0x0f, 0x1e, 0xfa});
        // Remembered because a function that sets up a frame also has to take it down again, and
        // because only then can arguments have been stored into one.
        const bool framed = take({0x55, 0x48, 0x89, 0xe5});
        // All the work is done in the condition. Each store that is recognised moves the position
        // by at least three bytes, so the loop ends at the latest with the code.
        while (framed && takeSpill())
        {
        }
        // Takes at most one answer: the alternatives are tried in turn and the first that matches
        // ends the search. Anything that depends on the argument needs a further instruction,
        // which then stands where the return is expected. For 31 c0 85 ff 0f 9f c0 c3 the cleared
        // register is taken, and 85 fails as a return.
        const bool answered = take({0x31, 0xc0}) || take({0x33, 0xc0}) || take({0x48, 0x31, 0xc0}) ||
                              take({0x83, 0xc8, 0xff}) || take({0x48, 0x83, 0xc8, 0xff}) || take({0x0f, 0x57, 0xc0}) ||
                              take({0x66, 0x0f, 0xef, 0xc0}) || take({0x66, 0x0f, 0x57, 0xc0}) ||
                              (at < size && code[at] == 0xb8 && takeAny(5)) ||
                              (take({0x48, 0xc7, 0xc0}) && takeAny(4)) || takeRipLoad();
        // A function with a frame that returns nothing may carry one idle byte before the frame is
        // popped. It is optional and its result is ignored; after an answer it is not looked for.
        if (framed && !answered)
            take({0x90});
        // The frame has to be popped right here. If other instructions come first, the function
        // does more than answer a constant.
        if (framed && !take({0x5d}))
            return false;
        // The return must be the last byte of the function. Bytes after it could be another path
        // that some jump leads to, so 31 c0 c3 passes and 31 c0 c3 c3 does not.
        return take({0xc3}) && at == size;
    }

private:
    // A stretch of loaded read-only data.
    struct Range
    {
        // An address of this run, with the load offset already added, so it can be compared
        // directly with addresses taken from the code.
        uintptr_t start;
        size_t size;
    };
    // The ranges are few, so they are searched one by one. The distance from the start is compared
    // with the size instead of adding the two, so no sum can overflow, and an empty section
    // contains nothing.
    bool IsReadOnly(uintptr_t address) const
    {
        for (const Range& r : m_readOnly)
            if (address >= r.start && address - r.start < r.size)
                return true;
        return false;
    }

    // Function names as the symbol table spells them, mostly mangled, keyed by run address. They
    // are demangled only when PlainName is asked, since the walk needs few of them.
    std::map<uintptr_t, std::string> m_names;
    // Code sizes in bytes under the same keys as the names. A size of zero means the symbol does
    // not say.
    std::map<uintptr_t, size_t> m_sizes;
    std::vector<Range> m_readOnly;
};

// Reads the program's file once, at the first call, and keeps the result until the process ends.
// The symbols cannot change during a run, and the address offset is fixed once the program is
// loaded.
const FunctionNames& ProgramFunctions()
{
    static const FunctionNames names;
    return names;
}

// Where the listed entries leave room for one more: "before E" or "at the end". Each entry
// starts where the one before it ends, rounded up to its own alignment, and the table ends
// there, rounded up to its widest entry's alignment: anything else is an entry left out. (One
// that fits wholly in the padding before a wider entry cannot be told from the padding.)
std::vector<std::string> Gaps(const Table& t)
{
    // Sorted in a copy, so the lists above may name their entries in whatever order reads best.
    // The check itself depends on going through them by rising offset.
    std::vector<Entry> inOrder = t.entries;
    std::sort(inOrder.begin(), inOrder.end(),
              [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
    // Rounds an offset up to a multiple of the alignment: 1 with alignment 8 gives 15 / 8 * 8 = 8,
    // and 8 stays 8. The alignment comes from alignof, so it is never zero.
    const auto roundUp = [](size_t at, size_t align) { return (at + align - 1) / align * align; };
    std::vector<std::string> gaps;
    // covered is the end of the entries seen so far, widest the strictest alignment among them.
    // Starting widest at 1 keeps the final rounding valid for an empty list, which is reported as
    // a gap at the end for any table.
    size_t covered = 0, widest = 1;
    for (const Entry& e : inOrder)
    {
        // In the struct Padded below, count ends at 20 and small is a single byte at 20. If count
        // is left out, the entries so far end at 16, small is expected at 16 but lies at 20, and
        // the gap is named after it. Only the entry that follows can be named, because nothing is
        // known of the one left out.
        if (e.offset != roundUp(covered, e.align))
            gaps.push_back(std::string("before ") + e.name);
        // The larger end is kept, so an entry that is listed twice or lies inside another does not
        // move the end backwards. The walk then continues from where the listed bytes really stop.
        covered = std::max(covered, e.offset + e.size);
        widest = std::max(widest, e.align);
    }
    // The struct's size is a multiple of its widest alignment, so padding at the end has to be
    // allowed for. In Padded the last entry ends at 34, which rounds up to the size of 40; without
    // that entry the end is 32, and the difference shows. If the widest entry itself is the one
    // left out, the rounding uses the next widest, which can only make the check stricter.
    if (t.size != roundUp(covered, widest))
        gaps.push_back("at the end");
    return gaps;
}

// The entries the initialise leaves empty: each a name written "table.entry". An entry that
// points at a placeholder function, or at one that answers a constant, counts as empty.
std::set<std::string> EmptyEntries(const std::vector<Table>& tables)
{
    // The symbol table is read on the first use; later calls share it.
    const FunctionNames& functions = ProgramFunctions();
    // Without names and sizes, a pointer to a placeholder would pass for a filled entry and be
    // reported the wrong way round. The message names that cause, so the failures that follow from
    // it are not chased one by one.
    EXPECT_FALSE(functions.Empty()) << "the program's symbol table was not read";
    std::set<std::string> empty;
    for (const Table& t : tables)
    {
        // A gap is a fault of the list in the test, not of the application. It is reported as a
        // failure of its own and the walk goes on, so one run shows the gaps of all tables.
        for (const std::string& gap : Gaps(t))
            ADD_FAILURE() << t.name << ": an entry " << gap << " is missing from the list here";
        // Null for a table that was never made. The loop below tests for that before it reads.
        const auto* bytes = static_cast<const uint8_t*>(t.links);
        for (const Entry& e : t.entries)
        {
            // Settings may rightly be zero. They have done their part in Gaps, which looks at all
            // entries alike.
            if (!e.link)
                continue;
            // An entry starts out empty and becomes filled with the first byte that is not zero.
            // This works for pointers and for larger entries without knowing their types. When the
            // table is null the loop does not run, so each of its links stays empty.
            bool filled = false;
            for (size_t i = 0; bytes != nullptr && i < e.size; ++i)
                filled = filled || bytes[e.offset + i] != 0;
            // Only an entry of pointer size can be looked up as a function address; larger ones
            // are judged by their bytes alone. A data pointer, such as a context, has the same
            // size but is not the start of a function. It gets an empty name and no code size,
            // fails both placeholder tests and stays filled.
            if (filled && e.size == sizeof(uintptr_t))
            {
                uintptr_t target = 0;
                // Copied as bytes, because the entry's real type is not known here and reading it
                // through a pointer to another type is not allowed.
                std::memcpy(&target, bytes + e.offset, sizeof target);
                // The two tests complement each other. The name finds a placeholder whatever its
                // code looks like; the code finds one under an ordinary name, such as a function
                // that returns false for each car.
                filled = !FunctionNames::IsPlaceholder(functions.PlainName(target)) &&
                         !functions.AnswersAConstant(target);
            }
            // This is the form in which kAwaitingOwner spells its entries, for example
            // roads.speechId. The two are compared as plain text.
            if (!filled)
                empty.insert(std::string(t.name) + "." + e.name);
        }
    }
    return empty;
}

// Entries the initialise still leaves empty. Each is to leave this list as it is filled;
// the test fails both for an empty entry not listed and for a listed entry that is filled.
const std::set<std::string> kAwaitingOwner = {
    // No module publishes a routing pair: the local listener's pair is zero, which the empty
    // entries answer already.
    "ambience sounds.audioRoutingPair",
    "ambience sounds.cameraRoutingPair",
    // The render interface has no handle slot the game logic could read it through.
    "ambience sounds.renderInterfaceFlag",
    // The environment has no weather: the empty entry answers "weather off".
    "ambience sounds.weather",
    // No game-mode view of the definitions, no tier list and no location list is kept.
    "events data source.findMode",
    "events data source.locationAt",
    "events data source.locationById",
    "events data source.locationCount",
    "events data source.tierAt",
    "events data source.tierById",
    "events data source.tierCount",
    // The event record's tips have no field name in the data.
    "leaderboard.tip",
    "leaderboard.tipCount",
    // The competitor record has no lobby byte (nothing reads one); the network module keeps no
    // team-refresh flag; an empty request entry is the network module's pool by design.
    "lobby manager.setLocalLobbyByte",
    "lobby manager.startRequest",
    "lobby manager.takeTeamRefresh",
    // Ranks carry no level text field.
    "progression view model.rankLevelText",
    // The challenge data names no road targets.
    "road times.hasRoadTargets",
    "road times.roadTargetCount",
    "road times.roadTargetSeconds",
    // The online game's car tier has no side kept anywhere; a colour's picture number is not read
    // from its paint record yet; an empty request entry is the network module's pool by design.
    "car select manager.onlineTierIsCop",
    "car select showroom.carColourPicture",
    "content reporting.startRequest",
    // What these modules ask of the layers above them, which no module there keeps: the roads a
    // wandering escaper keeps off, the physics vehicle's four wheel values, game logic's condition
    // flag, a camera behaviour's listener offset, the car graphics data's seatbelt anchors (its
    // layout gives them no place), the render interface's effects bindings as effect tables (the
    // effects runtime keeps nine floats), the surfaces' rolling rumble, the vehicle world's
    // refresh mark of an entry, and the UI's device-name and button-text tables.
    "AI module.getRoadExclusions",
    "AI module.getWheelValues",
    "audio module.gameLogicConditionFlag",
    "audio module.listenerOffset",
    "characters.getSeatbeltAnchors",
    "peripherals UI.findDisplayString",
    "race cars.getEffectsBindings",
    "race cars.refreshLocalCarRecords",
    "system module.controllerDeviceName",
    // Empty by design: the manager then reads its own module's load phase.
    "nitrous manager.gameDataReady",
    // No module publishes a routing pair (as for the ambience); the boost's audio record is not
    // linked yet.
    "nitrous HUD.boostAudio",
    "nitrous HUD.routing",
    // The audio module's loaded data holds no speech id table and names no helicopter bank (its
    // layout gives neither a place, and the road speech goes by its speech events); no weapon
    // definition holds a speech table the game reads.
    "roads.speechId",
    "weapons.helicopterSoundBankNumber",
    "weapon events.findWeaponSpeech",
    // A model resource gives no bounds box the game reads; the traffic module keeps no roadblock
    // cars (the test world's roadblocks have none); the AI drivers carry no roadblock hit chance
    // and the competitors keep no event lists.
    "weapon classes.modelBox",
    "weapon classes.roadblockCars",
    "weapon classes.roadblockCar",
    "weapon classes.roadblockHitChance",
    "weapon classes.hasPendingEvent",
    // The vehicle world keeps no event record, wreck cause, crashed-into flags or kept velocity
    // for a car, and the race car record no no-bust byte: nothing in the game sets one.
    "pursuit roles.getCurrentEventKind",
    "pursuit roles.getWreckCause",
    "pursuit roles.getCrashKind",
    "pursuit roles.getKeptVelocity",
    "pursuit roles.isNoBustCar",
    // No module keeps a damage-audio switch: the empty entry answers "on". The friends rivalry
    // keeps no check of a photo's subjects. Empty by design: the sign-in menus' sources are the
    // controls' own, so none is given back.
    "weapon events.isDamageAudioEnabled",
    "photo mode.checkRivalryPhoto",
    "flow online.releaseMenuData",
    // Empty by design: the helicopter's speech then plays through game logic's speech events.
    "helicopter.playSpeech",
    // Empty by design: the road reset then goes to the module's own reset planner.
    "pursuit roles.resetAlongRoad",
    // The car-select screen: the cars' attribute sets, where a car's voice-over description is
    // kept, are not read; a colour record as the race cars read it (id, paint vectors, material,
    // word) holds no name text; and nothing sets the event the screen is for, so it has no event
    // id and no speedwall type.
    "car select screen.colour",
    "car select screen.voiceover",
    "car select screen.eventId",
    "car select screen.speedwallType",
    // Empty by design: the triggers then find the simulation clock and the scene's two buffers
    // through the module directory, as every module does.
    "triggers.simClock",
    "triggers.sceneCommands",
    "triggers.sceneQueries",
    // No tier list, showcase sequences, unlock pictures or online car tier are kept by any module,
    // and a weapon definition holds no stats list.
    "unlocks view model.isTier",
    "unlocks view model.onlineCarTier",
    "unlocks view model.pictureId",
    "unlocks view model.pictures",
    "unlocks view model.sequence",
    "unlocks view model.tierCount",
    "unlocks view model.tierDefinition",
    "unlocks view model.tierName",
    "unlocks view model.weaponStat",
    // The vehicles publish no scalar for the hand-held wobble, no model, further or reference
    // vector, no sub-model values, no second wheel rumble value, no body tilt, wheel suspension
    // or scrape event.
    "camera vehicles.bodyTilt",
    "camera vehicles.carFurtherVector",
    "camera vehicles.carModelVector",
    "camera vehicles.carReferenceVector",
    "camera vehicles.carSubModelValue",
    "camera vehicles.carVehicleScalar",
    "camera vehicles.scrapeEvent",
    "camera vehicles.wheelRumble",
    "camera vehicles.wheelSuspension",
    // The game-mode definitions carry no destination texts.
    "carousels.destination",
    // No photo flag, music-suppressed flag or palette brightness is kept by game logic or the UI
    // managers; the layout group's record, as the layout manager reads it, holds its number, its
    // palette and its screens, and no competitor layout or layout list of its own.
    "flow UI.clearPhotoFlag",
    "flow UI.getLoadedGroupCompetitorLayout",
    "flow UI.getLoadedGroupLayouts",
    "flow UI.isMusicSuppressed",
    "flow online.setPaletteBrightness",
    // The network module gives no account defaults and fetches no online statistics; game logic
    // keeps no route sections.
    "flow online.getAccountDefaults",
    "flow online.getOnlineStatsState",
    "flow online.resetOnlineStats",
    "flow online.getRouteSectionProgress",
    "flow online.passCurrentRouteSection",
};

// Every link table the game's headers declare (a struct whose name ends in "Links"): the table
// the walk above knows it as, or why the walk cannot take it.
struct DeclaredTable
{
    // The path below the source root, with forward slashes. It has to match what
    // DeclaredInTheSources builds from the folder walk, letter for letter.
    const char* header;
    // The struct's name as it is written after the keyword, without namespace or class. Many
    // headers nest a struct called plainly Links, so only the header and the type together
    // identify a table.
    const char* type;
    // The name of a table in the walk, or null if the walk does not take this type. The walk test
    // looks it up among the tables it has collected.
    const char* walkedAs;
    // The reason in words, for the reader of this list. Just one of this field and the one before
    // it is null; the sources test enforces that.
    const char* notWalked;
};
// This list ties two checks together. Against the headers it shows that each link struct in the
// sources has been thought about; against the walk it shows that a table claimed as walked really
// is. A new link struct needs a row here and, unless a reason is given, a table in one of the
// three functions above.
const DeclaredTable kDeclaredTables[] = {
    {"flow/behaviours/flow_game_links.h", "FlowGameLinks", "flow game", nullptr},
    {"flow/behaviours/flow_online_links.h", "FlowOnlineLinks", "flow online", nullptr},
    {"flow/behaviours/flow_ui_links.h", "FlowUILinks", "flow UI", nullptr},
    {"ai/ai_links.h", "AIModuleLinks", "AI module", nullptr},
    {"ui/viewmodels/car_select_view_model.h", "Links", "car select screen", nullptr},
    {"ui/viewmodels/events_data_source.h", "Links", "events data source", nullptr},
    {"ui/viewmodels/friends_view_models.h", "FriendsLinks", "friends screens", nullptr},
    {"ui/viewmodels/leaderboard_view_model.h", "Links", "leaderboard", nullptr},
    {"ui/viewmodels/lobby_view_model.h", "LobbyScreenLinks", "lobby screen", nullptr},
    {"ui/viewmodels/map_view_model.h", "Links", "map screens", nullptr},
    {"ui/viewmodels/player_list_view_model.h", "Links", "player list", nullptr},
    {"ui/viewmodels/progression_view_model.h", "Links", "progression view model", nullptr},
    {"ui/viewmodels/unlocks_view_model.h", "Links", "unlocks view model", nullptr},
    {"ui/viewmodels/view_model_set.h", "ViewModelSetLinks", "view model set", nullptr},
    {"ui/viewmodels/managers/car_select_manager.h", "Links", "car select manager", nullptr},
    {"ui/viewmodels/managers/car_select_manager.h", "ShowroomLinks", "car select showroom", nullptr},
    {"ui/viewmodels/managers/content_reporting_manager.h", "Links", "content reporting", nullptr},
    {"ui/viewmodels/managers/cutscene_manager.h", "Links", nullptr,
     "the manager keeps its table to itself; the game logic module fills every entry but the effect "
     "actors' emitter start and stop (an actor keeps no emitter) and the release hook (nothing else goes "
     "with a release)"},
    {"ui/viewmodels/managers/image_memory_arbitrator.h", "Links", "picture memory", nullptr},
    {"ui/viewmodels/managers/lobby_manager.h", "Links", "lobby manager", nullptr},
    {"ui/viewmodels/managers/race_distance_tracker.h", "Links", "race distances", nullptr},
    {"ui/viewmodels/managers/road_route.h", "Links", "road route", nullptr},
    {"ui/pages/carousel_view_models.h", "CarouselLinks", "carousels", nullptr},
    {"world/trigger_module.h", "TriggerLinks", "triggers", nullptr},
    {"audio/audio_module.h", "AudioModuleLinks", "audio module", nullptr},
    {"network/online_session.h", "OnlineSessionLinks", "online session", nullptr},
    {"physics/physics_world.h", "ChassisSetLinks", "chassis sets", nullptr},
    {"gamelogic/hud/hud_world.h", "Links", "HUD", nullptr},
    {"gamelogic/hud/nitrous_view_model.h", "Links", "nitrous HUD", nullptr},
    {"gamelogic/scriptapi/script_api_support.h", "Links", "script functions", nullptr},
    {"gamelogic/managers/nitrous_manager.h", "Links", "nitrous manager", nullptr},
    {"gamelogic/managers/scoring_manager.h", "Links", "scoring manager", nullptr},
    {"gamelogic/sounds/ambience_sounds.h", "Links", "ambience sounds", nullptr},
    {"gamelogic/roads/road_times_manager.h", "Links", "road times", nullptr},
    {"gamelogic/roads/road_world.h", "Links", "roads", nullptr},
    {"gamelogic/photo/photo_world.h", "Links", "photo mode", nullptr},
    {"gamelogic/modes/roadblock_world.h", "Links", "roadblocks", nullptr},
    {"gamelogic/pursuit/helicopter_weapon.h", "HelicopterLinks", "helicopter", nullptr},
    {"gamelogic/pursuit/pursuit_world.h", "Links", "pursuit", nullptr},
    {"gamelogic/pursuit/role_world.h", "Links", "pursuit roles", nullptr},
    {"gamelogic/pursuit/weapon_event_world.h", "Links", "weapon events", nullptr},
    {"gamelogic/pursuit/weapons/weapon_class_world.h", "Links", "weapon classes", nullptr},
    {"gamelogic/pursuit/weapons/weapons_world.h", "Links", "weapons", nullptr},
    {"traffic/traffic_module.h", "TrafficModuleLinks", "traffic", nullptr},
    {"animation/character/character_links.h", "CharacterStreamerLinks", "character streamer", nullptr},
    {"animation/character/character_links.h", "CharacterLinks", "characters", nullptr},
    {"racecar/race_car_links.h", "RaceCarLinks", "race cars", nullptr},
    {"camera/camera_context.h", "CameraVehicleLinks", "camera vehicles", nullptr},
    {"camera/camera_entity_module.h", "CameraModuleLinks", "camera module", nullptr},
    {"camera/player_camera.h", "PlayerCameraLinks", "player camera", nullptr},
    {"camera/cinematic/tak_camera_player.h", "TakPlayerLinks", "take player", nullptr},
    {"camera/cinematic/tak_scene_avatars.h", "TakSceneLinks", "scene avatars", nullptr},
    {"camera/behaviours/camera_behaviours.h", "FreeCameraLinks", "photo camera", nullptr},
    {"camera/behaviours/camera_behaviours.h", "TakBehaviourLinks", "authored camera", nullptr},
    {"camera/behaviours/camera_behaviours.h", "BoundBehaviourLinks", "bound camera", nullptr},
    {"player/player_module.h", "PlayerModuleLinks", "player module", nullptr},
    {"player/peripherals/peripherals_module.h", "PeripheralsUiLinks", "peripherals UI", nullptr},
    {"player/system/system_module_links.h", "SystemModuleLinks", "system module", nullptr},
    {"graphics/device_frame_passes.h", "UIFrameLinks", "UI frame", nullptr},
    {"app/application/world_collation.h", "WorldCollationLinks", nullptr,
     "the frame's collation record rather than a table of links: the modules the application sets once "
     "(world_collation_test checks them) sit beside the frame's own detail levels and lamp tables"},
    {"vehicle/vehicle_engine_sound.h", "VehicleSoundLinks", nullptr,
     "the vehicle world fills it from the loaded sound data and car voices at each of its updates, "
     "so it is empty until a world runs (vehicle_world_sounds_test checks the update's entries)"},
};

// The link tables a header's text defines: each "struct NameLinks" followed by its body (a
// declaration or a name used otherwise is not one).
std::vector<std::string> TablesDefinedIn(const std::string& text)
{
    // The cast matters for both helpers: a plain char may be negative for bytes outside ASCII, and
    // the character functions are undefined for such values. The headers are read as raw bytes, so
    // these can occur.
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const std::string keyword = "struct";
    const std::string suffix = "Links";
    std::vector<std::string> tables;
    // Goes from one occurrence of the keyword to the next. The search resumes one character on, so
    // a continue anywhere in the body cannot skip a later struct or stay on the same one.
    for (size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1))
    {
        size_t i = at + keyword.size();
        // The keyword has to stand alone. Xstruct is refused because a letter comes before it,
        // structure because no space comes after it, and a keyword at the very end of the text
        // because nothing follows.
        if ((at > 0 && isWord(text[at - 1])) || i >= text.size() || !isSpace(text[i]))
            continue;
        while (i < text.size() && isSpace(text[i]))
            ++i;
        // Takes the word after the keyword. For an unnamed struct the brace comes at once, the
        // name is empty, and the length test below drops it.
        const size_t nameStart = i;
        while (i < text.size() && isWord(text[i]))
            ++i;
        const std::string name = text.substr(nameStart, i - nameStart);
        // The length is compared first, so the subtraction after it cannot wrap around. Links
        // itself passes, with nothing in front of the ending; CarLinksView does not, because it
        // only contains the word.
        if (name.size() < suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // The opening brace may stand on the next line, so line breaks are skipped together with
        // blanks.
        while (i < text.size() && isSpace(text[i]))
            ++i;
        // Steps over a list of base classes to whatever ends it. For struct RoadLinks : BaseLinks
        // this arrives at the brace of the body, and the base's name is not taken for a table.
        // Stopping at a semicolon too keeps the search from running into a later struct's body.
        if (i < text.size() && text[i] == ':')
            while (i < text.size() && text[i] != '{' && text[i] != ';')
                ++i;
        // Only a brace at this point makes it a definition. A forward declaration has a semicolon
        // here, and in struct CarLinks links{}; a variable's name comes first.
        if (i < text.size() && text[i] == '{')
            tables.push_back(name);
    }
    return tables;
}

// The headers of the checkout's product folders that define a link table, as "header type".
std::set<std::string> DeclaredInTheSources(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    // Folders directly below the root that hold no game headers. A folder of the same name deeper
    // in the tree is still searched, because the names are compared at the top level only.
    static const std::set<std::string> kNotProduct = {".git",  "wip",     "fuzz",  "bench",
                                                      "tools", "scripts", "cmake", "Testing"};
    std::set<std::string> found;
    // A default-constructed iterator marks the end of the walk. The iterator is kept by name
    // instead of using a range loop, because the body has to ask its depth and tell it not to
    // enter a folder.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    {
        const std::string name = it->path().filename().string();
        if (it->is_directory())
        {
            // A search from the end that may only start at position 0 is a test for a beginning,
            // so build and build-debug are both left out. Without this, copies of headers inside
            // build folders would be found under paths that kDeclaredTables does not know.
            if (it.depth() == 0 && (kNotProduct.count(name) != 0 || name.rfind("build", 0) == 0))
                it.disable_recursion_pending();
            continue;
        }
        // Compares the last two characters. Asking for more than two keeps a file named only .h
        // out and keeps the subtraction from wrapping.
        const bool header = name.size() > 2 && name.compare(name.size() - 2, 2, ".h") == 0;
        // Headers with _test in their names serve the tests, so link tables in them are not the
        // game's. The test applies to the file's name, not to its folders.
        if (!header || name.find("_test") != std::string::npos)
            continue;
        std::ifstream in(it->path());
        // Reads the whole header at once. The extra brackets around the first iterator are needed:
        // without them the line would declare a function.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A header can define several tables, as the car select manager's does, and each gets its
        // own key. The path is written with forward slashes on each system, to match the rows of
        // kDeclaredTables. Two structs of the same name in one header fall together into one key.
        for (const std::string& table : TablesDefinedIn(text))
            found.insert(fs::relative(it->path(), root).generic_string() + " " + table);
    }
    return found;
}

// Runs the header scanner on short texts: bodies on the same and on the next line, a nested
// struct, one with a base, and the uses that must not count. The last case checks that several
// tables come out in the order they are written.
TEST(LinkTableCheck, ATableIsFoundWhereItsBodyIsDefined)
{
    const struct
    {
        // Header text as it could stand in a source file, line breaks included.
        const char* text;
        // The names expected, in the order of the text; an empty list where the text defines no
        // table.
        std::vector<std::string> tables;
    } cases[] = {
        {"struct CarLinks\n{\n    int (*speed)();\n};", {"CarLinks"}},
        {"namespace W\n{\nstruct Links { bool (*ready)(); };\n}", {"Links"}},
        {"struct RoadLinks : BaseLinks\n{\n};", {"RoadLinks"}},
        {"struct CarLinks;\nusing Links = CarLinks;\nconst CarLinks* links;", {}},
        {"struct CarLinks links{};", {}},
        {"struct CarLinksView\n{\n};\nstruct Car\n{\n};", {}},
        {"struct LinksTable {};\nstruct Xstruct Links {};", {}},
        {"struct A {};\nstruct BLinks {};\nstruct CLinks\n{};", {"BLinks", "CLinks"}},
    };
    // The text is added to the message, so a failing case can be recognised without counting rows.
    for (const auto& c : cases)
        EXPECT_EQ(TablesDefinedIn(c.text), c.tables) << c.text;
}

// Compares two sets, the tables the headers define and the rows of kDeclaredTables, in both
// directions. It reads only source text and starts no application, so it runs as a plain test
// without the fixture.
TEST(LinkTableCheck, EveryLinkTableOfTheSourcesIsWalkedOrSaysWhyNot)
{
    // The root is a macro that the build has to define. The test therefore needs the source tree
    // to be present where it runs, not just the built program.
    const std::set<std::string> found = DeclaredInTheSources(DOV_SOURCE_ROOT);
    // A wrong root would give an empty or nearly empty set, and each row would then fail as
    // declared nowhere. Stopping here gives one clear message instead. The bound is a rough floor,
    // not the number of tables.
    ASSERT_GT(found.size(), 40u) << "the sources were not found at " << DOV_SOURCE_ROOT;
    std::set<std::string> listed;
    for (const DeclaredTable& d : kDeclaredTables)
    {
        const std::string key = std::string(d.header) + " " + d.type;
        // insert tells in its second value whether the key was new, so collecting the keys and
        // finding a repeated row is one step.
        EXPECT_TRUE(listed.insert(key).second) << key << " is listed twice";
        // The two comparisons differ only when just one of the pointers is null. A row with both a
        // table and a reason gives false and false, a row with neither gives true and true, and
        // both fail.
        EXPECT_NE(d.walkedAs == nullptr, d.notWalked == nullptr) << key << ": walked, or a reason why not";
        EXPECT_TRUE(found.count(key) != 0) << key << " is declared nowhere now: take it off the list";
    }
    // The other direction: a header gained a table that nobody listed. This is the check that
    // makes a newly written link struct show up.
    for (const std::string& key : found)
        EXPECT_TRUE(listed.count(key) != 0)
            << key << " is a link table the walk does not know: walk it, or say why not";
}

// The global tables are emptied before the application is built, so that what a test before this
// one linked is not taken for the product's own.
class LinkTablesTest : public GameApplicationTest
{
protected:
    void SetUp() override
    {
        // The order matters. Whatever the base class links while it sets up the application has to
        // survive, so the emptying cannot come after it.
        ResetGlobalTables();
        GameApplicationTest::SetUp();
    }
};

// Stand-ins for the check below: a placeholder, two readers, one whose name only starts alike,
// and stand-ins under other names that answer a constant whatever they are asked.
int32_t answerKept = 7;
// Neither value is const, and both can be reached from other source files, so a function that
// returns one has to load it from writable memory. That load is what makes the readers below
// differ from the constant functions in their machine code.
float levelKept = 0.5f;
// Caught by its name: No and a capital. The code test would recognise it too, but the name is
// tried first.
int32_t NoAnswer()
{
    return -1;
}
// A real reader. Its result comes from a variable, so neither its name nor its code marks it as a
// placeholder.
int32_t RealAnswer()
{
    return answerKept;
}
// Guards the name rule: it begins with No as well, but a small letter follows, so it has to count
// as filled. Its result, 7 + 4 = 11, also depends on the variable.
int32_t Notice()
{
    return answerKept + 4;
}
// A reader that returns a float and looks at its argument, so its code has a test and a load that
// no constant form allows.
float RealLevel(int32_t car)
{
    return car >= 0 ? levelKept : -levelKept;
}
// An ordinary name over a fixed answer. Only the code test can find it, and so it is with the four
// functions after it.
bool NeverSeen(int32_t)
{
    return false;
}
// A fixed answer that is not zero, so it is set by a different instruction from the cleared
// register of a false.
bool AlwaysSeen(int32_t)
{
    return true;
}
// Minus one has short encodings of its own among the accepted forms, so it gets a case apart from
// 0 and 1.
int32_t UnknownCount(int32_t)
{
    return -1;
}
// A float other than zero is usually loaded from read-only data, so this exercises the load
// relative to the code together with the collected ranges.
float UnknownDistance(int32_t)
{
    return FLT_MAX;
}
// Returns nothing and does nothing. The code test accepts a bare return too, since a link that
// ignores its call is as good as unset.
void Ignored(int32_t) {}

// A small link table in the manner of the game's: function pointers with defaults, one of them
// null. It has one entry for each way an entry can be judged.
struct Answers
{
    int32_t (*placeholder)() = NoAnswer;
    int32_t (*reader)() = RealAnswer;
    int32_t (*alike)() = Notice;
    // The plain case of an empty entry: all its bytes are zero, so no function is looked up.
    int32_t (*unset)() = nullptr;
    float (*level)(int32_t) = RealLevel;
    bool (*never)(int32_t) = NeverSeen;
    bool (*always)(int32_t) = AlwaysSeen;
    int32_t (*count)(int32_t) = UnknownCount;
    float (*distance)(int32_t) = UnknownDistance;
    void (*ignored)(int32_t) = Ignored;
};

// Takes the judgement apart: first the functions themselves, then EmptyEntries on a table made of
// them, then the name helpers alone. It uses the test program's real symbol table and code, so it
// also shows that reading them works in this build.
TEST(LinkTableCheck, AnEntryPointingAtAPlaceholderCountsAsEmpty)
{
    const Answers answers;
    // -1 + 7 + 11 = 17. Calling through the table shows that the entries hold the functions they
    // are meant to before anything is said about them.
    EXPECT_EQ(answers.placeholder() + answers.reader() + answers.alike(), 17);
    // 0.5 for a car of 0 or more and -0.5 for a negative one add up to exactly zero.
    EXPECT_EQ(answers.level(1) + answers.level(-1), 0.0f);
    // Each part is false when its function gives the fixed answer expected of it, so the whole is
    // false only if all four do.
    EXPECT_EQ(answers.never(1) || !answers.always(1) || answers.count(1) != -1 || answers.distance(1) != FLT_MAX,
              false);
    answers.ignored(1);
    const std::vector<Table> tables = {
        {"answers",
         &answers,
         sizeof(Answers),
         {LINK(Answers, placeholder), LINK(Answers, reader), LINK(Answers, alike), LINK(Answers, unset),
          LINK(Answers, level), LINK(Answers, never), LINK(Answers, always), LINK(Answers, count),
          LINK(Answers, distance), LINK(Answers, ignored)}}};
    // Seven of the ten entries are empty: one by its name, one by its null, five by their code.
    // The reader, the one with the similar name and the level are absent because they read a
    // variable. The list is complete, so Gaps adds no failure of its own.
    EXPECT_EQ(EmptyEntries(tables),
              (std::set<std::string>{"answers.placeholder", "answers.unset", "answers.never", "answers.always",
                                     "answers.count", "answers.distance", "answers.ignored"}));
    // The game's own readers are found by their names, those in a file's own namespace too.
    EXPECT_EQ(ProgramFunctions().PlainName(reinterpret_cast<uintptr_t>(RoadWorld::DefaultLinks().language)),
              "RealLanguage");

    // Names as the demangler writes them, with the part that should be left of each.
    struct Case
    {
        const char* demangled;
        const char* plain;
    } cases[] = {
        {"(anonymous namespace)::NoSpeechTable(unsigned int, unsigned int&)", "NoSpeechTable"},
        {"RoadblockWorld::DefaultLinks()::{lambda()#1}::_FUN()", "_FUN"},
        {"Vehicle::Wheels<4>::NoLoad(std::pair<int, int>) const", "NoLoad"},
        {"NoOperation", "NoOperation"},
    };
    // Covers an unnamed namespace, a lambda's own function, a const member with template arguments
    // in its class and in its parameters, and a name with nothing to cut.
    for (const Case& c : cases)
        EXPECT_EQ(FunctionNames::PlainOf(c.demangled), c.plain) << c.demangled;
    // The rule turns on the third letter: S is a capital, while the t of NotCrashed and the n of
    // None are not. No has no third letter at all, and RealAnswer begins differently.
    EXPECT_TRUE(FunctionNames::IsPlaceholder("NoSpeechTable"));
    EXPECT_FALSE(FunctionNames::IsPlaceholder("NotCrashed"));
    EXPECT_FALSE(FunctionNames::IsPlaceholder("None"));
    EXPECT_FALSE(FunctionNames::IsPlaceholder("No"));
    EXPECT_FALSE(FunctionNames::IsPlaceholder("RealAnswer"));
}

// A table whose list here leaves out an entry: the padding before a wider entry and at the
// end is no gap, a left-out entry is, wherever it lies.
struct Padded
{
    // With 8-byte pointers the offsets are flag 0, first 8, count 16, small 20, last 24 and tail
    // 32, and the size is 40. So there is padding after flag, after small and after tail, and none
    // between the others.
    uint8_t flag;
    void* first;
    int32_t count;
    uint8_t small;
    void* last;
    uint16_t tail;
};
// Leaves each entry out in turn and looks at the gap that Gaps names. The complete list comes
// first, to show that padding alone is not reported.
TEST(LinkTableCheck, AnEntryLeftOutOfTheListIsFoundPaddingIsNot)
{
    const Padded padded{};
    const auto gaps = [&](std::vector<Entry> entries) {
        return Gaps(Table{"padded", &padded, sizeof(Padded), std::move(entries)});
    };
    // Whether an entry is a link or a value makes no difference here, since Gaps reads only names,
    // offsets, sizes and alignments.
    const std::vector<Entry> whole = {VALUE(Padded, flag),  LINK(Padded, first), VALUE(Padded, count),
                                      VALUE(Padded, small), LINK(Padded, last),  VALUE(Padded, tail)};
    // Checked by hand: first is expected at 1 rounded up to 8, last at 21 rounded up to 24, and
    // the end is 34 rounded up to 40. All three agree with the layout.
    EXPECT_EQ(gaps(whole), std::vector<std::string>{}) << "padding after flag, small and tail";
    struct Case
    {
        // The name of the entry to drop from the complete list.
        const char* leftOut;
        // What Gaps has to say then. The gap is named after the next entry that is still listed,
        // or at the end if none follows.
        std::vector<std::string> gaps;
    } cases[] = {
        {"flag", {"before first"}},
        {"first", {"before count"}},
        {"count", {"before small"}},
        // The one byte lies where the padding before the pointer would be.
        {"small", {}},
        {"last", {"before tail"}},
        {"tail", {"at the end"}},
    };
    // Each case builds its own shorter list, so the cases do not affect one another.
    for (const Case& c : cases)
    {
        std::vector<Entry> entries;
        // Compared as text, because the names are separate string literals and equal spelling does
        // not promise equal pointers.
        for (const Entry& e : whole)
            if (std::strcmp(e.name, c.leftOut) != 0)
                entries.push_back(e);
        EXPECT_EQ(gaps(entries), c.gaps) << c.leftOut << " left out";
    }
}

// Feeds code bytes to the recogniser directly, so the forms are checked whatever code this build
// happens to contain. The refused cases matter as much as the accepted ones: a real reader taken
// for a constant would be reported as an empty entry.
TEST(LinkTableCheck, ACodeThatOnlyReturnsAConstantIsAStandIn)
{
    // Code bytes as the compiler writes them; the read-only data lies at 0x1000..0x1fff of a
    // made-up address space in which the code starts at 0x800.
    struct Case
    {
        // The bytes of one whole function. Their number is passed on as the function's size, so a
        // byte too many or too few is part of the case.
        std::vector<uint8_t> code;
        // Whether the recogniser should call it a constant answer.
        bool constant;
        const char* what;
    } cases[] = {
        {{0xc3}, true, "a return alone"},
        {{0x31, 0xc0, 0xc3}, true, "false, 0"},
        {{0xf3, 0x0f, 0x1e, 0xfa, 0x31, 0xc0, 0xc3}, true, "false behind a branch-target mark"},
        {{0xb8, 0x01, 0x00, 0x00, 0x00, 0xc3}, true, "true"},
        {{0x83, 0xc8, 0xff, 0xc3}, true, "-1"},
        {{0x48, 0xc7, 0xc0, 0xff, 0xff, 0xff, 0xff, 0xc3}, true, "-1 in 64 bits"},
        {{0x66, 0x0f, 0xef, 0xc0, 0xc3}, true, "0.0f"},
        {{0xf3, 0x0f, 0x10, 0x05, 0xf8, 0x07, 0x00, 0x00, 0xc3}, true, "a float of read-only data (0x1000)"},
        {{0xf3, 0x0f, 0x10, 0x05, 0xf8, 0x17, 0x00, 0x00, 0xc3}, false, "a float of writable data (0x2000)"},
        {{0x0f, 0xb6, 0x05, 0xf9, 0x07, 0x00, 0x00, 0xc3}, false, "a byte read from memory"},
        {{0x89, 0xf8, 0xc3}, false, "the argument handed back"},
        {{0x31, 0xc0, 0x85, 0xff, 0x0f, 0x9f, 0xc0, 0xc3}, false, "a test of the argument"},
        {{0xb8, 0x01, 0x00, 0x00, 0x00}, false, "no return"},
        {{0x31, 0xc0, 0xc3, 0xc3}, false, "code past the return"},
        {{0x55, 0x48, 0x89, 0xe5, 0x89, 0x7d, 0xfc, 0x48, 0x89, 0x75, 0xf0, 0xb8, 0xff, 0xff, 0xff, 0xff, 0x5d, 0xc3},
         true, "-1 in a frame the two arguments are stored into"},
        {{0x55, 0x48, 0x89, 0xe5, 0x89, 0xf8, 0x88, 0x45, 0xfc, 0x90, 0x5d, 0xc3}, true, "nothing, a byte argument stored"},
        {{0x55, 0x48, 0x89, 0xe5, 0xf3, 0x0f, 0x11, 0x45, 0xfc, 0xf3, 0x0f, 0x10, 0x05, 0xef, 0x07, 0x00, 0x00, 0x5d,
          0xc3},
         true, "a float of read-only data in a frame"},
        {{0x55, 0x48, 0x89, 0xe5, 0x89, 0xf8, 0x5d, 0xc3}, false, "the argument handed back in a frame"},
        {{0x55, 0x48, 0x89, 0xe5, 0x89, 0x7d, 0xfc, 0x8b, 0x45, 0xfc, 0x5d, 0xc3}, false, "the stored argument read back"},
        {{0x55, 0x48, 0x89, 0xe5, 0x31, 0xc0, 0xc3}, false, "a frame never popped"},
        {{}, false, "no code"},
    };
    // The end is exclusive: 0x1fff is read-only and 0x2000 is not. The two float cases of the
    // table sit right at these borders, one at 0x1000 and one at 0x2000.
    const auto readOnly = [](uintptr_t a) { return a >= 0x1000 && a < 0x2000; };
    for (const Case& c : cases)
    {
        // The bytes at 0x800 of the made-up space: the displacement is taken from there.
        std::vector<uint8_t> space(0x800 + c.code.size() + 1);
        // Only the code is placed in the buffer; the read-only range beyond it has no memory
        // behind it. That is enough, because the recogniser only asks where an address lies and
        // does not load from it. The spare byte keeps the code's start inside the buffer even for
        // the case with no code.
        std::copy(c.code.begin(), c.code.end(), space.begin() + 0x800);
        // The buffer's real address, which stands for address 0 of the made-up space. The
        // recogniser works out real addresses, and taking this away turns them back: the buffer's
        // start + 0x1000 becomes 0x1000 again.
        const uintptr_t shift = reinterpret_cast<uintptr_t>(space.data());
        EXPECT_EQ(FunctionNames::AnswersAConstant(space.data() + 0x800, c.code.size(),
                                                  [&](uintptr_t a) { return readOnly(a - shift); }),
                  c.constant)
            << c.what;
    }
}

// The main check. It initialises the application as the game does, collects the tables from the
// three functions above and compares the empty entries with the known list. It fails in both
// directions, so that list has to be kept exact.
TEST_F(LinkTablesTest, EveryEntryIsFilledByTheApplicationsInitialise)
{
    Initialise();
    // The tables hold pointers into the application, the globals and the camera, so they are
    // gathered only after the initialise and used while the application is still there.
    std::vector<Table> tables = Tables(app->gameLogic);
    // The list returned by the call lives until the loop is over, so its tables can be moved out
    // of it instead of being copied with all their entries.
    for (Table& t : AppTables(*app))
        tables.push_back(std::move(t));
    for (Table& t : ReaderTables(*app))
        tables.push_back(std::move(t));
    // Kept as strings, so the names are compared by their text and not by the address of the
    // literal.
    std::set<std::string> walked;
    for (const Table& t : tables)
        walked.insert(t.name);
    // Catches a row that claims a table the walk does not hold, for instance after one was
    // renamed. Rows without a table name are satisfied at once; the null name is then never put
    // into the message, because that is only built after a failure.
    for (const DeclaredTable& d : kDeclaredTables)
        EXPECT_TRUE(d.walkedAs == nullptr || walked.count(d.walkedAs) != 0)
            << d.type << " of " << d.header << ": no table \"" << d.walkedAs << "\" is walked";
    // This call also adds failures for gaps in the lists, before the entries themselves are
    // compared.
    const std::set<std::string> empty = EmptyEntries(tables);
    // An empty entry that is not on the list: something the initialise used to fill no longer is,
    // or a new entry has no owner yet.
    for (const std::string& name : empty)
        EXPECT_TRUE(kAwaitingOwner.count(name) != 0) << name << " is empty after the application's initialise";
    // The opposite case, an entry on the list that is now filled. It also catches a listed name
    // that is spelled wrongly or whose entry has been removed, since such a name is never found
    // empty.
    for (const std::string& name : kAwaitingOwner)
        EXPECT_TRUE(empty.count(name) != 0) << name << " is filled now: take it off the awaiting list";
}
} // namespace link_table_tests

namespace link_table_tests
{
// What the view model set, the triggers and the authored camera's take player are handed in the
// running game is their owners': the UI managers' road map the map elements draw, the game
// window's close request, the vehicle world's own handle and the camera module's links.
TEST_F(LinkTablesTest, TheViewModelSetTheTriggersAndTheTakePlayerHoldTheirOwnersValues)
{
    // Goes beyond the walk, which only sees that an entry is not empty: here the values themselves
    // are compared with the objects they should come from.
    Initialise();
    DovViewModels::ViewModelSet& set = app->gameLogic.GetViewModelSet();
    // Compares addresses, so a road map that is merely equal would not do. The set's table and the
    // map screen each hold a pointer of their own, and both have to lead to the one object.
    EXPECT_EQ(set.Links().roadMap, &GetUIRoadMapData());
    EXPECT_EQ(set.map.roadMap, &GetUIRoadMapData())
        << "the map screen marks the road map the map elements draw";
    // Asserted, because the next lines call through the pointer.
    ASSERT_NE(set.Links().windowClosing, nullptr);
    // Asked once before the request and once after it. Without the first answer, a link that says
    // true all the time would pass; with both, it has to follow the window's state. The table's
    // own context is handed back to the function, as a caller in the game has to do.
    EXPECT_FALSE(set.Links().windowClosing(set.Links().context));
    RequestClose();
    EXPECT_TRUE(set.Links().windowClosing(set.Links().context)) << "the player closed the window";
    // The triggers have to watch the flags inside the application's own handle. A pointer to a
    // copy would keep its first value when the handle's flags change.
    EXPECT_EQ(app->trigger.links.vehicleWorldFlags, &app->vehicleWorldHandle.flags);
    // The authored camera's take player got the library's memory with the camera's links, and
    // runs the take library.
    const TakCameraPlayer& takes = app->camera.playerCamera.tak.player;
    // The memory and the running state are checked together: the link shows that the player was
    // handed its memory, the state that it got started.
    EXPECT_NE(takes.links.libraryMemory, nullptr);
    EXPECT_TRUE(takes.IsRunning());
    // The cutscenes pointer is passed down from the player camera to the avatars of the take
    // player, two levels below. Comparing the two ends shows that it arrived unchanged.
    EXPECT_EQ(takes.avatars.links.cutscenes, app->camera.playerCamera.links.cutscenes);
}
} // namespace link_table_tests
