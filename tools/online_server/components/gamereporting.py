"""GameReportingComponent (component 28): "submitGameReport" takes the report of an online game
(a multiplayer kind, with the game's id) and "submitOfflineGameReport" the report of a single-player
event. The report must be of the class of its kind; an accepted report is kept in the store, and
the submitter then hears "ResultNotification" with the game id and the report as read back."""

from components import Command, Component, ServiceError, gamemanager, vantix
from components.locker import persona_of
from heat2 import (BOOL, INT32, INT64, UINT8, UINT16, UINT32, UINT64, VARIABLE_KIND, EnumKind, encode, list_of,
                   map_of, string, struct_of, tdf_class)

COMPONENT_ID = 28
RESULT_NOTIFICATION = 114

GameReportFinishedStatus = EnumKind('GameReportFinishedStatus', [
    ('GAMEREPORT_FINISHED_STATUS_DEFAULT', 0), ('GAMEREPORT_FINISHED_STATUS_FINISHED', 1),
    ('GAMEREPORT_FINISHED_STATUS_DNF', 2)])
PlayerType = EnumKind('PlayerType', [('PLAYER_TYPE_COP', 1), ('PLAYER_TYPE_RACER', 2)])

PRV = 'Fenra::GameReporting::PRV::'
DriverDetails = tdf_class(PRV + 'DriverDetails', [
    (0x8B3D2D00, 'mCopBustsNext', UINT32, 0),
    (0x8B5CF400, 'mCopBusts', UINT32, 0),
    (0x8E387200, 'mCopCarsUsed', UINT8, 0),
    (0x8E3D6C00, 'mCopCarsUnlocked', UINT8, 0),
    (0x8E4BB400, 'mCopAwardEvents', UINT8, 0),
    (0x8E8C2D00, 'mCopGamesModeANext', UINT32, 0),
    (0x8E8C3700, 'mCopGamesModeA', UINT32, 0),
    (0x8E9BAD00, 'mCopGamesModeBNext', UINT32, 0),
    (0x8E9BB700, 'mCopGamesModeB', UINT32, 0),
    (0x8EDA6C00, 'mMilestoneProgress2', UINT8, 0),
    (0x8EDC2C00, 'mWeapon2Level', UINT8, 0),
    (0x8EDC2D00, 'mWeapon2HitsNext', UINT32, 0),
    (0x8EDC3500, 'mWeapon2Hits', UINT32, 0),
    (0x8F2BAB00, 'mCopRank', UINT8, 0),
    (0x8F2CE800, 'mCrashes', UINT32, 0),
    (0x8F3A2D00, 'mCrashesNext', UINT32, 0),
    (0x8F3C2C00, 'mWeapon4Level', UINT8, 0),
    (0x8F3C2D00, 'mWeapon4HitsNext', UINT32, 0),
    (0x8F3C3500, 'mWeapon4Hits', UINT32, 0),
    (0x8F4A6D00, 'mCopBounty', UINT32, 0),
    (0x926D2400, 'mDrift', UINT32, 0),
    (0x926D2D00, 'mDriftNext', UINT32, 0),
    (0x929CF400, 'mTotalDistance', UINT32, 0),
    (0x92DA6C00, 'mMilestoneProgress0', UINT8, 0),
    (0x933D2400, 'mDriveDistance', UINT32, 0),
    (0x933D2D00, 'mDriveDistanceNext', UINT32, 0),
    (0xA23D2C00, 'mWeapon1Level', UINT8, 0),
    (0xA23D2D00, 'mWeapon1HitsNext', UINT32, 0),
    (0xA23D3500, 'mWeapon1Hits', UINT32, 0),
    (0xAADCAC00, 'mWeapon8Level', UINT8, 0),
    (0xAADCAD00, 'mWeapon8FiredNext', UINT32, 0),
    (0xAADCB500, 'mWeapon8Fired', UINT32, 0),
    (0xBA98AD00, 'mFullNitrousNext', UINT32, 0),
    (0xBA9D2200, 'mFullNitrous', UINT32, 0),
    (0xBA9D2D00, 'mNitrousTimeNext', UINT32, 0),
    (0xBADA7300, 'mNearMisses', UINT32, 0),
    (0xBADCED00, 'mNearMissesNext', UINT32, 0),
    (0xBEDA6C00, 'mMilestoneProgress1', UINT8, 0),
    (0xBEE8E400, 'mOncoming', UINT32, 0),
    (0xBEE8ED00, 'mOncomingNext', UINT32, 0),
    (0xCA18ED00, 'mRacerGamesModeCNext', UINT32, 0),
    (0xCA18F700, 'mRacerGamesModeC', UINT32, 0),
    (0xCA2AEC00, 'mWeapon9Level', UINT8, 0),
    (0xCA2AED00, 'mWeapon9HitsNext', UINT32, 0),
    (0xCA2AF500, 'mWeapon9Hits', UINT32, 0),
    (0xCA387200, 'mRacerCarsUsed', UINT8, 0),
    (0xCA3C2D00, 'mRacerBustsNext', UINT32, 0),
    (0xCA3C3700, 'mRacerBusts', UINT32, 0),
    (0xCA3D6C00, 'mRacerCarsUnlocked', UINT8, 0),
    (0xCA7B2400, 'mRacerAwardEvents', UINT8, 0),
    (0xCA8C2D00, 'mRacerGamesModeANext', UINT32, 0),
    (0xCA8C3700, 'mRacerGamesModeA', UINT32, 0),
    (0xCA9BAD00, 'mRacerGamesModeBNext', UINT32, 0),
    (0xCA9BB700, 'mRacerGamesModeB', UINT32, 0),
    (0xCADA6C00, 'mMilestoneProgress3', UINT8, 0),
    (0xCADC2C00, 'mWeapon6Level', UINT8, 0),
    (0xCADC2D00, 'mWeapon6HitsNext', UINT32, 0),
    (0xCADC3500, 'mWeapon6Hits', UINT32, 0),
    (0xCB2BAB00, 'mRacerRank', UINT8, 0),
    (0xCB3C2C00, 'mWeapon3Level', UINT8, 0),
    (0xCB3C2D00, 'mWeapon3HitsNext', UINT32, 0),
    (0xCB3C3500, 'mWeapon3Hits', UINT32, 0),
    (0xCB4A6D00, 'mRacerBounty', UINT32, 0),
    (0xCE392400, 'mShortcutUses', UINT32, 0),
    (0xCE392D00, 'mShortcutUsesNext', UINT32, 0),
    (0xCE88F400, 'mShortcutsFound', UINT8, 0),
    (0xCECC2D00, 'mSlipstreamNext', UINT32, 0),
    (0xD2EA7400, 'mNitrousTime', UINT32, 0),
    (0xD2FBA300, 'mCopDistanceMilli', UINT32, 0),
    (0xD2FBAC00, 'mTotalDistanceMilli', UINT32, 0),
    (0xD2FBB200, 'mRacerDistanceMilli', UINT32, 0),
    (0xD2FD3000, 'mAwardPercent', UINT32, 0),
    (0xD2FD3400, 'mTotalBounty', UINT32, 0),
    (0xD328AC00, 'mWeapon5Level', UINT8, 0),
    (0xD328AD00, 'mWeapon5FiredNext', UINT32, 0),
    (0xD328B500, 'mWeapon5Fired', UINT32, 0),
    (0xD33B3000, 'mSlipstream', UINT32, 0),
    (0xD33C2D00, 'mTopSpeedNext', UINT32, 0),
    (0xD34CF000, 'mTopSpeed', UINT32, 0),
    (0xDA5CB300, 'mMarker', UINT8, 1),
])
OnlineStats = tdf_class(PRV + 'OnlineStats', [
    (0x8AED3900, 'mBounty', UINT32, 0),
    (0x8B5CF400, 'mBusts', UINT32, 0),
    (0x8EFC0000, 'mPlayerType', PlayerType, 1),
    (0x929CF400, 'mDistance', UINT32, 0),
    (0x9738F000, 'mOtherCount', UINT32, 0),
    (0xD29B6500, 'mScore', UINT32, 0),
])
OfflineStats = tdf_class(PRV + 'OfflineStats', [
    (0x8AED3900, 'mBounty', UINT32, 0),
    (0x8B5CF400, 'mBusts', UINT32, 0),
    (0x8EFC0000, 'mPlayerType', PlayerType, 1),
    (0x929CF400, 'mDistance', UINT32, 0),
    (0x9738F000, 'mOtherCount', UINT32, 0),
    (0xD29B6500, 'mScore', UINT32, 0),
])

