/*
 * Drives connection managers through their public calls and checks what comes back: setting
 * values, list entries, callback events and the address texts handed to the link layer. Each test
 * first holds a SocketLayerScope, so the socket layer outlives the managers made inside it. Those
 * that go in game follow one order: settings, ConnApiOnline, ConnApiConnect with a client list,
 * ConnApiUpdate in steps, ConnApiDestroy. A client finds its own entry by the name given to
 * ConnApiOnline, so that name has to occur in the list. Tests of exact time-outs hold the clock
 * with ManualNetTick, while the others sleep in loops with a fixed number of rounds, so a link
 * that never comes up fails an expectation instead of hanging.
 */
#include "netsdk/game/conn_api.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/game/comm_udp.h"
#include "netsdk/game/net_game_link.h"
#include "netsdk/game/proto_tunnel.h"
#include "netsdk/game/transport_peer.h"
#include "netsdk/proto/local_http_server.h"
#include "netsdk/voip/voip.h"
#include "netsdk/voip/voip_group.h"
#include "platform/clock.h"

namespace
{
// The one address goes into both the external and the internal field, and a test that needs them
// to differ changes the entry afterwards. A port of 0 leaves the choice to the manager. Client id
// and unique name stay empty too, so the manager derives them from the name and the addresses.
ConnApiClientInfo Client(const char* name, uint32_t address = 0x7F000001, uint16_t gamePort = 0,
                          uint16_t localGamePort = 0)
{
    // Zeroing the struct also ends the name: strncpy below copies at most 31 characters and writes
    // no terminator of its own when the name is that long.
    ConnApiClientInfo info{};
    info.externalAddress = address;
    info.internalAddress = address;
    info.gamePort = gamePort;
    info.localGamePort = localGamePort;
    std::strncpy(info.name, name, sizeof info.name - 1);
    return info;
}

// Passed to ConnApiCreate as the user data. The manager calls back through that raw pointer, so a
// Recorder is declared before its manager and has to live until ConnApiDestroy has returned.
struct Recorder
{
    std::vector<ConnApiEvent> events;
    // Static, so that it fits the plain function pointer ConnApiCallbackT. The event is stored by
    // value, which keeps the record independent of how long the manager's own event lives.
    static void Record(ConnApiRefT*, const ConnApiEvent* event, void* data)
    {
        static_cast<Recorder*>(data)->events.push_back(*event);
    }
    // All four values have to match within one event. Neither the order of events nor how often
    // one came is checked, so a test that depends on sequence has to look through the vector
    // itself.
    bool Saw(int32_t index, int32_t type, int32_t from, int32_t to) const
    {
        for (const ConnApiEvent& e : events)
            if (e.clientIndex == index && e.type == type && e.oldStatus == from && e.newStatus == to)
                return true;
        return false;
    }
};

// A manager on its own: no voice, no demangler unless a test asks, updated by hand.
ConnApiRefT* Make(int32_t gamePort, int32_t maxClients, Recorder* recorder)
{
    // Without a recorder both the callback and its user data are null, which suits tests that only
    // read the entries. Demangling is still on when this returns: a test that wants a timed-out
    // attempt to end at once has to clear "mngl" itself.
    ConnApiRefT* ref = ConnApiCreate(gamePort, maxClients, recorder != nullptr ? Recorder::Record : nullptr,
                                     recorder, CommUDPConstruct);
    ConnApiControl(ref, NetSelector("auto"), 0, 0, nullptr);
    ConnApiControl(ref, NetSelector("vset"), 0, 0, nullptr);
    ConnApiControl(ref, NetSelector("upnp"), 0, 0, nullptr);
    return ref;
}

// Every address text a link was started on, with whether it listens.
std::vector<std::string> g_linkStarts;
// The replaced functions are kept in globals because the wrappers are lambdas turned into plain
// function pointers, which cannot capture anything. They are written again whenever a link is
// constructed.
int32_t (*g_realListen)(CommRef*, const char*) = nullptr;
int32_t (*g_realConnect)(CommRef*, const char*) = nullptr;
// Holds the sizes of the latest link only, whereas g_linkStarts grows with each start and has to
// be cleared by the test that reads it.
std::vector<int32_t> g_linkSizes;
// Has the same signature as CommUDPConstruct and so can be given to ConnApiCreate in its place. It
// builds a real UDP link and swaps two of its functions for wrappers that note the address and
// then call the real ones, so links still start as usual. The real pointers have to be saved
// before the swap; saved after it, a wrapper would call itself without end.
CommRef* AddressRecordingConstruct(int32_t width, int32_t input, int32_t output)
{
    g_linkSizes = {width, input, output};
    CommRef* comm = CommUDPConstruct(width, input, output);
    g_realListen = comm->Listen;
    g_realConnect = comm->Connect;
    comm->Listen = [](CommRef* ref, const char* address) {
        g_linkStarts.push_back(std::string("listen ") + address);
        return g_realListen(ref, address);
    };
    comm->Connect = [](CommRef* ref, const char* address) {
        g_linkStarts.push_back(std::string("connect ") + address);
        return g_realConnect(ref, address);
    };
    return comm;
}

// Fetches the list anew on each call and does not check the index, which has to lie below the
// maximum given at creation. A slot that is not in use can be read as well, which is how tests see
// that an entry has gone.
const ConnApiClient& Entry(ConnApiRefT* ref, int32_t index)
{
    return ConnApiGetClientList(ref).clients[index];
}
} // namespace

