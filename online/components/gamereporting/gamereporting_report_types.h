#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/components/component_enums.h"

// The game's own report classes: the summary of the player's career that every report carries,
// one stat record per reporting player and mode, and the report of each report kind, which
// collects the records by the player's 64-bit id. The envelope writes a report's TDF id and
// members without the registry; the family registrations exist for a reader that wants to
// decode them.
namespace Fenra::GameReporting::PRV
{
#define FENRA_PRV_PLAYER_TYPES(X) X(PLAYER_TYPE_COP, 1) X(PLAYER_TYPE_RACER, 2)
FENRA_COMPONENT_DECLARE_ENUM(PlayerType, FENRA_PRV_PLAYER_TYPES)

// Every member 0 but the marker, which stays 1.
#define FENRA_PRV_DRIVER_DETAILS_MEMBERS(M) \
    M(0x8B3D2D00u, uint32_t, CopBustsNext, 0u) \
    M(0x8B5CF400u, uint32_t, CopBusts, 0u) \
    M(0x8E387200u, uint8_t, CopCarsUsed, uint8_t(0)) \
    M(0x8E3D6C00u, uint8_t, CopCarsUnlocked, uint8_t(0)) \
    M(0x8E4BB400u, uint8_t, CopAwardEvents, uint8_t(0)) \
    M(0x8E8C2D00u, uint32_t, CopGamesModeANext, 0u) \
    M(0x8E8C3700u, uint32_t, CopGamesModeA, 0u) \
    M(0x8E9BAD00u, uint32_t, CopGamesModeBNext, 0u) \
    M(0x8E9BB700u, uint32_t, CopGamesModeB, 0u) \
    M(0x8EDA6C00u, uint8_t, MilestoneProgress2, uint8_t(0)) \
    M(0x8EDC2C00u, uint8_t, Weapon2Level, uint8_t(0)) \
    M(0x8EDC2D00u, uint32_t, Weapon2HitsNext, 0u) \
    M(0x8EDC3500u, uint32_t, Weapon2Hits, 0u) \
    M(0x8F2BAB00u, uint8_t, CopRank, uint8_t(0)) \
    M(0x8F2CE800u, uint32_t, Crashes, 0u) \
    M(0x8F3A2D00u, uint32_t, CrashesNext, 0u) \
    M(0x8F3C2C00u, uint8_t, Weapon4Level, uint8_t(0)) \
    M(0x8F3C2D00u, uint32_t, Weapon4HitsNext, 0u) \
    M(0x8F3C3500u, uint32_t, Weapon4Hits, 0u) \
    M(0x8F4A6D00u, uint32_t, CopBounty, 0u) \
    M(0x926D2400u, uint32_t, Drift, 0u) \
    M(0x926D2D00u, uint32_t, DriftNext, 0u) \
    M(0x929CF400u, uint32_t, TotalDistance, 0u) \
    M(0x92DA6C00u, uint8_t, MilestoneProgress0, uint8_t(0)) \
    M(0x933D2400u, uint32_t, DriveDistance, 0u) \
    M(0x933D2D00u, uint32_t, DriveDistanceNext, 0u) \
    M(0xA23D2C00u, uint8_t, Weapon1Level, uint8_t(0)) \
    M(0xA23D2D00u, uint32_t, Weapon1HitsNext, 0u) \
    M(0xA23D3500u, uint32_t, Weapon1Hits, 0u) \
    M(0xAADCAC00u, uint8_t, Weapon8Level, uint8_t(0)) \
    M(0xAADCAD00u, uint32_t, Weapon8FiredNext, 0u) \
    M(0xAADCB500u, uint32_t, Weapon8Fired, 0u) \
    M(0xBA98AD00u, uint32_t, FullNitrousNext, 0u) \
    M(0xBA9D2200u, uint32_t, FullNitrous, 0u) \
    M(0xBA9D2D00u, uint32_t, NitrousTimeNext, 0u) \
    M(0xBADA7300u, uint32_t, NearMisses, 0u) \
    M(0xBADCED00u, uint32_t, NearMissesNext, 0u) \
    M(0xBEDA6C00u, uint8_t, MilestoneProgress1, uint8_t(0)) \
    M(0xBEE8E400u, uint32_t, Oncoming, 0u) \
    M(0xBEE8ED00u, uint32_t, OncomingNext, 0u) \
    M(0xCA18ED00u, uint32_t, RacerGamesModeCNext, 0u) \
    M(0xCA18F700u, uint32_t, RacerGamesModeC, 0u) \
    M(0xCA2AEC00u, uint8_t, Weapon9Level, uint8_t(0)) \
    M(0xCA2AED00u, uint32_t, Weapon9HitsNext, 0u) \
    M(0xCA2AF500u, uint32_t, Weapon9Hits, 0u) \
    M(0xCA387200u, uint8_t, RacerCarsUsed, uint8_t(0)) \
    M(0xCA3C2D00u, uint32_t, RacerBustsNext, 0u) \
    M(0xCA3C3700u, uint32_t, RacerBusts, 0u) \
    M(0xCA3D6C00u, uint8_t, RacerCarsUnlocked, uint8_t(0)) \
    M(0xCA7B2400u, uint8_t, RacerAwardEvents, uint8_t(0)) \
    M(0xCA8C2D00u, uint32_t, RacerGamesModeANext, 0u) \
    M(0xCA8C3700u, uint32_t, RacerGamesModeA, 0u) \
    M(0xCA9BAD00u, uint32_t, RacerGamesModeBNext, 0u) \
    M(0xCA9BB700u, uint32_t, RacerGamesModeB, 0u) \
    M(0xCADA6C00u, uint8_t, MilestoneProgress3, uint8_t(0)) \
    M(0xCADC2C00u, uint8_t, Weapon6Level, uint8_t(0)) \
    M(0xCADC2D00u, uint32_t, Weapon6HitsNext, 0u) \
    M(0xCADC3500u, uint32_t, Weapon6Hits, 0u) \
    M(0xCB2BAB00u, uint8_t, RacerRank, uint8_t(0)) \
    M(0xCB3C2C00u, uint8_t, Weapon3Level, uint8_t(0)) \
    M(0xCB3C2D00u, uint32_t, Weapon3HitsNext, 0u) \
    M(0xCB3C3500u, uint32_t, Weapon3Hits, 0u) \
    M(0xCB4A6D00u, uint32_t, RacerBounty, 0u) \
    M(0xCE392400u, uint32_t, ShortcutUses, 0u) \
    M(0xCE392D00u, uint32_t, ShortcutUsesNext, 0u) \
    M(0xCE88F400u, uint8_t, ShortcutsFound, uint8_t(0)) \
    M(0xCECC2D00u, uint32_t, SlipstreamNext, 0u) \
    M(0xD2EA7400u, uint32_t, NitrousTime, 0u) \
    M(0xD2FBA300u, uint32_t, CopDistanceMilli, 0u) \
    M(0xD2FBAC00u, uint32_t, TotalDistanceMilli, 0u) \
    M(0xD2FBB200u, uint32_t, RacerDistanceMilli, 0u) \
    M(0xD2FD3000u, uint32_t, AwardPercent, 0u) \
    M(0xD2FD3400u, uint32_t, TotalBounty, 0u) \
    M(0xD328AC00u, uint8_t, Weapon5Level, uint8_t(0)) \
    M(0xD328AD00u, uint32_t, Weapon5FiredNext, 0u) \
    M(0xD328B500u, uint32_t, Weapon5Fired, 0u) \
    M(0xD33B3000u, uint32_t, Slipstream, 0u) \
    M(0xD33C2D00u, uint32_t, TopSpeedNext, 0u) \
    M(0xD34CF000u, uint32_t, TopSpeed, 0u) \
    M(0xDA5CB300u, uint8_t, Marker, uint8_t(1))
class DriverDetails : public Tdf
{
    FENRA_TDF_CLASS(DriverDetails, "Fenra::GameReporting::PRV::DriverDetails", FENRA_PRV_DRIVER_DETAILS_MEMBERS)
};
using DriverDetailsMap = TdfPrimitiveMap<int64_t, DriverDetails>;

// A registered class of a family.
#define FENRA_PRV_CLASS(Family, Class, TdfIdValue, MEMBERS) \
    class Class : public Tdf \
    { \
        FENRA_TDF_CLASS(Class, "Fenra::GameReporting::PRV::" #Family "::" #Class, MEMBERS) \
        FENRA_TDF_REGISTERED(Class, TdfIdValue) \
    };

// The two unregistered summaries of the mode that no report kind uses.
#define FENRA_PRV_MODE_STATS_MEMBERS(M) \
    M(0x8AED3900u, uint32_t, Bounty, 0u) \
    M(0x8B5CF400u, uint32_t, Busts, 0u) \
    M(0x8EFC0000u, PlayerType, PlayerType, PLAYER_TYPE_COP) \
    M(0x929CF400u, uint32_t, Distance, 0u) \
    M(0x9738F000u, uint32_t, OtherCount, 0u) \
    M(0xD29B6500u, uint32_t, Score, 0u)
class OnlineStats : public Tdf
{
    FENRA_TDF_CLASS(OnlineStats, "Fenra::GameReporting::PRV::OnlineStats", FENRA_PRV_MODE_STATS_MEMBERS)
};
class OfflineStats : public Tdf
{
    FENRA_TDF_CLASS(OfflineStats, "Fenra::GameReporting::PRV::OfflineStats", FENRA_PRV_MODE_STATS_MEMBERS)
};
using OnlineStatsMap = TdfPrimitiveMap<int64_t, OnlineStats>;
using OfflineStatsMap = TdfPrimitiveMap<int64_t, OfflineStats>;


namespace Interceptor
{
#define FENRA_PRV_INTERCEPTOR_COPINTERCEPTOR_MEMBERS(M) \
    M(0x874B7000u, uint16_t, Attempts, uint16_t(1)) \
    M(0x8AED3900u, int32_t, Bounty, 0) \
    M(0x8F696300u, uint32_t, VehicleId, 0u) \
    M(0x976BB400u, uint32_t, EventId, 0u) \
    M(0xB29CF400u, int32_t, PlaylistId, -1) \
    M(0xC22CF400u, bool, BeatChallenge, false) \
    M(0xCB696300u, uint32_t, OpponentVehicleId, 0u) \
    M(0xD29B6500u, int32_t, Score, 0) \
    M(0xDA5D3900u, uint8_t, VehicleType, uint8_t(1)) \
    M(0xDE9B8000u, uint8_t, TargetMet, uint8_t(0))
FENRA_PRV_CLASS(Interceptor, CopInterceptor, 0x2AAB3E85u, FENRA_PRV_INTERCEPTOR_COPINTERCEPTOR_MEMBERS)
using CopInterceptorMap = TdfPrimitiveMap<int64_t, CopInterceptor>;
#define FENRA_PRV_INTERCEPTOR_COPINTERCEPTORTIME_MEMBERS(M) \
    M(0x874B7000u, uint16_t, Attempts, uint16_t(1)) \
    M(0x8AED3900u, int32_t, Bounty, 0) \
    M(0x8F696300u, uint32_t, VehicleId, 0u) \
    M(0x976BB400u, uint32_t, EventId, 0u) \
    M(0xC22CF400u, bool, BeatChallenge, false) \
    M(0xCB696300u, uint32_t, OpponentVehicleId, 0u) \
    M(0xD29B6500u, int32_t, Score, 0) \
    M(0xDA5D3900u, uint8_t, VehicleType, uint8_t(1)) \
    M(0xDE9B8000u, uint8_t, TargetMet, uint8_t(0))
FENRA_PRV_CLASS(Interceptor, CopInterceptorTime, 0x4E563AF2u, FENRA_PRV_INTERCEPTOR_COPINTERCEPTORTIME_MEMBERS)
using CopInterceptorTimeMap = TdfPrimitiveMap<int64_t, CopInterceptorTime>;
#define FENRA_PRV_INTERCEPTOR_RACERINTERCEPTOR_MEMBERS(M) \
    M(0x874B7000u, uint16_t, Attempts, uint16_t(1)) \
    M(0x8AED3900u, int32_t, Bounty, 0) \
    M(0x8F696300u, uint32_t, VehicleId, 0u) \
    M(0x976BB400u, uint32_t, EventId, 0u) \
    M(0xB29CF400u, int32_t, PlaylistId, -1) \
    M(0xC22CF400u, bool, BeatChallenge, false) \
    M(0xCB696300u, uint32_t, OpponentVehicleId, 0u) \
    M(0xD29B6500u, int32_t, Score, 0) \
    M(0xDA5D3900u, uint8_t, VehicleType, uint8_t(2)) \
    M(0xDE9B8000u, uint8_t, TargetMet, uint8_t(0))
FENRA_PRV_CLASS(Interceptor, RacerInterceptor, 0x5C5F4728u, FENRA_PRV_INTERCEPTOR_RACERINTERCEPTOR_MEMBERS)
using RacerInterceptorMap = TdfPrimitiveMap<int64_t, RacerInterceptor>;
#define FENRA_PRV_INTERCEPTOR_SINGLEPLAYERREPORT_MEMBERS(M) \
    M(0x8EFC0000u, CopInterceptorMap, CopStats) \
    M(0x932A7600u, DriverDetailsMap, DriverDetails)
FENRA_PRV_CLASS(Interceptor, SinglePlayerReport, 0x35D9A661u, FENRA_PRV_INTERCEPTOR_SINGLEPLAYERREPORT_MEMBERS)
#define FENRA_PRV_INTERCEPTOR_SINGLEPLAYERREPORTTIME_MEMBERS(M) \
    M(0x8EFC0000u, CopInterceptorTimeMap, CopStats) \
    M(0x932A7600u, DriverDetailsMap, DriverDetails)
FENRA_PRV_CLASS(Interceptor, SinglePlayerReportTime, 0xCA1554CEu, FENRA_PRV_INTERCEPTOR_SINGLEPLAYERREPORTTIME_MEMBERS)
#define FENRA_PRV_INTERCEPTOR_MULTIPLAYERREPORT_MEMBERS(M) \
    M(0x8EFC0000u, CopInterceptorMap, CopStats) \
    M(0x932A7600u, DriverDetailsMap, DriverDetails) \
    M(0xCA3C8000u, RacerInterceptorMap, RacerStats)
FENRA_PRV_CLASS(Interceptor, MultiPlayerReport, 0x6FB4A04Au, FENRA_PRV_INTERCEPTOR_MULTIPLAYERREPORT_MEMBERS)
// The family's classes in the registry: an id held under the same name counts as done, one held
// under another name is left. Deregistering takes out only the ids this family holds.
void registerTdfs();
void deregisterTdfs();
} // namespace Interceptor

namespace PursuitRace
{
#define FENRA_PRV_PURSUITRACE_COPPURSUITRACE_MEMBERS(M) \
    M(0x874B7000u, uint16_t, Attempts, uint16_t(1)) \
    M(0x8AED3900u, int32_t, Bounty, 0) \
    M(0x976BB400u, uint32_t, EventId, 0u) \
    M(0x9B2CF400u, bool, FinishedFirst, false) \
    M(0xB29CF400u, int32_t, PlaylistId, -1) \
    M(0xC22CF400u, bool, BeatChallenge, false) \
    M(0xD29B6500u, int32_t, Score, 0) \
    M(0xDA58C000u, uint32_t, VehicleId, 0u) \
    M(0xDE9B8000u, uint8_t, TargetMet, uint8_t(0))
FENRA_PRV_CLASS(PursuitRace, CopPursuitRace, 0x82E34951u, FENRA_PRV_PURSUITRACE_COPPURSUITRACE_MEMBERS)
using CopPursuitRaceMap = TdfPrimitiveMap<int64_t, CopPursuitRace>;
#define FENRA_PRV_PURSUITRACE_COPPURSUITTIME_MEMBERS(M) \
    M(0x874B7000u, uint16_t, Attempts, uint16_t(1)) \
    M(0x8AED3900u, int32_t, Bounty, 0) \
    M(0x976BB400u, uint32_t, EventId, 0u) \
    M(0x9B2CF400u, bool, FinishedFirst, false) \
    M(0xC22CF400u, bool, BeatChallenge, false) \
    M(0xD29B6500u, int32_t, Score, 0) \
    M(0xDA58C000u, uint32_t, VehicleId, 0u) \
    M(0xDE9B8000u, uint8_t, TargetMet, uint8_t(0))
FENRA_PRV_CLASS(PursuitRace, CopPursuitTime, 0x82E4514Du, FENRA_PRV_PURSUITRACE_COPPURSUITTIME_MEMBERS)
using CopPursuitTimeMap = TdfPrimitiveMap<int64_t, CopPursuitTime>;
#define FENRA_PRV_PURSUITRACE_RACERPURSUITRACE_MEMBERS(M) \
    M(0x874B7000u, uint16_t, Attempts, uint16_t(1)) \
    M(0x8AED3900u, int32_t, Bounty, 0) \
    M(0x976BB400u, uint32_t, EventId, 0u) \
    M(0x9B2CF400u, bool, FinishedFirst, false) \
    M(0xB29CF400u, int32_t, PlaylistId, -1) \
    M(0xC22CF400u, bool, BeatChallenge, false) \
    M(0xD29B6500u, int32_t, Score, 0) \
    M(0xDA58C000u, uint32_t, VehicleId, 0u) \
    M(0xDE9B8000u, uint8_t, TargetMet, uint8_t(0))
FENRA_PRV_CLASS(PursuitRace, RacerPursuitRace, 0x77851074u, FENRA_PRV_PURSUITRACE_RACERPURSUITRACE_MEMBERS)
using RacerPursuitRaceMap = TdfPrimitiveMap<int64_t, RacerPursuitRace>;
#define FENRA_PRV_PURSUITRACE_SINGLEPLAYERCOPREPORT_MEMBERS(M) \
    M(0x8EFC0000u, CopPursuitRaceMap, CopStats) \
    M(0x932A7600u, DriverDetailsMap, DriverDetails)
FENRA_PRV_CLASS(PursuitRace, SinglePlayerCopReport, 0x3608D565u, FENRA_PRV_PURSUITRACE_SINGLEPLAYERCOPREPORT_MEMBERS)
#define FENRA_PRV_PURSUITRACE_SINGLECOPREPORTTIME_MEMBERS(M) \
    M(0x8EFC0000u, CopPursuitTimeMap, CopStats) \
    M(0x932A7600u, DriverDetailsMap, DriverDetails)
FENRA_PRV_CLASS(PursuitRace, SingleCopReportTime, 0x9891C1B3u, FENRA_PRV_PURSUITRACE_SINGLECOPREPORTTIME_MEMBERS)
#define FENRA_PRV_PURSUITRACE_SINGLEPLAYERRACERREPORT_MEMBERS(M) \
    M(0x932A7600u, DriverDetailsMap, DriverDetails) \
    M(0xCA18F200u, RacerPursuitRaceMap, RacerStats)
FENRA_PRV_CLASS(PursuitRace, SinglePlayerRacerReport, 0xDEB9D2A2u, FENRA_PRV_PURSUITRACE_SINGLEPLAYERRACERREPORT_MEMBERS)
#define FENRA_PRV_PURSUITRACE_MULTIPLAYERREPORT_MEMBERS(M) \
    M(0x8EFC0000u, CopPursuitRaceMap, CopStats) \
    M(0x932A7600u, DriverDetailsMap, DriverDetails) \
    M(0xCA3C8000u, RacerPursuitRaceMap, RacerStats)
FENRA_PRV_CLASS(PursuitRace, MultiPlayerReport, 0xB10E5F24u, FENRA_PRV_PURSUITRACE_MULTIPLAYERREPORT_MEMBERS)
// The family's classes in the registry: an id held under the same name counts as done, one held
// under another name is left. Deregistering takes out only the ids this family holds.
void registerTdfs();
void deregisterTdfs();
} // namespace PursuitRace

namespace Race
{
#define FENRA_PRV_RACE_RACE_MEMBERS(M) \
    M(0x874B7000u, uint16_t, Attempts, uint16_t(1)) \
    M(0x9B2CF400u, bool, FinishedFirst, false) \
    M(0xB29CF400u, int32_t, PlaylistId, -1) \
    M(0xC22CF400u, bool, BeatChallenge, false) \
    M(0xCA18E500u, uint32_t, EventId, 0u) \
    M(0xD29B6500u, int32_t, Score, 0) \
    M(0xDA5A2900u, uint32_t, VehicleId, 0u) \
    M(0xDE9B8000u, uint8_t, TargetMet, uint8_t(0))
FENRA_PRV_CLASS(Race, Race, 0x78546963u, FENRA_PRV_RACE_RACE_MEMBERS)
using RaceMap = TdfPrimitiveMap<int64_t, Race>;
#define FENRA_PRV_RACE_SINGLEPLAYERREPORT_MEMBERS(M) \
    M(0x932A7600u, DriverDetailsMap, DriverDetails) \
    M(0xCA5CC000u, RaceMap, RaceResults)
FENRA_PRV_CLASS(Race, SinglePlayerReport, 0x1E1B52EFu, FENRA_PRV_RACE_SINGLEPLAYERREPORT_MEMBERS)
#define FENRA_PRV_RACE_MULTIPLAYERREPORT_MEMBERS(M) \
    M(0x932A7600u, DriverDetailsMap, DriverDetails) \
    M(0xCA5CC000u, RaceMap, RaceResults)
FENRA_PRV_CLASS(Race, MultiPlayerReport, 0x3D6429FCu, FENRA_PRV_RACE_MULTIPLAYERREPORT_MEMBERS)
// The family's classes in the registry: an id held under the same name counts as done, one held
// under another name is left. Deregistering takes out only the ids this family holds.
void registerTdfs();
void deregisterTdfs();
} // namespace Race

namespace RapidResponses
{
#define FENRA_PRV_RAPIDRESPONSES_RAPIDRESPONSE_MEMBERS(M) \
    M(0x874B7000u, uint16_t, Attempts, uint16_t(1)) \
    M(0xC22CF400u, bool, BeatChallenge, false) \
    M(0xCAF86400u, uint32_t, EventId, 0u) \
    M(0xD29B6500u, int32_t, Score, 0) \
    M(0xDA5A2900u, uint32_t, VehicleId, 0u) \
    M(0xDA5D3900u, uint8_t, VehicleType, uint8_t(1)) \
    M(0xDE9B8000u, uint8_t, TargetMet, uint8_t(1))
FENRA_PRV_CLASS(RapidResponses, RapidResponse, 0x987225C6u, FENRA_PRV_RAPIDRESPONSES_RAPIDRESPONSE_MEMBERS)
using RapidResponseMap = TdfPrimitiveMap<int64_t, RapidResponse>;
#define FENRA_PRV_RAPIDRESPONSES_REPORT_MEMBERS(M) \
    M(0x932A7600u, DriverDetailsMap, DriverDetails) \
    M(0xCB5B2500u, RapidResponseMap, RapidResponses)
FENRA_PRV_CLASS(RapidResponses, Report, 0x7AB1E0EBu, FENRA_PRV_RAPIDRESPONSES_REPORT_MEMBERS)
#define FENRA_PRV_RAPIDRESPONSES_FREEDRIVEREPORT_MEMBERS(M) \
    M(0x932A7600u, DriverDetailsMap, DriverDetails) \
    M(0x9A4CB200u, RapidResponseMap, FreedriveRapidResponses)
FENRA_PRV_CLASS(RapidResponses, FreedriveReport, 0x498BAB9Bu, FENRA_PRV_RAPIDRESPONSES_FREEDRIVEREPORT_MEMBERS)
// The family's classes in the registry: an id held under the same name counts as done, one held
// under another name is left. Deregistering takes out only the ids this family holds.
void registerTdfs();
void deregisterTdfs();
} // namespace RapidResponses

namespace RoadRules
{
#define FENRA_PRV_ROADRULES_ROADRULE_MEMBERS(M) \
    M(0x874B7000u, uint16_t, Attempts, uint16_t(1)) \
    M(0xC22CF400u, bool, BeatChallenge, false) \
    M(0xCAF86400u, uint32_t, EventId, 0u) \
    M(0xD29B6500u, int32_t, Score, 0) \
    M(0xDA5A2900u, uint32_t, VehicleId, 0u) \
    M(0xDA5D3900u, uint8_t, VehicleType, uint8_t(2)) \
    M(0xDE9B8000u, uint8_t, TargetMet, uint8_t(1))
FENRA_PRV_CLASS(RoadRules, RoadRule, 0x0C6A9692u, FENRA_PRV_ROADRULES_ROADRULE_MEMBERS)
using RoadRuleMap = TdfPrimitiveMap<int64_t, RoadRule>;
#define FENRA_PRV_ROADRULES_REPORT_MEMBERS(M) \
    M(0x932A7600u, DriverDetailsMap, DriverDetails) \
    M(0xCB5B2500u, RoadRuleMap, RoadRules)
FENRA_PRV_CLASS(RoadRules, Report, 0xFAF60F0Au, FENRA_PRV_ROADRULES_REPORT_MEMBERS)
#define FENRA_PRV_ROADRULES_FREEDRIVEREPORT_MEMBERS(M) \
    M(0x932A7600u, DriverDetailsMap, DriverDetails) \
    M(0x9A4CB200u, RoadRuleMap, FreedriveRoadRules)
FENRA_PRV_CLASS(RoadRules, FreedriveReport, 0x9CFFF05Cu, FENRA_PRV_ROADRULES_FREEDRIVEREPORT_MEMBERS)
// The family's classes in the registry: an id held under the same name counts as done, one held
// under another name is left. Deregistering takes out only the ids this family holds.
void registerTdfs();
void deregisterTdfs();
} // namespace RoadRules

namespace OfflineSync
{
#define FENRA_PRV_OFFLINESYNC_REPORT_MEMBERS(M) \
    M(0x932A7600u, DriverDetailsMap, DriverDetails)
FENRA_PRV_CLASS(OfflineSync, Report, 0x40B769B1u, FENRA_PRV_OFFLINESYNC_REPORT_MEMBERS)
// The family's classes in the registry: an id held under the same name counts as done, one held
// under another name is left. Deregistering takes out only the ids this family holds.
void registerTdfs();
void deregisterTdfs();
} // namespace OfflineSync

namespace OnlineGameMode
{
#define FENRA_PRV_ONLINEGAMEMODE_REPORT_MEMBERS(M) \
    M(0xBE69AC00u, OfflineStatsMap, OfflineStats) \
    M(0xBEEB2900u, OnlineStatsMap, OnlineStats)
FENRA_PRV_CLASS(OnlineGameMode, Report, 0x7DEE685Du, FENRA_PRV_ONLINEGAMEMODE_REPORT_MEMBERS)
// The family's classes in the registry: an id held under the same name counts as done, one held
// under another name is left. Deregistering takes out only the ids this family holds.
void registerTdfs();
void deregisterTdfs();
} // namespace OnlineGameMode

// A report kind: the text the envelope carries and the class of its report.
struct ReportKind
{
    const char* name;
    uint32_t tdfId;
    bool online;
};
// The eleven kinds the game sends.
extern const ReportKind kReportKinds[11];
} // namespace Fenra::GameReporting::PRV
