// The user's protection key file and a sealed remembered account as they are found on disk: the
// input is the key file's bytes (a length byte, then the bytes), then the sealed region the
// profile holds. A key file of the wrong size opens nothing; a sound key opens only what it sealed.
#include "fuzz/fuzz_harness.h"
#include "platform/data_protection.h"
#include "player/save/save_game_block.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A configuration folder of the harness's own, made once and removed at exit.
struct KeyFolder
{
    KeyFolder()
    {
        char pattern[] = "/tmp/dovfuzz-key-XXXXXX";
        DOV_FUZZ_CHECK(mkdtemp(pattern) != nullptr);
        root = pattern;
        DOV_FUZZ_CHECK(mkdir((root + "/dovgame").c_str(), 0700) == 0);
        file = root + "/dovgame/" + platform::kProtectionKeyFileName;
    }
    ~KeyFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string root;
    std::string file;
};

const KeyFolder& Folder()
{
    static const KeyFolder folder;
    return folder;
}

const std::string& KeyFile()
{
    return Folder().file;
}

// The harness's folder is the configuration folder while it runs; other harnesses keep theirs.
struct UseKeyFolder
{
    UseKeyFolder()
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had = old != nullptr;
        if (had)
            previous = old;
        setenv("XDG_CONFIG_HOME", Folder().root.c_str(), 1);
    }
    ~UseKeyFolder()
    {
        if (had)
            setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    bool had = false;
    std::string previous;
};

void Run(const uint8_t* data, size_t size)
{
    const UseKeyFolder use;
    dovfuzz::Input in(data, size);
    // Lengths near 32 matter most: the length byte counts from 24.
    const size_t keyLength = 24 + in.U8() % 24;
    size_t taken = 0;
    const uint8_t* key = in.Take(keyLength, &taken);
    FILE* file = std::fopen(KeyFile().c_str(), "wb");
    DOV_FUZZ_CHECK(file != nullptr);
    if (taken != 0)
        DOV_FUZZ_CHECK(std::fwrite(key, 1, taken, file) == taken);
    std::fclose(file);
    const bool soundKey = taken == platform::kProtectionKeyBytes;

    uint8_t region[1040] = {};
    const std::string rest = in.Rest();
    std::memcpy(region, rest.data(), rest.size() < sizeof region ? rest.size() : sizeof region);
    uint8_t plain[1040];
    uint32_t plainBytes = 7;
    const bool opened = platform::UnprotectRememberedToken(region, sizeof region, plain, sizeof plain, &plainBytes);
    if (!opened)
    {
        DOV_FUZZ_CHECK(plainBytes == 0);
        for (uint8_t b : plain)
            DOV_FUZZ_CHECK(b == 0);
    }
    DOV_FUZZ_CHECK(!opened || soundKey);
    DOV_FUZZ_CHECK(plainBytes <= sizeof region - platform::kProtectedOverhead);

    uint8_t account[1040];
    bool legacy = false;
    if (OpenSignInRegion(region, account, &legacy))
    {
        DOV_FUZZ_CHECK(std::memchr(account, 0, 1024) != nullptr);
        DOV_FUZZ_CHECK(legacy != platform::IsProtectedBlob(region, sizeof region));
        // What was taken seals and opens back to itself under a sound key.
        uint8_t again[1040];
        uint8_t back[1040];
        SealSignInRegion(account, again);
        if (soundKey && platform::IsProtectedBlob(again, sizeof again))
        {
            DOV_FUZZ_CHECK(OpenSignInRegion(again, back, &legacy) && !legacy);
            DOV_FUZZ_CHECK(std::memcmp(back, account, sizeof back) == 0);
        }
    }
    else
        for (uint8_t b : account)
            DOV_FUZZ_CHECK(b == 0);
}

std::vector<std::string> Seeds()
{
    const UseKeyFolder use;
    std::vector<std::string> seeds;
    std::string key(1, char(32 - 24));
    key += std::string(32, '\x5A');
    // A region sealed under that key.
    FILE* file = std::fopen(KeyFile().c_str(), "wb");
    std::fwrite(key.data() + 1, 1, 32, file);
    std::fclose(file);
    uint8_t block[1040] = {};
    std::memcpy(block, "seed-token", 10);
    block[1032] = 9;
    uint8_t region[1040];
    SealSignInRegion(block, region);
    seeds.push_back(key + std::string(reinterpret_cast<const char*>(region), sizeof region));
    // The same under a short key file, and a readable block of an earlier version.
    seeds.push_back(std::string(1, char(31 - 24)) + std::string(31, '\x5A') +
                    std::string(reinterpret_cast<const char*>(region), sizeof region));
    seeds.push_back(key + "legacy-token" + std::string(1040 - 12, '\0'));
    seeds.push_back(key + "DVP1\x10");
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(protection_key, Run, Seeds)
