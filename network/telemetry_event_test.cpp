#include "network/telemetry_event.h"

#include "network/network_module.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include "network/online_state_seam.h"

namespace telemetry_event_test
{
struct Network
{
    std::unique_ptr<NetworkModule> module = MakeNetworkModuleWithChannels();
    NetworkModuleState state{module.get()};
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    Network()
    {
        input->Construct();
        OnlineStateSeam::Telemetry(*module).telemetryEnabled = 1;
    }
    // The late update prepares the module, which starts the connection layer: it stops here
    // again, so that the next test finds none.
    ~Network()
    {
        while (!module->Shutdown())
        {
        }
        module->Release();
    }
};

TEST(TelemetryEvent, TagsOfTheKindsFirstCharacterHighest)
{
    const struct
    {
        uint32_t kind;
        uint32_t module, group, event;
    } cases[] = {
        {0, 0x424F4F54, 0x53545254, 0x53455353},  // BOOT STRT SESS
        {1, 0x424F4F54, 0x454E4453, 0x53455353},  // BOOT ENDS SESS
        {14, 0x48445752, 0x56584857, 0x50455249}, // HDWR VXHW PERI
        {17, 0x47414D45, 0x504C5952, 0x50524F47}, // GAME PLYR PROG
        {47, 0x47414D45, 0x564E5458, 0x454E5457}, // GAME VNTX ENTW
    };
    for (const auto& c : cases)
    {
        const TelemetryEvent e = TelemetryEvent::Create(c.kind, nullptr);
        EXPECT_EQ(e.GetRecord().moduleTag, c.module) << c.kind;
        EXPECT_EQ(e.GetRecord().groupTag, c.group) << c.kind;
        EXPECT_EQ(e.GetRecord().stringTag, c.event) << c.kind;
        EXPECT_FALSE(e.HasParameters());
    }
}

TEST(TelemetryEvent, AnEventWithoutParametersCarriesOnlyTheDefault)
{
    Network n;
    TelemetryEvent e = TelemetryEvent::Create(TelemetryEvent::kSessionEnd, &n.state);
    ASSERT_TRUE(e.Send(&n.state, n.input.get()));
    ASSERT_EQ(n.input->telemetry.count, 1u);
    EXPECT_STREQ(n.input->telemetry.events[0].parameters, "DFLT=1\n");
    EXPECT_EQ(n.input->flags & NetworkModuleInput::kPosting, 0);
}

TEST(TelemetryEvent, AnOnlineEventNamesItsGameAndNeedsNoDefault)
{
    Network n;
    OnlineStateSeam::Game(*n.module).hasCurrentGame = 1;
    OnlineStateSeam::Game(*n.module).currentGameId = 18446744073709551615ull;
    TelemetryEvent e = TelemetryEvent::Create(TelemetryEvent::kProgress, &n.state);
    ASSERT_TRUE(e.Send(&n.state, n.input.get()));
    EXPECT_STREQ(n.input->telemetry.events[0].parameters, "GMID=18446744073709551615\n");
}

TEST(TelemetryEvent, ParametersAndTheirFailures)
{
    TelemetryEvent e = TelemetryEvent::Create(TelemetryEvent::kAudio, nullptr);
    EXPECT_EQ(e.AddStringParameter("type", "5.1"), TelemetryEvent::kOk);
    EXPECT_EQ(e.AddIntParameter("numb", -12), TelemetryEvent::kOk);
    EXPECT_EQ(e.AddFloatParameter("gmma", 1.5f), TelemetryEvent::kOk);
    EXPECT_EQ(e.AddStringParameter("name", "Big \"Wheel\", v2"), TelemetryEvent::kOk);
    EXPECT_EQ(e.AddStringParameter("abc", "x"), TelemetryEvent::kBadTag);
    EXPECT_EQ(e.AddStringParameter("ab=c", "x"), TelemetryEvent::kBadTag);
    EXPECT_EQ(e.AddStringParameter(nullptr, "x"), TelemetryEvent::kBadTag);
    EXPECT_STREQ(e.GetRecord().parameters, "type=5.1\nnumb=-12\ngmma=1.500000\nname=\"Big Wheel, v2\"\n");

    // A field that does not fit is not added and the text stays whole.
    const std::string before = e.GetRecord().parameters;
    EXPECT_EQ(e.AddStringParameter("long", std::string(300, 'x').c_str()), TelemetryEvent::kFull);
    EXPECT_EQ(std::string(e.GetRecord().parameters), before);
    const std::string room(255 - before.size() - 6, 'y');
    EXPECT_EQ(e.AddStringParameter("last", room.c_str()), TelemetryEvent::kOk) << "exactly 255 characters";
    EXPECT_EQ(std::string(e.GetRecord().parameters).size(), 255u);
    EXPECT_EQ(e.AddIntParameter("more", 1), TelemetryEvent::kFull);

    TelemetryEvent unknown = TelemetryEvent::Create(48, nullptr);
    EXPECT_EQ(unknown.AddIntParameter("numb", 1), TelemetryEvent::kBadEvent);
}

TEST(TelemetryEvent, NothingIsQueuedWithTelemetryOffAndAFullQueueDropsTheRest)
{
    Network n;
    OnlineStateSeam::Telemetry(*n.module).telemetryEnabled = 0;
    TelemetryEvent off = TelemetryEvent::Create(TelemetryEvent::kSessionStart, &n.state);
    EXPECT_FALSE(off.Send(&n.state, n.input.get()));
    EXPECT_EQ(n.input->telemetry.count, 0u);
    OnlineStateSeam::Telemetry(*n.module).telemetryEnabled = 1;
    for (uint32_t i = 0; i < 34; ++i)
    {
        TelemetryEvent e = TelemetryEvent::Create(TelemetryEvent::kDisk, &n.state);
        e.AddIntParameter("driv", int32_t(i));
        EXPECT_EQ(e.Send(&n.state, n.input.get()), i < 32) << i;
    }
    EXPECT_EQ(n.input->telemetry.count, 32u);
    EXPECT_EQ(n.input->telemetry.dropped, 2u);
    EXPECT_STREQ(n.input->telemetry.events[31].parameters, "driv=31\n");
    EXPECT_FALSE(TelemetryEvent::Create(48, &n.state).Send(&n.state, n.input.get()));

    // The late update empties the queue.
    n.module->LateUpdate(*n.input);
    EXPECT_EQ(n.input->telemetry.count, 0u);
}

TEST(TelemetryEvent, TheLateUpdateHandsTheEventsToTheUploader)
{
    Network n;
    TelemetryApiRef* uploader = TelemetryApiCreate(8, 0, 1024);
    OnlineStateSeam::Telemetry(*n.module).uploader = uploader;
    EXPECT_EQ(TelemetryApiRawSpace(uploader), 1024 - 12);
    for (int32_t i = 0; i < 2; ++i)
    {
        TelemetryEvent e = TelemetryEvent::Create(TelemetryEvent::kDisk, &n.state);
        e.AddIntParameter("driv", i);
        ASSERT_TRUE(e.Send(&n.state, n.input.get()));
    }
    n.module->LateUpdate(*n.input);
    EXPECT_EQ(n.input->telemetry.count, 0u);
    // Two records of "SSSSSSSS/-/HDWR/PCHW/HDDX/driv=N," (33 characters) wait for the upload.
    EXPECT_EQ(TelemetryApiRawSpace(uploader), 1024 - 12 - 2 * 33);
    n.module->LateUpdate(*n.input);
    EXPECT_EQ(TelemetryApiRawSpace(uploader), 1024 - 12 - 2 * 33);
    OnlineStateSeam::Telemetry(*n.module).uploader = nullptr;
    TelemetryApiDestroy(uploader);
}
} // namespace telemetry_event_test
