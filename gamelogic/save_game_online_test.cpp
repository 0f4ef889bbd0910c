/*
 * Checks the per-frame online update by playing both of its neighbours: a fake supplies the
 * game-logic figures, and a published network lets a test take each posted request and answer it
 * by id. A test posts or plays something, runs a frame, inspects the request, answers it and runs
 * further frames to see the state settle. The fixtures build on each other: the first sets up
 * profile, inbox, heap and login, the next adds a played event, and the last two replace
 * hand-written answers with a local web server and a local online-services server. Order matters
 * throughout, because an answer takes effect in an update after it is given.
 */
#include "gamelogic/save_game_online.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/memory_heap.h"
#include "netsdk/proto/local_http_server.h"
#include "netsdk/proto/proto_http.h"
#include "gamelogic/game_logic_module.h"
#include "network/friends_list.h"
#include "network/online_peer_test_support.h"
#include "network/services/server_sign_in_test_support.h"
#include "netsdk/proto/proto_ssl.h"
#include "player/save/json_document.h"
#include "player/save/python_test_support.h"
#include "player/save/save_game_block.h"
#include "network/online_state_seam.h"
#include "network/scripted_game_test_support.h"

namespace save_game_online_test
{
using online_test::PostedRequest;

// Irregular figures everywhere, so that a field read from the wrong source shows.
class FakeSources final : public GameReportSources
{
public:
    uint32_t GetCurrentModeId() const override { return 0x4D0D; }
    bool IsEventUnlocked(uint32_t eventId) const override { return eventId != lockedEvent; }
    void RecomputeUnlocks() override { ++recomputes; }
    int64_t GetBestTime() const override { return bestTime; }
    uint32_t GetTargetScore() const override { return targetScore; }
    int32_t GetControllerIndex() const override { return controller; }
    bool IsLocalCompetitorCop() const override { return localCop; }
    bool IsLocalCompetitorPlaying() const override { return playing; }
    void FillProgressInfo(ProgressRecord& out, bool cop) const override
    {
        // The parameter is a reference to an array, so sizeof gives the whole record and not a
        // pointer. Byte i holds the side's base plus i, which exposes both a swapped side and a
        // shifted copy: the racer's byte 23 is 0x50 + 23, the cop's 0xC0 + 23.
        for (uint32_t i = 0; i < sizeof out; ++i)
            out[i] = uint8_t((cop ? 0xC0 : 0x50) + i);
    }
    // The racer's value is negative on purpose of coverage: it has to survive as a signed number
    // and reach the telemetry text with its minus escaped, as %2D17.
    int32_t GetBounty(bool cop) const override { return cop ? 4321 : -17; }
    int32_t GetHighestUnlockedRank(bool cop) const override { return cop ? 7 : 11; }
    // The cop total is above 4,294,967,295, so a sum or a division done in 32 bits would give a
    // visibly wrong figure in the driver details.
    uint64_t GetTotalBounty(bool cop) const override { return cop ? 5000000999ull : 2345678ull; }
    double GetCareerStatTotal(bool cop) const override { return cop ? 10.75 : 20.5; }
    // Without allGold an event is gold, medal 1, when its id divides by 3. With the ids of
    // GetChallengeEvent that makes 201 and 204 of the racer's 200 to 204, and 102 of the cop's 100
    // to 103.
    uint32_t GetEventMedal(uint32_t eventId, bool) const override { return allGold || eventId % 3 == 0 ? 1 : 2; }
    uint32_t GetChallengeEventCount(bool cop) const override { return noEvents ? 0 : cop ? 4 : 5; }
    uint32_t GetChallengeEvent(bool cop, uint32_t index) const override { return (cop ? 100 : 200) + index; }
    uint32_t CountShortcutsVisited() const override { return 9; }
    uint32_t SumMilestoneProgress(uint32_t type) const override { return 30 + type * 7; }
    // The quarter tells the two kinds of milestone apart: one stored whole loses it (174.25
    // becomes 174), one stored in thousandths keeps it (186.25 becomes 186250).
    double GetMilestoneStat(uint32_t id) const override { return double(id % 1000) + 0.25; }
    double GetMilestoneNextThreshold(uint32_t id, double value) const override
    {
        // Past every threshold the manager answers -1; a threshold beyond the word (odd ids
        // here) must not wrap either.
        if (pastEveryThreshold)
            return id % 2 == 0 ? -1.0 : 4294967296.0;
        // The step depends on the id, so a threshold asked for with the wrong id shows. Id 745186
        // leaves 1 when divided by 7, and its value 186.25 therefore gives 186.25 + 1 + 1.5 =
        // 188.75.
        return value + double(id % 7) + 1.5;
    }
    // Index 0 answers -1, and the details store the answer plus one: indices 0 to 3 give the cop
    // levels 0, 2, 4, 6 and indices 4 to 7 the racer levels 8, 10, 12, 14.
    int32_t GetWeaponUnlockedLevel(uint32_t index) const override { return int32_t(index * 2) - 1; }
    uint32_t GetVehicleCount() const override { return 7; }
    uint32_t GetVehicleId(uint32_t index) const override { return 900 + index; }
    uint8_t GetVehicleFlags(uint32_t index) const override
    {
        // 900 racer, 901 to 903 cops, 904 racer (locked), 905 racer, 906 a police car outside the
        // careers.
        const uint8_t flags[7] = {0x02, 0x03, 0x03, 0x03, 0x02, 0x06, 0x01};
        return flags[index];
    }
    bool IsVehicleUnlocked(uint32_t vehicleId) const override { return vehicleId != 904; }
    int32_t GetMaxRankBounty(bool cop) const override { return cop ? 50000 : maxRacerBounty; }
    // Notes whether the profile still lacks the event at the moment of the call, which is how the
    // commit test proves that the tracker runs before the write. With no profile set the flag
    // stays false.
    void ExamineEventRecord(const VantixStats& stats) override
    {
        ++examined;
        examinedEvent = stats.eventId;
        examinedBeforeWrite = profile != nullptr && !profile->HasEventRecord(int32_t(stats.eventId));
    }
    // Looks up the event remembered by ExamineEventRecord and ignores its own argument, so the
    // flag means something only when the examination came first.
    void RefreshAwards(const VantixStats&) override
    {
        ++refreshed;
        refreshedAfterWrite = profile != nullptr && profile->HasEventRecord(int32_t(examinedEvent));
    }

