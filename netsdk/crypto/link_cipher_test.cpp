// The link cipher's tickets against the telemetry server's own implementation (Python's hashlib
// and an ARC4 of its own), its time window, and protected packets between two ends.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "netsdk/crypto/link_cipher.h"
#include "netsdk/proto/tls_test_server.h"

namespace
{
// A fixed secret, the same in each test that needs one: byte 0 is 11, byte 1 is 48, byte 7 is 270
// - 256 = 14. As 37 is odd, no two of the 32 bytes are equal, so bytes copied to the wrong place
// show up.
std::array<uint8_t, 32> Secret()
{
    std::array<uint8_t, 32> secret{};
    for (size_t i = 0; i < secret.size(); ++i)
        secret[i] = uint8_t(i * 37 + 11);
    return secret;
}

// Runs a script in python3 and returns what it printed. The script stands in single quotes on the
// shell's command line, so it must not contain one; the callers use double quotes inside it.
std::string RunPython(const std::string& script)
{
    const std::string command = "python3 -c '" + script + "'";
    std::string out;
    // When no pipe opens, the result stays empty and the caller's comparison with a hex text
    // fails.
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char chunk[256];
        size_t got = 0;
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            out.append(chunk, got);
        pclose(pipe);
    }
    // print ends its output with a newline, which would spoil the comparison.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Lets the server's telemetry module make a ticket from the same inputs and returns it as hex. Its
// directory goes to the front of the module path, so its telemetry is found before another module
// of that name. The name is pasted between double quotes and must hold neither a quote nor a
// backslash.
std::string ServerTicket(const std::array<uint8_t, 32>& secret, uint32_t time, const std::string& name)
{
    return RunPython("import sys; sys.path.insert(0, \"" + std::string(DOV_ONLINE_SERVER_DIR) +
                     "\"); import telemetry; print(telemetry.make_ticket(bytes.fromhex(\"" +
                     HexOf(secret.data(), secret.size()) + "\"), " + std::to_string(time) + ", \"" + name +
                     "\").hex())");
}

std::string Md5Hex(const std::string& text)
{
    return RunPython("import hashlib; print(hashlib.md5(b\"" + text + "\").hexdigest())");
}

// Compares the whole ticket with the server's first, then the three hashes on their own, so a
// failure shows whether the hashed texts or the enciphered block differ.
TEST(LinkCipher, TicketMatchesTheServersAndHashesTheFramedTexts)
{
    const auto secret = Secret();
    uint8_t ticket[kLinkCipherTicketBytes];
    LinkCipherCreateTicket(ticket, secret.data(), 1700000123u, "race-7");
    EXPECT_EQ(HexOf(ticket, sizeof ticket), ServerTicket(secret, 1700000123u, "race-7"));
    // The keys and the IV are MD5 of word-name-word, hashed without the terminator.
    EXPECT_EQ(HexOf(ticket, 16), Md5Hex("lsnd-race-7-lsnd"));
    EXPECT_EQ(HexOf(ticket + 16, 16), Md5Hex("lrcv-race-7-lrcv"));
    EXPECT_EQ(HexOf(ticket + 32, 16), Md5Hex("iv-race-7-iv"));

    uint8_t keys[kLinkCipherKeyBytes];
    uint8_t wire[kLinkCipherWireTicketBytes];
    EXPECT_EQ(LinkCipherExportTicket(ticket, keys, wire), 1);
    EXPECT_EQ(std::memcmp(keys, ticket, sizeof keys), 0);
    EXPECT_EQ(std::memcmp(wire, ticket + 32, sizeof wire), 0);
    // With both targets null nothing is copied, and the answer is still 1.
    EXPECT_EQ(LinkCipherExportTicket(ticket, nullptr, nullptr), 1);
}

TEST(LinkCipher, TicketAgeWindow)
{
    const auto secret = Secret();
    const uint32_t made = 1800000000u;
    uint8_t ticket[kLinkCipherTicketBytes];
    LinkCipherCreateTicket(ticket, secret.data(), made, "window");
    struct Case
    {
        uint32_t now;
        int32_t result;
    };
    // The edges of the window: an age of 3600 seconds passes and 3601 does not, and a ticket made
    // one second ahead of now is refused.
    const Case cases[] = {{made, 1}, {made + 3600, 1}, {made + 3601, -1}, {made - 1, -1}, {made + 100000, -1}};
    for (const Case& c : cases)
    {
        // Each case needs a fresh state. A refusal leaves the state alone, so a shared one would
        // still be enabled from an accepted case before it.
        LinkCipherState state;
        EXPECT_EQ(LinkCipherAcceptTicket(&state, ticket + 32, secret.data(), c.now), c.result) << c.now;
        EXPECT_EQ(state.enabled, c.result == 1 ? 1u : 0u) << c.now;
    }
    // Another secret deciphers another time: refused.
    auto other = secret;
    other[5] ^= 0x40;
    LinkCipherState state;
    EXPECT_EQ(LinkCipherAcceptTicket(&state, ticket + 32, other.data(), made), -1);
    EXPECT_EQ(LinkCipherAcceptTicket(&state, nullptr, secret.data(), made), 0);
    EXPECT_EQ(state.enabled, 0u);
}

// The ticket's maker sends with keys 0-15 and the acceptor reads with block 0-15; and back.
TEST(LinkCipher, PacketsTravelBothWaysAndChecksCatchChanges)
{
    const auto secret = Secret();
    uint8_t ticket[kLinkCipherTicketBytes];
    LinkCipherCreateTicket(ticket, secret.data(), 5000, "both");
    LinkCipherState client;
    LinkCipherState server;
    // The keys are the first 32 bytes of the ticket, so the ticket itself can be passed as the key
    // array.
    ASSERT_EQ(LinkCipherInit(&client, ticket), 1);
    ASSERT_EQ(LinkCipherAcceptTicket(&server, ticket + 32, secret.data(), 5010), 1);

    // Three rounds on the same two states, because each stream runs on from packet to packet: an
    // end that falls out of step fails in a later round even if the first one worked.
    for (int round = 0; round < 3; ++round)
    {
        for (int direction = 0; direction < 2; ++direction)
        {
            LinkCipherState& from = direction == 0 ? client : server;
            LinkCipherState& to = direction == 0 ? server : client;
            const std::string text = "lap " + std::to_string(round) + (direction == 0 ? " up" : " down");
            // "lap 0 up" has 8 characters and makes a packet of 16 bytes.
            const int32_t size = LinkCipherPacketSize(&from, int32_t(text.size()));
            ASSERT_EQ(size, int32_t(text.size()) + 8);
            std::vector<uint8_t> packet(static_cast<size_t>(size));
            std::memcpy(packet.data(), text.data(), text.size());
            ASSERT_EQ(LinkCipherSign(&from, packet.data(), size), 0);
            LinkCipherEncrypt(&from, packet.data(), size);
            EXPECT_NE(std::memcmp(packet.data(), text.data(), text.size()), 0);
            // Deciphering also confirms the receiving end; without that the two checks below would
            // answer 0 and the full size.
            LinkCipherDecrypt(&to, packet.data(), size);
            EXPECT_EQ(LinkCipherVerify(&to, packet.data(), size), 0);
            EXPECT_EQ(LinkCipherPayloadSize(&to, size), int32_t(text.size()));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet.data()), text.size()), text);
            // The change is made in the deciphered copy, so it tries the check alone and leaves
            // both streams in step for the next round.
            packet[1] ^= 1;
            EXPECT_EQ(LinkCipherVerify(&to, packet.data(), size), -2);
        }
    }
    uint8_t tiny[7] = {};
    // This relies on the rounds above having confirmed the client; an unconfirmed state would
    // answer 0 here.
    EXPECT_EQ(LinkCipherVerify(&client, tiny, 7), -1);
    EXPECT_EQ(LinkCipherSign(&client, tiny, 7), -1);
    EXPECT_EQ(LinkCipherIsConfirmed(&client), 1);
}

