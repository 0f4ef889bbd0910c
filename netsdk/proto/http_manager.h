#pragma once
// Many independent HTTP transactions over a fixed pool of HTTP clients (proto_http.h). The
// caller allocates a transaction handle, starts a request on it and reads the result through the
// handle as it would through one client; the manager picks the client (one already connected to
// the same server first, else the one unused longest), queues work behind busy clients and runs
// every client from HttpManagerUpdate. GETs and HEADs queued for one server leave together on
// one connection (pipelined, up to 'maxp' at a time); their answers are read in order, each
// once the one before it has been read whole and freed. Other requests go one after the other.
#include <cstdint>

struct HttpManagerRefT;

// May append header lines (space bytes in all, the text kept terminated); user is the
// transaction's 'cbup' value. A negative result aborts the request's start.
using HttpManagerCustomHeaderCb = int32_t (*)(char* header, uint32_t space, void* user);
using HttpManagerReceiveHeaderCb = void (*)(const char* header, uint32_t length, void* user);

// Null when memory runs out. The client count is cut to 64; every client keeps its connection
// alive between requests.
HttpManagerRefT* HttpManagerCreate(int32_t bufferSize, int32_t clientCount);
void HttpManagerDestroy(HttpManagerRefT* ref);
void HttpManagerCallback(HttpManagerRefT* ref, HttpManagerCustomHeaderCb customHeaderCb,
                         HttpManagerReceiveHeaderCb receiveHeaderCb);
// A transaction handle above 0, or -1 when all 256 are in use.
int32_t HttpManagerAlloc(HttpManagerRefT* ref);
// Releases the handle; a transfer still running on it is dropped with its connection.
void HttpManagerFree(HttpManagerRefT* ref, int32_t handle);
// 0 when queued, the client's start result when started, -1 for an unknown handle, -2 when no
// client could be chosen, -3 when the chosen client's queue already holds 16.
int32_t HttpManagerGet(HttpManagerRefT* ref, int32_t handle, const char* url, uint32_t headOnly);
int32_t HttpManagerPost(HttpManagerRefT* ref, int32_t handle, const char* url, const char* data, int32_t size,
                        uint32_t put);
int32_t HttpManagerRequest(HttpManagerRefT* ref, int32_t handle, const char* url, const char* data, int32_t size,
                           int32_t method);
// The client's result while the transaction is active; 0 before; -1 for an unknown handle.
int32_t HttpManagerSend(HttpManagerRefT* ref, int32_t handle, const char* data, int32_t size);
int32_t HttpManagerRecvAll(HttpManagerRefT* ref, int32_t handle, char* buffer, int32_t size);
// 0 before the transaction is active, -2 when it failed to start, else the client's receive.
int32_t HttpManagerRecv(HttpManagerRefT* ref, int32_t handle, char* buffer, int32_t minimum, int32_t maximum);
// Handle 1 or more before its request: 'cbup' (user value from pointer) and 'time' (its
// time-out); after it: the client's control. Below 1: 'pipe' pipelining (default on), 'pwka'
// pipelining before a connection has shown that it stays alive (default on; off for good once
// a server drops a pipeline), 'maxp' requests sent together (default 4), 'copy' queued URLs
// copied (default on; off: the caller keeps its text until the handle is freed); anything else
// is passed to every client.
int32_t HttpManagerControl(HttpManagerRefT* ref, int32_t handle, uint32_t selector, int32_t value, int32_t value2,
                           const void* pointer);
// -1 for an unknown handle; the client's status once the transaction is active; before that
// 'done' and 'data' 0, everything else -1. A transaction that failed to start reads 'done' -1.
int32_t HttpManagerStatus(HttpManagerRefT* ref, int32_t handle, uint32_t selector, void* buffer, int32_t size);
// The base of relative URLs on the transaction's client, once it has one.
void HttpManagerSetBaseUrl(HttpManagerRefT* ref, int32_t handle, const char* url);
// Starts queued transactions on idle clients and advances the busy ones.
void HttpManagerUpdate(HttpManagerRefT* ref);
