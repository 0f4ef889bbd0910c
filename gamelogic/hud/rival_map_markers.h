#pragma once
// One road-map icon per competitor slot, moved, shown, hidden or blinked every frame as the
// current reporter asks, and one more that belongs to no competitor. The icons live in the UI's
// road map; they are made once, as soon as the local competitor is known. Main thread only.
#include <cstdint>

#include "core/math/vector.h"

class UIRoadMapData;
struct GameLogicModuleData;

struct RivalMarker
{
    uint32_t iconId = 0;
    // 0 shown, 1 hidden, 2 blinking.
    uint32_t displayMode = 1;
    int32_t competitor = -1;
};

class RivalMapMarkers
{
public:
    static constexpr uint32_t kCompetitors = 8;
    static constexpr uint32_t kShown = 0;
    static constexpr uint32_t kHidden = 1;
    static constexpr uint32_t kBlinking = 2;
    // A blinking marker shows for half a second and hides for the next.
    static constexpr int64_t kBlinkPhaseUs = 500000;
    static constexpr const char* kRivalImage = "DefaultRival";
    static constexpr const char* kClampedRivalImage = "ClampedRival";
    static constexpr const char* kLocalImage = "LocalPlayer";

    void Init(GameLogicModuleData* owner);
    // Never holds up the module's loading.
    bool Load();
    void Update();
    void SetDisplayMode(int32_t competitor, uint32_t mode);
    // The position row of the competitor's car and the heading of its forward row, -atan2(x, z).
    void GetMarkerPose(const RivalMarker& record, KoMathVPU::Vector4& position, float& heading) const;

    const RivalMarker& GetRecord(uint32_t i) const { return i < kCompetitors ? records[i] : extra; }

    GameLogicModuleData* module = nullptr;
    UIRoadMapData* roadMap = nullptr;
    uint8_t loaded = 0;
    uint8_t iconsCreated = 0;
    RivalMarker records[kCompetitors];
    RivalMarker extra;

private:
    void CreateIcons(int32_t local);
    void UpdateRecord(RivalMarker& record, int64_t now);
};
