#include "gamelogic/car_select_showroom_links.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/modules/module_directory.h"
#include "app/modules/module_directory_test_support.h"
#include "camera/camera_entity_module.h"
#include "core/text/crc.h"
#include "core/time/date_time.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/modes/game_modes.h"
#include "network/network_module.h"
#include "network/online_state_seam.h"
#include "network/telemetry_event.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"
#include "world/trigger_module.h"
#include "world/trigger_test_support.h"

namespace car_select_showroom_links_test
{
// A loaded resource in low memory: its entry at `entryAt`, its bytes at `dataAt`.
DovResource::THandle Loaded(loader_test::LowBlock& memory, size_t entryAt, size_t dataAt, uint32_t bytes,
                            ResourceId id = {})
{
    auto* entry = new (memory.Base() + entryAt) ResourceEntry{};
    entry->id = id;
    entry->data[MAIN] = memory.Address(dataAt);
    entry->size[MAIN] = bytes;
    DovResource::THandle h;
    h.entry = entry;
    h.offset = 0;
    return h;
}

// The screen's data record as its bundle holds it once loaded: the racer list {50, 52} at 0, an
// empty cop list at 12, the repeat flag at 24.
DovResource::THandle DataRecord(loader_test::LowBlock& memory, uint8_t repeat, uint32_t number)
{
    uint8_t* base = memory.Base();
    std::memset(base, 0, 0x3000);
    const VastrelFieldRecord records[3] = {{StringCrc32("RacerSpawnTriggers"), kVastrelListFlag, 1, 0, 4},
                                           {StringCrc32("CopSpawnTriggers"), kVastrelListFlag, 1, 12, 4},
                                           {StringCrc32("RepeatPresentation"), 2, 1, 24, 1}};
    auto* definition = reinterpret_cast<VastrelDefinition*>(base + 0x1000);
    auto* placed = reinterpret_cast<VastrelFieldRecord*>(base + 0x1000 + sizeof(VastrelDefinition));
    std::memcpy(placed, records, sizeof records);
    definition->fields = placed;
    definition->fieldCount = 3;
    const DovResource::THandle definitionHandle =
        Loaded(memory, 0x2000, 0x1000, uint32_t(sizeof(VastrelDefinition) + sizeof records));
    auto* instance = reinterpret_cast<VastrelInstance*>(base + 0x100);
    instance->definition = definitionHandle;
    uint8_t* data = base + 0x400;
    instance->data = data;
    const uint32_t racers[2] = {50, 52};
    std::memcpy(base + 0x500, racers, sizeof racers);
    const VastrelListHeader racerList{base + 0x500, 2, 4};
    const VastrelListHeader copList{base + 0x500, 0, 4};
    std::memcpy(data, &racerList, sizeof racerList);
    std::memcpy(data + 12, &copList, sizeof copList);
    data[24] = repeat;
    return Loaded(memory, 0x2100, 0x100, uint32_t(sizeof(VastrelInstance)), ResourceId::Numbered(number, 0, 0));
}

class ShowroomLinks : public testing::Test
{
protected:
    void SetUp() override
    {
        module = std::make_unique<GameLogicModuleData>();
        LinkShowroomResources(*module);
    }
    CarSelectManager::ShowroomLinks& S() { return module->carSelect.showroom; }
    CarSelectShowroomRequests& R() { return module->showroomRequests; }
    std::unique_ptr<GameLogicModuleData> module;
    loader_test::LowBlock memory{0x4000};
};

// Each request is sent as soon as it is made: none stays idle (3), whatever the loader answers.
TEST_F(ShowroomLinks, EveryRequestIsSentWhenItIsMade)
{
    void* c = S().context;
    EXPECT_EQ(S().dataState(c), 3u);
    EXPECT_EQ(S().loadState(c), 3u);
    EXPECT_EQ(S().unloadState(c), 3u);
    EXPECT_EQ(S().picturesState(c), 3u);
    EXPECT_EQ(S().coloursState(c), 3u);
    S().acquireData(c, 649109);
    EXPECT_NE(S().dataState(c), 3u);
    S().loadBundle(c, "UI\\IMAGES\\CARSELECT\\RACERTIER1.BNDL");
    EXPECT_NE(S().loadState(c), 3u);
    S().unloadBundle(c, "UI\\IMAGES\\CARSELECT\\RACERTIER1.BNDL");
    EXPECT_NE(S().unloadState(c), 3u);
    const uint32_t numbers[2] = {649201, 649202};
    S().acquirePictures(c, numbers, 2);
    EXPECT_NE(S().picturesState(c), 3u);
    S().acquireColours(c, numbers, 2);
    EXPECT_NE(S().coloursState(c), 3u);
}

// The number of the record handed back is its entry's number; none for no record or a record
// named by name.
TEST_F(ShowroomLinks, TheDataNumberIsTheNumberOfTheRecordHandedBack)
{
    void* c = S().context;
    EXPECT_EQ(S().dataNumber(c), 0u);
    R().data = DataRecord(memory, 0, 649109);
    EXPECT_EQ(S().dataNumber(c), 649109u);
    R().data.entry.Get()->id = ResourceId{};
    R().data.entry.Get()->id.low = 649109;
    EXPECT_EQ(S().dataNumber(c), 0u) << "a name's hash is no number";
    S().releaseData(c);
    EXPECT_TRUE(R().data.IsNull());
}

// The repeat flag by its name; the spawn needs a trigger module besides the data.
TEST_F(ShowroomLinks, TheRepeatFlagAndTheSpawnComeFromTheDataRecord)
{
    void* c = S().context;
    EXPECT_FALSE(S().dataRepeats(c)) << "no record";
    R().data = DataRecord(memory, 1, 649109);
    EXPECT_TRUE(S().dataRepeats(c));
    R().data = DataRecord(memory, 0, 649109);
    EXPECT_FALSE(S().dataRepeats(c));
    KoMathVPU::Matrix44 out = {};
    EXPECT_FALSE(S().spawnTransform(c, false, out)) << "no trigger module";
    EXPECT_FALSE(S().spawnTransform(c, true, out));
}

// A running trigger module in the module directory, with the boxes its payload is given.
struct RunningTriggers
{
    RunningTriggers() { GetModuleDirectory().SetHandleSlot(HandleSlot::Trigger, &handle); }
    ~RunningTriggers() { triggers->activeHandle = DovResource::THandle{}; }
    void Build()
    {
        triggers->activeHandle = payload.Build(memory);
        triggers->prepareState = TriggerModule::kRunning;
    }
    ModuleDirectorySnapshot saved;
    std::unique_ptr<TriggerModule> triggers = std::make_unique<TriggerModule>();
    ModuleHandle handle{triggers.get()};
    loader_test::LowBlock memory{1 << 16};
    trigger_test::TriggerPayloadBuilder payload;
};
constexpr float kQuarterTurn[4] = {0.0f, 0.70710677f, 0.0f, 0.70710677f};

// The spawn is the first trigger of the side's list with the spawn kind (1): its box rotation
// and position. A trigger of the same id and another kind is passed over; a side whose list is
// empty, or whose trigger is not in the data, has no spawn.
TEST_F(ShowroomLinks, TheSpawnIsTheFirstListedTriggerOfTheSpawnKind)
{
    RunningTriggers t;
    const float (&turn)[4] = kQuarterTurn;
    t.payload.boxes.push_back({5.0f, 1.0f, -7.0f, 50, 3, 0, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}});
    t.payload.boxes.push_back({-20.0f, 0.5f, 10.0f, 50, 1, 0, {turn[0], turn[1], turn[2], turn[3]}, {4.0f, 2.0f, 6.0f}});
    t.payload.boxes.push_back({30.0f, 0.5f, 10.0f, 52, 1, 0, {0.0f, 0.0f, 0.0f, 1.0f}, {4.0f, 2.0f, 6.0f}});
    t.Build();

