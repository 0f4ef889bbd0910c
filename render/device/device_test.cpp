/*
 * Runs the device layer on the software adapter and checks it from two sides: the log of calls
 * that reach the adapter, and the fields of the device globals. Mark stores a position in that
 * log, and Since and Count read only what follows it, so a test marks right before the step it
 * measures. DeviceLayerTest leaves creation to the test body, because configuration and settings
 * must be in place before Create. DeviceResetTest starts from a device that already has handlers
 * and two finished frames. Tests that make several devices call ShutdownDevice between them, so
 * that the next Create starts from no layer.
 */
#include "render/device/device.h"

#include "render/device/device_state.h"
#include "render/device/device_test_support.h"

namespace
{
class DeviceLayerTest : public DeviceTest
{
protected:
    // Set in the constructor because the base SetUp reads createDevice, and SetUp runs after
    // construction. Left true, a device would already exist before the test could change its
    // configuration.
    DeviceLayerTest() { createDevice = false; }

    // Marks between the two steps, so a later Since() begins with the calls of CreateDevice and
    // leaves out those of InitDeviceLayer. If the layer cannot be set up, it returns false and the
    // mark stays where it was.
    bool Create()
    {
        if (!InitDeviceLayer())
            return false;
        Mark();
        return CreateDevice(&settings);
    }
    // The behaviour flags CreateDevice asked for (the fourth word of its log line).
    uint32_t CreationFlags() const
    {
        const Calls c = Since({"CreateDevice"});
        // Exactly one creation must have been logged since the mark. Otherwise the result is all
        // ones, a value no case expects, so the comparison fails instead of a wrong line being
        // parsed.
        if (c.size() != 1)
            return 0xFFFFFFFFu;
        size_t at = 0;
        // Each turn steps past one space, so four turns skip the call name and three arguments.
        // For "CreateDevice 0 1 2 64" at becomes 13, 15, 17 and 19, where 64 starts; stoul then
        // stops at the first character that is not a digit.
        for (int i = 0; i < 4; ++i)
            at = c[0].find(' ', at) + 1;
        return uint32_t(std::stoul(c[0].substr(at)));
    }
};

// Holds the order in which handlers ran. It outlives a single test, so DeviceResetTest clears it
// before registering its own handlers.
std::vector<std::string> g_handlerCalls;
void Record(void* context)
{
    // The context must point to zero-terminated text that is still alive when the handler runs,
    // since the name is copied only now.
    g_handlerCalls.push_back(static_cast<const char*>(context));
}
} // namespace

