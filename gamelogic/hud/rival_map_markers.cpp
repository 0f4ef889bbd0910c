/*
 * Treats each record as a request and the matching road-map icon as the place where the outcome is
 * written. Init has to come before Load, because it clears the road map pointer that Load fetches,
 * and Update does nothing without that pointer. The first Update that finds a local competitor
 * makes the icons; after that each record is resolved against its competitor's state and the
 * simulation clock.
 */
#include "gamelogic/hud/rival_map_markers.h"

#include <cmath>

#include "app/modules/manager_call_log.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "ui/managers/ui_road_map_data.h"

void RivalMapMarkers::Init(GameLogicModuleData* owner)
{
    ManagerCallLog::Record("RivalMarkers", "Init");
    module = owner;
    roadMap = nullptr;
    for (uint32_t i = 0; i < kCompetitors; ++i)
        records[i] = RivalMarker{0, kHidden, int32_t(i)};
    extra = RivalMarker{0, kHidden, -1};
    loaded = iconsCreated = 0;
}

bool RivalMapMarkers::Load()
{
    ManagerCallLog::Record("RivalMarkers", "IsReady");
    if (loaded == 0)
    {
        roadMap = &GetUIRoadMapData();
        loaded = 1;
    }
    return true;
}

void RivalMapMarkers::SetDisplayMode(int32_t competitor, uint32_t mode)
{
    if (competitor >= 0 && competitor < int32_t(kCompetitors))
        records[competitor].displayMode = mode;
}

void RivalMapMarkers::CreateIcons(int32_t local)
{
    const KoMathVPU::Vector4 origin{};
    // The local slot is left out here and gets the local image below, so it has no competitor as
    // its owner.
    for (int32_t i = 0; i < int32_t(kCompetitors); ++i)
        if (i != local)
            roadMap->AddCompetitorIcon(records[i].iconId, i, "", kRivalImage, kClampedRivalImage, origin, 0.0f, false);
    roadMap->AddIcon(extra.iconId, kLocalImage, kLocalImage, "", origin, 0.0f, false);
    if (local >= 0 && local < int32_t(kCompetitors))
        roadMap->AddIcon(records[local].iconId, kLocalImage, kLocalImage, "", origin, 0.0f, false);
    iconsCreated = 1;
}

void RivalMapMarkers::GetMarkerPose(const RivalMarker& record, KoMathVPU::Vector4& position, float& heading) const
{
    const Competitor* c = module != nullptr ? module->competitors.Get(record.competitor) : nullptr;
    const CompetitorServices::CarState car =
        c != nullptr && c->car != -1 ? CompetitorServices::ReadCar(c->car) : CompetitorServices::CarState{};
    position = car.transform.rows[3];
    const KoMathVPU::Vector4& f = car.transform.rows[2];
    // A car facing +x has the forward row (1, 0, 0), which gives -atan2(1, 0), about -1.571.
    heading = float(-std::atan2(double(f.x), double(f.z)));
}

void RivalMapMarkers::UpdateRecord(RivalMarker& record, int64_t now)
{
    const Competitor* c = module->competitors.GetActive(record.competitor);
    const PlayerStatusManager* status = module->modes.playerStatusManager;
    const bool carLoaded = c != nullptr && c->car != -1 && CompetitorServices::ReadCar(c->car).loaded != 0;
    // This overwrites the stored mode instead of only hiding the icon, so a marker stays hidden
    // after its car comes back until SetDisplayMode is called again.
    if (c == nullptr || (status != nullptr && status->IsEliminated(record.competitor)) || !carLoaded)
        record.displayMode = kHidden;
    MapIcon* icon = roadMap->FindIcon(record.iconId);
    if (icon == nullptr)
        return;
    // The simulation clock never runs below zero, so the quotient is the floor.
    const int64_t phase = now / kBlinkPhaseUs;
    // At 700000 us the phase is 1 and a blinking marker hides; at 1100000 it is 2 and the marker
    // shows. A mode outside the three named ones matches neither test and hides.
    const bool shown = record.displayMode == kShown || (record.displayMode == kBlinking && phase % 2 == 0);
    if (shown)
    {
        float heading = 0.0f;
        GetMarkerPose(record, icon->position, heading);
        icon->heading = heading;
    }
    icon->visible = shown ? 1 : 0;
}

void RivalMapMarkers::Update()
{
    ManagerCallLog::Record("RivalMarkers", "Update");
    if (module == nullptr || roadMap == nullptr)
        return;
    if (iconsCreated == 0)
    {
        const int32_t local = module->competitors.localIndex;
        if (local == -1)
            return;
        CreateIcons(local);
    }
    const int64_t now = PursuitWorld::SimulationTimeUs();
    for (RivalMarker& r : records)
        UpdateRecord(r, now);
    UpdateRecord(extra, now);
}
