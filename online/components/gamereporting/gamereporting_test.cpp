/*
 * Pins down what the game reporting messages look like on the wire and how the component around
 * them behaves. Freshly built messages are turned into text that lists tag, type and starting
 * value, and that text is compared whole, so a changed tag, width, order or default fails a test.
 * Other tests send messages through EncodeHeat2 and DecodeHeat2 and look at ownership, key order
 * and leftover values. The report families share one registry of class ids, so tests that register
 * a family deregister it again before they end. The last tests drive the component itself, first
 * with raw notification payloads and then through a hub and a counting allocator.
 */
#include "online/components/gamereporting/gamereporting_component.h"
#include "online/components/gamereporting/gamereporting_report_types.h"

#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/tdf/tdf_member_list_test_support.h"
#include "online/client/tdf/tdf_registration.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The game reporting messages, the game's report classes and the component's names, notification
// and set-up.
namespace Fenra::Testing::ReportTests
{
using namespace Fenra::GameReporting;
namespace RP = Fenra::GameReporting::PRV;

namespace
{
using Bytes = std::vector<uint8_t>;

// Describes a class by visiting an object on which nothing has been set, so the values in the text
// are the constructor's starting values. Entries are joined by a bar, as in "0x9F2A6400 uint64 0".
template <class T> std::string MembersOf()
{
    T message(kTemporaryMemoryGroup);
    MemberList list;
    message.visit(list, message, message);
    return list.text;
}

// Holds what a class really lists beside what the test expects, so that CheckNames can compare
// both in one call.
struct ClassRow
{
    std::string members;
    std::string expected;
    const char* fullName;
    // Zero stands for a class that is not registered; CheckNames then expects isRegisteredTdf to
    // be false.
    uint32_t tdfId;
};

// T appears in no parameter, so callers must spell it out. It has to be the class also given to
// CheckNames: the members are read here, the names and id there, and nothing else ties the two
// together.
template <class T> ClassRow Row(const char* expected, const char* fullName, uint32_t tdfId)
{
    return {MembersOf<T>(), expected, fullName, tdfId};
}

template <class T> void CheckNames(const ClassRow& row)
{
    T object(kTemporaryMemoryGroup);
    EXPECT_STREQ(object.getFullClassName(), row.fullName);
    // The short class name is what follows the last colon: "Fenra::GameReporting::GameReport"
    // gives "GameReport". The full name must therefore contain a colon, since strrchr returns null
    // without one and the next line does arithmetic on the result.
    const char* last = std::strrchr(row.fullName, ':');
    EXPECT_STREQ(object.getClassName(), last + 1);
    EXPECT_EQ(object.getTdfId(), row.tdfId) << row.fullName;
    // Being registered and having an id go together: a non-zero id must report true and a zero id
    // false.
    EXPECT_EQ(object.isRegisteredTdf(), row.tdfId != 0) << row.fullName;
    EXPECT_EQ(row.members, row.expected) << row.fullName;
}

class GameReportingMessages : public ::testing::Test
{
protected:
    // Declared before the groups that take its address, so it is built first and destroyed last.
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
};
} // namespace

// The tags in each expected string rise as plain numbers, for example 0x9E1B6500, 0x9F2A6400,
// 0x9F4E7000 for GameReport. A member added to one of these messages has to be visited at the
// place its tag gives it. The ids are zero throughout, so none of these messages counts as
// registered.
TEST_F(GameReportingMessages, TheEnvelopeAndNotificationVisitTheirMembersInTagOrder)
{
    CheckNames<GameReport>(Row<GameReport>("0x9E1B6500 variable|0x9F2A6400 uint64 0|0x9F4E7000 string 33",
                                           "Fenra::GameReporting::GameReport", 0));
    CheckNames<SubmitGameReportRequest>(Row<SubmitGameReportRequest>(
        "0x9AECE800 enum 0|0xC32DB400 variable|0xCB0CB400 struct", "Fenra::GameReporting::SubmitGameReportRequest", 0));
    CheckNames<ResultNotification>(
        Row<ResultNotification>("0x921D2100 variable|0x972BF200 int32 0|0x9AEB0000 bool false|0x9F2A6400 uint64 0",
                                "Fenra::GameReporting::ResultNotification", 0));
    CheckNames<GameReportFilter>(Row<GameReportFilter>(
        "0x86993800 uint16 0|0x86E86D00 string 49|0x974E7000 objecttype|0x978C3200 string 257|0xA3687200 bool "
        "false|0xD218AE00 string 65",
        "Fenra::GameReporting::GameReportFilter", 0));
    CheckNames<GameReportColumn>(Row<GameReportColumn>(
        "0x8EB97900 struct|0x934E7000 int32 0|0x974E7000 objecttype|0x9B2B7400 string 33|0xAE9BA400 string "
        "9|0xB24CE300 string 129|0xB65D2100 string 129|0xCE4CE300 string 33|0xD6EAF600 string 257|0xDA1B3500 list",
        "Fenra::GameReporting::GameReportColumn", 0));
    CheckNames<GetGameReports>(
        Row<GetGameReports>("0xB67CB200 uint32 0|0xC6E86D00 string 65|0xC7597200 struct|0xC7687200 list",
                            "Fenra::GameReporting::GetGameReports", 0));
    CheckNames<GameHistoryReport>(
        Row<GameHistoryReport>("0x9F2A6400 uint64 0|0x9F4E7000 string 33|0xD32B4000 map",
                               "Fenra::GameReporting::GameHistoryReport", 0));
    // For a nested class the short name is the innermost part alone: the text after the last colon
    // here is "TableRows", without GameHistoryReport.
    CheckNames<GameHistoryReport::TableRows>(Row<GameHistoryReport::TableRows>(
        "0xCACA7300 list", "Fenra::GameReporting::GameHistoryReport::TableRows", 0));
    CheckNames<GameHistoryReport::TableRow>(Row<GameHistoryReport::TableRow>(
        "0xD32BF700 map", "Fenra::GameReporting::GameHistoryReport::TableRow", 0));
    CheckNames<GameReportView>(Row<GameReportView>(
        "0x9A9B3400 list|0xA6E9AF00 struct|0xB27CA300 list|0xB61E2700 uint32 0|0xCB4E7000 string 33",
        "Fenra::GameReporting::GameReportView", 0));
    CheckNames<GetGameReportViewRequest>(Row<GetGameReportViewRequest>(
        "0xB61E3200 uint32 0|0xBA1B6500 string 65|0xC7687200 list", "Fenra::GameReporting::GetGameReportViewRequest",
        0));
    CheckNames<UpdateMetricRequest>(Row<UpdateMetricRequest>("0xB65D3200 string 49|0xDA1B3500 int64 0",
                                                             "Fenra::GameReporting::UpdateMetricRequest", 0));
    CheckNames<GameReportType>(
        Row<GameReportType>("0x874E7000 list|0x9F4BA100 string 33", "Fenra::GameReporting::GameReportType", 0));
}

TEST_F(GameReportingMessages, TheFinishedStatusNamesThreeValues)
{
    const struct
    {
        int32_t value;
        const char* name;
        // The expected return value. An unknown number still yields a name, "UNKNOWN", so callers
        // have to look at the return value to tell the cases apart.
        bool known;
    } cases[] = {
        {0, "GAMEREPORT_FINISHED_STATUS_DEFAULT", true},
        {1, "GAMEREPORT_FINISHED_STATUS_FINISHED", true},
        {2, "GAMEREPORT_FINISHED_STATUS_DNF", true},
        {3, "UNKNOWN", false},
        {-1, "UNKNOWN", false},
    };
    for (const auto& c : cases)
    {
        // Reset for each case, so that a name left from the case before cannot pass for this one.
        const char* name = nullptr;
        EXPECT_EQ(GameReportFinishedStatusToString(GameReportFinishedStatus(c.value), &name), c.known) << c.value;
        EXPECT_STREQ(name, c.name) << c.value;
    }
    GameReportFinishedStatus status = GAMEREPORT_FINISHED_STATUS_DEFAULT;
    // Parsing ignores case: the lower-case spelling finds the upper-case name and stores 2.
    EXPECT_TRUE(parseGameReportFinishedStatus("gamereport_finished_status_dnf", &status));
    EXPECT_EQ(status, 2);
    // The common prefix alone matches nothing, and a failed parse leaves the output as it was, so
    // status is still 2 from the call before.
    EXPECT_FALSE(parseGameReportFinishedStatus("GAMEREPORT_FINISHED_STATUS_", &status));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(getGameReportFinishedStatusEnumMap().getCount(), 3u);
}

TEST_F(GameReportingMessages, AnEmptyEnvelopeEncodesAnEmptyReportNoGameAndNoKind)
{
    SubmitGameReportRequest request(kTemporaryMemoryGroup);
    const Bytes bytes = EncodeHeat2(request);
    SubmitGameReportRequest back(kTemporaryMemoryGroup);
    // The target starts out dirty on purpose. Had it been fresh, the checks below would pass even
    // if the decode wrote nothing; as it is, 7 and "stale" must be replaced by 0 and an empty
    // string.
    back.getGameReport().setGameId(uint64_t(7));
    back.getGameReport().setGameTypeName("stale");
    ASSERT_EQ(DecodeHeat2(bytes, back), 0u);
    // A variable member with no object in it comes back as a null pointer, so readers of a report
    // have to test for null first.
    EXPECT_EQ(back.getGameReport().getReport().get(), nullptr);
    EXPECT_EQ(back.getGameReport().getGameId(), 0u);
    EXPECT_STREQ(back.getGameReport().getGameTypeName().c_str(), "");
    EXPECT_EQ(back.getFinishedStatus(), GAMEREPORT_FINISHED_STATUS_DEFAULT);
    EXPECT_EQ(back.getSecondaryReport().get(), nullptr);
}

TEST_F(GameReportingMessages, TheEnvelopePointsAtTheCallersReportAndDestroysOnlyWhatItOwned)
{
    // Declared outside the inner block so that it outlives the envelope, which holds only a
    // pointer to it.
    RP::Race::SinglePlayerReport report(kTemporaryMemoryGroup);
    {
        GameReport envelope(kTemporaryMemoryGroup);
        // An object the member owned goes when the caller's report takes its place.
        envelope.getReport().set(new (kTemporaryMemoryGroup) RP::OfflineSync::Report(kTemporaryMemoryGroup), true,
                                 kTemporaryMemoryGroup);
        // The single live block is the report made with new. The report and envelope on the stack
        // have taken nothing from the allocator themselves, which is why the count can fall to
        // exactly zero below.
        EXPECT_EQ(allocator.liveCount(), 1u);
        // False lends the object instead of handing it over, so the envelope must not destroy it.
        // The object owned until now is destroyed during this call, not when the envelope ends.
        envelope.getReport().set(&report, false, 0);
        EXPECT_EQ(allocator.liveCount(), 0u);
        EXPECT_EQ(envelope.getReport().get(), &report);
        EXPECT_FALSE(envelope.getReport().isOwned());
    }
    // The envelope went without touching the caller's report.
    EXPECT_EQ(report.getRaceResults().mapSize(), 0u);
}

// The whole member list is one string, with tags rising as in the other messages. Only the last
// entry, 0xDA5CB300, starts at 1, and getMarker reads that starting value.
TEST_F(GameReportingMessages, TheDriverDetailsCarryEightyScalarsAllZeroButTheMarker)
{
    const std::string expected =
        "0x8B3D2D00 uint32 0|0x8B5CF400 uint32 0|0x8E387200 uint8 0|0x8E3D6C00 uint8 0|0x8E4BB400 uint8 0|"
        "0x8E8C2D00 uint32 0|0x8E8C3700 uint32 0|0x8E9BAD00 uint32 0|0x8E9BB700 uint32 0|0x8EDA6C00 uint8 0|"
        "0x8EDC2C00 uint8 0|0x8EDC2D00 uint32 0|0x8EDC3500 uint32 0|0x8F2BAB00 uint8 0|0x8F2CE800 uint32 0|"
        "0x8F3A2D00 uint32 0|0x8F3C2C00 uint8 0|0x8F3C2D00 uint32 0|0x8F3C3500 uint32 0|0x8F4A6D00 uint32 0|"
        "0x926D2400 uint32 0|0x926D2D00 uint32 0|0x929CF400 uint32 0|0x92DA6C00 uint8 0|0x933D2400 uint32 0|"
        "0x933D2D00 uint32 0|0xA23D2C00 uint8 0|0xA23D2D00 uint32 0|0xA23D3500 uint32 0|0xAADCAC00 uint8 0|"
        "0xAADCAD00 uint32 0|0xAADCB500 uint32 0|0xBA98AD00 uint32 0|0xBA9D2200 uint32 0|0xBA9D2D00 uint32 0|"
        "0xBADA7300 uint32 0|0xBADCED00 uint32 0|0xBEDA6C00 uint8 0|0xBEE8E400 uint32 0|0xBEE8ED00 uint32 0|"
        "0xCA18ED00 uint32 0|0xCA18F700 uint32 0|0xCA2AEC00 uint8 0|0xCA2AED00 uint32 0|0xCA2AF500 uint32 0|"
        "0xCA387200 uint8 0|0xCA3C2D00 uint32 0|0xCA3C3700 uint32 0|0xCA3D6C00 uint8 0|0xCA7B2400 uint8 0|"
        "0xCA8C2D00 uint32 0|0xCA8C3700 uint32 0|0xCA9BAD00 uint32 0|0xCA9BB700 uint32 0|0xCADA6C00 uint8 0|"
        "0xCADC2C00 uint8 0|0xCADC2D00 uint32 0|0xCADC3500 uint32 0|0xCB2BAB00 uint8 0|0xCB3C2C00 uint8 0|"
        "0xCB3C2D00 uint32 0|0xCB3C3500 uint32 0|0xCB4A6D00 uint32 0|0xCE392400 uint32 0|0xCE392D00 uint32 0|"
        "0xCE88F400 uint8 0|0xCECC2D00 uint32 0|0xD2EA7400 uint32 0|0xD2FBA300 uint32 0|0xD2FBAC00 uint32 0|"
        "0xD2FBB200 uint32 0|0xD2FD3000 uint32 0|0xD2FD3400 uint32 0|0xD328AC00 uint8 0|0xD328AD00 uint32 0|"
        "0xD328B500 uint32 0|0xD33B3000 uint32 0|0xD33C2D00 uint32 0|0xD34CF000 uint32 0|0xDA5CB300 uint8 1";
    EXPECT_EQ(MembersOf<RP::DriverDetails>(), expected);
    RP::DriverDetails details(kTemporaryMemoryGroup);
    EXPECT_STREQ(details.getFullClassName(), "Fenra::GameReporting::PRV::DriverDetails");
    // The class has no id of its own. The report tests below carry it as a map element inside a
    // report, and it is the report that has the id.
    EXPECT_EQ(details.getTdfId(), 0u);
    EXPECT_FALSE(details.isRegisteredTdf());
    EXPECT_EQ(details.getMarker(), 1u);
    // A decode without the marker leaves it at 1.
    RP::DriverDetails back(kTemporaryMemoryGroup);
    // No bytes at all is a valid message: the decode returns 0 and the members keep their starting
    // values.
    ASSERT_EQ(DecodeHeat2({}, back), 0u);
    EXPECT_EQ(back.getMarker(), 1u);
}

// Several classes have the same member list or differ in one entry, so the id and the name are
// what tell them apart. CopInterceptor and RacerInterceptor differ only in the start of
// 0xDA5D3900, 1 against 2; CopInterceptorTime is CopInterceptor without 0xB29CF400. A changed
// default can thus make one record look like another.
TEST_F(GameReportingMessages, EveryReportClassHasItsIdNameAndMembersWithTheirStartingValues)
{
    using namespace RP;
    CheckNames<Interceptor::CopInterceptor>(Row<Interceptor::CopInterceptor>(
        "0x874B7000 uint16 1|0x8AED3900 int32 0|0x8F696300 uint32 0|0x976BB400 uint32 0|0xB29CF400 int32 "
        "-1|0xC22CF400 bool false|0xCB696300 uint32 0|0xD29B6500 int32 0|0xDA5D3900 uint8 1|0xDE9B8000 uint8 0",
        "Fenra::GameReporting::PRV::Interceptor::CopInterceptor", 0x2aab3e85));
    CheckNames<Interceptor::CopInterceptorTime>(Row<Interceptor::CopInterceptorTime>(
        "0x874B7000 uint16 1|0x8AED3900 int32 0|0x8F696300 uint32 0|0x976BB400 uint32 0|0xC22CF400 bool "
        "false|0xCB696300 uint32 0|0xD29B6500 int32 0|0xDA5D3900 uint8 1|0xDE9B8000 uint8 0",
        "Fenra::GameReporting::PRV::Interceptor::CopInterceptorTime", 0x4e563af2));
    CheckNames<Interceptor::RacerInterceptor>(Row<Interceptor::RacerInterceptor>(
        "0x874B7000 uint16 1|0x8AED3900 int32 0|0x8F696300 uint32 0|0x976BB400 uint32 0|0xB29CF400 int32 "
        "-1|0xC22CF400 bool false|0xCB696300 uint32 0|0xD29B6500 int32 0|0xDA5D3900 uint8 2|0xDE9B8000 uint8 0",
        "Fenra::GameReporting::PRV::Interceptor::RacerInterceptor", 0x5c5f4728));
    CheckNames<PursuitRace::CopPursuitRace>(Row<PursuitRace::CopPursuitRace>(
        "0x874B7000 uint16 1|0x8AED3900 int32 0|0x976BB400 uint32 0|0x9B2CF400 bool false|0xB29CF400 int32 "
        "-1|0xC22CF400 bool false|0xD29B6500 int32 0|0xDA58C000 uint32 0|0xDE9B8000 uint8 0",
        "Fenra::GameReporting::PRV::PursuitRace::CopPursuitRace", 0x82e34951));
    CheckNames<PursuitRace::CopPursuitTime>(Row<PursuitRace::CopPursuitTime>(
        "0x874B7000 uint16 1|0x8AED3900 int32 0|0x976BB400 uint32 0|0x9B2CF400 bool false|0xC22CF400 bool "
        "false|0xD29B6500 int32 0|0xDA58C000 uint32 0|0xDE9B8000 uint8 0",
        "Fenra::GameReporting::PRV::PursuitRace::CopPursuitTime", 0x82e4514d));
    // The member list is the same as CopPursuitRace's, down to the starting values; only the name
    // and the id differ.
    CheckNames<PursuitRace::RacerPursuitRace>(Row<PursuitRace::RacerPursuitRace>(
        "0x874B7000 uint16 1|0x8AED3900 int32 0|0x976BB400 uint32 0|0x9B2CF400 bool false|0xB29CF400 int32 "
        "-1|0xC22CF400 bool false|0xD29B6500 int32 0|0xDA58C000 uint32 0|0xDE9B8000 uint8 0",
        "Fenra::GameReporting::PRV::PursuitRace::RacerPursuitRace", 0x77851074));
    CheckNames<Race::Race>(Row<Race::Race>(
        "0x874B7000 uint16 1|0x9B2CF400 bool false|0xB29CF400 int32 -1|0xC22CF400 bool false|0xCA18E500 uint32 "
        "0|0xD29B6500 int32 0|0xDA5A2900 uint32 0|0xDE9B8000 uint8 0",
        "Fenra::GameReporting::PRV::Race::Race", 0x78546963));
    CheckNames<RapidResponses::RapidResponse>(Row<RapidResponses::RapidResponse>(
        "0x874B7000 uint16 1|0xC22CF400 bool false|0xCAF86400 uint32 0|0xD29B6500 int32 0|0xDA5A2900 uint32 "
        "0|0xDA5D3900 uint8 1|0xDE9B8000 uint8 1",
        "Fenra::GameReporting::PRV::RapidResponses::RapidResponse", 0x987225c6));
    // Matches RapidResponse tag for tag. The one difference is 0xDA5D3900, which starts at 2 here
    // and at 1 there.
    CheckNames<RoadRules::RoadRule>(Row<RoadRules::RoadRule>(
        "0x874B7000 uint16 1|0xC22CF400 bool false|0xCAF86400 uint32 0|0xD29B6500 int32 0|0xDA5A2900 uint32 "
        "0|0xDA5D3900 uint8 2|0xDE9B8000 uint8 1",
        "Fenra::GameReporting::PRV::RoadRules::RoadRule", 0x0c6a9692));
    // Shared by the two classes below, so a member added to one of them but not to the other fails
    // a check. The enum starts at 1, not at zero.
    const char* modeStats = "0x8AED3900 uint32 0|0x8B5CF400 uint32 0|0x8EFC0000 enum 1|0x929CF400 uint32 0|0x9738F000 "
                            "uint32 0|0xD29B6500 uint32 0";
    CheckNames<OnlineStats>(Row<OnlineStats>(modeStats, "Fenra::GameReporting::PRV::OnlineStats", 0));
    CheckNames<OfflineStats>(Row<OfflineStats>(modeStats, "Fenra::GameReporting::PRV::OfflineStats", 0));

    // One text serves four reports and the next one two, since the single-player cop reports and
    // the multiplayer ones repeat the same shape. Maps are listed without a value.
    const char* copDetails = "0x8EFC0000 map|0x932A7600 map";
    const char* copDetailsRacers = "0x8EFC0000 map|0x932A7600 map|0xCA3C8000 map";
    CheckNames<Interceptor::SinglePlayerReport>(Row<Interceptor::SinglePlayerReport>(
        copDetails, "Fenra::GameReporting::PRV::Interceptor::SinglePlayerReport", 0x35d9a661));
    CheckNames<Interceptor::SinglePlayerReportTime>(Row<Interceptor::SinglePlayerReportTime>(
        copDetails, "Fenra::GameReporting::PRV::Interceptor::SinglePlayerReportTime", 0xca1554ce));
    CheckNames<Interceptor::MultiPlayerReport>(Row<Interceptor::MultiPlayerReport>(
        copDetailsRacers, "Fenra::GameReporting::PRV::Interceptor::MultiPlayerReport", 0x6fb4a04a));
    CheckNames<PursuitRace::SinglePlayerCopReport>(Row<PursuitRace::SinglePlayerCopReport>(
        copDetails, "Fenra::GameReporting::PRV::PursuitRace::SinglePlayerCopReport", 0x3608d565));
    CheckNames<PursuitRace::SingleCopReportTime>(Row<PursuitRace::SingleCopReportTime>(
        copDetails, "Fenra::GameReporting::PRV::PursuitRace::SingleCopReportTime", 0x9891c1b3));
    CheckNames<PursuitRace::SinglePlayerRacerReport>(Row<PursuitRace::SinglePlayerRacerReport>(
        "0x932A7600 map|0xCA18F200 map", "Fenra::GameReporting::PRV::PursuitRace::SinglePlayerRacerReport",
        0xdeb9d2a2));
    CheckNames<PursuitRace::MultiPlayerReport>(Row<PursuitRace::MultiPlayerReport>(
        copDetailsRacers, "Fenra::GameReporting::PRV::PursuitRace::MultiPlayerReport", 0xb10e5f24));
    CheckNames<Race::SinglePlayerReport>(Row<Race::SinglePlayerReport>(
        "0x932A7600 map|0xCA5CC000 map", "Fenra::GameReporting::PRV::Race::SinglePlayerReport", 0x1e1b52ef));
    // The tags equal those of the single-player race report above, so the bytes of the members
    // alone do not say which class they belong to; the id does.
    CheckNames<Race::MultiPlayerReport>(Row<Race::MultiPlayerReport>(
        "0x932A7600 map|0xCA5CC000 map", "Fenra::GameReporting::PRV::Race::MultiPlayerReport", 0x3d6429fc));
    CheckNames<RapidResponses::Report>(Row<RapidResponses::Report>(
        "0x932A7600 map|0xCB5B2500 map", "Fenra::GameReporting::PRV::RapidResponses::Report", 0x7ab1e0eb));
    CheckNames<RapidResponses::FreedriveReport>(Row<RapidResponses::FreedriveReport>(
        "0x932A7600 map|0x9A4CB200 map", "Fenra::GameReporting::PRV::RapidResponses::FreedriveReport",
        0x498bab9b));
    CheckNames<RoadRules::Report>(Row<RoadRules::Report>(
        "0x932A7600 map|0xCB5B2500 map", "Fenra::GameReporting::PRV::RoadRules::Report", 0xfaf60f0a));
    CheckNames<RoadRules::FreedriveReport>(Row<RoadRules::FreedriveReport>(
        "0x932A7600 map|0x9A4CB200 map", "Fenra::GameReporting::PRV::RoadRules::FreedriveReport", 0x9cfff05c));
    CheckNames<OfflineSync::Report>(
        Row<OfflineSync::Report>("0x932A7600 map", "Fenra::GameReporting::PRV::OfflineSync::Report", 0x40b769b1));
    // The one report class here that has no 0x932A7600 map.
    CheckNames<OnlineGameMode::Report>(Row<OnlineGameMode::Report>(
        "0xBE69AC00 map|0xBEEB2900 map", "Fenra::GameReporting::PRV::OnlineGameMode::Report", 0x7dee685d));
}

// The report view messages' members, tag by tag.
TEST_F(GameReportingMessages, TheViewMessagesCarryTheirMembersUnderTheirTags)
{
    // The view info and the request for it use the same tag, 0xDAE86D00, with the same type and
    // size. If one changes, the other has to change with it.
    EXPECT_EQ(MembersOf<GameReportViewInfo>(),
              "0x925CE300 string 129|0x9F4E7000 string 33|0xB65D2100 string 129|0xDAE86D00 string 65");
    EXPECT_EQ(MembersOf<GetGameReportViewInfo>(), "0xDAE86D00 string 65");
    EXPECT_EQ(MembersOf<GameReportColumn>(),
              "0x8EB97900 struct|0x934E7000 int32 0|0x974E7000 objecttype|0x9B2B7400 string 33|0xAE9BA400 string "
              "9|0xB24CE300 string 129|0xB65D2100 string 129|0xCE4CE300 string 33|0xD6EAF600 string 257|0xDA1B3500 "
              "list");
}

TEST_F(GameReportingMessages, ThePlayerTypeAndTheElevenReportKinds)
{
    const char* name = nullptr;
    EXPECT_TRUE(RP::PlayerTypeToString(RP::PLAYER_TYPE_COP, &name));
    EXPECT_STREQ(name, "PLAYER_TYPE_COP");
    EXPECT_TRUE(RP::PlayerTypeToString(RP::PlayerType(2), &name));
    EXPECT_STREQ(name, "PLAYER_TYPE_RACER");
    // Zero is not a player type, so a value left at zero is refused instead of being read as cop
    // or racer.
    EXPECT_FALSE(RP::PlayerTypeToString(RP::PlayerType(0), &name));

    // The order matters, because the loop compares the two tables by index. The ids are those of
    // the report classes above: "race_single" has 0x1e1b52ef, which is Race::SinglePlayerReport.
    // Not each report class has a kind; 0x35d9a661, Interceptor::SinglePlayerReport, is not
    // listed. The three multiplayer kinds are the online ones.
    const struct
    {
        const char* name;
        uint32_t tdfId;
        bool online;
    } kinds[] = {
        {"interceptor_time_single", 0xca1554ce, false}, {"pursuitrace_cop_time", 0x9891c1b3, false},
        {"pursuitrace_racer", 0xdeb9d2a2, false},       {"race_single", 0x1e1b52ef, false},
        {"roadrules", 0xfaf60f0a, false},               {"freedrive_roadrules", 0x9cfff05c, false},
        {"rapidresponse", 0x7ab1e0eb, false},           {"offlinesync", 0x40b769b1, false},
        {"interceptor_multiplayer", 0x6fb4a04a, true},  {"pursuitrace_multiplayer", 0xb10e5f24, true},
        {"race_multiplayer", 0x3d6429fc, true},
    };
    // An assertion that ends the test, since the loop below indexes both tables by the length of
    // this one and would read past the end of a shorter one.
    ASSERT_EQ(std::size(RP::kReportKinds), std::size(kinds));
    size_t longest = 0;
    for (size_t i = 0; i < std::size(kinds); ++i)
    {
        EXPECT_STREQ(RP::kReportKinds[i].name, kinds[i].name) << i;
        EXPECT_EQ(RP::kReportKinds[i].tdfId, kinds[i].tdfId) << i;
        EXPECT_EQ(RP::kReportKinds[i].online, kinds[i].online) << i;
        longest = std::max(longest, std::strlen(RP::kReportKinds[i].name));
        // Each kind fits the envelope whole.
        GameReport envelope(kTemporaryMemoryGroup);
        envelope.setGameTypeName(RP::kReportKinds[i].name);
        GameReport back(kTemporaryMemoryGroup);
        ASSERT_EQ(DecodeHeat2(EncodeHeat2(envelope), back), 0u);
        EXPECT_STREQ(back.getGameTypeName().c_str(), kinds[i].name);
    }
    // Counted by strlen, so without the terminating zero. Three names reach this length, among
    // them "pursuitrace_multiplayer": 11 letters, an underscore and 11 more. A longer kind must
    // still come through the envelope uncut.
    EXPECT_EQ(longest, 23u);
}

TEST_F(GameReportingMessages, AReportTravelsInTheEnvelopeWithItsRecordsInKeyOrder)
{
    // Done before the decode below, where the receiving envelope starts without a report and the
    // decoder has to produce one of the right class.
    RP::Race::registerTdfs();
    RP::Race::SinglePlayerReport report(kTemporaryMemoryGroup);
    // Inserted out of order, with a negative key and one too large for 32 bits. Signed order puts
    // -5 first; compared as unsigned numbers it would come last, and a key cut to 32 bits would
    // turn the first one into 1.
    const int64_t players[] = {int64_t(0x7000000000000001), -5, 42};
    for (int64_t player : players)
    {
        RP::Race::Race record(kTemporaryMemoryGroup);
        // Derived from the key, so that a record filed under the wrong player is noticed: the
        // large key gives 1 + 3 = 4, -5 gives 65531 + 3 = 65534, and 42 gives 45.
        record.setEventId(uint32_t(player & 0xFFFF) + 3u);
        // The division is done in 64 bits because 5940000000 does not fit in 32. The result,
        // 5940000, does.
        record.setScore(int32_t(5940000000LL / 1000));
        record.setBeatChallenge(true);
        // The map makes the element and returns its place; the prepared record is then copied into
        // it. The local record can go at the end of each turn because the map keeps its own
        // element.
        RP::Race::Race* slot = report.getRaceResults().insert(player);
        ASSERT_NE(slot, nullptr);
        ASSERT_TRUE(Tdf::copyInto(*slot, record));
    }
    RP::DriverDetails details(kTemporaryMemoryGroup);
    details.setCopBounty(123456u);
    details.setMilestoneProgress3(uint8_t(7));
    // Only player 42 gets driver details, so the two maps of the report hold different numbers of
    // entries.
    ASSERT_TRUE(Tdf::copyInto(*report.getDriverDetails().insert(42), details));

    SubmitGameReportRequest request(kTemporaryMemoryGroup);
    request.getGameReport().setGameTypeName("race_single");
    // Lent, not handed over: the report lives on the stack and is used again for the clone below.
    request.getGameReport().getReport().set(&report, false, 0);
    SubmitGameReportRequest back(kTemporaryMemoryGroup);
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(request), back), 0u);
    auto* decoded = static_cast<RP::Race::SinglePlayerReport*>(back.getGameReport().getReport().get());
    ASSERT_NE(decoded, nullptr);
    // Confirms that the cast above was right before a member of the derived class is used. The
    // cast itself checks nothing.
    ASSERT_EQ(decoded->getTdfId(), 0x1e1b52efu);
    const auto& results = decoded->getRaceResults();
    ASSERT_EQ(results.mapSize(), 3u);
    // The order expected from entryAt, whatever the order of insertion was.
    const int64_t sorted[] = {-5, 42, int64_t(0x7000000000000001)};
    for (uint32_t i = 0; i < 3; ++i)
    {
        const auto* entry = results.entryAt(i);
        EXPECT_EQ(entry->key, sorted[i]);
        EXPECT_EQ(entry->value.getEventId(), uint32_t(sorted[i] & 0xFFFF) + 3u);
        EXPECT_EQ(entry->value.getScore(), 5940000);
        EXPECT_TRUE(entry->value.getBeatChallenge());
        // Neither this nor the playlist id was set on the records, so 1 and -1 are the starting
        // values of Race::Race, carried along with the rest.
        EXPECT_EQ(entry->value.getAttempts(), 1u);
        EXPECT_EQ(entry->value.getPlaylistId(), -1);
    }
    const RP::DriverDetails* carried = decoded->getDriverDetails().find(42);
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->getCopBounty(), 123456u);
    EXPECT_EQ(carried->getMilestoneProgress3(), 7u);
    EXPECT_EQ(carried->getMarker(), 1u);

    // A clone holds copies of every element.
    RP::Race::SinglePlayerReport* copy = report.clone(kTemporaryMemoryGroup);
    ASSERT_NE(copy, nullptr);
    // Changes the original after the clone was made. If the two shared elements, the clone would
    // now show 1 instead of 5940000.
    report.getRaceResults().find(42)->setScore(1);
    EXPECT_EQ(copy->getRaceResults().find(42)->getScore(), 5940000);
    EXPECT_EQ(copy->getDriverDetails().find(42)->getCopBounty(), 123456u);
    // The clone belongs to the caller.
    delete copy;
    // Takes the family out again, so that later tests, which compare registry counts, start
    // without it.
    RP::Race::deregisterTdfs();
}

