/*
 * Collects the things an AI car may have to avoid into one candidate list and then lets a
 * controller walk the part of it that concerns that controller. Build pulls candidates through
 * Gather, which works through race cars, traffic and weapon objects in that order and keeps its
 * place in member cursors. BeginFilter then loads a controller's awareness, competitor and traffic
 * setting, and NextObstacle returns the matching entries one by one. Gathering and filtering share
 * these members, so BeginFilter has to run between Build and the first NextObstacle.
 */
#include "ai/ai_frame.h"

#include <cmath>

#include "ai/ai_module.h"

// Drops the height and scales the rest to length 1: (3, y, 4) becomes (0.6, 0.8). A vector
// pointing straight up or down gives (0, 0) instead of a division by zero.
void AIFlatHeading(const KoMathVPU::Vector4& forward, float out[2])
{
    const float length = std::sqrt(forward.x * forward.x + forward.z * forward.z);
    out[0] = length > 0.0f ? forward.x / length : 0.0f;
    out[1] = length > 0.0f ? forward.z / length : 0.0f;
}

namespace
{

bool IsAvoidedWeaponType(uint32_t type)
{
    return type == 3 || type == 4 || type == 11;
}

// The seed a weapon object's threshold is drawn from: its position's x as a whole number.
uint64_t PositionSeed(const KoMathVPU::Vector4& position)
{
    const float x = position.x;
    // Converting a float outside the int32 range is undefined, so such positions get seed 0. NaN
    // fails both comparisons and ends up here too.
    if (!(x > -2147483648.0f && x < 2147483648.0f))
        return 0;
    // The fraction is cut towards zero, so 12.9 and 12.1 both seed with 12 and share a threshold.
    // Negative values are sign-extended to 64 bits.
    return uint64_t(int64_t(int32_t(x)));
}
} // namespace

AIFrameContext::AIFrameContext()
{
    random.Seed(AIRandom::kFrameSeed);
}

// Reseeding before the draw makes the threshold depend on the seed alone, so an object keeps the
// same one whatever was gathered before it. A draw of 1.25 gives 25.
float AIFrameContext::ThresholdFor(uint64_t seed)
{
    random.Seed(seed);
    currentThreshold = (random.Next() - 1.0f) * 100.0f;
    return currentThreshold;
}

bool AIFrameContext::GatherRaceCar(const AIModule& module, AIObstacleCandidate& out)
{
    const AIModuleLinks& l = module.links;
    while (currentCompetitor + 1 < AIModule::kSlots)
    {
        // Here currentCompetitor is the walk's cursor. It advances before the checks, so a skipped
        // slot is not visited again and the next call resumes after the last car returned.
        const int32_t c = ++currentCompetitor;
        if (c == ownCompetitor || l.isCompetitorActive == nullptr || !l.isCompetitorActive(c) ||
            l.getCompetitorRaceCar == nullptr)
            continue;
        const int32_t car = l.getCompetitorRaceCar(c);
        AIRaceCarView view{};
        if (car < 0 || car >= AIModule::kSlots || l.getRaceCar == nullptr || !l.getRaceCar(car, view))
            continue;
        out.position = view.position;
        out.forward = view.forward;
        out.velocity = view.velocity;
        AIFlatHeading(view.forward, out.flatHeading);
        out.size = view.hasModel != 0 ? 2.0f * view.modelSize : 0.0f;
        out.threshold = 0.0f;
        out.kind = view.owner;
        return true;
    }
    return false;
}