TEST(PresentSettingsTest, DefaultsAndPresets)
{
    const struct
    {
        uint32_t preset, width, height;
    } cases[] = {{1, 1280, 1024}, {2, 1024, 768}, {3, 800, 600}, {4, 640, 480}, {5, 640, 480}};
    for (const auto& c : cases)
    {
        PresentSettings s{};
        InitPresentSettings(&s, c.preset);
        EXPECT_EQ(s.width, c.width) << c.preset;
        EXPECT_EQ(s.height, c.height) << c.preset;
        EXPECT_EQ(s.windowWidth, c.width);
        EXPECT_EQ(s.windowHeight, c.height);
        EXPECT_EQ(s.refresh, 60u);
    }
    // Preset 9 brings no size, so values set beforehand show which fields are written: 1234, 567,
    // 1000 and 75 must survive, while fields zeroed by the braces, such as format, must come out
    // with their defaults.
    PresentSettings s{};
    s.width = 1234;
    s.height = 567;
    s.windowWidth = 1000;
    s.refresh = 75;
    s.fullScreen = 1;
    InitPresentSettings(&s, 9);
    EXPECT_EQ(s.width, 1234u); // other presets leave size and refresh alone
    EXPECT_EQ(s.height, 567u);
    EXPECT_EQ(s.windowWidth, 1000u);
    EXPECT_EQ(s.refresh, 75u);
    EXPECT_EQ(s.fullScreen, 1); // not one of the defaults
    EXPECT_EQ(s.adapter, 0u);
    EXPECT_EQ(s.deviceType, 1u);
    EXPECT_EQ(s.format, 21u);
    EXPECT_EQ(s.displayFormat, 22u);
    EXPECT_EQ(s.frameLatency, 2u);
    EXPECT_EQ(s.queryRingSize, 128u);
    EXPECT_EQ(s.handlerCapacity, 50u);
    EXPECT_EQ(s.multisampleType, 0u);
    EXPECT_EQ(s.swapEffect, 1u);
    EXPECT_EQ(s.depthFormat, 75u);
    EXPECT_EQ(s.presentFlags, 0u);
    EXPECT_EQ(s.interval, 1u);
    EXPECT_EQ(s.autoDepthStencil, 1);
    EXPECT_EQ(s.srgbBackBuffer, 0);
    EXPECT_EQ(s.autoDepthFormat, 75u);
    EXPECT_EQ(s.softwareVertexProcessing, 0);
    EXPECT_EQ(s.mixedVertexProcessing, 0);
    EXPECT_EQ(s.multithreaded, 0);
    EXPECT_EQ(s.extraFlags, 0u);
    EXPECT_EQ(s.dynamicBufferCount, 4u);
    EXPECT_EQ(s.dynamicBufferSize, 524288u);
}

TEST_F(DeviceLayerTest, FormatsOutsideTheListsAreRefusedBeforeAnyDeviceCall)
{
    ASSERT_TRUE(InitDeviceLayer());
    const struct
    {
        uint32_t display, back;
        bool ok;
    } cases[] = {{23, 21, false}, {21, 23, false}, {22, 20, false}, {35, 116, false}};
    for (const auto& c : cases)
    {
        Mark();
        settings.displayFormat = c.display;
        settings.format = c.back;
        EXPECT_FALSE(CreateDevice(&settings)) << c.display << " " << c.back;
        // An empty log shows that the formats are judged before the adapter is asked anything. The
        // state must also stay at created, because the valid pair after the loop is tried without
        // another InitDeviceLayer.
        EXPECT_TRUE(Since().empty()) << c.display << " " << c.back;
        EXPECT_EQ(GetDeviceGlobals().state, uint32_t(kDeviceStateCreated));
    }
    settings.displayFormat = 21;
    settings.format = 113; // A16B16G16R16F
    EXPECT_TRUE(CreateDevice(&settings));
    EXPECT_EQ(GetDeviceGlobals().state, uint32_t(kDeviceStateDevice));
}

TEST_F(DeviceLayerTest, BehaviourFlagsFollowTheCapsAndTheSettings)
{
    const uint32_t hw = platform::kDevCapsHardwareTransformAndLight, pure = platform::kDevCapsPureDevice;
    // Hardware support alone gives 0x40, and the pure capability adds 0x10. A software request, or
    // missing hardware support, gives 0x20 even when mixed is asked for. With hardware support
    // mixed gives 0x80 and wins over software. Multithreading adds 4 and the extra flags are
    // merged in, so the last row is 0x80 + 0x04 + 0x100 = 0x184.
    const struct
    {
        uint32_t devCaps;
        uint8_t mixed, software, multithreaded;
        uint32_t extra, flags;
    } cases[] = {
        {hw | pure, 0, 0, 0, 0, 0x50}, {hw, 0, 0, 0, 0, 0x40},      {0, 0, 0, 0, 0, 0x20},
        {hw | pure, 0, 1, 0, 0, 0x20}, {hw, 1, 0, 0, 0, 0x80},      {0, 1, 0, 0, 0, 0x20},
        {hw | pure, 0, 0, 1, 0, 0x54}, {hw, 1, 1, 1, 0x100, 0x184},
    };
    for (const auto& c : cases)
    {
        Config().caps.devCaps = c.devCaps;
        settings.mixedVertexProcessing = c.mixed;
        settings.softwareVertexProcessing = c.software;
        settings.multithreaded = c.multithreaded;
        settings.extraFlags = c.extra;
        ASSERT_TRUE(Create());
        EXPECT_EQ(CreationFlags(), c.flags)
            << std::hex << c.devCaps << " " << int(c.mixed) << int(c.software);
        // Drops the whole layer, so the next row's Create sets it up again with that row's
        // capabilities.
        ShutdownDevice();
    }
}

