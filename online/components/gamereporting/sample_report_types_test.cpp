/*
 * Checks the start-up registry against a table with one row for each sample report class. The
 * first test finds a create function by TDF id, builds an object and has a MemberList visitor
 * write its members out as one text. MemberCount and TypeSummary boil that text down to the row's
 * form, and Split takes it apart again to look at the starting values. The second test counts the
 * registration flags, ties two ids to exact create functions and sends a filled report through the
 * Heat2 encoder and decoder. Both tests register the classes before their first lookup.
 */
#include "online/components/gamereporting/sample_report_types.h"

#include "online/client/tdf/tdf_member_list_test_support.h"
#include "online/client/tdf/tdf_registration.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/components/component_startup_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

// The sample report classes: each class's TDF id, its member count and member types, and its
// place in the registry after start-up, held against the service's table row by row.
namespace Fenra::Testing
{
namespace
{
// One expected class. name leaves out the Fenra::GameReporting:: prefix, which the first test puts
// in front. types must be spelled exactly as TypeSummary writes it, because the two are compared
// as text. Its counts add up to members: 3 + 4 + 2 + 2 = 11 for GameHistoryBasic::PlayerReport.
// ownRegistration is read by the second test alone.
struct SampleRow
{
    const char* name;
    uint32_t tdfId;
    uint32_t members;
    const char* types;
    bool ownRegistration;
};

// SampleBase::Report is the one row with the registration flag off. A new row with the flag on
// also changes the total of 65 that the second test expects.
const SampleRow kSampleRows[] = {
    {"GameHistoryBasic::GameAttributes", 0xdd62938fu, 2, "1 i32, 1 string", true},
    {"GameHistoryBasic::PlayerReport", 0x1887e99bu, 11, "3 bool, 4 i32, 2 u16, 2 u32", true},
    {"GameHistoryBasic::Report", 0xf8fde3dau, 3, "1 map, 1 structure, 1 variable TDF", true},
    {"GameHistoryClubs_NonDerived::ClubReport", 0x5335b784u, 4, "4 u16", true},
    {"GameHistoryClubs_NonDerived::OffensiveAthlete", 0x91213f9cu, 2, "2 u16", true},
    {"GameHistoryClubs_NonDerived::PlayerReport", 0x2ebc8aefu, 2, "1 u16, 1 u32", true},
    {"GameHistoryClubs_NonDerived::Report", 0x764b142eu, 3, "3 map", true},
    {"IntegratedSample::GameAttributes", 0x17b5ed60u, 2, "2 i32", true},
    {"IntegratedSample::PlayerReport", 0x20d983acu, 5, "5 u16", true},
    {"IntegratedSample::Report", 0x1ccc9eabu, 2, "1 map, 1 structure", true},
    {"QuilletCTF_Common::GameAttributes", 0x4e26b0e5u, 4, "1 float, 2 string, 1 u32", true},
    {"QuilletCTF_Common::PlayerReport", 0xd93f6471u, 3, "2 u16, 1 variable TDF", true},
    {"QuilletCTF_Common::Report", 0x8c47b730u, 2, "1 map, 1 structure", true},
    {"QuilletCTF_Custom::GameAttributes", 0x5686466bu, 4, "1 float, 2 string, 1 u32", true},
    {"QuilletCTF_Custom::PlayerReport", 0x2172a377u, 3, "2 u16, 1 u32", true},
    {"QuilletCTF_Custom::Report", 0xcf8032b6u, 2, "1 map, 1 structure", true},
    {"QuilletCTF_Custom::ResultNotification", 0x59d90c2au, 2, "1 list, 1 map", true},
    {"QuilletCTF_Derived::PlayerReport", 0x386e6161u, 1, "1 u32", true},
    {"QuilletCTF_EndGame::GameAttributes", 0xc4d25f25u, 2, "1 float, 1 u32", true},
    {"QuilletCTF_EndGame::PlayerReport", 0xd781a2b1u, 1, "1 u16", true},
    {"QuilletCTF_EndGame::Report", 0xffa5a570u, 2, "1 map, 1 structure", true},
    {"QuilletCTF_GSA_Common::GameAttributes", 0xd61d2b0fu, 6, "2 float, 1 i32, 2 string, 1 u32", true},
    {"QuilletCTF_GSA_Common::PlayerReport", 0x8602611bu, 5, "1 float, 2 u16, 1 u32, 1 variable TDF", true},
    {"QuilletCTF_GSA_Common::Report", 0xd387fb5au, 2, "1 map, 1 structure", true},
    {"QuilletCTF_GSA_Derived::PlayerReport", 0x240af9f7u, 1, "1 u32", true},
    {"QuilletCTF_GSA_NonDerived::GameAttributes", 0xf3896434u, 6, "2 float, 1 i32, 2 string, 1 u32", true},
    {"QuilletCTF_GSA_NonDerived::PlayerReport", 0xdb049f80u, 5, "1 float, 2 u16, 2 u32", true},
    {"QuilletCTF_GSA_NonDerived::Report", 0x2d1e297fu, 2, "1 map, 1 structure", true},
    {"QuilletCTF_KS_Common::GameAttributes", 0x64e156dau, 5, "1 float, 1 i32, 2 string, 1 u32", true},
    {"QuilletCTF_KS_Common::PlayerReport", 0xc2e503a6u, 4, "1 i32, 2 u16, 1 variable TDF", true},
    {"QuilletCTF_KS_Common::Report", 0x0d8e2225u, 2, "1 map, 1 structure", true},
    {"QuilletCTF_KS_Derived::PlayerReport", 0x837ca8ccu, 1, "1 u32", true},
    {"QuilletCTF_KS_NonDerived::GameAttributes", 0xe96cb27fu, 5, "1 float, 1 i32, 2 string, 1 u32", true},
    {"QuilletCTF_KS_NonDerived::PlayerReport", 0xc96d048bu, 4, "1 i32, 2 u16, 1 u32", true},
    {"QuilletCTF_KS_NonDerived::Report", 0x16cdf2cau, 2, "1 map, 1 structure", true},
    {"QuilletCTF_MidGame::GameAttributes", 0x75c28412u, 2, "2 string", true},
    {"QuilletCTF_MidGame::PlayerReport", 0xb6201edeu, 2, "1 u16, 1 u32", true},
    {"QuilletCTF_MidGame::Report", 0x652c075du, 2, "1 map, 1 structure", true},
    {"QuilletCTF_NonDerived::GameAttributes", 0x9d100f0au, 4, "1 float, 2 string, 1 u32", true},
    {"QuilletCTF_NonDerived::PlayerReport", 0x76c407d6u, 3, "2 u16, 1 u32", true},
    {"QuilletCTF_NonDerived::Report", 0xc5500a55u, 2, "1 map, 1 structure", true},
    {"QuilletClub::ClubReport", 0xcd1f9a87u, 10, "8 u16, 2 u32", true},
    {"QuilletClub::PlayerReport", 0xd5b9b932u, 3, "2 u16, 1 u32", true},
    {"QuilletClub::Report", 0x354cf0b1u, 2, "2 map", true},
    {"QuilletClubGameKeyscopes_NonDerived::ClubReport", 0x9e83b80au, 2, "2 u16", true},
    {"QuilletClubGameKeyscopes_NonDerived::OffensiveAthlete", 0x5a7243a2u, 4, "1 i64, 3 u16", true},
    {"QuilletClubGameKeyscopes_NonDerived::PlayerReport", 0xde8c81f5u, 3, "1 u16, 2 u32", true},
    {"QuilletClubGameKeyscopes_NonDerived::Report", 0x630a47b4u, 3, "3 map", true},
    {"QuilletLeague::AthleteReport", 0xab17b4ddu, 2, "2 structure", true},
    {"QuilletLeague::DefensiveStats", 0x52c5a4a2u, 5, "5 u32", true},
    {"QuilletLeague::GameAttributes", 0xc245771fu, 2, "1 i32, 1 u32", true},
    {"QuilletLeague::OffensiveStats", 0xf5d054f8u, 5, "5 u32", true},
    {"QuilletLeague::PlayerReport", 0x7cee712bu, 6, "6 i32", true},
    {"QuilletLeague::Report", 0x3085576au, 3, "2 map, 1 structure", true},
    {"QuilletLeagueGameKeyscopes::DefensiveAthlete", 0x3aff9ae2u, 1, "1 u16", true},
    {"QuilletLeagueGameKeyscopes::GameAttributes", 0x6e2754ffu, 2, "1 u16, 1 u32", true},
    {"QuilletLeagueGameKeyscopes::OffensiveAthlete", 0x461f8db8u, 2, "2 u16", true},
    {"QuilletLeagueGameKeyscopes::PlayerReport", 0x496e470bu, 3, "3 u16", true},
    {"QuilletLeagueGameKeyscopes::Report", 0xf793154au, 4, "3 map, 1 structure", true},
    {"QuilletMultiKeyscopes::GameAttributes", 0x793ae475u, 1, "1 u16", true},
    {"QuilletMultiKeyscopes::PlayerReport", 0xffeb3c01u, 1, "1 map", true},
    {"QuilletMultiKeyscopes::Report", 0xb8507ac0u, 2, "1 map, 1 structure", true},
    {"QuilletMultiKeyscopes::Weapon", 0xc0d1e7a8u, 2, "2 u16", true},
    {"SampleBase::GameAttributes", 0x055ed39eu, 2, "2 i32", true},
    {"SampleBase::PlayerReport", 0x8b62e16au, 5, "1 string, 2 u16, 2 u32", true},
    {"SampleBase::Report", 0x0a26a2e9u, 2, "1 map, 1 structure", false},
};

// "1 i32, 1 string": the count of each member type, types in alphabetical order.
std::string TypeSummary(const std::string& memberList)
{
    static const std::map<std::string, std::string> kTypeOf = {
        {"bool", "bool"},  {"float", "float"}, {"int32", "i32"},    {"int64", "i64"},
        {"list", "list"},  {"map", "map"},     {"string", "string"}, {"struct", "structure"},
        {"uint16", "u16"}, {"uint32", "u32"},  {"variable", "variable TDF"}};
    // The map's key order gives the summary its alphabetical order, so the order of members in the
    // class does not matter. "string" comes before "structure" because i sorts before u.
    std::map<std::string, int> counts;
    // For "0xA int32 0|0xB string 33" the first pass ends at the bar, index 11, and counts one
    // i32; the second starts at 12, runs to the end and counts one string. The result is "1 i32, 1
    // string".
    size_t start = 0;
    while (start < memberList.size())
    {
        size_t end = memberList.find('|', start);
        if (end == std::string::npos)
            end = memberList.size();
        const std::string member = memberList.substr(start, end - start);
        // "0xTAG kind default".
        const size_t kindAt = member.find(' ') + 1;
        // When nothing follows the kind, as in "0xA map", find gives npos and the length becomes
        // huge; substr cuts it at the end of the text, so the kind is still "map".
        const std::string kind = member.substr(kindAt, member.find(' ', kindAt) - kindAt);
        const auto found = kTypeOf.find(kind);
        // A kind the table lacks is counted under "? " and its own name, so the comparison with
        // the row fails and shows which kind was new.
        ++counts[found != kTypeOf.end() ? found->second : "? " + kind];
        start = end + 1;
    }
    std::string summary;
    for (const auto& [type, count] : counts)
        summary += (summary.empty() ? "" : ", ") + std::to_string(count) + " " + type;
    return summary;
}

// One more than the number of bars: two bars mean three members. The empty text is handled first,
// since it would otherwise count as one member.
uint32_t MemberCount(const std::string& memberList)
{
    if (memberList.empty())
        return 0;
    uint32_t count = 1;
    for (char c : memberList)
        count += c == '|' ? 1 : 0;
    return count;
}
// Cuts text at each separator and keeps empty parts: "a b" gives two parts, "a " gives "a" and an
// empty one. Empty text gives no parts at all.
std::vector<std::string> Split(const std::string& text, char at)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // With <= a separator at the very end still yields its empty last part; start then moves past
    // size() and the loop stops.
    while (!text.empty() && start <= text.size())
    {
        // find returns npos for the last part, and min turns that into the end of the text.
        const size_t end = std::min(text.find(at, start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The kinds whose written form ends in a value that can be compared with zero or false.
// Structures, maps, lists and variable TDFs are left out, so for them the first test checks only
// that a tag and a kind are present.
const std::set<std::string> kNumbers = {"bool", "float", "int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64"};

class SampleReportTypes : public ::testing::Test
{
protected:
    // Declared before groups, which keeps a pointer to it: members are destroyed in reverse order,
    // so the allocator outlives the groups.
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
};
} // namespace

TEST_F(SampleReportTypes, EveryClassHasTheServicesIdMembersAndRegistration)
{
    RegisterComponentStartupClasses();
    for (const SampleRow& row : kSampleRows)
    {
        const std::string fullName = std::string("Fenra::GameReporting::") + row.name;
        const TdfCreateFunction create = findCreateFunction(row.tdfId);
        // A fatal check, because create is called further down; a missing registration ends the
        // test here.
        ASSERT_NE(create, nullptr) << row.name;
        // The registry keeps 63 characters of a name.
        const char* held = findRegisteredClassName(row.tdfId);
        ASSERT_NE(held, nullptr) << row.name;
        // The prefix takes 22 characters, so 41 are left for the row's name.
        // QuilletClubGameKeyscopes_NonDerived::OffensiveAthlete makes 75 in full and is held cut
        // off after "::Offe". The object itself must still give the whole name, which is checked
        // below.
        EXPECT_EQ(std::string(held), fullName.substr(0, 63)) << row.name;
        Tdf* made = create(kDefaultMemoryGroup);
        ASSERT_NE(made, nullptr) << row.name;
        EXPECT_EQ(made->getTdfId(), row.tdfId) << row.name;
        EXPECT_STREQ(made->getFullClassName(), fullName.c_str());
        MemberList members;
        // The new object is passed for both Tdf arguments, so the values written out are its own
        // starting values. This has to come before any setter is called.
        made->visit(members, *made, *made);
        EXPECT_EQ(MemberCount(members.text), row.members) << row.name << ": " << members.text;
        EXPECT_EQ(TypeSummary(members.text), row.types) << row.name << ": " << members.text;
        // Every member starts at zero, false or the empty text: "0xTAG kind default" for a number,
        // "0xTAG string size" (and a default after it) for a text.
        for (const std::string& member : Split(members.text, '|'))
        {
            const std::vector<std::string> words = Split(member, ' ');
            ASSERT_GE(words.size(), 2u) << row.name << ": " << member;
            if (words[1] == "string")
            {
                // Tag, "string" and size make three words. A text that did not start out empty
                // would add at least a fourth.
                EXPECT_EQ(words.size(), 3u) << row.name << ": " << member;
            }
            else if (kNumbers.count(words[1]) != 0)
            {
                ASSERT_EQ(words.size(), 3u) << row.name << ": " << member;
                // A bool is written as a word, which std::stod would reject with an exception, so
                // it is compared as text. The other kinds go through a double, which lets "0" and
                // "0.0" both pass.
                const bool zero = words[1] == "bool" ? words[2] == "false" : std::stod(words[2]) == 0.0;
                EXPECT_TRUE(zero) << row.name << ": " << member;
            }
        }
        delete made;
    }
}

TEST_F(SampleReportTypes, TheSampleBaseReportIsTheStartupTablesOwnAndTheOthersHaveTheirs)
{
    RegisterComponentStartupClasses();
    uint32_t own = 0;
    for (const SampleRow& row : kSampleRows)
        own += row.ownRegistration ? 1 : 0;
    // A tally of the table's own flags; the registry is not consulted for it.
    EXPECT_EQ(own, 65u);
    // Comparing addresses proves that the id leads to this very class's function, which the name
    // and member checks alone do not show.
    EXPECT_EQ(findCreateFunction(0x0A26A2E9u), &GameReporting::SampleBase::Report::createTdf);
    EXPECT_EQ(findCreateFunction(0x5A7243A2u),
              &GameReporting::QuilletClubGameKeyscopes_NonDerived::OffensiveAthlete::createTdf);
    // A report travels as a whole: its maps and nested records come back from the wire.
    GameReporting::SampleBase::Report report(kDefaultMemoryGroup);
    report.getGameAttributes().setMode(3);
    // The entry is filled in through the returned pointer, after it has gone into the map under
    // key 77.
    GameReporting::SampleBase::PlayerReport* player = report.getPlayerReports().insert(int64_t(77));
    ASSERT_NE(player, nullptr);
    player->setName("Kestrel");
    player->setPoints(1200);
    // A fresh object starts with zeros and empty texts, so the 3, "Kestrel" and 1200 read below
    // can only have come through the encoded bytes.
    GameReporting::SampleBase::Report copy(kDefaultMemoryGroup);
    ASSERT_EQ(DecodeHeat2(EncodeHeat2(report), copy), 0u);
    EXPECT_EQ(copy.getGameAttributes().getMode(), 3);
    // Fatal, because the next two lines read through the pointer that the same lookup returns.
    ASSERT_NE(copy.getPlayerReports().find(int64_t(77)), nullptr);
    EXPECT_STREQ(copy.getPlayerReports().find(int64_t(77))->getName().c_str(), "Kestrel");
    EXPECT_EQ(copy.getPlayerReports().find(int64_t(77))->getPoints(), 1200u);
}
} // namespace Fenra::Testing
