/*
 * Loads roadblock layouts, segments and prop models, then turns each requested roadblock into
 * placed vehicles and props. Update drives the loader and moves every record through its stages:
 * clear traffic, lay out pieces, probe the ground, probe the clearance, spawn, and back to laying
 * out until the layout's side segments are used up. The two waiting stages are left in
 * ProcessProbeResults, so both methods must keep running for a roadblock to progress. Props
 * outlive their roadblock record: they stay in a list of their own, are woken or removed by
 * distance, and go all together when the end time comes.
 */
#include "gamelogic/modes/pursuit_services.h"

#include <cmath>
#include <cstring>

#include "collision/volumes/scene_queries.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/modes/roadblock_layouts.h"
#include "gamelogic/modes/roadblock_world.h"
#include "gamelogic/pursuit/pursuit_world.h"

namespace
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

Vector4 Add(const Vector4& a, const Vector4& b)
{
    // The w comes from the first operand, so a point plus a scaled direction keeps the point's w.
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w};
}
Vector4 Scale(const Vector4& a, float s)
{
    return {a.x * s, a.y * s, a.z * s, 0.0f};
}
Vector4 Negate(const Vector4& a)
{
    return {-a.x, -a.y, -a.z, 0.0f};
}
Vector4 Cross(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// Zero stays zero.
Vector4 Normalised(const Vector4& a)
{
    // The length is tested before dividing, so a zero vector, such as the cross product of
    // parallel vectors, gives zeros and not NaN.
    const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return length > 0.0f ? Vector4{a.x / length, a.y / length, a.z / length, 0.0f} : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}
float DistanceSquared(const Vector4& a, const Vector4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Up is +y: ground probes run along it, and crossing it with a road direction gives the direction
// across the road. For a road along +z, that is +x.
const Vector4 kUp{0.0f, 1.0f, 0.0f, 0.0f};

uint32_t ProbeTag(uint16_t pieceId)
{
    // Piece id in the low 16 bits, requester in the byte above. ProcessProbeResults takes the tag
    // apart the same way to pick its own answers out of the shared result stream.
    return uint32_t(pieceId) | RoadblockManager::kProbeRequester << 16;
}

// One segment probe of a piece: its tag, the query kind, no ignored object, mode 0 and the extra
// byte -1, with the buffer's busy bit set around the write. False when there is no buffer or
// the list is full.
enum class ProbeList
{
    Ground,
    Clearance
};
bool PostProbe(ProbeList which, uint16_t pieceId, const Vector4& start, const Vector4& end)
{
    // The links are function pointers that may be unset, so each is tested before its call. Here
    // an unset one counts as having no buffer.
    const RoadblockWorld::Links& links = RoadblockWorld::GetLinks();
    VX::Scene::SceneQueryBuffer* queries = links.sceneQueries != nullptr ? links.sceneQueries() : nullptr;
    if (queries == nullptr)
        return false;
    VX::Scene::SetBusy(&queries->state);
    // The list decides the kind of answer: a nearest segment comes back as a hit with point,
    // normal and surface, a blocked segment as a plain yes or no.
    const bool posted =
        which == ProbeList::Ground
            ? VX::Scene::SceneQueryList::AddSegment(queries->segmentNearest, ProbeTag(pieceId),
                                                    RoadblockManager::kGroundQuery, 0xFF, start, end,
                                                    VX::Scene::kNoObject, 0) != nullptr
            : VX::Scene::SceneQueryList::AddSegment(queries->segmentBlocked, ProbeTag(pieceId),
                                                    RoadblockManager::kClearanceQuery, 0xFF, start, end,
                                                    VX::Scene::kNoObject, 0) != nullptr;
    VX::Scene::ClearBusy(&queries->state);
    return posted;
}

bool PostGroundProbe(const RoadblockPiece& p)
{
    // A vertical segment from above the laid-out position to below it, so that ground somewhat
    // higher or lower than the road point is still met.
    return PostProbe(ProbeList::Ground, p.id, Add(p.position, Scale(kUp, RoadblockManager::kGroundAbove)),
                     Add(p.position, Scale(kUp, -RoadblockManager::kGroundBelow)));
}

bool PostClearanceProbe(const RoadblockPiece& p)
{
    // Runs across the road through the piece's middle, raised above the position, which by now is
    // the ground point found by the first probe.
    const Vector4 lifted = Add(p.position, Scale(kUp, RoadblockManager::kClearanceLift));
    return PostProbe(ProbeList::Clearance, p.id, Add(lifted, Scale(p.lateral, RoadblockManager::kClearanceHalfWidth)),
                     Add(lifted, Scale(p.lateral, -RoadblockManager::kClearanceHalfWidth)));
}

// The placement of a spawned piece: turned by its yaw about the ground normal, facing back along
// the road.
Matrix44 PieceTransform(const RoadblockPiece& p)
{
    // Rows 0 and 2 are the facing and side axes turned by the yaw, row 1 is the ground normal and
    // row 3 the position. With forward +z and normal +y, yaw 0 gives row 0 = -z and row 2 = +x;
    // yaw 90 gives row 0 = -x and row 2 = -z.
    const Vector4 back = Negate(p.forward);
    const Vector4 side = Normalised(Cross(back, p.normal));
    const float yaw = p.yaw * RoadblockManager::kDegreesToRadians;
    const float c = std::cos(yaw), s = std::sin(yaw);
    Matrix44 m{};
    m.rows[0] = Add(Scale(back, c), Scale(side, -s));
    m.rows[0].w = 0.0f;
    m.rows[1] = {p.normal.x, p.normal.y, p.normal.z, 0.0f};
    m.rows[2] = Add(Scale(back, s), Scale(side, c));
    m.rows[2].w = 0.0f;
    m.rows[3] = {p.position.x, p.position.y, p.position.z, 1.0f};
    return m;
}

bool AllInState(const RoadblockRequest& r, uint32_t state)
{
    // True for a request without pieces. ProcessProbeResults relies on this to carry an empty pass
    // through both waiting stages.
    for (uint32_t i = 0; i < r.pieceCount; ++i)
        if (r.pieces[i].state != state)
            return false;
    return true;
}

RoadblockPiece* FindPiece(RoadblockRequest& r, uint32_t id)
{
    for (uint32_t i = 0; i < r.pieceCount; ++i)
        if (r.pieces[i].id == id)
            return &r.pieces[i];
    return nullptr;
}
} // namespace

// --- Loading ---------------------------------------------------------------------------------

void RoadblockManager::AddSegmentNumber(uint32_t number)
{
    // Finds the sorted place: the first entry that is not smaller than the number.
    uint32_t at = 0;
    while (at < segmentCount && segmentNumbers[at] < number)
        ++at;
    // Zero stands for no segment, and a number shared by several layouts is loaded once.
    if (number == 0 || (at < segmentCount && segmentNumbers[at] == number))
        return;
    if (segmentCount >= kMostSegments)
    {
        // The map holds nine; a further segment is not loaded and its place yields no pieces.
        ++segmentsDropped;
        return;
    }
    // The handle's slot is the order of arrival, not the sorted place, because the acquire list is
    // given the handle's address and the handle must not move afterwards. Adding 50, 20, 30 gives
    // numbers {20, 30, 50} with slots {1, 2, 0}.
    const uint8_t slot = uint8_t(segmentCount);
    // Shifts from the end downwards, so that no entry is overwritten before it has been copied.
    for (uint32_t i = segmentCount; i > at; --i)
    {
        segmentNumbers[i] = segmentNumbers[i - 1];
        segmentSlots[i] = segmentSlots[i - 1];
    }
    segmentNumbers[at] = number;
    segmentSlots[at] = slot;
    ++segmentCount;
    acquireList.AddResourceByNumber(number, kRecordType, &segmentHandles[slot], 0, 0);
}

bool RoadblockManager::Load()
{
    // At most one request is submitted per call, and the next call looks at its state. Stages 0 to
    // 3 return true even while a request is pending; false comes from stages 4 and 5, while the
    // world or the models are awaited. True alone therefore does not mean loaded, which is why
    // IsReady also tests for stage 6.
    switch (loaderStage)
    {
    case 0:
        bundleList.Reset();
        bundleList.AddBundle(kBundle, kRecordType, &bundleCompletion, kBundleFlags);
        bundleList.Submit();
        loaderStage = 1;
        return true;
    case 1:
        if (Contract::IsPending(bundleList.state))
            return true;
        // One list serves layouts, segments and models in turn. It is reset only after its
        // previous request has stopped pending.
        acquireList.Reset();
        for (uint32_t i = 0; i < kLayouts; ++i)
            acquireList.AddResourceByNumber(kLayoutRecords[i], kRecordType, &layouts[i], 0, 0);
        acquireList.Submit();
        loaderStage = 2;
        return true;
    case 2:
    {
        // The segment numbers stand inside the layout records, so the layouts must have arrived
        // before the segments can be asked for. A layout that cannot be read adds no segments.
        if (Contract::IsPending(acquireList.state))
            return true;
        acquireList.Reset();
        for (uint32_t i = 0; i < kLayouts; ++i)
        {
            RoadblockData::Layout layout;
            if (!RoadblockData::ReadLayout(layouts[i], layout))
                continue;
            AddSegmentNumber(layout.centreSegment);
            for (uint32_t k = 0; k < layout.positiveCount; ++k)
                AddSegmentNumber(layout.positive[k]);
            for (uint32_t k = 0; k < layout.negativeCount; ++k)
                AddSegmentNumber(layout.negative[k]);
        }
        acquireList.Submit();
        loaderStage = 3;
        return true;
    }
    case 3:
        if (Contract::IsPending(acquireList.state))
            return true;
        // From stage 4 on the layouts and segments are in, which is what Advance waits for. A
        // retry of the models goes back to 4 and not lower, so roadblocks under way are not held
        // up by it.
        loaderStage = 4;
        [[fallthrough]];
    case 4:
    {
        const RoadblockWorld::Links& links = RoadblockWorld::GetLinks();
        if (links.isWorldReady == nullptr || !links.isWorldReady())
            return false;
        acquireList.Reset();
        // The count starts again at zero because this stage is repeated when the models fail to
        // arrive.
        propModelCount = 0;
        for (uint32_t i = 0; i < kPropModels; ++i)
        {
            // The key is stored at the same index as the handle, so that FindPropModel can go from
            // a piece's model key to its model.
            propModelKeys[i] = kPropModelKeys[i];
            propModels[i] = {};
            acquireList.AddResourceByName(kPropModelPaths[i], kModelType, &propModels[i]);
            ++propModelCount;
        }
        acquireList.Submit();
        loaderStage = 5;
        return false;
    }
    case 5:
        if (Contract::IsPending(acquireList.state))
            return false;
        if (acquireList.state == Contract::StateComplete)
        {
            loaderStage = 6;
            return true;
        }
        // A model that failed to come: ask again.
        loaderStage = 4;
        return false;
    default:
        return true;
    }
}

bool RoadblockManager::IsReady()
{
    // Asking is what moves the loader: each call runs Load one step, so polling this brings the
    // data in even when no roadblock has been requested.
    if (!Load() || loaderStage != 6 || module == nullptr || !PursuitWorld::IsClockRunning())
        return false;
    const RoadblockWorld::Links& links = RoadblockWorld::GetLinks();
    if (links.isEventLoaded == nullptr || !links.isEventLoaded(module))
        return false;
    // The local competitor must exist, be set up in its challenge and be within the timed range.
    const Competitor* local = module->competitors.GetLocalCompetitor();
    return local != nullptr && local->participant.IsSetUp() && local->participant.IsInTimedRange();
}

DovResource::THandle RoadblockManager::FindSegment(uint32_t number) const
{
    // Goes through segmentSlots, since the numbers are sorted and the handles are not. An unknown
    // number gives a null handle, and LayOutPass then passes over the segment.
    for (uint32_t i = 0; i < segmentCount; ++i)
        if (segmentNumbers[i] == number)
            return segmentHandles[segmentSlots[i]];
    return {};
}

DovResource::THandle RoadblockManager::FindPropModel(uint32_t key) const
{
    for (uint32_t i = 0; i < propModelCount; ++i)
        if (propModelKeys[i] == key)
            return propModels[i];
    return {};
}

// --- Requests ------------------------------------------------------------------------------------

bool RoadblockManager::RoadblockFlag() const
{
    // Checked when a roadblock is added and again when a prop is created, as the mode can end
    // between the two.
    return module != nullptr && module->modes.IsBlitzhuntActive();
}

RoadblockHandle RoadblockManager::AddRoadblock(const RoadblockRequest& request)
{
    // A refusal is a default handle and changes nothing, neither the count nor the random
    // generator.
    if (!RoadblockFlag() || count >= kMostRoadblocks)
        return {};
    // The offset across the road: wider roads keep the barrier further out. The same seed always
    // gives the same offset and side.
    const bool wide = request.roadWidth > kWideRoad;
    const float lower = wide ? 4.0f : 2.0f;
    const float upper = wide ? 5.0f : 2.5f;
    // The cast through int32_t extends the sign: a seed of 0xFFFFFFFF becomes 64 set bits. The
    // float is drawn before the bit, and swapping the two draws would change the result of every
    // seed.
    random.Seed(uint64_t(int64_t(int32_t(request.seed))));
    const float r = random.NextFloat();
    const bool negative = random.NextBit();
    float offset = lower + (upper - lower) * (r - 1.0f);
    if (negative)
        offset = -offset;
    const uint32_t slot = count++;
    // The whole request is copied and then every progress field is set back, so a caller may pass
    // a request that was used before.
    records[slot] = request;
    RoadblockRequest& stored = records[slot];
    stored.lateralOffset = offset;
    stored.stage = kStageStart;
    stored.subStage = 0;
    stored.centreBuilt = 0;
    stored.builtNegative = stored.builtPositive = 0;
    stored.segmentChosen = 0;
    stored.pieceCount = 0;
    // A time of zero means now. The traffic clearing and the spawned vehicles both use the stored
    // time.
    if (stored.time == 0)
        stored.time = PursuitWorld::SimulationTimeUs();
    // The serial identifies the roadblock, while the slot is only where the search for it begins.
    serials[slot] = ++nextSerial;
    return {int32_t(slot), serials[slot]};
}

RoadblockRequest* RoadblockManager::Find(const RoadblockHandle& handle)
{
    // A slot holds the same roadblock while its serial matches; removals move records down, so a
    // handle looks for its serial from its slot downwards.
    for (int32_t i = handle.slot < int32_t(count) ? handle.slot : int32_t(count) - 1; handle.IsValid() && i >= 0; --i)
        if (serials[i] == handle.serial)
            return &records[i];
    // For example, handle {slot 2, serial 7} is still found in slot 1 after slot 0 was removed.
    // The pointer returned is good until the next removal, which may move another record into its
    // place.
    return nullptr;
}

void RoadblockManager::RemoveAt(uint32_t slot)
{
    // The slot must be below the count. Records keep their order and only move down, which Find
    // depends on, and the freed last place is cleared. Props already spawned by the roadblock are
    // not touched.
    for (uint32_t i = slot; i + 1 < count; ++i)
    {
        records[i] = records[i + 1];
        serials[i] = serials[i + 1];
    }
    --count;
    records[count] = RoadblockRequest{};
    serials[count] = 0;
}

void RoadblockManager::OnRoadblockEnded(const RoadblockHandle& handle)
{
    // A handle whose roadblock is already gone does nothing. The slot comes from the pointer's
    // distance to the start of the array, as the handle's own slot may be out of date.
    if (const RoadblockRequest* r = Find(handle))
        RemoveAt(uint32_t(r - records));
}

void RoadblockManager::OnRoadblockCrash(const RoadblockHandle& handle, const Vector4& centre,
                                        const Vector4& carPosition)
{
    if (RoadblockRequest* r = Find(handle))
    {
        r->crashed = 1;
        r->crashCentre = centre;
        r->crashCar = carPosition;
    }
}

void RoadblockManager::SetEndTime(int64_t time, bool immediate)
{
    // Only stored here; the next Update that finds the time reached, or the immediate flag set,
    // removes all props. INT64_MIN is the value for no end time, so passing it switches the end
    // off even with the immediate flag.
    endTime = time;
    endNow = immediate ? 1 : 0;
}

void RoadblockManager::WithdrawAll()
{
    // Taken from the end, so that no record has to be moved. Spawned props stay.
    while (count > 0)
        RemoveAt(count - 1);
}

uint32_t RoadblockManager::NextRoadblockSerial()
{
    // Returns the current value and prepares the next, going from the last serial back to 1. One
    // is drawn for each layout pass, not for each roadblock, so the pieces of successive passes
    // get different ids.
    const uint32_t serial = roadblockSerial;
    roadblockSerial = serial >= kLastRoadblockSerial ? 1 : serial + 1;
    return serial;
}

// A prop is a world entity under its id, as the helicopter's body and the spike strips are under
// theirs: all draw from the world's one counter, so that no two live entities ask for one key
// (the world makes nothing under a key it already holds).
uint32_t RoadblockManager::NextPropId()
{
    return NextEntityTag();
}

// --- Roadblock stages --------------------------------------------------------------------------

void RoadblockManager::Update()
{
    // Nothing else asks for the layouts: the first roadblock asked for starts the loader, so a
    // game that never deploys one never loads them.
    if (loaderStage != 6 && (count > 0 || loaderStage != 0))
        Load();
    for (uint32_t i = 0; i < count;)
    {
        // After a removal the next record has moved into place i, so the index stays; stepping on
        // would skip that record for this update.
        bool remove = false;
        Advance(records[i], remove);
        if (remove)
            RemoveAt(i);
        else
            ++i;
    }
    if (endTime != INT64_MIN && (endNow != 0 || PursuitWorld::SimulationTimeUs() >= endTime))
    {
        // Cleared before the props go, so that one end time removes them once and props added
        // later are kept.
        endTime = INT64_MIN;
        endNow = 0;
        RemoveAllProps();
    }
    UpdatePropPhysics();
}

void RoadblockManager::Advance(RoadblockRequest& r, bool& remove)
{
    // The layout is read again on each call and not kept in the record. The index is tested first,
    // so an index out of range never reaches the array; it counts as having no layout and ends the
    // roadblock.
    RoadblockData::Layout layout;
    const bool haveLayout = r.layoutIndex < kLayouts && RoadblockData::ReadLayout(layouts[r.layoutIndex], layout);
    switch (r.stage)
    {
    // Each call takes one step at most, so a roadblock needs several updates even when every probe
    // is answered at once.
    case kStageStart:
        r.stage = kStageClearTraffic;
        return;
    case kStageClearTraffic:
    {
        // Waits while any competitor still has a road reset pending; the stage stays as it is and
        // the test is repeated on the next update.
        if (module != nullptr)
            for (int32_t c = 0; c < int32_t(CompetitorsManager::kCompetitors); ++c)
                if (module->roadResets.IsRequestPending(c))
                    return;
        // The layouts and their segments must be in first.
        if (loaderStage < 4)
            return;
        if (!haveLayout)
        {
            r.stage = kStageDone;
            return;
        }
        r.spacing = layout.spacing;
        TrafficCommands::ClearTrafficInRadius(r.position, kClearTrafficRadius,
                                              uint64_t(r.time - kClearTrafficLeadUs), 0);
        r.stage = kStageLayOut;
        r.subStage = 0;
        return;
    }
    case kStageLayOut:
        if (!haveLayout)
        {
            r.stage = kStageDone;
            return;
        }
        LayOutPass(r, layout);
        // The pass has posted the ground probes for its pieces. The stage changes even when no
        // piece was added, and the empty pass runs through to the spawn stage.
        r.stage = kStageGroundWait;
        return;
    case kStageGroundWait:
    case kStageClearanceWait:
        return;
    case kStageClearance:
    {
        // Drops the pieces without usable ground and packs the rest to the front. With five pieces
        // of which 1 and 3 are unusable, 0, 2 and 4 move to 0, 1 and 2, and places 3 and 4 are
        // cleared.
        uint32_t kept = 0;
        for (uint32_t i = 0; i < r.pieceCount; ++i)
        {
            RoadblockPiece p = r.pieces[i];
            if (p.usable == 0)
                continue;
            // From here on usable means clear of obstacles. It starts at zero, so a piece without
            // a favourable clearance answer is not spawned.
            p.usable = 0;
            // A probe the scene could not take leaves the piece blocked.
            p.state = PostClearanceProbe(p) ? RoadblockPiece::kClearanceSent : RoadblockPiece::kClearanceKnown;
            r.pieces[kept++] = p;
        }
        for (uint32_t i = kept; i < r.pieceCount; ++i)
            r.pieces[i] = RoadblockPiece{};
        r.pieceCount = kept;
        r.stage = kStageClearanceWait;
        return;
    }
    case kStageSpawn:
        for (uint32_t i = 0; i < r.pieceCount; ++i)
            if (r.pieces[i].usable != 0)
                SpawnPiece(r, r.pieces[i]);
        // One pass covers only one part of a segment, so the roadblock goes back to laying out
        // while either side list has segments left. The piece list is emptied for the next pass.
        if (haveLayout && (r.builtNegative < layout.negativeCount || r.builtPositive < layout.positiveCount))
        {
            r.pieceCount = 0;
            r.stage = kStageLayOut;
        }
        else
            r.stage = kStageDone;
        return;
    default:
        // The done stage has no case of its own and ends up here, so the record is removed on the
        // update after it was finished.
        remove = true;
        return;
    }
}

bool RoadblockManager::ChooseSegment(RoadblockRequest& r, const RoadblockData::Layout& layout, uint32_t& number,
                                     float& offset)
{
    const RoadblockWorld::Links& links = RoadblockWorld::GetLinks();
    for (;;)
    {
        // The centre segment comes first, then the negative list, then the positive one. The place
        // is worked out once per segment and kept in the request, because its centre piece and two
        // sides may take three separate passes.
        if (r.centreBuilt == 0)
        {
            number = layout.centreSegment;
            if (r.segmentChosen == 0)
            {
                r.segmentCentre = r.position;
                r.segmentDirection = r.direction;
                r.segmentOffset = r.lateralOffset;
                r.segmentChosen = 1;
            }
            offset = r.segmentOffset;
            return true;
        }
        const bool negative = r.builtNegative < layout.negativeCount;
        // Both lists are used up: nothing is left to lay out.
        if (!negative && r.builtPositive >= layout.positiveCount)
            return false;
        const uint32_t index = negative ? r.builtNegative : r.builtPositive;
        number = negative ? layout.negative[index] : layout.positive[index];
        if (r.segmentChosen == 0)
        {
            // The distance grows with the index. With a spacing of 30 the first segment is looked
            // for 30 along the road from the roadblock and the second 60, in each direction.
            const Vector4 way = negative ? Negate(r.direction) : r.direction;
            Vector4 at{}, heading{};
            if (links.roadPoint == nullptr ||
                !links.roadPoint(module, r.position, way, r.spacing * float(index + 1), at, heading))
            {
                // No road there: the segment is passed over.
                SegmentDone(r, layout);
                continue;
            }
            r.segmentCentre = at;
            r.segmentDirection = heading;
            r.segmentOffset = negative ? -r.lateralOffset : r.lateralOffset;
            r.segmentChosen = 1;
        }
        offset = r.segmentOffset;
        return true;
    }
}

void RoadblockManager::SegmentDone(RoadblockRequest& r, const RoadblockData::Layout& layout)
{
    if (r.centreBuilt == 0)
    {
        // The centre segment's points become the roadblock's own: the outermost piece position on
        // each side, and the middle.
        r.centreBuilt = 1;
        r.pointA = r.keptA;
        r.centre = r.keptStart;
        r.pointB = r.keptB;
    }
    else if (r.builtNegative < layout.negativeCount)
        ++r.builtNegative;
    else
        ++r.builtPositive;
    // The next segment begins again with its centre piece and has its place chosen anew.
    r.subStage = 0;
    r.segmentChosen = 0;
}

void RoadblockManager::AddPiece(RoadblockRequest& r, uint16_t id, const RoadblockData::Piece& piece,
                                const Vector4& position, const Vector4& lateral)
{
    // Pieces beyond the capacity are left out without a sign to the caller.
    if (r.pieceCount >= RoadblockRequest::kMostPieces)
        return;
    RoadblockPiece& p = r.pieces[r.pieceCount++];
    // Clears whatever piece an earlier pass left in this place.
    p = RoadblockPiece{};
    p.id = id;
    p.state = RoadblockPiece::kPlaced;
    p.modelKey = piece.modelKey;
    p.yaw = piece.yaw;
    p.position = position;
    p.forward = r.segmentDirection;
    p.lateral = lateral;
    // A probe the scene could not take leaves the piece without ground.
    if (!PostGroundProbe(p))
        p.state = RoadblockPiece::kGroundFound;
}

void RoadblockManager::LayOutPass(RoadblockRequest& r, const RoadblockData::Layout& layout)
{
    // The serial forms the upper byte of the piece ids and the counter the lower one: serial 3
    // with counter 2 gives 0x0302. Probe answers are matched to pieces by this id.
    const uint32_t serial = NextRoadblockSerial();
    uint32_t counter = 0;
    r.pieceCount = 0;
    // Sub-stages and segments that give no pieces are passed in the same pass.
    for (uint32_t guard = 0; guard < 4 * (1 + 2 * RoadblockData::kMostListSegments); ++guard)
    {
        uint32_t number = 0;
        float offset = 0.0f;
        // No segment left: the pass ends without pieces.
        if (!ChooseSegment(r, layout, number, offset))
            return;
        RoadblockData::Segment segment;
        const DovResource::THandle handle = FindSegment(number);
        if (handle.IsNull() || !RoadblockData::ReadSegment(handle, segment))
        {
            SegmentDone(r, layout);
            continue;
        }
        const bool centreSegment = r.centreBuilt == 0;
        // The side direction follows the chosen segment's heading, so the barrier also stands
        // across the road where the road bends.
        const Vector4 lateral = Normalised(Cross(kUp, r.segmentDirection));
        const Vector4 start = Add(r.segmentCentre, Scale(lateral, offset));
        const Vector4 stepA = Scale(lateral, segment.step);
        const Vector4 stepB = Scale(lateral, segment.firstStep);
        switch (r.subStage)
        {
        case 0:
            // All three points start at the middle, so a side without pieces leaves its end point
            // there.
            if (centreSegment)
                r.keptStart = r.keptA = r.keptB = start;
            // Moved on before the test below, or a segment without a centre piece would come back
            // to this case until the guard ran out.
            r.subStage = 1;
            if (segment.hasCentre == 0)
                continue;
            AddPiece(r, uint16_t(serial << 8), segment.centre, start, lateral);
            return;
        case 1:
        {
            const uint32_t n = segment.firstSideCount;
            for (uint32_t i = 0; i < n; ++i)
            {
                // The innermost piece uses the first step and the others the regular one. With a
                // first step of 3 and a step of 4, the pieces stand 4.5, 10 and 14 from the
                // middle.
                const Vector4& step = i == 0 ? stepB : stepA;
                const Vector4 at = Add(start, Negate(Add(Scale(step, float(i + 1)), Scale(step, 0.5f))));
                // This side's list is read from its end: the last entry stands nearest the middle.
                // The second side's list is read from its start.
                AddPiece(r, uint16_t(serial << 8 | counter++), segment.firstSide[n - 1 - i], at, lateral);
                // Overwritten on each round, so the outermost piece's position is what remains.
                if (centreSegment)
                    r.keptA = at;
            }
            r.subStage = 2;
            if (n == 0)
                continue;
            return;
        }
        default:
        {
            const uint32_t n = segment.secondSideCount;
            for (uint32_t i = 0; i < n; ++i)
            {
                const Vector4& step = i == 0 ? stepB : stepA;
                // The same distances as on the first side, in the other direction.
                const Vector4 at = Add(start, Add(Scale(step, float(i + 1)), Scale(step, 0.5f)));
                AddPiece(r, uint16_t(serial << 8 | counter++), segment.secondSide[i], at, lateral);
                if (centreSegment)
                    r.keptB = at;
            }
            r.subStage = 3;
            // Must follow the loop: it copies keptB into the request, marks the segment as built
            // and sets the sub-stage back to 0.
            SegmentDone(r, layout);
            if (n == 0)
                continue;
            return;
        }
        }
    }
}

void RoadblockManager::SpawnPiece(const RoadblockRequest& r, const RoadblockPiece& piece)
{
    const Matrix44 transform = PieceTransform(piece);
    // Two model keys stand for vehicles, which the traffic system spawns and which get no prop
    // slot. The index of the matching key is passed on as the kind.
    for (uint32_t kind = 0; kind < 2; ++kind)
        if (piece.modelKey == kVehicleKeys[kind])
        {
            TrafficCommands::SpawnRoadblockVehicle(transform, uint64_t(r.time), r.vehicleValue, r.vehicleWord, kind);
            return;
        }
    const DovResource::THandle model = FindPropModel(piece.modelKey);
    // A key without a loaded model spawns nothing, and no prop slot is taken for it.
    if (model.IsNull())
        return;
    RoadblockProp* prop = AddProp(transform.rows[3]);
    if (prop == nullptr || !RoadblockFlag())
        return;
    if (WorldCommands::CreatePropWithVector(prop->status, model, prop->propId, transform,
                                            Vector4{0.0f, 0.0f, 0.0f, 0.0f}, 2, 1))
        prop->status.state = RequestStatus::kPending;
}

// --- Probe results ----------------------------------------------------------------------------

void RoadblockManager::ProcessProbeResults()
{
    const RoadblockWorld::Links& links = RoadblockWorld::GetLinks();
    const VX::Scene::SceneOutput* output = links.sceneResults != nullptr ? links.sceneResults() : nullptr;
    if (output != nullptr)
    {
        const auto& stream = output->results;
        for (int32_t at = stream.First(); at >= 0; at = stream.Next(at))
        {
            const uint32_t kind = stream.Kind(at);
            const uint8_t* payload = stream.Payload(at);
            // The size is checked before the copy, and the payload is copied out because the
            // stream's bytes need not be aligned for the struct.
            if (kind == VX::Scene::kResultHit && stream.Size(at) >= sizeof(VX::Scene::ResultHit))
            {
                VX::Scene::ResultHit hit;
                std::memcpy(&hit, payload, sizeof hit);
                // The stream also carries answers to other requesters' probes.
                if ((hit.tag >> 16 & 0xFFu) != kProbeRequester)
                    continue;
                for (uint32_t i = 0; i < count; ++i)
                {
                    // Only roadblocks waiting for ground answers are searched, so a late or
                    // repeated answer cannot change a piece that has moved on.
                    RoadblockPiece* p = records[i].stage == kStageGroundWait ? FindPiece(records[i], hit.tag & 0xFFFFu)
                                                                            : nullptr;
                    if (p == nullptr)
                        continue;
                    // Set even when the probe hit nothing; otherwise the roadblock would wait
                    // forever. Such a piece has usable 0 and is dropped in the clearance stage.
                    p->state = RoadblockPiece::kGroundFound;
                    p->position = {hit.point.x, hit.point.y, hit.point.z, p->position.w};
                    p->normal = hit.normal;
                    // The low byte of the word must have bit 0x01 set and bit 0x10 clear: 0x01 and
                    // 0x21 are usable, 0x11 and 0x20 are not.
                    const uint8_t surface = uint8_t(hit.word);
                    p->usable = (surface & 0x01) != 0 && (surface & 0x10) == 0 && hit.hit != 0 ? 1 : 0;
                }
            }
            else if (kind == VX::Scene::kResultBlocked && stream.Size(at) >= 5)
            {
                // The payload is a four-byte tag followed by one byte, where zero means that
                // nothing blocked the segment. Hence the minimum size of five.
                uint32_t tag = 0;
                std::memcpy(&tag, payload, 4);
                if ((tag >> 16 & 0xFFu) != kProbeRequester)
                    continue;
                for (uint32_t i = 0; i < count; ++i)
                {
                    RoadblockPiece* p =
                        records[i].stage == kStageClearanceWait ? FindPiece(records[i], tag & 0xFFFFu) : nullptr;
                    if (p == nullptr)
                        continue;
                    p->state = RoadblockPiece::kClearanceKnown;
                    p->usable = payload[4] == 0 ? 1 : 0;
                }
            }
        }
    }
    // Runs even when there are no results, because empty passes and pieces whose probes could not
    // be posted are already in the awaited state. All pieces must be answered before the roadblock
    // moves on.
    for (uint32_t i = 0; i < count; ++i)
    {
        RoadblockRequest& r = records[i];
        if (r.stage == kStageGroundWait && AllInState(r, RoadblockPiece::kGroundFound))
            r.stage = kStageClearance;
        else if (r.stage == kStageClearanceWait && AllInState(r, RoadblockPiece::kClearanceKnown))
            r.stage = kStageSpawn;
    }
}

// --- Props ----------------------------------------------------------------------------------------

void RoadblockManager::UpdatePropPhysics()
{
    const RoadblockWorld::Links& links = RoadblockWorld::GetLinks();
    for (uint32_t i = 0; i < propCount; ++i)
    {
        RoadblockProp& p = props[propOrder[i]];
        // Waking takes two updates: the first asks for a body unless the vehicle world already has
        // the prop, the second asks again, pushes it and marks it physical.
        if (p.physicsState == RoadblockProp::kToWake)
        {
            const uint16_t id = uint16_t(p.VehicleWorldId());
            if (links.vehicleWorldHas == nullptr || !links.vehicleWorldHas(id))
                WorldCommands::ForceBody(p.propId);
            p.physicsState = RoadblockProp::kRegistering;
        }
        else if (p.physicsState == RoadblockProp::kRegistering)
        {
            WorldCommands::ForceBody(p.propId);
            // The push follows row 2 of the local player's car transform. Without a local car its
            // direction is zero, but the prop still becomes physical.
            Vector4 push{0.0f, 0.0f, 0.0f, 0.0f};
            const Competitor* local = module != nullptr ? module->competitors.GetLocalCompetitor() : nullptr;
            if (local != nullptr && local->car >= 0)
                push = PursuitWorld::ReadCar(local->car).transform.rows[2];
            // The w carries a value of its own for the push and is no part of the direction.
            push.w = kPushW;
            VehicleWorldPosts::PushObject(push, uint16_t(p.VehicleWorldId()));
            p.physicsState = RoadblockProp::kPhysical;
        }
    }
}

RoadblockProp* RoadblockManager::AddProp(const Vector4& position)
{
    // Done first, since a slot whose answer has come in meanwhile can be used again at once.
    ReleaseAnsweredSlots();
    if (propCount >= kMostProps)
        return nullptr;
    for (uint32_t slot = 0; slot < kMostProps; ++slot)
    {
        RoadblockProp& p = props[slot];
        if (p.inUse != 0)
            continue;
        p = RoadblockProp{};
        p.inUse = 1;
        p.propId = NextPropId();
        p.position = position;
        p.physicsState = RoadblockProp::kStatic;
        // Slots are reused in any order, so this list keeps the order of creation. IsRoadblockProp
        // relies on it to find the oldest and newest ids.
        propOrder[propCount++] = uint8_t(slot);
        return &p;
    }
    // Every free place in the list is held by a removed prop still waiting for its answer.
    return nullptr;
}

void RoadblockManager::WakePropsNear(const Vector4& position)
{
    uint32_t woken = 0;
    for (uint32_t i = 0; i < propCount && woken < kMostPerCall; ++i)
    {
        RoadblockProp& p = props[propOrder[i]];
        // Only static props count: one already waking or physical is left as it is, so the
        // four nearest in list order never keep the rest from waking.
        if (p.physicsState == RoadblockProp::kStatic &&
            DistanceSquared(p.position, position) < kWakeRadius * kWakeRadius)
        {
            // Only marked here; UpdatePropPhysics does the work. The mark also keeps a second call
            // from counting the prop again.
            p.physicsState = RoadblockProp::kToWake;
            ++woken;
        }
    }
}

uint32_t RoadblockManager::RemovePropsNear(const Vector4& position, uint32_t* removedIds)
{
    // Removes static props within the radius, up to the limit per call. The id array may be null;
    // otherwise it needs room for that limit.
    uint32_t removed = 0;
    for (uint32_t i = 0; i < propCount && removed < kMostPerCall;)
    {
        RoadblockProp& p = props[propOrder[i]];
        if (p.physicsState != RoadblockProp::kStatic ||
            DistanceSquared(p.position, position) >= kRemoveRadius * kRemoveRadius)
        {
            // The index moves on only past props that stay, because a removal brings the next prop
            // into place i.
            ++i;
            continue;
        }
        WorldCommands::RemoveProp(p.propId, 2);
        if (removedIds != nullptr)
            removedIds[removed] = p.propId;
        ++removed;
        // The prop leaves the list at once, but its slot remains taken until the answer to its
        // creation has arrived.
        p.removed = 1;
        for (uint32_t j = i; j + 1 < propCount; ++j)
            propOrder[j] = propOrder[j + 1];
        --propCount;
    }
    ReleaseAnsweredSlots();
    return removed;
}

uint32_t RoadblockManager::RemoveAllProps(uint32_t* removedIds)
{
    // Unlike RemovePropsNear, this takes props in every physics state and has no limit per call.
    // An id array must have room for all listed props.
    const uint32_t n = propCount;
    for (uint32_t i = 0; i < n; ++i)
    {
        RoadblockProp& p = props[propOrder[i]];
        WorldCommands::RemoveProp(p.propId, 2);
        if (removedIds != nullptr)
            removedIds[i] = p.propId;
        p.removed = 1;
    }
    propCount = 0;
    ReleaseAnsweredSlots();
    return n;
}

void RoadblockManager::ReleaseAnsweredSlots()
{
    // Frees a slot once its prop is removed and its status is no longer pending. Reusing it
    // earlier could let the answer for the old prop land in the new one.
    for (RoadblockProp& p : props)
        if (p.inUse != 0 && p.removed != 0 && p.status.state != RequestStatus::kPending)
            p = RoadblockProp{};
}

bool RoadblockManager::IsRoadblockProp(uint32_t orderNumber) const
{
    if (propCount == 0)
        return false;
    // Tests the id against the range from the oldest listed prop to the newest, without looking at
    // each prop.
    const uint32_t first = props[propOrder[0]].propId;
    const uint32_t last = props[propOrder[propCount - 1]].propId;
    if (first <= last)
        return orderNumber >= first && orderNumber <= last;
    // The id counter has wrapped within the list. With first 65534 and last 2, the ids 65535 and 1
    // are inside and 100 is not.
    return orderNumber >= first || orderNumber <= last;
}