TEST_F(DeviceLayerTest, CreationMakesQueriesTargetsAndDynamicBuffersInOrder)
{
    ASSERT_TRUE(Create());
    const Calls calls = Since({"CreateQuery", "GetRenderTarget", "GetDepthStencilSurface", "SetRenderTarget",
                               "SetDepthStencilSurface", "SetRenderState", "CreateVertexBuffer"});
    // The query with a null output only asks whether the type is supported. Once the answer is
    // yes, the ring is filled with 128 queries, the default queryRingSize.
    Calls expected{"CreateQuery 8 null"};
    for (int i = 0; i < 128; ++i)
        expected.push_back("CreateQuery 8 out");
    // The surfaces exist only after Create, so their labels are looked up here and built into the
    // expected lines.
    const std::string back = Label(Device().BackBuffer()), depth = Label(Device().AutoDepthStencil());
    for (const char* line : {"GetRenderTarget 0", "GetDepthStencilSurface"})
        expected.push_back(line);
    expected.push_back("SetRenderTarget 0 " + back);
    // The three further colour slots are cleared explicitly, so the default set leaves only slot 0
    // bound.
    for (const char* line : {"SetRenderTarget 1 null", "SetRenderTarget 2 null", "SetRenderTarget 3 null"})
        expected.push_back(line);
    expected.push_back("SetDepthStencilSurface " + depth);
    for (const char* line : {"SetRenderState 28 0", "SetRenderState 7 1"})
        expected.push_back(line);
    for (int i = 0; i < 4; ++i)
        expected.push_back("CreateVertexBuffer 524288 520 0 0");
    // Comparing the whole filtered list makes an extra or misplaced call fail as well as a missing
    // one.
    EXPECT_EQ(calls, expected);

    const DeviceGlobals& g = GetDeviceGlobals();
    EXPECT_EQ(g.state, uint32_t(kDeviceStateDevice));
    EXPECT_EQ(g.backBuffer->surface.Get(), Device().BackBuffer());
    EXPECT_EQ(g.backBuffer->flags, 1u);
    EXPECT_EQ(g.depthBuffer->kind, 1u);
    ASSERT_NE(g.defaultSurfaceSet, nullptr);
    // The default set must refer to the very objects the globals hold, not to second wrappers of
    // the same surfaces.
    EXPECT_EQ(g.defaultSurfaceSet->colour[0].Get(), g.backBuffer);
    EXPECT_EQ(g.defaultSurfaceSet->depth.Get(), g.depthBuffer);
    EXPECT_EQ(g.defaultSurfaceSet->marker, 1u);
    EXPECT_NE(g.creationTime, 0u);
    EXPECT_EQ(gDeviceInfo->valid, 1u); // the snapshot is built at creation
    for (uint32_t i = 0; i < 4; ++i)
    {
        const VertexBuffer* b = GetDynamicVertexBuffer(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->flags, 1u);
        EXPECT_EQ(b->size, 524288u);
        EXPECT_TRUE(platform::FitsPtr32(b->buffer.Get()));
    }
}

