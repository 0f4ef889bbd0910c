#pragma once
// The networking SDK's entry: start-up and shutdown (the socket layer and the gateway's port
// mapping with it), the connected flag, the status every module asks about the network (up or
// not, local and hardware address, SDK version, the mapped external port), and the idle list the
// game pumps from its main loop.
#include <cstdint>

#include "netsdk/base/net_lib.h"

constexpr int32_t kNetConnVersion = 0x08050200;
constexpr int32_t kNetConnIdleEntries = 32;
constexpr uint32_t kNetConnIdlePeriodMs = 5;

// 0; -1 when already started, -2 when its state cannot be made. "-noupnp" in the text leaves the
// gateway alone.
int32_t NetConnStartup(const char* params);
// -1 before start-up; else 0.
int32_t NetConnShutdown(uint32_t flags);
// Marks the network up and starts the gateway's work: with "peerport=N" in the text the port is
// mapped, else the gateway is only found and its external address read. 0.
int32_t NetConnConnect(const void* config, const char* params, uint32_t flags);
int32_t NetConnDisconnect();
// The socket layer's control; -1 before start-up.
int32_t NetConnControl(uint32_t selector, int32_t value, int32_t value2, void* pointer, void* pointer2);
// 'open', 'vers' (answered before start-up too), 'addr', 'bbnd', 'conn', 'ethr'/'macx' (6 bytes
// into buffer), 'onln', 'type', 'upnp' (the mapped external port); others go to the socket layer.
int32_t NetConnStatus(uint32_t selector, int32_t value, void* buffer, int32_t size);

// Runs every registered function as function(reference, tick), at most every 5 ms.
using NetConnIdleProcT = void (*)(void* reference, uint32_t tick);
void NetConnIdle();
// 0; -1 when the pair is already registered; -2 when all 32 entries are used.
int32_t NetConnIdleAdd(NetConnIdleProcT function, void* reference);
// 0, or -1 when the pair is not registered.
int32_t NetConnIdleDel(NetConnIdleProcT function, void* reference);

// '$' and the twelve lower-case hex digits of the first Ethernet or wireless adapter (all zeros
// without one); read once and kept.
const char* NetConnMacAddress();
// The local IPv4 address (host order) the machine uses toward its network's usual gateway.
uint32_t SocketGetLocalAddr();
void NetConnSleep(uint32_t milliseconds);
// Compares letter by letter, letters folded to upper case, skipping blanks, control characters
// and bytes of 127 and above: the difference of the first differing characters, 0 when equal.
int32_t NetNameCompare(const char* a, const char* b);

// Reads the first Ethernet or wireless hardware address into mac: 0, -1 none or the list could
// not be read, -2 the size query failed, -3 the list is over 3600 bytes, -4 no memory.
int32_t NetConnReadMac(uint8_t mac[6]);

// Where the adapter list comes from (the system's by default; tests give a machine of their own).
// Setting it forgets the kept hardware-address text.
struct AdapterRecord;
using NetConnAdapterQueryT = uint32_t (*)(AdapterRecord* buffer, uint32_t* size);
void NetConnSetAdapterQuery(NetConnAdapterQueryT query);