// Works on a manager that never goes online. Several settings read -1 at this point because
// nothing stands behind them yet: no own entry for "self", no game server for "gsmd", no tunnel
// for "tprt".
TEST(ConnApi, DefaultsAndRefusedSettings)
{
    SocketLayerScope layer;
    ConnApiRefT* ref = ConnApiCreate(1899, 9, nullptr, nullptr, CommUDPConstruct);
    ASSERT_NE(ref, nullptr);
    struct Row
    {
        const char* selector;
        int32_t value;
    };
    const Row rows[] = {{"vprt", 6000}, {"type", 3},  {"nmsk", -1},    {"lbuf", 1024}, {"mngl", 1}, {"tunl", 0},
                        {"peer", 0},    {"self", -1}, {"dtim", 15000}, {"gprt", 1899}, {"ingm", 0}, {"gsmd", -1},
                        {"tprt", -1},   {"mplr", 0},  {"minp", 0}};
    for (const Row& row : rows)
    {
        // The table holds plain pointers, which have lost the length of their literal. Copying
        // four letters and the terminator gives NetSelector a five-byte array, the same shape as a
        // literal such as "vprt" passed directly.
        char text[5];
        std::memcpy(text, row.selector, 5);
        EXPECT_EQ(ConnApiStatus(ref, NetSelector(text), nullptr, 0), row.value) << row.selector;
    }
    // 4321 differs from each default checked above, so a setting that was accepted but not stored
    // would show. Even "type" gives it back whole, with no masking to the known link types.
    for (const char* selector : {"vprt", "gprt", "lbuf", "dtim", "type", "nmsk"})
    {
        char text[5];
        std::memcpy(text, selector, 5);
        EXPECT_EQ(ConnApiControl(ref, NetSelector(text), 4321, 0, nullptr), 0) << selector;
        EXPECT_EQ(ConnApiStatus(ref, NetSelector(text), nullptr, 0), 4321) << selector;
    }
    // The session text is empty, and asking without a buffer is harmless.
    char session[8] = "x";
    EXPECT_EQ(ConnApiStatus(ref, NetSelector("sess"), session, sizeof session), 0);
    EXPECT_STREQ(session, "");
    EXPECT_EQ(ConnApiStatus(ref, NetSelector("sess"), nullptr, 8), 0);
    // The lower bound is inclusive: 9999 is refused and 10000 is taken.
    EXPECT_EQ(ConnApiControl(ref, NetSelector("ctim"), 9999, 0, nullptr), -1);
    EXPECT_EQ(ConnApiControl(ref, NetSelector("ctim"), 10000, 0, nullptr), 0);
    EXPECT_EQ(ConnApiControl(ref, NetSelector("what"), 0, 0, nullptr), -1);
    EXPECT_EQ(ConnApiStatus(ref, NetSelector("what"), nullptr, 0), -1);
    EXPECT_EQ(ConnApiControl(ref, NetSelector("tctl"), 0, 0, nullptr), -1);
    EXPECT_EQ(ConnApiControl(ref, NetSelector("voip"), 0, 0, nullptr), -1);
    // A voice setting with a low byte of 0 leaves game links only.
    EXPECT_EQ(ConnApiControl(ref, NetSelector("vset"), 0x100, 0, nullptr), 0);
    // 0x100 is not zero as a whole, but its low byte is. The type was 4321 after the loop above
    // and now reads 1, which is kConnApiLinkGame alone.
    EXPECT_EQ(ConnApiStatus(ref, NetSelector("type"), nullptr, 0), 1);
    EXPECT_EQ(ConnApiControl(ref, NetSelector("gsv2"), 0, 1, nullptr), 0);
    EXPECT_EQ(ConnApiStatus(ref, NetSelector("gsmd"), nullptr, 0), 0);
    // The voice group's own settings go through as they are.
    VoipGroupT* group = nullptr;
    // With "voig" the value is itself a selector for the voice group and value2 becomes that
    // selector's value. "getr" hands the group out through the pointer, so its fields can be read
    // directly below.
    EXPECT_EQ(ConnApiControl(ref, NetSelector("voig"), int32_t(NetSelector("getr")), 0, &group), 0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->tunnelMode, 0);
    ConnApiControl(ref, NetSelector("voig"), int32_t(NetSelector("tunl")), 1, nullptr);
    EXPECT_EQ(group->tunnelMode, 1);
    // The manager's own "tunl" switch reaches the group too: it takes back the tunnel mode of 1
    // that was just set on the group directly.
    ConnApiControl(ref, NetSelector("tunl"), 0, 0, nullptr);
    EXPECT_EQ(group->tunnelMode, 0);
    void* pointer = nullptr;
    // The buffer has to hold a whole pointer. With 8-byte pointers a size of 4 is refused, and
    // nothing shorter than the pointer is written.
    EXPECT_EQ(ConnApiStatus(ref, NetSelector("cbup"), &pointer, 4), -1);
    EXPECT_EQ(ConnApiStatus(ref, NetSelector("cbup"), &pointer, int32_t(sizeof pointer)), 0);
    ConnApiDestroy(ref);
}

// Every setting answers 0 when taken and -1 when refused, and what it sets reads back; the
// per-entry link setting takes the first and the last entry, the game server's name, and nothing
// outside the list.
TEST(ConnApi, EverySettingAnswersAndTheEntrySettingTakesItsFirstAndLastIndex)
{
    SocketLayerScope layer;
    ConnApiRefT* ref = ConnApiCreate(1899, 9, nullptr, nullptr, CommUDPConstruct);
    ASSERT_NE(ref, nullptr);
    auto control = [ref](const char* selector, int32_t value, int32_t value2 = 0, void* pointer = nullptr) {
        char text[5];
        std::memcpy(text, selector, 5);
        return ConnApiControl(ref, NetSelector(text), value, value2, pointer);
    };
    auto status = [ref](const char* selector) {
        char text[5];
        std::memcpy(text, selector, 5);
        return ConnApiStatus(ref, NetSelector(text), nullptr, 0);
    };
    // Only the address of this variable matters: it serves as a user data pointer that can be
    // recognised when it is read back.
    int32_t marker = 0;
    struct Row
    {
        const char* selector;
        int32_t value;
        int32_t value2;
        void* pointer;
        int32_t answer;
    };
    const Row rows[] = {
        {"auto", 0, 0, nullptr, 0},       {"cbfp", 0, 0, nullptr, 0},
        {"cbup", 0, 0, &marker, 0},       {"ctim", 10000, 0, nullptr, 0},
        {"ctim", 9999, 0, nullptr, -1},   {"dist", 0, 0, nullptr, 0},
        {"dist", 8, 0, nullptr, 0},       {"dist", 9, 0, nullptr, -1},
        {"dist", -1, 0, nullptr, -1},     {"dist", int32_t(NetSelector("gsrv")), 0, nullptr, 0},
        {"dsrv", 0, 0, nullptr, 0},       {"dtim", 100, 0, nullptr, 0},
        {"gprt", 7, 0, nullptr, 0},       {"gsid", 5, 0, nullptr, 0},
        {"gsrv", 0, 0, nullptr, 0},       {"gsv2", 3, 0, nullptr, 0},
        {"lbuf", 512, 0, nullptr, 0},     {"minp", 11, 0, nullptr, 0},
        {"mout", 22, 0, nullptr, 0},      {"mwid", 33, 0, nullptr, 0},
        {"mngl", 5, 0, nullptr, 0},       {"nmsk", 0x0F, 0, nullptr, 0},
        {"peer", 5, 0, nullptr, 0},       {"phxc", 1, 0, nullptr, 0},
        {"rcbk", 1, 0, nullptr, 0},       {"stun", 0, 0, nullptr, -1},
        {"time", 15000, 0, nullptr, 0},   {"tctl", 0, 0, nullptr, -1},
        {"tunl", -1, 0, nullptr, 0},      {"type", 3, 0, nullptr, 0},
        {"upnp", 0, 0, nullptr, 0},       {"voip", 0, 0, nullptr, -1},
        {"vprt", 6001, 0, nullptr, 0},    {"vset", 1, 0, nullptr, 0},
        {"vsrv", 0, 0, nullptr, 0},       {"what", 0, 0, nullptr, -1},
    };
    // The rows run in order on one manager, so later rows meet what earlier ones left behind. With
    // 9 entries "dist" takes 0 and 8 and refuses 9 and -1. The code "gsrv" is far outside that
    // range as a number, yet it is accepted because it names the server entry.
    for (const Row& row : rows)
        EXPECT_EQ(control(row.selector, row.value, row.value2, row.pointer), row.answer)
            << row.selector << " " << row.value;
    const struct
    {
        const char* selector;
        int32_t value;
    } readBack[] = {{"minp", 11}, {"mout", 22}, {"mwid", 33}, {"mngl", 1}, {"peer", 1}, {"lbuf", 512},
                    {"nmsk", 0x0F}, {"gprt", 7}, {"vprt", 6001}, {"dtim", 100}, {"type", 3}};
    // "mngl" and "peer" were both given 5 and read back 1, as they are kept as switches and not as
    // numbers. "type" still reads 3 although "vset" ran after it, because the low byte of that
    // value was 1 and not 0.
    for (const auto& row : readBack)
        EXPECT_EQ(status(row.selector), row.value) << row.selector;
    void* pointer = nullptr;
    ASSERT_EQ(ConnApiStatus(ref, NetSelector("cbup"), &pointer, int32_t(sizeof pointer)), 0);
    EXPECT_EQ(pointer, &marker);
    ASSERT_EQ(ConnApiStatus(ref, NetSelector("cbfp"), &pointer, int32_t(sizeof pointer)), 0);
    EXPECT_NE(pointer, nullptr) << "no callback is the empty one, never none";
    // The switches read back as 0 once cleared.
    control("mngl", 0);
    control("peer", 0);
    EXPECT_EQ(status("mngl"), 0);
    EXPECT_EQ(status("peer"), 0);
    ConnApiDestroy(ref);
}

