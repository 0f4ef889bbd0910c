#pragma once
// The head every module command starts with, and the record a poster keeps to learn how its
// command went. One definition for every poster and receiver of module commands.
#include <cstddef>
#include <cstdint>

// Owned by the poster, which keeps it alive until the receiver has answered: the state (posters
// set 1, or leave what their callers set, when they post; the receiver writes 3 when it has
// carried out the command, 4 when it failed) and the receiver's 64-bit answer.
struct RequestStatus
{
    static constexpr uint32_t kNone = 0;
    static constexpr uint32_t kPending = 1;
    static constexpr uint32_t kDone = 3;
    static constexpr uint32_t kFailed = 4;

    uint32_t state = kNone;
    int64_t result = 0;
};
static_assert(sizeof(RequestStatus) == 16 && offsetof(RequestStatus, state) == 0 &&
              offsetof(RequestStatus, result) == 8);

// The command id, then the status reference: null, or the poster's request-status record. The
// reference is a full pointer here, so the head is 16 bytes and a command's own fields start at
// byte 16.
struct ModuleCommandHeader
{
    constexpr ModuleCommandHeader() = default;
    constexpr ModuleCommandHeader(uint32_t commandId, RequestStatus* statusReference = nullptr)
        : id(commandId), status(statusReference)
    {
    }

    uint32_t id = 0;
    // Kept zero, so a copied command carries no stray bytes.
    uint32_t reserved = 0;
    RequestStatus* status = nullptr;
};
static_assert(sizeof(ModuleCommandHeader) == 16 && offsetof(ModuleCommandHeader, status) == 8);

// The receiver's answer: the result, then state 3. Nothing when the command carries no reference.
inline void AnswerModuleRequest(RequestStatus* status, int64_t result)
{
    if (status == nullptr)
        return;
    status->result = result;
    status->state = RequestStatus::kDone;
}
