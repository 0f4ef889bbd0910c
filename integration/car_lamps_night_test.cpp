// The whole game in the world data tool's folder, on the recording device: the race cars' lamps
// reach the frame's light list. Once the player's driver is seated a time-of-day command makes
// it noon, then another night; a few frames later the main view's projected lights hold the player's two headlamp
// beams, at the front corners of the player's car and looking along it, with the headlamp's
// colour, attenuation and range and the low-beam headlight material, and the car's lamp table
// names one of them its headlight. The
// other cars show their headlamps as spot lamps, never as beams. By day, with the player's
// headlights switched off, no beam is thrown. Then the player takes the first in-car view, and
// its beams come from the driver's-seat settings, about as bright as from behind.
#include "integration/driver_run_support.h"

#include "effects/lighting/light_records.h"
#include "gamelogic/module_commands.h"
#include "app/application/car_lamp_links.h"
#include "graphics/graphics_module.h"
#include "graphics/render_target_table.h"
#include "render/device/device_constants.h"
#include "render/device/render_target_set.h"
#include "platform/software_graphics.h"
#include "racecar/car_lamps.h"
#include "racecar/race_car_module.h"
#include "racecar/vehicle_light_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace car_lamps_night_test
{
using namespace traffic_run;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

constexpr uint32_t kEventFrames = 200;
constexpr float kNoon = 12.0f * 3600.0f;
constexpr float kNight = 23.0f * 3600.0f;
// The shader constant that carries the local player's headlight to the main view.
constexpr uint32_t kPlayerHeadlightConstant = 13;

struct Seen
{
    bool seated = false;
    bool noonSent = false;
    uint32_t noonSentAt = 0;
    bool dayTaken = false;
    uint32_t dayBeams = 0;
    uint32_t dayHeadlights = 0;
    bool nightSent = false;
    uint32_t nightSentAt = 0;
    bool taken = false;
    int32_t car = -1;
    uint32_t headlights = 0;
    uint32_t lampControllers = 0;
    uint32_t lampDefinitions = 0;
    Matrix44 carWorld{};
    std::vector<ProjectedLightRecord> beams;
    // The graphics module's low-beam headlight material, which the beams light the light buffer with.
    const Material* lowBeam = nullptr;
    uint32_t spots = 0;
    uint32_t otherCars = 0;
    // Draws of one triangle into the first headlight target, by day and at night.
    uint32_t dayBeamDraws = 0;
    uint32_t nightBeamDraws = 0;
    LampTable table{};
    // The frame's player-headlight constant (three vectors) and the night factor it was lit with.
    float playerHeadlight[12] = {};
    float nightFactor = 0.0f;
    // Then the first in-car view: the camera behaviour it brought and the beams the main view held.
    bool inCarSent = false;
    uint32_t inCarSentAt = 0;
    bool inCarTaken = false;
    int32_t inCarBehaviour = -1;
    std::vector<ProjectedLightRecord> inCarBeams;
};

// The frame's one-triangle draws while the first headlight target is bound (the blur's passes
// draw quads, two triangles each).
uint32_t BeamDraws()
{
    const RenderTargetSet* first = GetRenderTargetTable().Entry(kTargetHeadlightFirst);
    if (first == nullptr)
        return 0;
    const std::string label = platform::GraphicsLabel(first->targets[0][0].surface.Get());
    std::string bound;
    uint32_t n = 0;
    for (const std::string& line : platform::GraphicsCallLog())
    {
        std::istringstream in(line);
        std::string name, a, b, c;
        in >> name >> a >> b >> c;
        if (name == "SetRenderTarget" && a == "0")
            bound = b;
        else if (name == "DrawPrimitive" && bound == label && c == "1")
            ++n;
    }
    return n;
}

// The player-headlight constant as the collation leaves it for the main view's draws: read when
// the main view's vehicles are handed in, which is after the constant is set; the frame's later
// steps rebind the constant set.
struct HeadlightCopy
{
    float values[12] = {};
    void (*traffic)(void*, const CollationView&, const CollationSlots (&)[3], VisibleEntityList*) = nullptr;
    const ShaderConstantSet* constants = nullptr;
};
HeadlightCopy& HeadlightSeen()
{
    static HeadlightCopy copy;
    return copy;
}
void CopyHeadlightThenSubmitTraffic(void* context, const CollationView& view, const CollationSlots (&slots)[3],
                                    VisibleEntityList* output)
{
    HeadlightCopy& copy = HeadlightSeen();
    if (view.kind == kCollationMainView && copy.constants != nullptr)
    {
        const uintptr_t at = copy.constants->values[kPlayerHeadlightConstant];
        if (at != 0)
            std::memcpy(copy.values, reinterpret_cast<const void*>(at), sizeof copy.values);
    }
    if (copy.traffic != nullptr)
        copy.traffic(context, view, slots, output);
}

void Observe(GameApplication& app, EventRun& run)
{
    Seen& s = DriverRun<Seen>::Current();
    // The log holds one frame: read after the frame, emptied for the next.
    struct ClearAfter
    {
        ~ClearAfter() { platform::ClearGraphicsCallLog(); }
    } clearAfter;
    if (!s.seated)
    {
        s.seated = PlayerDriverSeated(app, run);
        return;
    }
    if (!s.noonSent)
    {
        GraphicsCommands::SetTimeOfDay(kNoon, kNoon, 0.0f, 0, 0.0f);
        s.noonSent = true;
        s.noonSentAt = run.runFrames;
        return;
    }
    if (!s.dayTaken)
    {
        if (run.runFrames < s.noonSentAt + 5)
            return;
        s.dayTaken = true;
        s.dayBeamDraws = BeamDraws();
        s.dayBeams = app.graphics.renderer.lights.projectedLists[kLightViewMain].count;
        const Competitor* player = app.gameLogic.competitors.GetActive(run.player);
        if (const RaceCarRecord* r = player != nullptr && player->car >= 0 ? app.raceCar.GetCarRecord(player->car) : nullptr)
            s.dayHeadlights = r->headlights;
        return;
    }
    if (!s.nightSent)
    {
        HeadlightCopy& copy = HeadlightSeen();
        copy = HeadlightCopy{};
        CollationSubmitters& submitters = app.graphics.collation.submitters;
        copy.traffic = submitters.traffic;
        copy.constants = &app.graphics.renderer.frame.globalContext.constants;
        submitters.traffic = CopyHeadlightThenSubmitTraffic;
        GraphicsCommands::SetTimeOfDay(kNight, kNight, 0.0f, 0, 0.0f);
        s.nightSent = true;
        s.nightSentAt = run.runFrames;
        return;
    }
    if (s.taken)
    {
        if (!s.inCarSent)
        {
            app.gameLogic.GetCameraInterface().SetViewMode(1);
            s.inCarSent = true;
            s.inCarSentAt = run.runFrames;
            return;
        }
        if (s.inCarTaken || run.runFrames < s.inCarSentAt + 5)
            return;
        s.inCarTaken = true;
        s.inCarBehaviour = int32_t(app.camera.playerCamera.currentIndex);
        const auto& beams = app.graphics.renderer.lights.projectedLists[kLightViewMain];
        for (uint32_t i = 0; i < beams.count; ++i)
            s.inCarBeams.push_back(beams.records[i]);
        return;
    }
    if (run.runFrames < s.nightSentAt + 5)
        return;
    const Competitor* player = app.gameLogic.competitors.GetActive(run.player);
    s.car = player != nullptr ? player->car : -1;
    const RaceCarRecord* r = s.car >= 0 ? app.raceCar.GetCarRecord(s.car) : nullptr;
    if (r == nullptr)
        return;
    s.taken = true;
    s.nightBeamDraws = BeamDraws();
    s.headlights = r->headlights;
    s.carWorld = r->worldMatrix;
    for (uint32_t i = 0; i < r->GetControllerCount(); ++i)
        if (r->GetController(i)->typeId == VehicleLightController::kTypeId && r->IsControllerActive(i))
        {
            ++s.lampControllers;
            s.lampDefinitions +=
                static_cast<const VehicleLightController*>(r->GetController(i))->GetLightDefinitionCount();
        }
    const DynamicLightList& lights = app.graphics.renderer.lights;
    const auto& beams = lights.projectedLists[kLightViewMain];
    for (uint32_t i = 0; i < beams.count; ++i)
        s.beams.push_back(beams.records[i]);
    s.lowBeam = app.graphics.renderer.GlobalMaterial(kResourceHeadlightLowBeam);
    s.spots = lights.spotLists[kLightViewMain].count;
    for (int32_t car = 0; car < RaceCarModule::kCars; ++car)
        if (car != s.car && app.raceCar.HasCarModel(car) && app.raceCar.IsCarActive(car))
            ++s.otherCars;
    if (app.worldCollation.carLamps != nullptr)
        s.table = app.worldCollation.carLamps->tables[s.car];
    std::memcpy(s.playerHeadlight, HeadlightSeen().values, sizeof s.playerHeadlight);
    s.nightFactor = app.graphics.environment.state.lightSwitchFactor;
}

using CarLampsNight = DriverRun<Seen>;

Vector4 InCar(const Matrix44& world, const Vector4& p)
{
    // The car's frame has orthonormal rows: project the offset from its origin on them.
    const Vector4 d{p.x - world.rows[3].x, p.y - world.rows[3].y, p.z - world.rows[3].z, 0.0f};
    Vector4 out{};
    float* lanes[3] = {&out.x, &out.y, &out.z};
    for (int axis = 0; axis < 3; ++axis)
        *lanes[axis] = d.x * world.rows[axis].x + d.y * world.rows[axis].y + d.z * world.rows[axis].z;
    return out;
}

TEST_F(CarLampsNight, AtNightThePlayersHeadlampsThrowTheirBeams)
{
    ASSERT_NO_FATAL_FAILURE(RunEvent(kEventFrames, Observe));
    ASSERT_TRUE(seen.taken) << "the player's car never came";
    // By day the player's headlights are off and throw nothing.
    ASSERT_TRUE(seen.dayTaken);
    EXPECT_EQ(seen.dayHeadlights, 0u);
    EXPECT_EQ(seen.dayBeams, 0u);
    // Every other car in the race shows its two headlamps as spot lamps.
    EXPECT_GE(seen.otherCars, 1u);
    EXPECT_EQ(seen.spots, 2 * seen.otherCars);
    EXPECT_EQ(seen.lampControllers, 1u);
    EXPECT_EQ(seen.lampDefinitions, 2u);
    EXPECT_EQ(seen.headlights, 1u);
    ASSERT_EQ(seen.beams.size(), 2u);
    // Where the car's data puts them: the front corners, half way up the body.
    const float corners[2][3] = {{-0.6f, 0.6f, 2.2f}, {0.6f, 0.6f, 2.2f}};
    bool found[2] = {false, false};
    for (const ProjectedLightRecord& beam : seen.beams)
    {
        const Vector4 at = InCar(seen.carWorld, beam.frame.rows[3]);
        for (int k = 0; k < 2; ++k)
            if (std::fabs(at.x - corners[k][0]) < 1e-3f && std::fabs(at.y - corners[k][1]) < 1e-3f &&
                std::fabs(at.z - corners[k][2]) < 1e-3f)
                found[k] = true;
        // Looking along the car.
        const Vector4& forward = beam.frame.rows[2];
        EXPECT_NEAR(forward.x * seen.carWorld.rows[2].x + forward.y * seen.carWorld.rows[2].y +
                        forward.z * seen.carWorld.rows[2].z,
                    1.0f, 1e-3f);
        // The headlamp's warm white, lit.
        EXPECT_GT(beam.colour.x, 0.0f);
        EXPECT_NEAR(beam.colour.y / beam.colour.x, 0.95f, 1e-3f);
        EXPECT_NEAR(beam.colour.z / beam.colour.x, 0.85f, 1e-3f);
        // Drawn into the light buffer with the low-beam material.
        EXPECT_EQ(beam.material, seen.lowBeam);
    }
    EXPECT_NE(seen.lowBeam, nullptr) << "no low-beam headlight material loaded";
    EXPECT_TRUE(found[0]) << "no beam at the left headlamp";
    EXPECT_TRUE(found[1]) << "no beam at the right headlamp";
    // The car's lamp table: the two beams with the shape's attenuation and range, the last its
    // headlight.
    ASSERT_GE(seen.table.count, 2u);
    uint32_t tableBeams = 0;
    for (uint32_t i = 0; i < seen.table.count; ++i)
    {
        if (seen.table.kinds[i] != LampTable::kProjected)
            continue;
        ++tableBeams;
        EXPECT_FLOAT_EQ(seen.table.falloffs[i].x, 0.02f);
        EXPECT_FLOAT_EQ(seen.table.falloffs[i].y, 0.1f);
        EXPECT_FLOAT_EQ(seen.table.falloffs[i].z, 1.0f);
        EXPECT_FLOAT_EQ(seen.table.falloffs[i].w, 40.0f);
    }
    EXPECT_EQ(tableBeams, 2u);
    EXPECT_EQ(seen.table.hasHeadlight, 1);
    ASSERT_LT(seen.table.headlightIndex, seen.table.count);
    EXPECT_EQ(seen.table.kinds[seen.table.headlightIndex], uint32_t(LampTable::kProjected));
    // The main view's player headlight is that lamp of the player's own car: where it is, its
    // colour ten times the night factor, its direction 35 times with -35 last.
    const uint32_t h = seen.table.headlightIndex;
    EXPECT_GT(seen.nightFactor, 0.0f);
    const Vector4& at = seen.table.positions[h];
    const Vector4& colour = seen.table.colours[h];
    const Vector4& along = seen.table.directions[h];
    const float k = 10.0f * seen.nightFactor;
    const float expected[12] = {at.x,        at.y,        at.z,        0.0f, colour.x * k, colour.y * k,
                                colour.z * k, 0.0f,       along.x * 35, along.y * 35, along.z * 35, -35.0f};
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(seen.playerHeadlight[i], expected[i]) << i;
    // The lamp sits at one of the car's front corners.
    const Vector4 inCar = InCar(seen.carWorld, at);
    EXPECT_NEAR(std::fabs(inCar.x), 0.6f, 1e-3f);
    EXPECT_NEAR(inCar.z, 2.2f, 1e-3f);
    // The plain recording adapter offers no depth to read: no beam is drawn.
    EXPECT_EQ(seen.nightBeamDraws, 0u);
    // From the driver's seat (behaviour 5) the beams take that view's intensity, 54 in place of
    // the beam's own 50, on the beam's colour: a little brighter than from behind, not the
    // road-whitening fifty-fold of a white beam colour.
    ASSERT_TRUE(seen.inCarTaken) << "the in-car view never came";
    EXPECT_EQ(seen.inCarBehaviour, 5);
    ASSERT_EQ(seen.inCarBeams.size(), seen.beams.size());
    for (size_t i = 0; i < seen.beams.size(); ++i)
    {
        const Vector4& outside = seen.beams[i].colour;
        const Vector4& inside = seen.inCarBeams[i].colour;
        EXPECT_NEAR(inside.x, outside.x * 54.0f / 50.0f, 1e-4f) << "beam " << i;
        EXPECT_NEAR(inside.y, outside.y * 54.0f / 50.0f, 1e-4f) << "beam " << i;
        EXPECT_NEAR(inside.z, outside.z * 54.0f / 50.0f, 1e-4f) << "beam " << i;
        EXPECT_LT(inside.x, 1.5f) << "beam " << i;
        // The in-car attenuation: linear only.
        EXPECT_FLOAT_EQ(seen.inCarBeams[i].attenuation.x, 0.0f);
        EXPECT_FLOAT_EQ(seen.inCarBeams[i].attenuation.y, 0.2f);
    }
}

// On an adapter whose depth can be read, the beams reach the frame: at night each of the two is
// drawn as one screen triangle into the first headlight target, and then the one screen pass over
// the target they lit. By day nothing is thrown into that target, so nothing is drawn into it.
TEST_F(CarLampsNight, WithAReadableDepthTheBeamsAreDrawnAtNightOnly)
{
    platform::SoftwareGraphicsConfig& config = platform::GetSoftwareGraphicsConfig();
    config.identifier.vendorId = 0x8086;
    config.formats.push_back({platform::kUsageDepthStencil, platform::kResourceSurface, kFormatIntz});
    config.formats.push_back({platform::kUsageDepthStencil, platform::kResourceTexture, kFormatIntz});
    ASSERT_NO_FATAL_FAILURE(RunEvent(kEventFrames, Observe));
    ASSERT_TRUE(seen.taken) << "the player's car never came";
    ASSERT_EQ(seen.beams.size(), 2u);
    EXPECT_EQ(seen.dayBeams, 0u);
    EXPECT_EQ(seen.dayBeamDraws, 0u);
    EXPECT_EQ(seen.nightBeamDraws, 3u);
}
} // namespace car_lamps_night_test
