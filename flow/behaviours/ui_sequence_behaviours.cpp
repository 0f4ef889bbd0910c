/*
 * Runs flow nodes that wait for menu input or loading screens, play feedback messages, sequences,
 * movies and music, and switch the loading board. Most follow one pattern: OnFirstEnter starts the
 * work from the node's parameters, ChooseExit is polled and returns 0 while there is something to
 * wait for, and OnFinish stops or releases what was started. Handles and timers set in
 * OnFirstEnter are what the later polls read, so it has to run first.
 */
#include "flow/behaviours/ui_sequence_behaviours.h"

#include <cstdlib>
#include <cstring>

#include "core/text/crc.h"
#include "core/text/unique_id.h"
#include "core/time/game_clock.h"
#include "flow/behaviours/flow_ui_services.h"
#include "flow/machine/flow_ids.h"
#include "gamelogic/game_logic_module.h"
#include "player/peripherals/peripherals_module.h"

using namespace FlowServices;
using namespace FlowUI;
using namespace FlowSequencing;
using DovCore::UniqueId;

namespace SequenceKeys
{
constexpr UniqueId kAutoRepeat = UniqueId::FromString("AutoRepeat");
constexpr UniqueId kGroup = UniqueId::FromString("Group");
constexpr UniqueId kUnloadOnExit = UniqueId::FromString("UnloadOnExit");
constexpr UniqueId kQueue = UniqueId::FromString("Queue");
constexpr UniqueId kMessage = UniqueId::FromString("Message");
constexpr UniqueId kSequence = UniqueId::FromString("SEQUENCE");
// Asked for by the play-sequence node; the movie, message and loading-screen nodes ask for
// FlowIds::Exit.
constexpr UniqueId kSequenceExit = UniqueId::FromString("Exit");
constexpr UniqueId kMovie = UniqueId::FromString("MOVIE");
constexpr UniqueId kSound = UniqueId::FromString("SOUND");
constexpr UniqueId kLoop = UniqueId::FromString("LOOP");
constexpr UniqueId kSongList = UniqueId::FromString("SONG_LIST");
constexpr UniqueId kItemCount = UniqueId::FromString("ITEM_COUNT");
constexpr UniqueId kAccept = UniqueId::FromString("ACCEPT");
constexpr UniqueId kPause = UniqueId::FromString("PAUSE");
constexpr UniqueId kCancel = UniqueId::FromString("CANCEL");
constexpr UniqueId kUp = UniqueId::FromString("UP");
constexpr UniqueId kDown = UniqueId::FromString("DOWN");
constexpr UniqueId kRight = UniqueId::FromString("RIGHT");
constexpr UniqueId kLeft = UniqueId::FromString("LEFT");
constexpr UniqueId kToMain = UniqueId::FromString("TO_MAIN");
} // namespace SequenceKeys

namespace
{


// The auto-repeat pulses of the four directions, in the record's order.
enum Pulse : uint32_t
{
    // The values index repeatPulses directly, so they must keep the order of that array.
    kPulseUp = 0,
    kPulseDown = 1,
    kPulseLeft = 2,
    kPulseRight = 3,
};

// Without a controller no pulse is set.
bool PulseSet(const ControllerState* c, Pulse p)
{
    return c != nullptr && c->repeatPulses[p] != 0;
}

// Directions count while they are down or pulsing. The buttons use the same IsTriggered test that
// later picks an exit, so a press that could choose one also keeps the release wait going.
bool AnyInput(const ControllerState* c)
{
    for (MenuAction direction : {kMenuUp, kMenuDown, kMenuLeft, kMenuRight})
        if (IsDown(c, direction))
            return true;
    for (Pulse p : {kPulseUp, kPulseDown, kPulseLeft, kPulseRight})
        if (PulseSet(c, p))
            return true;
    for (MenuAction button : {kMenuAccept, kMenuCancel, kMenuPause, kMenuToMain})
        if (IsTriggered(c, button))
            return true;
    return false;
}

// A negative parameter wraps: -1 becomes 0xFFFFFFFF.
uint32_t NumberParameter(const HSMBehaviour& b, uint64_t id)
{
    return uint32_t(b.GetIntParameter(id));
}
} // namespace

uint64_t FlowSequencing::MovieSoundId(bool hasSound, uint32_t sound)
{
    // The tag fills the upper 32 bits and the sound number the lower. The tag is widened before
    // the shift, as a 32-bit value cannot be shifted by 32. Whether there is a sound is decided by
    // hasSound and not by the number, so sound 0 still gives a tagged id.
    return hasSound ? uint64_t(kUISoundTag) << 32 | sound : NameHash64("");
}

// --- HSB_WAIT4IN ---

void HSMBehaviourWaitForUIInput::OnFirstEnter()
{
    // Input still held from the node before must not choose an exit here, so the first polls wait
    // for its release, or for the time to run out.
    waitingForRelease = 1;
    releaseTimeLeft = kReleaseTime;
}