bool AIFrameContext::GatherTraffic(const AIModule& module, AIObstacleCandidate& out)
{
    const AIModuleLinks& l = module.links;
    const uint64_t* set = l.getTrafficActiveSet != nullptr ? l.getTrafficActiveSet() : nullptr;
    if (set == nullptr || l.getTrafficVehicle == nullptr)
    {
        // Moving the cursor to the end marks the traffic as finished when a link is absent.
        trafficCursor = kTrafficRecords;
        return false;
    }
    while (trafficCursor < kTrafficRecords)
    {
        const uint32_t i = trafficCursor++;
        // The active set packs 64 records to a word: record 70 is bit 6 of word 1.
        if (((set[i / 64] >> (i % 64)) & 1u) == 0)
            continue;
        float threshold = 0.0f;
        if (i >= kPlacedFirst && i < kPlacedEnd)
        {
            threshold = ThresholdFor(i);
            // Written as a negated comparison so that a NaN awareness rejects the record. Records
            // outside the placed range skip this test and keep threshold 0.
            if (!(awareness >= threshold))
                continue;
        }
        AITrafficView view{};
        if (!l.getTrafficVehicle(i, view))
            continue;
        out.position = view.position;
        out.forward = view.forward;
        out.velocity = view.velocity;
        AIFlatHeading(view.forward, out.flatHeading);
        out.size = 2.0f * view.modelSize;
        out.threshold = threshold;
        out.kind = AIObstacleCandidate::kTrafficVehicle;
        return true;
    }
    return false;
}

bool AIFrameContext::GatherWeaponObject(const AIModule& module, AIObstacleCandidate& out)
{
    const AIModuleLinks& l = module.links;
    const uint32_t objects =
        l.getWeaponObjectCount != nullptr && l.getWeaponObject != nullptr ? l.getWeaponObjectCount() : 0;
    while (objectCursor >= 0 && uint32_t(objectCursor) < objects)
    {
        AIWeaponObjectView view{};
        // The cursor moves on within the call itself, so an object that cannot be read or is
        // filtered out does not stall the loop.
        if (!l.getWeaponObject(uint32_t(objectCursor++), view) || !IsAvoidedWeaponType(view.type) ||
            view.placed == 0)
            continue;
        const float threshold = ThresholdFor(PositionSeed(view.position));
        if (!(awareness >= threshold))
            continue;
        out.position = view.position;
        out.forward = view.forward;
        out.velocity = {};
        AIFlatHeading(view.forward, out.flatHeading);
        out.size = view.size;
        out.threshold = threshold;
        out.kind = AIObstacleCandidate::kWeaponObject;
        return true;
    }
    return false;
}

// When one source runs dry the phase moves on and the next source is tried in the same call, so
// false means that all allowed sources are exhausted. Without non-cars, both later phases are
// skipped.
bool AIFrameContext::Gather(const AIModule& module, AIObstacleCandidate& out)
{
    if (phase == kRaceCars)
    {
        if (GatherRaceCar(module, out))
            return true;
        phase = includeNonCars != 0 ? kTraffic : kWeaponObjects + 1;
    }
    if (phase == kTraffic)
    {
        if (GatherTraffic(module, out))
            return true;
        phase = kWeaponObjects;
    }
    if (phase == kWeaponObjects)
    {
        if (GatherWeaponObject(module, out))
            return true;
        phase = kWeaponObjects + 1;
    }
    return false;
}

void AIFrameContext::Build(const AIModule& module)
{
    count = 0;
    // The bounds are tested before Gather because a successful call uses up its source entry and
    // writes straight into candidates[count]. When the list fills up, the later sources are the
    // ones cut off, since race cars come first.
    while (count < capacity && count < kCandidates && Gather(module, candidates[count]))
        ++count;
    listCursor = -1;
    listBuilt = 1;
}

void AIFrameContext::BeginFilter(const AIController& controller)
{
    awareness = controller.GetAwareness();
    // From here on this is the controller's own competitor, which NextObstacle skips, and no
    // longer the gathering cursor.
    currentCompetitor = controller.competitor;
    includeNonCars = controller.avoidTraffic;
    listCursor = -1;
}

// Returns a pointer into the candidate array, so it holds only until the list is built again.
const AIObstacleCandidate* AIFrameContext::NextObstacle()
{
    while (listCursor + 1 < int32_t(count))
    {
        const AIObstacleCandidate& c = candidates[++listCursor];
        if (c.Competitor() == currentCompetitor)
            continue;
        if (!c.IsRaceCar() && includeNonCars != 1)
            continue;
        // Thresholds are tested again because this controller's awareness may differ from the one
        // used while gathering. At awareness 40 an entry with threshold 25 is returned and one
        // with 60 is skipped.
        if (!(c.threshold <= awareness))
            continue;
        return &c;
    }
    // Leaves the cursor at the end, so further calls keep returning null until BeginFilter rewinds
    // it.
    listCursor = int32_t(count);
    return nullptr;
}
