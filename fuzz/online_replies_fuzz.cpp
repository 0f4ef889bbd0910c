// What the online service sends back to the friends list, the invites, the event hub and the
// save-game block's web queries: pushed messages and friend changes with raw names, answers of
// any request with any error and result bytes, and web answers of any text and claimed length,
// mixed with the players' actions and frames (the incoming-message subscription is answered,
// as the network module does, with the address of a received record of fuzzed bytes). Whatever arrives, every list stays within its
// room, every kept name is terminated within its 20 bytes, the states stay within their ranges
// and a web answer is terminated inside its buffer.
#include "fuzz/fuzz_harness.h"
#include "app/modules/module_directory.h"
#include "core/memory/memory_heap.h"
#include "gamelogic/save_game_online.h"
#include "network/friends_list.h"
#include "network/network_module.h"
#include "network/network_request_pool.h"

#include <cstring>
#include <memory>
#include <vector>
#include "network/online_state_seam.h"

namespace
{
struct World
{
    std::unique_ptr<NetworkModule> module = MakeNetworkModuleWithChannels();
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    NetworkModuleState state{module.get()};
    std::unique_ptr<SaveGameOnline> online = std::make_unique<SaveGameOnline>();
    // The memory outlives the heap made over it.
    std::vector<uint8_t> heapMemory = std::vector<uint8_t>(256 * 1024);
    MemoryHeap heap;
    World()
    {
        input->Construct();
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkHandle, &state);
        GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, input.get());
        OnlineStateSeam::SetServiceUrl(*module, "friend_upload", "https://stats.example/f");
        OnlineStateSeam::SetServiceUrl(*module, "view_model", "https://stats.example/q");
        heap.Init(heapMemory.data(), uint32_t(heapMemory.size()));
        online->Construct(nullptr, nullptr);
    }
};

// Copies up to size bytes off the input, zeros after its end.
void Fill(dovfuzz::Input& in, void* out, size_t size)
{
    size_t taken = 0;
    const uint8_t* bytes = in.Take(size, &taken);
    std::memset(out, 0, size);
    if (bytes != nullptr && taken > 0)
        std::memcpy(out, bytes, taken);
}

bool Terminated(const char* name)
{
    return std::memchr(name, 0, kPersonaNameBytes) != nullptr;
}

void Check(const FriendsListPC& f, const GameInviteManager& g)
{
    DOV_FUZZ_CHECK(f.cache.nameCount <= FriendsListCache::kNames);
    DOV_FUZZ_CHECK(f.cache.pendingCount <= FriendsListCache::kPending);
    DOV_FUZZ_CHECK(f.cache.syncState <= 8);
    DOV_FUZZ_CHECK(f.fetchState <= 4);
    DOV_FUZZ_CHECK(f.friendRequestCount <= FriendsListPC::kRequests);
    DOV_FUZZ_CHECK(g.inviteCount <= GameInviteManager::kInvites);
    for (uint32_t i = 0; i < f.cache.nameCount; ++i)
        DOV_FUZZ_CHECK(Terminated(f.cache.names[i]));
    for (uint32_t i = 0; i < f.cache.pendingCount; ++i)
        DOV_FUZZ_CHECK(Terminated(f.cache.pending[i].name));
    for (uint32_t i = 0; i < f.friendRequestCount; ++i)
        DOV_FUZZ_CHECK(Terminated(f.friendRequests[i].senderName));
    for (uint32_t i = 0; i < g.inviteCount; ++i)
        DOV_FUZZ_CHECK(Terminated(g.invites[i].senderName));
    for (uint32_t a = 0; a < kFriendActionCount; ++a)
        DOV_FUZZ_CHECK(f.actionResult[a] >= -1 && f.actionResult[a] <= kFriendActionServerFailed);
}

