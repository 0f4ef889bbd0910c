// The system module's session telemetry: a sequence of usage reports about the session, the
// player's progress and the machine, one step per frame after StartSessionTelemetry, and the
// session's length when the game closes.
#include "player/system_module.h"

#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "app/platform/config_file.h"
#include "network/network_module.h"
#include "network/telemetry_event.h"
#include "player/peripherals/peripherals_module.h"

#include <cstdio>

namespace
{
constexpr const char* kPatchVersion = "1.0.5.0";
// Characters without the terminator, so buffers are declared one longer.
constexpr uint32_t kDeviceNameChars = 255;
constexpr uint64_t kMicrosecondsPerSecond = 1000000;

struct NetworkLinks
{
    const NetworkModuleState* state;
    NetworkModuleInput* input;
};

// The slots hold untyped pointers, so the casts must match what is published under each slot. They
// are looked up on each call rather than kept, and either may be null when its slot is empty.
NetworkLinks Network()
{
    ModuleDirectory& d = GetModuleDirectory();
    return {static_cast<const NetworkModuleState*>(d.GetInboxSlot(InboxSlot::NetworkHandle)),
            static_cast<NetworkModuleInput*>(d.GetInboxSlot(InboxSlot::NetworkInput))};
}

// Builds one event, lets the caller fill it and sends it.
template <class Fill> void Report(uint32_t kind, Fill&& fill)
{
    // `fill` runs before this function returns, so the callers' lambdas may capture locals and
    // loop counters by reference.
    const NetworkLinks network = Network();
    TelemetryEvent event = TelemetryEvent::Create(kind, network.state);
    fill(event);
    event.Send(network.state, network.input);
}

const char* SpeakerModeName(uint32_t mode)
{
    // Modes other than 1 and 2 are reported as stereo, including the 0 used when no speaker link
    // is set.
    return mode == 1 ? "5.1" : mode == 2 ? "7.1" : "stereo";
}

// UTF-16 to 8-bit text of at most 255 characters: ASCII kept, anything else as '?'.
void NarrowName(const char16_t* wide, char (&out)[kDeviceNameChars + 1])
{
    // At the full length of 255 the loop still reads `wide[255]` before it tests the count, so the
    // source must have 256 elements. A character stored as a surrogate pair becomes two question
    // marks.
    uint32_t n = 0;
    for (; wide[n] != 0 && n < kDeviceNameChars; ++n)
        out[n] = wide[n] < 128 ? char(wide[n]) : '?';
    out[n] = 0;
}

// A missing handle or module gives 0, the same as a webcam whose state is 0.
uint32_t WebcamState()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Peripherals);
    const PeripheralsModule* peripherals = handle != nullptr ? handle->Module<PeripheralsModule>() : nullptr;
    return peripherals != nullptr ? peripherals->webcam.state : 0;
}
} // namespace

