// The profile file as the game finds it in the save folder, from its first byte: the input is the
// start of the file. An input no longer than the payload is completed with a saved profile's
// bytes and their digest, so the image inside is reached; a longer one is the whole file, its own
// digest and all. The block loads it through its real cycle (the storage's load thread, the
// digest, the restore), headless. Whatever the file holds, the game must end with a profile
// that takes queries and saves, and a file it could not use must be kept aside unchanged, never
// deleted or written over.
#include "fuzz/fuzz_harness.h"
#include "app/platform/user_paths.h"
#include "core/text/fixed_string.h"
#include "platform/message_box.h"
#include "player/save/save_game_block.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::string SavePath(const char* base)
{
    FixedStringN<UserPaths::kPathCapacity> path;
    UserPaths::GetSaveFilePath(base, path);
    return path.GetText();
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The storage's load thread does the file work, so a loaded machine can take a while: the cycle
// is given a minute of wall time, far more than any input needs, rather than a count of polls.
void Settle(SaveGameBlock& block)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline)
    {
        block.Update();
        if (!block.IsAccessingProfile() && !block.saveRequested && !block.storage.IsWorkerRunning())
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    DOV_FUZZ_CHECK(!"the save cycle did not settle");
}

struct Rig
{
    Rig()
    {
        setenv("XDG_CONFIG_HOME", dovfuzz::ScratchFolder::Get().Path().c_str(), 1);
        UserPaths::ResetUserFolderName();
        // Headless: nobody answers a box.
        platform::SetMessageBoxHook(nullptr, nullptr);
        SaveGameBlock block;
        block.Init();
        block.StartFreshProfile();
        block.profile.IncrementAttempts(4401);
        block.profile.SetRoadRulesRecord(3, false, 2101, 987654);
        block.profile.SetSetting(13, 4);
        seed.assign(SaveGameBlock::kPayloadBytes, 0);
        block.profile.Serialise(seed.data(), SaveGameBlock::kImageRegionBytes, block.imageSize);
        fs::path folder = fs::path(SavePath("ZIR.7")).parent_path();
        saveFolder = folder.string();
    }
    std::vector<uint8_t> seed;
    std::string saveFolder;
};

Rig& TheRig()
{
    static Rig rig;
    return rig;
}

void Run(const uint8_t* data, size_t size)
{
    Rig& rig = TheRig();
    std::error_code ignored;
    fs::remove_all(rig.saveFolder, ignored);
    fs::create_directories(rig.saveFolder);

    std::string file(reinterpret_cast<const char*>(data), size);
    if (size <= SaveGameBlock::kPayloadBytes)
    {
        file.append(reinterpret_cast<const char*>(rig.seed.data()) + size, SaveGameBlock::kPayloadBytes - size);
        uint8_t digest[16];
        VX::GameLogic::Profile::CalculateMD5(digest, file.data(), SaveGameBlock::kPayloadBytes);
        file.append(reinterpret_cast<const char*>(digest), 16);
    }
    const std::string path = SavePath("ZIR.7");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(file.data(), std::streamsize(file.size()));
    }

    SaveGameBlock block;
    DOV_FUZZ_CHECK(block.Init());
    block.controllerIndex = [] { return 0; };
    block.Prepare();
    block.RequestLoad();
    Settle(block);
    DOV_FUZZ_CHECK(block.profileLoaded);
    DOV_FUZZ_CHECK(block.HasProfile());
    DOV_FUZZ_CHECK(!block.profileFileKept);
    if (block.profileNew)
    {
        // Not used: moved aside whole, and the profile's own name is free for the next save.
        DOV_FUZZ_CHECK(block.setAsidePath[0] != 0);
        DOV_FUZZ_CHECK(ReadAll(block.setAsidePath) == file);
        DOV_FUZZ_CHECK(!fs::exists(path));
    }
    else
        DOV_FUZZ_CHECK(ReadAll(path) == file);

    // The profile takes queries and saves, and what it saves loads again as it was.
    block.profile.IncrementAttempts(17);
    const int16_t attempts = block.profile.GetAttempts(17);
    block.profile.SetRoadRulesRecord(5, true, 9, 1234);
    int32_t car = 0;
    int64_t time = 0;
    // A loaded profile whose pages are all taken keeps what it had.
    const bool road = block.profile.GetRoadRulesRecord(5, true, &car, &time);
    block.RequestSave();
    Settle(block);
    DOV_FUZZ_CHECK(fs::exists(path));
    if (block.profileNew)
        DOV_FUZZ_CHECK(ReadAll(block.setAsidePath) == file);
    block.Shutdown();
    block.Release();

    SaveGameBlock again;
    DOV_FUZZ_CHECK(again.Init());
    again.controllerIndex = [] { return 0; };
    again.Prepare();
    again.RequestLoad();
    Settle(again);
    DOV_FUZZ_CHECK(again.HasProfile());
    DOV_FUZZ_CHECK(!again.profileNew);
    DOV_FUZZ_CHECK(again.profile.GetAttempts(17) == attempts);
    int32_t carAgain = 0;
    int64_t timeAgain = 0;
    DOV_FUZZ_CHECK(again.profile.GetRoadRulesRecord(5, true, &carAgain, &timeAgain) == road);
    DOV_FUZZ_CHECK(!road || (carAgain == car && timeAgain == time));
    again.Shutdown();
    again.Release();
}

std::vector<std::string> Seeds()
{
    Rig& rig = TheRig();
    const std::string payload(reinterpret_cast<const char*>(rig.seed.data()), rig.seed.size());
    std::string whole = payload;
    uint8_t digest[16];
    VX::GameLogic::Profile::CalculateMD5(digest, whole.data(), SaveGameBlock::kPayloadBytes);
    whole.append(reinterpret_cast<const char*>(digest), 16);
    std::string damaged = whole;
    damaged[1000] = char(damaged[1000] ^ 0x40);
    std::string version3 = payload.substr(0, 5);
    version3[4] = 3;
    return {payload.substr(0, 4 + 1024), whole, damaged, version3, whole + "extra bytes"};
}
} // namespace

DOV_FUZZ_HARNESS(profile_file, Run, Seeds)
