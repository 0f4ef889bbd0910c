#include "network/network_request.h"

#include "app/modules/module_directory.h"
#include "network/network_module.h"

namespace
{
NetworkModuleInput* RequestInput()
{
    return static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput));
}

NetworkModule* RequestModule()
{
    const auto* state =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    return state != nullptr && state->module != nullptr ? state->GetModule() : nullptr;
}

// Every request message starts with {kind, 0, request id}; the pool keeps the kind as the tag.
uint32_t MessageKind(const void* message, uint32_t size)
{
    uint32_t kind = 0;
    if (message != nullptr && size >= sizeof kind)
        std::memcpy(&kind, message, sizeof kind);
    return kind;
}
} // namespace

uint32_t NetworkRequest::Start(const void* message, uint32_t size, Callback onDone, void* onDoneContext)
{
    std::memset(result, 0, sizeof(result));
    error = 0;
    extra = -1;
    callback = onDone;
    context = onDoneContext;
    NetworkModuleInput* input = RequestInput();
    void* place = nullptr;
    if (input != nullptr && message != nullptr && size >= 12)
    {
        input->flags = uint8_t(input->flags | NetworkModuleInput::kPosting);
        place = input->requests.AllocateCommand(size, MessageKind(message, size));
        if (place != nullptr)
            std::memcpy(place, message, size);
        input->flags = uint8_t(input->flags & ~NetworkModuleInput::kPosting);
    }
    if (place == nullptr)
    {
        state = kDone;
        error = kPoolFull;
        return kPoolFull;
    }
    state = kPending;
    return 0;
}

void NetworkRequest::Update()
{
    if (state != kPending)
        return;
    NetworkModule* module = RequestModule();
    NetworkRequestResult answer;
    if (module == nullptr || !module->TakeResult(requestId, answer))
        return;
    std::memcpy(result, answer.result, sizeof(result));
    error = answer.error;
    extra = answer.extra;
    state = kDone;
    if (callback != nullptr)
        callback(this, context);
}

void NetworkRequest::Cancel()
{
    if (NetworkModuleInput* input = RequestInput())
        input->PostCancel(requestId);
}
