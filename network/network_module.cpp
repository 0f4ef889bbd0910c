/*
 * Runs the network module's life cycle and its frame by driving the host, the session and the
 * message channels in a fixed order. Prepare and Shutdown are step machines that are called again
 * until they return true. EarlyUpdate collects events, results and received messages, while
 * LateUpdate consumes the posted input and also moves preparation forward.
 */
#include "network/network_module.h"

#include "app/modules/module_call_log.h"
#include "core/memory/memory_heap.h"

namespace
{
constexpr const char* kModuleName = "Network";
} // namespace

NetworkModule::NetworkModule()
{
    host.Construct();
}

const OnlineService& NetworkModule::GetService(uint32_t index) const
{
    const OnlineService* services[kServiceCount] = {
        &session.connection, &session.login, &session.game,           &session.messaging, &session.telemetry,
        &session.util,       &session.associationList, &session.stats, &session.locker};
    // An index outside the table yields the first entry, the connection, so the reference is
    // always valid.
    return *services[index < kServiceCount ? index : 0];
}

bool NetworkModule::Prepare(uint32_t channelCount)
{
    ModuleCallLog::Record(kModuleName, "Prepare", channelCount);
    return PrepareSteps(channelCount);
}

// Resumes at the step stored in prepareState and falls through the later ones. If the host is not
// ready, the state stays 4 and the next call asks the host again without repeating the channel
// setup.
bool NetworkModule::PrepareSteps(uint32_t channelCount)
{
    if (heap != nullptr)
        heap->SetLocking(true);
    switch (prepareState)
    {
    case 0:
    case 1:
        prepareState = 1; // "Network prepare start"
        [[fallthrough]];
    case 2:
        prepareState = 2;
        InitChannels(channelCount);
        [[fallthrough]];
    case 3:
        prepareState = 3;
        environment = 0;
        [[fallthrough]];
    case 4:
        prepareState = 4;
        if (!host.Prepare(heap))
            return false;
        [[fallthrough]];
    case 5:
        prepareState = 5;
        if (!session.Prepare(heap, environment))
            return false;
        prepareState = kPreparedStep;
        // Lets a later Shutdown start from its first step.
        shutdownState = 0;
        running = 1;
        return true;
    default:
        return true;
    }
}

void NetworkModule::EarlyUpdate()
{
    ModuleCallLog::Record(kModuleName, "EarlyUpdate");
    eventList.list.Reset();
    resultList.list.Reset();
    // Messages that arrived between frames must survive into this frame, so the clearing is
    // skipped once. Resetting the flag below makes the next frame clear them.
    if (messagesHeld == 0)
        messageChannels.ClearIncoming();
    messagesHeld = 0;
    // What did not fit waits for the next one.
    heldEvents.list.MoveInto(eventList.list);
    heldResults.list.MoveInto(resultList.list);
    host.EarlyUpdate(eventList, resultList);
    session.EarlyUpdate(eventList, resultList, messageChannels);
}

void NetworkModule::ServeBetweenFrames()
{
    // Only the first call after an EarlyUpdate clears the last frame's messages; further calls add
    // to what is held. Events and results go to the held lists, leaving those of the current frame
    // alone.
    if (messagesHeld == 0)
        messageChannels.ClearIncoming();
    messagesHeld = 1;
    host.EarlyUpdate(heldEvents, heldResults);
    session.EarlyUpdate(heldEvents, heldResults, messageChannels);
}

void NetworkModule::LateUpdate()
{
    if (auto* input = static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput)))
        LateUpdate(*input);
    else
        ModuleCallLog::Record(kModuleName, "LateUpdate");
}

void NetworkModule::LateUpdate(NetworkModuleInput& input)
{
    ModuleCallLog::Record(kModuleName, "LateUpdate");
    input.flags = uint8_t(input.flags | NetworkModuleInput::kConsuming);
    messageChannels.ApplyCommands(input.channelCommands);
    if (!PrepareSteps(kChannelCount))
    {
        // Not running yet: the input waits for a later sub-step.
        input.flags = uint8_t(input.flags & ~NetworkModuleInput::kConsuming);
        // Returning before Clear keeps the requests and messages. The channel commands are then
        // applied again on the next call, which is harmless because a channel that exists stays as
        // it is.
        return;
    }
    if (input.connectionSettingFlag != 0)
        host.sdk.setting = input.connectionSetting;
    // Limits the count to the slots of cancelIds, so a larger cancelCount cannot lead to reads
    // past the array.
    const uint32_t cancels =
        input.cancelCount < NetworkModuleInput::kCancelSlots ? input.cancelCount : NetworkModuleInput::kCancelSlots;
    host.DispatchRequests(input.requests, input.cancelIds, cancels);
    session.LateUpdate(input.requests, input.cancelIds, cancels, input.outgoingMessages.list, input.muteMask[0],
                       input.unmuteMask[0], input.telemetry, messageChannels);
    input.flags = uint8_t(input.flags & ~NetworkModuleInput::kConsuming);
    // Clearing comes last because the host and session are handed the input's own lists above.
    input.Clear();
}

// Works like the preparation: a part that is not finished returns false and is asked again on the
// next call. The session goes first and the channels it uses go last.
bool NetworkModule::Shutdown()
{
    ModuleCallLog::Record(kModuleName, "Shutdown");
    switch (shutdownState)
    {
    case 0:
    case 1:
        shutdownState = 1;
        if (!session.Shutdown())
            return false;
        [[fallthrough]];
    case 2:
        shutdownState = 2;
        if (!host.Shutdown())
            return false;
        [[fallthrough]];
    case 3:
        shutdownState = 3;
        messageChannels.Release();
        [[fallthrough]];
    default:
        shutdownState = kShutDownStep;
        prepareState = 0;
        environment = kNoEnvironment;
        return true;
    }
}

// Drops everything in one call without waiting for any step, and puts prepareState back to 0 so
// that a new Prepare starts from the beginning.
void NetworkModule::Release()
{
    ModuleCallLog::Record(kModuleName, "Release");
    eventList.list.Reset();
    resultList.list.Reset();
    session.Release();
    host.Release();
    messageChannels.Release();
    running = 0;
    prepareState = 0;
    environment = kNoEnvironment;
    shutdownState = kShutDownStep;
}