    // Event 0 is the locked one by default, so the ids the tests play count as unlocked until a
    // test names one of them here.
    uint32_t lockedEvent = 0;
    int32_t controller = 3;
    bool pastEveryThreshold = false;
    // kNoTime stands for an event without an earlier time; the record rules then accept a
    // successful attempt whatever its time, unless a target score is set.
    int64_t bestTime = kNoTime;
    uint32_t targetScore = 0;
    bool localCop = false;
    bool playing = false;
    bool allGold = false;
    bool noEvents = false;
    int recomputes = 0;
    int32_t maxRacerBounty = 1000;
    // Borrowed from the test's block and null until the commit test sets it; the two award
    // callbacks check for that.
    const SaveGameInterface* profile = nullptr;
    int examined = 0;
    uint32_t examinedEvent = 0;
    bool examinedBeforeWrite = false;
    int refreshed = 0;
    bool refreshedAfterWrite = false;
};

// Parses a query with Python's urllib, so the encoding is judged by an independent decoder. The
// text is pasted into a triple-quoted Python literal and must not contain three single quotes or a
// backslash; percent-encoded text meets that. With isUrl the part after the question mark is cut
// out first. A repeated key keeps its last value, and an empty map means that the script printed
// nothing, which the callers assert against before reading keys.
std::map<std::string, std::string> DecodeQuery(const std::string& text, bool isUrl)
{
    const std::string script = std::string("import urllib.parse\n") + "t = '''" + text + "'''\n" +
                               (isUrl ? "q = urllib.parse.urlsplit(t).query\n" : "q = t\n") +
                               "for k, v in urllib.parse.parse_qsl(q, keep_blank_values=True):\n"
                               "    print(k + '\\t' + v)\n";
    std::map<std::string, std::string> out;
    std::istringstream lines(python_test::RunPython(script, "decode_query.py"));
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            out[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return out;
}

// Owns everything one online half needs and drives it by hand, with no server: requests stay in
// the published network until a test takes them. The heap serves the web queries and their parsed
// answers.
class SaveGameOnlineTest : public ::testing::Test
{
protected:
    // The profile has to exist before the online half is built on its block. The inbox is
    // constructed before its list is lent to the online half. The session key contains an
    // ampersand and an equals sign, so a key put into an address unescaped would decode as a
    // second parameter.
    void SetUp() override
    {
        ASSERT_TRUE(block.StartFreshProfile());
        online.Construct(&block, &sources);
        inbox->Construct();
        online.telemetryList = &inbox->telemetry;
        heap.Init(heapMemory, sizeof heapMemory);
        net.LogIn("s3cr3t&key=1");
        ServiceUrlSeam pool{net.module};
        pool.SetServiceUrl("event", "https://svc.example/t");
        pool.SetServiceUrl("friend_upload", "https://svc.example/f");
        pool.SetServiceUrl("view_model", "https://svc.example/q");
    }
    // Queries local to a test body are already destroyed when this runs, so they let go of their
    // answers while the heap still stands.
    void TearDown() override { heap.Shutdown(); }
    void Frame(float seconds = 0.016f) { online.Update(seconds); }
    std::string Text() const { return std::string(online.GetTelemetryText(), online.GetTelemetryLength()); }
    // Packs the four characters with the first in the highest byte and fixes the timestamp, so
    // that the whole line can be compared as text. The line goes through the inbox and reaches the
    // online half at the next update. A failed assertion in here leaves the helper, not the
    // calling test.
    void AddLine(const char* code, const char* value, bool flush = false)
    {
        TelemetryQuery q;
        q.Init(0);
        q.code = uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
                 uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
        q.timestamp = 1700000000;
        q.AddParameter("v", value);
        q.flushNow = flush ? 1 : 0;
        ASSERT_TRUE(inbox->PostTelemetry(q));
    }

    // Members are destroyed in reverse order, so the network outlives the online half that posts
    // through it, and the block outlives the object that points at it.
    online_test::PublishedNetwork net;
    // The game-logic inbox other modules post their telemetry lines into.
    std::unique_ptr<GameLogicInbox> inbox = std::make_unique<GameLogicInbox>();
    SaveGameBlock block;
    FakeSources sources;
    SaveGameOnline online;
    MemoryHeap heap;
    // Must outlive the heap's use of it, which TearDown ends before the member goes away.
    alignas(16) uint8_t heapMemory[128 * 1024];
};

TEST(TelemetryQueryRecord, LayoutInitAndParameters)
{
    // The offsets pin a fixed record: 200 bytes in front of the names hold four values of 50, the
    // names take four times 10 up to 240, and four words fill the rest to 256. The cuts checked
    // below follow from these sizes, each less one for the NUL.
    EXPECT_EQ(sizeof(TelemetryQuery), 256u);
    EXPECT_EQ(offsetof(TelemetryQuery, names), 200u);
    EXPECT_EQ(offsetof(TelemetryQuery, count), 240u);
    EXPECT_EQ(offsetof(TelemetryQuery, code), 244u);
    EXPECT_EQ(offsetof(TelemetryQuery, timestamp), 248u);
    EXPECT_EQ(offsetof(TelemetryQuery, flushNow), 252u);
    TelemetryQuery q;
    const uint32_t before = uint32_t(std::time(nullptr));
    q.Init("XPRS");
    EXPECT_EQ(q.code, 0x58505253u);
    // The time is read before Init and a few seconds are allowed after it, so a second that passes
    // between the two calls does not fail the test.
    EXPECT_GE(q.timestamp, before);
    EXPECT_LE(q.timestamp, before + 5);
    EXPECT_TRUE(q.AddParameter("copxp", "12"));
    EXPECT_TRUE(q.AddIntParameter("spdxp", -40));
    // Too long is no failure: the name of 17 characters is cut to 9 and the value of 70 to 49, and
    // the call still answers true. Only the count of parameters or an empty name is refused here.
    EXPECT_TRUE(q.AddParameter("averyverylongname", std::string(70, 'z').c_str()));
    EXPECT_TRUE(q.AddParameter("d", "4"));
    EXPECT_FALSE(q.AddParameter("e", "5")) << "four parameters at most";
    EXPECT_FALSE(TelemetryQuery{}.AddParameter("", "x"));
    EXPECT_EQ(q.count, 4u);
    EXPECT_STREQ(q.values[1], "-40");
    EXPECT_STREQ(q.names[2], "averyvery");
    EXPECT_EQ(std::strlen(q.values[2]), 49u);
    EXPECT_EQ(q.FindParameter("spdxp"), 1);
    EXPECT_EQ(q.FindParameter("d"), 3);
    EXPECT_EQ(q.FindParameter("nope"), -1);
    // A record can be used again: Init has to forget the first line's parameters, or they would go
    // out under the new code.
    q.Init("ABCD");
    EXPECT_EQ(q.count, 0u);
    EXPECT_EQ(q.FindParameter("copxp"), -1);
}

TEST(TelemetryQueryRecord, LinesAreFormattedAndValuesEncoded)
{
    TelemetryQuery q;
    q.Init("PLYR");
    // Above the largest signed 32-bit number, so a timestamp printed as signed would come out
    // negative.
    q.timestamp = 4000000000u;
    q.AddParameter("name", "a b&c");
    q.AddIntParameter("n", 7);
    char line[512];
    const uint32_t length = FormatTelemetryLine(q, line, sizeof line);
    ASSERT_EQ(length, std::strlen(line));
    EXPECT_STREQ(line, "?code=PLYR&timestamp=4000000000&name=a%20b%26c&n=7");
    // A value of 50 escaped bytes is cut at its 128 encoded characters, on a whole escape.
    q.Init("LONG");
    q.timestamp = 1;
    // Each # becomes three characters, so 49 of them need 147. With a limit of 128 there is room
    // for 42 whole escapes, 126 characters; a 43rd would need 129 and is left out rather than
    // split.
    q.AddParameter("x", std::string(49, '#').c_str());
    ASSERT_GT(FormatTelemetryLine(q, line, sizeof line), 0u);
    EXPECT_EQ(std::string(line), "?code=LONG&timestamp=1&x=" + [] {
        std::string s;
        for (int i = 0; i < 42; ++i)
            s += "%23";
        return s;
    }());
    // A line that does not fit gives length 0 and an empty string, not a shortened line, so a
    // caller can append by length without checking for a torn one.
    EXPECT_EQ(FormatTelemetryLine(q, line, 20), 0u);
    EXPECT_STREQ(line, "");
}

TEST_F(SaveGameOnlineTest, AFlushedLineUploadsAtTheNextUpdate)
{
    AddLine("AAAA", "one");
    Frame();
    EXPECT_EQ(Text(), "?code=AAAA&timestamp=1700000000&v=one");
    // The line is in the text already, but 16 milliseconds have barely touched the 120 seconds and
    // nothing asked for a flush.
    EXPECT_TRUE(net.Take().empty()) << "no upload before the countdown runs out";
    AddLine("BBBB", "two", true);
    Frame();
    const PostedRequest post = net.TakeOne();
    EXPECT_EQ(post.kind, 30u);
    const auto& c = post.As<HttpUploadRequest>();
    // The id is what ties an answer to the request that waits for it, so the posted command and
    // the stored request must agree.
    EXPECT_EQ(c.head.requestId, online.telemetryRequest.requestId);
    EXPECT_EQ(c.head.zero, 0u);
    // The flush belongs to the whole text and not to its own line: the earlier AAAA line leaves in
    // the same upload. Lines stand end to end with no separator, each starting with its own
    // question mark.
    EXPECT_EQ(std::string(static_cast<const char*>(c.data), c.byteCount),
              "?code=AAAA&timestamp=1700000000&v=one?code=BBBB&timestamp=1700000000&v=two");
    EXPECT_EQ(c.contentType, SaveGameOnline::kFormContentType);
    const uint64_t now = uint64_t(std::time(nullptr));
    std::map<std::string, std::string> q = DecodeQuery(c.url, true);
    ASSERT_FALSE(q.empty()) << "python3 decodes the address";
    EXPECT_EQ(q["session"], "s3cr3t&key=1");
    EXPECT_EQ(q["platform"], "PC");
    EXPECT_NEAR(double(std::stoull(q["now"])), double(now), 5.0);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // address begins with the service address and the session parameter.
    EXPECT_EQ(std::string(c.url).rfind("https://svc.example/t?session=", 0), 0u);
    // Exactly full, with the frame's 0.016 seconds not missing: the countdown is refilled after it
    // has been lowered, when the upload goes out.
    EXPECT_FLOAT_EQ(online.uploadCountdown, SaveGameOnline::kUploadInterval);

    // A line added while the upload runs stays after the sent part goes.
    AddLine("CCCC", "three");
    // One upload at a time: the CCCC line waits because the first request has no answer yet.
    Frame();
    EXPECT_TRUE(net.Take().empty());
    net.Answer(post, 0);
    Frame();
    // Only the 74 characters that were uploaded are taken off the front, and the rest moves up.
    // Clearing the whole text on success would lose lines that arrived while the upload ran.
    EXPECT_EQ(Text(), "?code=CCCC&timestamp=1700000000&v=three");
    EXPECT_EQ(online.telemetryRequest.state, 0u);
}

TEST_F(SaveGameOnlineTest, UploadFailuresKeepOrDropTheText)
{
    AddLine("AAAA", "x", true);
    Frame();
    PostedRequest post = net.TakeOne();
    // Running out of room says nothing against the text, so the upload may be tried again. Any
    // other error, such as the 9 further down, drops the text, which keeps a refused batch from
    // blocking later lines.
    net.Answer(post, NetworkRequest::kNoRoom);
    Frame();
    EXPECT_EQ(online.GetTelemetryLength(), 35u) << "a full pool keeps the text";
    // The countdown was refilled when the upload left, so it is emptied by hand in place of 120
    // seconds of frames.
    online.uploadCountdown = 0.0f;
    Frame();
    post = net.TakeOne();
    EXPECT_EQ(post.kind, 30u);
    net.Answer(post, 9);
    Frame();
    EXPECT_EQ(online.GetTelemetryLength(), 0u) << "another error drops it";

    // The countdown alone uploads once it has run out.
    AddLine("DDDD", "y");
    // After 119 seconds about one second of the countdown is left, so nothing goes; the next 1.5
    // seconds take it below zero and the upload starts without a flush.
    Frame(119.0f);
    EXPECT_TRUE(net.Take().empty());
    Frame(1.5f);
    EXPECT_EQ(net.TakeOne().kind, 30u);

    // No TLS address: the session key is never sent and the text waits.
    SaveGameOnline plain;
    plain.Construct(&block, &sources);
    OnlineStateSeam::SetServiceUrl(net.module, "event", "http://svc.example/t");
    TelemetryQuery q;
    q.Init("EEEE");
    q.flushNow = 1;
    // This object has no telemetry list, so the line is appended directly. It asks for a flush,
    // and still the plain http address holds the upload back.
    plain.AppendTelemetry(q);
    plain.Update(0.1f);
    EXPECT_TRUE(net.Take().empty());
    EXPECT_GT(plain.GetTelemetryLength(), 0u);
}

TEST_F(SaveGameOnlineTest, DirectUploadsAndANewStart)
{
    online.UploadTelemetry();
    EXPECT_TRUE(net.Take().empty()) << "no text, no upload";
    // Text, NUL and length are written together because the length is stored beside the text and
    // is what the upload goes by.
    online.telemetryText[0] = 'x';
    online.telemetryText[1] = 0;
    online.telemetryLength = 1;
    online.UploadTelemetry();
    const PostedRequest post = net.TakeOne();
    EXPECT_EQ(post.As<HttpUploadRequest>().byteCount, 1u);
    // Built again: no text, the countdown full, nothing in flight.
    AddLine("AAAA", "x", true);
    online.Update(0.0f);
    // Construct on a used object must put the request back to idle as well. An upload is in flight
    // here, and a state left pending would hold up the next one.
    online.Construct(&block, &sources);
    EXPECT_EQ(online.GetTelemetryLength(), 0u);
    EXPECT_FLOAT_EQ(online.uploadCountdown, 120.0f);
    EXPECT_EQ(online.telemetryRequest.state, 0u);
    EXPECT_EQ(inbox->telemetry.count, 0u);
}

TEST_F(SaveGameOnlineTest, LinesPostedIntoTheInboxAreTakenAtTheNextUpdate)
{
    // Logged out, so no upload carries the text away and it can be compared whole. Its 16 lines of
    // 38 characters make 608, well below the 1,500 past which a logged-out text is discarded.
    net.LogOut();
    TelemetryQuery q;
    q.Init("ABCD");
    q.timestamp = 1700000123;
    q.AddIntParameter("n", -5);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_TRUE(inbox->PostTelemetry(q)) << i;
    EXPECT_FALSE(inbox->PostTelemetry(q)) << "a full frame's list drops the line";
    EXPECT_EQ(inbox->flags & ModuleCommandBuffer::kPosting, 0) << "the posting bit is let go";
    Frame();
    EXPECT_EQ(inbox->telemetry.count, 0u);
    std::string expected;
    for (uint32_t i = 0; i < 16; ++i)
        expected += "?code=ABCD&timestamp=1700000123&n=%2D5";
    EXPECT_EQ(Text(), expected) << "taken in order, once";
    // The list was emptied when its lines were taken; otherwise this second frame would append all
    // sixteen again.
    Frame();
    EXPECT_EQ(Text(), expected);
    online.telemetryList = nullptr;
    Frame();
    EXPECT_EQ(Text(), expected) << "no list installed: nothing taken";
}

TEST_F(SaveGameOnlineTest, TextPastItsLimits)
{
    // Lines that do not fit the 2,048 bytes with their NUL are dropped; 1,501 characters upload.
    TelemetryQuery q;
    q.Init("FILL");
    q.timestamp = 12345;
    q.AddParameter("p", std::string(49, 'q').c_str());
    char line[256];
    // The 78 are 10 for the code, 16 for the timestamp, 3 for the parameter's name with its signs
    // and 49 for the value. The limits below are counted in lines of this length.
    const uint32_t lineLength = FormatTelemetryLine(q, line, sizeof line);
    ASSERT_EQ(lineLength, 78u);
    // AppendTelemetry does not itself upload or discard, so the text may grow past 1,500 here;
    // that threshold is looked at in the update.
    net.LogOut();
    for (int i = 0; i < 26; ++i)
        online.AppendTelemetry(q);
    EXPECT_EQ(online.GetTelemetryLength(), 2028u) << "26 lines of 78 fit";
    online.AppendTelemetry(q);
    EXPECT_EQ(online.GetTelemetryLength(), 2028u) << "2,106 would not";
    // 25 lines and one of 97: 2,047 characters and the NUL fill the buffer exactly.
    SaveGameOnline exact;
    exact.Construct(&block, &sources);
    for (int i = 0; i < 25; ++i)
        exact.AppendTelemetry(q);
    TelemetryQuery longer = q;
    // Adds 3 characters for the name and its signs and 16 for the value, 97 in all. 25 times 78 is
    // 1,950, plus 97 is 2,047, and the NUL takes the last byte.
    longer.AddParameter("r", "0123456789abcdef");
    ASSERT_EQ(FormatTelemetryLine(longer, line, sizeof line), 97u);
    exact.AppendTelemetry(longer);
    EXPECT_EQ(exact.GetTelemetryLength(), 2047u);
    TelemetryQuery shortest;
    shortest.Init("TINY");
    shortest.timestamp = 1;
    // Even the shortest line finds no room in a full buffer, and the text before it must stay as
    // it was.
    exact.AppendTelemetry(shortest);
    EXPECT_EQ(exact.GetTelemetryLength(), 2047u);
    EXPECT_EQ(std::string(exact.GetTelemetryText() + 1950), std::string(line));
    // One character more than that room: dropped whole.
    SaveGameOnline over;
    over.Construct(&block, &sources);
    for (int i = 0; i < 25; ++i)
        over.AppendTelemetry(q);
    TelemetryQuery tooLong = q;
    // One character more: 1,950 + 98 is 2,048, which leaves no byte for the NUL. The line is
    // dropped whole, and the NUL still stands at 1,950, so no part of it was copied.
    tooLong.AddParameter("r", "0123456789abcdefg");
    ASSERT_EQ(FormatTelemetryLine(tooLong, line, sizeof line), 98u);
    over.AppendTelemetry(tooLong);
    EXPECT_EQ(over.GetTelemetryLength(), 1950u);
    EXPECT_EQ(over.GetTelemetryText()[1950], 0);
    EXPECT_EQ(online.GetTelemetryText()[online.GetTelemetryLength()], 0);
    Frame();
    EXPECT_EQ(online.GetTelemetryLength(), 0u) << "logged out past 1,500: discarded";

    SaveGameOnline kept;
    kept.Construct(&block, &sources);
    std::memset(kept.telemetryText, 'a', 1500);
    kept.telemetryText[1500] = 0;
    kept.telemetryLength = 1500;
    // Still logged out, and exactly 1,500: the comparison is strictly greater. One character more
    // would be discarded here, which is why the login comes before the next update.
    kept.Update(0.1f);
    EXPECT_EQ(kept.GetTelemetryLength(), 1500u) << "1,500 is not past the limit";
    kept.telemetryText[1500] = 'a';
    kept.telemetryText[1501] = 0;
    kept.telemetryLength = 1501;
    net.LogIn();
    kept.Update(0.1f);
    EXPECT_EQ(net.TakeOne().kind, 30u) << "logged in, 1,501 upload at once";
}

TEST_F(SaveGameOnlineTest, WebQueriesThroughTheirStatuses)
{
    // The test walks the status numbers: 5 when built or released, 0 after Init, 1 in flight, 2
    // answered, 3 not accepted because of a logout or another query in flight, 4 failed.
    WebQuery query;
    EXPECT_EQ(query.status, 5u);
    // A kind without an address still initialises, but it is not valid and takes no parameters.
    // Submitting it ends in status 4 with nothing sent.
    query.Init(99, &heap);
    EXPECT_EQ(query.state, 1);
    EXPECT_EQ(query.status, 0u);
    EXPECT_FALSE(query.IsValid());
    EXPECT_FALSE(query.AddParameter("a", "b"));
    online.SubmitWebQuery(query);
    EXPECT_EQ(query.status, 4u) << "no address: failed";

    query.Init(6, &heap);
    ASSERT_TRUE(query.IsValid());
    EXPECT_TRUE(query.AddParameter("challenge_id", "a/b"));
    EXPECT_TRUE(query.AddIntParameter("is_cop", -3));
    EXPECT_TRUE(query.AddBoolParameter("speedwall", true));
    EXPECT_TRUE(query.AddBoolParameter("online", false));
    EXPECT_STREQ(query.GetUrl(), "https://svc.example/q?challenge_id=a%2Fb&is_cop=%2D3&speedwall=true&online=false");
    net.LogOut();
    // Status 3 is not final: the same query, with its parameters untouched, is accepted once the
    // login is back.
    online.SubmitWebQuery(query);
    EXPECT_EQ(query.status, 3u);
    net.LogIn();
    online.SubmitWebQuery(query);
    EXPECT_EQ(query.status, 1u);
    WebQuery other;
    other.Init(6, &heap);
    online.SubmitWebQuery(other);
    EXPECT_EQ(other.status, 3u) << "one query in flight at a time";

    const PostedRequest get = net.TakeOne();
    EXPECT_EQ(get.kind, 29u);
    const auto& c = get.As<HttpDownloadRequest>();
    EXPECT_EQ(c.head.kind, 29u);
    EXPECT_EQ(c.head.zero, 0u);
    EXPECT_EQ(c.head.requestId, get.id);
    EXPECT_STREQ(c.url, query.GetUrl());
    EXPECT_EQ(c.destination, online.answer);
    // One byte less than the 30,720 of the buffer, so that a full answer still leaves room for the
    // NUL that the text parser needs.
    EXPECT_EQ(c.capacity, 30719u);
    // The pool had no room: sent again.
    net.Answer(get, NetworkRequest::kNoRoom);
    // The resend happens inside the update and takes a new id, so a late answer under the old id
    // no longer matches. The query's status stays 1 and its owner notices nothing.
    Frame();
    const PostedRequest again = net.TakeOne();
    EXPECT_EQ(again.kind, 29u);
    EXPECT_NE(again.id, get.id);
    EXPECT_EQ(query.status, 1u);

    // The answer is a document written by Python's json.
    const std::string json = python_test::RunPython(
        "import json, sys\nsys.stdout.write(json.dumps({'times': [{'name': 'Ann', 'ms': 61234}], 'count': 1}))\n");
    ASSERT_FALSE(json.empty());
    // Writing into the answer buffer stands for what the network does with a download. The length
    // travels apart from it, in the fourth word of the reply.
    std::memcpy(online.answer, json.data(), json.size());
    uint32_t received[6] = {0, 0, 0, uint32_t(json.size()), 0, 0};
    net.Answer(again, 0, received, sizeof received);
    Frame();
    ASSERT_EQ(query.status, 2u);
    ASSERT_NE(query.answer, nullptr);
    ASSERT_EQ(query.answer->kind, kJsonObject);
    const auto* root = static_cast<const JsonObject*>(query.answer);
    EXPECT_NE(JsonValue::AsArray(root->FindMemberByName("times")), nullptr);
    const JsonInteger* count = JsonValue::AsInteger(root->FindMemberByName("count"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->value, 1);
    // Gives the parsed document back, so the pointers taken out of it above must not be used after
    // this line.
    query.Release();
    EXPECT_EQ(query.status, 5u);
    EXPECT_EQ(query.answer, nullptr);

    // Text that is no document, and a length past the buffer, fail without harm.
    const struct
    {
        uint32_t error;
        uint32_t length;
        const char* text;
        uint32_t status;
    } cases[] = {{0, 9, "{\"a\": [1,", 4}, {0, 0xFFFFFFFFu, "[1, 2]", 2}, {3, 6, "[1, 2]", 4}};
    // The first document breaks off inside its array and fails. The second claims a length far
    // past the buffer and is still read, because the terminator goes into the last byte. The third
    // is good text, but its request failed, so it is not read.
    for (const auto& k : cases)
    {
        query.Init(6, &heap);
        online.SubmitWebQuery(query);
        const PostedRequest r = net.TakeOne();
        // Blanks everywhere leave no old NUL behind, so a terminator found later was put there by
        // the update. They also keep the overlong case valid, since spaces after a document are
        // allowed.
        std::memset(online.answer, ' ', sizeof online.answer);
        std::memcpy(online.answer, k.text, std::strlen(k.text));
        received[3] = k.length;
        net.Answer(r, k.error, received, sizeof received);
        Frame();
        EXPECT_EQ(query.status, k.status) << k.text << " " << k.length;
        EXPECT_EQ(query.answer != nullptr, k.status == 2u);
        if (k.length > sizeof online.answer)
            EXPECT_EQ(online.answer[sizeof online.answer - 1], 0) << "terminated within the buffer";
        else if (k.error == 0)
        {
            EXPECT_EQ(online.answer[k.length], 0) << "terminated at its length";
        }
        query.Release();
    }

    // A query released while in flight is forgotten: its late answer touches nothing.
    {
        WebQuery shortLived;
        shortLived.Init(6, &heap);
        online.SubmitWebQuery(shortLived);
        // The closing brace destroys the query while its request is out. The online half holds a
        // bare pointer to it, so the query has to take itself out of there before its memory goes.
        EXPECT_EQ(shortLived.status, 1u);
    }
    EXPECT_EQ(online.currentQuery, nullptr);
    Frame();
    query.Init(6, &heap);
    online.SubmitWebQuery(query);
    EXPECT_EQ(query.status, 1u);
    // Leaves nothing pointing at the local query before it goes out of scope.
    query.Release();
}

TEST_F(SaveGameOnlineTest, FriendsWebFormDecodesAsSent)
{
    FriendsListPC friends;
    friends.Construct(this);
    friends.AddName("Ann Lee", false);
    // The blank and the ampersand need escaping. A raw ampersand would end the value after the b,
    // and the decoded list would lose the last names.
    friends.AddName("b&o", false);
    friends.AddName("Cy", false);
    SeamFriendList seam(net.module);
    seam.Present();
    friends.cache.syncState = 5;
    friends.Update(net.state);
    const PostedRequest web = net.TakeOne();
    ASSERT_EQ(web.kind, 31u);
    const auto& q = web.As<OnlineQueryRequest>();
    // The body is a bare form without an address in front, so it is decoded as it is, while the
    // address further down is split first.
    std::map<std::string, std::string> form = DecodeQuery(q.body, false);
    ASSERT_FALSE(form.empty());
    EXPECT_EQ(form["type"], "full_list");
    EXPECT_EQ(form["friends_list"], "Ann Lee,b&o,Cy");
    std::map<std::string, std::string> url = DecodeQuery(q.url, true);
    EXPECT_EQ(url["session"], "s3cr3t&key=1");
    EXPECT_EQ(url["platform"], "PC");
}

TEST_F(SaveGameOnlineTest, DriverDetailsFromEverySource)
{
    EXPECT_EQ(sizeof(DriverDetails), 264u);
    DriverDetails d;
    EXPECT_EQ(d.version, 1);
    // Car 901 is selected twice and 905 once. The details count cars and not selections, so each
    // side must come out as 1.
    ProfileQuery q1("carStats");
    q1.AddKey("vehicleId", kProfileInt32, 901);
    q1.AddUpdate("nSelected", kProfileUInt32, 2, kProfileAdd);
    ASSERT_TRUE(block.profile.RunUpdate(q1));
    ProfileQuery q5("carStats");
    q5.AddKey("vehicleId", kProfileInt32, 905);
    q5.AddUpdate("nSelected", kProfileUInt32, 1, kProfileAdd);
    ASSERT_TRUE(block.profile.RunUpdate(q5));
    BuildDriverDetails(d, sources, block.profile);
    EXPECT_EQ(d.version, 1);
    EXPECT_EQ(d.racerRank, 11);
    EXPECT_EQ(d.copRank, 7);
    // Added first and divided after: 5,002,346,677 gives 5,002,346. Dividing each side on its own
    // would give 5,000,000 + 2,345, one less.
    EXPECT_EQ(d.totalBounty, 5002346u) << "(5,000,000,999 + 2,345,678) / 1,000";
    EXPECT_EQ(d.careerTotal, 31u);
    EXPECT_EQ(d.shortcutsFound, 9);
    // The fake answers 30 + 7 times the type, so 30, 37, 44 and 51 show that types 0 to 3 each
    // went into the field meant for them.
    EXPECT_EQ(d.milestoneProgressRace, 30);
    EXPECT_EQ(d.milestoneProgressPursuit, 37);
    EXPECT_EQ(d.racerBounty, 2345u);
    EXPECT_EQ(d.racerGoldEvents, 2) << "events 201 and 204";
    EXPECT_EQ(d.racerCarsDriven, 1) << "905 only";
    EXPECT_EQ(d.milestoneProgressRacer, 51);
    EXPECT_EQ(d.copBounty, 5000000u);
    EXPECT_EQ(d.copGoldEvents, 1) << "event 102";
    EXPECT_EQ(d.copCarsDriven, 1) << "901 only";
    EXPECT_EQ(d.milestoneProgressCop, 44);
    // The share is in thousandths of a percent over both careers together: 2 racer golds and 1 cop
    // gold out of 5 + 4 events, 300,000 / 9, with the fraction dropped.
    EXPECT_EQ(d.completion, 33333u) << "3 of 9 events";
    const uint8_t copLevels[4] = {0, 2, 4, 6};
    const uint8_t racerLevels[4] = {8, 10, 12, 14};
    for (int w = 0; w < 4; ++w)
    {
        EXPECT_EQ(d.copWeaponLevels[w], copLevels[w]);
        EXPECT_EQ(d.racerWeaponLevels[w], racerLevels[w]);
    }
    EXPECT_EQ(d.copCarsUnlocked, 3);
    EXPECT_EQ(d.racerCarsUnlocked, 2) << "900 and 905; 904 is locked, 906 outside the careers";
    // Milestones: value and threshold, a few of them in thousandths.
    EXPECT_EQ(d.copMilestones[0].value, 174u);
    // 174.25 plus a step of 3 plus 1.5 is 178.75, and the fraction is cut off, not rounded.
    EXPECT_EQ(d.copMilestones[0].nextThreshold, 178u);
    EXPECT_EQ(d.copMilestones[2].value, 210u);
    EXPECT_EQ(d.copMilestones[3].value, 882u) << "256882";
    EXPECT_EQ(d.copMilestones[4].value, 176u);
    EXPECT_EQ(d.drivingMilestones[0].value, 179u);
    EXPECT_EQ(d.drivingMilestones[3].value, 177u);
    EXPECT_EQ(d.drivingMilestones[5].value, 186250u) << "745186 in thousandths";
    EXPECT_EQ(d.drivingMilestones[5].nextThreshold, 188750u);
    EXPECT_EQ(d.drivingMilestones[6].value, 187u);
    EXPECT_EQ(d.distanceMilestone.value, 188u);
    EXPECT_EQ(d.timeMilestones[0].value, 189250u);
    EXPECT_EQ(d.timeMilestones[1].value, 190250u);
    EXPECT_EQ(d.timeMilestones[2].value, 191u);
    EXPECT_EQ(d.timeMilestones[6].value, 195u);
    // The distance totals (10.75 and 20.5) in thousandths.
    EXPECT_EQ(d.totalDistanceMilli, 31250u);
    EXPECT_EQ(d.copDistanceMilli, 10750u);
    EXPECT_EQ(d.racerDistanceMilli, 20500u);
    EXPECT_EQ(d.socialMilestones[0].value, 173u);
    EXPECT_EQ(d.socialMilestones[1].value, 182u);
    EXPECT_EQ(d.socialMilestones[2].value, 184u);
    EXPECT_EQ(d.socialMilestones[4].value, 185u);
    EXPECT_EQ(d.socialMilestones[4].nextThreshold, 186u);

    sources.allGold = true;
    // The same record is filled a second time, so figures left from the first build must not be
    // added to.
    BuildDriverDetails(d, sources, block.profile);
    EXPECT_EQ(d.completion, 100000u) << "every challenge event gold";

    // No event in either career: no gold, and the share is 0 rather than a quotient of nothing.
    sources.noEvents = true;
    BuildDriverDetails(d, sources, block.profile);
    EXPECT_EQ(d.completion, 0u);
    EXPECT_EQ(d.racerGoldEvents, 0);
    EXPECT_EQ(d.copGoldEvents, 0);
    sources.noEvents = false;

    // Past the last threshold every next value is the largest word, the thousandths too.
    sources.pastEveryThreshold = true;
    // The fake now answers -1 for even ids and 4,294,967,296 for odd ones. Neither fits a 32-bit
    // word: a bare conversion could turn the second into 0, a threshold that looks long passed.
    // Both have to end at the largest word.
    BuildDriverDetails(d, sources, block.profile);
    for (const MilestoneProgress& m : d.copMilestones)
        EXPECT_EQ(m.nextThreshold, 0xFFFFFFFFu);
    for (const MilestoneProgress& m : d.drivingMilestones)
        EXPECT_EQ(m.nextThreshold, 0xFFFFFFFFu);
    EXPECT_EQ(d.distanceMilestone.nextThreshold, 0xFFFFFFFFu);
    for (const MilestoneProgress& m : d.timeMilestones)
        EXPECT_EQ(m.nextThreshold, 0xFFFFFFFFu);
    for (const MilestoneProgress& m : d.socialMilestones)
        EXPECT_EQ(m.nextThreshold, 0xFFFFFFFFu);
    EXPECT_EQ(d.drivingMilestones[5].value, 186250u) << "the values stay";
}

// Adds a played event to the online fixture. Play leaves the report running with its results in,
// so a test can still change single figures before it stops the report.
class GameReportTest : public SaveGameOnlineTest
{
protected:
    VantixGameReport& R() { return online.report; }
    void Play(int32_t type, uint32_t eventId = 4401, uint8_t side = 0)
    {
        // An answered report is completed one update after its answer was taken. This empty frame
        // finishes the one before, so the new event does not start over it.
        online.Update(0.0f);
        R().Start(eventId, type, 0x5151, side, false);
        R().SetResults(true, true, 1, 3, 61234567, 0xCA7, 0xBAD);
        // Set after Start, which clears the record. The values have fractions or odd remainders so
        // that conversions show: 98,765,432 microseconds become 98,765 milliseconds and 1234.9
        // becomes 1234.
        R().stats.bounty = 8765;
        R().stats.distance = 1234.9f;
        R().stats.busts = 5;
        R().stats.escapes = 6;
        R().stats.time = 98765432;
    }
    // Answers how many events in the profile still wait for a successful report; the ids written
    // to the array are not used.
    uint32_t Unsynced()
    {
        int32_t ids[8];
        return block.profile.GetSyncStates(ids, nullptr, 8);
    }
};

TEST_F(GameReportTest, StartRecordsTheEvent)
{
    online_test::ScriptedOnlineGame game(net.module);
    online_test::OnlineGameSetup setup;
    setup.attributes = {{"playlist", "42"}};
    ASSERT_TRUE(game.Seat(setup));
    sources.lockedEvent = 77;
    online.Update(0.0f);
    // Leftovers from an imagined earlier event, put there to show that Start clears both the extra
    // bounty and the record.
    R().extraBounty = 9;
    R().stats.bounty = 3;
    R().Start(77, 6, 0x99, 1, true);
    EXPECT_TRUE(R().IsRunning());
    EXPECT_EQ(R().reportType, 6);
    EXPECT_EQ(R().extraBounty, 0u);
    EXPECT_EQ(R().stats.bounty, 0);
    EXPECT_EQ(R().stats.eventId, 77u);
    EXPECT_EQ(R().stats.startValue, 0x99u);
    EXPECT_EQ(R().stats.modeId, 0x4D0Du);
    EXPECT_EQ(R().stats.notRecorded, 1);
    EXPECT_EQ(R().stats.side, 1);
    EXPECT_EQ(R().stats.online, 1);
    EXPECT_EQ(R().stats.playlist, 42u);
    EXPECT_EQ(R().stats.reportRequested, 1);
    // With the online game gone, the next Start must not carry over the playlist 42 read from the
    // game's attribute.
    game.Remove();
    R().Start(78, 6, 0, 0, false);
    EXPECT_EQ(R().stats.playlist, 0u) << "offline: no playlist";
    EXPECT_EQ(R().stats.notRecorded, 0);
    const int before = sources.recomputes;
    R().AddExtraBounty(250);
    // The extra bounty adds up to 255, and each addition recomputes the unlocks, since bounty can
    // open something at once.
    R().AddExtraBounty(5);
    EXPECT_EQ(R().extraBounty, 255u);
    EXPECT_EQ(sources.recomputes, before + 2);
}

TEST_F(GameReportTest, AFinishedReportCarriesTheEventAndSynchronisesIt)
{
    OnlineStateSeam::Game(net.module).hasCurrentGame = 1;
    OnlineStateSeam::Game(net.module).currentGameId = 0x1122334455667788ull;
    for (int i = 0; i < 3; ++i)
        block.profile.IncrementAttempts(4401);
    // Marks the event as not synchronised, the state that a successful report has to lift and a
    // failed one has to leave alone.
    block.profile.WriteSyncState(4401, false, false);
    ASSERT_EQ(Unsynced(), 1u);
    // Puts the shared id counter just before the largest signed number. The next report then gets
    // 0x80000000, so 0x7FFFFFFF is passed over.
    NetworkRequest::SetNextId(0x7FFFFFFE);
    Play(1);
    const int before = sources.recomputes;
    R().Stop(true);
    EXPECT_EQ(sources.recomputes, before + 1);
    EXPECT_FALSE(R().IsRunning());
    EXPECT_EQ(R().reportType, -1);
    EXPECT_EQ(R().aborted, 0);
    const PostedRequest sent = net.TakeOne();
    EXPECT_EQ(sent.kind, 57u);
    EXPECT_EQ(sent.bytes.size(), 120u);
    EXPECT_EQ(sent.id, 0x7FFFFFFEu);
    EXPECT_EQ(R().reportRequest.requestId, 0x7FFFFFFEu);
    const auto& c = sent.As<EventReportCommand>();
    EXPECT_EQ(c.header.zero, 0u);
    EXPECT_EQ(c.reportType, 1u);
    EXPECT_EQ(c.onlineGameId, 0x1122334455667788ull);
    EXPECT_EQ(c.resultTime, 61234567u);
    EXPECT_EQ(c.controllerIndex, 3u);
    EXPECT_EQ(c.bounty, 8765);
    EXPECT_EQ(c.attempts, 3u);
    EXPECT_EQ(c.recordAttempt, 1);
    EXPECT_EQ(c.finishedFirst, 1);
    EXPECT_EQ(c.newRecord, 1);
    EXPECT_EQ(c.eventId, 4401u);
    EXPECT_EQ(c.vehicleId, 0xCA7u);
    EXPECT_EQ(c.rivalVehicle, 0xBADu);
    for (uint32_t i = 0; i < 24; ++i)
        EXPECT_EQ(c.progress[i], uint8_t(0x50 + i));
    EXPECT_EQ(c.summary.side, 0);
    EXPECT_EQ(c.summary.timeMs, 98765u);
    EXPECT_EQ(c.summary.bounty, 8765);
    EXPECT_EQ(c.summary.distance, 1234u);
    EXPECT_EQ(c.summary.busts, 5);
    EXPECT_EQ(c.summary.escapes, 6);
    // The command carries a pointer and not a copy, so the report's details must stay in place and
    // be rebuilt before the command is posted.
    EXPECT_EQ(c.details, &R().driverDetails);
    EXPECT_EQ(R().driverDetails.copRank, 7) << "rebuilt before the report";
    // The attempts are read into the command first and cleared after. Clearing them earlier would
    // report 0 instead of 3.
    EXPECT_EQ(block.profile.GetAttempts(4401), 0) << "sent, then cleared";
    EXPECT_EQ(R().stats.reportSent, 1);
    EXPECT_EQ(R().syncEventId, 4401u);

    online.Update(0.0f);
    EXPECT_EQ(Unsynced(), 1u) << "still running";
    net.Answer(sent, 0);
    // Two steps on two frames: this update takes the answer and sets the request to state 2, the
    // next one acts on it, synchronises the event and returns the request to idle.
    online.Update(0.0f);
    EXPECT_EQ(R().reportRequest.state, 2u) << "the answer is taken, then looked at next frame";
    EXPECT_EQ(Unsynced(), 1u);
    online.Update(0.0f);
    EXPECT_EQ(Unsynced(), 0u);
    EXPECT_EQ(R().stats.reportSent, 0);
    EXPECT_EQ(R().syncEventId, 0u);
    EXPECT_EQ(R().reportRequest.state, 0u);

    // The next report takes the id after the counter's jump, and one that fails leaves the event
    // unsynchronised.
    block.profile.WriteSyncState(4401, false, false);
    Play(2);
    R().Stop(true);
    const PostedRequest failed = net.TakeOne();
    EXPECT_EQ(failed.id, 0x80000000u);
    net.Answer(failed, 4);
    online.Update(0.0f);
    online.Update(0.0f);
    EXPECT_EQ(Unsynced(), 1u);
    // After a failure the sent mark stays while the event to synchronise is cleared, so a later
    // answer cannot be credited to this event.
    EXPECT_EQ(R().stats.reportSent, 1);
    EXPECT_EQ(R().syncEventId, 0u);
    EXPECT_EQ(R().reportRequest.state, 0u);
    // The counter is shared by all requests in the process, so it is put back for the tests that
    // follow.
    NetworkRequest::SetNextId(1);
}

TEST_F(GameReportTest, ReportTypesPickTheirCommand)
{
    const int32_t shortTypes[] = {0, 4, 5, 8, 9, 10};
    const int32_t longTypes[] = {1, 2, 3, 6, 7, 11};
    // The local competitor is a cop while the first loop plays side 0. The two sources differ on
    // purpose of the check: copFlag follows the competitor, the progress bytes follow the event's
    // side.
    sources.localCop = true;
    for (int32_t type : shortTypes)
    {
        // One attempt more than the type's number, on an event of its own: type 0 reports 1 and
        // type 10 reports 11, so a count taken from another event shows.
        for (int32_t i = 0; i <= type; ++i)
            block.profile.IncrementAttempts(500 + type);
        Play(type, 500 + uint32_t(type));
        R().Stop(true);
        const PostedRequest r = net.TakeOne();
        EXPECT_EQ(r.kind, 56u) << type;
        EXPECT_EQ(r.bytes.size(), 88u);
        const auto& c = r.As<ShortEventReportCommand>();
        EXPECT_EQ(c.subkind, uint32_t(type));
        EXPECT_EQ(c.eventId, 500u + uint32_t(type));
        EXPECT_EQ(c.freedriveEventId, 0x5151u);
        EXPECT_EQ(c.attempts, uint32_t(type + 1));
        EXPECT_EQ(c.targetMet, 1);
        EXPECT_EQ(c.copFlag, 1);
        EXPECT_EQ(c.timeMicroseconds, 61234567u);
        EXPECT_EQ(c.userIndex, 3u);
        EXPECT_EQ(c.bounty, 8765);
        EXPECT_EQ(c.vehicleId, 0xCA7u);
        EXPECT_EQ(c.opponentVehicleId, 0xBADu);
        EXPECT_EQ(c.progress[23], uint8_t(0x50 + 23));
        EXPECT_EQ(c.details, &R().driverDetails);
        net.Answer(r, 0);
        online.Update(0.0f);
    }
    // Driven as a cop: the summary's side, which picks the cop's record, and the cop's progress.
    for (int32_t type : longTypes)
    {
        // Played on side 1, so the summary and the progress record must both switch to the cop;
        // the first progress byte changes from 0x50 to 0xC0.
        Play(type, 4401, 1);
        R().Stop(true);
        const PostedRequest r = net.TakeOne();
        EXPECT_EQ(r.kind, 57u) << type;
        const auto& c = r.As<EventReportCommand>();
        EXPECT_EQ(c.onlineGameId, 0u) << "offline";
        EXPECT_EQ(c.summary.side, 1) << type;
        EXPECT_EQ(c.progress[0], 0xC0) << type;
        net.Answer(r, 0);
        online.Update(0.0f);
    }
}

TEST_F(GameReportTest, UnfinishedStopsSendOnlyTypeThree)
{
    Play(3);
    R().extraBounty = 40;
    R().Stop(false);
    EXPECT_EQ(net.TakeOne().kind, 57u) << "an unfinished type 3 still sends";
    EXPECT_EQ(R().aborted, 1);
    // The posted command above still had its data, so the record is emptied after the send and not
    // before it.
    EXPECT_EQ(R().stats.eventId, 0u) << "cleared after the send";
    EXPECT_EQ(R().stats.resultTime, VantixStats::kNoTime);
    EXPECT_EQ(R().extraBounty, 0u);
    EXPECT_EQ(R().reportType, -1);
    online.Update(0.0f);

    Play(2);
    R().extraBounty = 40;
    // The abandoned event's extra bounty is taken back, which can change what is unlocked; that is
    // why one recompute is expected even though nothing is sent.
    const int before = sources.recomputes;
    R().Stop(false);
    EXPECT_TRUE(net.Take().empty()) << "any other type sends nothing";
    EXPECT_EQ(sources.recomputes, before + 1);
    EXPECT_EQ(R().stats.eventId, 0u);
    EXPECT_EQ(R().extraBounty, 0u);
    EXPECT_FALSE(R().IsRunning());
}

TEST_F(GameReportTest, LoggedOutNothingIsSent)
{
    block.profile.IncrementAttempts(4401);
    Play(1);
    // The logout comes after the event was played, so it is the send inside Stop that finds no
    // login. The attempts stay at 1 and no event is left waiting for an answer.
    net.LogOut();
    R().Stop(true);
    EXPECT_TRUE(net.Take().empty());
    EXPECT_EQ(R().stats.reportSent, 1);
    EXPECT_EQ(R().syncEventId, 0u);
    EXPECT_EQ(block.profile.GetAttempts(4401), 1) << "kept for a report that goes";
}

TEST_F(GameReportTest, NewRecordRules)
{
    // A record needs a recorded attempt that succeeded. Without a target it also needs no earlier
    // time or a strictly lower one: 599 beats 600, 600 does not. With a target of 100 the bounty
    // must exceed it: 101 counts, 100 does not, and in the last row a better time does not help a
    // bounty of 50.
    const struct
    {
        uint8_t attempt, success;
        int64_t best;
        uint32_t target;
        int64_t time;
        int32_t bounty;
        uint8_t expected;
    } cases[] = {
        {1, 1, GameReportSources::kNoTime, 0, 500, 10, 1},
        {0, 1, GameReportSources::kNoTime, 0, 500, 10, 0},
        {1, 0, GameReportSources::kNoTime, 0, 500, 10, 0},
        {1, 1, 600, 0, 599, 10, 1},
        {1, 1, 600, 0, 600, 10, 0},
        {1, 1, 600, 0, 601, 10, 0},
        {1, 1, GameReportSources::kNoTime, 100, 500, 100, 0},
        {1, 1, GameReportSources::kNoTime, 100, 500, 101, 1},
        {1, 1, 600, 100, 599, 50, 0},
    };
    for (const auto& k : cases)
    {
        sources.bestTime = k.best;
        sources.targetScore = k.target;
        Play(0);
        // The row's figures overwrite what Play set, and must come before Stop, which is where the
        // record is decided.
        R().stats.recordAttempt = k.attempt;
        R().stats.success = k.success;
        R().stats.resultTime = k.time;
        R().stats.bounty = k.bounty;
        R().Stop(true);
        EXPECT_EQ(R().stats.newRecord, k.expected) << k.best << " " << k.target << " " << k.time << " " << k.bounty;
        const PostedRequest r = net.TakeOne();
        EXPECT_EQ(r.As<ShortEventReportCommand>().beatChallenge, k.expected);
        net.Answer(r, 0);
        online.Update(0.0f);
    }
}

TEST_F(GameReportTest, ALoadedProfileSendsTheRankReportAndItsTelemetry)
{
    online.Update(0.0f);
    EXPECT_TRUE(net.Take().empty());
    block.profileLoaded = true;
    online.Update(0.0f);
    // The update consumes the flag, which is what limits the rank report to one for each load.
    EXPECT_FALSE(block.profileLoaded);
    std::vector<PostedRequest> posted = net.Take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].kind, 58u);
    const auto& c = posted[0].As<RankReportCommand>();
    EXPECT_EQ(c.controllerIndex, 3u);
    EXPECT_EQ(c.copProgress[0], 0xC0);
    EXPECT_EQ(c.copProgress[23], 0xC0 + 23);
    EXPECT_EQ(c.racerProgress[1], 0x51);
    EXPECT_EQ(c.details, &R().driverDetails);
    EXPECT_EQ(R().driverDetails.racerRank, 11);
    // The telemetry line is flushed at once.
    EXPECT_EQ(posted[1].kind, 30u);
    const auto& u = posted[1].As<HttpUploadRequest>();
    const std::string body(static_cast<const char*>(u.data), u.byteCount);
    // The real clock stamps this line, so the stamp is cut out and put into the expected text. 11
    // is the length of the parameter's name with its two signs; the closeness to now is checked
    // separately.
    const std::string stamp = body.substr(body.find("&timestamp=") + 11, body.find("&copxp") - body.find("&timestamp=") - 11);
    EXPECT_EQ(body, "?code=XPRS&timestamp=" + stamp + "&copxp=4321&spdxp=%2D17");
    EXPECT_NEAR(std::stod(stamp), double(std::time(nullptr)), 5.0);
    online.Update(0.0f);
    EXPECT_TRUE(net.Take().empty()) << "once per load";
    net.Answer(posted[0], 0);
    online.Update(0.0f);
    EXPECT_EQ(R().rankRequest.state, 0u);
}

TEST_F(GameReportTest, TheUpdateRunsThePageRunnerAndCountsPlayTime)
{
    std::vector<float> calls;
    online.updatePageRunner = [&](float dt) { calls.push_back(dt); };
    online.Update(0.25f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FLOAT_EQ(calls[0], 0.25f);
    EXPECT_EQ(R().persistentStats.racerPlayTime, 0u) << "no competitor playing";
    sources.playing = true;
    // Half a second and an eighth make 625,000 microseconds exactly, since both fractions are
    // exact in binary. The quarter second before must not count, because no competitor was playing
    // then.
    online.Update(0.5f);
    online.Update(0.125f);
    EXPECT_EQ(R().persistentStats.racerPlayTime, 625000u);
    // From here the time belongs to the cop, and the racer's total has to stand still.
    sources.localCop = true;
    online.Update(1.0f);
    EXPECT_EQ(R().persistentStats.copPlayTime, 1000000u);
    EXPECT_EQ(R().persistentStats.racerPlayTime, 625000u);
    EXPECT_EQ(calls.size(), 4u);
}
} // namespace save_game_online_test

namespace save_game_online_test
{
TEST_F(GameReportTest, TheEndOfAnEventWritesTheRecordUnderTheCapAndAsksForASave)
{
    sources.profile = &block.profile;
    SaveGameInterface& profile = block.profile;
    // The cap given here is far away, so the profile starts at exactly 990 and the cap of 1,000
    // from the sources is met by the commit alone.
    profile.AddBounty(990, false, 1000000);
    Play(2, 4401);
    R().stats.bounty = 50;
    R().AddExtraBounty(30);
    // One microsecond short of 8 seconds: the profile counts whole seconds, so 7 are added and the
    // remainder goes when the counters return to 0.
    R().persistentStats.racerPlayTime = 7999999;
    R().persistentStats.copPlayTime = 3000000;
    R().Stop(true);
    profile.modified = false;
    // Cleared after Stop, so a request found later must come from the commit.
    block.saveRequested = false;
    const int recomputesBefore = sources.recomputes;
    online.CommitEventProgress();

    EXPECT_EQ(sources.examined, 1);
    EXPECT_EQ(sources.examinedEvent, 4401u);
    EXPECT_TRUE(sources.examinedBeforeWrite) << "the tracker sees the record before it is written";
    EXPECT_EQ(sources.refreshed, 1);
    EXPECT_TRUE(sources.refreshedAfterWrite) << "and catches up from the profile after";
    // 990 + 50 would be 1,040. The cap stops it at 1,000, and the extra 30 that follow find no
    // room either.
    EXPECT_EQ(profile.GetStat(0x52434254), 1000) << "TBCR: 990 + 50 capped at 1,000, the extra 30 too";
    EXPECT_EQ(profile.GetBountyTotal(false), 1000);
    EXPECT_EQ(profile.GetModeStat(0x4D0D, false, 3), 50u) << "the mode's bounty is not capped";
    EXPECT_EQ(profile.GetStat(0x5243544D), 7) << "MTCR: whole seconds";
    EXPECT_EQ(profile.GetStat(0x4350544D), 3) << "MTPC";
    EXPECT_EQ(R().persistentStats.racerPlayTime, 0u);
    EXPECT_EQ(R().persistentStats.copPlayTime, 0u);
    EXPECT_GT(sources.recomputes, recomputesBefore);
    EXPECT_TRUE(block.saveRequested);
    // The experience line is only queued; no update has run since the commit, so it can still be
    // found in the text.
    EXPECT_NE(Text().find("code=XPRS"), std::string::npos) << Text();
    EXPECT_NE(Text().find("copxp=4321"), std::string::npos);

    // A second event's extra bounty below the cap is added whole.
    sources.maxRacerBounty = 2000;
    Play(2, 4402);
    // With no bounty of its own the event adds just the extra 25, and under the raised cap of
    // 2,000 the total goes from 1,000 to 1,025.
    R().stats.bounty = 0;
    R().AddExtraBounty(25);
    R().Stop(true);
    online.CommitEventProgress();
    EXPECT_EQ(profile.GetStat(0x52434254), 1025);
}
} // namespace save_game_online_test

namespace save_game_online_test
{
// The block's online half against a real web server behind TLS: the network module carries the
// telemetry post and the web query out, and answers the game reports it cannot send.
class OnlineOverHttpTest : public GameReportTest
{
protected:
    void Serve(const std::vector<LocalHttpServer::Route>& routes)
    {
        // The certificate comes before the start because the server speaks TLS from its first
        // connection. The client is then given the same certificate as an authority, without which
        // it would refuse the server.
        ASSERT_TRUE(server.MakeCertificate());
        ASSERT_TRUE(server.Start(routes));
        const std::string& pem = server.CertificatePem();
        ASSERT_EQ(ProtoHttpSetCACert(reinterpret_cast<const uint8_t*>(pem.data()), int32_t(pem.size())), 1);
        // The configuration arrives once the module runs: its prepare starts without one.
        while (!net.module.Prepare(NetworkModule::kChannelCount))
        {
        }
        // The addresses are set once the module is prepared, since the server's base address is
        // known only while it runs and the preparation brings the module's own configuration.
        ServiceUrlSeam pool{net.module};
        pool.SetServiceUrl("event", (server.Base() + "/t").c_str());
        pool.SetServiceUrl("view_model", (server.Base() + "/q").c_str());
    }
    void TearDown() override
    {
        // The certificate list belongs to the HTTP library and not to this fixture, so it would
        // otherwise carry over into later tests.
        ProtoHttpClrCACerts();
        GameReportTest::TearDown();
    }
    // Frames as the game runs them: the module's early update answers, the block updates, the
    // module's late update takes the frame's requests. Until the condition holds (five seconds
    // at most).
    template <class Condition> bool RunUntil(Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end)
        {
            net.module.EarlyUpdate();
            online.Update(0.016f);
            net.module.LateUpdate();
            // Asked after a whole frame, so at least one frame runs even if the condition already
            // holds, and what it sees includes the frame's late update.
            if (condition())
                return true;
            // Gives the server's thread time to work; the loop would otherwise spin through its
            // five seconds.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return false;
    }
    LocalHttpServer server;
};

TEST_F(OnlineOverHttpTest, TheTelemetryPostAndAWebQueryGoOverTls)
{
    // The answer is a document written by Python's json.
    const std::string json = python_test::RunPython(
        "import json, sys\nsys.stdout.write(json.dumps({'times': [{'name': 'Ann', 'ms': 61234}], 'count': 2}))\n");
    ASSERT_FALSE(json.empty());
    Serve({{"/t", 200, "ok"}, {"/q", 200, json}});

    AddLine("XPRS", "12", true);
    // Posts the upload without running the module, so the text can be read here before the answer
    // removes it.
    Frame();
    const std::string text = Text();
    ASSERT_EQ(text, "?code=XPRS&timestamp=1700000000&v=12");
    // Both halves are needed: the server may have the request before the answer has come back and
    // been taken, and the text is removed only with the answer.
    ASSERT_TRUE(RunUntil([&] { return server.Requests().size() == 1 && online.telemetryRequest.state == 0; }));
    EXPECT_EQ(online.GetTelemetryLength(), 0u) << "the sent text goes";
    const LocalHttpServer::Request post = server.Requests().at(0);
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.body, text);
    std::map<std::string, std::string> q = DecodeQuery(post.path, true);
    EXPECT_EQ(q["session"], "s3cr3t&key=1");
    EXPECT_EQ(q["platform"], "PC");
    EXPECT_EQ(post.path.rfind("/t?session=", 0), 0u);

