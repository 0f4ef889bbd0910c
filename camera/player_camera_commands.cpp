/*
 * Turns posted camera commands into changes of the shown view, the transition and the camera's
 * flags. ProcessCommands filters the records and hands each one to ApplyCommand, which checks the
 * record's size against its kind before reading it. Much of the control runs through returnIndex:
 * the view-mode command sets it, and commands that end a temporary view switch back to it. Poses
 * built from a command's location go through CameraLocation::ToPose.
 */
#include "camera/player_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/camera_entity_module.h"

namespace
{
// Reads a command of the kind's layout; false when the record is too short for it.
template <class T> bool As(const void* data, uint32_t size, T* out)
{
    if (size < sizeof(T))
        return false;
    // A longer record passes and its tail is ignored; copying the bytes also spares the record any
    // alignment demand.
    std::memcpy(static_cast<void*>(out), data, sizeof(T));
    return true;
}

// Views 0, 1 and 2: the chase view and the two in-car views.
constexpr int32_t kDrivingViews[3] = {PlayerCamera::kChase, PlayerCamera::kInternal1,
                                      PlayerCamera::kInternal2};
} // namespace

// Within about one degree of vertical the usual up vector is nearly parallel to the direction and
// fixes no sideways axis, so a horizontal up is taken instead: -z when looking up, +z when looking
// down. The thresholds assume a direction of unit length. Callers copy a whole pose in first when
// the remaining fields matter.
void CameraLocation::ToPose(CameraPose& pose, const KoMathVPU::Vector4& position,
                            const KoMathVPU::Vector4& direction)
{
    pose.matrix.rows[3] = position;
    KoMathVPU::Vector4 up = {0.0f, 1.0f, 0.0f, 0.0f};
    if (direction.y > 0.99985f)
        up = {0.0f, 0.0f, -1.0f, 0.0f};
    else if (direction.y < -0.99985f)
        up = {0.0f, 0.0f, 1.0f, 0.0f};
    pose.SetOrientation(direction, up);
    pose.flags |= CameraPose::kValid;
}

void PlayerCamera::ProcessCommands()
{
    if (links.inbox != nullptr && context != nullptr)
    {
        const ModuleCommandBuffer& inbox = *links.inbox;
        // Entries are read through a const reference and stay in the buffer; the loop does not
        // empty it.
        for (int32_t i = 0; i < inbox.GetCount(); ++i)
        {
            const RecordEntry& entry = inbox.GetEntry(i);
            CameraPlayerCommand head;
            if (entry.data == nullptr || !As(entry.data, entry.size, &head))
                continue;
            if (int32_t(head.player) != context->activePlayer || head.header.id > kCameraTakeList)
                continue;
            ApplyCommand(head.header.id, entry.data, entry.size);
        }
    }
    // Published even when no command arrived or there is no inbox; the check keeps a negative
    // player from indexing the array.
    if (context != nullptr && context->activePlayer >= 0)
        context->cameraChanged[context->activePlayer] = changed;
}

