// The presentation of a queue's head message: its start actions, display element, highlight,
// camera, car control, timing, finishing and release.
#include "ui/managers/feedback_message_presentation.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/text/crc.h"
#include "core/time/game_clock.h"
#include "resource/loader/resource_manager.h"
#include "ui/managers/feedback_message_queue.h"
#include "ui/managers/ui_feedback_groups.h"
#include "ui/managers/ui_layout_manager.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_record_reader.h"
#include "ui/managers/ui_rumble_request_manager.h"
#include "ui/managers/ui_sound_request_manager.h"
#include "ui/managers/ui_video_request.h"

namespace D = UIMessageDefinition;

namespace FeedbackPresentation
{
bool IsLiveRequest(int32_t handle)
{
    return handle >= 0 && handle != UIMessageQueue::kNoHandle;
}

bool IsValidCar(int32_t carIndex)
{
    // The queue tests this before it sets or extends a car's invulnerability, so an index outside
    // 0 to 7 is not passed on there.
    return carIndex >= 0 && carIndex < 8;
}

KoMathVPU::Vector4 ContextVector(const uint32_t (&words)[4])
{
    float v[4];
    // The context words hold the bits of floats, so they are copied and not converted: 0x3F800000
    // becomes 1.0f, where a numeric conversion would give 1065353216.0f.
    std::memcpy(v, words, sizeof v);
    return {v[0], v[1], v[2], v[3]};
}

// The path record a definition points at, when it lies whole in the resource its address leads
// into (the definition's own, or the one an import filled the address from).
const uint8_t* PathRecordOf(const DovResource::THandle& held, const uint8_t* definition)
{
    // The definition must itself reach past the pointer field before that field is read.
    if (UIRecord::RecordIn(held, definition, D::kPathRecord + 4) == nullptr)
        return nullptr;
    const DovResource::THandle in = UIRecord::PointeeResource(held, definition + D::kPathRecord);
    // The required length runs through the float at kPathValue, so a non-null result can be read
    // for both the handle and the value.
    return UIRecord::RecordIn(in, UIRecord::Pointer(definition, D::kPathRecord), D::kPathValue + 4);
}

// The path record's handle, when an import filled it (a handle word no import filled holds the
// file's bytes, and names nothing): its two words, the entry's address low.
uint64_t PathHandleOf(const DovResource::THandle& held, const uint8_t* definition)
{
    const uint8_t* record = PathRecordOf(held, definition);
    if (record == nullptr)
        return 0;
    const DovResource::THandle in = UIRecord::PointeeResource(held, definition + D::kPathRecord);
    // The import is looked up by its offset from the start of the resource that holds the record,
    // which need not be the definition's own. Measuring from the definition's resource would give
    // a wrong offset for an imported record.
    const DovResource::THandle path =
        ImportedHandleAt(in.entry.Get(), uint64_t(record - in.entry->Main()) + D::kPathHandle);
    // The handle is copied bit for bit into one 64-bit word, so a change in its size has to stop
    // the build here.
    static_assert(sizeof(DovResource::THandle) == sizeof(uint64_t));
    uint64_t words = 0;
    std::memcpy(&words, static_cast<const void*>(&path), sizeof words);
    return words;
}

// A path selects a display when the low word of its handle is non-zero.
bool SelectsPath(uint64_t handle)
{
    // A handle with only its high word set, such as 0x0000000500000000, selects nothing.
    return uint32_t(handle) != 0;
}

bool PathRunsOnSimulationClock(const DovResource::THandle& held)
{
    const uint8_t* definition = held.GetData();
    // Both conditions count: with the flag set but no path selected, UpdateHead keeps counting on
    // the game clock.
    return UIRecord::U8(definition, D::kPathOnSimulationClock) != 0 && SelectsPath(PathHandleOf(held, definition));
}

uint64_t SecondsToMicroseconds(float seconds)
{
    return UIMessageQueue::Microseconds(seconds);
}
} // namespace FeedbackPresentation
using namespace FeedbackPresentation;

// Requests a sound and keeps its handle in the given slot of the message, which is where Release
// later finds the sounds it must stop. A zero id or a missing sound manager leaves the slot as it
// was, so callers can pass a definition's field without testing it first.
void UIMessageQueue::PlaySound(UIMessage& message, uint32_t soundId, uint32_t category, uint32_t word6, uint8_t flag,
                               uint32_t slot)
{
    UISoundRequestManager* sounds = owner != nullptr ? owner->sounds : nullptr;
    if (soundId == 0 || sounds == nullptr)
        return;
    int32_t handle = kNoHandle;
    sounds->RequestSoundWithHash(handle, message.senderHash, D::kSoundIdHighWord | soundId, category, word6, 0,
                                 KoMathVPU::Vector4{0, 0, 0, 0}, 1.0f, -1, flag);
    message.soundHandles[slot] = handle;
}

