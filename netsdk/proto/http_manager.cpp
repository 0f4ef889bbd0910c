#include "netsdk/proto/http_manager.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "netsdk/base/net_conn.h"
#include "netsdk/proto/http_reader.h"
#include "netsdk/proto/proto_http.h"

namespace
{
constexpr int32_t kMaxClients = 64;
constexpr int32_t kTransactions = 256;
constexpr size_t kQueueLength = 16;
constexpr uint8_t kTimeoutRetries = 3;

enum TransactionState : uint8_t
{
    kAllocated = 0,
    kQueued = 1,
    kPipelined = 2, // sent behind another request; its answer follows that one's
    kActive = 3,
    kComplete = 4,
    kStartFailed = 5,
};

uint64_t Tick()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

struct Transaction
{
    int32_t handle = 0; // 0: free
    int32_t slot = -1;
    void* user = nullptr;
    int32_t timeout = 0;
    std::string url;             // owned copy ('copy' on)
    const char* given = nullptr; // the caller's text ('copy' off)
    uint8_t urlOwned = 0;
    // The server, as the URL names it.
    char scheme[16] = {};
    char host[128] = {};
    int32_t port = 0;
    int32_t secure = 0;
    const char* data = nullptr;
    int32_t size = 0;
    int32_t method = kProtoHttpGetMethod;
    int32_t received = 0;
    // Body bytes the client took when a queued request started: the caller, told 0 when it
    // asked, hands them to HttpManagerSend again, and they are counted there instead.
    int32_t takenAtStart = 0;
    uint8_t state = kAllocated;
    uint8_t requested = 0;
    uint8_t timeoutRetries = 0; // 408 answers sent again
    uint8_t keptAlive = 0;      // placed on a connection already open to its server
    uint64_t queuedTick = 0;
    uint64_t finishedTick = 0;

    const char* Url() const { return urlOwned ? url.c_str() : given; }
    bool Pipelinable() const { return method == kProtoHttpGetMethod || method == kProtoHttpHead; }
};

struct ClientSlot
{
    ProtoHttpRefT* client = nullptr;
    std::vector<int32_t> queue; // transaction indexes in order
    uint64_t lastUsed = 0;
    uint8_t busy = 0;
    uint8_t used = 0;
    // The queue position the client's callbacks speak for: 0, or while a pipeline is being
    // formatted the request being formatted.
    size_t current = 0;
};
struct Relay
{
    HttpManagerRefT* manager;
    int32_t slot;
};
} // namespace

struct HttpManagerRefT
{
    // The client callbacks' user values: which manager and slot they speak for.
    std::vector<Relay> relays;
    HttpManagerCustomHeaderCb customHeaderCb = nullptr;
    HttpManagerReceiveHeaderCb receiveHeaderCb = nullptr;
    int32_t nextHandle = 1;
    uint8_t pipelining = 1;
    // Pipelining may start before a connection has shown that it stays alive; off for good once
    // a server drops a pipeline.
    uint8_t pipelineUnconfirmed = 1;
    uint8_t copyUrls = 1;
    int32_t maxPipeline = 4;
    std::vector<ClientSlot> clients;
    Transaction transactions[kTransactions];

    Transaction* Find(int32_t handle)
    {
        if (handle < 1)
            return nullptr;
        for (Transaction& t : transactions)
            if (t.handle == handle)
                return &t;
        return nullptr;
    }
    int32_t IndexOf(const Transaction& t) const { return int32_t(&t - transactions); }
};