// The data is still the raw record, so each case that reads a payload checks the size itself, and
// a record too short for its kind changes nothing.
void PlayerCamera::ApplyCommand(uint32_t kind, const void* data, uint32_t size)
{
    switch (kind)
    {
    case kCameraSetViewMode:
    {
        CameraViewModeCommand c;
        if (!As(data, size, &c))
            return;
        // -1 before any view is the poster's start-up value; values outside -1..2 (they also come
        // from a profile setting) name no view.
        if (c.viewMode < -1 || c.viewMode > 2 || (c.viewMode == -1 && current == nullptr))
            return;
        // -1 while a view is shown names no view, as SetBehaviour's -1 does.
        const int32_t mapped = c.viewMode == -1 ? kNone : kDrivingViews[c.viewMode];
        // Must be worked out before returnIndex is overwritten. With chase (4) both current and
        // return view, mode 1 switches to 5 at once; while the photo view (1) is current, only
        // returnIndex becomes 5 and the photo view stays until it ends.
        const bool switchNow = current == nullptr || currentIndex == returnIndex;
        returnIndex = mapped;
        if (switchNow)
            SetBehaviour(mapped);
        return;
    }
    case kCameraSnapBehindCar:
        chase.cut = 1;
        return;
    case kCameraTransition:
    {
        CameraTransitionCommand c;
        if (!As(data, size, &c))
            return;
        // Drops the target of an earlier transition. One is set again below only without an end
        // location and with a return view; a finished transition without a target stays current.
        transition.ResetTransition();
        if (c.from.present != 0)
        {
            // Gives the fields the location does not carry, such as the field of view, the values
            // of the shown view.
            if (current != nullptr)
                transition.startPose.Copy(current->pose);
            CameraLocation::ToPose(transition.startPose, c.from.position, c.from.direction);
        }
        else if (current == &transition)
        {
            // A transition that interrupts another starts from the pose reached so far, with no
            // source behaviour.
            transition.startPose.Copy(transition.pose);
        }
        else if (current != nullptr)
        {
            transition.source = current;
            transition.startPose.Copy(current->pose);
        }
        if (c.to.present != 0)
        {
            if (current != nullptr)
                transition.endPose.Copy(current->pose);
            CameraLocation::ToPose(transition.endPose, c.to.position, c.to.direction);
        }
        else if (returnIndex >= 0 && returnIndex < kBehaviours)
        {
            transition.target = behaviours[returnIndex];
            transition.endPose.Copy(transition.target->pose);
        }
        else
        {
            // No view chosen yet: the transition ends where it starts.
            transition.endPose.Copy(transition.startPose);
        }
        // One duration serves all four components: 4 gives a rate of 0.25. A negative one raises
        // the second argument, and the transition then waits for external progress.
        const float d = c.duration;
        transition.Start({d, d, d, d}, uint8_t(d < 0.0f), c.mode);
        // Comes last because the set-up above needs current to be the view that is being left.
        SetBehaviour(kTransition);
        return;
    }
    case kCameraSetTransitionLocation:
    {
        CameraTransitionLocationCommand c;
        if (!As(data, size, &c) || currentIndex != kTransition)
            return;
        transition.endPose.Copy(transition.pose);
        CameraLocation::ToPose(transition.endPose, c.location.position, c.location.direction);
        return;
    }
    case kCameraTak:
    {
        CameraTakCommand c;
        if (!As(data, size, &c))
            return;
        if (c.start == 0)
        {
            tak.ClearTakes();
            tak.SetTakeNumber(0);
            tak.StopTakePlayer();
            SetBehaviour(returnIndex);
            return;
        }
        // A start with take 0 leaves the view and the playing take alone and passes on only the
        // time-frozen flag.
        if (c.take != 0)
        {
            tak.SetTakeNumber(c.take);
            tak.PlayTake();
            // Entering the authored camera clears its avoidance: the command's flag is set after.
            SetBehaviour(kTak);
            tak.avoidance = c.avoidance;
        }
        tak.timeFrozen = c.timeFrozen;
        return;
    }
    case kCameraUseBound:
    {
        // This record is read in place instead of being copied, so the size check has to come
        // before the cast.
        if (size < sizeof(CameraBoundCommand))
            return;
        const auto* c = static_cast<const CameraBoundCommand*>(data);
        UseBoundCamera(true, c->cameraData, c->first, c->second, c->positionPath.GetText(),
                       c->targetPath.GetText());
        return;
    }
    case kCameraReturn:
    case kCameraReturnToo:
        SetBehaviour(returnIndex);
        return;
    case kCameraUseCarSelect:
    {
        if (size < sizeof(CameraCarSelectCommand))
            return;
        const auto* c = static_cast<const CameraCarSelectCommand*>(data);
        UseCarSelectCamera(true, nullptr, nullptr, c->word);
        return;
    }
    case kCameraStartSequence:
    {
        CameraSequenceCommand c;
        // The current view is passed along to stay shown while the first item is prepared.
        if (As(data, size, &c))
            sequences.Start(c.sequence, current);
        return;
    }
    case kCameraEndSequence:
        sequences.End();
        SetBehaviour(returnIndex);
        return;
    case kCameraPhoto:
    case kCameraOverhead:
    {
        CameraFlagCommand c;
        if (!As(data, size, &c))
            return;
        // Each flag outlives the behaviour switch: turning photo off while overheadOn is set makes
        // the return view current, yet the output still comes from the overhead view.
        uint8_t& flag = kind == kCameraPhoto ? photoOn : overheadOn;
        flag = c.on;
        SetBehaviour(c.on != 0 ? (kind == kCameraPhoto ? kPhoto : kOverhead) : returnIndex);
        return;
    }
    case kCameraFinishLine:
    {
        CameraFinishLineCommand c;
        if (!As(data, size, &c))
            return;
        if (c.on == 0)
        {
            SetBehaviour(returnIndex);
            return;
        }
        KoMathVPU::Vector4 position, axis;
        // A trigger index the trigger data does not hold is ignored.
        if (links.triggerPlacement == nullptr || !links.triggerPlacement(c.trigger, &position, &axis))
            return;
        finishLine.Configure(c.trigger, position, axis);
        SetBehaviour(kFinishLine);
        return;
    }
    case kCameraFov:
    {
        CameraFovCommand c;
        if (!As(data, size, &c))
            return;
        fovOverrideOn = c.on;
        fovOverride = c.fieldOfView;
        return;
    }
    case kCameraTakeContext:
    {
        CameraTakeContextCommand c;
        if (As(data, size, &c))
            tak.SetTakeContext(c.takeContext);
        return;
    }
    case kCameraTakeList:
    {
        if (size < sizeof(CameraTakeListCommand))
            return;
        const auto* c = static_cast<const CameraTakeListCommand*>(data);
        tak.ClearTakes();
        // The count comes from the record, so it is held to the array: -5 becomes 0, and anything
        // above kEntries becomes kEntries. Clearing first makes the command replace the list, not
        // extend it.
        const int32_t count = std::clamp(c->count, 0, int32_t(CameraTakeListCommand::kEntries));
        for (int32_t i = 0; i < count; ++i)
            tak.AddTake(c->entries[i].data, c->entries[i].flag);
        return;
    }
    default:
        return;
    }
}
