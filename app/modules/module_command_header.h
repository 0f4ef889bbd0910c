#pragma once
// The head every module command starts with, and the record through which a poster learns that
// its command was carried out. One definition for every poster and receiver.
#include <cstddef>
#include <cstdint>

// Owned by the poster: it writes state 1 when it posts (or leaves it as its caller set it), the
// receiving module writes the result and then state 3.
struct RequestStatus
{
    static constexpr uint32_t kPosted = 1;
    static constexpr uint32_t kDone = 3;

    uint32_t state = 0;
    int64_t result = 0;
};

// The command id, per receiving module, and the poster's status record (null when the command
// carries none). The reference is an address, so the head is 16 bytes on this machine.
struct ModuleCommandHeader
{
    uint32_t id = 0;
    RequestStatus* status = nullptr;
};

static_assert(offsetof(RequestStatus, state) == 0 && offsetof(RequestStatus, result) == 8 &&
                  sizeof(RequestStatus) == 16,
              "the request-status record is {u32 state, i64 result}");
static_assert(offsetof(ModuleCommandHeader, id) == 0 && sizeof(ModuleCommandHeader) == 16,
              "the command head is the id and a pointer");
