#include "network/telemetry_event.h"

#include "network/network_module.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include "network/online_state_seam.h"
#include "network/scripted_game_test_support.h"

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
    // A module the late update prepared is shut down again, so that the networking SDK it
    // started is free for the tests after.
    ~Network()
    {
        while (!module->Shutdown())
        {
        }
        module->Release();
    }
};

std::string TagText(uint32_t tag)
{
    return std::string{char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
}

TEST(TelemetryEvent, TagsOfTheKindsFirstCharacterHighest)
{
    EXPECT_EQ(TelemetryEvent::Create(0, nullptr).GetRecord().moduleTag, 0x424F4F54u); // BOOT
    EXPECT_EQ(TelemetryEvent::Create(47, nullptr).GetRecord().stringTag, 0x454E5457u); // ENTW
    const char* const kinds[48] = {
        "BOOT/STRT/SESS", "BOOT/ENDS/SESS", "HDWR/TLM3/CONS", "HDWR/PCHW/NETW", "HDWR/PCHW/VIDO", "HDWR/PCSW/OSYS",
        "HDWR/PCSW/UACX", "HDWR/PCHW/RAMX", "HDWR/PCHW/HDDX", "HDWR/PCHW/CPUX", "HDWR/DIRX/VERS", "HDWR/VXHW/PCCN",
        "HDWR/VXHW/AUDI", "HDWR/VXHW/CMRA", "HDWR/VXHW/PERI", "GAME/PLYR/FRND", "GAME/PLYR/ENTL", "GAME/PLYR/PROG",
        "GAME/EVNT/STRT", "GAME/EVNT/FNSH", "GAME/EVNT/FNOL", "GAME/EVNT/RSTR", "GAME/EVNT/PHTO", "GAME/EVNT/SNAP",
        "GAME/EVNT/QUIT", "GAME/EVNT/WRCK", "GAME/EVNT/BSTD", "GAME/EVNT/CRSH", "GAME/EVNT/SCTF", "GAME/EVNT/SCTU",
        "GAME/EVNT/WPNU", "GAME/EVNT/WPNS", "GAME/EVNT/BUST", "GAME/EVNT/CCAM", "GAME/EVNT/CMUS", "GAME/EVNT/HDLT",
        "GAME/EVNT/SREN", "GAME/SETT/GRPH", "GAME/SETT/CTRL", "GAME/SETT/AUDI", "GAME/SETT/GPLY", "GAME/SETT/PPIC",
        "GAME/STOR/ENTR", "GAME/STOR/VIEW", "GAME/STOR/PRCH", "GAME/STOR/EXIT", "GAME/VNTX/LUAE", "GAME/VNTX/ENTW",
    };
    for (uint32_t kind = 0; kind < 48; ++kind)
    {
        const TelemetryEvent e = TelemetryEvent::Create(kind, nullptr);
        const TelemetryEventRecord& r = e.GetRecord();
        EXPECT_EQ(TagText(r.moduleTag) + "/" + TagText(r.groupTag) + "/" + TagText(r.stringTag), kinds[kind]) << kind;
        EXPECT_STREQ(r.parameters, "") << kind;
        EXPECT_FALSE(e.HasParameters());
    }
}

TEST(TelemetryEvent, ATextsTagIsItsFirstFourCharactersPaddedWithZeros)
{
    EXPECT_EQ(TelemetryEvent::TagOfText("LUAE"), 0x4C554145u);
    EXPECT_EQ(TelemetryEvent::TagOfText("ENTWX"), 0x454E5457u);
    EXPECT_EQ(TelemetryEvent::TagOfText("AB"), 0x41420000u);
    EXPECT_EQ(TelemetryEvent::TagOfText(""), 0u);
    EXPECT_EQ(TelemetryEvent::TagOfText(nullptr), 0u);
}

TEST(TelemetryEvent, AStringTagReplacesOnlyTheThirdTag)
{
    Network n;
    online_test::ScriptedOnlineGame online(*n.module);
    online_test::OnlineGameSetup setup;
    setup.gameId = 0x80000002u;
    ASSERT_TRUE(online.Seat(setup));
    const TelemetryEvent e = TelemetryEvent::CreateWithTag(46, TelemetryTag("ABCD"), &n.state);
    EXPECT_EQ(TagText(e.GetRecord().moduleTag) + TagText(e.GetRecord().groupTag) + TagText(e.GetRecord().stringTag),
              "GAMEVNTXABCD");
    EXPECT_STREQ(e.GetRecord().parameters, "GMID=2147483650\n");
    TelemetryEvent none = TelemetryEvent::CreateWithTag(48, TelemetryTag("ABCD"), &n.state);
    EXPECT_EQ(none.GetRecord().stringTag, 0u);
    EXPECT_EQ(none.AddCharParameter("abcd", 'x'), TelemetryEvent::kBadEvent);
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
    online_test::ScriptedOnlineGame online(*n.module);
    online_test::OnlineGameSetup setup;
    setup.gameId = 0xFFFFFFFFu;
    ASSERT_TRUE(online.Seat(setup));
    TelemetryEvent e = TelemetryEvent::Create(TelemetryEvent::kProgress, &n.state);
    ASSERT_TRUE(e.Send(&n.state, n.input.get()));
    EXPECT_STREQ(n.input->telemetry.events[0].parameters, "GMID=4294967295\n");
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
    EXPECT_STREQ(e.GetRecord().parameters, "type=5.1\nnumb=-12\ngmma=1.5\nname=Big__Wheel___v2\n");
    EXPECT_EQ(e.AddCharParameter("lvel", 'x'), TelemetryEvent::kOk);
    EXPECT_EQ(e.AddCharParameter("lvel", ' '), TelemetryEvent::kBadTag) << "the SDK refuses the character";
    EXPECT_STREQ(e.GetRecord().parameters, "type=5.1\nnumb=-12\ngmma=1.5\nname=Big__Wheel___v2\nlvel=x\n");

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

    // A refused parameter leaves the event without parameters.
    TelemetryEvent refused = TelemetryEvent::Create(TelemetryEvent::kAudio, nullptr);
    EXPECT_EQ(refused.AddIntParameter("nu", 1), TelemetryEvent::kBadTag);
    EXPECT_FALSE(refused.HasParameters());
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