    void* c = S().context;
    KoMathVPU::Matrix44 out = {};
    EXPECT_FALSE(S().spawnTransform(c, false, out)) << "no data record";
    R().data = DataRecord(memory, 0, 649109);
    ASSERT_TRUE(S().spawnTransform(c, false, out));
    EXPECT_NEAR(out.rows[3].x, -20.0f, 1e-6f);
    EXPECT_NEAR(out.rows[3].y, 0.5f, 1e-6f);
    EXPECT_NEAR(out.rows[3].z, 10.0f, 1e-6f);
    EXPECT_NEAR(out.rows[2].x, 1.0f, 1e-5f) << "a quarter turn round y faces +x";
    EXPECT_NEAR(out.rows[2].z, 0.0f, 1e-5f);
    EXPECT_NEAR(out.rows[0].z, -1.0f, 1e-5f);
    EXPECT_FALSE(S().spawnTransform(c, true, out)) << "the cop list is empty";
    // The listed trigger gone from the data: no spawn.
    t.payload.boxes.erase(t.payload.boxes.begin() + 1);
    t.Build();
    EXPECT_FALSE(S().spawnTransform(c, false, out));
}

// The tier pictures by number: each number's own handle, none for a number not gathered, for
// 0, or once released.
TEST_F(ShowroomLinks, ATierPictureIsFoundByItsNumber)
{
    void* c = S().context;
    const uint32_t numbers[3] = {649201, 649202, 649241};
    S().acquirePictures(c, numbers, 3);
    ASSERT_EQ(R().pictureNumbers, (std::vector<uint32_t>{649201, 649202, 649241}));
    ASSERT_EQ(R().pictures.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        std::memset(memory.Base() + 0x3000 + 0x100 * i, int(0x10 + i), 16);
        R().pictures[i] = Loaded(memory, 0x2800 + 0x80 * i, 0x3000 + 0x100 * i, 16);
    }
    EXPECT_EQ(R().TierPicture(649201), memory.Base() + 0x3000);
    EXPECT_EQ(R().TierPicture(649202), memory.Base() + 0x3100);
    EXPECT_EQ(R().TierPicture(649241), memory.Base() + 0x3200);
    EXPECT_EQ(R().TierPicture(649203), nullptr);
    EXPECT_EQ(R().TierPicture(0), nullptr);
    EXPECT_EQ(R().TierPicture(999999999), nullptr);
    R().pictures[1] = DovResource::THandle{};
    EXPECT_EQ(R().TierPicture(649202), nullptr) << "not loaded";
    S().releasePictures(c);
    EXPECT_EQ(S().picturesState(c), 3u) << "the request back to idle: it names no handle any more";
    EXPECT_EQ(R().TierPicture(649201), nullptr);
    EXPECT_TRUE(R().pictures.empty());
}

