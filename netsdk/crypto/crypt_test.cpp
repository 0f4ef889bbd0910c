// The SDK's primitives against the openssl command's own answers, and MD2 against RFC 1319.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netsdk/crypto/crypt_arc4.h"
#include "netsdk/crypto/crypt_hash.h"
#include "netsdk/crypto/crypt_rsa.h"
#include "netsdk/proto/tls_test_server.h"
#include "platform/secure_random.h"

namespace
{
std::string Hex(const uint8_t* bytes, size_t size)
{
    return HexOf(bytes, size);
}

// Two digits make a byte. Testing k + 1 keeps empty text from underflowing and drops an odd last
// digit; a pair that doesn't start with a hex digit makes std::stoi throw.
std::vector<uint8_t> FromHex(const std::string& text)
{
    std::vector<uint8_t> out;
    for (size_t k = 0; k + 1 < text.size(); k += 2)
        out.push_back(uint8_t(std::stoi(text.substr(k, 2), nullptr, 16)));
    return out;
}

// Bytes without a pattern a block boundary could hide behind.
std::string Message(size_t size)
{
    std::string out;
    // Seeded from the size alone, so a given size yields the same bytes on every run and a failure
    // can be repeated.
    uint32_t x = 0x2545F491u ^ uint32_t(size);
    for (size_t k = 0; k < size; ++k)
    {
        x = x * 1103515245u + 12345u;
        // Takes bits 19 to 26, because the low bits of such a generator repeat after short
        // periods.
        out += char(x >> 19);
    }
    return out;
}

// The first word of `openssl dgst -r`.
std::string OpensslDigest(const TestCertificates& tools, const std::string& algorithm, const std::string& data)
{
    const std::string out = tools.Output("openssl dgst -" + algorithm + " -r input.bin", data);
    // Without a space find gives npos and the whole output is returned, so a failed command shows
    // up as a mismatch in the comparison.
    return out.substr(0, out.find(' '));
}

// Sizes around the padding's edges: 55 is the longest message whose 0x80 and 8 length bytes fit in
// one 64-byte block, 56 the first to need a second, and 119 (64 + 55) the longest to fit in two. 0
// and 128 leave the buffer empty before padding.
const size_t kSizes[] = {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 128, 1000, 4099};
} // namespace

TEST(CryptHash, Sha1AndMd5AgreeWithOpensslInAnyPieces)
{
    TestCertificates tools;
    for (size_t size : kSizes)
    {
        const std::string data = Message(size);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
        // Fed in uneven pieces, so the block buffer fills across calls.
        CryptSha1T sha;
        CryptMD5T md5;
        CryptSha1Init(&sha);
        CryptMD5Init(&md5);
        // Pieces run 1, 4, 13, 40, 50, 9 and so on, at most 71 bytes. The fifth goes from offset
        // 58 to 108 and so crosses the block edge at 64. at must advance by the old piece before
        // piece changes. Size 0 makes no Update call at all.
        for (size_t at = 0, piece = 1; at < size; at += piece, piece = piece * 3 % 71 + 1)
        {
            const size_t n = piece < size - at ? piece : size - at;
            CryptSha1Update(&sha, bytes + at, int32_t(n));
            CryptMD5Update(&md5, bytes + at, int32_t(n));
        }
        uint8_t shaOut[20];
        CryptSha1Final(&sha, shaOut, sizeof shaOut);
        // 33 bytes is the smallest output that selects the hex form, whose closing zero lets the
        // buffer be read as a C string below.
        char md5Out[33];
        CryptMD5Final(&md5, md5Out, sizeof md5Out);
        EXPECT_EQ(Hex(shaOut, 20), OpensslDigest(tools, "sha1", data)) << size;
        EXPECT_EQ(std::string(md5Out), OpensslDigest(tools, "md5", data)) << size;
    }
}

