// The all-pairs form of the broad-phase search. The vehicle pair search is the one a step runs;
// this one tests every searched object against every other and keeps the relative speed, not the
// step's expansion, as each pair's value.
#include <cmath>

#include "physics/broad_phase.h"

namespace ko::physics
{
void BroadPhase::FindAllPairs(const KoMathVPU::Vector4& stepLength)
{
    for (uint32_t i = 0; i < objectCount; ++i)
    {
        if ((flags[i] & kFlagSearched) == 0)
            continue;
        for (uint32_t j = i + 1; j < objectCount; ++j)
        {
            if ((flags[j] & kFlagSearched) == 0)
                continue;
            const KoMathVPU::Vector4 &ci = bounds[i], &cj = bounds[j];
            const KoMathVPU::Vector4 &vi = velocities[i], &vj = velocities[j];
            const float dvx = vi.x - vj.x, dvy = vi.y - vj.y, dvz = vi.z - vj.z;
            const float speed = std::sqrt(dvx * dvx + dvy * dvy + dvz * dvz);
            const float dx = ci.x - cj.x, dy = ci.y - cj.y, dz = ci.z - cj.z;
            const float reach = ci.w + cj.w + stepLength.x * speed;
            if (reach * reach >= dx * dx + dy * dy + dz * dz)
                AddPair(i, j, speed);
        }
    }
}
} // namespace ko::physics