TEST(ConnApi, OnlineStartsTheVoiceModuleItOwnsAndDestroyStopsIt)
{
    SocketLayerScope layer;
    // The voice module is one per process. If one were already running, the manager would take it
    // over and the first half of this test would exercise the wrong case.
    ASSERT_EQ(VoipGetRef(), nullptr);
    ConnApiRefT* ref = ConnApiCreate(FreeUdpPort(), 4, nullptr, nullptr, CommUDPConstruct);
    ConnApiControl(ref, NetSelector("mngl"), 0, 0, nullptr);
    ConnApiOnline(ref, "race", "alpha", nullptr);
    EXPECT_NE(VoipGetRef(), nullptr);
    // Going online must not turn demangling back on after it was cleared.
    EXPECT_EQ(ConnApiStatus(ref, NetSelector("mngl"), nullptr, 0), 0);
    ConnApiDestroy(ref);
    EXPECT_EQ(VoipGetRef(), nullptr);

    // A module the process already runs is taken and left running.
    VoipRefT* running = VoipStartup(4, 0);
    ASSERT_NE(running, nullptr);
    ref = ConnApiCreate(FreeUdpPort(), 4, nullptr, nullptr, CommUDPConstruct);
    ConnApiControl(ref, NetSelector("mngl"), 0, 0, nullptr);
    ConnApiOnline(ref, "race", "alpha", nullptr);
    ConnApiDestroy(ref);
    EXPECT_EQ(VoipGetRef(), running);
    // The test started this module, so it has to stop it. Left running, it would make VoipGetRef
    // answer non-null in whatever test follows in the same process.
    VoipShutdown(running);
}