// Looks at two states in turn: one with keys that has deciphered nothing yet, and one without
// keys.
TEST(LinkCipher, BeforeTheFirstDecipherAndWithoutKeysNothingChanges)
{
    uint8_t keys[kLinkCipherKeyBytes];
    for (int i = 0; i < kLinkCipherKeyBytes; ++i)
        keys[i] = uint8_t(i * 3 + 1);
    LinkCipherState state;
    ASSERT_EQ(LinkCipherInit(&state, keys), 1);
    uint8_t garbage[20];
    std::memset(garbage, 0x5A, sizeof garbage);
    EXPECT_EQ(LinkCipherIsConfirmed(&state), 0);
    EXPECT_EQ(LinkCipherVerify(&state, garbage, 20), 0);
    // Three bytes are too few for a check, but the unconfirmed state is noticed first.
    EXPECT_EQ(LinkCipherVerify(&state, garbage, 3), 0);
    EXPECT_EQ(LinkCipherPayloadSize(&state, 20), 20);

    LinkCipherState off;
    EXPECT_EQ(LinkCipherInit(&off, nullptr), 0);
    uint8_t data[12];
    std::memset(data, 0x33, sizeof data);
    // Without keys all three calls return before they touch the data, so the last 8 bytes, where a
    // check would go, must stay 0x33 as well.
    LinkCipherSign(&off, data, 12);
    LinkCipherEncrypt(&off, data, 12);
    LinkCipherDecrypt(&off, data, 12);
    for (uint8_t b : data)
        EXPECT_EQ(b, 0x33);
    EXPECT_EQ(LinkCipherPacketSize(&off, 12), 12);
    EXPECT_EQ(LinkCipherPayloadSize(&off, 12), 12);
    EXPECT_EQ(LinkCipherVerify(&off, data, 12), 0);
    EXPECT_EQ(LinkCipherIsConfirmed(&off), 0);
}

TEST(LinkCipher, BuildKeyAndFoldSecret)
{
    const auto secret = Secret();
    uint8_t iv[16];
    for (int i = 0; i < 16; ++i)
        iv[i] = uint8_t(0xA0 + i);
    uint8_t key[80];
    EXPECT_EQ(LinkCipherBuildKey(key, secret.data(), iv), 80);
    EXPECT_EQ(std::memcmp(key, secret.data(), 32), 0);
    EXPECT_EQ(std::memcmp(key + 32, iv, 16), 0);
    EXPECT_EQ(std::memcmp(key + 48, secret.data(), 32), 0);

    uint8_t folded[32] = {};
    const uint8_t three[3] = {1, 2, 4};
    // Folding into zeros leaves the data itself, repeated: byte 31 becomes three[31 % 3], which is
    // 2.
    LinkCipherFoldSecret(folded, three, 3);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(folded[i], three[i % 3]) << i;
    // XOR with the same bytes a second time cancels the first.
    LinkCipherFoldSecret(folded, three, 3);
    for (uint8_t b : folded)
        EXPECT_EQ(b, 0);
    uint8_t long_data[40];
    for (int i = 0; i < 40; ++i)
        long_data[i] = uint8_t(200 - i);
    // Forty bytes take the replacing path: the first 32 become the secret whatever it held, and
    // the last 8 are ignored.
    LinkCipherFoldSecret(folded, long_data, 40);
    EXPECT_EQ(std::memcmp(folded, long_data, 32), 0);
}
} // namespace