Interceptor_CopInterceptor = tdf_class(PRV + 'Interceptor::CopInterceptor', [
    (0x874B7000, 'mAttempts', UINT16, 1),
    (0x8AED3900, 'mBounty', INT32, 0),
    (0x8F696300, 'mVehicleId', UINT32, 0),
    (0x976BB400, 'mEventId', UINT32, 0),
    (0xB29CF400, 'mPlaylistId', INT32, -1),
    (0xC22CF400, 'mBeatChallenge', BOOL, False),
    (0xCB696300, 'mOpponentVehicleId', UINT32, 0),
    (0xD29B6500, 'mScore', INT32, 0),
    (0xDA5D3900, 'mVehicleType', UINT8, 1),
    (0xDE9B8000, 'mTargetMet', UINT8, 0),
], tdf_id=0x2AAB3E85)
Interceptor_CopInterceptorTime = tdf_class(PRV + 'Interceptor::CopInterceptorTime', [
    (0x874B7000, 'mAttempts', UINT16, 1),
    (0x8AED3900, 'mBounty', INT32, 0),
    (0x8F696300, 'mVehicleId', UINT32, 0),
    (0x976BB400, 'mEventId', UINT32, 0),
    (0xC22CF400, 'mBeatChallenge', BOOL, False),
    (0xCB696300, 'mOpponentVehicleId', UINT32, 0),
    (0xD29B6500, 'mScore', INT32, 0),
    (0xDA5D3900, 'mVehicleType', UINT8, 1),
    (0xDE9B8000, 'mTargetMet', UINT8, 0),
], tdf_id=0x4E563AF2)
Interceptor_RacerInterceptor = tdf_class(PRV + 'Interceptor::RacerInterceptor', [
    (0x874B7000, 'mAttempts', UINT16, 1),
    (0x8AED3900, 'mBounty', INT32, 0),
    (0x8F696300, 'mVehicleId', UINT32, 0),
    (0x976BB400, 'mEventId', UINT32, 0),
    (0xB29CF400, 'mPlaylistId', INT32, -1),
    (0xC22CF400, 'mBeatChallenge', BOOL, False),
    (0xCB696300, 'mOpponentVehicleId', UINT32, 0),
    (0xD29B6500, 'mScore', INT32, 0),
    (0xDA5D3900, 'mVehicleType', UINT8, 2),
    (0xDE9B8000, 'mTargetMet', UINT8, 0),
], tdf_id=0x5C5F4728)
Interceptor_SinglePlayerReport = tdf_class(PRV + 'Interceptor::SinglePlayerReport', [
    (0x8EFC0000, 'mCopStats', map_of(INT64, struct_of(Interceptor_CopInterceptor))),
    (0x932A7600, 'mDriverDetails', map_of(INT64, struct_of(DriverDetails))),
], tdf_id=0x35D9A661)
Interceptor_SinglePlayerReportTime = tdf_class(PRV + 'Interceptor::SinglePlayerReportTime', [
    (0x8EFC0000, 'mCopStats', map_of(INT64, struct_of(Interceptor_CopInterceptorTime))),
    (0x932A7600, 'mDriverDetails', map_of(INT64, struct_of(DriverDetails))),
], tdf_id=0xCA1554CE)
Interceptor_MultiPlayerReport = tdf_class(PRV + 'Interceptor::MultiPlayerReport', [
    (0x8EFC0000, 'mCopStats', map_of(INT64, struct_of(Interceptor_CopInterceptor))),
    (0x932A7600, 'mDriverDetails', map_of(INT64, struct_of(DriverDetails))),
    (0xCA3C8000, 'mRacerStats', map_of(INT64, struct_of(Interceptor_RacerInterceptor))),
], tdf_id=0x6FB4A04A)
PursuitRace_CopPursuitRace = tdf_class(PRV + 'PursuitRace::CopPursuitRace', [
    (0x874B7000, 'mAttempts', UINT16, 1),
    (0x8AED3900, 'mBounty', INT32, 0),
    (0x976BB400, 'mEventId', UINT32, 0),
    (0x9B2CF400, 'mFinishedFirst', BOOL, False),
    (0xB29CF400, 'mPlaylistId', INT32, -1),
    (0xC22CF400, 'mBeatChallenge', BOOL, False),
    (0xD29B6500, 'mScore', INT32, 0),
    (0xDA58C000, 'mVehicleId', UINT32, 0),
    (0xDE9B8000, 'mTargetMet', UINT8, 0),
], tdf_id=0x82E34951)
PursuitRace_CopPursuitTime = tdf_class(PRV + 'PursuitRace::CopPursuitTime', [
    (0x874B7000, 'mAttempts', UINT16, 1),
    (0x8AED3900, 'mBounty', INT32, 0),
    (0x976BB400, 'mEventId', UINT32, 0),
    (0x9B2CF400, 'mFinishedFirst', BOOL, False),
    (0xC22CF400, 'mBeatChallenge', BOOL, False),
    (0xD29B6500, 'mScore', INT32, 0),
    (0xDA58C000, 'mVehicleId', UINT32, 0),
    (0xDE9B8000, 'mTargetMet', UINT8, 0),
], tdf_id=0x82E4514D)
PursuitRace_RacerPursuitRace = tdf_class(PRV + 'PursuitRace::RacerPursuitRace', [
    (0x874B7000, 'mAttempts', UINT16, 1),
    (0x8AED3900, 'mBounty', INT32, 0),
    (0x976BB400, 'mEventId', UINT32, 0),
    (0x9B2CF400, 'mFinishedFirst', BOOL, False),
    (0xB29CF400, 'mPlaylistId', INT32, -1),
    (0xC22CF400, 'mBeatChallenge', BOOL, False),
    (0xD29B6500, 'mScore', INT32, 0),
    (0xDA58C000, 'mVehicleId', UINT32, 0),
    (0xDE9B8000, 'mTargetMet', UINT8, 0),
], tdf_id=0x77851074)
PursuitRace_SinglePlayerCopReport = tdf_class(PRV + 'PursuitRace::SinglePlayerCopReport', [
    (0x8EFC0000, 'mCopStats', map_of(INT64, struct_of(PursuitRace_CopPursuitRace))),
    (0x932A7600, 'mDriverDetails', map_of(INT64, struct_of(DriverDetails))),
], tdf_id=0x3608D565)
PursuitRace_SingleCopReportTime = tdf_class(PRV + 'PursuitRace::SingleCopReportTime', [
    (0x8EFC0000, 'mCopStats', map_of(INT64, struct_of(PursuitRace_CopPursuitTime))),
    (0x932A7600, 'mDriverDetails', map_of(INT64, struct_of(DriverDetails))),
], tdf_id=0x9891C1B3)
PursuitRace_SinglePlayerRacerReport = tdf_class(PRV + 'PursuitRace::SinglePlayerRacerReport', [
    (0x932A7600, 'mDriverDetails', map_of(INT64, struct_of(DriverDetails))),
    (0xCA18F200, 'mRacerStats', map_of(INT64, struct_of(PursuitRace_RacerPursuitRace))),
], tdf_id=0xDEB9D2A2)
PursuitRace_MultiPlayerReport = tdf_class(PRV + 'PursuitRace::MultiPlayerReport', [
    (0x8EFC0000, 'mCopStats', map_of(INT64, struct_of(PursuitRace_CopPursuitRace))),
    (0x932A7600, 'mDriverDetails', map_of(INT64, struct_of(DriverDetails))),
    (0xCA3C8000, 'mRacerStats', map_of(INT64, struct_of(PursuitRace_RacerPursuitRace))),
], tdf_id=0xB10E5F24)
Race_Race = tdf_class(PRV + 'Race::Race', [
    (0x874B7000, 'mAttempts', UINT16, 1),
    (0x9B2CF400, 'mFinishedFirst', BOOL, False),
    (0xB29CF400, 'mPlaylistId', INT32, -1),
    (0xC22CF400, 'mBeatChallenge', BOOL, False),
    (0xCA18E500, 'mEventId', UINT32, 0),
    (0xD29B6500, 'mScore', INT32, 0),
    (0xDA5A2900, 'mVehicleId', UINT32, 0),
    (0xDE9B8000, 'mTargetMet', UINT8, 0),
], tdf_id=0x78546963)
Race_SinglePlayerReport = tdf_class(PRV + 'Race::SinglePlayerReport', [
    (0x932A7600, 'mDriverDetails', map_of(INT64, struct_of(DriverDetails))),
    (0xCA5CC000, 'mRaceResults', map_of(INT64, struct_of(Race_Race))),
], tdf_id=0x1E1B52EF)
Race_MultiPlayerReport = tdf_class(PRV + 'Race::MultiPlayerReport', [
    (0x932A7600, 'mDriverDetails', map_of(INT64, struct_of(DriverDetails))),
    (0xCA5CC000, 'mRaceResults', map_of(INT64, struct_of(Race_Race))),
], tdf_id=0x3D6429FC)
RapidResponses_RapidResponse = tdf_class(PRV + 'RapidResponses::RapidResponse', [
    (0x874B7000, 'mAttempts', UINT16, 1),
    (0xC22CF400, 'mBeatChallenge', BOOL, False),
    (0xCAF86400, 'mEventId', UINT32, 0),
    (0xD29B6500, 'mScore', INT32, 0),
    (0xDA5A2900, 'mVehicleId', UINT32, 0),
    (0xDA5D3900, 'mVehicleType', UINT8, 1),
    (0xDE9B8000, 'mTargetMet', UINT8, 1),
], tdf_id=0x987225C6)
RapidResponses_Report = tdf_class(PRV + 'RapidResponses::Report', [
    (0x932A7600, 'mDriverDetails', map_of(INT64, struct_of(DriverDetails))),
    (0xCB5B2500, 'mRapidResponses', map_of(INT64, struct_of(RapidResponses_RapidResponse))),
], tdf_id=0x7AB1E0EB)
RapidResponses_FreedriveReport = tdf_class(PRV + 'RapidResponses::FreedriveReport', [
    (0x932A7600, 'mDriverDetails', map_of(INT64, struct_of(DriverDetails))),
    (0x9A4CB200, 'mFreedriveRapidResponses', map_of(INT64, struct_of(RapidResponses_RapidResponse))),
], tdf_id=0x498BAB9B)
RoadRules_RoadRule = tdf_class(PRV + 'RoadRules::RoadRule', [
    (0x874B7000, 'mAttempts', UINT16, 1),
    (0xC22CF400, 'mBeatChallenge', BOOL, False),
    (0xCAF86400, 'mEventId', UINT32, 0),
    (0xD29B6500, 'mScore', INT32, 0),
    (0xDA5A2900, 'mVehicleId', UINT32, 0),
    (0xDA5D3900, 'mVehicleType', UINT8, 2),
    (0xDE9B8000, 'mTargetMet', UINT8, 1),
], tdf_id=0x0C6A9692)
RoadRules_Report = tdf_class(PRV + 'RoadRules::Report', [
    (0x932A7600, 'mDriverDetails', map_of(INT64, struct_of(DriverDetails))),
    (0xCB5B2500, 'mRoadRules', map_of(INT64, struct_of(RoadRules_RoadRule))),
], tdf_id=0xFAF60F0A)
RoadRules_FreedriveReport = tdf_class(PRV + 'RoadRules::FreedriveReport', [
    (0x932A7600, 'mDriverDetails', map_of(INT64, struct_of(DriverDetails))),
    (0x9A4CB200, 'mFreedriveRoadRules', map_of(INT64, struct_of(RoadRules_RoadRule))),
], tdf_id=0x9CFFF05C)
OfflineSync_Report = tdf_class(PRV + 'OfflineSync::Report', [
    (0x932A7600, 'mDriverDetails', map_of(INT64, struct_of(DriverDetails))),
], tdf_id=0x40B769B1)
OnlineGameMode_Report = tdf_class(PRV + 'OnlineGameMode::Report', [
    (0xBE69AC00, 'mOfflineStats', map_of(INT64, struct_of(OfflineStats))),
    (0xBEEB2900, 'mOnlineStats', map_of(INT64, struct_of(OnlineStats))),
], tdf_id=0x7DEE685D)
GR = 'Fenra::GameReporting::'
GameReport = tdf_class(GR + 'GameReport', [
    (0x9E1B6500, 'mReport', VARIABLE_KIND, None),
    (0x9F2A6400, 'mGameId', UINT64, 0),
    (0x9F4E7000, 'mGameTypeName', string(33)),
])
SubmitGameReportRequest = tdf_class(GR + 'SubmitGameReportRequest', [
    (0x9AECE800, 'mFinishedStatus', GameReportFinishedStatus, 0),
    (0xC32DB400, 'mSecondaryReport', VARIABLE_KIND, None),
    (0xCB0CB400, 'mGameReport', struct_of(GameReport)),
])
ResultNotification = tdf_class(GR + 'ResultNotification', [
    (0x921D2100, 'mData', VARIABLE_KIND, None),
    (0x972BF200, 'mResultCode', INT32, 0),
    (0x9AEB0000, 'mResultFlag', BOOL, False),
    (0x9F2A6400, 'mGameId', UINT64, 0),
])