TEST_F(GameReportingMessages, FamilyRegistrationIsIdempotentAndLeavesOtherNames)
{
    // Counts are compared with this starting point and not with fixed totals, as the registry may
    // already hold other classes.
    const uint32_t before = getRegisteredTdfCount();
    // Deregistering a family never registered changes nothing.
    RP::Interceptor::deregisterTdfs();
    EXPECT_EQ(getRegisteredTdfCount(), before);
    // An id held under another name is left to its holder.
    TdfRegistration other("Someone::Else", &RP::Race::Race::createTdf, 0x78546963u);
    const struct
    {
        void (*reg)();
        void (*dereg)();
        // The number of classes with an id in the family, less the ids already taken. Interceptor
        // has three records and three reports, so 6. Race has three as well, but 0x78546963 is
        // held by the registration above, which leaves 2.
        uint32_t added;
    } families[] = {
        {&RP::Interceptor::registerTdfs, &RP::Interceptor::deregisterTdfs, 6},
        {&RP::OfflineSync::registerTdfs, &RP::OfflineSync::deregisterTdfs, 1},
        {&RP::OnlineGameMode::registerTdfs, &RP::OnlineGameMode::deregisterTdfs, 1},
        {&RP::PursuitRace::registerTdfs, &RP::PursuitRace::deregisterTdfs, 7},
        {&RP::Race::registerTdfs, &RP::Race::deregisterTdfs, 2},
        {&RP::RapidResponses::registerTdfs, &RP::RapidResponses::deregisterTdfs, 3},
        {&RP::RoadRules::registerTdfs, &RP::RoadRules::deregisterTdfs, 3},
    };
    for (const auto& family : families)
    {
        // Taken anew for each family. The one before has been fully removed by then, so the count
        // is back at the same level.
        const uint32_t start = getRegisteredTdfCount();
        family.reg();
        // The second call must add nothing, and the second deregistration below must remove
        // nothing more.
        family.reg();
        EXPECT_EQ(getRegisteredTdfCount(), start + family.added);
        family.dereg();
        family.dereg();
        EXPECT_EQ(getRegisteredTdfCount(), start);
    }
    // Race has been registered and deregistered twice by now, and the foreign holder of its id is
    // still there. Deregistering therefore has to look at who holds an id, not just at the id.
    EXPECT_STREQ(findRegisteredClassName(0x78546963u), "Someone::Else");
    RP::PursuitRace::registerTdfs();
    EXPECT_STREQ(findRegisteredClassName(0x82e34951u), "Fenra::GameReporting::PRV::PursuitRace::CopPursuitRace");
    EXPECT_STREQ(findRegisteredClassName(0xb10e5f24u), "Fenra::GameReporting::PRV::PursuitRace::MultiPlayerReport");
    RP::PursuitRace::deregisterTdfs();
    // An id that is no longer registered gives null, not an empty name.
    EXPECT_EQ(findRegisteredClassName(0x82e34951u), nullptr);
}