// Every sound but the end sound goes, faded or at once; the video stops only when this message
// started it and the request still holds a movie.
void UIMessageQueue::Release(UIMessage& message, bool fade)
{
    // This lets go of the definition, so a caller must read what it still needs from it
    // beforehand. FinishHead takes its end sound and hand-back flag first for that reason.
    message.definition = DovResource::THandle();
    UISoundRequestManager* sounds = owner != nullptr ? owner->sounds : nullptr;
    for (uint32_t slot : {uint32_t(UIMessage::IntroSound), uint32_t(UIMessage::DefinitionSound),
                          uint32_t(UIMessage::ListSound)})
        if (sounds != nullptr && IsLiveRequest(message.soundHandles[slot]))
            sounds->StopSound(message.soundHandles[slot], fade ? 1 : 0, kSoundFadeSeconds);
    if (owner != nullptr && owner->rumbles != nullptr && IsLiveRequest(message.rumbleHandle))
        owner->rumbles->StopRumble(message.rumbleHandle);
    message.Text.Assign(u"");
    message.SubText1.Assign(u"");
    message.SubText2.Assign(u"");
    UIVideoRequest* video = owner != nullptr ? owner->video : nullptr;
    if (message.videoStarted != 0 && video != nullptr && video->movie != 0)
    {
        if (fade)
            video->StopUnlocked(owner->uiInbox);
        else
            video->Stop(owner->uiInbox);
    }
    if (message.audioEvent != 0 && sounds != nullptr)
        sounds->PostAudioEvent(message.audioEvent, D::kAudioEventStop);
    // Zero stands for no saved screen. Clearing the field after the restore keeps a second Release
    // from overriding a screen requested in the meantime.
    if (message.savedScreen != 0 && owner != nullptr && owner->layouts != nullptr)
    {
        owner->layouts->RequestedScreen = uint32_t(message.savedScreen);
        message.savedScreen = 0;
    }
    UIFeedbackEffects* effects = owner != nullptr ? owner->effects : nullptr;
    if (message.worldSwitchCount != 0 && effects != nullptr)
        effects->PostWorldSwitch(message.worldSwitch.off == 0 ? D::kWorldSwitchOn : D::kWorldSwitchOff,
                                 message.worldSwitch.object, message.worldSwitch.nameHash);
}

