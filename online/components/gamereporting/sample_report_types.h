/*
 * Declares, through macros, families of plain data classes that all derive straight from Tdf, one
 * namespace per family. A tag table feeds constants, the constants feed member lists, and a class
 * macro turns each list into a type with its own TDF id. Inside a family the leaf classes come
 * first, then the map aliases over them, and last the Report that holds those maps, because each
 * step names the one before. Families reuse class names such as PlayerReport and alias names such
 * as PlayerReportMap, so a shared member list picks up the types of whichever namespace expands
 * it.
 */
#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"

// The report classes of the service's sample report configurations and of a second title's:
// nothing in the game builds, sends or reads them. They are registered at start-up (all but
// SampleBase::Report, which the components' start-up table registers) so that a payload naming
// their TDF id decodes. Only the class names and TDF ids are the service's; the member names
// and tags below are our own choice.
namespace Fenra::GameReporting
{
// Our tags, one per member name, shared by every class that has a member of that name.
#define FENRA_SAMPLE_REPORT_TAGS(T) \
    T(Accuracy, 0x8638F500u) /* ACCU */ \
    T(Assists, 0x873CE900u) /* ASSI */ \
    T(AthleteId, 0x874A2C00u) /* ATHL */ \
    T(AthleteReports, 0x874A2100u) /* ATHA */ \
    T(Blocks, 0x8ACBE300u) /* BLOC */ \
    T(CaptureLimit, 0x8E1C3400u) /* CAPT */ \
    T(Captures, 0x8E1C2100u) /* CAPA */ \
    T(ClubReports, 0x8ECD6200u) /* CLUB */ \
    T(Completions, 0x8EFB7000u) /* COMP */ \
    T(CustomData, 0x8F5CF400u) /* CUST */ \
    T(Deaths, 0x92587400u) /* DEAT */ \
    T(Defeats, 0x9259A500u) /* DEFE */ \
    T(DefensiveAthleteReports, 0x9259A100u) /* DEFA */ \
    T(DefensiveStats, 0x9259A200u) /* DEFB */ \
    T(Disconnected, 0x929CE300u) /* DISC */ \
    T(Duration, 0x935CA100u) /* DURA */ \
    T(Finished, 0x9A9BA900u) /* FINI */ \
    T(Fouls, 0x9AFD6C00u) /* FOUL */ \
    T(Fumbles, 0x9B5B6200u) /* FUMB */ \
    T(GameAttributes, 0x9E1B6500u) /* GAME */ \
    T(GameTime, 0x9E1B6100u) /* GAMA */ \
    T(Goals, 0x9EF86C00u) /* GOAL */ \
    T(GoalsAgainst, 0x9EF86100u) /* GOAA */ \
    T(Hits, 0xA29D3300u) /* HITS */ \
    T(Interceptions, 0xA6ED2500u) /* INTE */ \
    T(Kills, 0xAE9B2C00u) /* KILL */ \
    T(Laps, 0xB21C3300u) /* LAPS */ \
    T(Losses, 0xB2FCF300u) /* LOSS */ \
    T(MapName, 0xB61C2E00u) /* MAPN */ \
    T(Misses, 0xB69CF300u) /* MISS */ \
    T(Mode, 0xB6F92500u) /* MODE */ \
    T(ModeName, 0xB6F92100u) /* MODA */ \
    T(Name, 0xBA1B6500u) /* NAME */ \
    T(OffensiveAthleteReports, 0xBE69A500u) /* OFFE */ \
    T(OffensiveAthletes, 0xBE69A100u) /* OFFA */ \
    T(OffensiveStats, 0xBE69A200u) /* OFFB */ \
    T(PassYards, 0xC21CF300u) /* PASS */ \
    T(Periods, 0xC25CA900u) /* PERI */ \
    T(Place, 0xC2C86300u) /* PLAC */ \
    T(PlayerReports, 0xC2C87900u) /* PLAY */ \
    T(Points, 0xC2FA6E00u) /* POIN */ \
    T(Quarters, 0xC7587200u) /* QUAR */ \
    T(Rank, 0xCA1BAB00u) /* RANK */ \
    T(Rating, 0xCA1D2900u) /* RATI */ \
    T(Receptions, 0xCA58E500u) /* RECE */ \
    T(Returns, 0xCA5D3500u) /* RETU */ \
    T(Rounds, 0xCAFD6E00u) /* ROUN */ \
    T(RushYards, 0xCB5CE800u) /* RUSH */ \
    T(Sacks, 0xCE18EB00u) /* SACK */ \
    T(Score, 0xCE3BF200u) /* SCOR */ \
    T(Shots, 0xCE8BF400u) /* SHOT */ \
    T(ShotsAgainst, 0xCE8BE100u) /* SHOA */ \
    T(Stops, 0xCF4BF000u) /* STOP */ \
    T(Tackles, 0xD218EB00u) /* TACK */ \
    T(Team, 0xD2586D00u) /* TEAM */ \
    T(Ties, 0xD2997300u) /* TIES */ \
    T(TimeMs, 0xD29B6500u) /* TIME */ \
    T(Touchdowns, 0xD2FD6300u) /* TOUC */ \
    T(Track, 0xD3286300u) /* TRAC */ \
    T(Victories, 0xDA98F400u) /* VICT */ \
    T(Weapons, 0xDE587000u) /* WEAP */ \
    T(Winner, 0xDE9BAE00u) /* WINN */ \
    T(Winners, 0xDE9BA100u) /* WINA */ \
    T(Wins, 0xDE9BB300u) /* WINS */
// Makes one constant per table row, so T(Hits, ...) becomes kSampleTagHits. A value packs the four
// letters beside it into the upper 24 bits, six bits each, as the character code minus 0x20, and
// leaves the low byte zero. HITS gives 40, 41, 52 and 51, which pack to 0xA29D33 and so to
// 0xA29D3300. A new tag has to be worked out the same way, as nothing here checks the value
// against the letters in its comment.
#define FENRA_SAMPLE_REPORT_TAG_CONSTANT(Name, Value) constexpr uint32_t kSampleTag##Name = Value;
// Names that begin with the same four letters need different tags, so one of them changes its last
// letter: CaptureLimit has CAPT and Captures has CAPA, Mode has MODE and ModeName has MODA. The
// table is sorted by member name, but every member list below runs in ascending tag order, which
// is not always the same: ModeName (0xB6F92100) stands before Mode (0xB6F92500). Place a new
// member by its tag value, not by its name.
FENRA_SAMPLE_REPORT_TAGS(FENRA_SAMPLE_REPORT_TAG_CONSTANT)
#undef FENRA_SAMPLE_REPORT_TAG_CONSTANT

// A class of a family, registered (or not) by its TDF id.
#define FENRA_SAMPLE_REPORT_CLASS(Family, Class, TdfIdValue, MEMBERS) \
    class Class : public Tdf \
    { \
        FENRA_TDF_CLASS(Class, "Fenra::GameReporting::" #Family "::" #Class, MEMBERS) \
        FENRA_TDF_REGISTERED(Class, TdfIdValue) \
    };

// Member lists that several classes share; each names its types in the class's own family.
#define FENRA_SAMPLE_ASSISTS_GOALS_MEMBERS(M) \
    M(kSampleTagAssists, uint16_t, Assists, uint16_t(0)) \
    M(kSampleTagGoals, uint16_t, Goals, uint16_t(0))
#define FENRA_SAMPLE_CLUBREPORTS_OFFENSIVEATHLETES_PLAYERREPORTS_MEMBERS(M) \
    M(kSampleTagClubReports, ClubReportMap, ClubReports) \
    M(kSampleTagOffensiveAthletes, OffensiveAthleteMap, OffensiveAthletes) \
    M(kSampleTagPlayerReports, PlayerReportMap, PlayerReports)
#define FENRA_SAMPLE_DURATION_MODE_MEMBERS(M) \
    M(kSampleTagDuration, int32_t, Duration, 0) \
    M(kSampleTagMode, int32_t, Mode, 0)
#define FENRA_SAMPLE_GAMEATTRIBUTES_PLAYERREPORTS_MEMBERS(M) \
    M(kSampleTagGameAttributes, GameAttributes, GameAttributes) \
    M(kSampleTagPlayerReports, PlayerReportMap, PlayerReports)
#define FENRA_SAMPLE_CAPTURELIMIT_GAMETIME_MAPNAME_MODENAME_MEMBERS(M) \
    M(kSampleTagCaptureLimit, uint32_t, CaptureLimit, 0u) \
    M(kSampleTagGameTime, float, GameTime, 0.0f) \
    M(kSampleTagMapName, TdfString, MapName, "", 33) \
    M(kSampleTagModeName, TdfString, ModeName, "", 17)
#define FENRA_SAMPLE_CAPTURES_POINTS_RETURNS_MEMBERS(M) \
    M(kSampleTagCaptures, uint16_t, Captures, uint16_t(0)) \
    M(kSampleTagPoints, uint32_t, Points, 0u) \
    M(kSampleTagReturns, uint16_t, Returns, uint16_t(0))
#define FENRA_SAMPLE_POINTS_MEMBERS(M) \
    M(kSampleTagPoints, uint32_t, Points, 0u)
#define FENRA_SAMPLE_ACCURACY_CAPTURELIMIT_GAMETIME_MAPNAME_MODENAME_MODE_MEMBERS(M) \
    M(kSampleTagAccuracy, float, Accuracy, 0.0f) \
    M(kSampleTagCaptureLimit, uint32_t, CaptureLimit, 0u) \
    M(kSampleTagGameTime, float, GameTime, 0.0f) \
    M(kSampleTagMapName, TdfString, MapName, "", 33) \
    M(kSampleTagModeName, TdfString, ModeName, "", 17) \
    M(kSampleTagMode, int32_t, Mode, 0)
#define FENRA_SAMPLE_CAPTURELIMIT_GAMETIME_MAPNAME_MODENAME_MODE_MEMBERS(M) \
    M(kSampleTagCaptureLimit, uint32_t, CaptureLimit, 0u) \
    M(kSampleTagGameTime, float, GameTime, 0.0f) \
    M(kSampleTagMapName, TdfString, MapName, "", 33) \
    M(kSampleTagModeName, TdfString, ModeName, "", 17) \
    M(kSampleTagMode, int32_t, Mode, 0)

namespace GameHistoryBasic
{
// Each row gives tag, type, member name and, for scalars and strings, a default; class and map
// members have no default. The list is itself a macro taking M, so whoever receives its name
// decides what a row turns into. These list macros are not undefined later and so reach every file
// that includes this header, which is why their names carry both family and class.
#define FENRA_SAMPLE_GAMEHISTORYBASIC_GAMEATTRIBUTES_MEMBERS(M) \
    M(kSampleTagDuration, int32_t, Duration, 0) \
    M(kSampleTagTrack, TdfString, Track, "", 33)
// The Family argument only goes into the name string; the class itself lands in whatever namespace
// encloses this line. If the two differ the code still compiles, but the class carries a name
// other than the one its registration builds from the real namespace. The list name is passed
// without parentheses, so the preprocessor hands it on unexpanded.
FENRA_SAMPLE_REPORT_CLASS(GameHistoryBasic, GameAttributes, 0xDD62938Fu, FENRA_SAMPLE_GAMEHISTORYBASIC_GAMEATTRIBUTES_MEMBERS)
#define FENRA_SAMPLE_GAMEHISTORYBASIC_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagDeaths, int32_t, Deaths, 0) \
    M(kSampleTagDisconnected, bool, Disconnected, false) \
    M(kSampleTagFinished, bool, Finished, false) \
    M(kSampleTagKills, int32_t, Kills, 0) \
    M(kSampleTagLaps, uint16_t, Laps, uint16_t(0)) \
    M(kSampleTagPlace, uint16_t, Place, uint16_t(0)) \
    M(kSampleTagPoints, uint32_t, Points, 0u) \
    M(kSampleTagScore, int32_t, Score, 0) \
    M(kSampleTagTeam, int32_t, Team, 0) \
    M(kSampleTagTimeMs, uint32_t, TimeMs, 0u) \
    M(kSampleTagWinner, bool, Winner, false)
FENRA_SAMPLE_REPORT_CLASS(GameHistoryBasic, PlayerReport, 0x1887E99Bu, FENRA_SAMPLE_GAMEHISTORYBASIC_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// The only Report here with a CustomData member, so it can't use the shared GameAttributes and
// PlayerReports list. CustomData is a VariableTdf, so its content type is not fixed by this class.
// CUST (0x8F5CF400) sorts before GAME (0x9E1B6500), hence the first place.
#define FENRA_SAMPLE_GAMEHISTORYBASIC_REPORT_MEMBERS(M) \
    M(kSampleTagCustomData, VariableTdf, CustomData) \
    M(kSampleTagGameAttributes, GameAttributes, GameAttributes) \
    M(kSampleTagPlayerReports, PlayerReportMap, PlayerReports)
// GameAttributes and PlayerReportMap resolve to this family's own types, so both must be declared
// above this line. Otherwise the names would not be found.
FENRA_SAMPLE_REPORT_CLASS(GameHistoryBasic, Report, 0xF8FDE3DAu, FENRA_SAMPLE_GAMEHISTORYBASIC_REPORT_MEMBERS)
} // namespace GameHistoryBasic

namespace GameHistoryClubs_NonDerived
{
// The uint16_t(0) defaults give the value the member's own type, where a bare 0 would be an int.
// Members of type int32_t can take the plain literal.
#define FENRA_SAMPLE_GAMEHISTORYCLUBS_NONDERIVED_CLUBREPORT_MEMBERS(M) \
    M(kSampleTagGoals, uint16_t, Goals, uint16_t(0)) \
    M(kSampleTagLosses, uint16_t, Losses, uint16_t(0)) \
    M(kSampleTagTies, uint16_t, Ties, uint16_t(0)) \
    M(kSampleTagWins, uint16_t, Wins, uint16_t(0))
// Declared ahead of the alias below it, which Report needs in turn. Clubs are keyed by uint32_t,
// while this family's athletes and players are keyed by int64_t.
FENRA_SAMPLE_REPORT_CLASS(GameHistoryClubs_NonDerived, ClubReport, 0x5335B784u, FENRA_SAMPLE_GAMEHISTORYCLUBS_NONDERIVED_CLUBREPORT_MEMBERS)
using ClubReportMap = TdfPrimitiveMap<uint32_t, ClubReport>;
// The Assists and Goals list names no family type, so it can be expanded in any namespace.
// QuilletLeagueGameKeyscopes::OffensiveAthlete uses it too, and a row added to the list changes
// both classes.
FENRA_SAMPLE_REPORT_CLASS(GameHistoryClubs_NonDerived, OffensiveAthlete, 0x91213F9Cu, FENRA_SAMPLE_ASSISTS_GOALS_MEMBERS)
using OffensiveAthleteMap = TdfPrimitiveMap<int64_t, OffensiveAthlete>;
#define FENRA_SAMPLE_GAMEHISTORYCLUBS_NONDERIVED_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagPlace, uint16_t, Place, uint16_t(0)) \
    M(kSampleTagPoints, uint32_t, Points, 0u)
// A separate type from every other PlayerReport, with its own id and a much smaller member set
// than the one in GameHistoryBasic. Code that handles one can't be handed the other.
FENRA_SAMPLE_REPORT_CLASS(GameHistoryClubs_NonDerived, PlayerReport, 0x2EBC8AEFu, FENRA_SAMPLE_GAMEHISTORYCLUBS_NONDERIVED_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// The shared list needs ClubReportMap, OffensiveAthleteMap and PlayerReportMap to exist in this
// namespace, which is why the three aliases above keep these exact names. The family has no
// GameAttributes class, and so its Report has no such member.
FENRA_SAMPLE_REPORT_CLASS(GameHistoryClubs_NonDerived, Report, 0x764B142Eu, FENRA_SAMPLE_CLUBREPORTS_OFFENSIVEATHLETES_PLAYERREPORTS_MEMBERS)
} // namespace GameHistoryClubs_NonDerived

namespace IntegratedSample
{
// Has the same members as SampleBase::GameAttributes because both expand one list, yet they are
// unrelated C++ types with different ids. Neither derives from the other.
FENRA_SAMPLE_REPORT_CLASS(IntegratedSample, GameAttributes, 0x17B5ED60u, FENRA_SAMPLE_DURATION_MODE_MEMBERS)
#define FENRA_SAMPLE_INTEGRATEDSAMPLE_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagHits, uint16_t, Hits, uint16_t(0)) \
    M(kSampleTagLaps, uint16_t, Laps, uint16_t(0)) \
    M(kSampleTagMisses, uint16_t, Misses, uint16_t(0)) \
    M(kSampleTagPlace, uint16_t, Place, uint16_t(0)) \
    M(kSampleTagRank, uint16_t, Rank, uint16_t(0))
FENRA_SAMPLE_REPORT_CLASS(IntegratedSample, PlayerReport, 0x20D983ACu, FENRA_SAMPLE_INTEGRATEDSAMPLE_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// Twelve Report classes expand this two-row list, each with its own family's GameAttributes and
// PlayerReportMap. A row added to the list would appear in all twelve, so a member meant for one
// family needs a list of its own, as GameHistoryBasic has.
FENRA_SAMPLE_REPORT_CLASS(IntegratedSample, Report, 0x1CCC9EABu, FENRA_SAMPLE_GAMEATTRIBUTES_PLAYERREPORTS_MEMBERS)
} // namespace IntegratedSample

namespace QuilletCTF_Common
{
// QuilletCTF_Custom and QuilletCTF_NonDerived expand the same four rows. The list has ModeName but
// no numeric Mode; the GSA and KS families use longer lists that include both.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_Common, GameAttributes, 0x4E26B0E5u, FENRA_SAMPLE_CAPTURELIMIT_GAMETIME_MAPNAME_MODENAME_MEMBERS)
#define FENRA_SAMPLE_QUILLETCTF_COMMON_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagCaptures, uint16_t, Captures, uint16_t(0)) \
    M(kSampleTagCustomData, VariableTdf, CustomData) \
    M(kSampleTagReturns, uint16_t, Returns, uint16_t(0))
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_Common, PlayerReport, 0xD93F6471u, FENRA_SAMPLE_QUILLETCTF_COMMON_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// Per-player data in this family carries a CustomData member but no Points. Captures and Returns
// here, with the Points of QuilletCTF_Derived, are the three plain members that
// QuilletCTF_NonDerived keeps in a single class.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_Common, Report, 0x8C47B730u, FENRA_SAMPLE_GAMEATTRIBUTES_PLAYERREPORTS_MEMBERS)
} // namespace QuilletCTF_Common

namespace QuilletCTF_Custom
{
// Both this class and the PlayerReport after it take shared lists unchanged, so they match
// QuilletCTF_NonDerived member for member and differ only in name and id.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_Custom, GameAttributes, 0x5686466Bu, FENRA_SAMPLE_CAPTURELIMIT_GAMETIME_MAPNAME_MODENAME_MEMBERS)
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_Custom, PlayerReport, 0x2172A377u, FENRA_SAMPLE_CAPTURES_POINTS_RETURNS_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// The ResultNotification that follows reuses this family's PlayerReportMap, so it must stay below
// the alias. Its Winners is a TdfCollection of int64_t, the same type as the map's keys, but
// nothing in the class checks that a winner is also a key in PlayerReports.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_Custom, Report, 0xCF8032B6u, FENRA_SAMPLE_GAMEATTRIBUTES_PLAYERREPORTS_MEMBERS)
#define FENRA_SAMPLE_QUILLETCTF_CUSTOM_RESULTNOTIFICATION_MEMBERS(M) \
    M(kSampleTagPlayerReports, PlayerReportMap, PlayerReports) \
    M(kSampleTagWinners, TdfCollection<int64_t>, Winners)
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_Custom, ResultNotification, 0x59D90C2Au, FENRA_SAMPLE_QUILLETCTF_CUSTOM_RESULTNOTIFICATION_MEMBERS)
} // namespace QuilletCTF_Custom

namespace QuilletCTF_Derived
{
// Despite the namespace's name there is no C++ inheritance from QuilletCTF_Common: the class macro
// derives this directly from Tdf. It holds Points alone, and the family declares no map and no
// Report, so it has a single registration row.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_Derived, PlayerReport, 0x386E6161u, FENRA_SAMPLE_POINTS_MEMBERS)
} // namespace QuilletCTF_Derived

namespace QuilletCTF_EndGame
{
// This family and QuilletCTF_MidGame divide the four rows of the shared capture-limit list between
// them: CaptureLimit and GameTime here, MapName and ModeName there.
#define FENRA_SAMPLE_QUILLETCTF_ENDGAME_GAMEATTRIBUTES_MEMBERS(M) \
    M(kSampleTagCaptureLimit, uint32_t, CaptureLimit, 0u) \
    M(kSampleTagGameTime, float, GameTime, 0.0f)
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_EndGame, GameAttributes, 0xC4D25F25u, FENRA_SAMPLE_QUILLETCTF_ENDGAME_GAMEATTRIBUTES_MEMBERS)
#define FENRA_SAMPLE_QUILLETCTF_ENDGAME_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagCaptures, uint16_t, Captures, uint16_t(0))
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_EndGame, PlayerReport, 0xD781A2B1u, FENRA_SAMPLE_QUILLETCTF_ENDGAME_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// Has the same two members as the mid-game Report but other element types: a player entry here
// holds Captures only, while the mid-game one adds Points.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_EndGame, Report, 0xFFA5A570u, FENRA_SAMPLE_GAMEATTRIBUTES_PLAYERREPORTS_MEMBERS)
} // namespace QuilletCTF_EndGame

namespace QuilletCTF_GSA_Common
{
// Accuracy appears in this class and again in the family's PlayerReport under the same tag. That
// causes no clash, because the two members belong to different classes.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_GSA_Common, GameAttributes, 0xD61D2B0Fu, FENRA_SAMPLE_ACCURACY_CAPTURELIMIT_GAMETIME_MAPNAME_MODENAME_MODE_MEMBERS)
#define FENRA_SAMPLE_QUILLETCTF_GSA_COMMON_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagAccuracy, float, Accuracy, 0.0f) \
    M(kSampleTagCaptures, uint16_t, Captures, uint16_t(0)) \
    M(kSampleTagCustomData, VariableTdf, CustomData) \
    M(kSampleTagPoints, uint32_t, Points, 0u) \
    M(kSampleTagReturns, uint16_t, Returns, uint16_t(0))
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_GSA_Common, PlayerReport, 0x8602611Bu, FENRA_SAMPLE_QUILLETCTF_GSA_COMMON_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// Unlike QuilletCTF_Common, the player entries reached through this Report hold Points directly,
// beside the VariableTdf CustomData.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_GSA_Common, Report, 0xD387FB5Au, FENRA_SAMPLE_GAMEATTRIBUTES_PLAYERREPORTS_MEMBERS)
} // namespace QuilletCTF_GSA_Common

namespace QuilletCTF_GSA_Derived
{
// Has exactly the members of QuilletCTF_Derived::PlayerReport and
// QuilletCTF_KS_Derived::PlayerReport. The three can't be told apart by their contents, only by
// name or id, so the ids must not be swapped.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_GSA_Derived, PlayerReport, 0x240AF9F7u, FENRA_SAMPLE_POINTS_MEMBERS)
} // namespace QuilletCTF_GSA_Derived

namespace QuilletCTF_GSA_NonDerived
{
// Expands the same six rows as QuilletCTF_GSA_Common. The families part at PlayerReport, where
// this one drops CustomData and adds TimeMs.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_GSA_NonDerived, GameAttributes, 0xF3896434u, FENRA_SAMPLE_ACCURACY_CAPTURELIMIT_GAMETIME_MAPNAME_MODENAME_MODE_MEMBERS)
#define FENRA_SAMPLE_QUILLETCTF_GSA_NONDERIVED_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagAccuracy, float, Accuracy, 0.0f) \
    M(kSampleTagCaptures, uint16_t, Captures, uint16_t(0)) \
    M(kSampleTagPoints, uint32_t, Points, 0u) \
    M(kSampleTagReturns, uint16_t, Returns, uint16_t(0)) \
    M(kSampleTagTimeMs, uint32_t, TimeMs, 0u)
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_GSA_NonDerived, PlayerReport, 0xDB049F80u, FENRA_SAMPLE_QUILLETCTF_GSA_NONDERIVED_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// Every player member here has a fixed type, so a decoded report holds no nested object whose
// class has to be found by its own id.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_GSA_NonDerived, Report, 0x2D1E297Fu, FENRA_SAMPLE_GAMEATTRIBUTES_PLAYERREPORTS_MEMBERS)
} // namespace QuilletCTF_GSA_NonDerived

namespace QuilletCTF_KS_Common
{
// The four-row capture list plus Mode. Since MODA sorts before MODE, Mode comes after ModeName and
// can simply be the last row.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_KS_Common, GameAttributes, 0x64E156DAu, FENRA_SAMPLE_CAPTURELIMIT_GAMETIME_MAPNAME_MODENAME_MODE_MEMBERS)
#define FENRA_SAMPLE_QUILLETCTF_KS_COMMON_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagCaptures, uint16_t, Captures, uint16_t(0)) \
    M(kSampleTagCustomData, VariableTdf, CustomData) \
    M(kSampleTagReturns, uint16_t, Returns, uint16_t(0)) \
    M(kSampleTagScore, int32_t, Score, 0)
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_KS_Common, PlayerReport, 0xC2E503A6u, FENRA_SAMPLE_QUILLETCTF_KS_COMMON_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// Score is a signed int32_t in this family's PlayerReport, so it can go below zero, unlike the
// unsigned Captures and Returns beside it.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_KS_Common, Report, 0x0D8E2225u, FENRA_SAMPLE_GAMEATTRIBUTES_PLAYERREPORTS_MEMBERS)
} // namespace QuilletCTF_KS_Common

namespace QuilletCTF_KS_Derived
{
// Points sits in this small class and not in QuilletCTF_KS_Common::PlayerReport, which has
// CustomData and Score instead.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_KS_Derived, PlayerReport, 0x837CA8CCu, FENRA_SAMPLE_POINTS_MEMBERS)
} // namespace QuilletCTF_KS_Derived

namespace QuilletCTF_KS_NonDerived
{
// Shares its list with QuilletCTF_KS_Common, so editing that list alters both families. The
// PlayerReport lists are separate: this one has Points where the common one has CustomData.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_KS_NonDerived, GameAttributes, 0xE96CB27Fu, FENRA_SAMPLE_CAPTURELIMIT_GAMETIME_MAPNAME_MODENAME_MODE_MEMBERS)
#define FENRA_SAMPLE_QUILLETCTF_KS_NONDERIVED_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagCaptures, uint16_t, Captures, uint16_t(0)) \
    M(kSampleTagPoints, uint32_t, Points, 0u) \
    M(kSampleTagReturns, uint16_t, Returns, uint16_t(0)) \
    M(kSampleTagScore, int32_t, Score, 0)
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_KS_NonDerived, PlayerReport, 0xC96D048Bu, FENRA_SAMPLE_QUILLETCTF_KS_NONDERIVED_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// The player map is keyed by int64_t, as in all families here that declare a PlayerReportMap.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_KS_NonDerived, Report, 0x16CDF2CAu, FENRA_SAMPLE_GAMEATTRIBUTES_PLAYERREPORTS_MEMBERS)
} // namespace QuilletCTF_KS_NonDerived

namespace QuilletCTF_MidGame
{
// The half of the shared capture-limit list that QuilletCTF_EndGame leaves out. It is written out
// again here, so a change to the MapName or ModeName row of the shared lists does not reach this
// class.
#define FENRA_SAMPLE_QUILLETCTF_MIDGAME_GAMEATTRIBUTES_MEMBERS(M) \
    M(kSampleTagMapName, TdfString, MapName, "", 33) \
    M(kSampleTagModeName, TdfString, ModeName, "", 17)
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_MidGame, GameAttributes, 0x75C28412u, FENRA_SAMPLE_QUILLETCTF_MIDGAME_GAMEATTRIBUTES_MEMBERS)
#define FENRA_SAMPLE_QUILLETCTF_MIDGAME_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagCaptures, uint16_t, Captures, uint16_t(0)) \
    M(kSampleTagPoints, uint32_t, Points, 0u)
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_MidGame, PlayerReport, 0xB6201EDEu, FENRA_SAMPLE_QUILLETCTF_MIDGAME_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// Refers to the GameAttributes just above, so a mid-game report has no CaptureLimit or GameTime
// member at all, rather than members left at zero.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_MidGame, Report, 0x652C075Du, FENRA_SAMPLE_GAMEATTRIBUTES_PLAYERREPORTS_MEMBERS)
} // namespace QuilletCTF_MidGame

namespace QuilletCTF_NonDerived
{
// Takes all its lists from the shared set, with no list of its own in this namespace. To change
// this family alone, first give it its own list; otherwise QuilletCTF_Custom changes with it.
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_NonDerived, GameAttributes, 0x9D100F0Au, FENRA_SAMPLE_CAPTURELIMIT_GAMETIME_MAPNAME_MODENAME_MEMBERS)
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_NonDerived, PlayerReport, 0x76C407D6u, FENRA_SAMPLE_CAPTURES_POINTS_RETURNS_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
FENRA_SAMPLE_REPORT_CLASS(QuilletCTF_NonDerived, Report, 0xC5500A55u, FENRA_SAMPLE_GAMEATTRIBUTES_PLAYERREPORTS_MEMBERS)
} // namespace QuilletCTF_NonDerived

namespace QuilletClub
{
// The order follows the tags and not the names: GoalsAgainst (GOAA, 0x9EF86100) comes before Goals
// (GOAL, 0x9EF86C00), and ShotsAgainst (SHOA) before Shots (SHOT). Points and TimeMs are 32 bits
// wide, while the other counters wrap above 65535.
#define FENRA_SAMPLE_QUILLETCLUB_CLUBREPORT_MEMBERS(M) \
    M(kSampleTagFouls, uint16_t, Fouls, uint16_t(0)) \
    M(kSampleTagGoalsAgainst, uint16_t, GoalsAgainst, uint16_t(0)) \
    M(kSampleTagGoals, uint16_t, Goals, uint16_t(0)) \
    M(kSampleTagLosses, uint16_t, Losses, uint16_t(0)) \
    M(kSampleTagPoints, uint32_t, Points, 0u) \
    M(kSampleTagShotsAgainst, uint16_t, ShotsAgainst, uint16_t(0)) \
    M(kSampleTagShots, uint16_t, Shots, uint16_t(0)) \
    M(kSampleTagTies, uint16_t, Ties, uint16_t(0)) \
    M(kSampleTagTimeMs, uint32_t, TimeMs, 0u) \
    M(kSampleTagWins, uint16_t, Wins, uint16_t(0))
// Same class name as in GameHistoryClubs_NonDerived but with more members, so the two ids stand
// for different layouts.
FENRA_SAMPLE_REPORT_CLASS(QuilletClub, ClubReport, 0xCD1F9A87u, FENRA_SAMPLE_QUILLETCLUB_CLUBREPORT_MEMBERS)
using ClubReportMap = TdfPrimitiveMap<uint32_t, ClubReport>;
#define FENRA_SAMPLE_QUILLETCLUB_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagAssists, uint16_t, Assists, uint16_t(0)) \
    M(kSampleTagGoals, uint16_t, Goals, uint16_t(0)) \
    M(kSampleTagPoints, uint32_t, Points, 0u)
FENRA_SAMPLE_REPORT_CLASS(QuilletClub, PlayerReport, 0xD5B9B932u, FENRA_SAMPLE_QUILLETCLUB_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// Leaves out the OffensiveAthletes row of the shared club list because this family declares no
// OffensiveAthlete, and that list would not compile here.
#define FENRA_SAMPLE_QUILLETCLUB_REPORT_MEMBERS(M) \
    M(kSampleTagClubReports, ClubReportMap, ClubReports) \
    M(kSampleTagPlayerReports, PlayerReportMap, PlayerReports)
FENRA_SAMPLE_REPORT_CLASS(QuilletClub, Report, 0x354CF0B1u, FENRA_SAMPLE_QUILLETCLUB_REPORT_MEMBERS)
} // namespace QuilletClub

namespace QuilletClubGameKeyscopes_NonDerived
{
// Only Losses and Wins are kept, so this class has no member for a tie, unlike the ClubReport of
// the other two club families.
#define FENRA_SAMPLE_QUILLETCLUBGAMEKEYSCOPES_NONDERIVED_CLUBREPORT_MEMBERS(M) \
    M(kSampleTagLosses, uint16_t, Losses, uint16_t(0)) \
    M(kSampleTagWins, uint16_t, Wins, uint16_t(0))
FENRA_SAMPLE_REPORT_CLASS(QuilletClubGameKeyscopes_NonDerived, ClubReport, 0x9E83B80Au, FENRA_SAMPLE_QUILLETCLUBGAMEKEYSCOPES_NONDERIVED_CLUBREPORT_MEMBERS)
using ClubReportMap = TdfPrimitiveMap<uint32_t, ClubReport>;
// AthleteId is stored in the value although OffensiveAthleteMap also has an int64_t key. Nothing
// here keeps the two equal, so code that fills the map has to set both. ATHL sorts between ASSI
// and GOAL.
#define FENRA_SAMPLE_QUILLETCLUBGAMEKEYSCOPES_NONDERIVED_OFFENSIVEATHLETE_MEMBERS(M) \
    M(kSampleTagAssists, uint16_t, Assists, uint16_t(0)) \
    M(kSampleTagAthleteId, int64_t, AthleteId, int64_t(0)) \
    M(kSampleTagGoals, uint16_t, Goals, uint16_t(0)) \
    M(kSampleTagShots, uint16_t, Shots, uint16_t(0))
FENRA_SAMPLE_REPORT_CLASS(QuilletClubGameKeyscopes_NonDerived, OffensiveAthlete, 0x5A7243A2u, FENRA_SAMPLE_QUILLETCLUBGAMEKEYSCOPES_NONDERIVED_OFFENSIVEATHLETE_MEMBERS)
using OffensiveAthleteMap = TdfPrimitiveMap<int64_t, OffensiveAthlete>;
// Extends the Place and Points pair of GameHistoryClubs_NonDerived::PlayerReport with TimeMs,
// which goes last because TIME is the highest of the three tags.
#define FENRA_SAMPLE_QUILLETCLUBGAMEKEYSCOPES_NONDERIVED_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagPlace, uint16_t, Place, uint16_t(0)) \
    M(kSampleTagPoints, uint32_t, Points, 0u) \
    M(kSampleTagTimeMs, uint32_t, TimeMs, 0u)
FENRA_SAMPLE_REPORT_CLASS(QuilletClubGameKeyscopes_NonDerived, PlayerReport, 0xDE8C81F5u, FENRA_SAMPLE_QUILLETCLUBGAMEKEYSCOPES_NONDERIVED_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// The second and last user of the shared club list. Its athlete values carry AthleteId and Shots,
// which the first user's do not, since the list fixes only the alias name and not the element
// class.
FENRA_SAMPLE_REPORT_CLASS(QuilletClubGameKeyscopes_NonDerived, Report, 0x630A47B4u, FENRA_SAMPLE_CLUBREPORTS_OFFENSIVEATHLETES_PLAYERREPORTS_MEMBERS)
} // namespace QuilletClubGameKeyscopes_NonDerived

namespace QuilletLeague
{
// OffensiveStats and DefensiveStats have no maps or nested classes, so they come first.
// AthleteReport then holds one of each by class type, and AthleteReportMap collects those under
// uint32_t keys, giving the path Report, AthleteReports, AthleteReport, then the stats.
#define FENRA_SAMPLE_QUILLETLEAGUE_OFFENSIVESTATS_MEMBERS(M) \
    M(kSampleTagCompletions, uint32_t, Completions, 0u) \
    M(kSampleTagPassYards, uint32_t, PassYards, 0u) \
    M(kSampleTagReceptions, uint32_t, Receptions, 0u) \
    M(kSampleTagRushYards, uint32_t, RushYards, 0u) \
    M(kSampleTagTouchdowns, uint32_t, Touchdowns, 0u)
FENRA_SAMPLE_REPORT_CLASS(QuilletLeague, OffensiveStats, 0xF5D054F8u, FENRA_SAMPLE_QUILLETLEAGUE_OFFENSIVESTATS_MEMBERS)
#define FENRA_SAMPLE_QUILLETLEAGUE_DEFENSIVESTATS_MEMBERS(M) \
    M(kSampleTagBlocks, uint32_t, Blocks, 0u) \
    M(kSampleTagFumbles, uint32_t, Fumbles, 0u) \
    M(kSampleTagInterceptions, uint32_t, Interceptions, 0u) \
    M(kSampleTagSacks, uint32_t, Sacks, 0u) \
    M(kSampleTagTackles, uint32_t, Tackles, 0u)
FENRA_SAMPLE_REPORT_CLASS(QuilletLeague, DefensiveStats, 0x52C5A4A2u, FENRA_SAMPLE_QUILLETLEAGUE_DEFENSIVESTATS_MEMBERS)
#define FENRA_SAMPLE_QUILLETLEAGUE_GAMEATTRIBUTES_MEMBERS(M) \
    M(kSampleTagMode, int32_t, Mode, 0) \
    M(kSampleTagQuarters, uint32_t, Quarters, 0u)
FENRA_SAMPLE_REPORT_CLASS(QuilletLeague, GameAttributes, 0xC245771Fu, FENRA_SAMPLE_QUILLETLEAGUE_GAMEATTRIBUTES_MEMBERS)
#define FENRA_SAMPLE_QUILLETLEAGUE_ATHLETEREPORT_MEMBERS(M) \
    M(kSampleTagDefensiveStats, DefensiveStats, DefensiveStats) \
    M(kSampleTagOffensiveStats, OffensiveStats, OffensiveStats)
FENRA_SAMPLE_REPORT_CLASS(QuilletLeague, AthleteReport, 0xAB17B4DDu, FENRA_SAMPLE_QUILLETLEAGUE_ATHLETEREPORT_MEMBERS)
using AthleteReportMap = TdfPrimitiveMap<uint32_t, AthleteReport>;
// A shared tag fixes a member's name but not its type: Wins, Losses and Ties are int32_t here and
// uint16_t in the ClubReport classes. Code that copies values between them must allow for the
// narrower range and the missing sign.
#define FENRA_SAMPLE_QUILLETLEAGUE_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagLosses, int32_t, Losses, 0) \
    M(kSampleTagRating, int32_t, Rating, 0) \
    M(kSampleTagScore, int32_t, Score, 0) \
    M(kSampleTagTeam, int32_t, Team, 0) \
    M(kSampleTagTies, int32_t, Ties, 0) \
    M(kSampleTagWins, int32_t, Wins, 0)
FENRA_SAMPLE_REPORT_CLASS(QuilletLeague, PlayerReport, 0x7CEE712Bu, FENRA_SAMPLE_QUILLETLEAGUE_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// AthleteReports leads because ATHA is the lowest tag. The extra map is why this Report has its
// own list instead of the shared GameAttributes and PlayerReports one.
#define FENRA_SAMPLE_QUILLETLEAGUE_REPORT_MEMBERS(M) \
    M(kSampleTagAthleteReports, AthleteReportMap, AthleteReports) \
    M(kSampleTagGameAttributes, GameAttributes, GameAttributes) \
    M(kSampleTagPlayerReports, PlayerReportMap, PlayerReports)
FENRA_SAMPLE_REPORT_CLASS(QuilletLeague, Report, 0x3085576Au, FENRA_SAMPLE_QUILLETLEAGUE_REPORT_MEMBERS)
} // namespace QuilletLeague

namespace QuilletLeagueGameKeyscopes
{
// TimeMs is a member of the game here, whereas in the other families that have it, it belongs to a
// player or a club.
#define FENRA_SAMPLE_QUILLETLEAGUEGAMEKEYSCOPES_GAMEATTRIBUTES_MEMBERS(M) \
    M(kSampleTagPeriods, uint16_t, Periods, uint16_t(0)) \
    M(kSampleTagTimeMs, uint32_t, TimeMs, 0u)
// The OffensiveAthlete after this uses the shared Assists and Goals list, but its map is keyed by
// uint32_t. The club families key the alias of the same name by int64_t, so keys wider than 32
// bits fit there and not here.
FENRA_SAMPLE_REPORT_CLASS(QuilletLeagueGameKeyscopes, GameAttributes, 0x6E2754FFu, FENRA_SAMPLE_QUILLETLEAGUEGAMEKEYSCOPES_GAMEATTRIBUTES_MEMBERS)
FENRA_SAMPLE_REPORT_CLASS(QuilletLeagueGameKeyscopes, OffensiveAthlete, 0x461F8DB8u, FENRA_SAMPLE_ASSISTS_GOALS_MEMBERS)
using OffensiveAthleteMap = TdfPrimitiveMap<uint32_t, OffensiveAthlete>;
// Stops is the sole member, and the class stays separate from OffensiveAthlete so that Report can
// keep the two kinds in two maps.
#define FENRA_SAMPLE_QUILLETLEAGUEGAMEKEYSCOPES_DEFENSIVEATHLETE_MEMBERS(M) \
    M(kSampleTagStops, uint16_t, Stops, uint16_t(0))
FENRA_SAMPLE_REPORT_CLASS(QuilletLeagueGameKeyscopes, DefensiveAthlete, 0x3AFF9AE2u, FENRA_SAMPLE_QUILLETLEAGUEGAMEKEYSCOPES_DEFENSIVEATHLETE_MEMBERS)
using DefensiveAthleteMap = TdfPrimitiveMap<uint32_t, DefensiveAthlete>;
// Defeats and Victories have their own tags, DEFE and VICT, so they are not interchangeable with
// the Losses (LOSS) and Wins (WINS) of QuilletLeague::PlayerReport.
#define FENRA_SAMPLE_QUILLETLEAGUEGAMEKEYSCOPES_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagDefeats, uint16_t, Defeats, uint16_t(0)) \
    M(kSampleTagPlace, uint16_t, Place, uint16_t(0)) \
    M(kSampleTagVictories, uint16_t, Victories, uint16_t(0))
FENRA_SAMPLE_REPORT_CLASS(QuilletLeagueGameKeyscopes, PlayerReport, 0x496E470Bu, FENRA_SAMPLE_QUILLETLEAGUEGAMEKEYSCOPES_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// OffensiveAthleteReports (OFFE) is a different member from the OffensiveAthletes (OFFA) of the
// club families, even though the alias behind both is called OffensiveAthleteMap. An athlete's key
// may occur in both maps, since neither refers to the other.
#define FENRA_SAMPLE_QUILLETLEAGUEGAMEKEYSCOPES_REPORT_MEMBERS(M) \
    M(kSampleTagDefensiveAthleteReports, DefensiveAthleteMap, DefensiveAthleteReports) \
    M(kSampleTagGameAttributes, GameAttributes, GameAttributes) \
    M(kSampleTagOffensiveAthleteReports, OffensiveAthleteMap, OffensiveAthleteReports) \
    M(kSampleTagPlayerReports, PlayerReportMap, PlayerReports)
FENRA_SAMPLE_REPORT_CLASS(QuilletLeagueGameKeyscopes, Report, 0xF793154Au, FENRA_SAMPLE_QUILLETLEAGUEGAMEKEYSCOPES_REPORT_MEMBERS)
} // namespace QuilletLeagueGameKeyscopes

namespace QuilletMultiKeyscopes
{
// The innermost level of a map within a map: Report holds players by int64_t, and each player
// holds weapons by uint32_t. Two players can therefore use the same weapon key with separate
// counts.
#define FENRA_SAMPLE_QUILLETMULTIKEYSCOPES_WEAPON_MEMBERS(M) \
    M(kSampleTagHits, uint16_t, Hits, uint16_t(0)) \
    M(kSampleTagMisses, uint16_t, Misses, uint16_t(0))
FENRA_SAMPLE_REPORT_CLASS(QuilletMultiKeyscopes, Weapon, 0xC0D1E7A8u, FENRA_SAMPLE_QUILLETMULTIKEYSCOPES_WEAPON_MEMBERS)
using WeaponMap = TdfPrimitiveMap<uint32_t, Weapon>;
// A single uint16_t, yet still a class of its own, because the shared Report list requires a type
// named GameAttributes in the namespace.
#define FENRA_SAMPLE_QUILLETMULTIKEYSCOPES_GAMEATTRIBUTES_MEMBERS(M) \
    M(kSampleTagRounds, uint16_t, Rounds, uint16_t(0))
FENRA_SAMPLE_REPORT_CLASS(QuilletMultiKeyscopes, GameAttributes, 0x793AE475u, FENRA_SAMPLE_QUILLETMULTIKEYSCOPES_GAMEATTRIBUTES_MEMBERS)
#define FENRA_SAMPLE_QUILLETMULTIKEYSCOPES_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagWeapons, WeaponMap, Weapons)
FENRA_SAMPLE_REPORT_CLASS(QuilletMultiKeyscopes, PlayerReport, 0xFFEB3C01u, FENRA_SAMPLE_QUILLETMULTIKEYSCOPES_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// PlayerReport has no scalar members, so a player with an empty Weapons map contributes nothing
// but the key.
FENRA_SAMPLE_REPORT_CLASS(QuilletMultiKeyscopes, Report, 0xB8507AC0u, FENRA_SAMPLE_GAMEATTRIBUTES_PLAYERREPORTS_MEMBERS)
} // namespace QuilletMultiKeyscopes

namespace SampleBase
{
// Another expansion of the Duration and Mode list, so a new row there also reaches
// IntegratedSample.
FENRA_SAMPLE_REPORT_CLASS(SampleBase, GameAttributes, 0x055ED39Eu, FENRA_SAMPLE_DURATION_MODE_MEMBERS)
#define FENRA_SAMPLE_SAMPLEBASE_PLAYERREPORT_MEMBERS(M) \
    M(kSampleTagLaps, uint16_t, Laps, uint16_t(0)) \
    M(kSampleTagName, TdfString, Name, "", 65) \
    M(kSampleTagPlace, uint16_t, Place, uint16_t(0)) \
    M(kSampleTagPoints, uint32_t, Points, 0u) \
    M(kSampleTagTimeMs, uint32_t, TimeMs, 0u)
FENRA_SAMPLE_REPORT_CLASS(SampleBase, PlayerReport, 0x8B62E16Au, FENRA_SAMPLE_SAMPLEBASE_PLAYERREPORT_MEMBERS)
using PlayerReportMap = TdfPrimitiveMap<int64_t, PlayerReport>;
// The one class in this header without a row in RegisterSampleReportTypes, which is why 66 classes
// are declared and 65 are counted below. Its GameAttributes and PlayerReport do have rows there.
FENRA_SAMPLE_REPORT_CLASS(SampleBase, Report, 0x0A26A2E9u, FENRA_SAMPLE_GAMEATTRIBUTES_PLAYERREPORTS_MEMBERS)
} // namespace SampleBase

// Registers the 65 classes on the first call; they leave the registry when the process exits.
void RegisterSampleReportTypes();
} // namespace Fenra::GameReporting
