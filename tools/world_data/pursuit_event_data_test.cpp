#include "tools/world_data/pursuit_event_data.h"

#include "core/text/crc.h"
#include "tools/world_data/weapon_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace pursuit_event_data_test
{
using WorldData::Resource;

uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

float Real(const std::vector<uint8_t>& bytes, uint32_t at)
{
    const uint32_t w = Word(bytes, at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// The availability record's definition: the cop's and the racer's level (whole numbers at 0 and
// 4), then one field of the instance type (8) a weapon, each the 4-byte address of its record:
// the helicopter at 16, the cop's strip at 20, the racer's at 24, the roadblock at 28.
TEST(PursuitEventData, TheAvailabilityDefinitionNamesTheLevelsAndOneRecordAWeapon)
{
    const std::vector<Resource> rs = WorldData::PursuitWeaponAvailability();
    ASSERT_EQ(rs.size(), 4u);
    const Resource& def = rs[0];
    EXPECT_EQ(def.name, "WeaponAvailabilityDef");
    ASSERT_EQ(Word(def.main, 12), 6u) << "six fields";
    const uint32_t rows[6][5] = {{0xea93e8f7, 0, 1, 0, 4},
                                 {0x47273606, 0, 1, 4, 4},
                                 {StringCrc32("Helicopter"), 8, 1, 16, 4},
                                 {StringCrc32("CopSpikeStrip"), 8, 1, 20, 4},
                                 {StringCrc32("RacerSpikeStrip"), 8, 1, 24, 4},
                                 {StringCrc32("RoadBlock"), 8, 1, 28, 4}};
    for (uint32_t i = 0; i < 6; ++i)
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(Word(def.main, 16 + 20 * i + 4 * k), rows[i][k]) << "field " << i << " word " << k;
    const Resource& type = rs[1];
    EXPECT_EQ(type.name, "WeaponAvailabilityTypeDef");
    ASSERT_EQ(Word(type.main, 12), 4u);
    const uint32_t typeRows[4][5] = {{StringCrc32("Count"), 0, 1, 0, 4},
                                     {0x588f18d4, 1, 1, 4, 4},
                                     {0x820d4639, 2, 1, 8, 1},
                                     {StringCrc32("Recharge"), 1, 1, 12, 4}};
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(Word(type.main, 16 + 20 * i + 4 * k), typeRows[i][k]) << "field " << i << " word " << k;
}

// The record, numbered 590801: levels 1 and 1; each weapon's field holds the offset of its record
// in the resource, whose definition handle is imported there and whose data address, 16 bytes on,
// holds the uses (a helicopter, two of each strip) and no first-charge time; no roadblock.
TEST(PursuitEventData, TheAvailabilityRecordGivesAHelicopterAndTwoOfEachStripAtOnce)
{
    const std::vector<Resource> rs = WorldData::PursuitWeaponAvailability();
    ASSERT_EQ(rs.size(), 4u);
    const Resource& r = rs[2];
    EXPECT_EQ(r.id, WorldData::NumberedIdOf(590801));
    const uint32_t data = Word(r.main, 8);
    ASSERT_EQ(data, 16u);
    EXPECT_EQ(Word(r.main, data), 1u);
    EXPECT_EQ(Word(r.main, data + 4), 1u);
    const int32_t uses[3] = {1, 2, 2};
    std::vector<uint32_t> seen;
    for (uint32_t i = 0; i < 3; ++i)
    {
        const uint32_t at = Word(r.main, data + 16 + 4 * i);
        ASSERT_GE(at, data + 32) << "weapon " << i << ": its record lies past the fields";
        ASSERT_LE(at + 32, r.main.size()) << "weapon " << i;
        for (uint32_t s : seen)
            EXPECT_GE(at >= s ? at - s : s - at, 32u) << "weapon " << i << ": the records overlap";
        seen.push_back(at);
        bool imported = false;
        for (const WorldData::Import& im : r.imports)
            imported = imported || (im.site == at && im.handle && im.target == "WeaponAvailabilityTypeDef");
        EXPECT_TRUE(imported) << "weapon " << i;
        EXPECT_EQ(Word(r.main, at + 8), at + 16) << "weapon " << i;
        EXPECT_EQ(int32_t(Word(r.main, at + 16)), uses[i]) << "weapon " << i;
        EXPECT_EQ(Real(r.main, at + 20), 0.0f) << "weapon " << i;
        EXPECT_EQ(Word(r.main, at + 24), 0u) << "weapon " << i << ": no recharge override";
    }
    EXPECT_EQ(Word(r.main, data + 28), 0u) << "no roadblock for the player";
}

// The AI drivers' record, numbered 590802: levels 1 and 1, no helicopter and no strips, one
// roadblock at once.
TEST(PursuitEventData, TheAIRecordGivesTheCopsOneRoadblockAndNothingElse)
{
    const std::vector<Resource> rs = WorldData::PursuitWeaponAvailability();
    ASSERT_EQ(rs.size(), 4u);
    const Resource& r = rs[3];
    EXPECT_EQ(r.id, WorldData::NumberedIdOf(590802));
    const uint32_t data = Word(r.main, 8);
    ASSERT_EQ(data, 16u);
    EXPECT_EQ(Word(r.main, data), 1u);
    EXPECT_EQ(Word(r.main, data + 4), 1u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Word(r.main, data + 16 + 4 * i), 0u) << "weapon " << i;
    const uint32_t at = Word(r.main, data + 28);
    ASSERT_GE(at, data + 32);
    ASSERT_LE(at + 32, r.main.size());
    bool imported = false;
    for (const WorldData::Import& im : r.imports)
        imported = imported || (im.site == at && im.handle && im.target == "WeaponAvailabilityTypeDef");
    EXPECT_TRUE(imported);
    EXPECT_EQ(r.imports.size(), 2u) << "the record's definition and the roadblock's";
    EXPECT_EQ(Word(r.main, at + 8), at + 16);
    EXPECT_EQ(int32_t(Word(r.main, at + 16)), 1);
    EXPECT_EQ(Real(r.main, at + 20), 0.0f);
    EXPECT_EQ(Word(r.main, at + 24), 0u);
}

// The weapons bundle carries the record and its definitions.
TEST(PursuitEventData, TheWeaponsBundleHoldsTheAvailability)
{
    const std::vector<WorldData::Bundle> bundles = WorldData::BuildWeaponDataSet();
    ASSERT_EQ(bundles.size(), 1u);
    uint32_t found = 0;
    for (const Resource& r : bundles[0].resources)
        found += r.name == "WeaponAvailabilityDef" || r.name == "WeaponAvailabilityTypeDef" ||
                 r.name == "PursuitWeaponAvailability" || r.name == "PursuitAIWeaponAvailability";
    EXPECT_EQ(found, 4u);
}

// The key files: the start screen's key, then on the menu one down (the pursuit as a racer) or two
// (the pursuit as a cop, the item after it; the options come last); accept; the side's keys;
// accept on the results.
TEST(PursuitEventData, TheKeyFilesChooseTheirSideAndPlayItsKeys)
{
    const std::string racer = WorldData::SamplePursuitInput(false);
    const std::string cop = WorldData::SamplePursuitInput(true);
    for (const std::string* text : {&racer, &cop})
        for (const char* line : {"\n30 space down\n", "\n500 down down\n503 down up\n", "540 enter down\n543 enter up\n",
                                 "\n3600 enter down\n3603 enter up\n"})
            EXPECT_NE(text->find(line), std::string::npos) << line << " in\n" << *text;
    EXPECT_NE(racer.find("\n503 down up\n540 enter down"), std::string::npos) << racer;
    EXPECT_NE(cop.find("\n503 down up\n510 down down\n513 down up\n540 enter down"), std::string::npos) << cop;
    for (const std::string* text : {&racer, &cop})
        EXPECT_EQ(text->find(" up down\n"), std::string::npos) << *text;
    // The racer drives from the countdown's end with the driving keys alone, lays a spike strip as
    // it brakes, rounds the first bend, drives along the east road into the second bend through the
    // roadblock and stops just past it; then the skip, a few seconds into the bust's cutscene.
    const size_t drive = racer.find("\n700 a down\n");
    const size_t skip = racer.find("\n2458 z up\n2930 enter down\n2933 enter up\n");
    ASSERT_NE(drive, std::string::npos) << racer;
    ASSERT_NE(skip, std::string::npos) << racer;
    EXPECT_NE(racer.find("\n1261 numpad6 down\n1264 numpad6 up\n", drive), std::string::npos) << racer;
    std::istringstream keys(racer.substr(drive + 1, skip + 11 - drive));
    uint32_t previous = 0, frame = 0, lines = 0;
    std::string key, state;
    while (keys >> frame >> key >> state)
    {
        ++lines;
        EXPECT_GE(frame, previous) << key;
        previous = frame;
        EXPECT_TRUE(key == "a" || key == "z" || key == "left" || key == "right" || key == "numpad6") << key;
        EXPECT_TRUE(state == "down" || state == "up") << frame << " " << key;
    }
    EXPECT_GT(lines, 40u) << "the drive round the bends takes many presses";
    EXPECT_NE(cop.find("\n700 a down\n870 numpad2 down\n870 a up\n870 z down\n873 numpad2 up\n893 z up\n1000 numpad6 down\n1003 numpad6 up\n"),
              std::string::npos)
        << cop;
}

// The script asks for the player's weapons and the AI drivers' by the records' numbers, sends
// the AI drivers off chasing and escaping, and puts the clock at nightfall (21:30) once, with the
// storm switch (the third) on.
TEST(PursuitEventData, ThePrimitivesAskForTheWeaponsAndSendTheAIOff)
{
    const std::string text = WorldData::PursuitPrimitivesText();
    for (const char* part : {"SetupChallengeWeaponAvailability(590801, 590802)", "AIDrive(c, \"Chasing\", target)",
                             "AIDrive(c, \"Escape\")", "GetSimTime() - r.start < 5.000000",
                             "EndPursuit(other, 1, c)", "SetupWeaponAvailabilityForCompetitor(c)",
                             "if IsSkipCutsceneButtonPressed() then\n    RequestSkipSequence()\n  end",
                             "if not PursuitNightfall then\n      SetTimeOfDay(21.500000, 21.500000, 0, false, false, "
                             "true, false, false, 0)\n      PursuitNightfall = true"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    EXPECT_EQ(text.find('@'), std::string::npos) << "every value filled in";
}
} // namespace pursuit_event_data_test
