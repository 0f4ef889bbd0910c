#pragma once
// The request kinds the network module answers without the online hub, which this game does not
// run yet: the game reports and the content locker (their services find no hub, as when logged
// out, and answer failure at once) and one player's session attributes (kept in the module's
// own attribute table of that player, answered at the next early update).
#include <cstdint>

class NetworkModule;

class NetworkGameService
{
public:
    static constexpr uint32_t kNoUpdate = 0x7fffffff;
    enum Code : uint32_t
    {
        kSuccess = 0,
        kUpdateRunning = 8,
        kNoGame = 9,
        kNoSuchPlayer = 10,
    };
    NetworkGameService();
    // A kind-43 message of size bytes.
    void SetPlayerAttributes(NetworkModule& module, const void* message, uint32_t size);
    // Answers the updates taken since the last call.
    void Update(NetworkModule& module);
    // The game went away: every running update is forgotten.
    void Reset();

    uint32_t playerUpdates[8];
};

namespace NetworkStatsService
{
// Kinds 56, 57, 58 and 65.
bool HandlesKind(uint32_t kind);
// Answers {request id, 1, -1}: without the online hub no report can be sent.
void HandleRequest(NetworkModule& module, const void* message, uint32_t size);
} // namespace NetworkStatsService

namespace NetworkLockerService
{
// Kinds 59 to 64.
bool HandlesKind(uint32_t kind);
// Answers {request id, 1, -1}: without the online hub the locker cannot be reached.
void HandleRequest(NetworkModule& module, const void* message, uint32_t size);
} // namespace NetworkLockerService