// Fires the one-time actions of a message; the started flag in UpdateHead keeps it from running
// again on later frames. What it notes in the message, such as sound handles, the audio event and
// the saved screen, is what Release uses to undo those actions.
void UIMessageQueue::StartHead(UIMessage& head, const UIMessageFrame& frame)
{
    (void)frame;
    const uint8_t* def = head.definition.GetData();
    PlaySound(head, UIRecord::U32(def, D::kSound), 0, 8, 1, UIMessage::DefinitionSound);
    if (UIRecord::U64(def, D::kRumble) != 0 && owner != nullptr && owner->rumbles != nullptr)
        owner->rumbles->RequestRumble(head.rumbleHandle, UIRecord::U32(def, D::kRumble),
                                      UIRecord::U32(def, D::kRumble + 4));
    const DovResource::THandle& held = head.definition;
    // Only the first word of the sound list is used, so four bytes are all that must lie inside
    // the resource.
    if (const uint32_t listSound = UIRecord::U32(UIRecord::RecordIn(held, UIRecord::Pointer(def, D::kSoundList), 4), 0);
        listSound != 0)
        PlaySound(head, listSound, 2, 100, head.context.spare != 0 ? 8 : 0, UIMessage::ListSound);
    UISoundRequestManager* sounds = owner != nullptr ? owner->sounds : nullptr;
    if (const uint64_t event = UIRecord::U64(def, D::kAudioEvent); event != 0)
    {
        // Remembered in the message because Release posts the stop for it after the definition has
        // been dropped.
        head.audioEvent = event;
        if (sounds != nullptr)
            sounds->PostAudioEvent(event, D::kAudioEventPlay);
    }
    const uint32_t movie = UIRecord::U32(def, D::kVideo);
    UIVideoRequest* video = owner != nullptr ? owner->video : nullptr;
    // The field kVideoIdOrSecondIntro has two readings: with a movie it goes along with the play
    // request, and without one it is a second intro sound.
    if (movie != 0)
    {
        if (video != nullptr)
            video->PlayUnlocked(owner->uiInbox, movie, D::kSoundIdHighWord | UIRecord::U32(def, D::kVideoIdOrSecondIntro),
                                0, UIRecord::U8(def, D::kVideoFlag));
        head.videoStarted = 1;
        // Holds back the countdown in UpdateHead until the movie is seen playing, so the time it
        // takes to begin is not taken from the message.
        head.waitsForVideo = 1;
    }
    else
    {
        PlaySound(head, UIRecord::U32(def, D::kIntroSound), 5, 13, 1, UIMessage::IntroSound);
        PlaySound(head, UIRecord::U32(def, D::kVideoIdOrSecondIntro), 6, 40, 1, UIMessage::IntroSound);
    }
    UILayoutManager* layouts = owner != nullptr ? owner->layouts : nullptr;
    if (const int32_t screen = UIRecord::I32(def, D::kScreen); screen != 0 && layouts != nullptr)
    {
        // The current request has to be saved before the next line overwrites it, as Release puts
        // it back from here.
        head.savedScreen = int32_t(layouts->RequestedScreen);
        layouts->RequestedScreen = uint32_t(screen);
    }
    else
        head.savedScreen = 0;
    // A count past the switch array, or a record that runs past the resource, reads nothing more.
    const UIRecord::List switches = UIRecord::ListIn(held, def, D::kWorldSwitches, 4);
    UIFeedbackEffects* effects = owner != nullptr ? owner->effects : nullptr;
    // The loop ends at the first usable record, because worldSwitchCount then becomes 1. With
    // three records of which the first is unreadable, the second is posted and the third is
    // ignored.
    for (uint32_t i = 0; i < switches.count && head.worldSwitchCount == 0; ++i)
    {
        const uint8_t* record = UIRecord::RecordIn(held, UIRecord::PointerAt(switches, i), D::kSwitchBytes);
        if (record == nullptr)
            continue;
        const char* name = UIRecord::TextInOrEmpty(held, record, D::kSwitchName);
        head.worldSwitch.object = UIRecord::U32(record, D::kSwitchObject);
        head.worldSwitch.nameHash = Crc32Raw(name, int(std::strlen(name)));
        head.worldSwitch.off = UIRecord::U8(record, D::kSwitchFlag);
        head.worldSwitchCount = 1;
        if (effects != nullptr)
            effects->PostWorldSwitch(head.worldSwitch.off == 0 ? D::kWorldSwitchOn : D::kWorldSwitchOff,
                                     head.worldSwitch.object, head.worldSwitch.nameHash);
    }
    if (const uint32_t followUp = UIRecord::U32(def, D::kFollowUp); followUp != 0 && owner != nullptr && owner->messages != nullptr)
        if (UIMessageQueue* transition = owner->messages->FindQueue("Transition"))
        {
            // Clearing before the push makes the follow-up replace whatever "Transition" was
            // holding instead of waiting behind it.
            transition->Clear();
            int32_t ignored = kNoHandle;
            transition->PushMessage(ignored, followUp, "", nullptr, 0, nullptr);
        }
}

// Starts the head once, then counts its time down and sets finished, which Update reads to choose
// between presenting the message and FinishHead. The early returns are the cases in which time
// stands still: an untimed message, a stopped simulation that the message depends on, and a movie
// that is not playing yet.
void UIMessageQueue::UpdateHead(UIMessage& head, const UIMessageFrame& frame)
{
    const uint8_t* def = head.definition.GetData();
    if (head.started == 0)
    {
        StartHead(head, frame);
        head.started = 1;
    }
    // An untimed head does not finish here. UpdateElement and UpdateCamera can still make it timed
    // later, when an animation, take or path gives it a length.
    if (head.IsTimed == 0)
        return;
    const bool pauses = UIRecord::U8(def, D::kPausesWithSimulation) != 0;
    const bool pathOnSimulation = PathRunsOnSimulationClock(head.definition);
    if ((pauses || pathOnSimulation) && frame.simulationClockRunning == 0)
        return;
    if (head.waitsForVideo != 0)
    {
        const UIVideoRequest* video = owner != nullptr ? owner->video : nullptr;
        // The movie must be the one this definition names, so another message's video does not end
        // the wait. The flag is cleared once, and the countdown then goes on even if the movie
        // stops.
        if (video == nullptr || frame.env == nullptr || !video->IsPlaying(*frame.env) ||
            video->movie != UIRecord::U32(def, D::kVideo))
            return;
        head.waitsForVideo = 0;
    }
    const GameClock* clock = pathOnSimulation ? frame.simulationClock : frame.gameClock;
    const int64_t step = clock != nullptr ? clock->StepMicroseconds() : 0;
    // The time left is unsigned, so it is clamped at zero: with 10000 microseconds left and a step
    // of 16667, a plain subtraction would wrap to a huge value and the message would stay.
    if (step > 0)
        head.remainingTime = uint64_t(step) < head.remainingTime ? head.remainingTime - uint64_t(step) : 0;
    // A timed message with nothing left finishes on its first counted frame, and Update then never
    // reaches UpdateElement for it.
    head.finished = head.remainingTime == 0 ? 1 : 0;
    if (pauses && (frame.simulationClockRunning == 0 || head.held != 0))
        return;
    UILayoutManager* layouts = owner != nullptr ? owner->layouts : nullptr;
    // Asks for the message's screen again if something else has changed the request while the
    // message is up.
    if (const int32_t screen = UIRecord::I32(def, D::kScreen);
        screen != 0 && layouts != nullptr && layouts->RequestedScreen != uint32_t(screen))
        layouts->RequestedScreen = uint32_t(screen);
}

