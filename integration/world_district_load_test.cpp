// The whole game, run in-process through its entry in a data folder that the world data tool
// wrote: the world module asks for the district and the zone around a position, and the
// resource manager streams them from disk, inflates, fixes up and hands back the handles.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"

#include "app/application/game_application.h"
#include "app/platform/platform_window.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "resource/loader/loader_messages.h"
#include "resource/loader/loader_unit.h"
#include "tools/world_data/world_data.h"
#include "world/world_containers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using WorldData::Bundle;
using WorldData::Resource;

int32_t QuietBox(void*, const char*, const char*, uint32_t style)
{
    return platform::DefaultMessageBoxAnswer(style);
}

// The tables the world's bundles fill: slot 0 goes to table 1, slot 1 to table 0.
uint32_t TableOf(const Resource& r)
{
    return r.tableSlot == 0 ? 1u : 0u;
}

ResourceId IdOf(const std::string& name)
{
    const uint64_t id = WorldData::ResourceIdOf(name);
    ResourceId out;
    out.low = uint32_t(id);
    out.high = uint32_t(id >> 32);
    return out;
}

struct TableFigures
{
    uint32_t freeEntries = 0;
    uint32_t freeBytes = 0;
    bool operator==(const TableFigures&) const = default;
};

constexpr uint32_t kSettleFrames = 10;
// Frames the game keeps running after a failed load before the run is wound up.
constexpr uint32_t kFramesAfterFailure = 30;

// What one run saw, frame by frame, from inside the game.
struct DistrictRun
{
    enum Phase
    {
        Filler,
        Cells,
        Streaming,
        Defragmenting,
        Unloading,
        Settling,
        Finished,
    };

    std::vector<Bundle> data = WorldData::BuildDataSet();
    Phase phase = Filler;
    // The filler's load and unload, and the defragmentation of the world's table.
    BundleLoadList fillerLoad;
    BundleUnloadList fillerUnload;
    uint32_t fillerStatus = 0;
    uint32_t defragStep = 0;
    uint32_t defragWait = 0;
    uint32_t defragResults[4] = {1, 0, 0, 0};
    uint32_t movesMade = 0;
    bool defragmented = false;
    uint32_t frames = 0;
    uint32_t frameLimit = 600;
    uint32_t settleFrames = 0;
    KoMathVPU::Vector4 focus = {10.0f, 0.0f, 20.0f, 1.0f};
    KoMathVPU::Vector4 direction = {0.0f, 0.0f, 1.0f, 0.0f};
    TableFigures before[2];
    TableFigures after[2];
    bool districtLoaded = false;
    bool zoneLoaded = false;
    bool everyResourceChecked = false;
    bool loadFailed = false;
    bool expectFailure = false;
    std::string failingBundle;
    uint32_t framesSinceFailure = 0;
    std::vector<std::string> heldOfFailed;
    std::vector<std::string> faults;
    // Of each loaded resource: its MAIN address, for the import checks.
};

ResourceTable* TableNumber(GameApplication& app, uint32_t key)
{
    return app.resource.manager.GetDatabase().Table(key);
}

TableFigures FiguresOf(GameApplication& app, uint32_t key)
{
    ResourceTable* table = TableNumber(app, key);
    if (table == nullptr)
        return {};
    return {table->GetFreeCount(), table->GetHeap(MAIN).GetFreeBytes()};
}

ResourceEntry* FindLoaded(GameApplication& app, const Resource& r)
{
    ResourceTable* table = TableNumber(app, TableOf(r));
    if (table == nullptr)
        return nullptr;
    const uint32_t slot = table->Find(IdOf(r.name), true, ResourceTable::MaskFixedUp);
    return slot == ResourceTable::NotFound ? nullptr : &table->GetEntry(slot);
}