TEST(CryptHash, FinalWritesOnlyWhatItsOutputAsksFor)
{
    // MD5 of "abc": hex text with a terminator into 33 bytes or more, raw bytes below that.
    const char* kAbcMd5 = "900150983cd24fb0d6963f7d28e17f72";
    // 33 and 32 stand on either side of the switch from hex to raw: 32 has no room for the
    // terminator and gets 16 raw bytes. 40 shows that a larger buffer gets no more than 33, and 5
    // that the raw form is cut short.
    struct Case
    {
        int32_t length;
        std::string expected; // as written, the rest stays 0xEE
    } cases[] = {
        {40, std::string(kAbcMd5) + '\0'},
        {33, std::string(kAbcMd5) + '\0'},
        {32, std::string(reinterpret_cast<const char*>(FromHex(kAbcMd5).data()), 16)},
        {16, std::string(reinterpret_cast<const char*>(FromHex(kAbcMd5).data()), 16)},
        {5, std::string(reinterpret_cast<const char*>(FromHex(kAbcMd5).data()), 5)},
    };
    for (const Case& c : cases)
    {
        CryptMD5T md5;
        CryptMD5Init(&md5);
        CryptMD5Update(&md5, "abc", -1); // zero-terminated text
        uint8_t out[48];
        std::memset(out, 0xEE, sizeof out);
        CryptMD5Final(&md5, out, c.length);
        // Compared by size, not as C strings, so the terminator in the hex cases is checked too.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), c.expected.size()), c.expected) << c.length;
        // The first byte past the expected output must keep its fill value. The largest index used
        // is 33, inside the 48-byte buffer.
        EXPECT_EQ(out[c.expected.size()], 0xEE) << c.length;
    }

    CryptSha1T sha;
    CryptSha1Init(&sha);
    CryptSha1Update(&sha, reinterpret_cast<const uint8_t*>("abc"), 3);
    uint8_t out[32];
    std::memset(out, 0xEE, sizeof out);
    CryptSha1Final(&sha, out, sizeof out);
    EXPECT_EQ(Hex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // The digest ends at byte 20 although 32 were offered, so the last 12 bytes must be untouched.
    for (int k = 20; k < 32; ++k)
        EXPECT_EQ(out[k], 0xEE) << k;
}

TEST(CryptHash, Md2GivesTheRfcVectors)
{
    // RFC 1319, appendix A.5.
    const struct
    {
        const char* text;
        const char* digest;
    } vectors[] = {
        {"", "8350e5a3e24c153df2275c9f80692773"},
        {"a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
        {"abc", "da853b0d3f88d99b30283a69e6ded6bb"},
        {"message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
        {"abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "da33def2a42df13975352846c30338cd"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "d5976f79d83d3a0dc9806c3c66f3efd8"},
    };
    for (const auto& v : vectors)
    {
        CryptMD2T md2;
        CryptMD2Init(&md2);
        // The -1 makes Update measure the text itself; the second run below passes explicit
        // lengths and must reach the same digest.
        CryptMD2Update(&md2, v.text, -1);
        uint8_t out[16];
        CryptMD2Final(&md2, out, sizeof out);
        EXPECT_EQ(Hex(out, 16), v.digest) << v.text;
        // In two pieces, split inside the first block.
        const size_t length = std::strlen(v.text);
        // Final clears only the waiting count, so the state and checksum of the first run have to
        // be reset here.
        CryptMD2Init(&md2);
        CryptMD2Update(&md2, v.text, int32_t(length / 3));
        // The second call continues from the bytes left waiting. "abc" splits as 1 + 2; the
        // 80-digit text splits as 26 + 54, so its first call hashes one block and leaves 10 bytes
        // waiting.
        CryptMD2Update(&md2, v.text + length / 3, int32_t(length - length / 3));
        CryptMD2Final(&md2, out, sizeof out);
        EXPECT_EQ(Hex(out, 16), v.digest) << v.text;
    }
    // A short output gets nothing, and the state is left for a proper one.
    CryptMD2T md2;
    CryptMD2Init(&md2);
    CryptMD2Update(&md2, "abc", 3);
    // One byte less than the digest, the longest output that is still refused.
    uint8_t small[15];
    std::memset(small, 0xEE, sizeof small);
    CryptMD2Final(&md2, small, sizeof small);
    EXPECT_EQ(Hex(small, 15), std::string(30, 'e'));
    // Final returned before padding, so the three message bytes still wait and the same state can
    // be finished properly below.
    EXPECT_EQ(md2.waiting, 3u);
    uint8_t out[16];
    CryptMD2Final(&md2, out, sizeof out);
    EXPECT_EQ(Hex(out, 16), "da853b0d3f88d99b30283a69e6ded6bb");
    EXPECT_EQ(md2.waiting, 0u);
}

TEST(CryptArc4, KeyStreamAgreesWithOpenssl)
{
    TestCertificates tools;
    const std::vector<uint8_t> key = FromHex("0123456789abcdeffedcba9876543210");
    const std::string plain = Message(777);
    const std::string theirs = tools.Output(
        "openssl enc -rc4 -K 0123456789abcdeffedcba9876543210 -nosalt -provider legacy -provider default -in input.bin",
        plain);
    ASSERT_EQ(theirs.size(), plain.size());
    // Pass counts of 0 and -1 must give the same stream as a single pass, which is the schedule
    // openssl runs.
    for (int32_t passes : {0, 1, -1})
    {
        CryptArc4T arc4;
        CryptArc4Init(&arc4, key.data(), int32_t(key.size()), passes);
        std::string ours = plain;
        // In two pieces: the indices carry on.
        CryptArc4Apply(&arc4, reinterpret_cast<uint8_t*>(ours.data()), 100);
        CryptArc4Apply(&arc4, reinterpret_cast<uint8_t*>(ours.data()) + 100, int32_t(ours.size()) - 100);
        EXPECT_EQ(ours, theirs) << passes;
    }
    // Advance skips exactly the key stream it is told to.
    CryptArc4T arc4;
    CryptArc4Init(&arc4, key.data(), int32_t(key.size()), 1);
    CryptArc4Advance(&arc4, 300);
    // The key stream doesn't depend on the data, so after skipping 300 bytes the text from offset
    // 300 must encrypt to the same bytes as it does within the whole message.
    std::string tail = plain.substr(300);
    CryptArc4Apply(&arc4, reinterpret_cast<uint8_t*>(tail.data()), int32_t(tail.size()));
    EXPECT_EQ(tail, theirs.substr(300));
}

// The openssl command runs the key schedule once, so the two-pass form is checked against a small
// script. The script sets j to zero before the first pass only, and sets both indices to zero
// before producing output.
TEST(CryptArc4, TwoPassesRunTheScheduleAgainOverTheSamePermutation)
{
    TestCertificates tools;
    // An independent schedule in Python: two passes with j carried over, then 16 key bytes.
    const std::string script =
        "k=bytes(range(1,17));S=list(range(256));j=0\n"
        "for p in range(2):\n"
        "  for i in range(256):\n"
        "    j=(j+S[i]+k[i%16])%256;S[i],S[j]=S[j],S[i]\n"
        "i=j=0;o=[]\n"
        "for n in range(16):\n"
        "  i=(i+1)%256;j=(j+S[i])%256;S[i],S[j]=S[j],S[i];o.append(S[(S[i]+S[j])%256])\n"
        "print(bytes(o).hex())\n";
    const std::string expected = tools.Output("python3 input.bin", script);
    // 16 bytes as 32 hex digits plus the newline from print. Asserted first, so a missing or
    // failing interpreter is reported here and not as a wrong key stream.
    ASSERT_EQ(expected.size(), 33u);
    uint8_t key[16];
    for (int k = 0; k < 16; ++k)
        key[k] = uint8_t(k + 1);
    CryptArc4T arc4;
    CryptArc4Init(&arc4, key, 16, 2);
    EXPECT_EQ(arc4.i, 0);
    EXPECT_EQ(arc4.j, 0);
    // Applying the cipher to zero bytes leaves the bare key stream in the buffer.
    uint8_t stream[16] = {};
    CryptArc4Apply(&arc4, stream, 16);
    EXPECT_EQ(Hex(stream, 16) + "\n", expected);

    // No key: the identity permutation.
    for (int32_t length : {0, -5})
    {
        // The same object is set up again after use, so Init must also rebuild the permutation
        // that the earlier stream has shuffled.
        CryptArc4Init(&arc4, key, length, 1);
        for (int k = 0; k < 256; ++k)
            ASSERT_EQ(arc4.state[k], k) << length;
    }
}

namespace
{
struct RsaKey
{
    std::vector<uint8_t> modulus;
    std::vector<uint8_t> exponent;
};

// A key made by openssl genpkey, and its modulus as openssl prints it.
RsaKey MakeKey(const TestCertificates& tools, const std::string& name, int bits, uint32_t exponent)
{
    RsaKey key;
    if (!tools.Run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits) +
                   " -pkeyopt rsa_keygen_pubexp:" + std::to_string(exponent) + " -out " + name))
        return key;
    std::string text = tools.Output("openssl rsa -in " + name + " -noout -modulus");
    // Keeps what follows the equals sign. Without one, npos + 1 wraps to 0 and the text stays
    // whole.
    text = text.substr(text.find('=') + 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    key.modulus = FromHex(text);
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        // Skips leading zero bytes but keeps inner ones, since the shifted value still holds the
        // higher bits: 65537 becomes 01 00 01, and 3 becomes the single byte 03.
        if ((exponent >> shift) != 0)
            key.exponent.push_back(uint8_t(exponent >> shift));
    }
    return key;
}
} // namespace

TEST(CryptRsa, RawEncryptionAgreesWithOpensslForEveryExponentPath)
{
    TestCertificates tools;
    // 3, 17 and 65537 take the fixed squaring counts, while 65539 goes through the general bit
    // loop. 1000 and 1032 bits are 125 and 129 bytes, odd lengths at which the top 16-bit limb
    // holds a single byte.
    const struct
    {
        int bits;
        uint32_t exponent;
    } keys[] = {{1024, 3}, {1000, 65537}, {1024, 17}, {1032, 65539}, {2048, 65537}};
    for (const auto& k : keys)
    {
        const std::string name = "k" + std::to_string(k.bits) + "-" + std::to_string(k.exponent) + ".pem";
        const RsaKey key = MakeKey(tools, name, k.bits, k.exponent);
        ASSERT_EQ(key.modulus.size(), size_t(k.bits / 8)) << name;
        // An input below the modulus: its top byte is zero.
        std::string input = Message(key.modulus.size());
        // The modulus has its full bit length and so a non-zero top byte; a zero here keeps the
        // input below it, as both sides require with no padding.
        input[0] = 0;
        ASSERT_TRUE(tools.Run("openssl rsa -in " + name + " -pubout -out pub-" + name));
        const std::string expected = tools.Output(
            "openssl pkeyutl -encrypt -pubin -inkey pub-" + name + " -pkeyopt rsa_padding_mode:none -in input.bin",
            input);
        ASSERT_EQ(expected.size(), key.modulus.size()) << name;
        CryptRSAState rsa;
        CryptRSAInit(&rsa, key.modulus.data(), int32_t(key.modulus.size()), key.exponent.data(),
                     int32_t(key.exponent.size()));
        std::memcpy(rsa.block, input.data(), input.size());
        // A guard just past the modulus length, to show that the result isn't written beyond it.
        rsa.block[input.size()] = 0xEE;
        CryptRSAEncrypt(&rsa);
        EXPECT_EQ(Hex(rsa.block, input.size()), Hex(reinterpret_cast<const uint8_t*>(expected.data()), expected.size()))
            << name;
        EXPECT_EQ(rsa.block[input.size()], 0xEE) << "modulus length bytes only: " << name;
        if (k.exponent == 65537)
        {
            // The same exponent in four bytes.
            const uint8_t four[4] = {0x00, 0x01, 0x00, 0x01};
            CryptRSAInit(&rsa, key.modulus.data(), int32_t(key.modulus.size()), four, 4);
            // Encryption works in place and has replaced the input with the result, so the input
            // is copied in again.
            std::memcpy(rsa.block, input.data(), input.size());
            CryptRSAEncrypt(&rsa);
            EXPECT_EQ(std::memcmp(rsa.block, expected.data(), expected.size()), 0) << name;
        }
    }
}

TEST(CryptRsa, AnEmptyExponentGivesOne)
{
    const uint8_t modulus[4] = {0xC1, 0x02, 0x03, 0x05};
    CryptRSAState rsa;
    // The exponent pointer is valid but its length is 0, so no exponent byte is stored. Encrypt
    // then leaves its result at the starting value of one, whatever the input block holds.
    CryptRSAInit(&rsa, modulus, 4, modulus, 0);
    const uint8_t input[4] = {0x12, 0x34, 0x56, 0x78};
    CryptRSAInitSignature(&rsa, input, 4);
    CryptRSAEncrypt(&rsa);
    EXPECT_EQ(Hex(rsa.block, 4), "00000001");
}

namespace
{
// Every other random byte zero, so the padding's redraw is seen.
bool ZeroHeavySource(uint8_t* buffer, size_t size, void* user)
{
    uint32_t& counter = *static_cast<uint32_t*>(user);
    for (size_t k = 0; k < size; ++k)
        buffer[k] = (counter++ % 2) ? uint8_t(counter * 37) : 0;
    return true;
}
} // namespace

TEST(CryptRsa, TheMasterBlockDecryptsWithOpensslToTheSecret)
{
    TestCertificates tools;
    const RsaKey key = MakeKey(tools, "master.pem", 2048, 65537);
    ASSERT_EQ(key.modulus.size(), 256u);
    std::string secret = Message(48);
    // The zero inside the secret must survive: unpadding ends at the first zero after the padding,
    // and later ones belong to the secret.
    secret[0] = 3, secret[1] = 0;
    uint32_t counter = 0;
    for (bool injected : {false, true})
    {
        if (injected)
            SecureRandomSetSource(ZeroHeavySource, &counter);
        CryptRSAState rsa;
        CryptRSAInit(&rsa, key.modulus.data(), 256, key.exponent.data(), int32_t(key.exponent.size()));
        ASSERT_EQ(CryptRSAInitMaster(&rsa, reinterpret_cast<const uint8_t*>(secret.data()), 48), 0);
        EXPECT_EQ(rsa.block[0], 0x00);
        EXPECT_EQ(rsa.block[1], 0x02);
        // With a 48-byte secret in 256 bytes the 205 padding bytes fill 2 to 206, the separator
        // stands at 207 and the secret starts at 208. A zero in the padding would end it early and
        // shift the secret.
        for (int k = 2; k < 256 - 49; ++k)
            ASSERT_NE(rsa.block[k], 0) << k;
        EXPECT_EQ(rsa.block[256 - 49], 0x00);
        EXPECT_EQ(std::memcmp(rsa.block + 256 - 48, secret.data(), 48), 0);
        CryptRSAEncrypt(&rsa);
        const std::string wrapped(reinterpret_cast<char*>(rsa.block), 256);
        EXPECT_EQ(tools.Output("openssl pkeyutl -decrypt -inkey master.pem -pkeyopt rsa_padding_mode:pkcs1 -in input.bin",
                               wrapped),
                  secret)
            << injected;
    }
    // The source is global and holds a pointer to the local counter, so it is taken out before the
    // counter goes away.
    SecureRandomSetSource(nullptr, nullptr);
    // Shows that the injected source was really called; otherwise the second pass would prove
    // nothing about redrawing.
    EXPECT_GT(counter, 0u);
}

TEST(CryptRsa, TheMasterBlockNeedsRoomForTheSecretAndAtLeast128Bytes)
{
    // Only the length of the modulus matters here, as nothing is encrypted with it.
    const std::vector<uint8_t> modulus(200, 0xC3);
    const uint8_t exponent[3] = {1, 0, 1};
    const std::string secret = Message(190);
    // 125 and 127 have ample room for 48 bytes and fail only on the 128-byte minimum. The others
    // test the 11-byte frame: 128 - 11 = 117 fits and 118 doesn't; 200 - 11 = 189 fits and 190
    // doesn't.
    const struct
    {
        int32_t modulusLength;
        int32_t secretLength;
        int32_t result;
    } cases[] = {{125, 48, -1}, {127, 48, -1}, {128, 48, 0}, {128, 117, 0}, {128, 118, -1}, {200, 190, -1},
                 {200, 189, 0}};
    for (const auto& c : cases)
    {
        CryptRSAState rsa;
        CryptRSAInit(&rsa, modulus.data(), c.modulusLength, exponent, 3);
        rsa.block[0] = 0xEE;
        EXPECT_EQ(CryptRSAInitMaster(&rsa, reinterpret_cast<const uint8_t*>(secret.data()), c.secretLength), c.result)
            << c.modulusLength << " " << c.secretLength;
        // On refusal the marker set above must still be there, so the checks have to come before
        // the first write to the block.
        EXPECT_EQ(rsa.block[0], c.result == 0 ? 0x00 : 0xEE);
    }
}