    WebQuery query;
    query.Init(6, &heap);
    ASSERT_TRUE(query.AddParameter("challenge_id", "a/b"));
    online.SubmitWebQuery(query);
    ASSERT_EQ(query.status, 1u);
    ASSERT_TRUE(RunUntil([&] { return query.status != 1u; }));
    ASSERT_EQ(query.status, 2u);
    ASSERT_NE(query.answer, nullptr);
    const auto* root = static_cast<const JsonObject*>(query.answer);
    const JsonInteger* count = JsonValue::AsInteger(root->FindMemberByName("count"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->value, 2);
    // The slash must still be escaped on the wire. The query is the server's second request, after
    // the telemetry post.
    EXPECT_EQ(server.Requests().at(1).path, "/q?challenge_id=a%2Fb");
    query.Release();
}

TEST_F(OnlineOverHttpTest, AWebQueryTheServerFailsEndsFailed)
{
    Serve({{"/q", 503, "busy"}});
    WebQuery query;
    query.Init(6, &heap);
    online.SubmitWebQuery(query);
    // The connection works and a body arrives, but the 503 counts as a failure, so the query ends
    // in status 4 without a document.
    ASSERT_TRUE(RunUntil([&] { return query.status != 1u; }));
    EXPECT_EQ(query.status, 4u);
    EXPECT_EQ(query.answer, nullptr);
}

TEST_F(OnlineOverHttpTest, AReportTheNetworkCannotSendLeavesTheEventUnsynchronised)
{
    block.profile.WriteSyncState(4401, false, false);
    ASSERT_EQ(Unsynced(), 1u);
    Play(8);
    // Nobody has signed in to the game services here, so the module itself answers the report with
    // an error. The request must still return to idle, or the next report would have to wait
    // behind it.
    R().Stop(true);
    ASSERT_EQ(R().reportRequest.state, NetworkRequest::kPending);
    ASSERT_TRUE(RunUntil([&] { return R().reportRequest.state == 0; }));
    EXPECT_EQ(Unsynced(), 1u);
    EXPECT_EQ(R().stats.reportSent, 1);
    EXPECT_EQ(R().syncEventId, 0u);
}
} // namespace save_game_online_test

namespace save_game_online_test
{
// The event's report through the network module to the local online-services server, signed in as
// the game signs in: the server's acceptance synchronises the event, its refusal leaves it.
class OnlineServerReportTest : public GameReportTest
{
protected:
    void SetUp() override
    {
        GameReportTest::SetUp();
        // The hub's first local user is the player's.
        sources.controller = 0;
        // The name varies with the fixture's address, kept to its low 24 bits.
        session.Connect(server, "shoveler" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF));
        // A fatal assertion inside Connect returns from Connect alone, so SetUp has to ask before
        // it goes on to sign in.
        if (HasFatalFailure())
            return;
        session.SignIn();
    }
    void TearDown() override
    {
        // Shutdown works in steps and answers false until it is done; only then is the module
        // released. The certificates and the base fixture's heap go last, after the connections
        // that may use them.
        while (!net.module.Shutdown())
        {
        }
        net.module.Release();
        ProtoSslClrCACerts();
        GameReportTest::TearDown();
    }
    // Frames as the game runs them: the module's early update, the block, the late update.
    void GameFrame()
    {
        net.module.EarlyUpdate();
        online.Update(0.016f);
        net.module.LateUpdate();
    }