uint32_t HSMBehaviourWaitForUIInput::ChooseExit()
{
    const ControllerState* c = LocalPad();
    if (waitingForRelease != 0)
    {
        if (!AnyInput(c))
            waitingForRelease = 0;
        else
        {
            // Only running game time counts: with the clock stopped only a release ends the wait.
            const GameClock* clock = UIClock();
            // The time is scaled: a step of 0.1 at scale 0.5 takes 0.05 off.
            if (clock != nullptr && clock->running != 0)
                releaseTimeLeft -= clock->step * clock->scale;
            // Once the time is up, input that is still held counts, so a direction kept down can
            // choose its exit at the next poll.
            if (releaseTimeLeft <= 0.0f)
                waitingForRelease = 0;
        }
        // The poll that ends the wait returns here too, so an exit is chosen at the next poll at
        // the earliest.
        return 0;
    }
    const bool autoRepeat = IsTrueText(GetParameterText(SequenceKeys::kAutoRepeat.Value()));
    // The order of these tests is the priority: accept, pause, cancel, the directions, then
    // to-main. An action whose exit the node lacks is passed over without a sound, so with accept
    // and cancel together and no ACCEPT exit, cancel is taken.
    if (IsTriggered(c, kMenuAccept) && HasExit(SequenceKeys::kAccept.Value()))
    {
        RequestAcceptSound("HSMBehaviourWaitForUIInput");
        return SetExit(SequenceKeys::kAccept.Value());
    }
    if (IsTriggered(c, kMenuPause) && HasExit(SequenceKeys::kPause.Value()))
        return SetExit(SequenceKeys::kPause.Value());
    if (IsTriggered(c, kMenuCancel) && HasExit(SequenceKeys::kCancel.Value()))
    {
        RequestBackSound("HSMBehaviourWaitForUIInput");
        return SetExit(SequenceKeys::kCancel.Value());
    }
    struct Direction
    {
        MenuAction action;
        Pulse pulse;
        UniqueId exit;
    };
    // Earlier entries win: with up and right both down the exit is UP, or RIGHT when the node has
    // no UP.
    const Direction directions[] = {
        {kMenuUp, kPulseUp, SequenceKeys::kUp},
        {kMenuDown, kPulseDown, SequenceKeys::kDown},
        {kMenuRight, kPulseRight, SequenceKeys::kRight},
        {kMenuLeft, kPulseLeft, SequenceKeys::kLeft},
    };
    // A direction that is down is enough by itself; pulses count only with "AutoRepeat".
    for (const Direction& d : directions)
        if ((IsDown(c, d.action) || (autoRepeat && PulseSet(c, d.pulse))) && HasExit(d.exit.Value()))
            return SetExit(d.exit.Value());
    if (IsTriggered(c, kMenuToMain) && HasExit(SequenceKeys::kToMain.Value()))
        return SetExit(SequenceKeys::kToMain.Value());
    return 0;
}

// --- Loading screens and feedback groups ---

uint32_t HSMBehaviourWaitForNoLoadingScreen::ChooseExit()
{
    // A mask of 0 means that no loading screen is up; the next behaviour waits for the opposite.
    return Ask(UI().getLoadingScreenMask, 0u) == 0 ? ChooseExitId(FlowIds::Exit.Value()) : 0;
}

uint32_t HSMBehaviourWaitForLoadingScreen::ChooseExit()
{
    return Ask(UI().getLoadingScreenMask, 0u) != 0 ? ChooseExitId(FlowIds::Exit.Value()) : 0;
}

void HSMBehaviourLoadFeedbackGroup::OnFirstEnter()
{
    Tell(UI().loadFeedbackGroup, NumberParameter(*this, SequenceKeys::kGroup.Value()));
}

uint32_t HSMBehaviourLoadFeedbackGroup::IsReadyToEnter()
{
    // Polled before entry, so the node is held until the group it asked for is loaded.
    return Ask(UI().isFeedbackGroupLoaded, false, NumberParameter(*this, SequenceKeys::kGroup.Value())) ? 1 : 0;
}

void HSMBehaviourLoadFeedbackGroup::OnFinish()
{
    // Without "UnloadOnExit" the group is not released here and outlives the node.
    if (IsTrueText(GetParameterText(SequenceKeys::kUnloadOnExit.Value())))
        Tell(UI().releaseFeedbackGroup, NumberParameter(*this, SequenceKeys::kGroup.Value()));
}

uint32_t HSMBehaviourWaitForFeedbackGroup::ChooseExit()
{
    // Watches a group without asking for its load, which has to be started elsewhere.
    return Ask(UI().isFeedbackGroupLoaded, false, NumberParameter(*this, SequenceKeys::kGroup.Value())) ? ChooseExitId(FlowIds::Exit.Value())
                                                                                 : 0;
}

