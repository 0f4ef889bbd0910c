// The framed packet connection and the telemetry uploader against the local server's telemetry
// receiver: TLS checked against the server's authority, the link cipher keyed by a ticket made
// under the server's secret, and what the server stored, read back from its database.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/base/net_lib.h"
#include "netsdk/crypto/link_cipher.h"
#include "netsdk/crypto/x509.h"
#include "netsdk/misc/telemetry_api.h"
#include "netsdk/proto/proto_framed.h"
#include "netsdk/proto/tag_field.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/online_server_suite_test_support.h"
#include "online/client/core/online_test_server.h"

using Fenra::Testing::OnlineTestServer;

namespace
{
constexpr uint32_t kTelemetryHost = 0x7F000001u;

std::string TelemetryPython(const std::string& script)
{
    const std::string path = "/tmp/telemetry_query_" + std::to_string(getpid()) + ".py";
    {
        std::ofstream file(path);
        file << script;
    }
    std::string out;
    if (FILE* pipe = popen(("python3 " + path + " 2>&1").c_str(), "r"))
    {
        char chunk[512];
        size_t got = 0;
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            out.append(chunk, got);
        pclose(pipe);
    }
    std::remove(path.c_str());
    return out;
}

// Rows of a query on the server's telemetry database, one line each, fields joined by '|'.
std::string TelemetryRows(const OnlineTestServer& server, const std::string& query)
{
    return TelemetryPython("import sqlite3\ndb = sqlite3.connect('" + server.folder() +
                           "/telemetry.sqlite')\nfor row in db.execute(\"" + query +
                           "\"):\n    print('|'.join(str(v) for v in row))\n");
}

// The rows once they are what is expected (the server stores a packet after the client wrote
// it), or what they were after a few seconds.
std::string TelemetryRowsWhen(const OnlineTestServer& server, const std::string& query, const std::string& expected)
{
    std::string rows;
    for (int i = 0; i < 50; ++i)
    {
        rows = TelemetryRows(server, query);
        if (rows == expected)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return rows;
}

std::vector<uint8_t> LinkSecret(const OnlineTestServer& server)
{
    std::ifstream file(server.folder() + "/telemetry/link.secret", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

struct FramedPacket
{
    int32_t length = -1;
    uint32_t kind = 0;
    uint32_t code = 0;
    std::string payload;
};

// The next packet that is not the connection event, within a few seconds.
FramedPacket NextPacket(ProtoFramedRef* ref, bool skipConnected = true)
{
    FramedPacket packet;
    for (int i = 0; i < 2500; ++i)
    {
        const char* payload = nullptr;
        packet.length = ProtoFramedPeek(ref, &packet.kind, &packet.code, &payload);
        if (packet.length >= 0)
        {
            packet.payload.assign(payload, size_t(packet.length));
            ProtoFramedRecv(ref, nullptr, nullptr, nullptr, 0);
            if (skipConnected && packet.kind == kProtoFramedEventKind && packet.code == kProtoFramedConnected)
                continue;
            return packet;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    packet.length = -1;
    return packet;
}

class TelemetryServiceTest : public Fenra::Testing::OnlineServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(serverReady());
        port = s_server->port("telemetry");
        ASSERT_NE(port, 0);
    }
    void TearDown() override { ProtoSslClrCACerts(); }

    int32_t port = 0;
};

TEST_F(TelemetryServiceTest, CipheredPacketsOverTls)
{
    const std::vector<uint8_t> secret = LinkSecret(*s_server);
    ASSERT_EQ(secret.size(), 32u);
    uint8_t ticket[kLinkCipherTicketBytes];
    LinkCipherCreateTicket(ticket, secret.data(), uint32_t(std::time(nullptr)), "framed-test");

    ProtoFramedRef* ref = ProtoFramedCreate(8192);
    ProtoFramedSetSecure(ref, 1);
    ProtoFramedSetTicket(ref, ticket, sizeof ticket);
    ASSERT_EQ(ProtoFramedConnect(ref, "127.0.0.1", kTelemetryHost, port), 0);
    ASSERT_EQ(ProtoFramedSend(ref, NetSelector("&beg"), 0, "AUTH=framed-key\n", -1), 0);
    const FramedPacket begun = NextPacket(ref);
    ASSERT_EQ(begun.kind, NetSelector("&beg")) << s_server->log();
    const int32_t ident = TagFieldGetNumber(TagFieldFind(begun.payload.c_str(), "IDENT"), -1);
    EXPECT_GT(ident, 0);
    EXPECT_EQ(ProtoFramedStatus(ref, NetSelector("cryp"), 0, nullptr, 0), 1);
    EXPECT_EQ(ProtoFramedStatus(ref, NetSelector("secu"), 0, nullptr, 0), 1);

    ASSERT_EQ(ProtoFramedSend(ref, NetSelector("&lgr"), 0, "STR=00000001/-/RACE/LAPS/x,00000002/-/RACE/LAPS/y\nN=0\n", -1),
              0);
    const FramedPacket acknowledged = NextPacket(ref);
    EXPECT_EQ(acknowledged.kind, NetSelector("&lgr"));
    const std::string framedRows = "ring|0|00000001/-/RACE/LAPS/x\nring|0|00000002/-/RACE/LAPS/y\n";
    EXPECT_EQ(TelemetryRowsWhen(*s_server,
                                "SELECT kind, sequence, record FROM telemetry_records WHERE record LIKE "
                                "'%/RACE/LAPS/_' ORDER BY id",
                                framedRows),
              framedRows);
    ProtoFramedDestroy(ref);

    // A ticket made two hours ago is refused: the server drops the connection.
    LinkCipherCreateTicket(ticket, secret.data(), uint32_t(std::time(nullptr)) - 7200, "framed-test");
    ref = ProtoFramedCreate(8192);
    ProtoFramedSetSecure(ref, 1);
    ProtoFramedSetTicket(ref, ticket, sizeof ticket);
    ASSERT_EQ(ProtoFramedConnect(ref, "127.0.0.1", kTelemetryHost, port), 0);
    ASSERT_EQ(ProtoFramedSend(ref, NetSelector("&beg"), 0, "AUTH=framed-key\n", -1), 0);
    const FramedPacket refused = NextPacket(ref);
    EXPECT_EQ(refused.kind, kProtoFramedEventKind);
    EXPECT_EQ(refused.code, kProtoFramedLost);
    ProtoFramedDestroy(ref);
}

TEST_F(TelemetryServiceTest, NoKeyTravelsWithoutACheckedCertificate)
{
    ProtoSslClrCACerts();
    const std::string before = TelemetryRows(*s_server, "SELECT count(*) FROM telemetry_sessions");
    ProtoFramedRef* ref = ProtoFramedCreate(8192);
    ProtoFramedSetSecure(ref, 1);
    ASSERT_EQ(ProtoFramedConnect(ref, "127.0.0.1", kTelemetryHost, port), 0);
    ASSERT_EQ(ProtoFramedSend(ref, NetSelector("&beg"), 0, "AUTH=secret-key\n", -1), 0);
    // The refusal comes once the handshake has read the certificate, which a busy machine may take
    // its time over; a first attempt that never got an answer is retried after 30 s, so the wait
    // covers one retry.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(70);
    int32_t state = ProtoFramedStatus(ref, NetSelector("stat"), 0, nullptr, 0);
    while (std::chrono::steady_clock::now() < deadline && state != kProtoFramedClosed)
    {
        ProtoFramedUpdate(ref);
        state = ProtoFramedStatus(ref, NetSelector("stat"), 0, nullptr, 0);
        if (state == kProtoFramedOpen)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(state, kProtoFramedClosed) << "an open connection means the certificate was taken unchecked\n"
                                         << s_server->log();
    EXPECT_EQ(ProtoFramedPeek(ref, nullptr, nullptr, nullptr), -1);
    EXPECT_GT(ProtoFramedStatus(ref, NetSelector("obuf"), 0, nullptr, 0), 0);
    ProtoFramedDestroy(ref);
    const std::string after = TelemetryRows(*s_server, "SELECT count(*) FROM telemetry_sessions");
    EXPECT_FALSE(before.empty()) << "the database could not be read";
    EXPECT_EQ(after, before) << s_server->log();
}

std::atomic<uint32_t> g_uploadTick{0};
uint32_t UploadTick()
{
    return g_uploadTick.load();
}

struct BeginResult
{
    int32_t calls = 0;
    int32_t ident = 0;
    uintptr_t user = 0;
};
void OnBegin(TelemetryApiRef*, uintptr_t user, int32_t ident)
{
    auto* result = reinterpret_cast<BeginResult*>(user);
    ++result->calls;
    result->ident = ident;
    result->user = user;
}

void OnDelivered(TelemetryApiRef*, uintptr_t user)
{
    ++*reinterpret_cast<int*>(user);
}

// Pumps the uploader (the clock stands still) until the condition holds or a few seconds pass.
template <class Condition>
bool Pump(TelemetryApiRef* ref, Condition condition, int rounds = 2500)
{
    for (int i = 0; i < rounds; ++i)
    {
        TelemetryApiUpdate(ref);
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

TEST_F(TelemetryServiceTest, UploadsRecordsGameEventsAndSessions)
{
    g_uploadTick = 3000000;
    NetTickSetSource(UploadTick);
    TelemetryApiRef* ref = TelemetryApiCreate(64, 0, 2048);
    const std::string config = "127.0.0.1," + std::to_string(port) + ",enGB,upload-key";
    ASSERT_EQ(TelemetryApiConfigure(ref, config.c_str()), 0);
    ASSERT_EQ(TelemetryApiConnect(ref), 1);
    int delivered = 0;
    TelemetryApiSetCallback(ref, kTelemetryDelivered, OnDelivered, reinterpret_cast<uintptr_t>(&delivered));
    BeginResult begin;
    EXPECT_EQ(TelemetryApiEnd(ref, 1), kTelemetryNoConnection);
    ASSERT_EQ(TelemetryApiBegin(ref, OnBegin, reinterpret_cast<uintptr_t>(&begin)), 0);
    EXPECT_EQ(TelemetryApiBegin(ref, OnBegin, 0), kTelemetryBusy);
    ASSERT_TRUE(Pump(ref, [&] { return begin.calls == 1; })) << s_server->log();
    EXPECT_GT(begin.ident, 0);
    EXPECT_EQ(begin.user, reinterpret_cast<uintptr_t>(&begin));

    g_uploadTick += 90000;
    TelemetryApiEvent(ref, NetSelector("RACE"), NetSelector("LAPS"), "a b");
    TelemetryApiEvent(ref, NetSelector("RACE"), NetSelector("FNSH"), nullptr);
    TelemetryEventRecord event;
    TelemetryEventInit(&event, NetSelector("GAME"), NetSelector("PLYR"), NetSelector("PROG"));
    TelemetryEventSetInt(&event, "LAPS", 3);
    TelemetryEventSetString(&event, "CARN", "red one");
    ASSERT_GT(TelemetryApiGameEvent(ref, &event), 0);
    TelemetryEventRecord bare;
    TelemetryEventInit(&bare, NetSelector("BOOT"), NetSelector("STRT"), NetSelector("SESS"));
    ASSERT_GT(TelemetryApiGameEvent(ref, &bare), 0);
    TelemetryApiControl(ref, NetSelector("subd"), 0, "ab-c");
    TelemetryApiControl(ref, NetSelector("halt"), 0, nullptr);
    ASSERT_TRUE(Pump(ref, [&] { return delivered == 1; })) << s_server->log();
    const std::string uploaded = "ring|0|0000005A/-/RACE/LAPS/a_b\n"
                                 "ring|0|0000005A/-/RACE/FNSH/-\n"
                                 "game|0|0000005A/-/GAME/PLYR/PROG/LAPS=3&CARN=red_one\n"
                                 "game|0|0000005A/-/BOOT/STRT/SESS/-\n";
    EXPECT_EQ(TelemetryRowsWhen(*s_server,
                                "SELECT kind, sequence, record FROM telemetry_records WHERE record LIKE "
                                "'0000005A/%' ORDER BY id",
                                uploaded),
              uploaded);

    // The key the server saw: the configured one, as its hash.
    const std::string hashes = TelemetryRows(*s_server, "SELECT DISTINCT hex(key_hash) FROM telemetry_records");
    const std::string expected =
        TelemetryPython("import hashlib\nprint(hashlib.sha256(b'upload-key').hexdigest().upper())\n");
    EXPECT_NE(hashes.find(expected), std::string::npos) << hashes;

    EXPECT_EQ(TelemetryApiEnd(ref, begin.ident), 0);
    ASSERT_EQ(TelemetryApiSendData(ref, 77, std::string(8000, 'd').data(), 8000), kTelemetryMaxData);
    TelemetryApiDisconnect(ref);
    EXPECT_EQ(TelemetryApiSendData(ref, 77, "x", 1), kTelemetryNoConnection);
    TelemetryApiDestroy(ref);
    NetTickSetSource(nullptr);
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i)
    {
        ended = TelemetryRows(*s_server, "SELECT discarded FROM telemetry_sessions WHERE ident = " +
                                             std::to_string(begin.ident) + " AND ended IS NOT NULL") == "0\n";
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended);
}

TEST_F(TelemetryServiceTest, RecordSequenceWrapsAfter9999)
{
    TelemetryApiRef* ref = TelemetryApiCreate(10100, 0, 0);
    ASSERT_EQ(TelemetryApiSetIdentity(ref, "127.0.0.1", uint32_t(port), 0x4742, "racer", 7, nullptr), 0);
    ASSERT_EQ(TelemetryApiConnect(ref), 1);
    int delivered = 0;
    TelemetryApiSetCallback(ref, kTelemetryDelivered, OnDelivered, reinterpret_cast<uintptr_t>(&delivered));
    TelemetryApiControl(ref, NetSelector("time"), 1000000, nullptr);
    TelemetryApiControl(ref, NetSelector("thrs"), 0, nullptr);
    for (int i = 0; i < 9998; ++i)
        TelemetryApiEvent(ref, NetSelector("SEQN"), NetSelector("FILL"), "f");
    TelemetryApiControl(ref, NetSelector("halt"), 0, nullptr);
    ASSERT_TRUE(Pump(ref, [&] { return delivered == 1; }, 40000)) << s_server->log();
    const struct
    {
        int count;
        const char* text;
    } batches[] = {{1, "one"}, {5, "five"}, {1, "last"}};
    for (const auto& batch : batches)
    {
        const int before = delivered;
        for (int i = 0; i < batch.count; ++i)
            TelemetryApiEvent(ref, NetSelector("SEQN"), NetSelector("LAST"), batch.text);
        ASSERT_TRUE(Pump(ref, [&] { return delivered > before; }));
    }
    const std::string sequences = "9998|1\n9999|5\n5|1\n";
    EXPECT_EQ(TelemetryRowsWhen(*s_server,
                                "SELECT sequence, count(*) FROM telemetry_records WHERE record LIKE "
                                "'%/SEQN/LAST/%' GROUP BY sequence ORDER BY min(id)",
                                sequences),
              sequences);
    EXPECT_EQ(TelemetryRowsWhen(*s_server, "SELECT count(*) FROM telemetry_records WHERE record LIKE '%/SEQN/FILL/f'",
                                "9998\n"),
              "9998\n");
    // Anonymous: the key field is "ANON", the key text name:tag:number.
    const std::string expected =
        TelemetryPython("import hashlib\nprint(hashlib.sha256(b'racer:xxxx:7').hexdigest().upper())\n");
    EXPECT_NE(TelemetryRows(*s_server, "SELECT DISTINCT hex(key_hash) FROM telemetry_records WHERE record LIKE "
                                       "'%/SEQN/LAST/%'")
                  .find(expected),
              std::string::npos);
    TelemetryApiDestroy(ref);
}
} // namespace