namespace
{
// The transaction the slot's client works for: the first of its queue (while a pipeline is
// formatted, the one being formatted).
Transaction* Current(HttpManagerRefT* manager, ClientSlot& slot)
{
    return slot.current < slot.queue.size() ? &manager->transactions[slot.queue[slot.current]] : nullptr;
}

bool SameServer(const Transaction& a, const Transaction& b)
{
    return HttpEqualsNoCase(a.scheme, b.scheme) && HttpEqualsNoCase(a.host, b.host) && a.port == b.port &&
           a.secure == b.secure;
}

// Sends the slot's transactions from queue position `from` on back to the queue, up to the first
// one that is neither pipelined nor active: they go out again on the next idle pass.
void Requeue(HttpManagerRefT* manager, ClientSlot& slot, size_t from)
{
    for (size_t i = from; i < slot.queue.size(); ++i)
    {
        Transaction& t = manager->transactions[slot.queue[i]];
        if (t.state != kPipelined && t.state != kActive)
            break;
        t.state = kQueued;
        t.keptAlive = 0;
    }
}

int32_t CustomHeaderRelay(ProtoHttpRefT*, char* header, uint32_t space, const char*, int32_t, void* user)
{
    auto* relay = static_cast<Relay*>(user);
    HttpManagerRefT* manager = relay->manager;
    Transaction* t = Current(manager, manager->clients[size_t(relay->slot)]);
    if (manager->customHeaderCb == nullptr || t == nullptr)
        return 0;
    return manager->customHeaderCb(header, space, t->user);
}

void ReceiveHeaderRelay(ProtoHttpRefT* client, const char* header, uint32_t length, void* user)
{
    auto* relay = static_cast<Relay*>(user);
    HttpManagerRefT* manager = relay->manager;
    ClientSlot& slot = manager->clients[size_t(relay->slot)];
    Transaction* t = Current(manager, slot);
    const int32_t code = ProtoHttpStatus(client, ProtoHttpSelector("code"), nullptr, 0);
    // A server that timed the request out gets it again, on the next idle pass, without the
    // caller hearing of it; one that keeps saying so is at last believed.
    const bool timedOut = t != nullptr && t->state == kActive && code == 408 && t->timeoutRetries < kTimeoutRetries;
    // Those pipelined behind a redirect go out again on their own; so do those a server dropped
    // by closing the connection, and then pipelining waits for a connection to prove itself.
    if (ProtoHttpStatus(client, ProtoHttpSelector("plst"), nullptr, 0) == 1)
    {
        manager->pipelineUnconfirmed = 0;
        Requeue(manager, slot, 1);
    }
    else if (code / 100 == 3)
        Requeue(manager, slot, 1);
    if (timedOut)
    {
        ++t->timeoutRetries;
        Requeue(manager, slot, 0);
        slot.busy = 0;
        return;
    }
    if (manager->receiveHeaderCb != nullptr && t != nullptr)
        manager->receiveHeaderCb(header, length, t->user);
}

int32_t ChooseClient(HttpManagerRefT* manager, Transaction& t)
{
    // Behind the last of a queue waiting for the same server, to leave with it; a full queue
    // is passed over for the other clients, which may still have room.
    if (manager->pipelining && t.Pipelinable())
        for (size_t i = 0; i < manager->clients.size(); ++i)
        {
            const ClientSlot& slot = manager->clients[i];
            if (slot.queue.empty() || slot.queue.size() >= kQueueLength)
                continue;
            const Transaction& last = manager->transactions[slot.queue.back()];
            if (last.state == kQueued && SameServer(last, t) && (last.keptAlive || manager->pipelineUnconfirmed))
            {
                t.keptAlive = 1;
                return int32_t(i);
            }
        }
    const char* url = t.Url();
    const uint64_t now = Tick();
    for (size_t length = 0; length <= kQueueLength; ++length)
    {
        int32_t oldest = -1;
        for (size_t i = 0; i < manager->clients.size(); ++i)
        {
            ClientSlot& slot = manager->clients[i];
            if (slot.queue.size() != length)
                continue;
            if (slot.used && ProtoHttpCheckKeepAlive(slot.client, url))
            {
                t.keptAlive = 1;
                return int32_t(i);
            }
            if (oldest < 0 || now - slot.lastUsed > now - manager->clients[size_t(oldest)].lastUsed)
                oldest = int32_t(i);
        }
        if (oldest >= 0)
            return oldest;
    }
    return -1;
}

int32_t StartOnClient(HttpManagerRefT* manager, ClientSlot& slot, Transaction& t)
{
    if (t.timeout > 0)
        ProtoHttpControl(slot.client, ProtoHttpSelector("time"), t.timeout, 0, nullptr);
    slot.busy = 1;
    slot.used = 1;
    slot.current = 0;
    const bool wasQueued = t.state == kQueued;
    int32_t result = ProtoHttpRequest(slot.client, t.Url(), t.data, t.size, t.method);
    // A pipelining client only queued the GET: it leaves now, alone.
    if (result >= 0 && manager->pipelining && t.Pipelinable())
        result = ProtoHttpGet(slot.client, nullptr, 0);
    t.state = result < 0 ? kStartFailed : kActive;
    if (wasQueued && result > 0 && t.data != nullptr)
        t.takenAtStart = result;
    return result;
}

// Sends the GETs and HEADs at the head of an idle client's queue together, up to 'maxp' of them
// for one server; false when pipelining does not apply.
bool StartPipeline(HttpManagerRefT* manager, ClientSlot& slot)
{
    Transaction& first = manager->transactions[slot.queue.front()];
    if (!manager->pipelining || !first.Pipelinable() ||
        (!manager->pipelineUnconfirmed && !ProtoHttpCheckKeepAlive(slot.client, first.Url())))
        return false;
    if (first.timeout > 0)
        ProtoHttpControl(slot.client, ProtoHttpSelector("time"), first.timeout, 0, nullptr);
    slot.busy = 1;
    slot.used = 1;
    slot.current = 0;
    if (ProtoHttpRequest(slot.client, first.Url(), nullptr, 0, first.method) < 0)
    {
        first.state = kStartFailed;
        return true;
    }
    first.state = kActive;
    int32_t issued = 1;
    for (size_t i = 1; i < slot.queue.size() && issued < manager->maxPipeline; ++i)
    {
        Transaction& next = manager->transactions[slot.queue[i]];
        if (next.state != kQueued || !next.Pipelinable() ||
            !SameServer(next, manager->transactions[slot.queue[i - 1]]))
            break;
        slot.current = i;
        if (ProtoHttpRequest(slot.client, next.Url(), nullptr, 0, next.method) < 0)
            break;
        next.state = kPipelined;
        ++issued;
    }
    slot.current = 0;
    ProtoHttpGet(slot.client, nullptr, 0);
    return true;
}

// The manager advances from the NetConn idle list, whether or not anyone reads.
void HttpManagerIdleUpdate(void* reference, uint32_t)
{
    HttpManagerUpdate(static_cast<HttpManagerRefT*>(reference));
}

void CheckComplete(HttpManagerRefT* manager, ClientSlot& slot, Transaction& t)
{
    if (t.state != kActive)
        return;
    const int32_t done = ProtoHttpStatus(slot.client, ProtoHttpSelector("done"), nullptr, 0);
    if (done < 0 && ProtoHttpStatus(slot.client, ProtoHttpSelector("plst"), nullptr, 0) == 1 &&
        ProtoHttpStatus(slot.client, ProtoHttpSelector("code"), nullptr, 0) < 0)
    {
        // The server closed the pipelined connection before this answer began: the request was
        // dropped, not refused, and goes out again with those behind it.
        manager->pipelineUnconfirmed = 0;
        Requeue(manager, slot, 0);
        slot.busy = 0;
        return;
    }
    if (done < 0 || (done == 1 && (t.method == kProtoHttpHead ||
                                   ProtoHttpStatus(slot.client, ProtoHttpSelector("body"), nullptr, 0) <= t.received)))
    {
        t.state = kComplete;
        t.finishedTick = Tick();
        // A pipelined connection that failed, or that the server ended with this answer, takes
        // the requests behind it down with it: they go out again, and pipelining waits for a
        // connection to prove itself.
        if (ProtoHttpStatus(slot.client, ProtoHttpSelector("head"), nullptr, 0) < 0 ||
            ProtoHttpStatus(slot.client, ProtoHttpSelector("plst"), nullptr, 0) == 1)
        {
            manager->pipelineUnconfirmed = 0;
            Requeue(manager, slot, 1);
        }
    }
}
} // namespace