// Creates the head's display element and follows it through displayState: 0 without an element, 1
// while active, 2 while held, and 3 once the end step at the bottom has run. Hold and resume only
// swap 1 and 2, so a pause does not bring an ending element back to active.
void UIMessageQueue::UpdateElement(UIMessage& head, const UIMessageFrame& frame)
{
    UIFeedbackEffects* effects = owner != nullptr ? owner->effects : nullptr;
    if (effects == nullptr)
        return;
    const uint8_t* def = head.definition.GetData();
    const uint32_t type = UIRecord::U32(def, D::kElementType);
    if (type != 0 && (elementHandle == kNoHandle || elementType != type))
    {
        if (elementHandle != kNoHandle)
            effects->DestroyElement(elementHandle);
        elementHandle = kNoHandle;
        elementType = 0;
        displayState = 0;
        const uint32_t placement = UIRecord::U32(def, D::kPlacement);
        // Placements 0 to 2 index the table; a larger value from the data falls back to group 0
        // instead of reading past it.
        const uint32_t group = placement < 3 ? D::kPlacementGroups[placement] : 0;
        const int32_t created = effects->CreateElement(ImportedHandleAt(head.definition, D::kLayout), group);
        // When no element could be made, elementHandle stays at kNoHandle, so creation is tried
        // again on the next frame.
        if (created != UIFeedbackEffects::kNoElement)
        {
            elementHandle = created;
            elementType = type;
            effects->SetElementShown(created, 1);
            effects->SetElementActive(created, 1);
            displayState = 1;
            // elementTime has three meanings: unknown until the element reports its timing, then
            // the outro length in microseconds, and 0 once the end step has run.
            elementTime = kElementTimeUnknown;
            elementIntro = 0.0f;
            elementOutro = 0.0f;
        }
    }
    if (elementHandle == kNoHandle)
        return;
    effects->SetElementShown(elementHandle, 1);
    const bool hold = head.held != 0 || (UIRecord::U8(def, D::kPausesWithSimulation) != 0 &&
                                         frame.simulationClockRunning == 0);
    if (hold && displayState == 1)
    {
        effects->SetElementActive(elementHandle, 2);
        displayState = 2;
    }
    else if (!hold && displayState == 2)
    {
        effects->SetElementActive(elementHandle, 1);
        displayState = 1;
    }
    if (elementTime == kElementTimeUnknown)
    {
        float intro = 0.0f;
        float outro = 0.0f;
        if (effects->GetElementTiming(elementHandle, intro, outro))
        {
            elementIntro = intro;
            elementOutro = outro;
            elementTime = int64_t(SecondsToMicroseconds(outro));
            if (UIRecord::U8(def, D::kTimeIncludesAnimation) != 0)
            {
                // This happens once, since elementTime is no longer unknown afterwards. With 3
                // seconds left, an intro of 0.5 and an outro of 0.25, the time becomes 3000000 +
                // 500000 + 250000 = 3750000 microseconds.
                head.remainingTime += SecondsToMicroseconds(intro) + SecondsToMicroseconds(outro);
                head.IsTimed = 1;
            }
        }
    }
    else if (head.remainingTime > 0 && int64_t(head.remainingTime) < elementTime)
    {
        // Reached when less time is left than the outro takes: with an outro of 0.25 seconds, on
        // the first frame below 250000 microseconds. Setting elementTime to 0 makes the comparison
        // fail from then on, so the end sound plays once. A zero outro never gets here, and
        // FinishHead plays the sound instead.
        effects->SetElementActive(elementHandle, 2);
        PlaySound(head, UIRecord::U32(def, D::kEndSound), 0, 0, 1, UIMessage::EndSound);
        elementTime = 0;
        displayState = 3;
    }
}

