/*
 * Puts the twelve HTTP manager entry points behind one table of plain function pointers, so code
 * that calls through a table reference works the same whichever functions fill it. Apart from
 * create, each entry takes a manager reference of the type create returns, and the per-request
 * ones also take the int32_t handle.
 */
#pragma once
// The networking SDK's HTTP manager as the HTTP request manager calls it: the real functions by
// default, a scripted stand-in in tests.
#include <cstdint>

#include "netsdk/proto/http_manager.h"

struct HttpSdkCalls
{
    HttpManagerRefT* (*create)(int32_t bufferSize, int32_t clientCount);
    void (*destroy)(HttpManagerRefT* ref);
    void (*callback)(HttpManagerRefT* ref, HttpManagerCustomHeaderCb header, HttpManagerReceiveHeaderCb received);
    int32_t (*alloc)(HttpManagerRefT* ref);
    void (*free)(HttpManagerRefT* ref, int32_t handle);
    int32_t (*get)(HttpManagerRefT* ref, int32_t handle, const char* url, uint32_t headOnly);
    int32_t (*post)(HttpManagerRefT* ref, int32_t handle, const char* url, const char* data, int32_t size,
                    uint32_t put);
    int32_t (*send)(HttpManagerRefT* ref, int32_t handle, const char* data, int32_t size);
    int32_t (*recv)(HttpManagerRefT* ref, int32_t handle, char* buffer, int32_t minimum, int32_t maximum);
    int32_t (*control)(HttpManagerRefT* ref, int32_t handle, uint32_t selector, int32_t value, int32_t value2,
                       const void* pointer);
    int32_t (*status)(HttpManagerRefT* ref, int32_t handle, uint32_t selector, void* buffer, int32_t size);
    void (*update)(HttpManagerRefT* ref);
};

// The braces fill the table by position, so they must follow the struct's member order. destroy
// and update share one signature: swapping those two would still compile.
inline const HttpSdkCalls& RealHttpSdkCalls()
{
    static const HttpSdkCalls calls{HttpManagerCreate, HttpManagerDestroy, HttpManagerCallback, HttpManagerAlloc,
                                    HttpManagerFree,   HttpManagerGet,     HttpManagerPost,     HttpManagerSend,
                                    HttpManagerRecv,   HttpManagerControl, HttpManagerStatus,   HttpManagerUpdate};
    return calls;
}