TEST_F(DeviceLayerTest, AnSrgbBackBufferAndNoDepthBuffer)
{
    settings.srgbBackBuffer = 1;
    settings.autoDepthStencil = 0;
    ASSERT_TRUE(Create());
    // 33 is the 1 of a plain back buffer plus 32 for the sRGB setting.
    EXPECT_EQ(GetDeviceGlobals().backBuffer->flags, 33u);
    EXPECT_EQ(GetDeviceGlobals().depthBuffer, nullptr);
    EXPECT_EQ(Count("GetDepthStencilSurface"), 0u);
    // The depth slot is still set when there is no depth buffer, but to null, so the step is not
    // simply skipped.
    EXPECT_EQ(Since({"SetDepthStencilSurface"}), Calls{"SetDepthStencilSurface null"});
}

TEST_F(DeviceLayerTest, DynamicBufferSizesRoundUpToThirtyTwo)
{
    // 100001 lies between 3125 * 32 = 100000 and 3126 * 32 = 100032, so it rounds up to the
    // latter; 100000 is already a multiple and stays as it is.
    for (const auto& [asked, made] : {std::pair{100001u, 100032u}, std::pair{100000u, 100000u}})
    {
        settings.dynamicBufferSize = asked;
        settings.dynamicBufferCount = 2;
        ASSERT_TRUE(Create());
        EXPECT_EQ(Since({"CreateVertexBuffer"}),
                  Calls(2, "CreateVertexBuffer " + std::to_string(made) + " 520 0 0"));
        EXPECT_EQ(GetDynamicVertexBuffer(1)->size, made);
        // With two buffers the valid indices are 0 and 1; index 2 is the first beyond them and
        // yields null.
        EXPECT_EQ(GetDynamicVertexBuffer(2), nullptr);
        ShutdownDevice();
    }
}

TEST_F(DeviceLayerTest, AnEmptyQueryRingOrNoEventQueriesAllocatesNothing)
{
    settings.queryRingSize = 0;
    ASSERT_TRUE(Create());
    // The support question is asked even for an empty ring; only the 128 real creations and the
    // array drop out.
    EXPECT_EQ(Since({"CreateQuery"}), Calls{"CreateQuery 8 null"});
    EXPECT_EQ(GetDeviceGlobals().queryRing, nullptr);
    ShutdownDevice();

    settings.queryRingSize = 16;
    // The ring size is not zero this time, so the null ring below comes from the adapter refusing
    // event queries.
    Config().eventQueries = false;
    ASSERT_TRUE(Create());
    EXPECT_EQ(GetDeviceGlobals().queryRing, nullptr);
    EXPECT_EQ(GetDeviceGlobals().eventQueriesSupported, 0);
}

TEST_F(DeviceLayerTest, HandlerListsHoldTheirCapacity)
{
    settings.handlerCapacity = 2;
    ASSERT_TRUE(Create());
    char a[] = "a";
    EXPECT_TRUE(AddDeviceLostHandler(Record, a));
    // The same function and context may be registered twice and take two places, so the third
    // attempt finds the capacity of 2 used up.
    EXPECT_TRUE(AddDeviceLostHandler(Record, a));
    EXPECT_FALSE(AddDeviceLostHandler(Record, a));
    // A full lost list does not block this one, because each list has the capacity to itself.
    EXPECT_TRUE(AddDeviceResetHandler(Record, a));
    const DeviceGlobals& g = GetDeviceGlobals();
    EXPECT_EQ(g.resetHandlers - g.lostHandlers, 2); // the reset list follows the lost list
    ShutdownDevice();

    settings.handlerCapacity = 0;
    ASSERT_TRUE(Create());
    EXPECT_FALSE(AddDeviceLostHandler(Record, a));
    EXPECT_EQ(GetDeviceGlobals().lostHandlers, nullptr);
}

