// Answers and messages of the rivalry, locker, petition, game reporting and playgroups components
// as the service sends them (best scores, stories and speedwalls, content records and lists,
// petition answers, report outcomes and reports with the game's report classes in their variable
// members, group notifications), decoded into each of their classes
// in both string modes. Whatever the bytes, the decode stays inside them and frees what it made;
// what it produced encodes, decodes and encodes again to the same bytes, survives a clone and
// prints.
#include "fuzz/fuzz_harness.h"
#include "fuzz/online_fuzz_support.h"
#include "online/components/gamereporting/gamereporting_messages.h"
#include "online/components/gamereporting/gamereporting_report_types.h"
#include "online/components/gamereporting/sample_report_types.h"
#include "online/components/locker/locker_messages.h"
#include "online/components/petitions/petition_messages.h"
#include "online/components/playgroups/playgroups_messages.h"
#include "online/components/vantix/vantix_messages.h"
#include "online/components/vantix/vantix_story_messages.h"

#include <string>
#include <vector>

namespace
{
using namespace Fenra;

using CheckFunction = void (*)(const uint8_t* data, size_t size, bool inPlace);
// The classes a payload can be read into; bits 1 to 7 of the first byte pick one.
const CheckFunction kComponentClasses[] = {
    &dovfuzz::CheckHeat2Payload<PRV::BestScoresResponse>,
    &dovfuzz::CheckHeat2Payload<PRV::BestScoreRow>,
    &dovfuzz::CheckHeat2Payload<PRV::BestScoresRequest>,
    &dovfuzz::CheckHeat2Payload<PRV::BestScoreRequest>,
    &dovfuzz::CheckHeat2Payload<Locker::ListContentResponse>,
    &dovfuzz::CheckHeat2Payload<Locker::ContentInfo>,
    &dovfuzz::CheckHeat2Payload<Locker::CreateContentInfoResponse>,
    &dovfuzz::CheckHeat2Payload<Locker::ConfirmationResponse>,
    &dovfuzz::CheckHeat2Payload<Locker::UpdateContentInfoResponse>,
    &dovfuzz::CheckHeat2Payload<Locker::GetContentInfoResponse>,
    &dovfuzz::CheckHeat2Payload<Locker::SubContentInfo>,
    &dovfuzz::CheckHeat2Payload<Locker::Attribute>,
    &dovfuzz::CheckHeat2Payload<Locker::Tag>,
    &dovfuzz::CheckHeat2Payload<Locker::CreateContentInfoRequest>,
    &dovfuzz::CheckHeat2Payload<Locker::UpdateContentInfoRequest>,
    &dovfuzz::CheckHeat2Payload<Locker::ListContentRequest>,
    &dovfuzz::CheckHeat2Payload<Locker::ConfirmationRequest>,
    &dovfuzz::CheckHeat2Payload<Locker::DeleteContentRequest>,
    &dovfuzz::CheckHeat2Payload<Locker::ContentReferenceRequest>,
    &dovfuzz::CheckHeat2Payload<Locker::UpdateRatingRequest>,
    &dovfuzz::CheckHeat2Payload<Locker::LeaderboardViewRequest>,
    &dovfuzz::CheckHeat2Payload<Locker::LeaderboardViewResponse>,
    &dovfuzz::CheckHeat2Payload<Locker::GetContentTopNRequest>,
    &dovfuzz::CheckHeat2Payload<Locker::GetContentTopNResponse>,
    &dovfuzz::CheckHeat2Payload<Locker::ContentUpdateBroadcast>,
    &dovfuzz::CheckHeat2Payload<Locker::ContentDeleteBroadcast>,
    &dovfuzz::CheckHeat2Payload<Locker::CreateSubContentInfoRequest>,
    &dovfuzz::CheckHeat2Payload<Locker::LeaderboardValuesRow>,
    &dovfuzz::CheckHeat2Payload<Locker::SetOwnerGroupRequest>,
    &dovfuzz::CheckHeat2Payload<GpsContentController::FilePetitionResponse>,
    &dovfuzz::CheckHeat2Payload<GpsContentController::FilePetitionRequest>,
    &dovfuzz::CheckHeat2Payload<GpsContentController::FetchContentResponse>,
    &dovfuzz::CheckHeat2Payload<GpsContentController::ShowContentRequest>,
    &dovfuzz::CheckHeat2Payload<GameReporting::ResultNotification>,
    &dovfuzz::CheckHeat2Payload<GameReporting::SubmitGameReportRequest>,
    &dovfuzz::CheckHeat2Payload<GameReporting::GameReportsList>,
    &dovfuzz::CheckHeat2Payload<GameReporting::GameReportView>,
    &dovfuzz::CheckHeat2Payload<GameReporting::GetGameReportViewResponse>,
    &dovfuzz::CheckHeat2Payload<GameReporting::GameReportTypes>,
    &dovfuzz::CheckHeat2Payload<GameReporting::GameReportQueriesList>,
    &dovfuzz::CheckHeat2Payload<GameReporting::GameEvents>,
    &dovfuzz::CheckHeat2Payload<GameReporting::PRV::Race::MultiPlayerReport>,
    &dovfuzz::CheckHeat2Payload<GameReporting::PRV::Interceptor::MultiPlayerReport>,
    &dovfuzz::CheckHeat2Payload<GameReporting::PRV::OnlineGameMode::Report>,
    &dovfuzz::CheckHeat2Payload<GameReporting::PRV::DriverDetails>,
    &dovfuzz::CheckHeat2Payload<Playgroups::NotifyDestroyPlaygroup>,
    &dovfuzz::CheckHeat2Payload<Playgroups::NotifyJoinPlaygroup>,
    &dovfuzz::CheckHeat2Payload<Playgroups::NotifyMemberJoinedPlaygroup>,
    &dovfuzz::CheckHeat2Payload<Playgroups::NotifyMemberRemoveFromPlaygroup>,
    &dovfuzz::CheckHeat2Payload<Playgroups::NotifyPlaygroupAttributesSet>,
    &dovfuzz::CheckHeat2Payload<Playgroups::NotifyMemberAttributesSet>,
    &dovfuzz::CheckHeat2Payload<Playgroups::NotifyLeaderChange>,
    &dovfuzz::CheckHeat2Payload<Playgroups::NotifyMemberPermissionsChange>,
    &dovfuzz::CheckHeat2Payload<Playgroups::NotifyJoinControlsChange>,
    &dovfuzz::CheckHeat2Payload<Playgroups::NotifyXboxSessionInfo>,
    &dovfuzz::CheckHeat2Payload<Playgroups::JoinPlaygroupResponse>,
    &dovfuzz::CheckHeat2Payload<Playgroups::LookupPlaygroupInfoList>,
    &dovfuzz::CheckHeat2Payload<PRV::SingleStoryResponse>,
    &dovfuzz::CheckHeat2Payload<PRV::FriendsPlayResponse>,
    &dovfuzz::CheckHeat2Payload<PRV::VantixGenerateStoriesRequest>,
    &dovfuzz::CheckHeat2Payload<PRV::MultipleStoryRequest>,
    &dovfuzz::CheckHeat2Payload<PRV::MultipleSpeedwallResponse>,
    &dovfuzz::CheckHeat2Payload<PRV::RoadRulesResponse>,
    &dovfuzz::CheckHeat2Payload<PRV::AggregateBountyAndBustsResponse>,
    &dovfuzz::CheckHeat2Payload<GameReporting::GameHistoryBasic::Report>,
    &dovfuzz::CheckHeat2Payload<GameReporting::GameHistoryClubs_NonDerived::Report>,
    &dovfuzz::CheckHeat2Payload<GameReporting::QuilletCTF_Custom::ResultNotification>,
    &dovfuzz::CheckHeat2Payload<GameReporting::QuilletCTF_GSA_Common::Report>,
    &dovfuzz::CheckHeat2Payload<GameReporting::QuilletClubGameKeyscopes_NonDerived::Report>,
    &dovfuzz::CheckHeat2Payload<GameReporting::QuilletLeague::Report>,
    &dovfuzz::CheckHeat2Payload<GameReporting::QuilletLeagueGameKeyscopes::Report>,
    &dovfuzz::CheckHeat2Payload<GameReporting::QuilletMultiKeyscopes::Report>,
};
constexpr uint32_t kComponentClassCount = uint32_t(sizeof(kComponentClasses) / sizeof(kComponentClasses[0]));

// The report classes, so a variable member naming one reads into it.
void RegisterReportClasses()
{
    static const bool registered = []
    {
        namespace RP = GameReporting::PRV;
        RP::Interceptor::registerTdfs();
        RP::OfflineSync::registerTdfs();
        RP::OnlineGameMode::registerTdfs();
        RP::PursuitRace::registerTdfs();
        RP::Race::registerTdfs();
        RP::RapidResponses::registerTdfs();
        RP::RoadRules::registerTdfs();
        GameReporting::RegisterSampleReportTypes();
        return true;
    }();
    (void)registered;
}

void RunComponentPayload(const uint8_t* data, size_t size)
{
    dovfuzz::MallocAllocator& allocator = dovfuzz::OnlineAllocator();
    RegisterReportClasses();
    if (size == 0)
        return;
    const int32_t live = allocator.Live();
    // Bit 0 of the first byte reads in place.
    kComponentClasses[(data[0] >> 1) % kComponentClassCount](data + 1, size - 1, (data[0] & 1) != 0);
    DOV_FUZZ_CHECK(allocator.Live() == live);
}

std::vector<std::string> ComponentSeeds()
{
    dovfuzz::OnlineAllocator();
    std::vector<std::string> seeds;
    auto add = [&](uint32_t index, Tdf& object)
    {
        const std::vector<uint8_t> bytes = dovfuzz::Heat2Bytes(object);
        for (uint8_t inPlace : {0, 1})
            seeds.push_back(std::string(1, char(index << 1 | inPlace)) + std::string(bytes.begin(), bytes.end()));
    };
    PRV::BestScoresResponse scores(1);
    for (int32_t score : {81250, -4})
    {
        PRV::BestScoreRow* row = scores.getScores().pullBack();
        row->setEventId(31u);
        row->setScore(score);
        row->setRequestIndex(2u);
    }
    add(0, scores);
    PRV::BestScoresRequest request(1);
    request.setUserId(5005);
    request.getScoreRequests().pullBack()->setStatName("copTime");
    add(2, request);
    Locker::ListContentResponse list(1);
    list.setTotalCount(1);
    Locker::ContentInfo* record = list.getContentInfo().pullBack();
    record->setContentId(901);
    record->setContentType("PROFILEPIC_1");
    record->setContentObjectId(int64_t(901), uint16_t(20), uint16_t(1));
    record->setUrl("http://127.0.0.1/locker/901");
    record->getAttributes().pullBack()->setName("savedOnClient");
    record->getSubContentInfos().insert("preview")->setUrl("http://127.0.0.1/locker/901/preview");
    record->getSubContentInfos().insert("thumbnail")->setStatus(Locker::PENDING);
    record->getTags().pullBack()->setText("night");
    add(4, list);
    Locker::ConfirmationResponse confirmed(1);
    confirmed.getContentInfo().setStatus(Locker::ACTIVE);
    confirmed.getContentInfo().getSubContentInfos().insert("preview");
    add(7, confirmed);
    Locker::DeleteContentRequest deleted(1);
    *deleted.getContentIds().pullBack() = 901;
    add(17, deleted);
    Locker::ContentUpdateBroadcast broadcast(1);
    broadcast.getCacheUpdates().pullBack()->getAttributes().pullBack()->setValue("1");
    add(24, broadcast);
    GpsContentController::FilePetitionResponse petition(1);
    petition.setPetitionId("PET-17");
    add(29, petition);
    GpsContentController::FilePetitionRequest filed(1);
    filed.getAttributes().insert("reason")->set("spam");
    *filed.getTargetUsers().pullBack() = 5005;
    filed.setTimeZone("GMT-8");
    add(30, filed);

    RegisterReportClasses();
    namespace RP = GameReporting::PRV;
    RP::Race::SinglePlayerReport race(1);
    race.getRaceResults().insert(5005)->setScore(5940000);
    race.getDriverDetails().insert(5005)->setTopSpeed(251000u);
    GameReporting::ResultNotification outcome(1);
    outcome.setResultCode(0);
    outcome.setGameId(uint64_t(0x4400000021));
    outcome.getData().set(&race, false, 0);
    add(33, outcome);
    GameReporting::SubmitGameReportRequest submitted(1);
    submitted.getGameReport().setGameTypeName("race_single");
    submitted.getGameReport().getReport().set(&race, false, 0);
    add(34, submitted);
    RP::Interceptor::MultiPlayerReport chase(1);
    chase.getCopStats().insert(-3)->setBounty(-20);
    chase.getRacerStats().insert(9)->setOpponentVehicleId(0x77u);
    add(42, chase);
    GameReporting::GameReportsList history(1);
    GameReporting::GameHistoryReport* game = history.getGameReportList().pullBack();
    game->setGameTypeName("race_multiplayer");
    game->getTableRowMap().insert("players")->getTableRowList().pullBack()->getValueMap().insert("score")->set("61");
    add(35, history);
    Playgroups::NotifyJoinPlaygroup joined(1);
    joined.getPlaygroupInfo().setPlaygroupId(77u);
    joined.getPlaygroupInfo().setName("night crew");
    joined.getPlaygroupInfo().getPlaygroupAttributes().insert("mode")->set("pursuit");
    joined.setUserId(5005);
    Playgroups::PlaygroupMemberInfo* member = joined.getPlaygroupMemberInfos().pullBack();
    member->setSlotId(uint8_t(1));
    member->setPermissions(0x1Bu);
    member->getUser().setFenraId(5005);
    add(46, joined);
    Playgroups::NotifyXboxSessionInfo session(1);
    session.setPlaygroupId(77u);
    const uint8_t sessionBytes[] = {0x01, 0x00, 0xFF};
    session.getXboxSessionData1().setData(sessionBytes, sizeof(sessionBytes));
    add(54, session);
    Playgroups::LookupPlaygroupInfoList lookup(1);
    lookup.getPlaygroupInfoList().pullBack()->setMaxMembers(uint16_t(8));
    add(56, lookup);
    PRV::FriendsPlayResponse friends(1);
    friends.getStories().pullBack()->getParameters().insert("rival")->set("Merlin");
    friends.getWisdomOfCrowdsData().pullBack()->setScore(7);
    add(58, friends);
    PRV::RoadRulesResponse roads(1);
    PRV::RoadRuleSpeedwall* road = roads.getSpeedwalls().pullBack();
    road->setRoadId(12u);
    road->getSpeedwall().pullBack()->setScore(81250);
    add(62, roads);
    namespace GR = GameReporting;
    GR::GameHistoryBasic::Report basic(1);
    GR::GameHistoryBasic::PlayerReport* racer = basic.getPlayerReports().insert(int64_t(5005));
    racer->setFinished(true);
    racer->setScore(-12);
    racer->setPoints(1200u);
    basic.getGameAttributes().setTrack("harbour");
    GR::QuilletCTF_Common::PlayerReport flag(1);
    flag.setCaptures(uint16_t(3));
    basic.getCustomData().set(&flag, false, 0);
    add(64, basic);
    GR::QuilletLeague::Report league(1);
    league.getAthleteReports().insert(7u)->getOffensiveStats().setTouchdowns(2u);
    league.getPlayerReports().insert(int64_t(-9))->setRating(1500);
    league.getGameAttributes().setQuarters(4u);
    add(69, league);
    GR::QuilletMultiKeyscopes::Report weapons(1);
    weapons.getPlayerReports().insert(int64_t(5005))->getWeapons().insert(2u)->setHits(uint16_t(40));
    add(71, weapons);
    GR::QuilletCTF_Custom::ResultNotification result(1);
    *result.getWinners().pullBack() = 5005;
    result.getPlayerReports().insert(int64_t(5005))->setPoints(10u);
    add(66, result);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(online_components_payload, RunComponentPayload, ComponentSeeds)