uint32_t Word(const uint8_t* bytes, uint32_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

// Each resource's bytes as the tool wrote them, with its references now addresses in its own
// block and its imports the addresses or handles of the resources they name.
void CheckLoadedData(GameApplication& app, DistrictRun& run, bool withFiller)
{
    const auto skipped = [&](const Bundle& bundle)
    { return !withFiller && bundle.path == WorldData::kFillerBundle; };
    auto addressOf = [&](const std::string& name) -> ResourceEntry*
    {
        for (const Bundle& bundle : run.data)
            for (const Resource& r : bundle.resources)
                if (r.name == name)
                    return FindLoaded(app, r);
        return nullptr;
    };
    for (const Bundle& bundle : run.data)
        for (const Resource& r : bundle.resources)
        {
            if (skipped(bundle))
                continue;
            ResourceEntry* entry = FindLoaded(app, r);
            if (entry == nullptr)
            {
                run.faults.push_back(r.name + " is not loaded");
                continue;
            }
            // The zone's render records are rewritten by their fix-up (device objects, resolved
            // lists); their own tests check what they hold once loaded.
            if ((r.typeId >= 1 && r.typeId <= 8) || (r.typeId >= 0x50 && r.typeId <= 0x53))
                continue;
            const uint8_t* loaded = entry->Main();
            const uint32_t base = entry->data[MAIN];
            ResourceTable* table = TableNumber(app, TableOf(r));
            const ResourceHeap& heap = table->GetHeap(MAIN);
            if (base < heap.GetBase() || base + r.main.size() > uint64_t(heap.GetBase()) + heap.GetSize())
                run.faults.push_back(r.name + " lies outside its table's memory");
            std::vector<uint8_t> expected = r.main;
            auto put = [&](uint32_t at, uint32_t value) { std::memcpy(expected.data() + at, &value, 4); };
            for (uint32_t at : r.references)
                put(at, Word(r.main.data(), at) + base);
            for (uint32_t at : r.optionalReferences)
                if (Word(r.main.data(), at) != 0)
                    put(at, Word(r.main.data(), at) + base);
            for (const WorldData::Import& im : r.imports)
            {
                ResourceEntry* target = addressOf(im.target);
                if (target == nullptr)
                {
                    run.faults.push_back(r.name + " imports " + im.target + ", which is not loaded");
                    continue;
                }
                if (im.handle)
                {
                    DovResource::THandle handle;
                    handle.entry.Set(target);
                    std::memcpy(expected.data() + im.site, &handle, sizeof handle);
                }
                else
                {
                    put(im.site, target->data[MAIN]);
                }
            }
            for (size_t at = 0; at < expected.size(); ++at)
                if (loaded[at] != expected[at])
                {
                    run.faults.push_back(r.name + " differs from what was written at byte " +
                                         std::to_string(at));
                    break;
                }
        }
    run.everyResourceChecked = true;
}

// No resource of the failing bundle is held in any table, in whatever state; those that were
// fixed up before the failure wait, unreferenced, for the manager to free them.
void CheckNothingHeldOf(GameApplication& app, DistrictRun& run)
{
    for (const Bundle& bundle : run.data)
    {
        if (bundle.path.find(run.failingBundle) == std::string::npos)
            continue;
        for (const Resource& r : bundle.resources)
            for (uint32_t key = 0; key < 2; ++key)
                if (ResourceTable* table = TableNumber(app, key);
                    table != nullptr &&
                    table->Find(IdOf(r.name), false, ResourceTable::MaskAny) != ResourceTable::NotFound)
                    run.heldOfFailed.push_back(r.name);
    }
}

// The filler goes, leaving a gap under the world's resources; then the world's table is
// compacted under the database's claim, as the allocation unit asks when a load does not fit.
// Every handle and import must follow the moves.
void Defragment(GameApplication& app, DistrictRun& run)
{
    ResourceManager& manager = app.resource.manager;
    switch (run.defragStep)
    {
    case 0:
        run.fillerUnload.ResetAndAddBundle(WorldData::kFillerBundle, 1, nullptr);
        run.fillerUnload.Submit();
        run.defragStep = 1;
        break;
    case 1:
        // The manager frees the filler a few updates after it was let go.
        if (Contract::IsPending(run.fillerUnload.state) || ++run.defragWait < kSettleFrames)
            break;
        {
            uint32_t ticket[2] = {};
            if (!manager.GetDatabase().Claim(ticket))
                break;
            DefragmentMessage m{};
            m.type = MessageDefragment;
            m.sender = -1;
            m.tableKey = 1;
            m.ticket[0] = ticket[0];
            m.ticket[1] = ticket[1];
            m.results = run.defragResults;
            if (!manager.Post(DefragUnitId, &m, sizeof m))
            {
                manager.GetDatabase().ReleaseClaim();
                run.faults.push_back("the defragmentation could not be asked for");
                run.phase = DistrictRun::Unloading;
                break;
            }
        }
        run.defragStep = 2;
        break;
    case 2:
        if (manager.defragUnit.GetState() != 0 || manager.IsDefragmenting())
            break;
        manager.GetDatabase().ReleaseClaim();
        run.movesMade = manager.defragUnit.GetLastMoveCount();
        run.defragmented = true;
        CheckLoadedData(app, run, false);
        // The world's own handles read the moved data.
        for (int32_t slot = 0; slot < WorldZoneStreamer::kSlots; ++slot)
            if (app.world.zoneStreamer.slots[slot].id ==
                ZoneResourceId::FromNumber(uint32_t(WorldData::kZoneNumber)))
            {
                const Resource& header = run.data[2].resources.back();
                ResourceEntry* entry = FindLoaded(app, header);
                if (entry == nullptr || app.world.zoneStreamer.headerHandle[slot].GetData() != entry->Main())
                    run.faults.push_back("the world's zone header handle does not follow the move");
            }
        run.phase = DistrictRun::Unloading;
        break;
    }
}

bool SlotLoaded(GameApplication& app, uint64_t id)
{
    const int32_t slot = app.world.zoneStreamer.FindSlotById(id);
    return slot >= 0 && app.world.zoneStreamer.slots[slot].slotState == 3;
}

void WatchDistrict(GameApplication& app, void* context)
{
    DistrictRun& run = *static_cast<DistrictRun*>(context);
    WorldModule& world = app.world;
    const uint64_t district = uint64_t(WorldData::kDistrictNumber);
    const uint64_t zone = ZoneResourceId::FromNumber(uint32_t(WorldData::kZoneNumber));
    if (++run.frames == 1)
    {
        for (uint32_t t = 0; t < 2; ++t)
            run.before[t] = FiguresOf(app, t);
        world.worldName = WorldData::kWorldName;
    }
    switch (run.phase)
    {
    case DistrictRun::Filler:
        if (run.frames == 1)
        {
            // The filler's load and unload, through the same request lists as the world's.
            run.fillerLoad.ResetAndAddBundle(WorldData::kFillerBundle, 1, &run.fillerStatus, 0);
            run.fillerLoad.Submit();
        }
        else if (!Contract::IsPending(run.fillerLoad.state))
        {
            if (run.fillerStatus != LoadStatusDone)
                run.faults.push_back("the filler did not load");
            run.phase = DistrictRun::Cells;
        }
        break;
    case DistrictRun::Cells:
        if (world.visibility.Load())
            run.phase = DistrictRun::Streaming;
        break;
    case DistrictRun::Streaming:
        world.SetStreamingFocus(run.focus, run.direction);
        run.districtLoaded = SlotLoaded(app, district);
        run.zoneLoaded = SlotLoaded(app, zone);
        for (const SlotCompletion& done : world.zoneStreamer.completion)
            if (done.status == LoadStatusFailed && !run.loadFailed)
            {
                // The moment the request ends failed, nothing of the bundle may be held.
                run.loadFailed = true;
                CheckNothingHeldOf(app, run);
            }
        // The game goes on meanwhile, and the streamer asks again.
        if (run.loadFailed && run.expectFailure && ++run.framesSinceFailure == kFramesAfterFailure)
        {
            run.phase = DistrictRun::Unloading;
            break;
        }
        if (run.districtLoaded && run.zoneLoaded && world.zoneStreamer.AreAllRequestsLoaded())
        {
            CheckLoadedData(app, run, true);
            run.phase = DistrictRun::Defragmenting;
        }
        break;
    case DistrictRun::Defragmenting:
        Defragment(app, run);
        break;
    case DistrictRun::Unloading:
        // Nothing asked for any more: the streamer lets both slots go, then the cells go.
        world.requestList.count = 0;
        world.UpdateZoneStreaming();
        if (world.zoneStreamer.FindSlotById(district) < 0 && world.zoneStreamer.FindSlotById(zone) < 0 &&
            world.visibility.Unload())
        {
            run.phase = DistrictRun::Settling;
            run.settleFrames = 0;
        }
        break;
    case DistrictRun::Settling:
        // The manager frees an unused resource a few updates after its last user let it go.
        if (++run.settleFrames == kSettleFrames)
        {
            for (uint32_t t = 0; t < 2; ++t)
                run.after[t] = FiguresOf(app, t);
            run.phase = DistrictRun::Finished;
        }
        break;
    case DistrictRun::Finished:
        break;
    }
    if (run.phase == DistrictRun::Finished || run.frames >= run.frameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

class WorldDistrictLoad : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sandbox.Enter("dovgame-district", QuietBox));
        m_root = m_sandbox.Root();
        std::filesystem::create_directories(m_root / "game");
        // The game's data root is its working folder.
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_root / "game");
        options.afterFrame = WatchDistrict;
        options.afterFrameContext = &run;
    }

    void TearDown() override
    {
        std::filesystem::current_path(m_previousFolder);
        m_sandbox.Leave();
    }

    void WriteData(WorldData::Fault fault = WorldData::Fault::None, const std::string& bundle = "")
    {
        std::string error;
        ASSERT_TRUE(WorldData::WriteDataFolder((m_root / "game").string(), fault, bundle, &error)) << error;
    }

    int Run()
    {
        char16_t program[] = u"dovgame";
        char16_t* argv[] = {program, nullptr};
        // The test plays the game flow's part itself: no flow data.
        options.withoutFlow = true;
        return GameMain(1, argv, int(platform::SW_SHOWNORMAL), options);
    }

    GameEntryOptions options;
    DistrictRun run;
    std::filesystem::path m_root;