// Colour pictures: one per colour with a number, at most 20; a colour without one and colours
// past the count have none; a reset forgets them all.
TEST_F(ShowroomLinks, TheColourPicturesFollowTheCarsColours)
{
    void* c = S().context;
    uint32_t numbers[22] = {};
    numbers[0] = 700;
    numbers[2] = 702;
    numbers[21] = 721;
    S().acquireColours(c, numbers, 22);
    EXPECT_EQ(R().colourCount, 20u);
    EXPECT_EQ(R().colourNumbers[0], 700u);
    EXPECT_EQ(R().colourNumbers[1], 0u);
    EXPECT_EQ(R().colourNumbers[2], 702u);
    R().colours[0] = Loaded(memory, 0x2800, 0x3000, 16);
    R().colours[1] = Loaded(memory, 0x2880, 0x3100, 16);
    EXPECT_EQ(R().ColourPicture(0), memory.Base() + 0x3000);
    EXPECT_EQ(R().ColourPicture(1), nullptr) << "no number, no picture";
    EXPECT_EQ(R().ColourPicture(20), nullptr);
    // A car of fewer colours after one of more: the colours past its count have no number and no
    // picture, whatever their handles hold.
    const uint32_t three[3] = {800, 0, 802};
    S().acquireColours(c, three, 3);
    EXPECT_EQ(R().colourCount, 3u);
    EXPECT_EQ(R().colourNumbers[0], 800u);
    EXPECT_EQ(R().colourNumbers[2], 802u);
    for (uint32_t n = 3; n < 20; ++n)
        EXPECT_EQ(R().colourNumbers[n], 0u) << n;
    R().colours[5] = Loaded(memory, 0x2900, 0x3200, 16);
    EXPECT_EQ(R().ColourPicture(5), nullptr);
    S().resetColours(c);
    EXPECT_EQ(S().coloursState(c), 3u) << "idle";
    EXPECT_EQ(R().colourCount, 0u);
    EXPECT_EQ(R().ColourPicture(0), nullptr);
    EXPECT_EQ(R().colourNumbers[2], 0u);
}
// The camera the showroom reads and places, and the report it sends, through the modules the
// game publishes: the camera module's current behaviour, its inbox, the network module's input.
class ShowroomCameraLinks : public testing::Test
{
protected:
    void SetUp() override
    {
        module = std::make_unique<GameLogicModuleData>();
        LinkShowroomCamera(*module);
        ModuleDirectory& d = GetModuleDirectory();
        d.SetInboxSlot(InboxSlot::CameraEntity, cameraInbox.get());
        network->Construct();
        OnlineStateSeam::Telemetry(*networkModule).telemetryEnabled = 1;
        d.SetInboxSlot(InboxSlot::NetworkInput, network.get());
        d.SetInboxSlot(InboxSlot::NetworkHandle, &networkState);
    }
    CarSelectManager::ShowroomLinks& S() { return module->carSelect.showroom; }
    std::string Parameters(uint32_t i) const { return network->telemetry.events[i].parameters; }