void Run(const uint8_t* data, size_t size)
{
    static World world;
    dovfuzz::Input in(data, size);
    NetworkModule& m = *world.module;
    m.GetResultList().list.Reset();
    m.GetEventList().list.Reset();
    static SeamFriendList seamFriends(m);
    seamFriends.Absent();
    OnlineStateSeam::SetConnectionState(m, ConnectionService::kLoggedInState);
    OnlineStateSeam::Login(m).loggedIn = 1;
    world.input->requests.list.Reset();
    FriendsListPC friends;
    GameInviteManager invites;
    OnlineEventHub hub;
    friends.Construct(&world);
    invites.Construct();
    hub.Construct(&world);
    hub.AddListener(&friends);
    hub.AddListener(&invites);
    WebQuery query;
    std::vector<uint32_t> ids;
    UserMessageRecord message{};
    uint8_t raw[24];
    for (int steps = 0; in.Remaining() > 0 && steps < 400; ++steps)
    {
        switch (in.Below(9))
        {
        case 0:
            Fill(in, &message, sizeof message);
            hub.DeliverMessage(world.state, message);
            break;
        case 1:
        case 2:
            Fill(in, raw, sizeof raw);
            if (in.Bool())
                hub.DeliverFriendAdded(reinterpret_cast<const char*>(raw));
            else
                hub.DeliverFriendRemoved(reinterpret_cast<const char*>(raw));
            break;
        case 3:
        {
            const uint32_t error = in.Below(9);
            Fill(in, raw, sizeof raw);
            if (!ids.empty())
            {
                const uint32_t at = in.Below(uint32_t(ids.size()));
                // The incoming-message subscription and the fetch hear message records, whose
                // bytes are the service's, before their result.
                if (ids[at] == hub.subscriptions[0].requestId || ids[at] == friends.fetchRequest.request.requestId)
                {
                    FetchedUserMessage record{};
                    Fill(in, &record, sizeof record);
                    OnlineStateSeam::PostEvent(m, ids[at], &record, sizeof record);
                }
                OnlineStateSeam::PostResult(m, ids[at], error, raw, sizeof raw);
                ids.erase(ids.begin() + at);
            }
            break;
        }
        case 4:
            hub.Update(world.state);
            friends.Update(world.state);
            invites.Update();
            world.online->Update(0.016f);
            break;
        case 5:
        {
            char name[kPersonaNameBytes];
            Fill(in, name, sizeof name);
            const uint64_t user = in.U64() % 8;
            switch (in.Below(7))
            {
            case 0: friends.SendFriendRequest(world.state, name); break;
            case 1: friends.DecideFriendRequest(world.state, user, in.Bool()); break;
            case 2: friends.RemoveFriend(world.state, user); break;
            case 3: friends.LookupUser(name); break;
            case 4: invites.SendInvite(world.state, user); break;
            case 5: invites.DecideInvite(user, in.Bool()); break;
            default: friends.MarkSeen(user); invites.MarkSeen(user); break;
            }
            break;
        }
        case 6:
        {
            // A web answer: the text into the buffer, any claimed length.
            const uint32_t claimed = in.U32();
            const std::string text = in.Text();
            std::memcpy(world.online->answer, text.data(), text.size());
            if (query.status != WebQuery::kSent)
            {
                query.Init(6, &world.heap);
                query.AddParameter("q", text.c_str());
                world.online->SubmitWebQuery(query);
            }
            else if (world.online->webRequest.state == NetworkRequest::kPending)
            {
                uint32_t words[6] = {0, 0, 0, claimed, 0, 0};
                OnlineStateSeam::PostResult(m, world.online->webRequest.requestId, in.Below(9), words, sizeof words);
            }
            break;
        }
        case 7:
        {
            const uint32_t n = in.Below(100 + 1);
            seamFriends.Absent();
            const bool present = in.Bool();
            if (present)
                seamFriends.Present();
            for (uint32_t i = 0; i < n && in.Remaining() > 0; ++i)
            {
                char name[kPersonaNameBytes];
                Fill(in, name, sizeof name);
                const uint64_t userId = in.U8() % 8;
                if (present)
                    seamFriends.Add(userId, name);
            }
            break;
        }
        default:
            OnlineStateSeam::Login(m).loggedIn = in.Bool() ? 1 : 0;
            OnlineStateSeam::SetConnectionState(m, in.Bool()   ? ConnectionService::kLoggedInState
                                                   : in.Bool() ? ConnectionService::kConnectedState
                                                               : 0);
            break;
        }
        // The frame's posted requests wait for answers by id.
        for (int32_t i = 0; i < world.input->requests.GetCount(); ++i)
        {
            uint32_t id = 0;
            std::memcpy(&id, static_cast<const uint8_t*>(world.input->requests.GetEntry(i).data) + 8, 4);
            if (ids.size() < 64)
                ids.push_back(id);
        }
        world.input->requests.list.Reset();
        // A frame's results live until the next early update.
        m.GetResultList().list.Reset();
        m.GetEventList().list.Reset();
        Check(friends, invites);
        DOV_FUZZ_CHECK(query.status <= WebQuery::kIdle);
        DOV_FUZZ_CHECK(query.status != WebQuery::kAnswered || query.answer != nullptr);
    }
    query.Release();
    hub.Release();
    invites.Release();
    friends.Release();
}

std::vector<std::string> Seeds()
{
    std::string a;
    // Ten invites then a friend list, a frame, answers and actions.
    for (int i = 0; i < 11; ++i)
    {
        dovfuzz::PutU32(a, 0);
        UserMessageRecord m{};
        m.tag = 1;
        m.senderId = uint32_t(i + 1);
        std::snprintf(m.senderName, sizeof m.senderName, "Sender%d", i);
        a.append(reinterpret_cast<const char*>(&m), sizeof m);
    }
    dovfuzz::PutU32(a, 7);
    dovfuzz::PutU32(a, 3);
    a += std::string(1, '\x01');
    for (int i = 0; i < 3; ++i)
    {
        a += "Friend" + std::string(14, char('a' + i));
        dovfuzz::PutU8(a, uint8_t(i + 1));
    }
    for (int i = 0; i < 6; ++i)
        dovfuzz::PutU32(a, 4);
    dovfuzz::PutU32(a, 6);
    dovfuzz::PutU32(a, 0);
    dovfuzz::PutU32(a, 0);
    dovfuzz::PutU32(a, 6);
    dovfuzz::PutU32(a, 0xFFFFFFFFu);
    dovfuzz::PutU32(a, 6);
    a += "[1, 2]";
    dovfuzz::PutU32(a, 4);
    std::string b;
    dovfuzz::PutU32(b, 5);
    b += std::string(20, 'x');
    dovfuzz::PutU64(b, 3);
    dovfuzz::PutU32(b, 0);
    dovfuzz::PutU32(b, 3);
    dovfuzz::PutU32(b, 0);
    b += std::string(24, '\xff');
    dovfuzz::PutU32(b, 4);
    return {a, b};
}
} // namespace

DOV_FUZZ_HARNESS(online_replies, Run, Seeds)
