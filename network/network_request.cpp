/*
 * Carries a request from its handle to the network module and the answer back, without waiting at
 * any point. Start and Cancel write into the module's input block, while Update searches the
 * module's event and result lists; the two sides are joined only by the request id. Both are
 * looked up in the module directory on each call.
 */
#include "network/network_request.h"

#include "app/modules/inbox_posting_mark.h"
#include "app/modules/module_directory.h"
#include "network/network_module.h"

namespace
{
NetworkModuleInput* RequestInput()
{
    return static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput));
}

// Null when no state is published or it has no module yet; a pending handle then stays pending and
// looks again at its next Update.
NetworkModule* RequestModule()
{
    const auto* state =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    return state != nullptr && state->module != nullptr ? state->GetModule() : nullptr;
}

// A word that does not fit in the record reads as 0: word 2 needs 12 bytes. As 0 is also a
// possible id, callers check the size before they compare.
uint32_t RecordWord(const RecordEntry& entry, uint32_t word)
{
    uint32_t value = 0;
    if (entry.data != nullptr && entry.size >= (word + 1) * 4)
        std::memcpy(&value, static_cast<const uint8_t*>(entry.data) + word * 4, 4);
    return value;
}
} // namespace

uint32_t NetworkRequest::NextId()
{
    requestId = s_nextId;
    uint32_t next = s_nextId + 1;
    // The value that means no id is never handed out: after 0x7ffffffe comes 0x80000000.
    if (next == kNoRequestId)
        next = 0x80000000u;
    s_nextId = next;
    return next;
}

bool NetworkRequest::Start(const void* message, uint32_t size, Callback onEvent, void* eventContext)
{
    std::memset(result, 0, sizeof(result));
    error = 0;
    extra = -1;
    callback = onEvent;
    context = eventContext;
    NetworkModuleInput* input = RequestInput();
    void* place = nullptr;
    if (input != nullptr && message != nullptr && size >= kMessageHeadBytes)
    {
        uint32_t kind = 0;
        std::memcpy(&kind, message, sizeof kind);
        // The mark lasts to the end of this block, so it covers both the reservation and the copy.
        InboxPostingMark posting(&input->flags);
        place = input->requests.AllocateCommand(size, kind);
        if (place != nullptr)
            std::memcpy(place, message, size);
    }
    if (place == nullptr)
    {
        state = kDone;
        error = kNoRoom;
        extra = -1;
        return false;
    }
    state = kPending;
    return true;
}

void NetworkRequest::Update()
{
    // Only a pending handle looks: one that was read and cleared keeps its id, and must not take
    // the same record again in the frame it was cleared.
    if (state != kPending)
        return;
    // Events go first, while the request is still pending; the result then ends it.
    DeliverEvents();
    TakeResult();
}

void NetworkRequest::DeliverEvents()
{
    NetworkModule* module = RequestModule();
    if (module == nullptr || callback == nullptr || requestId == kNoRequestId)
        return;
    const RecordList& events = module->GetEventList().list;
    for (int32_t i = 0; i < events.count; ++i)
        if (events.entries[i].size >= 4 && RecordWord(events.entries[i], 0) == requestId)
            callback(events.entries[i].data, context);
}

void NetworkRequest::TakeResult()
{
    NetworkModule* module = RequestModule();
    if (module == nullptr || requestId == kNoRequestId)
        return;
    const RecordList& results = module->GetResultList().list;
    for (int32_t i = 0; i < results.count; ++i)
    {
        const RecordEntry& entry = results.entries[i];
        // Twelve bytes hold the three words read here: id, error and extra.
        if (entry.size < 12 || RecordWord(entry, 0) != requestId)
            continue;
        // A result never holds more than the handle's area; a longer record gives its first 24.
        std::memcpy(result, entry.data, entry.size < kResultBytes ? entry.size : kResultBytes);
        error = RecordWord(entry, 1);
        extra = int32_t(RecordWord(entry, 2));
        // The search goes on, so a later record with the same id overwrites this one.
        state = kDone;
    }
}

void NetworkRequest::Cancel()
{
    if (NetworkModuleInput* input = RequestInput())
    {
        InboxPostingMark posting(&input->flags);
        input->PostCancel(requestId);
    }
}