void UIMessageQueue::UpdateHighlight(const UIMessage& head)
{
    const uint64_t id = UIRecord::U64(head.definition.GetData(), D::kHighlight);
    // Only the low words are compared, so ids 0x100000005 and 0x200000005 count as the same
    // highlight and nothing is sent.
    if (uint32_t(id) == uint32_t(highlightId))
        return;
    UIFeedbackEffects* effects = owner != nullptr ? owner->effects : nullptr;
    if (highlightId != 0 && effects != nullptr)
        effects->RemoveHighlight(highlightId);
    highlightId = id;
    if (id != 0 && effects != nullptr)
        effects->AddHighlight(id);
}

// Handles the overlay, the take, the path and the shot in turn. Each is compared with what the
// queue last started, so an effect is sent on a change and not on every frame. That state belongs
// to the queue and not to the message, which lets two messages in a row with the same take or shot
// share it without a restart.
void UIMessageQueue::UpdateCamera(UIMessage& head)
{
    UIFeedbackEffects* effects = owner != nullptr ? owner->effects : nullptr;
    if (effects == nullptr)
        return;
    const uint8_t* def = head.definition.GetData();
    const int32_t overlay = UIRecord::I32(def, D::kCameraOverlay);
    // A positive value requests the overlay once, zero ends a running one, and a negative value
    // leaves things as they are. FinishHead clears overlayShown but not cameraOverlayActive, so
    // the next message can request its own overlay, or end the earlier one with a zero.
    if (overlay > 0 && overlayShown == 0)
    {
        cameraRequest = effects->RequestCameraOverlay(head.definition);
        cameraOverlayActive = 1;
        overlayShown = 1;
    }
    else if (overlay == 0 && cameraOverlayActive != 0)
    {
        effects->EndCameraOverlay(cameraRequest);
        cameraOverlayActive = 0;
        overlayShown = 0;
    }

    const DovResource::THandle& held = head.definition;
    const uint64_t path = PathHandleOf(held, def);
    const uint32_t take = UIRecord::U32(def, D::kCameraTake);
    if (take != cameraTake)
    {
        if (cameraTake != 0)
        {
            cameraTake = 0;
            effects->StopUsingTakCamera(0, cameraRequest);
        }
        if (take != 0)
        {
            cameraTake = take;
            // The take names are sent only when the definition selects no path.
            if (path == 0)
            {
                char names[D::kTakeNameCount][D::kTakeNameLength + 1] = {};
                const char* list[D::kTakeNameCount] = {};
                uint8_t flags[D::kTakeNameCount] = {};
                uint32_t count = 0;
                for (uint32_t i = 0; i < D::kTakeNameCount; ++i)
                {
                    const char* name = UIRecord::TextInOrEmpty(held, def, D::kTakeNames + i * D::kTakeNameEntryBytes);
                    if (name[0] == 0)
                        continue;
                    // Each buffer is one character longer than the copy limit and starts zeroed,
                    // so a name cut at kTakeNameLength still ends in a null.
                    std::strncpy(names[count], name, D::kTakeNameLength);
                    list[count] = names[count];
                    // Empty names are skipped and the rest closed up, while each flag is read at
                    // the name's original position. Names "a", "" and "c" give two entries, with
                    // the flags of positions 0 and 2.
                    flags[count] = UIRecord::U8(def, D::kTakeFlags + i);
                    ++count;
                }
                effects->PostTakeNames(list, flags, count);
            }
            cameraRequest = effects->SwitchToTakCamera(take, head.context.signedValue,
                                                       UIRecord::U8(def, D::kTakeSwitchFlag));
            if (UIRecord::U8(def, D::kTakesExtendTime) != 0)
            {
                const uint64_t length = SecondsToMicroseconds(effects->GetTakeLength(take));
                // The take raises the time left to its own length and is not added to it: with 2
                // seconds left, a 5-second take gives 5 and a 1-second take leaves 2.
                if (length > head.remainingTime)
                    head.remainingTime = length;
                head.IsTimed = 1;
            }
        }
    }

    if (path != pathHandle)
    {
        // The display is ended only while it is still the current one, so one that something else
        // has started since is left running.
        if (pathDisplayId != 0 && effects->CurrentPathDisplay() == pathDisplayId)
            effects->EndPathDisplay(pathDisplayId);
        pathDisplayId = 0;
        pathHandle = path;
        if (path != 0)
        {
            KoMathVPU::Vector4 position = ContextVector(head.context.first);
            KoMathVPU::Vector4 direction = ContextVector(head.context.second);
            if (head.context.flag != 0)
            {
                UIFeedbackLocalCar car;
                // Without a local car, the position and direction from the message's context stay
                // in use.
                if (effects->GetLocalCar(car))
                {
                    position = car.position;
                    direction = car.direction;
                }
            }
            // A non-zero path handle was itself read through PathRecordOf, so the record is known
            // to be present and to reach past this value.
            const float value = UIRecord::F32(PathRecordOf(held, def), D::kPathValue);
            pathDisplayId = effects->StartPathDisplay(path, position, direction, head.context.slots, 1, value);
            if (UIRecord::U8(def, D::kPathOnSimulationClock) != 0)
            {
                const uint64_t length = SecondsToMicroseconds(effects->GetPathDuration(pathDisplayId));
                if (length > head.remainingTime)
                    head.remainingTime = length;
                head.IsTimed = 1;
            }
        }
    }

    // The shot borrows the first two take names and flags of the definition. A change from one
    // shot to another posts a camera reset before the new shot.
    const uint64_t shot = UIRecord::U64(def, D::kCameraShot);
    if (shot != runningCameraShot)
    {
        if (runningCameraShot != 0)
        {
            runningCameraShot = 0;
            effects->PostCameraReset();
        }
        if (shot != 0)
        {
            runningCameraShot = shot;
            effects->PostCameraShot(shot, UIRecord::U8(def, D::kTakeFlags), UIRecord::U8(def, D::kTakeFlags + 1),
                                    UIRecord::TextInOrEmpty(held, def, D::kTakeNames),
                                    UIRecord::TextInOrEmpty(held, def, D::kTakeNames + D::kTakeNameEntryBytes));
        }
    }
}