GAMEREPORTING_ERR_UNEXPECTED_REPORT = 0x0001001C
GAMEREPORTING_ERR_INVALID_GAME_TYPE = 0x00CD001C
GAMEREPORTING_OFFLINE_ERR_INVALID_GAME_TYPE = 0x012D001C
GAMEREPORTING_OFFLINE_ERR_REPORT_INVALID = 0x012E001C

# Report kind -> its report class; the online kinds come with the game's id.
OFFLINE_KINDS = {
    'interceptor_time_single': Interceptor_SinglePlayerReportTime,
    'pursuitrace_cop_time': PursuitRace_SingleCopReportTime,
    'pursuitrace_racer': PursuitRace_SinglePlayerRacerReport,
    'race_single': Race_SinglePlayerReport,
    'roadrules': RoadRules_Report,
    'freedrive_roadrules': RoadRules_FreedriveReport,
    'rapidresponse': RapidResponses_Report,
    'offlinesync': OfflineSync_Report,
}
ONLINE_KINDS = {
    'interceptor_multiplayer': Interceptor_MultiPlayerReport,
    'pursuitrace_multiplayer': PursuitRace_MultiPlayerReport,
    'race_multiplayer': Race_MultiPlayerReport,
}

COMPONENT = Component(COMPONENT_ID, 'GameReportingComponent', [
    Command(1, 'submitGameReport', SubmitGameReportRequest),
    Command(2, 'submitOfflineGameReport', SubmitGameReportRequest),
], notifications=[(RESULT_NOTIFICATION, 'ResultNotification')], errors=[
    (GAMEREPORTING_ERR_UNEXPECTED_REPORT, 'GAMEREPORTING_ERR_UNEXPECTED_REPORT'),
    (GAMEREPORTING_ERR_INVALID_GAME_TYPE, 'GAMEREPORTING_ERR_INVALID_GAME_TYPE'),
    (GAMEREPORTING_OFFLINE_ERR_INVALID_GAME_TYPE, 'GAMEREPORTING_OFFLINE_ERR_INVALID_GAME_TYPE'),
    (GAMEREPORTING_OFFLINE_ERR_REPORT_INVALID, 'GAMEREPORTING_OFFLINE_ERR_REPORT_INVALID'),
])


