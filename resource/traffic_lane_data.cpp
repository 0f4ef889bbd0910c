#include "resource/traffic_lane_data.h"

#include <xmmintrin.h>

float TrafficReciprocal(float d)
{
    float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(d)));
    r = r * (2.0f - r * d);
    r = r * (2.0f - r * d);
    return r;
}

void TrafficLaneBounds::Clear()
{
    startX = startValue = inverseLength = inverseValueSpan = {0.0f, 0.0f, 0.0f, 0.0f};
}

void TrafficLaneBounds::SetLane(uint32_t slot, const KoMathVPU::Vector4& startPoint,
                                const KoMathVPU::Vector4& endPoint, const KoMathVPU::Vector4& endValue,
                                const KoMathVPU::Vector4& startValueIn)
{
    if (slot > 3)
        return;
    auto lane = [slot](KoMathVPU::Vector4& v) -> float& { return (&v.x)[slot]; };
    lane(startX) = startPoint.x;
    lane(startValue) = startValueIn.x;
    lane(inverseLength) = TrafficReciprocal(endPoint.x - startPoint.x);
    lane(inverseValueSpan) = TrafficReciprocal(endValue.x - startValueIn.x);
}
