#pragma once
#include <cstdint>

struct FrameTimer;

// The smallest module that keeps the runner's contract: a zeroed record with one float of
// 2000.0, and a lifecycle that is running from its first Prepare on.
class PlaceholderModule
{
public:
    static constexpr uint32_t kRunningState = 10;
    static constexpr uint32_t kRecordWords = 16;
    static constexpr uint32_t kFloatWord = 4;

    void Construct();
    // 0 moves to 10; 10 stays; any other state is refused.
    bool Prepare();
    bool IsRunning() const { return state == kRunningState; }
    void Update();
    void Render(FrameTimer* timer);
    bool Shutdown();
    void Release();

    float GetFloat() const;

    uint32_t record[kRecordWords] = {};
    uint32_t state = 0;
};
