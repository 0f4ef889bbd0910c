// A profile payload as the load delivers it: the size word and database image, the online
// statistics and the sealed sign-in account, cut anywhere. Whatever it holds, the block must end
// with a profile that takes queries and saves, the account must open to nothing or to a token
// that fits its region, and nothing may be read outside the payload.
#include "fuzz/fuzz_harness.h"
#include "app/input/controller_configuration.h"
#include "player/save/save_game_block.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
struct Rig
{
    Rig()
    {
        // The user's key lives in a folder of the harness's own.
        std::string folder = (std::filesystem::temp_directory_path() / "dovfuzz-payload").string();
        std::filesystem::create_directories(folder);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        block.Init();
        block.StartFreshProfile();
        ProfileQuery attempts("attempts");
        attempts.AddKey("event_id", kProfileInt32, 4401);
        attempts.AddUpdate("attempts", kProfileUInt16, 3, kProfileAdd);
        block.profile.RunUpdate(attempts);
        // A stored controller set-up, so that its reader walks rows of every kind.
        ProfileQuery config("InputConfig");
        config.AddKey("ConfigId", kProfileInt32, 2);
        block.profile.RunUpdate(config);
        ProfileQuery controller("Controllers");
        controller.AddKey("ConfigId", kProfileInt32, 2);
        controller.AddUpdate("ControllerId", kProfileInt32, 1, kProfileSet);
        block.profile.RunUpdate(controller);
        for (uint32_t action : {0u, 3u, 70u})
        {
            ProfileQuery map("ActionMaps");
            map.AddKey("ConfigId", kProfileInt32, 2);
            map.AddKey("ActionId", kProfileInt32, action);
            map.AddUpdate("ControllerId", kProfileInt32, 1, kProfileSet);
            block.profile.RunUpdate(map);
        }
        seed.assign(SaveGameBlock::kPayloadBytes, 0);
        block.profile.Serialise(seed.data(), SaveGameBlock::kImageRegionBytes, block.imageSize);
        uint8_t account[SaveGameBlock::kSignInBytes] = {};
        std::memcpy(account, "token-0123456789abcdef", 22);
        account[1024] = 0x44;
        SealSignInRegion(account, seed.data() + SaveGameBlock::kSignInOffset);
    }
    SaveGameBlock block;
    std::vector<uint8_t> seed;
};

Rig& TheRig()
{
    static Rig rig;
    return rig;
}

// The input is laid over the fresh payload in three windows: the root and directory start, the
// first pages, and the sign-in region, so short inputs reach every part; the first four bytes
// after the windows give the delivered size.
void Run(const uint8_t* data, size_t size)
{
    Rig& rig = TheRig();
    SaveGameBlock& block = rig.block;
    std::memcpy(block.payload, rig.seed.data(), SaveGameBlock::kPayloadBytes);
    constexpr uint32_t kRoot = 4 + 1024, kPages = 4 + 117248, kPagesBytes = 256 * 8;
    constexpr uint32_t kSignIn = SaveGameBlock::kSignInOffset, kSignInBytes = SaveGameBlock::kSignInBytes;
    size_t at = 0;
    const auto window = [&](uint32_t offset, uint32_t bytes)
    {
        const size_t n = size - at < bytes ? size - at : bytes;
        std::memcpy(block.payload + offset, data + at, n);
        at += n;
    };
    window(0, kRoot);
    window(kPages, kPagesBytes);
    window(kSignIn, kSignInBytes);
    uint32_t readBytes = SaveGameBlock::kPayloadBytes;
    if (size - at >= 4)
    {
        std::memcpy(&readBytes, data + at, 4);
        readBytes %= SaveGameBlock::kPayloadBytes + 1;
    }
    if (!block.Restore(readBytes))
        DOV_FUZZ_CHECK(block.StartFreshProfile());
    DOV_FUZZ_CHECK(block.HasProfile());
    uint8_t account[kSignInBytes];
    if (OpenSignInRegion(block.payload + kSignIn, account))
        DOV_FUZZ_CHECK(std::memchr(account, 0, 1024) != nullptr);
    block.profile.IncrementAttempts(17);
    block.profile.SetRoadRulesRecord(3, true, 9, 1234);
    (void)block.profile.GetAttempts(4401);
    int32_t ids[8];
    bool sides[8];
    (void)block.profile.GetSyncStates(ids, sides, 8);
    // A stored controller set-up becomes a configuration whose bindings all name its controller
    // and an action of the table.
    static ControllerConfigurationSet set;
    set.Initialise(1);
    if (block.profile.LoadControllerMappings(set))
    {
        const ControllerConfiguration& c = *set.Get(ControllerConfigurationSet::kFirstAppended);
        DOV_FUZZ_CHECK(c.GetBindingCount() <= ControllerConfiguration::kMaxBindings);
        DOV_FUZZ_CHECK(c.Validate());
        for (uint32_t i = 0; i < c.GetBindingCount(); ++i)
            DOV_FUZZ_CHECK(c.GetBinding(i).action < 68);
    }
    static std::vector<uint8_t> out(SaveGameBlock::kPayloadBytes);
    DOV_FUZZ_CHECK(block.profile.Serialise(out.data(), SaveGameBlock::kImageRegionBytes, block.imageSize) ==
                   block.imageSize + 4);
    DOV_FUZZ_CHECK(ProfileDatabase::IsSoundImage(out.data() + 4, block.imageSize));
}

std::vector<std::string> Seeds()
{
    Rig& rig = TheRig();
    std::string seed;
    seed.append(reinterpret_cast<const char*>(rig.seed.data()), 4 + 1024);
    seed.append(reinterpret_cast<const char*>(rig.seed.data()) + 4 + 117248, 256 * 8);
    seed.append(reinterpret_cast<const char*>(rig.seed.data()) + SaveGameBlock::kSignInOffset,
                SaveGameBlock::kSignInBytes);
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(profile_payload, Run, Seeds)
