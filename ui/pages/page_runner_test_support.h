#pragma once
// What the page runner's tests share: a heap over ordinary memory, a binding manager over it, and
// a stand-in for the network module that answers the HTTP size queries and GETs posted into its
// input the way the module will: the body written into the request's answer buffer and the byte
// count (or the content size) in the result's fourth word.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/module_directory.h"
#include "core/memory/memory_heap.h"
#include "network/network_module.h"
#include "network/network_request_pool.h"
#include "resource/binding/binding_manager.h"
#include "network/online_state_seam.h"

namespace page_test
{
class TestHeap
{
public:
    explicit TestHeap(uint32_t bytes = 4u << 20) : m_storage(new uint8_t[bytes + 64])
    {
        auto* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m_storage.get()) + 63) & ~uintptr_t(63));
        heap.Init(base, bytes);
    }
    ~TestHeap() { heap.Shutdown(); }
    MemoryHeap heap;

private:
    std::unique_ptr<uint8_t[]> m_storage;
};

struct Bindings
{
    TestHeap heap{1u << 20};
    DovBinding::BindingManager manager{"Test", &heap.heap};
};

class FakeNetwork
{
public:
    struct Answer
    {
        uint32_t error = 0;
        std::string body;
        // For a size query: the size reported; for a GET: the received count, when not the body's.
        int64_t reported = -1;
    };
    struct Seen
    {
        uint32_t kind;
        std::string url;
        uint32_t capacity;
        uint32_t requestId;
    };
    static constexpr const char* kServiceUrl = "https://svc.dovgame.test/rivalry/manifest";

    FakeNetwork() : state(&module)
    {
        ModuleDirectory& d = GetModuleDirectory();
        m_saved[0] = d.GetInboxSlot(InboxSlot::NetworkHandle);
        m_saved[1] = d.GetInboxSlot(InboxSlot::NetworkInput);
        input.Construct();
        d.SetInboxSlot(InboxSlot::NetworkHandle, &state);
        d.SetInboxSlot(InboxSlot::NetworkInput, &input);
        OnlineStateSeam::SetConnectionState(module, ConnectionService::kLoggedInState);
        OnlineStateSeam::Login(module).loggedIn = 1;
        OnlineStateSeam::SetServiceUrl(module, "server_manifest", kServiceUrl);
    }
    ~FakeNetwork()
    {
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, m_saved[0]);
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, m_saved[1]);
    }
    FakeNetwork(const FakeNetwork&) = delete;
    FakeNetwork& operator=(const FakeNetwork&) = delete;

    void SetOnline(bool on)
    {
        OnlineStateSeam::SetConnectionState(module, on ? ConnectionService::kLoggedInState : 0);
        OnlineStateSeam::Login(module).loggedIn = on ? 1 : 0;
    }
    // Answers every request waiting in the input, then empties it.
    void Serve()
    {
        // The module's early update: last frame's results and events go.
        module.GetResultList().list.Reset();
        module.GetEventList().list.Reset();
        RecordList& list = input.requests.list;
        for (int32_t i = 0; i < list.count; ++i)
        {
            const uint8_t* record = static_cast<const uint8_t*>(list.entries[i].data);
            NetworkRequestHead head;
            std::memcpy(&head, record, sizeof head);
            const char* url = reinterpret_cast<const char*>(record + 12);
            uint32_t capacity = 0;
            void* destination = nullptr;
            if (head.kind == kHttpDownloadRequest)
            {
                HttpDownloadRequest get;
                std::memcpy(&get, record, sizeof get);
                destination = get.destination;
                capacity = get.capacity;
            }
            seen.push_back({head.kind, std::string(url, strnlen(url, kRequestUrlCapacity)), capacity, head.requestId});
            Answer a = answer ? answer(head.kind, seen.back().url) : Answer{};
            uint32_t count = 0;
            if (head.kind == kHttpDownloadRequest && a.error == 0)
            {
                count = uint32_t(a.body.size() < capacity ? a.body.size() : capacity);
                if (destination != nullptr)
                    std::memcpy(destination, a.body.data(), count);
            }
            else if (head.kind == kHttpSizeQueryRequest)
                count = uint32_t(a.body.size());
            if (a.reported >= 0)
                count = uint32_t(a.reported);
            uint8_t result[24] = {};
            std::memcpy(result + 12, &count, 4);
            OnlineStateSeam::PostResult(module, head.requestId, a.error, result, sizeof result);
        }
        list.Reset();
    }
    uint32_t Pending() const { return uint32_t(input.requests.list.count); }

    NetworkModule module;
    NetworkModuleState state;
    NetworkModuleInput input;
    std::function<Answer(uint32_t kind, const std::string& url)> answer;
    std::vector<Seen> seen;

private:
    void* m_saved[2] = {};
};

// What a command writes to its standard output; empty when it cannot be run.
inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char chunk[512];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

// The text Python's json module writes for the expression (a Python literal); empty when the
// interpreter cannot be run.
inline std::string PythonJson(const std::string& expression)
{
    return CommandOutput("python3 -c 'import json,sys; sys.stdout.write(json.dumps(" + expression + "))'");
}
} // namespace page_test
