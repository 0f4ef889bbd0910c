#pragma once
#include <cstddef>
#include <cstdint>

// What a poster keeps to hear back from a command: the receiver sets the state to 3 when it has
// carried the command out (4 when it failed) and leaves its answer in the result. The poster owns
// the record and keeps it alive until then.
struct RequestStatus
{
    static constexpr uint32_t kNone = 0;
    static constexpr uint32_t kPending = 1;
    static constexpr uint32_t kDone = 3;
    static constexpr uint32_t kFailed = 4;

    uint32_t state = kNone;
    int64_t result = 0;
};
static_assert(sizeof(RequestStatus) == 16 && offsetof(RequestStatus, result) == 8);

// The head of a module command: its id in the receiving module, and the poster's status record
// for the few commands that answer (null for all others).
struct ModuleCommandHeader
{
    uint32_t id = 0;
    RequestStatus* status = nullptr;
};
static_assert(sizeof(ModuleCommandHeader) == 16 && offsetof(ModuleCommandHeader, status) == 8);