TEST(ConnApi, TheClientListTakesSlotsAsAskedAndRefusesTheRest)
{
    SocketLayerScope layer;
    ConnApiRefT* ref = Make(FreeUdpPort(), 4, nullptr);
    ConnApiControl(ref, NetSelector("mngl"), 0, 0, nullptr);
    ConnApiOnline(ref, "race", "beta", nullptr);
    const ConnApiClientInfo bob = Client("bob");
    // Being online is not enough: until ConnApiConnect has been called, an add is refused with -1
    // whatever the index.
    EXPECT_EQ(ConnApiAddClient(ref, &bob, 1), -1);
    ConnApiClientInfo list[3] = {Client("alpha", 0x0A000001), Client(""), Client("beta", 0x0A000002)};
    list[2].description[0] = 0x5A;
    ConnApiConnect(ref, list, 3, 0, 0, 0x1234);
    // The own name "beta" stands at index 2 of the list. The entry with an empty name takes up
    // index 1 but leaves that slot free, so "mplr" reads 3, the length of the list given, while
    // the client list counts only 2 entries in use.
    EXPECT_EQ(ConnApiStatus(ref, NetSelector("self"), nullptr, 0), 2);
    EXPECT_EQ(ConnApiStatus(ref, NetSelector("ingm"), nullptr, 0), 1);
    EXPECT_EQ(ConnApiStatus(ref, NetSelector("mplr"), nullptr, 0), 3);
    EXPECT_EQ(ConnApiGetClientList(ref).count, 2);
    char host[32] = "";
    EXPECT_EQ(ConnApiStatus(ref, NetSelector("host"), host, sizeof host), 0);
    EXPECT_STREQ(host, "alpha");
    const ConnApiClient& alpha = Entry(ref, 0);
    // These values are derived because Client left them empty: the id is the hash of the name, and
    // the unique name joins the external and internal address as eight hex digits each. The voice
    // port was 0 and falls back to the manager's 6000, and -1 marks an entry without a voice
    // connection.
    EXPECT_EQ(alpha.info.clientId, NetStringHash("alpha"));
    EXPECT_STREQ(alpha.info.uniqueName, "$0a000001$0a000001");
    EXPECT_EQ(alpha.voiceConnection, -1);
    EXPECT_EQ(alpha.voicePort, 6000);
    ConnApiClient server{};
    // The server entry can be read although no game server was set. It carries the default tunnel
    // port 3658 and, unlike a listed client, gets no unique name made from its addresses.
    ASSERT_EQ(ConnApiStatus(ref, NetSelector("gsrv"), &server, sizeof server), 0);
    EXPECT_EQ(server.info.externalTunnelPort, 3658);
    EXPECT_EQ(server.info.uniqueName[0], '\0');

    // Slot 0 belongs to alpha, so it answers -3. The list has 4 slots, which makes 4 the first
    // index beyond it, and a negative index gets the same -2.
    EXPECT_EQ(ConnApiAddClient(ref, &bob, 0), -3);
    EXPECT_EQ(ConnApiAddClient(ref, &bob, 4), -2);
    EXPECT_EQ(ConnApiAddClient(ref, &bob, -1), -2);
    // The lowest free slot is taken: first 1, left open by the empty name, then 3, since 2 is the
    // own entry. After that all 4 slots are in use and the next add is refused.
    EXPECT_EQ(ConnApiAddClientFirstFree(ref, &bob), 1);
    const ConnApiClientInfo carl = Client("carl");
    EXPECT_EQ(ConnApiAddClientFirstFree(ref, &carl), 3);
    const ConnApiClientInfo dora = Client("dora");
    EXPECT_EQ(ConnApiAddClientFirstFree(ref, &dora), -2);
    ConnApiClient found{};
    EXPECT_TRUE(ConnApiFindClient(ref, "carl", &found));
    EXPECT_EQ(found.info.clientId, NetStringHash("carl"));
    EXPECT_FALSE(ConnApiFindClient(ref, "dora", &found));
    // The own entry stays; another goes at once outside a callback.
    ConnApiRemoveClient(ref, "beta", -1);
    // An entry can be removed by name with index -1 or by index with a null name. The count falls
    // from 4 to 3 and not to 2, because the request to remove the own entry "beta" had no effect.
    // Slot 1 can then be given to dora straight away.
    ConnApiRemoveClient(ref, nullptr, 1);
    EXPECT_EQ(ConnApiGetClientList(ref).count, 3);
    EXPECT_FALSE(ConnApiFindClient(ref, "bob", &found));
    EXPECT_EQ(ConnApiAddClientFirstFree(ref, &dora), 1);
    // Disconnecting empties the whole list, the own entry included, and leaves the game. The
    // manager itself stays valid, still answers status calls and has to be destroyed separately.
    ConnApiDisconnect(ref);
    EXPECT_EQ(ConnApiGetClientList(ref).count, 0);
    EXPECT_EQ(ConnApiStatus(ref, NetSelector("ingm"), nullptr, 0), 0);
    ConnApiDestroy(ref);
}

// Removing a client from inside a callback must not free the entry while the manager may still be
// working on it. The entry therefore still counts as in use right after the call and is gone by
// the time the single ConnApiUpdate below has returned.
TEST(ConnApi, CallbackSlotsAndRemovalFromInsideACallbackWaitsForTheNextPass)
{
    SocketLayerScope layer;
    Recorder recorder;
    ConnApiRefT* ref = Make(FreeUdpPort(), 3, &recorder);
    ConnApiControl(ref, NetSelector("mngl"), 0, 0, nullptr);
    ConnApiOnline(ref, "race", "host", nullptr);
    static ConnApiRefT* s_ref;
    static int s_removedInside;
    // A lambda passed as a plain function pointer cannot capture, but it can use static locals.
    // They keep their values when the test is repeated in one process, so they are set afresh
    // here. The -1 tells a callback that never ran from one that saw the entry already freed,
    // which would leave 0.
    s_ref = ref;
    s_removedInside = -1;
    auto remover = [](ConnApiRefT* r, const ConnApiEvent* event, void*) {
        if (event->type == kConnApiEventGame && event->newStatus == kConnApiStatusConnecting && event->clientIndex == 1)
        {
            ConnApiRemoveClient(r, nullptr, 1);
            s_removedInside = ConnApiGetClientList(s_ref).clients[1].inUse;
        }
    };
    int marker = 0;
    std::vector<int32_t> slots;
    // The callback given to ConnApiCreate holds slot 0, so seven adds fill slots 1 to 7 and the
    // eighth is refused. The same pair may be added repeatedly and takes a new slot each time.
    for (int i = 0; i < 7; ++i)
        slots.push_back(ConnApiAddCallback(ref, remover, &marker + 0));
    EXPECT_EQ(slots.front(), 1);
    EXPECT_EQ(slots.back(), 7);
    EXPECT_EQ(ConnApiAddCallback(ref, remover, &marker), -5);
    // Each call clears one slot, not all slots with that pair. Six of the seven go, and the one
    // left does the removal during the update.
    for (int i = 0; i < 6; ++i)
        EXPECT_GT(ConnApiRemoveCallback(ref, remover, &marker), 0);
    // Function and user data have to match together. Recorder::Record is registered with
    // &recorder, so asking for it with &marker finds nothing.
    EXPECT_EQ(ConnApiRemoveCallback(ref, Recorder::Record, &marker), -5);
    ConnApiClientInfo list[2] = {Client("host"), Client("guest", 0x7F000001, FreeUdpPort(), FreeUdpPort())};
    ConnApiConnect(ref, list, 2, 0, 0, 1);
    ConnApiUpdate(ref);
    EXPECT_EQ(s_removedInside, 1);
    EXPECT_TRUE(recorder.Saw(1, kConnApiEventGame, 0, 1));
    EXPECT_FALSE(Entry(ref, 1).inUse);
    EXPECT_EQ(ConnApiGetClientList(ref).count, 1);
    ConnApiDestroy(ref);
}

