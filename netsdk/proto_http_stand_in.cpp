#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "netsdk/proto_http.h"
#include "netsdk/proto_http_script.h"

namespace
{
std::atomic<int32_t> g_liveClients{0};

enum class RequestState : uint8_t
{
    Idle,
    Running,
    Done,
    Failed,
};
} // namespace

struct ProtoHttpRefT
{
    int32_t bufferSize = 4096;
    ProtoHttpScript script;
    std::vector<char> scriptedBody;
    ProtoHttpRecord record;

    RequestState state = RequestState::Idle;
    std::vector<char> requestBody; // the body of the running request
    int32_t requestCode = 200;
    int32_t code = -1;
    uint32_t arrived = 0;
    uint8_t headOnly = 0;
    uint8_t timedOut = 0;
};

ProtoHttpRefT* ProtoHttpCreate(int32_t bufferSize)
{
    auto* ref = new ProtoHttpRefT;
    ref->bufferSize = std::max(bufferSize, 4096);
    g_liveClients.fetch_add(1);
    return ref;
}

void ProtoHttpDestroy(ProtoHttpRefT* ref)
{
    if (ref == nullptr)
        return;
    delete ref;
    g_liveClients.fetch_sub(1);
}

static bool UsableUrl(const char* url)
{
    return url != nullptr &&
           (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0) &&
           std::strlen(url) > std::strlen("https://");
}

int32_t ProtoHttpGet(ProtoHttpRefT* ref, const char* url, uint32_t headOnly)
{
    if (ref == nullptr)
        return -1;
    ++ref->record.getCount;
    ref->record.lastHeadOnly = headOnly;
    ref->record.lastUrl[0] = '\0';
    if (url != nullptr)
    {
        std::strncpy(ref->record.lastUrl, url, sizeof(ref->record.lastUrl) - 1);
        ref->record.lastUrl[sizeof(ref->record.lastUrl) - 1] = '\0';
    }
    ref->record.updateCount = 0;
    ref->arrived = 0;
    ref->code = -1;
    ref->timedOut = 0;
    if (!UsableUrl(url))
    {
        ref->state = RequestState::Idle;
        return -1;
    }
    if (ref->script.getResult < 0)
    {
        ref->state = RequestState::Idle;
        return ref->script.getResult;
    }
    ref->requestBody = ref->scriptedBody;
    ref->requestCode = ref->script.code;
    ref->headOnly = headOnly != 0 ? 1 : 0;
    ref->state = RequestState::Running;
    return 0;
}

void ProtoHttpUpdate(ProtoHttpRefT* ref)
{
    if (ref == nullptr || ref->state != RequestState::Running)
        return;
    const uint32_t update = ++ref->record.updateCount;
    const ProtoHttpScript& script = ref->script;
    if (script.timeOutAfterUpdates >= 0 && update >= uint32_t(script.timeOutAfterUpdates))
    {
        ref->timedOut = 1;
        ref->state = RequestState::Failed;
        return;
    }
    if (script.failAfterUpdates >= 0 && update >= uint32_t(script.failAfterUpdates))
    {
        ref->state = RequestState::Failed;
        return;
    }
    if (update < script.updatesBeforeHeader)
        return;
    if (ref->code < 0)
    {
        ref->code = ref->requestCode;
        if (ref->headOnly)
        {
            ref->state = RequestState::Done;
            return;
        }
    }
    const uint32_t total = uint32_t(ref->requestBody.size());
    const uint32_t step = std::min(script.bytesPerUpdate, total - ref->arrived);
    ref->arrived += step;
    if (ref->arrived == total)
        ref->state = RequestState::Done;
}

int32_t ProtoHttpRecvAll(ProtoHttpRefT* ref, char* buffer, int32_t size)
{
    if (ref == nullptr || buffer == nullptr || size < 1)
        return PROTOHTTP_RECVFAIL;
    if (ref->state == RequestState::Failed || ref->state == RequestState::Idle)
        return PROTOHTTP_RECVFAIL;
    if (ref->headOnly)
        return ref->state == RequestState::Done ? PROTOHTTP_RECVHEAD : PROTOHTTP_RECVWAIT;
    // Like the real client: the body gathers into size - 1 bytes and a full buffer is reported
    // as soon as size - 1 bytes are in, even when they happen to be the whole body.
    const uint32_t room = uint32_t(size - 1);
    const uint32_t gathered = std::min(ref->arrived, room);
    if (gathered > 0)
        std::memcpy(buffer, ref->requestBody.data(), gathered);
    if (gathered == room)
        return PROTOHTTP_RECVBUFF;
    if (ref->state == RequestState::Done)
    {
        buffer[gathered] = '\0';
        return int32_t(gathered);
    }
    return PROTOHTTP_RECVWAIT;
}

int32_t ProtoHttpStatus(ProtoHttpRefT* ref, uint32_t selector, void*, int32_t)
{
    if (ref == nullptr)
        return -1;
    if (selector == ProtoHttpSelector("done"))
    {
        switch (ref->state)
        {
        case RequestState::Done:
            return 1;
        case RequestState::Failed:
            return -1;
        default:
            return 0;
        }
    }
    if (selector == ProtoHttpSelector("code"))
        return ref->code;
    if (selector == ProtoHttpSelector("time"))
        return ref->timedOut;
    return -1;
}

void ProtoHttpAbort(ProtoHttpRefT* ref)
{
    if (ref == nullptr)
        return;
    ++ref->record.abortCount;
    ref->state = RequestState::Idle;
    ref->arrived = 0;
    ref->code = -1;
    ref->timedOut = 0;
}

void ProtoHttpScriptSet(ProtoHttpRefT* ref, const ProtoHttpScript& script)
{
    if (ref == nullptr)
        return;
    ref->script = script;
    ref->scriptedBody.assign(script.body,
                             script.body == nullptr ? script.body : script.body + script.bodyLength);
    ref->script.body = nullptr; // the copy is what plays back
}

const ProtoHttpRecord& ProtoHttpScriptRecord(const ProtoHttpRefT* ref)
{
    return ref->record;
}

int32_t ProtoHttpScriptLiveClients()
{
    return g_liveClients.load();
}
