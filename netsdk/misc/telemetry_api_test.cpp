// The telemetry uploader's ring, rules, settings, snapshots and game events. Uploads against the
// local server are in the online client's tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/misc/telemetry_api.h"

namespace
{
// The time lives in a global because the tick source is a plain function without arguments, so it
// has nowhere else to read its value from.
std::atomic<uint32_t> g_telemetryTick{0};
uint32_t TelemetryTestTick()
{
    return g_telemetryTick.load();
}

// Holds the test tick in place for one scope, so time moves only through Advance or a direct
// store. Declare it before the Ref that uses it: locals are destroyed in reverse order, so the
// handle then goes while the test tick is still installed.
struct TelemetryClock
{
    TelemetryClock()
    {
        // Stored before the source is installed, so the first reading through it is 5000000 and
        // not what an earlier test left in the global.
        g_telemetryTick = 5000000;
        NetTickSetSource(TelemetryTestTick);
    }
    ~TelemetryClock() { NetTickSetSource(nullptr); }
    void Advance(uint32_t ms) { g_telemetryTick += ms; }
};

// Owns one handle and destroys it at scope end, also when an ASSERT leaves the test early. The
// implicit conversion lets it stand wherever the API takes the plain pointer.
struct Ref
{
    explicit Ref(TelemetryApiRef* ref) : ref(ref) {}
    ~Ref() { TelemetryApiDestroy(ref); }
    TelemetryApiRef* operator->() const { return ref; }
    operator TelemetryApiRef*() const { return ref; }
    TelemetryApiRef* ref;
};

// Reads a setting that comes back as the result itself, so it passes no buffer. The array
// reference of five admits just four characters and the terminator; a selector of another length
// does not compile.
int32_t Status(TelemetryApiRef* ref, const char (&selector)[5])
{
    return TelemetryApiStatus(ref, NetSelector(selector), nullptr, 0);
}

// The text goes through unchanged and may be null, which one test relies on.
void Log(TelemetryApiRef* ref, const char (&module)[5], const char (&group)[5], const char* text)
{
    TelemetryApiEvent(ref, NetSelector(module), NetSelector(group), text);
}

// Pops until the ring gives null, so it is destructive: check counts, indexes and the full flag
// before calling it. Taking the last event also fires the ring-empty callback. An event comes out
// as module/group/text, such as RACE/LAPS/1.
std::vector<std::string> Drain(TelemetryApiRef* ref)
{
    std::vector<std::string> out;
    TelemetryApiEventT event;
    while (TelemetryApiPopOldest(ref, &event) != nullptr)
    {
        // Codes carry their first character in the most significant byte, so shifting by 24, 16, 8
        // and 0 gives them in reading order. Ten chars hold four, the slash, four and the
        // terminator.
        char codes[10] = {char(event.moduleCode >> 24), char(event.moduleCode >> 16), char(event.moduleCode >> 8),
                          char(event.moduleCode),       '/',                          char(event.groupCode >> 24),
                          char(event.groupCode >> 16),  char(event.groupCode >> 8),   char(event.groupCode),
                          0};
        out.push_back(std::string(codes) + "/" + event.text);
    }
    return out;
}

// One count for each callback slot, with the slot's number as index. Tests register the address of
// a single element, not of the struct.
struct Counter
{
    int calls[3] = {};
};
void CountCall(TelemetryApiRef*, uintptr_t user)
{
    // The user value must be the address of an int that is still alive when the ring calls back.
    ++*reinterpret_cast<int*>(user);
}

TEST(TelemetryApi, CreationSettings)
{
    Ref ref(TelemetryApiCreate(0, 0, 0));
    ASSERT_NE(ref.ref, nullptr);
    EXPECT_EQ(Status(ref, "maxe"), 64);
    // The size a snapshot of a full ring needs: 64 events of 28 bytes behind a 12-byte header,
    // 1804 in all.
    EXPECT_EQ(Status(ref, "ssiz"), 64 * 28 + 12);
    EXPECT_EQ(Status(ref, "time"), 15000);
    EXPECT_EQ(Status(ref, "mpty"), 1);
    // A new handle starts halted, which is why tests that upload first set "halt" to 0.
    EXPECT_EQ(Status(ref, "halt"), 1);
    EXPECT_EQ(Status(ref, "full"), 0);
    EXPECT_EQ(Status(ref, "nabl"), 0);
    EXPECT_EQ(Status(ref, "mflt"), 32);
    EXPECT_EQ(Status(ref, "ctry"), 1) << "no country blocked before one is known";
    EXPECT_EQ(Status(ref, "nope"), -1);
    EXPECT_EQ(TelemetryApiRawSpace(ref), 0);
    TelemetryEventRecord event;
    TelemetryEventInit(&event, NetSelector("GAME"), NetSelector("PLYR"), NetSelector("PROG"));
    EXPECT_EQ(TelemetryApiGameEvent(ref, &event), -4);
    // Twelve characters of the raw buffer are held back, so 12 leaves no buffer at all and 13
    // leaves room for exactly one.
    Ref small(TelemetryApiCreate(8, 0, 12));
    EXPECT_EQ(TelemetryApiRawSpace(small), 0);
    EXPECT_EQ(TelemetryApiGameEvent(small, &event), -4);
    Ref raw(TelemetryApiCreate(8, 0, 13));
    EXPECT_EQ(TelemetryApiRawSpace(raw), 1);
    // A negative period is ignored, yet the call still returns 0; the result does not tell whether
    // the value was taken.
    EXPECT_EQ(TelemetryApiControl(ref, NetSelector("time"), -1, nullptr), 0);
    EXPECT_EQ(Status(ref, "time"), 15000);
    TelemetryApiControl(ref, NetSelector("time"), 2500, nullptr);
    EXPECT_EQ(Status(ref, "time"), 2500);
}

TEST(TelemetryApi, ConfigureAndCountry)
{
    Ref ref(TelemetryApiCreate(16, 0, 0));
    EXPECT_EQ(TelemetryApiConfigure(ref, "127.0.0.1,4000,enUS"), kTelemetryMissing);
    EXPECT_EQ(TelemetryApiConfigure(ref, "127.0.0.1,,enUS,key"), kTelemetryMissing);
    EXPECT_EQ(TelemetryApiConfigure(ref, nullptr), kTelemetryMissing);
    EXPECT_EQ(TelemetryApiConfigure(ref, ("1.2.3.4,1,enGB," + std::string(257, 'k')).c_str()), kTelemetryInvalid);
    char country[3] = {};
    // None of the refused configurations above, the one with the 257-character key included,
    // leaves a locale behind.
    EXPECT_EQ(TelemetryApiStatus(ref, NetSelector("locl"), country, sizeof country), -1);
    EXPECT_EQ(TelemetryApiConfigure(ref, ("1.2.3.4,1,enGB," + std::string(256, 'k')).c_str()), 0);
    EXPECT_EQ(TelemetryApiStatus(ref, NetSelector("locl"), country, sizeof country), 0);
    // The country is the second half of the locale: enGB gives GB.
    EXPECT_STREQ(country, "GB");
    EXPECT_EQ(Status(ref, "ctry"), 1);
    // Entries match without regard to case, so "gb" blocks GB. Here 0 means blocked.
    TelemetryApiControl(ref, NetSelector("cdbl"), 0, "US,gb,FR");
    EXPECT_EQ(Status(ref, "ctry"), 0);
    // Lifting the halt is not enough while the country is blocked: "nabl" stays 0 and a flush is
    // refused with -1.
    TelemetryApiControl(ref, NetSelector("halt"), 0, nullptr);
    EXPECT_EQ(Status(ref, "nabl"), 0);
    EXPECT_EQ(TelemetryApiControl(ref, NetSelector("flsh"), 0, nullptr), -1);
    // A new list replaces the old one, which frees GB. Without a comma "USGB" does not count as an
    // entry for GB. Since the halt was already lifted, "nabl" turns 1 at once.
    TelemetryApiControl(ref, NetSelector("cdbl"), 0, "USGB");
    EXPECT_EQ(Status(ref, "ctry"), 1);
    EXPECT_EQ(Status(ref, "nabl"), 1);
    // A separate switch: 0 here disables uploads even though the country is free and nothing is
    // halted.
    TelemetryApiControl(ref, NetSelector("unbl"), 0, nullptr);
    EXPECT_EQ(Status(ref, "nabl"), 0);
    TelemetryApiControl(ref, NetSelector("unbl"), 1, nullptr);
    EXPECT_EQ(Status(ref, "nabl"), 1);
    EXPECT_EQ(TelemetryApiSetIdentity(ref, nullptr, 1, 0x4445, "name", 1, nullptr), kTelemetryMissing);
    EXPECT_EQ(TelemetryApiSetIdentity(ref, "10.0.0.1", 1, 0x4445, nullptr, 1, nullptr), kTelemetryMissing);
    TelemetryApiControl(ref, NetSelector("cdbl"), 0, "DE,FR");
    // 0x4652 is 'F' then 'R', first character in the high byte. The identity's country takes the
    // place of the GB from the configuration, so the list "DE,FR" now blocks it. A null tag is
    // accepted, unlike a null address or name.
    EXPECT_EQ(TelemetryApiSetIdentity(ref, "10.0.0.1", 1, 0x4652, "name", 1, nullptr), 0);
    TelemetryApiStatus(ref, NetSelector("locl"), country, sizeof country);
    EXPECT_STREQ(country, "FR");
    EXPECT_EQ(Status(ref, "ctry"), 0);
}

// A bad character in a code drops the whole event, while one in the text is replaced and the event
// kept.
TEST(TelemetryApi, EventsAreCheckedAndCleaned)
{
    Ref ref(TelemetryApiCreate(8, 0, 0));
    Log(ref, "RACE", "LAPS", "a b");
    Log(ref, "RA E", "LAPS", "bad module");
    Log(ref, "RACE", "LA-S", "bad group");
    // Lower case and digits are valid in codes. The text is cut to the 15 characters that fit
    // before the terminator, ending at '=', so nothing behind that point is tested here.
    Log(ref, "ra1e", "L4PS", "the marks ./+-=_~ stay, these go: !\"#");
    Log(ref, "RACE", "LAPS", nullptr);
    const uint8_t bytes[8] = {0x01, 0xAB, 0x00, 0xFF, 0x10, 0x20, 0x30, 0x40};
    // Each four bytes become one event of eight hex digits, and the group's last digit counts up.
    // A leading zero digit is written as an underscore: 0x01 gives _1 and 0x00 gives _0. The call
    // with 6 bytes, not a multiple of four, logs nothing.
    TelemetryApiEventBytes(ref, bytes, 8);
    TelemetryApiEventBytes(ref, bytes, 6);
    const std::vector<std::string> expected = {"RACE/LAPS/a_b", "ra1e/L4PS/the_marks_./+-=", "RACE/LAPS/",
                                               "BDID/STR0/_1AB_0FF", "BDID/STR1/10203040"};
    EXPECT_EQ(Drain(ref), expected);
    // A token drops the characters it does not allow, where event text turns a space into an
    // underscore. The output needs 16 bytes: 15 characters and the terminator.
    char token[16];
    TelemetryApiCopyToken(token, "a b!c.d/e+f-g=h_i~jklmnopq");
    EXPECT_STREQ(token, "abc.d/e+f-g=h_i");
    // The tail is the last 15 characters, so a text of 19 starts at its fifth; a shorter one comes
    // back whole.
    EXPECT_STREQ(TelemetryApiTokenTail("0123456789abcdefXYZ"), "456789abcdefXYZ");
    EXPECT_STREQ(TelemetryApiTokenTail("short"), "short");
}

TEST(TelemetryApi, RulesDecideByTheLastMatch)
{
    struct Case
    {
        const char* rules;
        int32_t count;
        std::vector<std::string> passed;
    };
    // The fourth case holds malformed rules: a wildcard inside a code, a code of three characters
    // and a bad character. Each is skipped, so none counts and everything passes. In the fifth,
    // spaces around the parts are ignored and may stand in for the slash, and the incomplete "+ x"
    // is skipped.
    const Case cases[] = {
        {"+****/****,-GAME/****", 2, {"RACE/LAPS/1", "RACE/STRT/3"}},
        {"-****/****,+GAME/STRT", 2, {"GAME/STRT/4"}},
        {"", 0, {"RACE/LAPS/1", "GAME/LAPS/2", "RACE/STRT/3", "GAME/STRT/4"}},
        {"-GA*E/****,-GAM/LAPS,-GAME/LAP!", 0, {"RACE/LAPS/1", "GAME/LAPS/2", "RACE/STRT/3", "GAME/STRT/4"}},
        {"  - RACE  LAPS , + x", 1, {"GAME/LAPS/2", "RACE/STRT/3", "GAME/STRT/4"}},
    };
    for (const Case& c : cases)
    {
        Ref ref(TelemetryApiCreate(8, 0, 0));
        TelemetryApiFilter(ref, c.rules);
        EXPECT_EQ(Status(ref, "nflt"), c.count) << c.rules;
        Log(ref, "RACE", "LAPS", "1");
        Log(ref, "GAME", "LAPS", "2");
        Log(ref, "RACE", "STRT", "3");
        Log(ref, "GAME", "STRT", "4");
        EXPECT_EQ(Drain(ref), c.passed) << c.rules;
    }
    // Rules beyond the limit of 32 are dropped without an error, and the first 32 stay in force.
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "-RACE/LAPS,";
    Ref ref(TelemetryApiCreate(8, 0, 0));
    TelemetryApiFilter(ref, many.c_str());
    EXPECT_EQ(Status(ref, "nflt"), 32);
}

// Setting a filter also applies it to events already in the ring, and the kept ones stay in order.
TEST(TelemetryApi, AFilterRemovesWhatItNowRejects)
{
    Ref ref(TelemetryApiCreate(4, 0, 0));
    Counter counter;
    TelemetryApiSetCallback(ref, kTelemetryRingFull, CountCall, reinterpret_cast<uintptr_t>(&counter.calls[0]));
    TelemetryApiSetCallback(ref, kTelemetryRingEmpty, CountCall, reinterpret_cast<uintptr_t>(&counter.calls[1]));
    // The ring wraps first, so the kept events move over its end.
    Log(ref, "RACE", "LAPS", "x");
    Log(ref, "RACE", "LAPS", "y");
    TelemetryApiPopOldest(ref, nullptr);
    Log(ref, "GAME", "STRT", "1");
    Log(ref, "RACE", "LAPS", "2");
    Log(ref, "GAME", "STRT", "3");
    // With four slots, y stays in slot 1 and the next three events take slots 2, 3 and 0. "evth"
    // is the oldest event's slot and "evtt" the newest one's, not the next free slot.
    EXPECT_EQ(Status(ref, "evth"), 1);
    EXPECT_EQ(Status(ref, "evtt"), 0);
    EXPECT_EQ(Status(ref, "full"), 1);
    EXPECT_EQ(counter.calls[0], 1);
    TelemetryApiFilter(ref, "-GAME/****");
    EXPECT_EQ(Status(ref, "full"), 0);
    EXPECT_EQ(Status(ref, "nume"), 2);
    // The filter left two events, so the ring-empty callback stays silent; it fires when Drain
    // takes the last one.
    EXPECT_EQ(counter.calls[1], 0);
    const std::vector<std::string> kept = {"RACE/LAPS/y", "RACE/LAPS/2"};
    EXPECT_EQ(Drain(ref), kept);
    EXPECT_EQ(counter.calls[1], 1);
    // An empty rule text clears the rules, so GAME events are accepted again.
    TelemetryApiFilter(ref, "");
    Log(ref, "GAME", "LAPS", "5");
    Log(ref, "GAME", "LAPS", "6");
    EXPECT_EQ(Status(ref, "nume"), 2);
    // A filter that removes the last events fires the ring-empty callback just as popping does.
    TelemetryApiFilter(ref, "-GAME/LAPS");
    EXPECT_EQ(Status(ref, "mpty"), 1);
    EXPECT_EQ(counter.calls[1], 2);
}

// Without overwrite a full ring keeps 1, 2, 3 and refuses both the fourth event and the push to
// the front. With overwrite, logging "4" discards the oldest, giving 2, 3, 4, and pushing "0" to
// the front discards the newest, giving 0, 2, 3.
TEST(TelemetryApi, AFullRingRefusesOrOverwrites)
{
    for (int overwrite = 0; overwrite < 2; ++overwrite)
    {
        Ref ref(TelemetryApiCreate(3, overwrite, 0));
        for (const char* text : {"1", "2", "3", "4"})
            Log(ref, "RACE", "LAPS", text);
        EXPECT_EQ(Status(ref, "full"), 1);
        TelemetryApiEventT front{NetSelector("GAME"), NetSelector("STRT"), 1, "0"};
        EXPECT_EQ(TelemetryApiPushFront(ref, &front), overwrite != 0 ? 0 : -2);
        const std::vector<std::string> refused = {"RACE/LAPS/1", "RACE/LAPS/2", "RACE/LAPS/3"};
        const std::vector<std::string> overwritten = {"GAME/STRT/0", "RACE/LAPS/2", "RACE/LAPS/3"};
        EXPECT_EQ(Drain(ref), overwrite != 0 ? overwritten : refused) << overwrite;
        EXPECT_EQ(TelemetryApiPushFront(ref, nullptr), -1);
    }
    Ref ref(TelemetryApiCreate(4, 0, 0));
    Log(ref, "RACE", "LAPS", "1");
    Log(ref, "RACE", "LAPS", "2");
    TelemetryApiEventT out;
    ASSERT_NE(TelemetryApiPopNewest(ref, &out), nullptr);
    EXPECT_STREQ(out.text, "2");
    // With a single event left, the oldest and the newest share a slot.
    EXPECT_EQ(Status(ref, "evth"), Status(ref, "evtt"));
    ASSERT_NE(TelemetryApiPopNewest(ref, &out), nullptr);
    EXPECT_EQ(TelemetryApiPopNewest(ref, &out), nullptr);
}

// The value is a percentage of the ring's 64 slots: 50 gives 32 and 100 gives 64. 0 still needs
// one event, and 150 is out of range and leaves the default of 48, which is 75 percent.
TEST(TelemetryApi, Thresholds)
{
    struct Case
    {
        int32_t value;
        int32_t threshold; // events that start a batch
    };
    const Case cases[] = {{-1, 48}, {50, 32}, {0, 1}, {150, 48}, {100, 64}};
    SocketLayerScope sockets;
    for (const Case& c : cases)
    {
        TelemetryClock clock;
        Ref ref(TelemetryApiCreate(64, 0, 0));
        // Nothing listens on port 9 of 127.0.0.1: the batch stays queued, but it leaves the ring.
        ASSERT_EQ(TelemetryApiConfigure(ref, "127.0.0.1,9,enUS,key"), 0);
        ASSERT_EQ(TelemetryApiConnect(ref), 1);
        // The -1 in the table means the setting is not made at all, so that case shows the
        // default.
        if (c.value >= 0)
            TelemetryApiControl(ref, NetSelector("thrs"), c.value, nullptr);
        TelemetryApiControl(ref, NetSelector("halt"), 0, nullptr);
        TelemetryApiUpdate(ref);
        for (int32_t i = 0; i < c.threshold - 1; ++i)
            Log(ref, "RACE", "LAPS", "x");
        TelemetryApiUpdate(ref);
        EXPECT_EQ(Status(ref, "nume"), c.threshold - 1) << c.value;
        Log(ref, "RACE", "LAPS", "x");
        TelemetryApiUpdate(ref);
        // One update moves at most one batch of 21 records out of the ring: 48 events leave 27,
        // while a threshold of 1 leaves none.
        EXPECT_EQ(Status(ref, "nume"), c.threshold > 21 ? c.threshold - 21 : 0) << c.value;
        // Then the period: more than 15 s since the last batch sends one too.
        Log(ref, "RACE", "LAPS", "y");
        const int32_t waiting = Status(ref, "nume");
        // Exactly 15000 ms is not yet over the period. At threshold 48, 28 events wait and stay;
        // one millisecond more sends 21 and leaves 7. At threshold 1 the single waiting event
        // already reaches the threshold, so it goes in the first of the two updates.
        clock.Advance(15000);
        TelemetryApiUpdate(ref);
        const int32_t afterPeriod = waiting >= c.threshold ? std::max(waiting - 21, 0) : waiting;
        EXPECT_EQ(Status(ref, "nume"), afterPeriod) << c.value;
        clock.Advance(1);
        TelemetryApiUpdate(ref);
        EXPECT_EQ(Status(ref, "nume"), waiting >= c.threshold ? afterPeriod : std::max(waiting - 21, 0)) << c.value;
    }
}

TEST(TelemetryApi, SnapshotsExportAndImport)
{
    TelemetryClock clock;
    Ref ref(TelemetryApiCreate(80, 0, 0));
    EXPECT_EQ(TelemetryApiExport(ref, nullptr, 0), 0);
    // The event's time is kept in whole seconds, so tick 90000 appears as 90 in the bytes below.
    g_telemetryTick = 90000;
    Log(ref, "RACE", "LAPS", "a_b");
    uint8_t one[40];
    // A null buffer asks for the size: 12 header bytes and one event of 28. A buffer one byte
    // short gets nothing and the result is 0.
    EXPECT_EQ(TelemetryApiExport(ref, nullptr, 0), 40);
    EXPECT_EQ(TelemetryApiExport(ref, one, 39), 0);
    ASSERT_EQ(TelemetryApiExport(ref, one, 40), 40);
    const uint8_t expected[40] = {40,  0,    0,    0,    0x83, 0xdc, 0xe3, 0x2d, 1,   0,   0, 0, 0x45, 0x43,
                                  0x41, 0x52, 0x53, 0x50, 0x41, 0x4c, 90,   0,    0,   0,   'a', '_', 'b', 0};
    // The first 28 bytes are the header, the two codes, the time and the first four text
    // characters. The other 12 text characters must be zero, so no stale memory reaches a
    // snapshot.
    EXPECT_EQ(std::memcmp(one, expected, 28), 0);
    for (int i = 28; i < 40; ++i)
        EXPECT_EQ(one[i], 0) << i;

    for (int i = 1; i < 70; ++i)
        Log(ref, "GAME", "STRT", std::to_string(i).c_str());
    std::vector<uint8_t> snapshot(70 * 28 + 12);
    ASSERT_EQ(TelemetryApiExport(ref, snapshot.data(), int32_t(snapshot.size())), 70 * 28 + 12);
    EXPECT_EQ(TelemetryApiSnapshotCount(snapshot.data(), int32_t(snapshot.size())), 70);
    // The given size must cover the whole snapshot; one byte less counts as no events.
    EXPECT_EQ(TelemetryApiSnapshotCount(snapshot.data(), int32_t(snapshot.size()) - 1), 0);

    Ref small(TelemetryApiCreate(64, 0, 0));
    Counter counter;
    TelemetryApiSetCallback(small, kTelemetryRingFull, CountCall, reinterpret_cast<uintptr_t>(&counter.calls[0]));
    TelemetryApiSetCallback(small, kTelemetryRingEmpty, CountCall, reinterpret_cast<uintptr_t>(&counter.calls[1]));
    Log(small, "OLD0", "OLD0", "gone");
    // An import first discards what the ring held, firing the ring-empty callback, then fills from
    // the oldest event on. Of 70 events the first 64 fit, a_b and 1 to 63; the ring-full callback
    // fires once and 64 to 69 are left out.
    EXPECT_EQ(TelemetryApiImport(small, snapshot.data(), int32_t(snapshot.size())), 64);
    EXPECT_EQ(Status(small, "full"), 1);
    EXPECT_EQ(Status(small, "nume"), 64);
    EXPECT_EQ(counter.calls[0], 1);
    EXPECT_EQ(counter.calls[1], 1);
    const std::vector<std::string> events = Drain(small);
    ASSERT_EQ(events.size(), 64u);
    EXPECT_EQ(events[0], "RACE/LAPS/a_b");
    EXPECT_EQ(events[63], "GAME/STRT/63");

    // A changed byte or header takes nothing.
    std::vector<uint8_t> bad = snapshot;
    // Byte 200 lies inside an event's text, so the header still looks right and the check value
    // has to catch the change.
    bad[200] ^= 1;
    EXPECT_EQ(TelemetryApiImport(small, bad.data(), int32_t(bad.size())), 0);
    bad = snapshot;
    // The count now says 69 while the size still stands for 70 events.
    bad[8] = 69;
    EXPECT_EQ(TelemetryApiImport(small, bad.data(), int32_t(bad.size())), 0);
    // Eleven bytes cannot even hold the 12-byte header.
    EXPECT_EQ(TelemetryApiImport(small, snapshot.data(), 11), 0);
    EXPECT_EQ(Status(small, "mpty"), 1);
}

TEST(TelemetryApi, GameEvents)
{
    TelemetryEventRecord event;
    EXPECT_EQ(TelemetryEventInit(nullptr, 0, 0, 0), -6);
    ASSERT_EQ(TelemetryEventInit(&event, NetSelector("GAME"), NetSelector("PLYR"), NetSelector("PROG")), 0);
    EXPECT_EQ(TelemetryEventSetInt(&event, "LAPS", -3), 0);
    EXPECT_EQ(TelemetryEventSetInt64(&event, "CASH", 123456789012LL), 0);
    EXPECT_EQ(TelemetryEventSetFloat(&event, "TIME", 61.5f), 0);
    EXPECT_EQ(TelemetryEventSetChar(&event, "RANK", 'A'), 0);
    EXPECT_EQ(TelemetryEventSetChar(&event, "RANK", '!'), -5);
    EXPECT_EQ(TelemetryEventSetString(&event, "NAME", "Big Red, 2"), 0);
    // Setting a tag again removes its old field and appends the new one, so LAPS moves from first
    // to last. The refused RANK before it left RANK=A in place.
    EXPECT_EQ(TelemetryEventSetInt(&event, "LAPS", 4), 0);
    EXPECT_EQ(TelemetryEventSetInt(&event, "LAP", 4), -5);
    EXPECT_EQ(TelemetryEventSetInt(&event, "LA=S", 4), -5);
    EXPECT_EQ(TelemetryEventSetInt(nullptr, "LAPS", 4), -6);
    // 64-bit values are written as '$' and hex digits, other numbers in decimal. In strings the
    // space and the comma each become an underscore, so the text cannot be taken for field syntax.
    EXPECT_STREQ(event.parameters, "CASH=$1cbe991a14\nTIME=61.5\nRANK=A\nNAME=Big_Red__2\nLAPS=4\n");
    // Works on a copy, as the event with its NAME field is still needed for the lengths below.
    TelemetryEventRecord full = event;
    EXPECT_EQ(TelemetryEventSetString(&full, "LONG", std::string(300, 'x').c_str()), -3);
    // The old NAME field is removed before the room is checked, so after -3 the record has no NAME
    // at all. The other fields take 41 characters and the new one would need 236, over the 256
    // there are.
    EXPECT_EQ(TelemetryEventSetString(&full, "NAME", std::string(230, 'x').c_str()), -3);
    EXPECT_STREQ(full.parameters, "CASH=$1cbe991a14\nTIME=61.5\nRANK=A\nLAPS=4\n");

    TelemetryClock clock;
    Ref ref(TelemetryApiCreate(8, 0, 100));
    ASSERT_EQ(TelemetryApiConfigure(ref, "127.0.0.1,9,enUS,key"), 0);
    clock.Advance(90000);
    TelemetryApiControl(ref, NetSelector("logc"), '+', nullptr);
    EXPECT_EQ(TelemetryApiGameEvent(nullptr, &event), -6);
    EXPECT_EQ(TelemetryApiGameEvent(ref, nullptr), -6);
    TelemetryEventRecord badCode = event;
    badCode.groupTag = NetSelector("PL R");
    EXPECT_EQ(TelemetryApiGameEvent(ref, &badCode), -5);
    EXPECT_EQ(TelemetryApiGameEvent(ref, &event), 83);
    // The refused events wrote nothing: of 100 characters, 83 went to the one accepted event and
    // 12 are held back, which leaves 5.
    EXPECT_EQ(TelemetryApiRawSpace(ref), 100 - 83 - 12);
    EXPECT_EQ(TelemetryApiGameEvent(ref, &event), -3);
    // Even an event without parameters does not fit in 5 characters; it is refused whole, not cut.
    TelemetryEventRecord bare;
    TelemetryEventInit(&bare, NetSelector("BOOT"), NetSelector("STRT"), NetSelector("SESS"));
    EXPECT_EQ(TelemetryApiGameEvent(ref, &bare), -3);
    EXPECT_EQ(TelemetryApiControl(ref, NetSelector("logc"), '!', nullptr), -1);
}
} // namespace