HttpManagerRefT* HttpManagerCreate(int32_t bufferSize, int32_t clientCount)
{
    if (clientCount > kMaxClients)
        clientCount = kMaxClients;
    auto* manager = new HttpManagerRefT;
    manager->relays.resize(size_t(clientCount > 0 ? clientCount : 0));
    manager->clients.resize(manager->relays.size());
    for (size_t i = 0; i < manager->relays.size(); ++i)
    {
        ClientSlot& slot = manager->clients[i];
        slot.client = ProtoHttpCreate(bufferSize);
        if (slot.client == nullptr)
        {
            HttpManagerDestroy(manager);
            return nullptr;
        }
        ProtoHttpControl(slot.client, ProtoHttpSelector("keep"), 1, 0, nullptr);
        ProtoHttpControl(slot.client, ProtoHttpSelector("pipe"), manager->pipelining, 0, nullptr);
        manager->relays[i] = Relay{manager, int32_t(i)};
        ProtoHttpCallback(slot.client, CustomHeaderRelay, ReceiveHeaderRelay, &manager->relays[i]);
        slot.lastUsed = Tick();
    }
    if (NetConnIdleAdd(HttpManagerIdleUpdate, manager) != 0)
    {
        HttpManagerDestroy(manager);
        return nullptr;
    }
    return manager;
}

