#pragma once
// The game-logic data of the test world: the game-mode definitions the mode manager acquires,
// the table of challenge instances with one race and one pursuit, and their challenge
// definitions, each in the bundle the game loads it from.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
// The game modes' paint map over the district: every tile painted kOpenRoadPaint, whose import
// entry names the open-road zone (a record of the gameplay bundle under that zone's number), so
// the cars' listener hears the open road through the map and the roads find no surface where a
// placement is refused. Values 0 and 1 are the render interface's paint entries of the effects'
// two materials, which are no surface paint: the road takes the next value, and import entries 0
// and 1, which no tile is painted with, name the zone too (an entry must name a loaded resource).
constexpr uint32_t kGameModePaintMapNumber = 224676;
constexpr uint8_t kOpenRoadPaint = 2;
constexpr char kGameModeZoneName[] = "GameModeZoneOpenRoad";

// The events, by challenge number: the sprint race, the pursuit and the circuit race.
constexpr int32_t kRaceChallenge = 1101;
constexpr int32_t kPursuitChallenge = 1102;
constexpr int32_t kCircuitChallenge = 1103;
// Their definitions' resource numbers in the definitions bundle.
constexpr uint32_t kRaceDefinitionNumber = 412101;
constexpr uint32_t kPursuitDefinitionNumber = 412102;
constexpr uint32_t kCircuitDefinitionNumber = 412103;
// The game modes they play: a race (both races), and a pursuit of one racer by one cop.
constexpr uint32_t kRaceModeId = 256262;
constexpr uint32_t kPursuitModeId = 590984;
// The race's route: the checkpoint ids in order, the first the start and the last the finish,
// and the road each lies on. Each is a sphere trigger on the road ahead of the grid, which faces
// -z (the district's wall lies behind it).
constexpr uint32_t kRaceCheckpointCount = 4;
constexpr uint32_t kRaceCheckpoints[kRaceCheckpointCount] = {30, 31, 32, 33};
constexpr float kRaceCheckpointZ[kRaceCheckpointCount] = {20.0f, -30.0f, -85.0f, -140.0f};
constexpr float kRaceCheckpointX = 12.0f;
constexpr float kRaceCheckpointRadius = 14.0f;
// The triggers' kind.
constexpr uint8_t kCheckpointTriggerKind = 3;
constexpr uint32_t kRaceRoad = 7001;
// The middle of the grid's road, which runs down x = 12 from the wall onto the loop.
constexpr float kRaceRoadX = 12.0f;
// The race's road, a timed road along the checkpoints: one lane of spline points at x = 12 from
// z = 28 down to z = -142 every 5 m, each 6 m either side, the tangent -z; the road's name; and its
// two end triggers, boxes across the road whose third axis points away from it, the start's round
// the grid and the far one between the third checkpoint and the finish.
constexpr uint32_t kRaceLane = 7101;
constexpr uint32_t kRaceRoadName = 0x524F4144;
constexpr uint32_t kRaceRoadPointCount = 35;
constexpr float kRaceRoadStartZ = 28.0f;
constexpr float kRaceRoadPointSpacing = 5.0f;
constexpr float kRaceRoadRadius = 6.0f;
constexpr int8_t kRaceRoadBand[4] = {-5, 5, -5, 5};
constexpr uint32_t kRaceRoadEndTriggers[2] = {40, 41};
constexpr float kRaceRoadEndZ[2] = {21.0f, -115.0f};
// The boxes' full sides: across the road, up, along it.
constexpr float kRaceRoadEndSize[3] = {16.0f, 8.0f, 6.0f};
// The east road, which the loop joins past its first bend: a plain road (neither timed nor a
// shortcut), one lane of spline points at z = -450 from x = 132 to x = 262 every 10 m, as wide as
// the race's road, the tangent +x. A racer that comes onto it from the race's road hears the road
// speech of a new road.
constexpr uint32_t kLoopEastRoad = 7002;
constexpr uint32_t kLoopEastLane = 7102;
constexpr uint32_t kLoopEastRoadName = 0x45415354;
constexpr uint32_t kLoopEastRoadPointCount = 14;
constexpr float kLoopEastRoadZ = -450.0f;
constexpr float kLoopEastRoadStartX = 132.0f;
constexpr float kLoopEastRoadPointSpacing = 10.0f;
// The grid: two abreast facing -z, slot g at (10 + 4 (g mod 2), 0.5, 20 + 8 floor(g / 2)), the
// second row one car length and a gap behind the first; the countdown in seconds.
constexpr float kGridX = 10.0f;
constexpr float kGridSpacing = 4.0f;
constexpr float kGridZ = 20.0f;
constexpr float kGridRowSpacing = 8.0f;
constexpr uint32_t kRaceCountdown = 1;
// The AI racers the race adds beside the player.
constexpr uint32_t kRaceAIRacers = 3;
// The race's medal times (gold, silver, bronze), in seconds, and the finishing bounties. The
// first is also the race's time limit: a player still racing then finishes where it is.
constexpr float kRaceMedalTimes[3] = {20.0f, 25.0f, 30.0f};
constexpr uint32_t kRaceBounties[2] = {5000, 2500};