// Sends the reports of the current step and moves on by one, which spreads the work over eight
// calls. The reports read the hardware survey and the optional links; a link that is not set is
// reported as 0 or leaves its reports out.
void SystemModule::SendSessionTelemetryStep()
{
    const HardwareSurvey& s = survey;
    const SystemModuleLinks& l = links;
    switch (telemetryStep)
    {
    case 0:
        Report(TelemetryEvent::kSessionStart, [&](TelemetryEvent& e) {
            // Looked up again because Report passes the event to the lambda but not its own links.
            const NetworkLinks network = Network();
            e.AddStringParameter("clvr", network.state != nullptr ? network.state->GetClientVersion() : "");
            e.AddStringParameter("ptvr", kPatchVersion);
            e.AddIntParameter("badd", s.serviceAvailable ? 0 : 1);
        });
        // SendSessionEnd measures the session from this moment, not from the start of the program.
        sessionStart = gameClock.timeUs;
        break;
    case 1:
        Report(TelemetryEvent::kProgress, [&](TelemetryEvent& e) {
            // The career value picks the row, so the rows must stand in the order of kCop and
            // kRacer, and those two must be 0 and 1.
            const char* tags[2][3] = {{"copr", "copb", "copt"}, {"rcrr", "rcrb", "rcrt"}};
            for (uint32_t career : {SystemModuleLinks::kCop, SystemModuleLinks::kRacer})
            {
                e.AddIntParameter(tags[career][0], l.highestUnlockedRank ? l.highestUnlockedRank(career) : 0);
                e.AddIntParameter(tags[career][1], l.bounty ? l.bounty(career) : 0);
                // Reported in whole millions, with the rest dropped: 7,900,000 becomes 7. Dividing
                // before the cast keeps large totals within 32 bits.
                e.AddIntParameter(tags[career][2], int32_t((l.totalBounty ? l.totalBounty(career) : 0) / 1000000));
            }
        });
        break;
    case 2:
        Report(TelemetryEvent::kAudio, [&](TelemetryEvent& e) {
            e.AddStringParameter("type", s.GetSpeakerSetupName());
            e.AddStringParameter("koac", SpeakerModeName(l.speakerMode ? l.speakerMode() : 0));
        });
        Report(TelemetryEvent::kNetwork, [&](TelemetryEvent& e) {
            e.AddStringParameter("band", s.networkBandwidth);
            e.AddStringParameter("ipcg", s.networkKind);
            e.AddStringParameter("phys", s.networkThird);
        });
        break;
    case 3:
        // One event for each display, numbered from 1. No display means no event.
        for (uint32_t i = 0; i < s.displayCount; ++i)
            Report(TelemetryEvent::kVideo, [&](TelemetryEvent& e) {
                e.AddIntParameter("cnum", int32_t(i + 1));
                e.AddIntParameter("disp", int32_t(i + 1));
                e.AddStringParameter("card", s.displayNames[i]);
                e.AddIntParameter("bitd", int32_t(s.bitsPerPixel[i]));
                e.AddStringParameter("sres", s.resolutions[i]);
            });
        break;
    case 4:
        Report(TelemetryEvent::kOperatingSystem, [&](TelemetryEvent& e) {
            e.AddStringParameter("osys", s.operatingSystem);
            e.AddStringParameter("ossp", s.servicePack);
        });
        // The shift divides by 1,048,576, so 4,294,967,296 becomes 4096, which fits the 32-bit
        // parameter where the full number would not.
        Report(TelemetryEvent::kMemory,
               [&](TelemetryEvent& e) { e.AddIntParameter("size", int32_t(s.physicalMemory >> 20)); });
        // Disks are reported like displays, one event each, numbered from 1.
        for (uint32_t i = 0; i < s.diskCount; ++i)
            Report(TelemetryEvent::kDisk, [&](TelemetryEvent& e) {
                e.AddIntParameter("driv", int32_t(i + 1));
                e.AddIntParameter("size", int32_t(s.diskSizeMb[i]));
                e.AddIntParameter("free", int32_t(s.diskFreeMb[i]));
            });
        break;
    case 5:
        Report(TelemetryEvent::kProcessor, [&](TelemetryEvent& e) {
            e.AddStringParameter("name", s.processorName);
            e.AddIntParameter("numb", int32_t(s.processorCount));
        });
        Report(TelemetryEvent::kDirectXVersion,
               [&](TelemetryEvent& e) { e.AddStringParameter("vers", HardwareSurvey::GetDirectXVersion()); });
        Report(TelemetryEvent::kGraphicsSettings, [&](TelemetryEvent& e) {
            // Returns from the lambda only. The event is still sent, but without parameters.
            if (gameConfig == nullptr)
                return;
            const ConfigFile& c = *gameConfig;
            e.AddIntParameter("adpt", c.adapterNumber);
            // On/off settings go out as 1 or 0, because they travel as integer parameters.
            e.AddIntParameter("anis", c.forceAnisotropic ? 1 : 0);
            e.AddIntParameter("full", c.fullScreen ? 1 : 0);
            e.AddFloatParameter("gmma", c.gamma);
            e.AddIntParameter("vres", c.height);
            e.AddIntParameter("hres", c.width);
            e.AddIntParameter("spkr", c.speakerSetup);
            e.AddIntParameter("hqfl", c.highQualityFilters);
            e.AddIntParameter("udof", c.depthOfField ? 1 : 0);
            e.AddIntParameter("hirt", c.hiResTextures ? 1 : 0);
            e.AddIntParameter("mblr", c.motionBlur ? 1 : 0);
            e.AddIntParameter("shdw", c.shadowMapLevel);
        });
        break;
    case 6:
    {
        Report(TelemetryEvent::kCamera,
               [&](TelemetryEvent& e) { e.AddStringParameter("CMRA", WebcamState() != 0 ? "no" : "yes"); });
        char16_t wide[kDeviceNameChars + 1];
        // The number of controllers is not known beforehand: the loop asks for index 0, 1, 2 and
        // so on until the link returns false. Without the link it does not run at all.
        for (uint32_t i = 0; l.controllerDeviceName != nullptr && l.controllerDeviceName(i, wide, kDeviceNameChars + 1);
             ++i)
        {
            // Ends the text even if the link filled the whole buffer. NarrowName relies on this,
            // since it looks for a terminator and may read this last element.
            wide[kDeviceNameChars] = 0;
            char name[kDeviceNameChars + 1];
            NarrowName(wide, name);
            Report(TelemetryEvent::kPeripheral, [&](TelemetryEvent& e) {
                // The index is sent as it is, from 0, unlike displays and disks.
                e.AddIntParameter("ctrl", int32_t(i));
                e.AddStringParameter("name", name);
            });
        }
        break;
    }
    case 7:
        Report(TelemetryEvent::kFriends, [&](TelemetryEvent& e) {
            // The link is called with 0 and then 1 for two separate counts; both are 0 when it is
            // not set.
            e.AddIntParameter("nfpf", int32_t(l.friendCount ? l.friendCount(0) : 0));
            e.AddIntParameter("nfhp", int32_t(l.friendCount ? l.friendCount(1) : 0));
        });
        break;
    default:
        break;
    }
    // Steps 0 to 6 advance by one; step 7 and anything above it go to idle. This stands after the
    // switch, so a step counts as done even when it had nothing to send.
    telemetryStep = telemetryStep < 7 ? telemetryStep + 1 : kTelemetryIdle;
}

// Logs the length and reports it, both in whole seconds: 90,500,000 microseconds become 90. The
// start time is the one stored by step 0 of the telemetry.
void SystemModule::SendSessionEnd()
{
    ModuleCallLog::Record("System", "SendSessionEnd", (gameClock.timeUs - sessionStart) / kMicrosecondsPerSecond);
    Report(TelemetryEvent::kSessionEnd, [&](TelemetryEvent& e) {
        e.AddIntParameter("dura", int32_t((gameClock.timeUs - sessionStart) / kMicrosecondsPerSecond));
    });
}