void HttpManagerDestroy(HttpManagerRefT* ref)
{
    if (ref == nullptr)
        return;
    NetConnIdleDel(HttpManagerIdleUpdate, ref);
    for (ClientSlot& slot : ref->clients)
        ProtoHttpDestroy(slot.client);
    delete ref;
}

void HttpManagerCallback(HttpManagerRefT* ref, HttpManagerCustomHeaderCb customHeaderCb,
                         HttpManagerReceiveHeaderCb receiveHeaderCb)
{
    if (ref == nullptr)
        return;
    ref->customHeaderCb = customHeaderCb;
    ref->receiveHeaderCb = receiveHeaderCb;
}

int32_t HttpManagerAlloc(HttpManagerRefT* ref)
{
    if (ref == nullptr)
        return -1;
    for (Transaction& t : ref->transactions)
        if (t.handle == 0)
        {
            t = Transaction{};
            // Handles count up and wrap below 2^31; 0 marks a free transaction, so it is skipped.
            t.handle = ref->nextHandle;
            ref->nextHandle = ref->nextHandle == 0x7fffffff ? 1 : ref->nextHandle + 1;
            return t.handle;
        }
    return -1;
}

void HttpManagerFree(HttpManagerRefT* ref, int32_t handle)
{
    Transaction* t = ref != nullptr ? ref->Find(handle) : nullptr;
    if (t == nullptr)
        return;
    if (t->slot >= 0)
    {
        ClientSlot& slot = ref->clients[size_t(t->slot)];
        const int32_t index = ref->IndexOf(*t);
        size_t position = 0;
        while (position < slot.queue.size() && slot.queue[position] != index)
            ++position;
        if (position < slot.queue.size())
            slot.queue.erase(slot.queue.begin() + long(position));
        Transaction* next = position < slot.queue.size() ? &ref->transactions[slot.queue[position]] : nullptr;
        if (position == 0)
        {
            if (t->state == kActive)
            {
                // A transfer cut short leaves its connection unusable, and the answers pipelined
                // behind it with it: they go out again.
                ProtoHttpAbort(slot.client);
                Requeue(ref, slot, 0);
                slot.busy = 0;
            }
            else if (next == nullptr || next->state != kPipelined)
                slot.busy = 0;
            else if (t->state == kComplete)
            {
                // Its answer was read whole: the next one on the connection is this one's.
                next->state = kActive;
                ProtoHttpControl(slot.client, ProtoHttpSelector("pnxt"), 0, 0, nullptr);
            }
            else
            {
                Requeue(ref, slot, 0);
                slot.busy = 0;
            }
        }
        else if (t->state == kPipelined)
        {
            // Its answer is still to come on the connection, ahead of those behind it, which
            // would otherwise take it for theirs: they go out again.
            Requeue(ref, slot, position);
        }
    }
    *t = Transaction{};
}

