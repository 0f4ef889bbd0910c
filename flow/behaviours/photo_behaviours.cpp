/*
 * Drives photo mode through small flow states. One state turns the photo camera on, resets the
 * photo settings, reports the entry and undoes the camera and mode on leaving; another listens for
 * a photo button and reports the shot; others start the photo request, wait for it and drop the
 * profile picture's binding. They share no fields: the photo type and request state are asked from
 * the UI services each time. Both reports go through one helper, so their closing parameters keep
 * the same order.
 */
#include "flow/behaviours/photo_behaviours.h"

#include <cmath>
#include <cstdio>

#include "camera/camera_entity_module.h"
#include "flow/behaviours/flow_ui_services.h"
#include "flow/machine/flow_ids.h"
#include "gamelogic/game_logic_module.h"
#include "network/network_module.h"
#include "network/telemetry_event.h"
#include "player/peripherals/peripherals_module.h"

using namespace FlowServices;
using namespace FlowUI;
using namespace FlowPhoto;

namespace
{
int32_t Truncated(float v)
{
    // Outside the integer range the conversion is undefined: hold it to the range's ends.
    if (std::isnan(v))
        return 0;
    // As a float this limit rounds up to 2147483648, the first value that no longer fits, so the
    // comparison must include equality.
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(v);
}

void PostPhotoCamera(bool on)
{
    CameraFlagCommand c{};
    c.header = ModuleCommandHeader(kCameraPhoto);
    c.player = 0;
    c.on = on ? 1 : 0;
    Post(InboxSlot::CameraEntity, c);
}

// The parameters both photo events end with.
void SendPhotoEvent(uint32_t kind, const char* type, const float* position)
{
    const NetworkModuleState* network = Network();
    TelemetryEvent event = TelemetryEvent::Create(kind, network);
    // A null type marks photo mode being entered: that event starts with vhsl=no where a photo
    // carries its type.
    if (type != nullptr)
        event.AddStringParameter("type", type);
    else
        event.AddStringParameter("vhsl", "no");
    // Three coordinates of at most 11 characters, two dots and the terminator need 36.
    char text[48];
    FormatPosition(position, text, sizeof text);
    event.AddStringParameter("posn", text);
    // Outside a challenge the parameter is left out, not sent as 0.
    if (Ask(Links().isChallengeActive, false))
        event.AddIntParameter("evid", int32_t(Ask(Links().getCurrentChallengeId, 0u)));
    event.AddIntParameter("vhid", int32_t(Ask(UI().getSelectedVehicleId, 0u)));
    event.AddIntParameter("vhco", int32_t(Ask(UI().getSelectedColourId, 0u)));
    event.Send(network, static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput)));
}
} // namespace

void FlowPhoto::FormatPosition(const float* xyz, char* out, uint32_t capacity)
{
    std::snprintf(out, capacity, "%d.%d.%d", Truncated(xyz[0]), Truncated(xyz[1]), Truncated(xyz[2]));
}

// --- PHOTO_INPUT ---

void HSMBehaviourPhotoInput::OnFirstEnter()
{
    PostPhotoCamera(true);
    Tell(UI().setPhotoModeState, 1u);
    Tell(UI().clearPhotoFlag);
    Tell(UI().resetPhotoPostFx);
    // Starts at zero, so the report reads 0.0.0 when no position is written.
    float position[3] = {};
    Ask(UI().getLocalCompetitorCarPosition, false, position);
    SendPhotoEvent(kPhotoModeTelemetry, nullptr, position);
}

uint32_t HSMBehaviourPhotoInput::ChooseExit()
{
    const ControllerState* c = LocalPad();
    if (IsUnbound(c) || !IsTriggered(c, kMenuCancel))
        return 0;
    return ChooseExitId(FlowIds::Exit.Value());
}

void HSMBehaviourPhotoInput::OnFinish()
{
    PostPhotoCamera(false);
    Tell(UI().setPhotoModeState, 0u);
    Tell(UI().enableControlGroup, kPhotoControlGroup, kPhotoReason);
}

// --- PHOTO_LISTEN ---

uint32_t HSMBehaviourPhotoListen::IsReadyToEnter()
{
    const ControllerState* c = LocalPad();
    // Waits until both photo buttons are up, so the press that led here takes no second photo. An
    // unbound pad enters at once.
    return IsUnbound(c) || (!IsTriggered(c, kMenuSnapshot) && !IsTriggered(c, kMenuPhoto)) ? 1 : 0;
}

uint32_t HSMBehaviourPhotoListen::ChooseExit()
{
    if (Ask(Links().isChallengeActive, false) && Ask(UI().isLocalCompetitorEliminated, false))
        return 0;
    const ControllerState* c = LocalPad();
    if (IsUnbound(c))
        return 0;
    const uint32_t type = Ask(UI().getPhotoType, 0u);
    const bool photoType = type == kLumivistaPhoto || type == kCarPhoto;
    // Snapshot works for any type, the photo button for types 1 and 2: type 0 with the photo
    // button takes nothing.
    if (!IsTriggered(c, kMenuSnapshot) && !(photoType && IsTriggered(c, kMenuPhoto)))
        return 0;
    float position[3] = {};
    // A car photo keeps the zero position and reports 0.0.0.
    if (type != kCarPhoto)
        Ask(UI().getLocalRaceCarPosition, false, position);
    const char* name = type == kLumivistaPhoto ? "lumi" : type == kCarPhoto ? "car" : "snap";
    SendPhotoEvent(kSnapTelemetry, name, position);
    return ChooseExitId(FlowIds::Exit.Value());
}

// --- PHOTO_COMPL, TAKEPHOTO, TAKEPPIC ---

uint32_t HSMBehaviourPhotoComplete::ChooseExit()
{
    return Ask(UI().getPhotoRequestState, 0u) == kRequestComplete ? ChooseExitId(FlowIds::Exit.Value()) : 0;
}

void HSMBehaviourTakePhoto::OnFirstEnter()
{
    Tell(UI().takePhoto);
}

uint32_t HSMBehaviourTakePhoto::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

uint32_t HSMBehaviourTakeProfilePic::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

void HSMBehaviourTakeProfilePic::OnFinish()
{
    if (GameLogicModuleData* owner = Owner())
        owner->bindingManager.UnregisterObject("TakePic");
}
