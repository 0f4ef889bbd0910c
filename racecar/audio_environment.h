#pragma once
// The space round the listener: three probe rays (left, right, up) whose hit fractions become
// the reflection level and delay of each side.
#include <cstdint>
#include <span>

#include "collision/volumes/scene_queries.h"
#include "core/math/vector.h"

// One listener probe. The local car's wind gusts read its end point and hit history too.
struct ListenerProbe
{
    KoMathVPU::Vector4 endPoint{};
    // Lane 0 the level, lanes 1 and 2 two smoothed parameters.
    KoMathVPU::Vector4 reflection{};
    // Lane 0 a copied parameter, lane 1 the delay (s).
    KoMathVPU::Vector4 reflectionTiming{};
    // 1.0: nothing hit.
    float hitFraction = 0.0f;
    // The last four changes of the hit fraction, old minus new; the newest at historyIndex - 1.
    float hitHistory[4] = {};
    uint8_t historyIndex = 0;

    // An obstacle came closer lately: the positive changes add up to more than 0.1.
    bool IsLive() const;
};

// One hit along a probe: bit 3 of the flags marks a hit the listener hears through.
struct ListenerProbeHit
{
    KoMathVPU::Vector4 point{};
    float fraction = 1.0f;
    uint32_t flags = 0;
};

// An environment's reflection settings.
struct ReflectionSettings
{
    float gain = 0.0f;
    float openSide = 0.0f;
    float paramB = 0.0f;
    float paramC = 0.0f;
    float paramD = 0.0f;
};

class AudioEnvironment
{
public:
    static constexpr uint32_t kProbes = 3;
    static constexpr uint32_t kProbeTag = 0x80000;
    static constexpr float kProbeLength = 10.0f;
    static constexpr float kProbeLift = 2.0f;
    static constexpr float kLookAheadSteps = 4.0f;
    static constexpr float kSecondPositionTime = 0.4f;

    // The three rays from above the listener car, moved ahead by four steps of its velocity
    // (step is zero while the simulation clock is stopped).
    void PostProbes(const KoMathVPU::Matrix44& listener, const KoMathVPU::Vector4& velocity,
                    const KoMathVPU::Vector4& step,
                    VX::Scene::RequestList<VX::Scene::SegmentRequest, 256>& queries);
    // The hits the scene found along probe `index`: the last one not heard through counts, none
    // is a free path.
    void RecordProbeHits(uint32_t index, std::span<const ListenerProbeHit> hits);
    // Each probe's reflection level, parameters and delay move toward the environment's.
    void UpdateReflections(const ReflectionSettings& reflection);

    ListenerProbe probes[kProbes];
    KoMathVPU::Vector4 listenerPosition{};
    KoMathVPU::Vector4 secondPosition{};
};
