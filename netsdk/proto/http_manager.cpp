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
    std::string url;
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
};

struct ClientSlot
{
    ProtoHttpRefT* client = nullptr;
    std::vector<int32_t> queue; // transaction indexes in order
    uint64_t lastUsed = 0;
    uint8_t busy = 0;
    uint8_t used = 0;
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
// The transaction the slot's client works for: the first of its queue.
Transaction* Current(HttpManagerRefT* manager, ClientSlot& slot)
{
    return slot.queue.empty() ? nullptr : &manager->transactions[slot.queue.front()];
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
    // A server that timed the request out gets it again, on the next idle pass, without the
    // caller hearing of it; one that keeps saying so is at last believed.
    if (t != nullptr && t->state == kActive && ProtoHttpStatus(client, ProtoHttpSelector("code"), nullptr, 0) == 408 &&
        t->timeoutRetries < kTimeoutRetries)
    {
        ++t->timeoutRetries;
        t->state = kQueued;
        slot.busy = 0;
        return;
    }
    if (manager->receiveHeaderCb != nullptr && t != nullptr)
        manager->receiveHeaderCb(header, length, t->user);
}

int32_t ChooseClient(HttpManagerRefT* manager, const char* url)
{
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
                return int32_t(i);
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
    const bool wasQueued = t.state == kQueued;
    const int32_t result = ProtoHttpRequest(slot.client, t.url.c_str(), t.data, t.size, t.method);
    t.state = result < 0 ? kStartFailed : kActive;
    if (wasQueued && result > 0 && t.data != nullptr)
        t.takenAtStart = result;
    (void)manager;
    return result;
}

// The manager advances from the NetConn idle list, whether or not anyone reads.
void IdleUpdate(void* reference, uint32_t)
{
    HttpManagerUpdate(static_cast<HttpManagerRefT*>(reference));
}

void CheckComplete(ClientSlot& slot, Transaction& t)
{
    if (t.state != kActive)
        return;
    const int32_t done = ProtoHttpStatus(slot.client, ProtoHttpSelector("done"), nullptr, 0);
    if (done < 0 || (done == 1 && ProtoHttpStatus(slot.client, ProtoHttpSelector("body"), nullptr, 0) <= t.received))
        t.state = kComplete;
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
        manager->relays[i] = Relay{manager, int32_t(i)};
        ProtoHttpCallback(slot.client, CustomHeaderRelay, ReceiveHeaderRelay, &manager->relays[i]);
        slot.lastUsed = Tick();
    }
    if (NetConnIdleAdd(IdleUpdate, manager) != 0)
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
    NetConnIdleDel(IdleUpdate, ref);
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
        const bool current = !slot.queue.empty() && slot.queue.front() == index;
        for (size_t i = 0; i < slot.queue.size(); ++i)
            if (slot.queue[i] == index)
            {
                slot.queue.erase(slot.queue.begin() + long(i));
                break;
            }
        if (current)
        {
            // A transfer cut short leaves its connection unusable.
            if (t->state == kActive)
                ProtoHttpAbort(slot.client);
            slot.busy = 0;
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
    t->url = url;
    t->data = data;
    t->size = size;
    t->method = method;
    const int32_t chosen = ChooseClient(ref, url);
    if (chosen < 0)
        return -2;
    ClientSlot& slot = ref->clients[size_t(chosen)];
    if (slot.queue.size() >= kQueueLength)
        return -3;
    t->requested = 1;
    t->slot = chosen;
    slot.queue.push_back(ref->IndexOf(*t));
    slot.lastUsed = Tick();
    if (slot.queue.size() > 1 || slot.busy)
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
    CheckComplete(slot, *t);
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
    CheckComplete(slot, *t);
    return n;
}

int32_t HttpManagerControl(HttpManagerRefT* ref, int32_t handle, uint32_t selector, int32_t value, int32_t value2,
                           const void* pointer)
{
    if (ref == nullptr)
        return -1;
    if (handle < 1)
    {
        for (ClientSlot& slot : ref->clients)
            ProtoHttpControl(slot.client, selector, value, value2, pointer);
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
            if (t != nullptr && t->state == kQueued)
                StartOnClient(ref, slot, *t);
            continue;
        }
        ProtoHttpUpdate(slot.client);
        slot.lastUsed = Tick();
        if (Transaction* t = Current(ref, slot))
            CheckComplete(slot, *t);
    }
}

void HttpManagerSetBaseUrl(HttpManagerRefT* ref, int32_t handle, const char* url)
{
    Transaction* t = ref != nullptr ? ref->Find(handle) : nullptr;
    if (t != nullptr && t->slot >= 0)
        ProtoHttpSetBaseUrl(ref->clients[size_t(t->slot)].client, url);
}
