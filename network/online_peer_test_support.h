#pragma once
// For tests: a network module and its input published in the module directory, and what stands
// for the online service: it takes the frame's posted requests (kind, id, a copy of the bytes)
// and answers them by id, writing any reply text into the buffer a web request names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/modules/module_directory.h"
#include "network/network_request_pool.h"
#include "network/network_module.h"
#include "network/online_state_seam.h"
#include "network/online_state_seam.h"

namespace online_test
{
// A Latin-1 text as the 16-bit units of a request's text field, zero to its end.
template <size_t N> void Widen(char16_t (&out)[N], const char* text)
{
    size_t i = 0;
    for (; i + 1 < N && text[i] != 0; ++i)
        out[i] = char16_t(static_cast<unsigned char>(text[i]));
    for (; i < N; ++i)
        out[i] = 0;
}

struct PostedRequest
{
    uint32_t kind = 0;
    uint32_t id = 0;
    std::vector<uint8_t> bytes;

    template <class T> const T& As() const
    {
        EXPECT_GE(bytes.size(), sizeof(T));
        return *reinterpret_cast<const T*>(bytes.data());
    }
};

class PublishedNetwork
{
public:
    PublishedNetwork()
    {
        input.Construct();
        ModuleDirectory& d = GetModuleDirectory();
        m_saved[0] = d.GetInboxSlot(InboxSlot::NetworkHandle);
        m_saved[1] = d.GetInboxSlot(InboxSlot::NetworkInput);
        d.SetInboxSlot(InboxSlot::NetworkHandle, &state);
        d.SetInboxSlot(InboxSlot::NetworkInput, &input);
        NetworkRequestPool::Instance().Clear();
    }
    ~PublishedNetwork()
    {
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, m_saved[0]);
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, m_saved[1]);
        NetworkRequestPool::Instance().Clear();
    }
    PublishedNetwork(const PublishedNetwork&) = delete;
    PublishedNetwork& operator=(const PublishedNetwork&) = delete;

    void LogIn(const char* sessionKey = "k3y+/=&?") { OnlineStateSeam::LogIn(module, sessionKey); }
    void LogOut() { OnlineStateSeam::Login(module).loggedIn = 0; }

    // Moves this frame's posted requests out of the input.
    std::vector<PostedRequest> Take()
    {
        std::vector<PostedRequest> out;
        for (int32_t i = 0; i < input.requests.GetCount(); ++i)
        {
            const RecordEntry& e = input.requests.GetEntry(i);
            PostedRequest p;
            p.kind = input.requests.GetTag(i);
            const auto* b = static_cast<const uint8_t*>(e.data);
            p.bytes.assign(b, b + e.size);
            std::memcpy(&p.id, b + 8, 4);
            out.push_back(std::move(p));
        }
        input.requests.list.Reset();
        return out;
    }
    // The one request posted this frame (a failure when there is not exactly one).
    PostedRequest TakeOne()
    {
        std::vector<PostedRequest> all = Take();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? PostedRequest{} : all.front();
    }
    void Answer(const PostedRequest& request, uint32_t error, const void* result = nullptr, uint32_t bytes = 0)
    {
        ASSERT_TRUE(OnlineStateSeam::PostResult(module, request.id, error, result, bytes));
    }

    NetworkModule module;
    NetworkModuleInput input;
    NetworkModuleState state{&module};

private:
    void* m_saved[2] = {};
};
} // namespace online_test