TEST(ConnApi, TwoManagersLinkOverLoopbackAndASilentPeerIsDropped)
{
    SocketLayerScope layer;
    Recorder hostEvents;
    Recorder guestEvents;
    const uint16_t p1 = FreeUdpPort();
    uint16_t p2 = FreeUdpPort();
    // FreeUdpPort may name the same port twice in a row, and two managers cannot share one, so the
    // second is asked for again until it differs.
    while (p2 == p1)
        p2 = FreeUdpPort();
    ConnApiRefT* host = Make(p1, 3, &hostEvents);
    ConnApiRefT* guest = Make(p2, 3, &guestEvents);
    for (ConnApiRefT* ref : {host, guest})
        ConnApiControl(ref, NetSelector("mngl"), 0, 0, nullptr);
    ConnApiOnline(host, "race", "host", nullptr);
    ConnApiOnline(guest, "race", "guest", nullptr);
    // The host listens for the guest on the guest's local port and the guest connects to it.
    const ConnApiClientInfo list[2] = {Client("host", 0x7F000001, p1, p2), Client("guest", 0x7F000001, p2, p1)};
    // Both sides get the same list, host index and session. In a listed entry the local port is
    // the one the reader binds: for the guest's entry the host binds p1 and sends to p2, and for
    // the host's entry the guest binds p2 and sends to p1.
    ConnApiConnect(host, list, 2, 0, 0, 77);
    ConnApiConnect(guest, list, 2, 0, 0, 77);
    // Both managers run in this one thread, so both have to be stepped in the same loop: stepping
    // only one would leave its peer unable to answer. The 600 rounds of 5 ms give the pair about 3
    // seconds.
    for (int i = 0; i < 600 && (Entry(host, 1).gameStatus != kConnApiStatusActive ||
                                Entry(guest, 0).gameStatus != kConnApiStatusActive);
         ++i)
    {
        ConnApiUpdate(host);
        ConnApiUpdate(guest);
        platform::SleepMs(5);
    }
    // Up links stay up while within the link time-out.
    for (int i = 0; i < 20; ++i)
    {
        ConnApiUpdate(host);
        ConnApiUpdate(guest);
        platform::SleepMs(5);
    }
    EXPECT_EQ(Entry(host, 1).gameStatus, kConnApiStatusActive);
    EXPECT_EQ(Entry(guest, 0).gameStatus, kConnApiStatusActive);
    EXPECT_NE(Entry(host, 1).gameLink, nullptr);
    EXPECT_TRUE((Entry(guest, 0).gameFlags & kConnApiFlagUp) != 0);
    EXPECT_TRUE(hostEvents.Saw(1, kConnApiEventGame, 0, 1));
    EXPECT_TRUE(hostEvents.Saw(1, kConnApiEventGame, 1, 3));
    EXPECT_TRUE(guestEvents.Saw(0, kConnApiEventGame, 1, 3));
    // No link to oneself.
    EXPECT_EQ(Entry(host, 0).gameStatus, kConnApiStatusInit);
    EXPECT_EQ(Entry(host, 0).gmUtil, nullptr);

    // The host goes; the guest hears nothing more and drops the link after its time-out.
    ConnApiControl(guest, NetSelector("time"), 300, 0, nullptr);
    ConnApiDestroy(host);
    // The shortened time-out is 300 ms, and 400 rounds of 5 ms allow about 2 seconds for it to be
    // noticed.
    for (int i = 0; i < 400 && Entry(guest, 0).gameStatus == kConnApiStatusActive; ++i)
    {
        ConnApiUpdate(guest);
        platform::SleepMs(5);
    }
    EXPECT_EQ(Entry(guest, 0).gameStatus, kConnApiStatusDisconnected);
    // Losing a link that was up raises two events with the same change from 3 to 5, one of type
    // closed and one of type game, so a listener may watch for either.
    EXPECT_TRUE(guestEvents.Saw(0, kConnApiEventGameClosed, 3, 5));
    EXPECT_TRUE(guestEvents.Saw(0, kConnApiEventGame, 3, 5));
    ConnApiDestroy(guest);
}

TEST(ConnApi, ClientServerLinksOnlyToTheHostAndAnAttemptWithoutDemanglingEndsAfterTheTimeout)
{
    SocketLayerScope layer;
    // The tick starts at 1000 and moves only through Advance, which lets the test stand exactly on
    // the edge of the time-out.
    ManualNetTick tick(1000);
    Recorder events;
    ConnApiRefT* ref = Make(FreeUdpPort(), 3, &events);
    ConnApiControl(ref, NetSelector("mngl"), 0, 0, nullptr);
    ConnApiOnline(ref, "race", "second", nullptr);
    const ConnApiClientInfo list[3] = {Client("first", 0x7F000001, FreeUdpPort(), FreeUdpPort()),
                                        Client("second"), Client("third", 0x7F000001, FreeUdpPort(), FreeUdpPort())};
    // The own entry is index 1 and the host is index 0. "peer" is at its default 0, so entry 2,
    // which is neither, gets no link at all.
    ConnApiConnect(ref, list, 3, 0, 0, 5);
    ConnApiUpdate(ref);
    EXPECT_EQ(Entry(ref, 0).gameStatus, kConnApiStatusConnecting);
    EXPECT_EQ(Entry(ref, 2).gameStatus, kConnApiStatusInit);
    EXPECT_EQ(Entry(ref, 2).gmUtil, nullptr);
    // The limit is exclusive: at exactly 10000 ms the attempt still runs, and the one millisecond
    // added below ends it. With demangling off the status goes from 1 directly to 5 and the link's
    // utility is released.
    tick.Advance(10000);
    ConnApiUpdate(ref);
    EXPECT_EQ(Entry(ref, 0).gameStatus, kConnApiStatusConnecting);
    tick.Advance(1);
    ConnApiUpdate(ref);
    EXPECT_EQ(Entry(ref, 0).gameStatus, kConnApiStatusDisconnected);
    EXPECT_TRUE(events.Saw(0, kConnApiEventGame, 1, 5));
    EXPECT_EQ(Entry(ref, 0).gmUtil, nullptr);
    ConnApiDestroy(ref);
}