// The circuit race: from the sprint's grid down the grid's road onto the district's loop
// (race_loop.h) and two laps of it, 2185.5 m a lap. Each checkpoint is a sphere trigger as the
// sprint's are: the start line 10 m ahead of the grid, on the grid's road; then each lap's three,
// on the loop: one on the south straight (z = -450), one on the east straight (x = 470) and the
// line 20 m down the loop from its start, about 630, 690 and 865 m apart along the loop, so that
// every leg between two is shorter one way round than the other. The checkpoint ids in order: the
// start, the first lap's three (its last the line), the second lap's, the last of them the finish.
// A lap's pass of a place is a trigger of its own, since a route names each checkpoint once.
constexpr uint32_t kCircuitLaps = 2;
constexpr uint32_t kCircuitLapCheckpoints = 3;
constexpr float kCircuitStartPlace[2] = {12.0f, 10.0f};
constexpr float kCircuitLapCheckpointPlaces[kCircuitLapCheckpoints][2] = {
    {200.0f, -450.0f}, {470.0f, 50.0f}, {12.0f, -70.0f}};
constexpr uint32_t kCircuitCheckpointCount = kCircuitLaps * kCircuitLapCheckpoints + 1;
constexpr uint32_t kCircuitCheckpoints[kCircuitCheckpointCount] = {60, 61, 62, 63, 64, 65, 66};
// Its AI racers, and the speed each is sent racing at (mph): one the loop's tightest bend (100 m)
// takes with room to spare (24.6 m/s: 6 m/s^2 across it).
constexpr uint32_t kCircuitAIRacers = 3;
constexpr float kCircuitAISpeedMph = 55.0f;
// Its medal times (gold, silver, bronze), in seconds; the first is its time limit, about 1.3
// times the slowest AI racer's two laps. Its bounties are the sprint's.
constexpr float kCircuitMedalTimes[3] = {237.0f, 250.0f, 265.0f};
// The pursuit's medal busts and the cars of the events.
constexpr uint32_t kPursuitMedalBusts[3] = {1, 1, 1};
// The pursuit: the racer (the event's AI racer, grid slot 0) starts in the race's lane 45 m ahead
// of the cop (slot 1), both facing down the grid's road; the cop stands far enough down it from
// the road graph's top (z = 30) that the helicopter its call places 50 m behind it along the road
// has road there.
constexpr float kPursuitRacerZ = -75.0f;
constexpr float kPursuitCopZ = -30.0f;
constexpr float kPursuitEscapeSeconds = 45.0f;
// After a bust's sequence the pursuit goes on this long before it ends.
constexpr float kPursuitBustHoldSeconds = 1.0f;
// The pursuit rules' tuning record and its values: the pursuit radius, the spotting time and
// range, the reacquire range and time, the escape time, the bust speed, the countdown a cop's
// touch starts, and the bust radius.
constexpr uint32_t kPursuitRulesRecord = 204583;
constexpr int32_t kPursuitRadius = 120;
constexpr float kPursuitSpottingSeconds = 0.5f;
constexpr float kPursuitSpottingRange = 60.0f;
constexpr float kPursuitReacquireRange = 80.0f;
constexpr float kPursuitReacquireSeconds = 1.0f;
constexpr float kPursuitCooldownSeconds = 10.0f;
constexpr float kPursuitBustSpeed = 3.0f;
constexpr float kPursuitContactSeconds = 1.0f;
constexpr float kPursuitBustRadius = 10.0f;
// The nitrous tunings, one record each for racers and cops, offline and online, all alike: the
// reserve drains at 50 points a second while boosting, a boost starts from 10 points at any speed
// and lasts at least half a second, at full strength from its start; a racer earns 20 points a
// second above 20 mph and nothing else.
constexpr uint32_t kNitrousTuningRecords[4] = {411153, 591010, 256762, 591011};
constexpr float kNitrousDrainRate = 50.0f;
constexpr float kNitrousMinimumReserve = 10.0f;
constexpr float kNitrousMinimumSpeedMph = 0.0f;
constexpr float kNitrousMinimumBoostSeconds = 0.5f;
constexpr float kNitrousEarnSpeedMph = 20.0f;
constexpr float kNitrousEarnRate = 20.0f;
// The bust-and-wreck sequence set the pursuit's script loads at its start (in the gameplay
// bundle): every list of it names the one bust sequence.
constexpr uint32_t kBustSequenceSetNumber = 590110;
constexpr uint32_t kBustSequenceId = 590111;
// The bust sequence's feedback group, loaded by the pursuit's script, in the language's folder:
// the sequence, one track of two steps (a message each, shown for its time from its start), and
// the sequence's own display time, after which it ends whatever its steps do.
constexpr uint32_t kBustFeedbackGroup = 590114;
constexpr char kBustFeedbackGroupBundle[] = "EN_US/FEEDBACKGROUPS/590114.BNDL";
constexpr uint32_t kBustStepIds[2] = {590112, 590113};
constexpr float kBustStepStarts[2] = {0.0f, 0.5f};
constexpr float kBustStepSeconds = 0.5f;
// A second track plays the bust's cutscene from the sequence's start: one message whose path
// record names the scene (the message runs on the simulation clock, so it lasts as long as the
// scene). The sequence lasts as long as the scene.
constexpr uint32_t kBustCutsceneMessageId = 590116;
constexpr float kBustSequenceSeconds = 8.0f;
// The player may skip the whole sequence (its skippable time is its length) once the world about
// the bust, this far round it, is streamed in (its skip area value).
constexpr float kBustSkippableSeconds = kBustSequenceSeconds;
constexpr float kBustSkipAreaMetres = 20.0f;
// The bust's cutscene (a cutscene data resource, in the same bundle, since a handle can name only
// a resource its own load brings): one actor, a camera (kind 1) on its path, placed in the world
// relative to where the bust began and the busted car's heading (placement 1), for as long as the
// sequence. It names no authored camera. The record: the duration at byte 52, the actor count at
// 60, the arrays of the actors' path handles (68), kinds (72) and models (76) behind the 96-byte
// head, the placement at 84.
constexpr char kBustCutsceneName[] = "BustCutscene";
constexpr uint32_t kCutsceneDataType = 0x211;
constexpr float kBustCutsceneSeconds = kBustSequenceSeconds;
constexpr uint32_t kBustCutsceneCameraKind = 1;
constexpr uint32_t kBustCutscenePlacement = 1;
constexpr uint32_t kBustCutsceneHeadBytes = 96;
// The camera's path (a path animation resource): three points in the bust's frame (x to the
// car's right, y up, z ahead), from behind and to the left of the car round its right side to
// ahead of it, climbing; no tracks, so it moves evenly along its length over the scene.
constexpr char kBustCutscenePathName[] = "BustCutsceneCameraPath";
constexpr uint32_t kPathAnimationType = 177;
constexpr float kBustCameraPoints[3][3] = {{-8.0f, 4.0f, -14.0f}, {10.0f, 5.0f, 0.0f}, {-4.0f, 7.0f, 16.0f}};
// While the cutscene's message is shown its camera shot puts the player camera's bound view on
// the cutscene's camera (at the camera actor, no eye offset), aimed from its first frame at the
// screen's middle through the busted car as it moves. The shot's camera data record: the aim
// block's address at byte 36 (the block at 64: aim x and y, the aim-at-start byte), the eye
// offset at 44, no zoom block; the message names the two bound paths in its first two take names.
constexpr char kBustCameraDataName[] = "BustCutsceneCameraData";
constexpr uint32_t kBustCameraDataBytes = 80;
constexpr uint32_t kBustCameraAimAt = 64;
constexpr char kBustCameraPositionPath[] = "Cutscene.Camera[1].Transform";
constexpr char kBustCameraTargetPath[] = "Bust.TransformSpeederMovement";
// The notices of an online race, loaded while one runs, in the language's folder: the message
// that a player has left (game logic posts it to the "Notifications" queue by this id), shown for
// its time.
constexpr uint32_t kNotificationsFeedbackGroup = 590115;
constexpr char kNotificationsFeedbackGroupBundle[] = "EN_US/FEEDBACKGROUPS/590115.BNDL";
constexpr uint32_t kPlayerLeftMessage = 436795;
constexpr float kPlayerLeftSeconds = 3.0f;
// The friends' notices, loaded for the whole game once it starts: a friend request has come, a
// game invite has come, a friend was added (the friends screens post them to the
// "Notifications" queue by these ids, the request's only while this group is loaded).
constexpr uint32_t kFriendsFeedbackGroup = 299332;
constexpr char kFriendsFeedbackGroupBundle[] = "EN_US/FEEDBACKGROUPS/299332.BNDL";
constexpr uint32_t kFriendRequestMessage = 299125;
constexpr uint32_t kGameInviteMessage = 299291;
constexpr uint32_t kFriendAddedMessage = 299292;
constexpr float kFriendNoticeSeconds = 4.0f;
// Text ids of the events' names.
constexpr uint32_t kRaceName = 0x52414345;
constexpr uint32_t kPursuitName = 0x50555253;
constexpr uint32_t kCircuitName = 0x43495243;
// The game modes' lobby limits: a race has no cops and two racers (its grid's two places), a
// pursuit one to four of each; the seconds the players of a public and of a private lobby have to
// choose their cars (the test world has no car-select screen, so a public lobby's is short).
constexpr int32_t kRaceTeamLimits[4] = {0, 0, 2, 2}; // MinCops, MaxCops, MinRacers, MaxRacers
constexpr int32_t kPursuitTeamLimits[4] = {1, 4, 1, 4};
constexpr uint32_t kPublicCarChoiceSeconds = 5;
constexpr uint32_t kPrivateCarChoiceSeconds = 60;
// The online playlists, in the mode manager's view record (251318): the races (the race event)
// and the pursuits (the pursuit event), each for up to eight players and named by its event's name.
constexpr uint32_t kPlaylistList = 251318;
constexpr uint32_t kRacePlaylist = 7;
constexpr uint32_t kPursuitPlaylist = 8;
constexpr uint32_t kPlaylistMaxPlayers = 8;

// The challenge definitions as their bundle holds them (text).
std::string RaceDefinitionText();
std::string CircuitDefinitionText();
std::string PursuitDefinitionText();

// The challenge scripts: the primitives of both events, run by the game's script host as the
// master script of that number. They travel in the world's one script bundle (flow_data.h).
constexpr uint32_t kChallengeScriptNumber = 412201;
std::string ChallengeScriptText();

// GAMELOGIC/GAMEPLAY.BNDL (the two game-mode lists and the definitions they name, the lobby
// settings records those name, the playlist list and the nitrous tunings),
// GAMELOGIC/CHALLENGEINSTANCES.BNDL, GAMELOGIC/CHALLENGEDEFINITIONS.BNDL, the world's triggers
// (TRIGGERS.BNDL), the road data (GAMELOGIC/ROADDATA.BNDL) and the world's one script bundle (GAMELOGIC/LUA.BNDL: the flow's scripts and
// the challenge primitives).
std::vector<Bundle> BuildGameLogicDataSet();
// The bundles under `folder`; false, with the reason, when one cannot be written.
bool WriteGameLogicData(const std::string& folder, std::string* error);
} // namespace WorldData
