#pragma once
// The interceptor mode's balancing data: one data instance out of the balancing bundle, loaded
// when an event's script sets it up and released with the event. Main thread only.
#include <cstdint>

#include "gamelogic/ai_drive_request.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

class InterceptorBalancing
{
public:
    static constexpr const char* kBundle = "GAMELOGIC\\BALANCINGDATA.BNDL";
    static constexpr uint32_t kBundleTable = 13;
    static constexpr uint32_t kDataType = 13;

    enum State : uint32_t
    {
        kIdle = 0,
        kLoading = 1,
        kReady = 2,
        kUnloading = 3,
    };

    static constexpr float kMphToMetresPerSecond = 0.44704f;

    // The data's fields, by name, and where each goes in the drive request (limits[i] is the
    // escape behaviour's parameter word i + 5). Speeds are in miles per hour.
    struct Fields
    {
        static constexpr const char* kSwerveMode = "SwerveMode";
        static constexpr const char* kRunMode = "RunMode";
        static constexpr const char* kTurnsAround = "TurnsAround";
        static constexpr const char* kSpeed = "Speed";
        static constexpr const char* kLeastSpeed = "LeastSpeed";
        static constexpr const char* kFullMarginSpeed = "FullMarginSpeed";
        static constexpr const char* kTopSpeed = "TopSpeed";
    };
    struct LimitField
    {
        const char* name;
        uint32_t limit;
        bool mph;
    };
    static constexpr LimitField kLimitFields[] = {
        {"SwerveInterval", 0, false},     {"SwerveTime", 1, false},         {"PullAwayTime", 2, false},
        {"SideRoadChance", 4, false},     {"LeaveStraightChance", 5, false}, {"LeastTimeOutsideIdle", 7, false},
        {"LeastTimeWithoutHit", 8, false}, {"CatchUpGain", 9, false},        {"MarginDistance", 10, false},
        {Fields::kLeastSpeed, 11, true},   {Fields::kFullMarginSpeed, 12, true}, {"BreakawayDistance", 13, false},
        {Fields::kTopSpeed, 14, true},     {"TurnAroundAfter", 16, false},
    };

    // Number 0 loads nothing and is ready at once.
    void Setup(uint32_t dataNumber);
    void Release();
    void Update();
    uint32_t GetState() const { return m_state; }
    bool IsDataLoaded() const { return m_state == kReady && !data.IsNull(); }
    // The interceptor's drive settings over the request's defaults; without data, or for a field
    // the data lacks, the defaults stay.
    void FillDriveRequest(AIDriveRequest& request) const;

    BundleResourceRequest request;
    BundleUnloadList unloadList;
    uint32_t number = 0;
    DovResource::THandle data = {};

private:
    uint32_t m_state = kIdle;
    uint32_t m_completion = 0;
    uint32_t m_unloadCompletion = 0;
};
