#pragma once
#include <cstdint>

#include "netsdk/proto_http.h"

// Test control of the HTTP client stand-in: what the next request answers, and what the code
// under test asked of it.
struct ProtoHttpScript
{
    int32_t getResult = 0;      // what ProtoHttpGet returns; negative refuses the request
    int32_t code = 200;         // status code once the header has "arrived"
    const char* body = nullptr; // copied when scripted
    uint32_t bodyLength = 0;
    uint32_t updatesBeforeHeader = 1;      // updates until the header (and code) arrive
    uint32_t bytesPerUpdate = 0xFFFFFFFFu; // body bytes that arrive per update after the header
    int32_t failAfterUpdates = -1;         // >= 0: the request fails at that update
    int32_t timeOutAfterUpdates = -1;      // >= 0: the request times out at that update
};

struct ProtoHttpRecord
{
    uint32_t getCount = 0;
    uint32_t updateCount = 0; // updates of the current request
    uint32_t abortCount = 0;
    char lastUrl[256] = {};
    uint32_t lastHeadOnly = 0;
};

// Applies to the requests started after the call.
void ProtoHttpScriptSet(ProtoHttpRefT* ref, const ProtoHttpScript& script);
const ProtoHttpRecord& ProtoHttpScriptRecord(const ProtoHttpRefT* ref);
// Clients created and not yet destroyed, over the whole process.
int32_t ProtoHttpScriptLiveClients();