# The side of a record without a vehicle type of its own, by the map that holds it.
COP_MAPS = ('mCopStats',)
RACER_MAPS = ('mRacerStats', 'mRaceResults')


def record_scores(store, persona_id, report):
    """The submitter's records of the report become the rivalry's best scores of their event and
    side: a score is kept when the board has none of the submitter's or a higher one (lower is
    better)."""
    for member in report.MEMBERS:
        value = getattr(report, member.name)
        if member.name == 'mDriverDetails' or not isinstance(value, dict):
            continue
        record = value.get(persona_id)
        if record is None or not hasattr(record, 'mScore'):
            continue
        if hasattr(record, 'mVehicleType'):
            side = int(record.mVehicleType)
        elif member.name in COP_MAPS:
            side = 1
        elif member.name in RACER_MAPS:
            side = 2
        else:
            continue
        board = vantix.board(record.mEventId, side)
        held = store.score(persona_id, board)
        if held is None or record.mScore < held:
            store.set_score(persona_id, board, record.mScore)


def accept(server, connection, request, kinds, bad_kind, bad_report):
    persona_id, _ = persona_of(connection)
    envelope = request.mGameReport
    kind = kinds.get(envelope.mGameTypeName)
    if kind is None:
        raise ServiceError(bad_kind)
    if type(envelope.mReport) is not kind:
        raise ServiceError(bad_report)
    if kinds is ONLINE_KINDS and not gamemanager.was_member(server, envelope.mGameId, persona_id):
        # Only a game that is or was, from one of its players.
        server.log.info('game report %s for game %d refused: persona %d was not in it',
                        envelope.mGameTypeName, envelope.mGameId, persona_id)
        raise ServiceError(bad_report)
    server.store.add_report(envelope.mGameTypeName, envelope.mGameId, encode(envelope))
    server.log.info('game report %s game=%d persona=%d', envelope.mGameTypeName, envelope.mGameId, persona_id)
    record_scores(server.store, persona_id, envelope.mReport)
    # The outcome follows the reply, with the report as it was read.
    connection.after_reply(COMPONENT_ID, RESULT_NOTIFICATION, ResultNotification(
        mData=envelope.mReport, mResultCode=0, mResultFlag=True, mGameId=envelope.mGameId))


@COMPONENT.handler(1)
async def submit_game_report(server, connection, request):
    if request.mGameReport.mGameId == 0 and request.mGameReport.mGameTypeName in ONLINE_KINDS:
        raise ServiceError(GAMEREPORTING_ERR_UNEXPECTED_REPORT)
    accept(server, connection, request, ONLINE_KINDS, GAMEREPORTING_ERR_INVALID_GAME_TYPE,
           GAMEREPORTING_ERR_UNEXPECTED_REPORT)


@COMPONENT.handler(2)
async def submit_offline_game_report(server, connection, request):
    accept(server, connection, request, OFFLINE_KINDS, GAMEREPORTING_OFFLINE_ERR_INVALID_GAME_TYPE,
           GAMEREPORTING_OFFLINE_ERR_REPORT_INVALID)