    Fenra::Testing::OnlineTestServer server;
    // Declared after the server it connects to and so destroyed before it. It runs whole game
    // frames through the callback, so the online half keeps updating while the sign-in goes on.
    online_test::ServerSignIn session{net, [this] { GameFrame(); }};
};

TEST_F(OnlineServerReportTest, TheServersAcceptanceSynchronisesTheEventAndItsRefusalDoesNot)
{
    if (HasFatalFailure())
        return;
    block.profile.WriteSyncState(4401, false, false);
    ASSERT_EQ(Unsynced(), 1u);
    Play(8);
    R().Stop(true);
    ASSERT_EQ(R().reportRequest.state, NetworkRequest::kPending);
    // State 0 means that the answer was taken and acted on, so the synchronisation can be checked
    // without another frame.
    ASSERT_TRUE(session.RunUntil([&] { return R().reportRequest.state == 0; })) << server.log();
    EXPECT_EQ(Unsynced(), 0u) << server.log();
    EXPECT_EQ(R().stats.reportSent, 0);
    EXPECT_EQ(R().syncEventId, 0u);

    // A multiplayer race outside an online game: the server refuses it without its game.
    block.profile.WriteSyncState(4402, false, false);
    // The count is 1 and not 2 because the accepted report has already cleared event 4401; what
    // remains is the new event.
    ASSERT_EQ(Unsynced(), 1u);
    Play(7, 4402);
    R().Stop(true);
    ASSERT_EQ(R().reportRequest.state, NetworkRequest::kPending);
    ASSERT_TRUE(session.RunUntil([&] { return R().reportRequest.state == 0; })) << server.log();
    EXPECT_EQ(Unsynced(), 1u);
    EXPECT_EQ(R().stats.reportSent, 1);

    const std::string log = server.log();
    // Type 8 goes out as an offline report and type 7 as a game report, so both calls must appear
    // in the server's log. The word looked for last is how Python begins the report of an
    // unhandled error.
    EXPECT_NE(log.find("GameReportingComponent.submitOfflineGameReport id="), std::string::npos) << log;
    EXPECT_NE(log.find("GameReportingComponent.submitGameReport id="), std::string::npos) << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}
} // namespace save_game_online_test