    ModuleDirectorySnapshot saved;
    std::unique_ptr<GameLogicModuleData> module;
    std::unique_ptr<CameraEntityInbox> cameraInbox = std::make_unique<CameraEntityInbox>();
    std::unique_ptr<NetworkModuleInput> network = std::make_unique<NetworkModuleInput>();
    std::unique_ptr<NetworkModule> networkModule = MakeNetworkModuleWithChannels();
    NetworkModuleState networkState{networkModule.get()};
};

// The mode is the player camera's current behaviour index as the camera module publishes it;
// none without a module or without a current behaviour, and never 10 then.
TEST_F(ShowroomCameraLinks, TheCameraModeIsThePlayerCamerasCurrentBehaviour)
{
    void* c = S().context;
    GetModuleDirectory().SetHandleSlot(HandleSlot::CameraEntity, nullptr);
    EXPECT_EQ(S().cameraMode(c), kNoCameraBehaviour) << "no camera module";
    auto camera = std::make_unique<CameraEntityModule>();
    CameraEntityModuleState handle{camera.get()};
    GetModuleDirectory().SetHandleSlot(HandleSlot::CameraEntity, &handle);
    camera->playerCamera.currentIndex = -1;
    EXPECT_EQ(S().cameraMode(c), kNoCameraBehaviour) << "no behaviour current";
    for (const int32_t index : {10, 4, 0, 11})
    {
        camera->playerCamera.currentIndex = index;
        EXPECT_EQ(S().cameraMode(c), uint32_t(index));
    }
}

// Command 7 to the camera module for player 0, with the two function paths and the race-car
// slot in its last word; a second placement is a second command.
TEST_F(ShowroomCameraLinks, TheScriptedPlacementIsCameraCommandSevenWithTheCarSlot)
{
    void* c = S().context;
    S().postScriptedPlacement(c, "CarSelect.GetCameraPosition", "CarSelect.GetSpawnPosition", 3);
    S().postScriptedPlacement(c, "CarSelect.GetCameraPosition", "CarSelect.GetSpawnPosition", 6);
    ASSERT_EQ(cameraInbox->GetCount(), 2);
    const uint32_t slots[2] = {3, 6};
    for (int32_t i = 0; i < 2; ++i)
    {
        const RecordEntry& e = cameraInbox->GetEntry(i);
        ASSERT_EQ(e.size, sizeof(CameraCarSelectCommand));
        const auto& command = *static_cast<const CameraCarSelectCommand*>(e.data);
        EXPECT_EQ(command.header.id, 7u);
        EXPECT_EQ(command.player, 0u);
        EXPECT_STREQ(command.cameraPath.GetText(), "CarSelect.GetCameraPosition");
        EXPECT_STREQ(command.spawnPath.GetText(), "CarSelect.GetSpawnPosition");
        EXPECT_EQ(command.word, slots[i]);
    }
}