TEST_F(DeviceLayerTest, FrameLatencyWaitsOnTheRightQuery)
{
    // A query now answers on its fourth poll, after three that find it unfinished, so one wait
    // shows up as 4 polls and no wait as 0.
    Config().queryLatency = 3;
    struct Case
    {
        uint32_t latency;
        // GetData polls seen by each of four BeginScene calls.
        size_t polls[4];
    };
    // Latency 2 waits on the query from two frames back, which first exists at frame 2, and
    // latency 1 on the one from the frame before, which first exists at frame 1. Latencies 0 and 5
    // never wait.
    for (const Case c :
         {Case{2, {0, 0, 4, 4}}, Case{1, {0, 4, 4, 4}}, Case{5, {0, 0, 0, 0}}, Case{0, {0, 0, 0, 0}}})
    {
        settings.frameLatency = c.latency;
        ASSERT_TRUE(Create());
        std::vector<std::string> issued;
        for (int frame = 0; frame < 4; ++frame)
        {
            Mark();
            EXPECT_TRUE(BeginScene());
            size_t polls = 0;
            for (const std::string& line : Since())
                polls += line.find(".GetData 0 1") != std::string::npos ? 1 : 0;
            EXPECT_EQ(polls, c.polls[frame]) << "latency " << c.latency << " frame " << frame;
            if (c.latency == 2 && frame >= 2) // the frame that ended two EndScenes earlier
            {
                // The wait has to be the first thing BeginScene sends, and the label proves which
                // query it was, which the poll count alone cannot.
                EXPECT_EQ(Since()[0], issued[frame - 2] + ".GetData 0 1");
            }
            EndScene();
            // Read after EndScene, since that call is what puts this frame's query into
            // newestFrameQuery.
            issued.push_back(Label(GetDeviceGlobals().newestFrameQuery));
        }
        // Each of the four runs ends at 4, so the counter starts from zero with every new device.
        EXPECT_EQ(GetDeviceGlobals().frameCounter, 4u);
        ShutdownDevice();
    }
}

TEST_F(DeviceLayerTest, EndSceneRotatesTheQueries)
{
    ASSERT_TRUE(Create());
    BeginScene();
    EndScene();
    platform::GraphicsQuery* first = GetDeviceGlobals().newestFrameQuery;
    ASSERT_NE(first, nullptr);
    BeginScene();
    Mark();
    EndScene();
    // The query that was newest moves to the previous slot before a new one takes its place.
    EXPECT_EQ(GetDeviceGlobals().previousFrameQuery, first);
    const std::string next = Label(GetDeviceGlobals().newestFrameQuery);
    // The query is issued only after the scene has ended, so that it completes once the work of
    // that frame is done.
    EXPECT_EQ(Since(), (Calls{"EndScene", "CreateQuery 8 out", next + ".Issue 1"}));

    // A query that cannot be made leaves the slot empty and nothing is issued.
    Config().failingCalls.insert("CreateQuery");
    BeginScene();
    Mark();
    EndScene();
    EXPECT_EQ(GetDeviceGlobals().newestFrameQuery, nullptr);
    EXPECT_EQ(Count(".Issue"), 0u);
    // The third frame still counts although it has no query.
    EXPECT_EQ(GetDeviceGlobals().frameCounter, 3u);
}

// Provides a device in use, with two handlers in each list, an extra handler of each kind and two
// completed frames, so that a reset has something to release in every place.
class DeviceResetTest : public DeviceLayerTest
{
protected:
    void SetUp() override
    {
        DeviceLayerTest::SetUp();
        g_handlerCalls.clear();
        ASSERT_TRUE(Create());
        // These names are static because Record reads them during ResetDevice in the test body,
        // long after SetUp has returned.
        static char lost1[] = "lost1", lost2[] = "lost2", reset1[] = "reset1", reset2[] = "reset2";
        static char extraLost[] = "extraLost", extraReset[] = "extraReset";
        ASSERT_TRUE(AddDeviceLostHandler(Record, lost1));
        ASSERT_TRUE(AddDeviceLostHandler(Record, lost2));
        ASSERT_TRUE(AddDeviceResetHandler(Record, reset1));
        ASSERT_TRUE(AddDeviceResetHandler(Record, reset2));
        SetExtraDeviceLostHandler(Record, extraLost);
        SetExtraDeviceResetHandler(Record, extraReset);
        // The last two values set the bounds the tests count on: five polls after the first level
        // test, and four Reset attempts.
        GetDeviceResetPolicy() = DeviceResetPolicy{1, 5, 4};
        // Two frames are needed to fill both newestFrameQuery and previousFrameQuery; after one,
        // the previous slot would still be empty.
        BeginScene();
        EndScene();
        BeginScene();
        EndScene();
        Mark();
    }
};

