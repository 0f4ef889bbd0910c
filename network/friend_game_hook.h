#pragma once
// What the friends list tells the game service, so that it knows which game each friend is in:
// the users to look up (each answer records that user's games) and a user who is no friend any
// more (that user's games are forgotten).
#include <cstdint>

class FriendGameHook
{
public:
    virtual void LookUpFriendGames(const uint64_t* userIds, uint32_t count) = 0;
    virtual void ForgetFriendGames(uint64_t userId) = 0;

protected:
    ~FriendGameHook() = default;
};