int32_t HttpManagerRequest(HttpManagerRefT* ref, int32_t handle, const char* url, const char* data, int32_t size,
                           int32_t method)
{
    Transaction* t = ref != nullptr ? ref->Find(handle) : nullptr;
    if (t == nullptr || url == nullptr || t->requested)
        return -1;
    t->queuedTick = Tick();
    // Owned, the URL outlives the caller's text for every later start (a queue, a 408, a
    // dropped pipeline); with 'copy' off the caller keeps it until the handle is freed.
    t->urlOwned = ref->copyUrls;
    t->url = t->urlOwned ? url : "";
    t->given = t->urlOwned ? nullptr : url;
    t->data = data;
    t->size = size;
    t->method = method;
    t->keptAlive = 0;
    ProtoHttpUrlParse(url, t->scheme, sizeof t->scheme, t->host, sizeof t->host, &t->port, &t->secure);
    const int32_t chosen = ChooseClient(ref, *t);
    if (chosen < 0)
        return -2;
    ClientSlot& slot = ref->clients[size_t(chosen)];
    if (slot.queue.size() >= kQueueLength)
        return -3;
    t->requested = 1;
    t->slot = chosen;
    slot.queue.push_back(ref->IndexOf(*t));
    slot.lastUsed = t->queuedTick;
    // A GET or HEAD waits for the idle pass when it may be pipelined; anything waits while the
    // client is taken.
    if (slot.queue.size() > 1 || slot.busy || (ref->pipelining && t->Pipelinable()))
    {
        t->state = kQueued;
        return 0;
    }
    return StartOnClient(ref, slot, *t);
}

int32_t HttpManagerGet(HttpManagerRefT* ref, int32_t handle, const char* url, uint32_t headOnly)
{
    return HttpManagerRequest(ref, handle, url, nullptr, 0, headOnly ? kProtoHttpHead : kProtoHttpGetMethod);
}

int32_t HttpManagerPost(HttpManagerRefT* ref, int32_t handle, const char* url, const char* data, int32_t size,
                        uint32_t put)
{
    return HttpManagerRequest(ref, handle, url, data, size, put ? kProtoHttpPutMethod : kProtoHttpPostMethod);
}

int32_t HttpManagerSend(HttpManagerRefT* ref, int32_t handle, const char* data, int32_t size)
{
    Transaction* t = ref != nullptr ? ref->Find(handle) : nullptr;
    if (t == nullptr)
        return -1;
    if (t->state != kActive && t->state != kComplete)
        return 0;
    if (t->takenAtStart > 0)
    {
        const int32_t n = size < t->takenAtStart ? (size > 0 ? size : 0) : t->takenAtStart;
        t->takenAtStart -= n;
        return n;
    }
    return ProtoHttpSend(ref->clients[size_t(t->slot)].client, data, size);
}

int32_t HttpManagerRecv(HttpManagerRefT* ref, int32_t handle, char* buffer, int32_t minimum, int32_t maximum)
{
    Transaction* t = ref != nullptr ? ref->Find(handle) : nullptr;
    if (t == nullptr)
        return -1;
    if (t->state == kStartFailed)
        return -2;
    if (t->state != kActive && t->state != kComplete)
        return 0;
    ClientSlot& slot = ref->clients[size_t(t->slot)];
    const int32_t n = ProtoHttpRecv(slot.client, buffer, minimum, maximum);
    if (t->state == kQueued)
        return 0; // sent again: what came was not its answer
    if (n > 0)
        t->received += n;
    slot.lastUsed = Tick();
    CheckComplete(ref, slot, *t);
    return n;
}