// Event 22 (GAME EVNT PHTO): the side, the position text, evid 0 only while no challenge is
// current, the vehicle and the colour, in that order; sent only with telemetry on.
TEST_F(ShowroomCameraLinks, TheSelectionReportNamesTheSideTheCarAndTheColour)
{
    module->ConstructModeManager();
    void* c = S().context;
    S().sendSelectionTelemetry(c, false, 2101, 5);
    S().sendSelectionTelemetry(c, true, 2102, 0);
    ASSERT_EQ(network->telemetry.count, 2u);
    const TelemetryEventRecord& first = network->telemetry.events[0];
    EXPECT_EQ(first.moduleTag, TelemetryTag("GAME"));
    EXPECT_EQ(first.groupTag, TelemetryTag("EVNT"));
    EXPECT_EQ(first.stringTag, TelemetryTag("PHTO"));
    EXPECT_EQ(Parameters(0), "vhsl=racer\nposn=0.0.0\nevid=0\nvhid=2101\nvhco=5\n");
    EXPECT_EQ(Parameters(1), "vhsl=cop\nposn=0.0.0\nevid=0\nvhid=2102\nvhco=0\n");

    // A challenge current in the mode manager's challenge mode: no evid at all.
    ChallengeGameMode* built = module->modes.challengeMode;
    ChallengeGameMode mode;
    mode.challengeManager = &module->challenges;
    module->modes.challengeMode = &mode;
    VastrelInstance record{};
    module->challenges.currentChallenge.record = &record;
    S().sendSelectionTelemetry(c, false, 2104, 3);
    ASSERT_EQ(network->telemetry.count, 3u);
    EXPECT_EQ(Parameters(2), "vhsl=racer\nposn=0.0.0\nvhid=2104\nvhco=3\n");
    module->challenges.currentChallenge.record = nullptr;
    S().sendSelectionTelemetry(c, false, 2104, 3);
    EXPECT_EQ(Parameters(3), "vhsl=racer\nposn=0.0.0\nevid=0\nvhid=2104\nvhco=3\n") << "the challenge over";
    module->modes.challengeMode = nullptr;
    S().sendSelectionTelemetry(c, true, 2102, 1);
    EXPECT_EQ(Parameters(4), "vhsl=cop\nposn=0.0.0\nevid=0\nvhid=2102\nvhco=1\n") << "no challenge mode";
    module->modes.challengeMode = built;

    OnlineStateSeam::Telemetry(*networkModule).telemetryEnabled = 0;
    S().sendSelectionTelemetry(c, false, 2101, 5);
    EXPECT_EQ(network->telemetry.count, 5u) << "telemetry off: nothing queued";
}
// The screen's data record with its presentation lists as its bundle holds them once loaded:
// each list a header {elements, count, element size 8} over references to entry records of a
// definition with "SequenceId" (a word at 0) and "Time" (a real at 4).
class PresentationRecord
{
public:
    struct Entry
    {
        uint32_t sequence;
        float hours;
    };

    explicit PresentationRecord(loader_test::LowBlock& memory) : m_memory(memory)
    {
        std::memset(memory.Base(), 0, 0x8000);
        const VastrelFieldRecord entryFields[2] = {{StringCrc32("SequenceId"), 0, 1, 0, 4},
                                                   {StringCrc32("Time"), 1, 1, 4, 4}};
        m_entryDefinition = Definition(0x1000, 0x7000, entryFields, 2);
        const char* names[4] = {"RacerIdleSequences", "RacerCarSequences", "CopIdleSequences", "CopCarSequences"};
        VastrelFieldRecord fields[4];
        for (uint32_t i = 0; i < 4; ++i)
            fields[i] = {StringCrc32(names[i]), kVastrelListFlag | 6, 1, 12 * i, 8};
        const DovResource::THandle definition = Definition(0x1400, 0x7080, fields, 4);
        auto* instance = reinterpret_cast<VastrelInstance*>(memory.Base() + 0x100);
        instance->definition = definition;
        instance->data = memory.Base() + 0x400;
        handle = Loaded(memory, 0x7100, 0x100, uint32_t(sizeof(VastrelInstance)), ResourceId::Numbered(649109, 0, 0));
    }

