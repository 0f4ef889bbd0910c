#include "gamelogic/speech_event_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A record written byte by byte at the offsets the format gives, so the reader is checked against
// the layout and not against itself.
struct RecordBuilder
{
    std::vector<uint8_t> b;

    void U32(size_t at, uint32_t v)
    {
        if (b.size() < at + 4)
            b.resize(at + 4, 0);
        for (uint32_t i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    }
    void F32(size_t at, float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(at, v);
    }
};

// Two events and three entries: event 695842 (condition 1, delay 0.25 s, times 0.5 to 12 minutes,
// priority 3, 4 plays, 1.5 minutes apart, sequence flag) speaks a positional, per-vehicle main list
// "Cop Radio" of entries 1 and 2 with a radio count of 2, and a plain intro of entry 0; event 744200
// has only a main list of entry 0.
std::vector<uint8_t> TwoEvents()
{
    RecordBuilder r;
    r.b.assign(16 + 2 * 312 + 3 * 16, 0);
    r.U32(0, 0x56455053);
    r.U32(4, 1);
    r.U32(8, 2);
    r.U32(12, 3);
    const size_t e0 = 16, e1 = 16 + 312, entries = 16 + 2 * 312;
    r.U32(e0 + 0, 695842);
    r.U32(e0 + 4, 1);
    r.F32(e0 + 8, 0.25f);
    r.F32(e0 + 12, 12.0f);
    r.F32(e0 + 16, 0.5f);
    r.U32(e0 + 20, 3);
    r.U32(e0 + 24, 4);
    r.F32(e0 + 28, 1.5f);
    r.b[e0 + 33] = 1;
    // Intro at 36: "Intro", delay 0.1, chance 0.5, entry 0.
    std::memcpy(&r.b[e0 + 36], "Intro", 5);
    r.F32(e0 + 36 + 64, 0.1f);
    r.F32(e0 + 36 + 68, 0.5f);
    r.U32(e0 + 36 + 72, 0);
    r.U32(e0 + 36 + 76, 1);
    r.U32(e0 + 36 + 80, uint32_t(-1));
    // Main at 128: entries 1 and 2.
    std::memcpy(&r.b[e0 + 128], "Cop Radio", 9);
    r.F32(e0 + 128 + 64, 0.75f);
    r.F32(e0 + 128 + 68, 1.0f);
    r.U32(e0 + 128 + 72, 1);
    r.U32(e0 + 128 + 76, 2);
    r.U32(e0 + 128 + 80, 1);
    r.b[e0 + 128 + 84] = 1;
    r.U32(e0 + 128 + 88, 2);
    // The outro at 220 stays empty: no name, no entries, plain.
    r.U32(e0 + 220 + 80, uint32_t(-1));
    r.U32(e1 + 0, 744200);
    r.F32(e1 + 12, 1.0e6f);
    r.U32(e1 + 36 + 80, uint32_t(-1));
    r.F32(e1 + 128 + 68, 1.0f);
    r.U32(e1 + 128 + 76, 1);
    r.U32(e1 + 128 + 80, uint32_t(-1));
    r.U32(e1 + 220 + 80, uint32_t(-1));
    const uint32_t voices[3] = {0, 716188, 716187};
    const uint32_t lines[3] = {2, 16, 1};
    const uint64_t banks[3] = {0x1122334455667788ull, 0x0100000000012345ull, 77};
    for (size_t i = 0; i < 3; ++i)
    {
        r.U32(entries + 16 * i, voices[i]);
        r.U32(entries + 16 * i + 4, lines[i]);
        r.U32(entries + 16 * i + 8, uint32_t(banks[i]));
        r.U32(entries + 16 * i + 12, uint32_t(banks[i] >> 32));
    }
    return r.b;
}

void ExpectEntry(const SpeechLineEntry& e, uint32_t voice, uint32_t lines, uint64_t sound)
{
    EXPECT_EQ(e.voice, voice);
    EXPECT_EQ(e.lineCount, lines);
    EXPECT_EQ(e.sound, sound);
}

TEST(SpeechEventTable, EveryFieldOfEveryEventAndListIsRead)
{
    const std::vector<uint8_t> bytes = TwoEvents();
    SpeechEventTable table;
    std::string error;
    ASSERT_TRUE(table.Parse(bytes.data(), bytes.size(), &error)) << error;
    ASSERT_EQ(table.Count(), 2u);
    ASSERT_EQ(table.EntryCount(), 3u);
    const SpeechEventData& a = table.Events()[0];
    EXPECT_EQ(a.id, 695842u);
    EXPECT_EQ(a.condition, 1u);
    EXPECT_FLOAT_EQ(a.delay, 0.25f);
    EXPECT_FLOAT_EQ(a.latest, 12.0f);
    EXPECT_FLOAT_EQ(a.earliest, 0.5f);
    EXPECT_EQ(a.priority, 3);
    EXPECT_EQ(a.maxPlays, 4);
    EXPECT_FLOAT_EQ(a.minTimeSinceEnded, 1.5f);
    EXPECT_EQ(a.localOnly, 0);
    EXPECT_EQ(a.sequence, 1);

    EXPECT_STREQ(a.intro.name, "Intro");
    EXPECT_FLOAT_EQ(a.intro.delay, 0.1f);
    EXPECT_FLOAT_EQ(a.intro.chance, 0.5f);
    ASSERT_EQ(a.intro.entryCount, 1u);
    ExpectEntry(a.intro.entries[0], 0, 2, 0x1122334455667788ull);
    EXPECT_EQ(a.intro.variant, SpeechLineList::kPlain);
    EXPECT_EQ(a.intro.positional, 0);
    EXPECT_EQ(a.intro.radioCount, 0);

    EXPECT_STREQ(a.main.name, "Cop Radio");
    EXPECT_FLOAT_EQ(a.main.delay, 0.75f);
    EXPECT_FLOAT_EQ(a.main.chance, 1.0f);
    ASSERT_EQ(a.main.entryCount, 2u);
    ExpectEntry(a.main.entries[0], 716188, 16, 0x0100000000012345ull);
    ExpectEntry(a.main.entries[1], 716187, 1, 77);
    EXPECT_EQ(a.main.variant, SpeechLineList::kPerVehicle);
    EXPECT_EQ(a.main.positional, 1);
    EXPECT_EQ(a.main.radioCount, 2);

    EXPECT_STREQ(a.outro.name, "");
    EXPECT_EQ(a.outro.entryCount, 0u);
    EXPECT_EQ(a.outro.entries, nullptr);

    const SpeechEventData& b = table.Events()[1];
    EXPECT_EQ(b.id, 744200u);
    EXPECT_EQ(b.condition, 0u);
    EXPECT_FLOAT_EQ(b.latest, 1.0e6f);
    EXPECT_EQ(b.sequence, 0);
    ASSERT_EQ(b.main.entryCount, 1u);
    EXPECT_EQ(b.main.entries, table.Entries()) << "entry 0, shared with the first event's intro";
    EXPECT_EQ(b.intro.entryCount, 0u);
}

// The whole 64 bytes of a name may be used; the text ends there.
TEST(SpeechEventTable, ANameMayFillItsSixtyFourBytes)
{
    std::vector<uint8_t> bytes = TwoEvents();
    std::memset(&bytes[16 + 128], 'x', 64);
    SpeechEventTable table;
    std::string error;
    ASSERT_TRUE(table.Parse(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_EQ(std::string(table.Events()[0].main.name), std::string(64, 'x'));
}

// A record of its header alone is a table of no events, which stays silent.
TEST(SpeechEventTable, AHeaderAloneIsATableOfNoEvents)
{
    std::vector<uint8_t> bytes = TwoEvents();
    bytes.resize(16);
    bytes[8] = 0;
    bytes[12] = 0;
    SpeechEventTable table;
    std::string error;
    ASSERT_TRUE(table.Parse(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.EntryCount(), 0u);
}

// Every cut of the record is refused, and so is a byte too many.
TEST(SpeechEventTable, ACutOrLongerRecordIsRefused)
{
    const std::vector<uint8_t> bytes = TwoEvents();
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        SpeechEventTable table;
        std::string error;
        EXPECT_FALSE(table.Parse(bytes.data(), n, &error)) << n;
        EXPECT_FALSE(error.empty()) << n;
    }
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    SpeechEventTable table;
    std::string error;
    EXPECT_FALSE(table.Parse(longer.data(), longer.size(), &error));
    EXPECT_NE(error.find("1 bytes past their end"), std::string::npos) << error;
    EXPECT_FALSE(table.Parse(bytes.data(), bytes.size() - 1, &error));
    EXPECT_NE(error.find("cut short: 687 bytes of 688"), std::string::npos) << error;
}

// Each corruption is refused with its reason, and a table that had loaded keeps what it had.
TEST(SpeechEventTable, ACorruptRecordIsRefusedWithItsReasonAndTheTableKeepsItsEvents)
{
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
        const char* reason;
    };
    const uint32_t nan = 0x7FC00000, minusOne = 0xBF800000, onePointFive = 0x3FC00000;
    const Case cases[] = {
        {"mark", 0, 0x56455054, "do not start with their mark"},
        {"version", 4, 2, "version 2, not 1"},
        {"event count", 8, 97, "97 events, more than 96"},
        {"entry count", 12, 2, "bytes past their end"},
        {"repeated id", 16 + 312, 695842, "speech event 1 repeats the id 695842"},
        {"condition", 16 + 4, 3, "speech event 0 has condition 3"},
        {"negative delay", 16 + 8, minusOne, "speech event 0 has a time"},
        {"latest not finite", 16 + 12, nan, "speech event 0 has a time"},
        {"earliest after latest", 16 + 16, 0x41500000, "speech event 0 has a time"}, // 13 minutes
        {"negative plays", 16 + 24, 0xFFFFFFFF, "negative number of plays"},
        {"flag byte", 16 + 32, 2, "flag byte"},
        {"padding byte", 16 + 34, 1, "flag byte"},
        {"chance above 1", 16 + 36 + 68, onePointFive, "speech event 0 list 0 has a delay or chance"},
        {"chance not a number", 16 + 128 + 68, nan, "speech event 0 list 1 has a delay or chance"},
        {"entries past the end", 16 + 128 + 72, 2, "list 1 names entries past the 3 there are"},
        {"entries wrapping round", 16 + 128 + 72, 0xFFFFFFFF, "names entries past"},
        {"variant", 16 + 128 + 80, 3, "list 1 has variant 3"},
        {"variant below plain", 16 + 128 + 80, 0xFFFFFFFE, "has variant -2"},
        {"positional byte", 16 + 128 + 84, 2, "positional byte"},
        {"lines past the order table", 16 + 2 * 312 + 16 + 4, 17, "entry 1 has 17 lines, more than 16"},
    };
    const std::vector<uint8_t> good = TwoEvents();
    SpeechEventTable table;
    std::string error;
    ASSERT_TRUE(table.Parse(good.data(), good.size(), &error)) << error;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        if (c.at == 16 + 32 || c.at == 16 + 34 || c.at == 16 + 128 + 84)
            bad[c.at] = uint8_t(c.value);
        else
            for (uint32_t i = 0; i < 4; ++i)
                bad[c.at + i] = uint8_t(c.value >> (8 * i));
        EXPECT_FALSE(table.Parse(bad.data(), bad.size(), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        ASSERT_EQ(table.Count(), 2u);
        EXPECT_EQ(table.Events()[0].id, 695842u);
        EXPECT_STREQ(table.Events()[0].main.name, "Cop Radio");
        EXPECT_EQ(table.Events()[1].main.entries, table.Entries());
    }
}

// The manager finds the loaded events by id: one it has answers that it may not speak (there is
// no game to ask), one it has not answers that there is no such event.
TEST(SpeechEventTable, TheManagerPlaysFromTheLoadedTable)
{
    const std::vector<uint8_t> bytes = TwoEvents();
    SpeechEventTable table;
    std::string error;
    ASSERT_TRUE(table.Parse(bytes.data(), bytes.size(), &error)) << error;
    SpeechEventManager manager;
    manager.Construct(nullptr);
    EXPECT_EQ(manager.PlaySpeech(744200, -1, -1, 0), SpeechEventManager::kNotReady);
    manager.Load(table.Events(), table.Count());
    EXPECT_EQ(manager.GetEventCount(), 2u);
    EXPECT_EQ(manager.PlaySpeech(744200, -1, -1, 0), SpeechEventManager::kMayNotSpeak);
    EXPECT_EQ(manager.PlaySpeech(744201, -1, -1, 0), SpeechEventManager::kNoEvent);
    ASSERT_NE(manager.FindEvent(695842), nullptr);
    EXPECT_EQ(manager.FindEvent(695842)->data, &table.Events()[0]);
}
} // namespace