private:
    GameRunSandbox m_sandbox;
    std::filesystem::path m_previousFolder;
};

TEST_F(WorldDistrictLoad, TheDistrictAndZoneAroundAPositionStreamFromDiskAndGoBackAtTheEnd)
{
    WriteData();
    ASSERT_EQ(Run(), kExitSuccess);
    EXPECT_TRUE(run.districtLoaded);
    EXPECT_TRUE(run.zoneLoaded);
    ASSERT_TRUE(run.everyResourceChecked) << "the loads did not finish in " << run.frames << " frames";
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    EXPECT_EQ(run.phase, DistrictRun::Finished);
    EXPECT_TRUE(run.defragmented);
    EXPECT_GT(run.movesMade, 0u) << "the gap under the world's resources was closed";
    for (uint32_t t = 0; t < 2; ++t)
        EXPECT_EQ(run.after[t], run.before[t]) << "table " << t;
}

struct FaultCase
{
    WorldData::Fault fault;
    const char* bundle;
    const char* reason;
};

class WorldDistrictFault : public WorldDistrictLoad, public testing::WithParamInterface<FaultCase>
{
};

// Each fault in one bundle: the load ends failed with one line naming the bundle and the reason,
// nothing of that bundle stays, the game runs on and ends normally with everything given back.
TEST_P(WorldDistrictFault, FailsItsLoadCleanlyAndTheGameRunsOn)
{
    const FaultCase& c = GetParam();
    run.expectFailure = true;
    run.failingBundle = c.bundle;
    run.phase = DistrictRun::Cells; // no filler: nothing is defragmented in these runs
    WriteData(c.fault, c.bundle);
    testing::internal::CaptureStderr();
    const int result = Run();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, kExitSuccess);
    EXPECT_TRUE(run.loadFailed);
    EXPECT_EQ(run.phase, DistrictRun::Finished);
    for (const std::string& held : run.heldOfFailed)
        ADD_FAILURE() << held << " of the failed bundle is held";
    for (uint32_t t = 0; t < 2; ++t)
        EXPECT_EQ(run.after[t], run.before[t]) << "table " << t;
    // One line for the world's bundle, however often the streamer asked again. (The world's
    // global resources, which the test world does not have, may be asked for too once the world
    // module has its sound bank: their line names another bundle.)
    std::string upper = c.bundle;
    for (char& ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();)
    {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find("not loaded") != std::string::npos &&
            line.find(WorldData::kWorldName) != std::string::npos && line.find("GLOBALRESOURCES") == std::string::npos)
            lines.push_back(line);
        at = end == std::string::npos ? log.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_NE(lines[0].find(upper), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
}

const FaultCase kFaults[] = {
    {WorldData::Fault::CutTableOfContents, "WORLDZN_7_GR.bndl", "table of contents"},
    {WorldData::Fault::BadDeflate, "DISTRICT_10001.BNDL", "inflate"},
    {WorldData::Fault::MissingImport, "WORLDZN_7_GR.bndl", "import"},
    {WorldData::Fault::UnknownType, "DISTRICT_10001.BNDL", "type"},
};
INSTANTIATE_TEST_SUITE_P(Bundles, WorldDistrictFault, testing::ValuesIn(kFaults));
} // namespace
