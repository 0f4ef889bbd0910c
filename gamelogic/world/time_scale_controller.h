#pragma once
// Slow motion: two requests for a slower simulation combined into one time scale between 0 and 1,
// which the system module takes for its simulation clock every step. Request 0 blends from the
// clock's scale to its target over a time that grows with the distance between them; request 1
// is a plain target the module sets every frame from the cameras. Main thread only.
#include <cstdint>

struct GameClock;

struct TimeScaleRequest
{
    uint8_t active = 0;
    float startScale = 1.0f;
    float targetScale = 1.0f;
    float progress = 0.0f;
    // Seconds per unit of scale.
    float rate = 0.0f;
    float duration = 0.0f;
};

class TimeScaleController
{
public:
    static constexpr uint32_t kRequests = 2;
    static constexpr uint32_t kBlendedRequest = 0;
    static constexpr uint32_t kCameraRequest = 1;

    // Both requests inactive, the effective scale 1.0, online slow motion not allowed.
    void Init();
    void Shutdown() {}
    // The request starts from the simulation clock's scale (1.0 without a clock). A request index
    // outside 0..1 is ignored.
    void SetTarget(uint32_t request, float target, float rate);
    // The smallest of 1.0 and the active requests' values; request 0 advances only while the
    // clock runs.
    void Update();
    float GetEffectiveScale() const { return effectiveScale; }
    void SetAllowOnlineSlowMo(bool allow) { allowOnlineSlowMo = allow ? 1 : 0; }

    TimeScaleRequest requests[kRequests];
    float effectiveScale = 1.0f;
    uint8_t allowOnlineSlowMo = 0;
};