// --- Feedback messages and sequences ---

void HSMBehaviourPlayFeedbackMessage::OnFirstEnter()
{
    // Cleared first, so a handle from an earlier entry is not polled when nothing is pushed this
    // time.
    messageHandle = kNoMessage;
    std::memset(queueName, 0, sizeof queueName);
    // One byte less than the buffer is copied into zeroed memory, so a name that is too long is
    // cut and still ends with a zero.
    if (const char* name = GetParameterText(SequenceKeys::kQueue.Value()))
        std::strncpy(queueName, name, sizeof queueName - 1);
    if (!Ask(UI().hasMessageQueue, false, static_cast<const char*>(queueName)))
        return;
    uint32_t handle = 0;
    // The call fills handle, and the range test after it relies on that order. A handle not below
    // kNoMessage is dropped, so a stored handle cannot be taken for the marker.
    if (Ask(UI().pushQueueMessage, false, static_cast<const char*>(queueName), NumberParameter(*this, SequenceKeys::kMessage.Value()),
            "HSMPlayFeedbackMessage", handle) &&
        handle < uint32_t(kNoMessage))
        messageHandle = int32_t(handle);
}

uint32_t HSMBehaviourPlayFeedbackMessage::ChooseExit()
{
    // Nothing was pushed (no such queue): there is nothing to wait for.
    if (messageHandle != kNoMessage &&
        Ask(UI().queueContainsMessage, false, static_cast<const char*>(queueName), uint32_t(messageHandle)))
        return 0;
    return ChooseExitId(FlowIds::Exit.Value());
}

void HSMBehaviourPlaySequence::OnFirstEnter()
{
    // Kept for ChooseExit, which polls this sequence, and for OnFinish.
    sequenceHandle = Ask(UI().startSequence, int32_t(-1), NumberParameter(*this, SequenceKeys::kSequence.Value()));
}

uint32_t HSMBehaviourPlaySequence::ChooseExit()
{
    return Ask(UI().isSequenceRunning, false, sequenceHandle) ? 0 : ChooseExitId(SequenceKeys::kSequenceExit.Value());
}

void HSMBehaviourPlaySequence::OnFinish()
{
    // stopSequence names no sequence, so it is called only while this node's own one runs;
    // otherwise leaving after a normal end could stop another.
    if (Ask(UI().isSequenceRunning, false, sequenceHandle))
        Tell(UI().stopSequence);
}

// --- Movies, music and the loading board ---

void HSMBehaviourPlayMovie::Play()
{
    const HSMParameter* sound = FindParameter(SequenceKeys::kSound.Value());
    const bool hasSound = ValueCount(sound) > 0;
    // Text that is no number reads as 0 and still counts as a sound, because a value is present.
    const uint32_t number = hasSound ? uint32_t(std::strtol(ValueText(sound, 0), nullptr, 10)) : 0;
    Tell(UI().playMovie, NumberParameter(*this, SequenceKeys::kMovie.Value()), MovieSoundId(hasSound, number));
}

void HSMBehaviourPlayMovie::OnFirstEnter()
{
    Play();
}

uint32_t HSMBehaviourPlayMovie::ChooseExit()
{
    if (Ask(UI().isMovieRequested, false))
        return 0;
    // A looping movie is started again and the node stays, so this behaviour picks no exit while
    // "LOOP" is true.
    if (!IsTrueText(GetParameterText(SequenceKeys::kLoop.Value())))
        return ChooseExitId(FlowIds::Exit.Value());
    Play();
    return 0;
}

void HSMBehaviourPlayMovie::OnFinish()
{
    // Asked on every finish, since a looping or unfinished movie would otherwise play on after the
    // node.
    Tell(UI().stopMovie);
}

void HSMBehaviourStopMovie::OnFirstEnter()
{
    Tell(UI().stopMovie);
}

uint32_t HSMBehaviourStopMovie::ChooseExit()
{
    // Waits for nothing: the exit is asked for at the first poll.
    return ChooseExitId(FlowIds::Exit.Value());
}

void HSMBehaviourPlaySong::OnFirstEnter()
{
    Tell(UI().playMusic, NumberParameter(*this, SequenceKeys::kSongList.Value()));
}

void HSMBehaviourLoadingBoard::OnFirstEnter()
{
    if (GameLogicModuleData* owner = Owner())
    {
        // The board is shown with this node's item count; without an owner nothing is done.
        owner->loadingBoard.active = 1;
        owner->loadingBoard.SetItemCount(NumberParameter(*this, SequenceKeys::kItemCount.Value()));
    }
}

void HSMBehaviourLoadingBoard::OnFinish()
{
    // Only the active flag is cleared; the item count stays until the next entry sets it.
    if (GameLogicModuleData* owner = Owner())
        owner->loadingBoard.active = 0;
}