TEST_F(DeviceResetTest, ReleasesResetsAndRecreatesInOrder)
{
    // One entry answers each level test: two polls find the device lost and the third finds it
    // ready to be reset, which gives the count of 3 below.
    Device().script.cooperativeLevels = {kDeviceLost, kDeviceLost, kDeviceNotReset};
    // Labels are taken beforehand, because the reset releases these objects and puts others in
    // their place.
    const std::string back = Label(Device().BackBuffer()), depth = Label(Device().AutoDepthStencil());
    const std::string newest = Label(GetDeviceGlobals().newestFrameQuery);
    const std::string previous = Label(GetDeviceGlobals().previousFrameQuery);
    std::vector<std::string> buffers;
    for (uint32_t i = 0; i < 4; ++i)
        buffers.push_back(Label(GetDynamicVertexBuffer(i)->buffer.Get()));

    ASSERT_TRUE(ResetDevice());
    // Lost handlers run from last to first and then the extra one; reset handlers run in mirror
    // order, the extra one first. What was registered first is therefore given up last and
    // restored first.
    EXPECT_EQ(g_handlerCalls, (Calls{"lost2", "lost1", "extraLost", "extraReset", "reset1", "reset2"}));
    EXPECT_EQ(Count("TestCooperativeLevel"), 3u);

    const Calls calls = Since();
    auto at = [&](const std::string& line)
    {
        const auto it = std::find(calls.begin(), calls.end(), line);
        return it == calls.end() ? -1 : int(it - calls.begin());
    };
    const int reset = at("Reset 640 480 21 1 1");
    ASSERT_GE(reset, 0);
    for (const std::string& released : {newest + ".Release", previous + ".Release", buffers[0] + ".Release",
                                        buffers[3] + ".Release", back + ".Release", depth + ".Release"})
    {
        // This check is needed because at() gives -1 for a line it does not find, and -1 would
        // pass the comparison with reset.
        EXPECT_GE(at(released), 0) << released;
        EXPECT_LT(at(released), reset) << released;
    }
    EXPECT_GT(at("GetRenderTarget 0"), reset);
    EXPECT_GT(at("GetDepthStencilSurface"), at("GetRenderTarget 0"));
    // Cut at the Reset line, so that only objects made after it are counted.
    const Calls after(calls.begin() + reset, calls.end());
    EXPECT_EQ(std::count(after.begin(), after.end(), "CreateVertexBuffer 524288 520 0 0"), 4);
    EXPECT_EQ(std::count(after.begin(), after.end(), "CreateQuery 8 out"), 128);
    // The globals must hold the surfaces the device has now, not the ones released before Reset.
    EXPECT_EQ(GetDeviceGlobals().backBuffer->surface.Get(), Device().BackBuffer());
    EXPECT_EQ(GetDeviceGlobals().depthBuffer->surface.Get(), Device().AutoDepthStencil());
    EXPECT_EQ(GetDeviceGlobals().newestFrameQuery, nullptr);
    EXPECT_EQ(Device().TestCooperativeLevel(), kDeviceOk);
}