namespace
{
// Counts the calls and copies the fields out during each one, so the checks never need the
// notification afterwards. The code and game id start at -7 and 99, which no payload in the test
// carries, so an untouched field is easy to spot.
struct Heard
{
    int calls = 0;
    int32_t code = -7;
    bool flag = false;
    uint64_t gameId = 99;
    void onResult(ResultNotification* n)
    {
        ++calls;
        code = n->getResultCode();
        flag = n->getResultFlag();
        gameId = n->getGameId();
    }
};
// A plain function has no object to count in, so the counter is a global; the test sets it to zero
// before use.
int gPlainCalls = 0;
void PlainHandler(ResultNotification*)
{
    ++gPlainCalls;
}
} // namespace

TEST_F(GameReportingMessages, TheComponentNamesItsCommandsErrorsAndNotification)
{
    ComponentManager manager(nullptr, 0);
    GameReportingComponent reports(&manager);
    EXPECT_STREQ(reports.getComponentName(), "GameReportingComponent");
    EXPECT_EQ(reports.getComponentId(), 28u);
    // Besides the named ids, the table tries the numbers just outside each run: 0, 12, 99 and 102.
    // An unknown id gives an empty string, never null.
    const struct
    {
        uint16_t id;
        const char* name;
    } commands[] = {
        {0, ""},
        {1, "submitGameReport"},
        {2, "submitOfflineGameReport"},
        {3, "submitGameEvents"},
        {4, "getGameReportQuery"},
        {5, "getGameReportQueriesList"},
        {6, "getGameReports"},
        {7, "getGameReportView"},
        {8, "getGameReportViewInfo"},
        {9, "getGameReportViewInfoList"},
        {10, "getGameReportTypes"},
        {11, "updateMetric"},
        {12, ""},
        {99, ""},
        {100, "submitTrustedMidGameReport"},
        {101, "submitTrustedEndGameReport"},
        {102, ""},
    };
    for (const auto& c : commands)
        EXPECT_STREQ(reports.getCommandName(c.id), c.name) << c.id;
    // The low 16 bits of a code are the component id, 28 or 0x1C, and the high bits the error
    // number: 0x64001C is error 100. The last rows miss on one half or the other. 0x66001D has a
    // known number but another component, and 0x6601C has 0x601C in its low half.
    const struct
    {
        uint32_t code;
        const char* name;
    } errors[] = {
        {0x1001C, "GAMEREPORTING_ERR_UNEXPECTED_REPORT"},
        {0x64001C, "GAMEREPORTING_COLLATION_ERR_NO_VALID_REPORTS"},
        {0x65001C, "GAMEREPORTING_COLLATION_ERR_NO_REPORTS"},
        {0x66001C, "GAMEREPORTING_COLLATION_REPORTS_INCONSISTENT"},
        {0x67001C, "GAMEREPORTING_COLLATION_ERR_MISSING_GAME_ATTRIBUTE"},
        {0x68001C, "GAMEREPORTING_COLLATION_ERR_INVALID_GAME_ATTRIBUTE"},
        {0xC8001C, "GAMEREPORTING_CUSTOM_ERR_PROCESSING_FAILED"},
        {0xC9001C, "GAMEREPORTING_CONFIG_ERR_MISSING_PROCESSOR_ATTRIBUTE"},
        {0xCA001C, "GAMEREPORTING_CONFIG_ERR_INVALID_PROCESSOR_ATTRIBUTE"},
        {0xCB001C, "GAMEREPORTING_CONFIG_ERR_STAT_UPDATE_FAILED"},
        {0xCC001C, "GAMEREPORTING_CUSTOM_ERR_PROCESS_UPDATED_STATS_FAILED"},
        {0xCD001C, "GAMEREPORTING_ERR_INVALID_GAME_TYPE"},
        {0x12D001C, "GAMEREPORTING_OFFLINE_ERR_INVALID_GAME_TYPE"},
        {0x12E001C, "GAMEREPORTING_OFFLINE_ERR_REPORT_INVALID"},
        {0x191001C, "GAMEREPORTING_TRUSTED_ERR_INVALID_GAME_TYPE"},
        {0x192001C, "GAMEREPORTING_TRUSTED_ERR_REPORT_INVALID"},
        {0x193001C, "GAMEREPORTING_TRUSTED_ERR_CLIENT_NOT_TRUSTED"},
        {0x1F5001C, "GAMEHISTORY_ERR_UNKNOWN_QUERY"},
        {0x1F6001C, "GAMEHISTORY_ERR_INVALID_COLUMNKEY"},
        {0x1F7001C, "GAMEHISTORY_ERR_INVALID_FILTER"},
        {0x1F8001C, "GAMEHISTORY_ERR_INVALID_GAMETYPE"},
        {0x1F9001C, "GAMEHISTORY_ERR_UNKNOWN_VIEW"},
        {0x1FA001C, "GAMEHISTORY_ERR_INVALID_QUERY"},
        {0x1FB001C, "GAMEHISTORY_ERR_MISSING_QVARS"},
        {0x1FC001C, "GAMEHISTORY_ERR_INVALID_QVARS"},
        {0x6601C, ""},
        {0x66001D, ""},
        {0x1001B, ""},
        {0, ""},
    };
    for (const auto& e : errors)
        EXPECT_STREQ(reports.getErrorName(int32_t(e.code)), e.name) << std::hex << e.code;
    // Only 114 has a name; its neighbours on both sides and zero give an empty string.
    const struct
    {
        uint16_t id;
        const char* name;
    } notifications[] = {{114, "ResultNotification"}, {113, ""}, {115, ""}, {0, ""}};
    for (const auto& n : notifications)
        EXPECT_STREQ(reports.getNotificationName(n.id), n.name) << n.id;
}

