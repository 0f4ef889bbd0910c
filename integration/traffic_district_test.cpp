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