TEST_F(DeviceResetTest, WithoutAutomaticDepthOnlyTheBackBufferIsReadAgain)
{
    // SetUp has already made a device with a depth buffer, so it must be shut down before the
    // changed setting can take effect.
    ShutdownDevice();
    settings.autoDepthStencil = 0;
    ASSERT_TRUE(Create());
    // Create has read the back buffer once itself; marking here keeps that out of the count of 1
    // below.
    Mark();
    ASSERT_TRUE(ResetDevice());
    EXPECT_EQ(Count("GetDepthStencilSurface"), 0u);
    EXPECT_EQ(Count("GetRenderTarget"), 1u);
    EXPECT_EQ(GetDeviceGlobals().depthBuffer, nullptr);
}

TEST_F(DeviceResetTest, ADeviceThatStaysLostIsReportedAfterBoundedPolls)
{
    // This is the standing answer to every level test, unlike cooperativeLevels, whose entries are
    // used up one by one.
    Device().script.cooperativeLevel = kDeviceLost;
    EXPECT_FALSE(ResetDevice());
    EXPECT_EQ(Count("TestCooperativeLevel"), 6u); // the first test and five polls
    EXPECT_EQ(Count("Reset"), 0u);
    EXPECT_TRUE(g_handlerCalls.empty()); // nothing was released while the device could not be reset

    // Reset itself keeps failing: each attempt is made once, then the reset gives up.
    Device().script.cooperativeLevel = kDeviceNotReset;
    Device().script.resetResults = {kDeviceInvalidCall, kDeviceInvalidCall, kDeviceInvalidCall,
                                    kDeviceInvalidCall};
    Mark();
    EXPECT_FALSE(ResetDevice());
    EXPECT_EQ(Count("Reset"), 4u);
    // The lost handlers run once for the whole call, not once for each of the four attempts, and
    // no reset handler runs without a successful Reset.
    EXPECT_EQ(g_handlerCalls, (Calls{"lost2", "lost1", "extraLost"}));

    // The device comes back later: the retry does not release twice, and restores everything.
    Mark();
    EXPECT_TRUE(ResetDevice());
    EXPECT_EQ(Count("Reset"), 1u);
    // The list was not cleared in between, so it spans both calls: the lost names appear once,
    // followed by the reset names that the second call added.
    EXPECT_EQ(g_handlerCalls, (Calls{"lost2", "lost1", "extraLost", "extraReset", "reset1", "reset2"}));
    EXPECT_NE(GetDynamicVertexBuffer(0), nullptr);
}