// Works in three stages kept in the queue's car state: take control once, send one drive request
// when an AI driver is there, then watch the car on each frame. HandBackCar uses what is noted
// here to decide whether the car has to be reset, and where it should head.
void UIMessageQueue::UpdateCarControl(const UIMessage& head, const UIMessageFrame& frame)
{
    (void)frame;
    UIFeedbackEffects* effects = owner != nullptr ? owner->effects : nullptr;
    if (effects == nullptr)
        return;
    const uint8_t* def = head.definition.GetData();
    UIFeedbackLocalCar local;
    const bool haveCar = effects->GetLocalCar(local);
    // A running path display rules out taking over the car, so UpdateCamera has to run first in
    // the same frame to settle pathDisplayId.
    if (UIRecord::U8(def, D::kAutoDrive) != 0 && car.controlled == 0 && pathDisplayId == 0 && haveCar)
    {
        effects->SetScriptedControl(local.competitor);
        effects->SetRaceCarInvulnerable(local.carIndex, 1);
        const float least = effects->GetCompetitorsLeastSpeed();
        // Keeps the larger of the two speeds: at 20, with the slowest competitor at 25, it stores
        // 25. The stored value later serves as the drive target, the measure for a slowed car and
        // the reset speed.
        car.storedSpeed = local.speed > least ? local.speed : least;
        car.storedPosition = local.position;
        car.handBack = local.direction;
        car.controlled = 1;
        car.driveRequestSent = 0;
        car.noted = 0;
        car.routePointKnown = 0;
    }
    if (car.controlled == 0 || !haveCar)
        return;
    if (car.driveRequestSent == 0)
    {
        // The request waits for the AI driver, and the check repeats on each frame until one
        // exists. The pursuit reset below runs on all of those frames, including the one that
        // sends the request.
        if (local.hasAIDriver != 0)
        {
            const float speed = UIRecord::F32(def, D::kAutoDriveSpeed);
            float target = std::fabs(speed) >= D::kAutoDriveSpeedEpsilon ? speed * D::kMilesPerHourToMetres
                                                                           : car.storedSpeed * D::kMilesPerHourToMetres;
            // The lower limit applies only when the definition gives no speed and the stored one
            // is used; a speed set in the definition goes through unchanged.
            if (std::fabs(speed) < D::kAutoDriveSpeedEpsilon && target < D::kLeastDriveSpeed)
                target = D::kLeastDriveSpeed;
            effects->PushDriveRequest(local.competitor, D::kDriveRequestType, target,
                                      effects->IsBoosting(local.competitor) ? D::kNitrousWhileBoosting
                                                                            : D::kNitrousOtherwise);
            // The car may have moved while waiting for the driver, so the start point is taken
            // again; HandBackCar measures the travelled direction from it.
            car.storedPosition = local.position;
            car.handBack = local.direction;
            car.driveRequestSent = 1;
        }
        effects->ResetPursuitProximity(local.position);
    }
    if (UIRecord::U8(def, D::kWatchCar) != 0 && local.active != 0 && local.physical != 0 && local.eliminated == 0)
    {
        // Once set, noted stays set even if the car speeds up again; HandBackCar clears it.
        if (effects->IsVehicleInSet(local.carIndex) || local.speed < D::kSlowedDownFraction * car.storedSpeed)
            car.noted = 1;
        KoMathVPU::Vector4 point{0, 0, 0, 0};
        if (effects->GetDriverRoutePoint(local.competitor, point))
        {
            // The latest answer replaces the stored direction, and routePointKnown keeps
            // HandBackCar from working one out from the distance travelled.
            car.handBack = point;
            car.routePointKnown = 1;
        }
    }
}