    // List `list` (racer idle, racer car, cop idle, cop car) of these entries; a sequence of 0
    // stands for a reference that names no record.
    void SetList(uint32_t list, const std::vector<Entry>& entries)
    {
        uint8_t* base = m_memory.Base();
        auto* references = reinterpret_cast<VastrelReference*>(base + 0x800 + 0x100 * list);
        for (size_t i = 0; i < entries.size(); ++i)
        {
            references[i] = VastrelInvalidReference;
            if (entries[i].sequence == 0)
                continue;
            const size_t at = 0x2000 + 0x40 * m_entries++;
            auto* entry = reinterpret_cast<VastrelInstance*>(base + at);
            entry->definition = m_entryDefinition;
            entry->data = base + at + 16;
            std::memcpy(base + at + 16, &entries[i].sequence, 4);
            std::memcpy(base + at + 20, &entries[i].hours, 4);
            references[i].container = entry;
        }
        const VastrelListHeader header{base + 0x800 + 0x100 * list, uint32_t(entries.size()), 8};
        std::memcpy(base + 0x400 + 12 * list, &header, sizeof header);
    }

    DovResource::THandle handle;

private:
    DovResource::THandle Definition(size_t at, size_t entryAt, const VastrelFieldRecord* fields, uint32_t count)
    {
        auto* definition = reinterpret_cast<VastrelDefinition*>(m_memory.Base() + at);
        auto* placed = reinterpret_cast<VastrelFieldRecord*>(m_memory.Base() + at + sizeof(VastrelDefinition));
        std::memcpy(placed, fields, sizeof *fields * count);
        definition->fields = placed;
        definition->fieldCount = int32_t(count);
        return Loaded(m_memory, entryAt, at, uint32_t(sizeof(VastrelDefinition) + sizeof *fields * count));
    }

    loader_test::LowBlock& m_memory;
    DovResource::THandle m_entryDefinition;
    uint32_t m_entries = 0;
};

// The view model's lists come from the data record the showroom holds: the side's idle or car
// list, its entries in order with their sequence and hours; a reference to no record is passed
// over, the room given is kept to, and without a record there is none.
TEST_F(ShowroomLinks, ThePresentationListsAreTheDataRecordsSequenceEntries)
{
    using Sequence = DovViewModels::CarSelectViewModel::Sequence;
    DovViewModels::CarSelectViewModel::Links links;
    LinkCarSelectSequences(*module, links);
    ASSERT_NE(links.sequences, nullptr);
    Sequence out[4] = {};
    EXPECT_EQ(links.sequences(links.context, false, false, out, 4), 0u) << "no data record";

    loader_test::LowBlock block{0x8000};
    PresentationRecord record(block);
    record.SetList(0, {{649161, 18.5f}, {0, 0.0f}, {649165, 6.75f}});
    record.SetList(1, {{649162, 21.0f}});
    record.SetList(2, {{649163, 9.0f}});
    record.SetList(3, {});
    R().data = record.handle;

    const struct
    {
        bool car, cop;
        std::vector<uint32_t> sequences;
        std::vector<float> hours;
    } cases[] = {{false, false, {649161, 649165}, {18.5f, 6.75f}},
                 {true, false, {649162}, {21.0f}},
                 {false, true, {649163}, {9.0f}},
                 {true, true, {}, {}}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(std::string(k.cop ? "cop" : "racer") + (k.car ? " car" : " idle"));
        for (Sequence& s : out)
            s = {77, 77.0f};
        const uint32_t n = links.sequences(links.context, k.car, k.cop, out, 4);
        ASSERT_EQ(n, k.sequences.size());
        for (uint32_t i = 0; i < n; ++i)
        {
            EXPECT_EQ(out[i].id, k.sequences[i]);
            EXPECT_EQ(out[i].hours, k.hours[i]);
        }
        EXPECT_EQ(out[n].id, 77u) << "nothing written past the count";
    }
    for (Sequence& s : out)
        s = {77, 77.0f};
    EXPECT_EQ(links.sequences(links.context, false, false, out, 1), 1u) << "only the room given";
    EXPECT_EQ(out[0].id, 649161u);
    EXPECT_EQ(out[1].id, 77u);
    R().data = DovResource::THandle{};
}
} // namespace car_select_showroom_links_test