TEST(ConnApi, ClientsSharingANetworkUseTheirInternalAddressesAndPeersNameTheirLinkAlike)
{
    SocketLayerScope layer;
    g_linkStarts.clear();
    ConnApiRefT* ref = ConnApiCreate(FreeUdpPort(), 3, nullptr, nullptr, AddressRecordingConstruct);
    for (const char* off : {"auto", "vset", "upnp", "mngl"})
    {
        char text[5];
        std::memcpy(text, off, 5);
        ConnApiControl(ref, NetSelector(text), 0, 0, nullptr);
    }
    // The mask compares external addresses. 0x50000001 and 0x500000FE agree in their upper 24
    // bits, so "near" is reached at its internal address. 0x50000101 differs in the third byte, so
    // "far" is reached at its external one.
    ConnApiControl(ref, NetSelector("nmsk"), int32_t(0xFFFFFF00u), 0, nullptr);
    // With "peer" on, links go to the other clients and not only to the host, and the unique names
    // decide who listens. The own name "mmm" lies between "zzz" and "aaa", so both roles occur in
    // this one test.
    ConnApiControl(ref, NetSelector("peer"), 1, 0, nullptr);
    ConnApiControl(ref, NetSelector("mwid"), 1000, 0, nullptr);
    ConnApiControl(ref, NetSelector("minp"), 12, 0, nullptr);
    ConnApiControl(ref, NetSelector("mout"), 20, 0, nullptr);
    ConnApiOnline(ref, "race", "own", nullptr);
    ConnApiClientInfo own = Client("own", 0x50000001);
    std::strcpy(own.uniqueName, "mmm");
    ConnApiClientInfo near = Client("near", 0x500000FE, 4001, 4002);
    near.internalAddress = 0x0A000002;
    std::strcpy(near.uniqueName, "zzz");
    ConnApiClientInfo far = Client("far", 0x50000101, 4003, 4004);
    far.internalAddress = 0x0A0A0A0A;
    std::strcpy(far.uniqueName, "aaa");
    const ConnApiClientInfo list[3] = {own, near, far};
    ConnApiConnect(ref, list, 3, 0, 0, 5);
    ConnApiUpdate(ref);
    // The higher unique name listens and comes first in the link's name.
    const std::vector<std::string> expected = {"connect 10.0.0.2:4002:4001#zzz-mmm",
                                               "listen 80.0.1.1:4004:4003#mmm-aaa"};
    EXPECT_EQ(g_linkStarts, expected);
    // The link options reach the utility: the width with its framing, the two queue depths.
    const std::vector<int32_t> sizes = {1000 + 13, 12, 20};
    EXPECT_EQ(g_linkSizes, sizes);
    ConnApiDestroy(ref);
}

TEST(ConnApi, AGuestLinksToAHostProgramOnLoopback)
{
    SocketLayerScope layer;
    TransportPeer peer;
    ASSERT_TRUE(peer.Start());
    Recorder events;
    ConnApiRefT* ref = Make(FreeUdpPort(), 2, &events);
    ConnApiControl(ref, NetSelector("mngl"), 0, 0, nullptr);
    ConnApiOnline(ref, "race", "guest", nullptr);
    ConnApiClientInfo host = Client("host", 0x7F000001, peer.Port(), FreeUdpPort());
    std::strcpy(host.uniqueName, "H");
    ConnApiClientInfo guest = Client("guest");
    std::strcpy(guest.uniqueName, "G");
    const ConnApiClientInfo list[2] = {host, guest};
    ConnApiConnect(ref, list, 2, 0, 0, 9);
    ConnApiUpdate(ref);
    // ConnApiUpdate starts the link. The UDP layer is then stepped directly, before the blocking
    // question to the peer program, because nothing in this thread runs while that answer is
    // awaited.
    CommUDPUpdate();
    // The host's name comes first in the link's name; the program sees the guest's request.
    const std::vector<std::string> request = TransportPeer::Words(peer.Command("crecv 2000"));
    // The words are indexed up to 4 below, so a short answer has to stop the test here. Word 2 is
    // the link's id, the hash of "H-G", and word 4 is the guest's client id as eight hex digits,
    // the hash of its name.
    ASSERT_EQ(request.size(), 6u);
    EXPECT_EQ(request[1], "1");
    EXPECT_EQ(request[2], std::to_string(NetStringHash("H-G")));
    char ownId[9];
    std::snprintf(ownId, sizeof ownId, "%08x", NetStringHash("guest"));
    EXPECT_EQ(request[4], ownId);
    // The reply goes to the address the request came from, word 3, and repeats the link's id from
    // word 2.
    peer.Command("csend " + request[3] + " 2 0 " + request[2] + " -");
    for (int i = 0; i < 400 && Entry(ref, 0).gameStatus != kConnApiStatusActive; ++i)
    {
        ConnApiUpdate(ref);
        platform::SleepMs(5);
    }
    EXPECT_EQ(Entry(ref, 0).gameStatus, kConnApiStatusActive);
    EXPECT_TRUE(events.Saw(0, kConnApiEventGame, 1, 3));
    ConnApiDestroy(ref);
}

TEST(ConnApi, TheHostDemanglesALinkThatTimesOutAndAFailedDemangleEndsIt)
{
    SocketLayerScope layer;
    ManualNetTick tick(5000);
    Recorder events;
    ConnApiRefT* ref = Make(FreeUdpPort(), 2, &events);
    // The service named with its port knows no peer, so the demangler fails.
    LocalHttpServer service;
    // The service answers with HTTP status 200 and puts the failure in the body, so it is the
    // answer that fails the demangle and not the transfer.
    ASSERT_TRUE(service.Start({{"/getPeerAddress", 200, "status=failure\n"}}));
    ConnApiControl(ref, NetSelector("dsrv"), service.Port(), 0, const_cast<char*>("127.0.0.1"));
    ConnApiOnline(ref, "race", "host", nullptr);
    const ConnApiClientInfo list[2] = {Client("host"), Client("guest", 0x7F000001, FreeUdpPort(), FreeUdpPort())};
    ConnApiConnect(ref, list, 2, 0, 0, 9);
    ConnApiUpdate(ref);
    EXPECT_EQ(Entry(ref, 1).gameStatus, kConnApiStatusConnecting);
    // Just past the 10000 ms limit. Make leaves demangling on, so the attempt moves to status 2
    // here, where the test with "mngl" cleared sees it go to 5.
    tick.Advance(10001);
    ConnApiUpdate(ref);
    EXPECT_EQ(Entry(ref, 1).gameStatus, kConnApiStatusDemangling);
    // The request travels over real sockets, so real time has to pass although the net tick stands
    // still. Only the number of rounds limits this wait.
    for (int i = 0; i < 400 && Entry(ref, 1).gameStatus == kConnApiStatusDemangling; ++i)
    {
        ConnApiUpdate(ref);
        platform::SleepMs(5);
    }
    EXPECT_EQ(Entry(ref, 1).gameStatus, kConnApiStatusDisconnected);
    EXPECT_TRUE(events.Saw(1, kConnApiEventGame, 1, 2));
    EXPECT_TRUE(events.Saw(1, kConnApiEventGame, 2, 5));
    const std::vector<LocalHttpServer::Request> asked = service.Requests();
    // One failed answer settles it: the manager does not ask again for the same attempt. Only the
    // start of the path is compared, since the address after it depends on the machine.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].path.starts_with("/getPeerAddress?myIP=")) << asked[0].path;
    ConnApiDestroy(ref);
}