int32_t HttpManagerRecvAll(HttpManagerRefT* ref, int32_t handle, char* buffer, int32_t size)
{
    Transaction* t = ref != nullptr ? ref->Find(handle) : nullptr;
    if (t == nullptr)
        return -1;
    if (t->state != kActive && t->state != kComplete)
        return 0;
    ClientSlot& slot = ref->clients[size_t(t->slot)];
    const int32_t n = ProtoHttpRecvAll(slot.client, buffer, size);
    if (t->state == kQueued)
        return 0;
    if (n >= 0)
        t->received = n;
    CheckComplete(ref, slot, *t);
    return n;
}

int32_t HttpManagerControl(HttpManagerRefT* ref, int32_t handle, uint32_t selector, int32_t value, int32_t value2,
                           const void* pointer)
{
    if (ref == nullptr)
        return -1;
    if (handle < 1)
    {
        if (selector == ProtoHttpSelector("copy"))
            ref->copyUrls = value != 0 ? 1 : 0;
        else if (selector == ProtoHttpSelector("maxp"))
            ref->maxPipeline = value;
        else if (selector == ProtoHttpSelector("pwka"))
            ref->pipelineUnconfirmed = value != 0 ? 1 : 0;
        else
        {
            if (selector == ProtoHttpSelector("pipe"))
                ref->pipelining = value != 0 ? 1 : 0;
            for (ClientSlot& slot : ref->clients)
                ProtoHttpControl(slot.client, selector, value, value2, pointer);
        }
        return 0;
    }
    Transaction* t = ref->Find(handle);
    if (t == nullptr)
        return -1;
    if (!t->requested)
    {
        if (selector == ProtoHttpSelector("cbup"))
        {
            t->user = const_cast<void*>(pointer);
            return 0;
        }
        if (selector == ProtoHttpSelector("time"))
        {
            t->timeout = value;
            return 0;
        }
        return -1;
    }
    return ProtoHttpControl(ref->clients[size_t(t->slot)].client, selector, value, value2, pointer);
}

int32_t HttpManagerStatus(HttpManagerRefT* ref, int32_t handle, uint32_t selector, void* buffer, int32_t size)
{
    Transaction* t = ref != nullptr ? ref->Find(handle) : nullptr;
    if (t == nullptr)
        return -1;
    if (t->state == kStartFailed)
        return -1;
    if (t->state != kActive && t->state != kComplete)
        return selector == ProtoHttpSelector("done") || selector == ProtoHttpSelector("data") ? 0 : -1;
    return ProtoHttpStatus(ref->clients[size_t(t->slot)].client, selector, buffer, size);
}

void HttpManagerUpdate(HttpManagerRefT* ref)
{
    if (ref == nullptr)
        return;
    for (ClientSlot& slot : ref->clients)
    {
        if (!slot.busy)
        {
            Transaction* t = Current(ref, slot);
            if (t != nullptr && t->state == kQueued && !StartPipeline(ref, slot))
                StartOnClient(ref, slot, *t);
            continue;
        }
        ProtoHttpUpdate(slot.client);
        slot.lastUsed = Tick();
        if (Transaction* t = Current(ref, slot))
            CheckComplete(ref, slot, *t);
    }
}

void HttpManagerSetBaseUrl(HttpManagerRefT* ref, int32_t handle, const char* url)
{
    Transaction* t = ref != nullptr ? ref->Find(handle) : nullptr;
    if (t != nullptr && t->slot >= 0)
        ProtoHttpSetBaseUrl(ref->clients[size_t(t->slot)].client, url);
}
