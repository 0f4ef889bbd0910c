#pragma once
#include <cstdint>

class AIController;
struct AICarSnapshot;
struct AIData;
struct AIFrameContext;
struct AIObstacleCandidate;

// Something standing on the path ahead, as the avoidance sees it.
struct AIObstacleEntry
{
    float offset;   // lateral, from the path
    float distance; // ahead along the car's flat heading
    uint32_t zero;
    float timeToReach;
    float size;
};
static_assert(sizeof(AIObstacleEntry) == 20);

// A lateral offset the path may move to, with how close it comes to the nearest obstacle.
struct AIOffsetCandidate
{
    float offset;
    float nearest; // FLT_MAX with no obstacle
};
static_assert(sizeof(AIOffsetCandidate) == 8);

namespace AIAvoidance
{
constexpr uint32_t kEntries = 32;
constexpr uint32_t kOffsets = 24;
constexpr float kBehindLeast = -3.0f;
constexpr float kAheadMost = 300.0f;
constexpr float kRaceCarTime = 1.0f;
constexpr float kOtherTime = 2.0f;
constexpr float kOwnSpeedShare = 1.1f;
constexpr float kReachMargin = 6.0f;
constexpr float kBlockMargin = 2.0f;
constexpr float kBlockLength = 300.0f;
constexpr float kBlendPerSpeed = 4.0f;
constexpr float kBlendLeast = 200.0f;
constexpr float kBlendMost = 350.0f;
constexpr float kBlendWide = 100.0f;
constexpr float kClearance = 1.0f;
constexpr float kCloseTime = 1.0f;
constexpr float kGapCredit = 7.5f;
} // namespace AIAvoidance

// The path avoidance of a path-following behaviour: when a vehicle ahead on the path is about to
// be reached, the path slides across to the offset that keeps clear of everything on it.
struct AIPathAvoidance
{
    AIController* owner;

    // The step of the frame; always 0, its effect is the moved path.
    int32_t Run(const AICarSnapshot& own, const AIData& data, AIFrameContext& context);
    // Some candidate the controller sees stands on its path ahead and would be reached soon.
    bool IsObstaclePresent(const AICarSnapshot& own, const AIData& data, AIFrameContext& context) const;
    // The obstacles on the path, up to 32, in candidate order.
    uint32_t Collect(const AICarSnapshot& own, const AIData& data, AIFrameContext& context,
                     AIObstacleEntry* entries) const;
    // The candidate lies ahead (-3 to 300 m), is reached soon enough for its kind and, when an
    // entry is asked for, lies within the road's room plus its size of the path.
    bool IsOnPath(const AICarSnapshot& own, const AIObstacleCandidate& candidate, const AIData& data,
                  AIObstacleEntry* entry) const;
};

// Seconds until the car reaches the candidate closing at 1.1 of its own velocity less the
// candidate's, 6 m short of it; FLT_MAX when it does not close.
float TimeToReach(const AICarSnapshot& own, const AIObstacleCandidate& candidate);
// Of the 24 offsets over [-width, width] the one to move to, or false when every one is refused:
// too near an obstacle, or past one about to be reached on the way from `current`.
bool ChooseAvoidanceOffset(const AIObstacleEntry* entries, uint32_t count, float current, float ownSize,
                           float width, float& chosen);