TEST(ConnApi, WithVoiceThroughTheHostTheHostsEntryGetsNoVoiceLinkOfItsOwn)
{
    SocketLayerScope layer;
    for (const int32_t viaHost : {0, 1})
    {
        SCOPED_TRACE(viaHost);
        ConnApiRefT* ref = ConnApiCreate(FreeUdpPort(), 3, nullptr, nullptr, CommUDPConstruct);
        // "vset" is not in this list, unlike in Make, so the voice links under test stay on.
        for (const char* off : {"auto", "upnp", "mngl"})
        {
            char text[5];
            std::memcpy(text, off, 5);
            ConnApiControl(ref, NetSelector(text), 0, 0, nullptr);
        }
        ConnApiControl(ref, NetSelector("vsrv"), viaHost, 0, nullptr);
        ConnApiOnline(ref, "race", "own", nullptr);
        const ConnApiClientInfo list[3] = {Client("host", 0x0A000001), Client("own", 0x0A000002),
                                            Client("third", 0x0A000003)};
        ConnApiConnect(ref, list, 3, 0, 0, 5);
        ConnApiUpdate(ref);
        // Each expectation compares two truths, so one line covers both rounds. With the setting
        // at 0 the host's entry must have left its initial status and hold a voice connection;
        // with 1 it must have neither. The third client's voice link does not depend on the
        // setting.
        EXPECT_EQ(Entry(ref, 0).voiceStatus == kConnApiStatusInit, viaHost == 1);
        EXPECT_EQ(Entry(ref, 0).voiceConnection == -1, viaHost == 1);
        EXPECT_EQ(Entry(ref, 1).voiceStatus, kConnApiStatusInit) << "never to oneself";
        EXPECT_EQ(Entry(ref, 2).voiceStatus, kConnApiStatusConnecting);
        ConnApiDestroy(ref);
    }
}

// The settings a mesh adapter gives a manager, read back where they act: the game server entry
// made from the own entry at connect, a borrowed tunnel the manager never ends, tunnel settings
// given piecemeal.
TEST(ConnApi, TheGameServerEntryAndABorrowedTunnelTakeTheirSettings)
{
    SocketLayerScope layer;
    ProtoTunnel* tunnel = ProtoTunnelCreate(4, 0);
    ASSERT_NE(tunnel, nullptr);
    // The tunnel was created with port 0, so the port it really uses is read back here. It serves
    // below to show that the manager reports the borrowed tunnel's port, and after ConnApiDestroy
    // that the tunnel still runs.
    const int32_t tunnelPort = ProtoTunnelStatus(tunnel, NetSelector("lprt"), 0, nullptr, 0);
    // Both rounds borrow the same tunnel, so the second also depends on the first manager having
    // left it intact.
    for (const bool named : {true, false})
    {
        SCOPED_TRACE(named);
        ConnApiRefT* ref = Make(FreeUdpPort(), 3, nullptr);
        EXPECT_EQ(ConnApiControl(ref, NetSelector("stun"), 0, 0, nullptr), -1) << "no tunnel given";
        EXPECT_EQ(ConnApiStatus(ref, NetSelector("tprt"), nullptr, 0), -1);
        EXPECT_EQ(ConnApiControl(ref, NetSelector("stun"), 0, 0, tunnel), 0);
        EXPECT_EQ(ConnApiControl(ref, NetSelector("stun"), 0, 0, tunnel), -1) << "one already";
        EXPECT_EQ(ConnApiStatus(ref, NetSelector("tprt"), nullptr, 0), tunnelPort);
        // Port and key without touching the switch, then the switch alone.
        ConnApiControl(ref, NetSelector("tunl"), -1, 3700, const_cast<char*>("key-text"));
        // A first value of -1 stores only the port and the key, so the switch still reads 0. The 1
        // given next turns it on, and its port argument of 0 does not replace the stored 3700, as
        // the server entry shows further down.
        EXPECT_EQ(ConnApiStatus(ref, NetSelector("tunl"), nullptr, 0), 0);
        ConnApiControl(ref, NetSelector("tunl"), 1, 0, nullptr);
        EXPECT_EQ(ConnApiStatus(ref, NetSelector("tunl"), nullptr, 0), 1);
        ConnApiControl(ref, NetSelector("mngl"), 0, 0, nullptr);
        ConnApiControl(ref, NetSelector("gsid"), int32_t(0x89ABCDEFu), 0, nullptr);
        // The value is the server's address, value2 is the mode that "gsmd" reads back below, and
        // the pointer is an optional name; without one the entry is called "GameServer". This
        // comes before ConnApiConnect because the server entry is filled in then.
        ConnApiControl(ref, NetSelector("gsrv"), 0x0A000009, 1, named ? const_cast<char*>("Server 9") : nullptr);
        ConnApiOnline(ref, "race", "own", nullptr);
        EXPECT_EQ(ConnApiStatus(ref, NetSelector("tunl"), nullptr, 0), 1) << "a key text keeps the tunnel on";
        const ConnApiClientInfo list[2] = {Client("first", 0x0A000001), Client("own", 0x0A000002)};
        ConnApiConnect(ref, list, 2, 0, 0, 5);
        ConnApiClient server{};
        // A buffer one byte too small is refused outright, with no partial copy.
        EXPECT_EQ(ConnApiStatus(ref, NetSelector("gsrv"), &server, int32_t(sizeof server) - 1), -1);
        ASSERT_EQ(ConnApiStatus(ref, NetSelector("gsrv"), &server, int32_t(sizeof server)), 0);
        EXPECT_EQ(server.info.externalAddress, 0x0A000009u);
        EXPECT_EQ(server.info.internalAddress, 0x0A000002u) << "the rest is the own entry's";
        // The id is passed as a negative int32_t and comes back with the same 32 bits.
        EXPECT_EQ(server.info.clientId, 0x89ABCDEFu);
        EXPECT_STREQ(server.info.name, named ? "Server 9" : "GameServer");
        EXPECT_EQ(server.info.externalTunnelPort, 3700);
        EXPECT_EQ(server.info.internalTunnelPort, 3700);
        EXPECT_EQ(server.gameStatus, kConnApiStatusInit);
        EXPECT_EQ(ConnApiStatus(ref, NetSelector("gsmd"), nullptr, 0), 1);
        ConnApiDestroy(ref);
        // Borrowed, not owned: the tunnel still answers.
        EXPECT_EQ(ProtoTunnelStatus(tunnel, NetSelector("lprt"), 0, nullptr, 0), tunnelPort);
    }
    // Runs after both managers are gone. The test created the tunnel and is the one to end it.
    ProtoTunnelDestroy(tunnel);
}

