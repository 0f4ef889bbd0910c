// Traffic in the running game: the traffic module loads the district's road data, fills the
// lanes round the player's car and drives them.
#include "integration/traffic_run_support.h"

#include <cstdio>

namespace traffic_district_test
{
using traffic_run::GameRun;

TEST_F(GameRun, Probe)
{
    run.eventFrames = 900;
    run.observe = [](GameApplication& app, traffic_run::EventRun& r)
    {
        r.Hold(traffic_run::kKeyAccelerate, true);
        if (r.runFrames % 60 != 0)
            return;
        const TrafficSystem& s = app.traffic.system;
        uint32_t active = 0, alive = 0;
        for (uint32_t i = 0; i < 200; ++i)
        {
            active += s.activeDrivers.Test(i) ? 1 : 0;
            alive += s.alive.Test(i) ? 1 : 0;
        }
        std::printf("frame %u load %u phase %u zones %u drivers %u alive %u ai %u local %d\n", r.runFrames,
                    s.loadState, s.phase, s.loadedZones.count, active, alive, app.ai.state, s.localRaceCar);
    };
    ASSERT_EQ(Start(), kExitSuccess);
}
} // namespace traffic_district_test
namespace traffic_district_test
{
void ProbeAI(GameApplication& app, traffic_run::EventRun& r)
{
    if (r.runFrames % 60 != 0)
        return;
    for (int32_t c = 0; c < 8; ++c)
    {
        const Competitor* k = app.gameLogic.competitors.GetActive(c);
        if (k == nullptr)
            continue;
        KoMathVPU::Vector4 p{};
        if (const RaceCarRecord* car = k->car >= 0 ? app.raceCar.GetCarRecord(k->car) : nullptr)
            p = car->worldMatrix.rows[3];
        const char* behaviour = "-";
        const AIController* ai = k->aiDriver >= 0 && k->aiDriver < 8 ? &app.ai.controllers[k->aiDriver] : nullptr;
        if (ai != nullptr && ai->current != nullptr)
        {
            const AIBehaviour* b = ai->current;
            behaviour = b == &ai->race ? "race" : b == &ai->idle ? "idle" : b == &ai->chasing ? "chase"
                        : b == &ai->escape ? "escape" : b == &ai->startingGrid ? "grid" : b == &ai->raceStart ? "start"
                        : b == &ai->recover ? "recover" : b == &ai->chasingStandby ? "standby" : b == &ai->postRace ? "post" : "other";
        }
        const bool contact = k->car >= 0 && app.vehicleWorld.IsVehicleInSet(k->car);
        if (contact)
        {
            const auto& w = app.vehicleWorld.collisionAnalyzer.carWorldContacts[k->car];
            std::printf("contact pt %.2f %.2f %.2f n %.2f %.2f %.2f sep %.3f ", w.point.x, w.point.y, w.point.z, w.normal.x,
                        w.normal.y, w.normal.z, w.secondPoint.w);
        }
        std::printf("f %u c %d type %d ctl %d ai %d beh %s pos %.1f %.1f %.1f thr %.2f\n", r.runFrames, c, k->type,
                    k->controller, k->aiDriver, behaviour, p.x, p.y, p.z, ai ? ai->controls.gas : 0.0f);
    }
}

TEST_F(GameRun, ProbeRace)
{
    run.eventFrames = 1500;
    run.observe = [](GameApplication& app, traffic_run::EventRun& r)
    {
        r.Hold(traffic_run::kKeyAccelerate, true);
        if (r.runFrames == 200)
            for (int32_t c = 0; c < 8; ++c)
                if (const Competitor* k = app.gameLogic.competitors.GetActive(c); k != nullptr && k->aiDriver >= 0)
                {
                    AIDriveRequest request;
                    app.gameLogic.raceBalancing.FillDriveRequest(c, request);
                    AICommands::PushDriveRequest(&request, uint32_t(k->aiDriver), kAIRace);
                }
        ProbeAI(app, r);
    };
    ASSERT_EQ(Start(), kExitSuccess);
}

TEST_F(GameRun, ProbePursuit)
{
    run.challenge = WorldData::kPursuitChallenge;
    run.eventFrames = 1200;
    run.observe = [](GameApplication& app, traffic_run::EventRun& r) { ProbeAI(app, r); };
    ASSERT_EQ(Start(), kExitSuccess);
}
} // namespace traffic_district_test
