#include "platform/data_protection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/scoped_temp_folder.h"

namespace
{
namespace fs = std::filesystem;

class DataProtectionTest : public ::testing::Test
{
protected:
    std::string KeyFile() const { return home.Path() + "/dovgame/protection.key"; }

    std::vector<uint8_t> Seal(const std::string& text)
    {
        std::vector<uint8_t> out(text.size() + platform::kProtectedOverhead + 8, 0xEE);
        uint32_t written = 0;
        EXPECT_TRUE(platform::ProtectRememberedToken(reinterpret_cast<const uint8_t*>(text.data()),
                                                     uint32_t(text.size()), out.data(), uint32_t(out.size()),
                                                     &written));
        EXPECT_EQ(written, text.size() + 34u);
        out.resize(written);
        return out;
    }

    std::string Open(const std::vector<uint8_t>& sealed, bool* ok)
    {
        std::vector<uint8_t> out(1100, 0x55);
        uint32_t length = 99;
        *ok = platform::UnprotectRememberedToken(sealed.data(), uint32_t(sealed.size()), out.data(),
                                                 uint32_t(out.size()), &length);
        if (!*ok)
        {
            EXPECT_EQ(length, 0u);
            for (uint8_t b : out)
                EXPECT_EQ(b, 0) << "a failed open leaves nothing behind";
            return {};
        }
        return std::string(reinterpret_cast<const char*>(out.data()), length);
    }

    platform::ScopedTempFolder home;
    platform::ScopedEnvironment environment{"XDG_CONFIG_HOME", home.Path().c_str()};
    const std::string token = "tok:9f2c81d0-user-remember-me-0123456789abcdef";
};

TEST_F(DataProtectionTest, SealsUnderAKeyOnlyTheUserReadsAndOpensBack)
{
    EXPECT_FALSE(fs::exists(KeyFile()));
    const std::vector<uint8_t> sealed = Seal(token);
    struct stat info{};
    ASSERT_EQ(stat(KeyFile().c_str(), &info), 0) << "made on first use";
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    ASSERT_GE(sealed.size(), 6u);
    EXPECT_EQ(std::string(sealed.begin(), sealed.begin() + 4), "DVP1");
    EXPECT_EQ(sealed[4] | sealed[5] << 8, int(token.size()));
    EXPECT_EQ(std::search(sealed.begin(), sealed.end(), token.begin() + 4, token.begin() + 12), sealed.end())
        << "the token is never readable";
    bool ok = false;
    EXPECT_EQ(Open(sealed, &ok), token);
    EXPECT_TRUE(ok);
    // A second seal uses the same key but a fresh nonce.
    const std::vector<uint8_t> again = Seal(token);
    EXPECT_NE(again, sealed);
    EXPECT_EQ(Open(again, &ok), token);
}

TEST_F(DataProtectionTest, AnyChangedByteOrCutOpensToNothing)
{
    const std::vector<uint8_t> sealed = Seal(token);
    // Length, nonce, ciphertext and tag: every part is covered.
    for (size_t at : {size_t(4), size_t(6), size_t(17), size_t(18), size_t(30), sealed.size() - 16, sealed.size() - 1})
    {
        std::vector<uint8_t> changed = sealed;
        changed[at] ^= 0x01;
        bool ok = true;
        Open(changed, &ok);
        EXPECT_FALSE(ok) << "byte " << at;
    }
    for (size_t cut : {size_t(0), size_t(3), size_t(20), sealed.size() - 1})
    {
        bool ok = true;
        Open(std::vector<uint8_t>(sealed.begin(), sealed.begin() + long(cut)), &ok);
        EXPECT_FALSE(ok) << "cut to " << cut;
    }
    std::vector<uint8_t> longer = sealed;
    longer.resize(sealed.size() + 40, 0);
    bool ok = false;
    EXPECT_EQ(Open(longer, &ok), token) << "zero fill after the sealed form is ignored";
}

TEST_F(DataProtectionTest, AnotherUsersKeyOrNoKeyOpensToNothing)
{
    const std::vector<uint8_t> sealed = Seal(token);
    fs::remove(KeyFile());
    bool ok = true;
    Open(sealed, &ok);
    EXPECT_FALSE(ok) << "no key: nothing, and no key is made by opening";
    EXPECT_FALSE(fs::exists(KeyFile()));
    Seal("other");
    Open(sealed, &ok);
    EXPECT_FALSE(ok) << "a new key does not open the old seal";
}

TEST_F(DataProtectionTest, LongSecretsCarryTheirWholeLength)
{
    // The length field's high byte matters once a secret passes 255 bytes.
    const std::string longToken = token + std::string(700, 'x') + "end";
    const std::vector<uint8_t> sealed = Seal(longToken);
    EXPECT_EQ(sealed[4] | sealed[5] << 8, int(longToken.size()));
    EXPECT_EQ(sealed[5], uint8_t(longToken.size() >> 8));
    bool ok = false;
    EXPECT_EQ(Open(sealed, &ok), longToken);
    EXPECT_TRUE(ok);
}

TEST_F(DataProtectionTest, RefusesWhatDoesNotFit)
{
    const uint8_t plain[10] = {1, 2, 3};
    uint8_t out[64];
    std::memset(out, 0xAB, sizeof out);
    uint32_t written = 7;
    EXPECT_FALSE(platform::ProtectRememberedToken(plain, 10, out, 43, &written)) << "44 bytes needed";
    EXPECT_EQ(written, 7u);
    EXPECT_EQ(out[0], 0xAB) << "nothing written";
    EXPECT_TRUE(platform::ProtectRememberedToken(plain, 10, out, 44, &written));
    EXPECT_EQ(written, 44u);
    uint8_t opened[9];
    uint32_t length = 0;
    EXPECT_FALSE(platform::UnprotectRememberedToken(out, 44, opened, sizeof opened, &length))
        << "ten bytes do not fit nine";
    uint8_t room[10];
    EXPECT_TRUE(platform::UnprotectRememberedToken(out, 44, room, sizeof room, &length));
    EXPECT_EQ(std::memcmp(room, plain, 10), 0);
}
} // namespace