// A voice link counts as through the game server only when it goes to the server's address;
// one that fails with demangling off and no fallback ends at 5.
TEST(ConnApi, VoiceLinksMarkTheServerRouteAndAFailedOneEnds)
{
    SocketLayerScope layer;
    struct Case
    {
        const char* what;
        int32_t routeTypes;
        bool throughServer;
    };
    const Case cases[] = {{"voice direct beside a game server", 0, false}, {"voice routed to the server", 2, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ManualNetTick tick(1000);
        Recorder events;
        ConnApiRefT* ref = ConnApiCreate(FreeUdpPort(), 3, Recorder::Record, &events, CommUDPConstruct);
        for (const char* off : {"auto", "upnp", "mngl"})
        {
            char text[5];
            std::memcpy(text, off, 5);
            ConnApiControl(ref, NetSelector(text), 0, 0, nullptr);
        }
        // The value is a set of link types to send through the server: 0 sends none, and 2 is
        // kConnApiLinkVoice. A server address is set in both cases, so it is the route type alone
        // that decides whether the voice link carries the server flag.
        ConnApiControl(ref, NetSelector("gsv2"), c.routeTypes, 0, nullptr);
        ConnApiControl(ref, NetSelector("gsrv"), 0x7F000001, 0, nullptr);
        ConnApiOnline(ref, "race", "own", nullptr);
        // Nobody answers at the other client's address.
        const ConnApiClientInfo list[2] = {Client("own", 0x7F000002), Client("other", 0x7F000003)};
        ConnApiConnect(ref, list, 2, 0, 0, 5);
        ConnApiUpdate(ref);
        ASSERT_EQ(Entry(ref, 1).voiceStatus, kConnApiStatusConnecting);
        EXPECT_EQ((Entry(ref, 1).voiceFlags & kConnApiFlagServer) != 0, c.throughServer);
        // The voice module gives up on an attempt after its connecting time-out.
        tick.Advance(10050);
        // The tick was moved past the limit in one step, but the voice module may need several
        // updates to report it, so the loop goes on with short real sleeps.
        for (int i = 0; i < 400 && Entry(ref, 1).voiceStatus == kConnApiStatusConnecting; ++i)
        {
            ConnApiUpdate(ref);
            platform::SleepMs(5);
        }
        EXPECT_EQ(Entry(ref, 1).voiceStatus, kConnApiStatusDisconnected);
        // A failed voice link also gives up its connection number, which returns to -1 as in an
        // entry that never had one.
        EXPECT_EQ(Entry(ref, 1).voiceConnection, -1);
        EXPECT_TRUE(events.Saw(1, kConnApiEventVoice, 1, 5));
        ConnApiDestroy(ref);
    }
}

// A game that stops reading its link (a frame held up by a long load) lets the arrivals fill the
// link's queue, which then counts none of them: once it reads again after the link time-out, it
// drops the link as silent, though its peer sent all the while. Read each step, the link stays.
TEST(ConnApi, ALinkLeftUnreadPastItsTimeOutIsDroppedThoughItsPeerKeptSending)
{
    SocketLayerScope layer;
    const uint16_t p1 = FreeUdpPort();
    uint16_t p2 = FreeUdpPort();
    while (p2 == p1)
        p2 = FreeUdpPort();
    ConnApiRefT* host = Make(p1, 3, nullptr);
    ConnApiRefT* guest = Make(p2, 3, nullptr);
    for (ConnApiRefT* ref : {host, guest})
        ConnApiControl(ref, NetSelector("mngl"), 0, 0, nullptr);
    ConnApiOnline(host, "race", "host", nullptr);
    ConnApiOnline(guest, "race", "guest", nullptr);
    const ConnApiClientInfo list[2] = {Client("host", 0x7F000001, p1, p2), Client("guest", 0x7F000001, p2, p1)};
    ConnApiConnect(host, list, 2, 0, 0, 77);
    ConnApiConnect(guest, list, 2, 0, 0, 77);
    for (int i = 0; i < 600 && (Entry(host, 1).gameStatus != kConnApiStatusActive ||
                                Entry(guest, 0).gameStatus != kConnApiStatusActive);
         ++i)
    {
        ConnApiUpdate(host);
        ConnApiUpdate(guest);
        platform::SleepMs(5);
    }
    ASSERT_EQ(Entry(host, 1).gameStatus, kConnApiStatusActive);
    ASSERT_EQ(Entry(guest, 0).gameStatus, kConnApiStatusActive);
    // Set only once both links are up, so the short limit applies to silence on a running link and
    // does not disturb the connecting phase.
    ConnApiControl(host, NetSelector("time"), 1000, 0, nullptr);
    // The guest sends a reliable packet of 80 bytes each 16 ms step for twice the host's time-out;
    // the host reads its link in every step (served) or in none (held up).
    const auto race = [&](bool served)
    {
        // 125 steps of 16 ms make 2000 ms against the limit of 1000 ms. The loop stops early if
        // the guest loses its link, as there would be nothing left to send on.
        uint32_t read = 0;
        for (int step = 0; step < 125 && Entry(guest, 0).gameLink != nullptr; ++step)
        {
            NetGamePacket packet{};
            packet.kind = 6;
            packet.length = 80;
            packet.body[0] = uint8_t(step);
            NetGameLinkSend(Entry(guest, 0).gameLink, &packet, 1);
            ConnApiUpdate(guest);
            if (served)
            {
                ConnApiUpdate(host);
                // Empties the queue completely in each step. The entry is looked up again before
                // each read because the link pointer becomes null once the manager drops the link.
                for (NetGamePacket in{};
                     Entry(host, 1).gameLink != nullptr && NetGameLinkRecvFiltered(Entry(host, 1).gameLink, &in, 1, 0) > 0;)
                    ++read;
            }
            platform::SleepMs(16);
        }
        // In the held-up run this is the host's only update, and so the first moment at which it
        // can judge the link after 2 seconds without reading.
        ConnApiUpdate(host);
        return read;
    };
    // The bound is under half of the 125 packets sent, which leaves room for sends that were not
    // taken and packets still on their way.
    EXPECT_GT(race(true), 60u) << "a served link takes what its peer sends";
    // The link has to be alive here, or the drop after the second run would prove nothing about
    // leaving it unread.
    EXPECT_EQ(Entry(host, 1).gameStatus, kConnApiStatusActive);
    race(false);
    EXPECT_EQ(Entry(host, 1).gameStatus, kConnApiStatusDisconnected) << "held up past its time-out";
    EXPECT_EQ(Entry(host, 1).gameLink, nullptr);
    ConnApiDestroy(host);
    ConnApiDestroy(guest);
}