TEST_F(DeviceResetTest, AQuitWhileWaitingEndsTheWaitAndStaysQueued)
{
    Device().script.cooperativeLevel = kDeviceLost;
    // With so many polls allowed, stopping after a single level test can only be due to the queued
    // quit.
    GetDeviceResetPolicy().maxPolls = 1000;
    platform::PostQuit(3);
    EXPECT_FALSE(ResetDevice());
    EXPECT_EQ(Count("TestCooperativeLevel"), 1u);
    platform::WindowMessage message;
    // The quit must still be in the queue with its exit code, so that the program's own message
    // loop can act on it.
    ASSERT_TRUE(platform::TakeMessage(message));
    EXPECT_EQ(message.message, platform::WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
}

TEST_F(DeviceResetTest, ResetWithSettingsUsesThemButKeepsTheActiveCopy)
{
    PresentSettings other = settings;
    other.width = 1024;
    other.height = 768;
    const uint64_t created = GetDeviceGlobals().creationTime;
    EXPECT_TRUE(ResetDeviceWithSettings(&other));
    EXPECT_EQ(Device().BackBuffer()->Desc().width, 1024u);
    // The new size reaches the device, but active keeps the 640 from Create.
    EXPECT_EQ(GetDeviceGlobals().active.width, 640u);
    EXPECT_GT(GetDeviceGlobals().creationTime, created);
}

TEST_F(DeviceLayerTest, DestroyUnbindsTheStagesThePixelShaderVersionAllows)
{
    // The low 16 bits hold the major and minor version. Versions 2.0 and 3.0 clear 16 stages, 1.4
    // clears 6, and 1.1 and 1.3 clear 4. Versions 1.0 and 0.0 fall back to
    // maxSimultaneousTextures, here 8, and 1.5 matches no case and clears none.
    const struct
    {
        uint32_t version, stages;
    } cases[] = {{0xFFFF0300u, 16}, {0xFFFF0200u, 16}, {0xFFFF0104u, 6}, {0xFFFF0101u, 4},
                 {0xFFFF0103u, 4},  {0xFFFF0100u, 8},  {0xFFFF0105u, 0}, {0xFFFF0000u, 8}};
    for (const auto& c : cases)
    {
        Config().caps.pixelShaderVersion = c.version;
        Config().caps.maxSimultaneousTextures = 8;
        ASSERT_TRUE(Create());
        Mark();
        DestroyDevice();
        EXPECT_EQ(Count("SetTexture"), c.stages) << std::hex << c.version;
        // DestroyDevice leaves the layer itself standing, so this is still needed before the next
        // Create.
        ShutdownDevice();
    }
}

TEST_F(DeviceLayerTest, TheLifecycleGivesEverythingBack)
{
    EXPECT_EQ(GetDeviceGlobals().state, uint32_t(kDeviceStateNone));
    ASSERT_TRUE(Create());
    EXPECT_NE(GetDeviceScratch(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetDeviceScratch()) % 16, 0u);
    Mark();
    // Teardown has two stages: this one gives up the device and returns to the created state,
    // while the adapter object stays until ShutdownDevice.
    DestroyDevice();
    EXPECT_EQ(GetDeviceGlobals().state, uint32_t(kDeviceStateCreated));
    EXPECT_EQ(GetGraphicsDevice(), nullptr);
    EXPECT_EQ(platform::LiveGraphicsObjects(), 1u); // the adapter object alone
    const Calls streams = Since({"SetStreamSource"});
    EXPECT_EQ(streams.size(),
              4u * 8 + 8); // each dynamic buffer's release clears the streams, then the teardown
    EXPECT_EQ(Since({"SetVertexShader", "SetPixelShader", "SetVertexDeclaration", "SetIndices"}),
              (Calls{"SetVertexShader null", "SetPixelShader null", "SetVertexDeclaration null",
                     "SetIndices null"}));
    ShutdownDevice();
    EXPECT_EQ(GetDeviceGlobals().state, uint32_t(kDeviceStateNone));
    EXPECT_EQ(GetDeviceScratch(), nullptr);
}

TEST_F(DeviceLayerTest, NoGraphicsSystemMeansNoDeviceLayer)
{
    Config().systemAvailable = false;
    EXPECT_FALSE(InitDeviceLayer());
    EXPECT_EQ(GetDeviceGlobals().state, uint32_t(kDeviceStateNone));
    // Without a layer there is no device to ask, and the answer is lost instead of an access
    // through a null pointer.
    EXPECT_EQ(TestDeviceCooperativeLevel(), kDeviceLost);
}

TEST_F(DeviceLayerTest, AFailedCreationLeavesTheLayerReadyForAnotherTry)
{
    Config().failingCalls.insert("CreateDevice");
    EXPECT_FALSE(Create());
    EXPECT_EQ(GetDeviceGlobals().state, uint32_t(kDeviceStateCreated));
    // Assigning a new set lifts the first failure and makes reading the capabilities fail instead.
    // CreateDevice is called directly from here on, because the layer survived the failed attempt.
    Config().failingCalls = {"SystemGetDeviceCaps"};
    Mark();
    EXPECT_FALSE(CreateDevice(&settings));
    // A failed capability read must stop the attempt before the adapter is asked for a device.
    EXPECT_EQ(Count("CreateDevice"), 0u);
    Config().failingCalls.clear();
    EXPECT_TRUE(CreateDevice(&settings));
}