TEST_F(GameReportingMessages, AResultNotificationReachesTheHandlerThatIsSet)
{
    ComponentManager manager(nullptr, 0);
    GameReportingComponent reports(&manager);
    ResultNotification sent(kTemporaryMemoryGroup);
    sent.setResultCode(-0x1234);
    sent.setResultFlag(true);
    // Each byte is different, so a swapped or lost byte changes the number.
    sent.setGameId(uint64_t(0x0102030405060708));
    const Bytes payload = EncodeHeat2(sent);

    // Without a handler it is decoded and dropped.
    reports.onNotification(114, payload.data(), uint32_t(payload.size()));

    // The handler keeps a pointer to this object, which therefore has to stay alive for as long as
    // the handler is set.
    Heard heard;
    reports.setResultNotificationHandler(ResultHandler::bind<&Heard::onResult>(&heard));
    reports.onNotification(113, payload.data(), uint32_t(payload.size()));
    EXPECT_EQ(heard.calls, 0) << "another notification does nothing";
    reports.onNotification(114, payload.data(), uint32_t(payload.size()));
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.code, -0x1234);
    EXPECT_TRUE(heard.flag);
    EXPECT_EQ(heard.gameId, 0x0102030405060708u);

    // An empty payload gives the initial values.
    reports.onNotification(114, nullptr, 0);
    // An empty payload still counts as a notification, so the handler is called. The zeros also
    // show that nothing is left over from the message before.
    EXPECT_EQ(heard.calls, 2);
    EXPECT_EQ(heard.code, 0);
    EXPECT_FALSE(heard.flag);
    EXPECT_EQ(heard.gameId, 0u);

    // A cut payload keeps what came before the cut.
    reports.onNotification(114, payload.data(), uint32_t(payload.size()) - 2);
    // The handler runs even though the payload is incomplete. The code and the flag have lower
    // tags than the game id and so come before the cut; the game id is not checked.
    EXPECT_EQ(heard.calls, 3);
    EXPECT_EQ(heard.code, -0x1234);
    EXPECT_TRUE(heard.flag);

    // A plain function takes the invoker's place; clearing leaves nobody.
    gPlainCalls = 0;
    reports.setResultNotificationHandler(ResultHandler(&PlainHandler));
    reports.onNotification(114, payload.data(), uint32_t(payload.size()));
    EXPECT_EQ(gPlainCalls, 1);
    // Still 3: there is one handler at a time, and setting a new one replaces the old one instead
    // of adding to it.
    EXPECT_EQ(heard.calls, 3);
    EXPECT_EQ(reports.clearResultNotificationHandler(), 0u);
    EXPECT_TRUE(reports.getResultNotificationHandler().isEmpty());
    reports.onNotification(114, payload.data(), uint32_t(payload.size()));
    EXPECT_EQ(gPlainCalls, 1);
    // Checked while the component, the manager and the sent message still exist, so the decoded
    // notifications have been freed and none of these holds a block either.
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST(GameReportingComponentSetUp, EveryLocalUserGetsOneProxyHoweverOftenItIsCreated)
{
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    // The hub is set up only once the network connection has started; otherwise the test ends
    // here.
    ASSERT_TRUE(netConn.started());
    FenraHub::InitParameters parameters = TestHubParameters();
    // Two users, so that one proxy each can be told from one shared by both.
    parameters.userCount = 2;
    FenraHub* hub = nullptr;
    ASSERT_EQ(FenraHub::initialize(&hub, parameters, &allocator, nullptr, nullptr), 0u);
    GameReportingComponent::createComponent(hub);
    Component* first[2] = {};
    for (uint32_t user = 0; user < 2; ++user)
    {
        ComponentManager* manager = hub->getComponentManager(user);
        first[user] = manager->getGameReportingComponent();
        ASSERT_NE(first[user], nullptr) << user;
        EXPECT_STREQ(first[user]->getComponentName(), "GameReportingComponent");
        EXPECT_EQ(first[user]->getComponentManager(), manager);
    }
    EXPECT_NE(first[0], first[1]);
    // Taken after the first creation. Comparing it later shows that a repeat adds no component
    // under any other name or id either.
    const uint32_t held = hub->getComponentManager(0)->getComponentCount();
    GameReportingComponent::createComponent(hub);
    // The same rule has to hold for the direct way in, which serves a single manager, as for
    // createComponent, which goes through the users of the hub.
    GameReportingComponent::addToManager(*hub->getComponentManager(1));
    for (uint32_t user = 0; user < 2; ++user)
        EXPECT_EQ(hub->getComponentManager(user)->getGameReportingComponent(), first[user]) << user;
    EXPECT_EQ(hub->getComponentManager(0)->getComponentCount(), held);
    // Destroying the hub also destroys the proxies, so the pointers in first must not be used
    // after this. The allocator is declared earlier and is still there to be counted.
    FenraHub::destroy(hub);
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST(GameReportingComponentSetUp, TheFactoryAllocatesFromGroupOneAndGivesNullWhenRefused)
{
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    ComponentManager manager(nullptr, 0);
    // With each request refused, create must return null and not build an object on no memory.
    allocator.refuse = true;
    EXPECT_EQ(GameReportingComponent::create(manager), nullptr);
    allocator.refuse = false;
    // Empties the log, so that entry 0 below is the request of the successful call.
    allocator.requests.clear();
    Component* made = GameReportingComponent::create(manager);
    ASSERT_NE(made, nullptr);
    // Exactly one request, for the size of the component itself: construction asks for nothing
    // further.
    ASSERT_EQ(allocator.requests.size(), 1u);
    EXPECT_EQ(allocator.requests[0].size, sizeof(GameReportingComponent));
    EXPECT_EQ(allocator.requests[0].flags, 1u);
    EXPECT_EQ(made->getComponentId(), 28u);
    // Nothing here adds the component to the manager, so the test has to free it, and through the
    // matching memory group function instead of plain delete.
    deleteInDefaultGroup(made);
}
} // namespace Fenra::Testing::ReportTests