void UIMessageQueue::HandBackCar(float value, const UIMessageFrame& frame)
{
    // The control flags are cleared before the effects are tested, so the queue stops counting the
    // car as its own even when there is nothing to send the hand-back to.
    car.controlled = 0;
    car.driveRequestSent = 0;
    UIFeedbackEffects* effects = owner != nullptr ? owner->effects : nullptr;
    if (effects == nullptr)
        return;
    UIFeedbackLocalCar local;
    const bool haveCar = effects->GetLocalCar(local);
    if (haveCar && local.scripted != 0)
        effects->SetHandBackValue(local.competitor, value);
    if (haveCar && IsValidCar(local.carIndex))
    {
        effects->SetRaceCarInvulnerable(local.carIndex, 0);
        effects->ExtendInvulnerability(local.carIndex, D::kHoldCarSeconds);
    }
    else
        car.noted = 0;
    if (car.noted == 0)
        return;
    if (car.routePointKnown == 0)
    {
        const float dx = local.position.x - car.storedPosition.x;
        const float dy = local.position.y - car.storedPosition.y;
        const float dz = local.position.z - car.storedPosition.z;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The direction is the unit vector of the travel since the drive request: from (0, 0, 0)
        // to (3, 0, 4) the length is 5 and the result (0.6, 0, 0.8). A car that has not moved gets
        // a zero vector, which avoids dividing by zero.
        car.handBack = length > 0.0f ? KoMathVPU::Vector4{dx / length, dy / length, dz / length, 0.0f}
                                     : KoMathVPU::Vector4{0, 0, 0, 0};
    }
    const float speed = car.storedSpeed > D::kLeastDriveSpeed ? car.storedSpeed : D::kLeastDriveSpeed;
    effects->ResetAlongRoad(local.competitor, local.position, car.handBack, speed, D::kResetDistance, D::kResetFlagsA,
                            D::kResetFlagsB);
    const float step = frame.simulationClock != nullptr ? frame.simulationClock->step : 0.0f;
    effects->PostResetCommand(local.position, D::kResetCommandValue, step, D::kResetCommandFlag);
    car.noted = 0;
}

void UIMessageQueue::UpdateHoldCar(const UIMessage& head)
{
    UIFeedbackEffects* effects = owner != nullptr ? owner->effects : nullptr;
    if (effects == nullptr || UIRecord::U8(head.definition.GetData(), D::kHoldCar) == 0)
        return;
    UIFeedbackLocalCar local;
    // Asked for again on each presented frame, so the protection does not rest on a single call
    // lasting as long as the message.
    if (effects->GetLocalCar(local) && IsValidCar(local.carIndex))
        effects->ExtendInvulnerability(local.carIndex, D::kHoldCarSeconds);
}

// Ends the head and takes it out of the queue; it needs a head to exist, which Update has checked.
// The highlight, take, path and shot keep running: the next head keeps or replaces them by
// comparison, and WindDown ends them when none follows.
void UIMessageQueue::FinishHead(const UIMessageFrame& frame)
{
    UIMessage& head = *At(0);
    const uint8_t* def = head.definition.GetData();
    UIFeedbackEffects* effects = owner != nullptr ? owner->effects : nullptr;
    const uint32_t endSound = UIRecord::U32(def, D::kEndSound);
    if (elementHandle != kNoHandle)
    {
        // With a zero outro, or timing that was never reported, the end step in UpdateElement
        // cannot have played this sound, so it is played here.
        if (elementOutro <= 0.0f)
            PlaySound(head, endSound, 0, 0, 1, UIMessage::EndSound);
        if (effects != nullptr)
            effects->DestroyElement(elementHandle);
    }
    else
        PlaySound(head, endSound, 0, 0, 1, UIMessage::EndSound);
    if (car.controlled != 0)
        HandBackCar(UIRecord::U8(def, D::kHandBack) != 0 ? 1.0f : 0.0f, frame);
    // The steps are tied to this order: def points into the definition that Release drops, and
    // RemoveAt takes away the entry that head refers to.
    Release(head, true);
    RemoveAt(0);
    elementHandle = kNoHandle;
    elementType = 0;
    overlayShown = 0;
}