namespace car_select_showroom_links_test
{
// The car-select screen's camera and idle places are the triggers of the side's first listed
// spawn id of their own kinds (3 and 14), beside the spawn of kind 1; the racer side's here, as
// the cop list is empty. Its random ring is reseeded from the clock of now.
TEST_F(ShowroomLinks, TheScreensCameraAndIdlePlacesAreTheSpawnsTriggersOfTheirKinds)
{
    DovViewModels::CarSelectViewModel::Links links;
    LinkCarSelectSequences(*module, links);
    ASSERT_NE(links.companionTransform, nullptr);
    RunningTriggers t;
    const float (&turn)[4] = kQuarterTurn;
    t.payload.boxes.push_back({5.0f, 1.0f, -7.0f, 50, 3, 0, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}});
    t.payload.boxes.push_back({-20.0f, 0.5f, 10.0f, 50, 1, 0, {0.0f, 0.0f, 0.0f, 1.0f}, {4.0f, 2.0f, 6.0f}});
    t.payload.boxes.push_back({8.0f, 0.25f, 2.0f, 50, 14, 0, {turn[0], turn[1], turn[2], turn[3]}, {1.0f, 1.0f, 1.0f}});
    t.payload.boxes.push_back({40.0f, 0.5f, 3.0f, 52, 3, 0, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}});
    t.Build();

    void* c = links.context;
    KoMathVPU::Matrix44 out = {};
    EXPECT_FALSE(links.companionTransform(c, 0, out)) << "no data record";
    R().data = DataRecord(memory, 0, 649109);
    const struct
    {
        uint32_t which;
        float x, y, z;
        float forwardX;
    } places[] = {{0, 5.0f, 1.0f, -7.0f, 0.0f}, {1, 8.0f, 0.25f, 2.0f, 1.0f}};
    for (const auto& p : places)
    {
        SCOPED_TRACE(p.which == 0 ? "camera" : "idle");
        out = {};
        ASSERT_TRUE(links.companionTransform(c, p.which, out));
        EXPECT_NEAR(out.rows[3].x, p.x, 1e-6f);
        EXPECT_NEAR(out.rows[3].y, p.y, 1e-6f);
        EXPECT_NEAR(out.rows[3].z, p.z, 1e-6f);
        EXPECT_NEAR(out.rows[2].x, p.forwardX, 1e-5f);
    }
    EXPECT_FALSE(links.companionTransform(c, 2, out)) << "two places only";
    ASSERT_TRUE(S().spawnTransform(S().context, false, out));
    EXPECT_NEAR(out.rows[3].x, -20.0f, 1e-6f) << "the spawn keeps its own kind";
    // The screen built for the cop side (an online game's cop tier) reads the cop list.
    module->carSelect.links.onlineTierIsCop = [](void*) { return true; };
    module->carSelect.BuildFromTier(1, 649109);
    ASSERT_TRUE(module->carSelect.IsCopSide());
    EXPECT_FALSE(links.companionTransform(c, 0, out)) << "the cop list is empty";
    R().data = DovResource::THandle{};

    ASSERT_NE(links.systemTime, nullptr);
    DateTime before, after;
    before.SetToNow();
    const uint64_t seed = links.systemTime(c);
    after.SetToNow();
    EXPECT_GE(seed, before.GetFileTime());
    EXPECT_LE(seed, after.GetFileTime());
}
} // namespace car_select_showroom_links_test
