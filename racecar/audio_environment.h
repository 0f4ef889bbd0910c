#pragma once
// The space round the listener: three probe rays (left, right, up) whose hit fractions become
// the reflection level and delay of each side.
#include <cstdint>
#include <span>

#include "audio/audio_global_record.h"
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
using ReflectionSettings = EnvironmentReflection;

struct WorldPaintMap;

// The zones as the listener environment reads them: the paint value at a point of the zone map
// (255 where it says nothing) and the resource number the map's import record for a value names
// (0 where it has none).
struct ListenerZoneMap
{
    const WorldPaintMap* map = nullptr;
    uint32_t mapBytes = 0;
    // The map's import records as loaded: 16 bytes each, the resource number first.
    const uint8_t* imports = nullptr;
    uint32_t importCount = 0;

    uint8_t ValueAt(float x, float z) const;
    uint32_t ImportOf(uint8_t value) const;
    // The map paints (x, z) with a value whose import names the resource `kind`.
    bool IsInZoneOfKind(float x, float z, uint32_t kind) const;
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
    static constexpr uint32_t kSpecialZone = 224823;
    static constexpr float kTunnelEase = 0.1f;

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
    static void UpdateProbe(ListenerProbe& probe, const ReflectionSettings& reflection);
    // The probes' hits from the scene's results, the zone and its environment, the reflections.
    void Update(const VX::Scene::SceneOutput* results, const ListenerZoneMap& zones,
                const AudioGlobalRecord* global);
    // The zone round the listener: whether both positions lie in the special zone, the tunnel
    // amount eased toward it and the environment record of the zone.
    void SelectZone(const ListenerZoneMap& zones, const AudioGlobalRecord* global);
    uint8_t IsInSpecialZone() const { return inSpecialZone; }

    ListenerProbe probes[kProbes];
    KoMathVPU::Vector4 listenerPosition{};
    KoMathVPU::Vector4 secondPosition{};
    // Toward 1.0 inside the special zone, else toward 0; lane 0 feeds the reverb.
    KoMathVPU::Vector4 tunnelAmount{};
    uint8_t inSpecialZone = 0;
    uint8_t secondInSpecialZone = 0;
    // The environment of the zone the listener is in; none at start.
    const AudioEnvironmentRecord* environment = nullptr;
};