// Ends whatever earlier messages left running. Update calls it on each frame that finds the queue
// empty and not withheld, so every effect is guarded by its own stored id or flag, which is
// cleared here; repeated calls then send nothing more.
void UIMessageQueue::WindDown(const UIMessageFrame& frame)
{
    displayState = 0;
    UIFeedbackEffects* effects = owner != nullptr ? owner->effects : nullptr;
    if (effects == nullptr)
        return;
    if (elementHandle != kNoHandle)
        effects->DestroyElement(elementHandle);
    elementHandle = kNoHandle;
    elementType = 0;
    if (cameraTake != 0)
    {
        cameraTake = 0;
        effects->StopUsingTakCamera(0, cameraRequest);
    }
    if (pathDisplayId != 0 && effects->CurrentPathDisplay() == pathDisplayId)
        effects->EndPathDisplay(pathDisplayId);
    pathDisplayId = 0;
    pathHandle = 0;
    if (highlightId != 0)
        effects->RemoveHighlight(highlightId);
    highlightId = 0;
    // No message is left to read the flag from, so the value Update saved from the last presented
    // head is used.
    if (car.controlled != 0)
        HandBackCar(handBackValue != 0 ? 1.0f : 0.0f, frame);
    if (runningCameraShot != 0)
    {
        runningCameraShot = 0;
        effects->PostCameraReset();
    }
    if (cameraOverlayActive != 0)
    {
        effects->EndCameraOverlay(cameraRequest);
        cameraOverlayActive = 0;
        overlayShown = 0;
    }
}

// A queue whose head's group went away is emptied; a withheld one hides its element; an empty
// one winds its effects down; otherwise the head is presented.
void UIMessageQueue::Update(const UIMessageFrame& frame)
{
    if (UIMessage* head = At(0))
    {
        const UIFeedbackGroups* groups = owner != nullptr ? owner->groups : nullptr;
        const UIFeedbackGroups::Slot* slot = groups != nullptr ? groups->FindLoadedGroup(head->group) : nullptr;
        // A missing group manager counts the same as an unloaded group, so the message is dropped
        // in that case too.
        if (slot == nullptr || slot->state != UIFeedbackGroups::Loaded)
        {
            suspended = 0;
            UISoundRequestManager* sounds = owner != nullptr ? owner->sounds : nullptr;
            // The end sound is stopped here as well, which Release would leave playing. Clearing
            // the handles keeps Release from stopping the same sounds again.
            for (uint32_t s : {uint32_t(UIMessage::DefinitionSound), uint32_t(UIMessage::EndSound),
                               uint32_t(UIMessage::IntroSound)})
                if (sounds != nullptr && IsLiveRequest(head->soundHandles[s]))
                {
                    sounds->StopSound(head->soundHandles[s], 1, kSoundFadeSeconds);
                    head->soundHandles[s] = kNoHandle;
                }
            Release(*head, true);
            ClearAll();
            return;
        }
    }
    if (IsWithheld())
    {
        UIFeedbackEffects* effects = owner != nullptr ? owner->effects : nullptr;
        // The element is hidden and not destroyed, so UpdateElement can show it again later. The
        // head's time does not run meanwhile, because UpdateHead is not reached.
        if (effects != nullptr && elementHandle != kNoHandle)
            effects->SetElementShown(elementHandle, 0);
        if (effects != nullptr && cameraTake != 0)
        {
            // With the take forgotten, UpdateCamera sees a difference once the queue is presented
            // again and switches back to it.
            cameraTake = 0;
            effects->StopUsingTakCamera(0, cameraRequest);
        }
        return;
    }
    UIMessage* head = At(0);
    if (head == nullptr)
    {
        WindDown(frame);
        return;
    }
    // The head's own start may clear its queue (a follow-up into "Transition"): what is left is
    // presented next frame.
    const int32_t handle = head->handle;
    UpdateHead(*head, frame);
    head = At(0);
    if (head == nullptr || head->handle != handle)
        return;
    handBackValue = UIRecord::U8(head->definition.GetData(), D::kHandBack);
    if (head->finished != 0)
    {
        FinishHead(frame);
        return;
    }
    UpdateElement(*head, frame);
    UpdateHighlight(*head);
    UpdateCamera(*head);
    UpdateCarControl(*head, frame);
    UpdateHoldCar(*head);
}
