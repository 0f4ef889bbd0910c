/*
 * Exercises the light lists from initialisation to the end of a view and checks the records they
 * hold, without drawing anything. A light enters through an adder, which stores its attenuation in
 * colour.w and its squared distance from the position given to BeginView in sortKey. An append
 * that fills the buffer sorts and trims the list, and FinishView does the last sort and shrinks
 * near priority lights. The tests read the public lists directly, so they depend on record order
 * as well as on values. A recording allocator lets them check the order and size of the requests,
 * a failing request and that everything is given back.
 */
#include "effects/lighting/dynamic_light_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "effects/lighting/light_list_test_support.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace dynamic_light_list_tests
{
// SetDefaults must overwrite whatever the tunables held, and BeginFrame must rebuild
// deferredCommon from the current scale. With the scale back at 8, x is 1 / 8 = 0.125 and y is 8.
// The vector is filled with fives first so that stale components would show, z and w included.
TEST(DynamicLightList, DefaultsAndTheFramesScaleVector)
{
    auto list = std::make_unique<DynamicLightList>();
    list->pointAttenuation = list->spotAttenuation = list->projectedAttenuation = list->copAttenuation = 9.0f;
    list->lightBufferScale = 2.0f;
    EXPECT_TRUE(list->SetDefaults());
    EXPECT_FLOAT_EQ(list->pointAttenuation, 0.1f);
    EXPECT_FLOAT_EQ(list->spotAttenuation, 0.1f);
    EXPECT_FLOAT_EQ(list->projectedAttenuation, 0.3f);
    EXPECT_FLOAT_EQ(list->copAttenuation, 0.1f);
    EXPECT_FLOAT_EQ(list->lightBufferScale, 8.0f);
    list->deferredCommon = Vector4{5, 5, 5, 5};
    list->BeginFrame();
    EXPECT_FLOAT_EQ(list->deferredCommon.x, 0.125f);
    EXPECT_FLOAT_EQ(list->deferredCommon.y, 8.0f);
    EXPECT_EQ(list->deferredCommon.z, 0.0f);
    EXPECT_EQ(list->deferredCommon.w, 0.0f);
}

// Pins the allocation order as well as the sizes. Request 4 * v + k belongs to view v and kind k,
// with k running spot, point, projected, cop, so nine views of four lists give 36 requests.
// Request 5, for example, is view 1's point list with room for 6 records.
TEST(DynamicLightList, InitialiseAllocatesEveryListInViewOrderSpotPointProjectedCop)
{
    jobs_test::RecordingAllocator heap;
    auto list = std::make_unique<DynamicLightList>();
    // What an earlier life of the object left behind.
    list->nearPriorityRadius = 5.0f;
    list->batchSize = 2;
    list->settings.specularMirror = 1;
    list->settings.keyLightPass = 0;
    list->mirroredWinding = 1;
    list->pointFullScreen[3] = 7;
    // Initialise has to reset the object as well as allocate: the radius, batch size, switches,
    // winding flag and counter dirtied above must all be back at their initial values afterwards.
    ASSERT_TRUE(list->Initialise(&heap));
    EXPECT_EQ(list->mirroredWinding, 0);
    EXPECT_EQ(list->pointFullScreen[3], 0u);
    // keep / capacity per view: point, projected, spot, cop.
    const uint32_t table[9][4][2] = {
        {{128, 160}, {8, 12}, {224, 256}, {32, 40}}, {{4, 6}, {4, 6}, {4, 6}, {4, 6}},
        {{128, 160}, {8, 12}, {128, 160}, {30, 40}}, {{24, 32}, {4, 6}, {24, 32}, {8, 12}},
        {{24, 32}, {4, 6}, {24, 32}, {8, 12}},       {{24, 32}, {4, 6}, {24, 32}, {8, 12}},
        {{24, 32}, {4, 6}, {24, 32}, {8, 12}},       {{24, 32}, {4, 6}, {24, 32}, {8, 12}},
        {{24, 32}, {4, 6}, {24, 32}, {8, 12}},
    };
    // The requests are copied out before Release, and the count is asserted because the loop below
    // indexes up to 4 * 8 + 3 = 35.
    const std::vector<jobs_test::RecordingAllocator::Request> requests = heap.Requests();
    ASSERT_EQ(requests.size(), 36u);
    for (uint32_t v = 0; v < 9; ++v)
    {
        SCOPED_TRACE(v);
        EXPECT_EQ(list->pointLists[v].keep, table[v][0][0]);
        EXPECT_EQ(list->pointLists[v].capacity, table[v][0][1]);
        EXPECT_EQ(list->projectedLists[v].keep, table[v][1][0]);
        EXPECT_EQ(list->projectedLists[v].capacity, table[v][1][1]);
        EXPECT_EQ(list->spotLists[v].keep, table[v][2][0]);
        EXPECT_EQ(list->spotLists[v].capacity, table[v][2][1]);
        EXPECT_EQ(list->copLists[v].keep, table[v][3][0]);
        EXPECT_EQ(list->copLists[v].capacity, table[v][3][1]);
        // Spot, point, projected, cop: capacity times the record.
        const uint32_t expected[4] = {table[v][2][1] * uint32_t(sizeof(SpotLightRecord)),
                                      table[v][0][1] * uint32_t(sizeof(PointLightRecord)),
                                      table[v][1][1] * uint32_t(sizeof(ProjectedLightRecord)),
                                      table[v][3][1] * uint32_t(sizeof(PointLightRecord))};
        // The table's columns run point, projected, spot, cop, while the requests run spot, point,
        // projected, cop. That is why expected picks columns 2, 0, 1, 3. Every buffer is asked for
        // with 16-byte alignment.
        for (uint32_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ(requests[4 * v + k].size, expected[k]) << k;
            EXPECT_EQ(requests[4 * v + k].alignment, 16u) << k;
        }
        EXPECT_EQ(list->pointLists[v].open, 0);
        EXPECT_EQ(list->spotLists[v].count, 0u);
    }
    // Depth and normal samplers: clamp, clamp, wrap, point, point, no mips, level 0, anisotropy 1,
    // bias 0, black border.
    for (const SamplerState* s : {&list->depthSampler, &list->normalSampler})
    {
        const uint32_t words[10] = {s->addressU,  s->addressV,    s->addressW,      s->magFilter,  s->minFilter,
                                    s->mipFilter, s->maxMipLevel, s->maxAnisotropy, s->mipLodBias, s->borderColour};
        const uint32_t expected[10] = {3, 3, 1, 1, 1, 0, 0, 1, 0, 0};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(words[i], expected[i]) << i;
    }
    const LightBufferSettings& s = list->settings;
    // The eight switches that start on add up to 8 and the three that start off add up to 0. A new
    // switch, or a changed default, has to be carried into these sums.
    EXPECT_EQ(s.shrinkNearPriorityLights + s.keyLightPass + s.spotLights + s.pointLights + s.projectedLights +
                  s.copLights + s.cameraRelativeLighting + s.specularMainView,
              8);
    EXPECT_EQ(s.specularCubeFaces + s.specularMirror + s.specularSecondView, 0);
    EXPECT_EQ(list->batchSize, 4u);
    EXPECT_FLOAT_EQ(list->nearPriorityRadius, 50.0f);
    // Release must return all 36 buffers while the allocator is still alive; heap is declared
    // before list, so it also outlives the object.
    list->Release();
    EXPECT_EQ(heap.Outstanding(), 0);
}

// One failed request makes Initialise return false but leaves the other lists usable. The failed
// list gets capacity 0, which the adder must respect: three submissions leave count at 0 and still
// raise total to 3. FinishView and Release must cope with the list that has no buffer.
TEST(DynamicLightList, AListWithoutItsBufferKeepsNothingButCountsTheSubmissions)
{
    jobs_test::RecordingAllocator heap;
    // The index counts from 0. View 0 asks for its spot buffer first, so request 0 succeeds with
    // 256 records and request 1 is the one that fails.
    heap.FailAt(1); // view 0's point list
    auto list = std::make_unique<DynamicLightList>();
    EXPECT_FALSE(list->Initialise(&heap));
    EXPECT_EQ(list->spotLists[0].capacity, 256u);
    EXPECT_EQ(list->pointLists[0].capacity, 0u);
    list->BeginView(0, Vector4{0, 0, 0, 1});
    for (int i = 0; i < 3; ++i)
        list->AddPointLight(0, Vector4{1, 2, 3, 1}, Vector4{1, 1, 1, 1}, 1.0f, 1.0f, 0, 0);
    EXPECT_EQ(list->pointLists[0].count, 0u);
    EXPECT_EQ(list->pointLists[0].total, 3u);
    list->FinishView(0);
    EXPECT_EQ(list->pointLists[0].count, 0u);
    list->Release();
    EXPECT_EQ(heap.Outstanding(), 0);
}

TEST(DynamicLightList, AnAttenuationBelowTheLimitTakesItsKindsDefault)
{
    StartedLightList lights;
    DynamicLightList& list = lights.list;
    // The colour's w of 7 must never reach a record in this test, because each adder puts the
    // attenuation in that component.
    const Vector4 p{1, 2, 3, 1}, c{0.5f, 0.25f, 1.0f, 7.0f}, d{0, 0, 1, 0};
    const Matrix44 frame{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {4, 5, 6, 1}}};
    struct Case
    {
        float given;
        float point, spot, projected, cop;
    } cases[] = {
        {0.0f, 0.1f, 0.1f, 0.3f, 0.1f},          {-2.0f, 0.1f, 0.1f, 0.3f, 0.1f},
        {0.0009f, 0.1f, 0.1f, 0.3f, 0.1f},       {0.001f, 0.001f, 0.001f, 0.001f, 0.001f},
        {2.5f, 2.5f, 2.5f, 2.5f, 2.5f},
    };
    uint32_t i = 0;
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.given);
        // View 2's lists are large enough that no append here trims them: five rounds make ten
        // spots against a capacity of 160 and five projected lights against 12. Records therefore
        // stay in insertion order and can be indexed by round.
        list.AddPointLight(kLightViewSecond, p, c, 2.0f, k.given, 1, 0);
        list.AddSpotLight(kLightViewSecond, p, c, 2.0f, 10.0f, d, k.given, 0, 1);
        list.AddSpotLightPrepared(kLightViewSecond, p, c, d, k.given, 0, 0);
        list.AddProjectedLight(kLightViewSecond, c, 2.0f, Vector4{1, 2, 3, 4}, frame, Vector4{90, 60, 30, 0}, 7,
                               k.given, Vector4{-1, -1, 1, 1}, nullptr);
        list.AddCopLight(kLightViewSecond, p, c, 2.0f, k.given, 0, 1);
        EXPECT_FLOAT_EQ(list.pointLists[2].records[i].colour.w, k.point);
        // Both spot adders write to the same list, so round i leaves its ordinary spot at 2 * i
        // and its prepared spot at 2 * i + 1.
        EXPECT_FLOAT_EQ(list.spotLists[2].records[2 * i].colour.w, k.spot);
        EXPECT_FLOAT_EQ(list.spotLists[2].records[2 * i + 1].colour.w, k.spot);
        EXPECT_FLOAT_EQ(list.projectedLists[2].records[i].colour.w, k.projected);
        EXPECT_FLOAT_EQ(list.copLists[2].records[i].colour.w, k.cop);
        ++i;
    }
    // Colour times intensity; the prepared spot takes its colour and direction as passed.
    const PointLightRecord& point = list.pointLists[2].records[0];
    // The intensity of 2 turns (0.5, 0.25, 1) into (1, 0.5, 2).
    EXPECT_EQ(point.colour.x, 1.0f);
    EXPECT_EQ(point.colour.y, 0.5f);
    EXPECT_EQ(point.colour.z, 2.0f);
    EXPECT_EQ(point.specular, 1);
    EXPECT_EQ(point.priority, 0);
    // The key is the squared distance, with no square root: (1, 2, 3) measured from the origin
    // gives 1 + 4 + 9 = 14.
    EXPECT_FLOAT_EQ(point.sortKey, 14.0f);
    const SpotLightRecord& spot = list.spotLists[2].records[0];
    EXPECT_EQ(spot.colour.z, 2.0f);
    // For a spot, direction.w carries the whole cone angle in radians, not half of it as a
    // projected light's angles do. The prepared form converts nothing, so the 0 passed in w stays
    // 0.
    EXPECT_FLOAT_EQ(spot.direction.w, 10.0f * 0.017453292f);
    EXPECT_EQ(spot.specular, 0);
    EXPECT_EQ(spot.priority, 1);
    const SpotLightRecord& prepared = list.spotLists[2].records[1];
    EXPECT_EQ(prepared.colour.z, 1.0f);
    EXPECT_EQ(prepared.direction.w, 0.0f);
    const PointLightRecord& cop = list.copLists[2].records[0];
    EXPECT_EQ(cop.colour.y, 0.5f);
    EXPECT_EQ(cop.priority, 1);
    // The other views stay empty.
    EXPECT_EQ(list.pointLists[0].count + list.spotLists[1].count + list.copLists[3].count, 0u);
}

// The projected form takes no position: it comes from the frame's fourth row, here (4, 5, 6),
// which also gives the sort key 16 + 25 + 36 = 77. It has no specular or priority argument either,
// and the record gets 1 and 0.
TEST(DynamicLightList, AProjectedLightTakesItsFramesPlaceAndHalfAnglesAndIsAlwaysSpecular)
{
    StartedLightList lights;
    DynamicLightList& list = lights.list;
    list.BeginView(kLightViewMain, Vector4{0, 0, 0, 1});
    const Matrix44 frame{{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {4, 5, 6, 1}}};
    int material = 0;
    // Only the address of the material matters here; the record must hand back the same pointer.
    list.AddProjectedLight(kLightViewMain, Vector4{1, 0.5f, 0.25f, 0}, 4.0f, Vector4{0.1f, 0.2f, 0.3f, 0.4f}, frame,
                           Vector4{90.0f, 60.0f, 180.0f, -20.0f}, 9, 0.5f, Vector4{-0.5f, -1, 0.5f, 1},
                           reinterpret_cast<const Material*>(&material));
    const ProjectedLightRecord& r = list.projectedLists[0].records[0];
    EXPECT_EQ(r.position.x, 4.0f);
    EXPECT_EQ(r.position.z, 6.0f);
    EXPECT_EQ(r.frame.rows[0].z, -1.0f);
    EXPECT_EQ(r.frame.rows[2].x, 1.0f);
    EXPECT_EQ(r.colour.x, 4.0f);
    EXPECT_EQ(r.colour.z, 1.0f);
    EXPECT_EQ(r.colour.w, 0.5f);
    // Degrees become radians and are then halved, so 90 degrees is stored as about 0.785. The sign
    // is kept: -20 degrees becomes about -0.175.
    EXPECT_FLOAT_EQ(r.halfAngles.x, 90.0f * 0.017453292f * 0.5f);
    EXPECT_FLOAT_EQ(r.halfAngles.y, 60.0f * 0.017453292f * 0.5f);
    EXPECT_FLOAT_EQ(r.halfAngles.z, 180.0f * 0.017453292f * 0.5f);
    EXPECT_FLOAT_EQ(r.halfAngles.w, -20.0f * 0.017453292f * 0.5f);
    EXPECT_EQ(r.attenuation.w, 0.4f);
    EXPECT_EQ(r.extents.x, -0.5f);
    EXPECT_EQ(r.specular, 1);
    EXPECT_EQ(r.priority, 0);
    EXPECT_EQ(r.flags, 9);
    EXPECT_EQ(r.material, reinterpret_cast<const Material*>(&material));
    EXPECT_FLOAT_EQ(r.sortKey, 77.0f);
    // The race cars' form: the whole frustum, the default scale.
    EXPECT_TRUE(list.AddProjectedLight(kLightViewMain, frame, Vector4{1, 1, 1, 1}, 1.0f, Vector4{1, 0, 0, 0},
                                       Vector4{40, 20, 40, 20}, nullptr));
    const ProjectedLightRecord& car = list.projectedLists[0].records[1];
    EXPECT_FLOAT_EQ(car.colour.w, 0.3f);
    EXPECT_EQ(car.extents.x, -1.0f);
    EXPECT_EQ(car.extents.y, -1.0f);
    EXPECT_EQ(car.extents.z, 1.0f);
    EXPECT_EQ(car.extents.w, 1.0f);
    EXPECT_FLOAT_EQ(car.halfAngles.y, 20.0f * 0.017453292f * 0.5f);
    // And its fourth-shape lamp is a cop light.
    list.AddSecondaryPointLight(kLightViewMain, Vector4{1, 0, 0, 1}, Vector4{1, 1, 1, 1}, 3.0f, 0.0f, 1, 1);
    // Asserted rather than expected, since the next lines read record 0. The attenuation of 0
    // passed above also shows that this form applies the cop default.
    ASSERT_EQ(list.copLists[0].count, 1u);
    EXPECT_EQ(list.copLists[0].records[0].colour.x, 3.0f);
    EXPECT_FLOAT_EQ(list.copLists[0].records[0].colour.w, 0.1f);
    EXPECT_EQ(list.pointLists[0].count, 0u);
    // A view past the ninth takes nothing.
    list.AddPointLight(9, Vector4{}, Vector4{1, 1, 1, 1}, 1.0f, 1.0f, 0, 0);
    EXPECT_FALSE(list.AddProjectedLight(9, frame, Vector4{1, 1, 1, 1}, 1.0f, Vector4{}, Vector4{}, nullptr));
}

// A cone of 180 degrees must come out as pi, which confirms that the full angle is stored; a
// halved one would be about 1.571.
TEST(DynamicLightList, ASpotConeOfHalfATurnIsPi)
{
    StartedLightList lights;
    lights.list.AddSpotLight(0, Vector4{}, Vector4{1, 1, 1, 1}, 1.0f, 180.0f, Vector4{0, -1, 0, 0}, 1.0f, 0, 0);
    EXPECT_NEAR(lights.list.spotLists[0].records[0].direction.w, 3.14159265f, 1e-6f);
    EXPECT_EQ(lights.list.spotLists[0].records[0].direction.y, -1.0f);
}

// Point lights at distances d from the reference, each with a priority flag.
void AddAt(DynamicLightList& list, uint32_t view, float d, uint8_t priority)
{
    // (0, 0.6, -0.8) has length 1 because 0.36 + 0.64 = 1. The light is thus d away from a
    // reference at the origin, and its sort key is d squared.
    list.AddPointLight(view, Vector4{0.0f, d * 0.6f, -d * 0.8f, 1.0f}, Vector4{1, 1, 1, 1}, 1.0f, 1.0f, 0, priority);
}

// Trimming happens inside the adder, at the moment count reaches the capacity of 160, and cuts the
// list to its keep count of 128. The total goes on counting every submission, trimmed or not.
TEST(DynamicLightList, TheAppendThatFillsTheBufferSortsAndKeepsTheBest)
{
    StartedLightList lights;
    DynamicLightList& list = lights.list;
    list.BeginView(kLightViewMain, Vector4{0, 0, 0, 1});
    // Distances out of order: 159 plain lights at 1000 - 5i, and one priority light far away.
    for (uint32_t i = 0; i < 159; ++i)
        AddAt(list, 0, 1000.0f - 5.0f * float((i * 37) % 159), 0);
    const LightList<PointLightRecord>& points = list.pointLists[0];
    EXPECT_EQ(points.count, 159u);
    // At 5000 this light is farther away than any other, so it survives the trim only because
    // priority is compared before distance.
    AddAt(list, 0, 5000.0f, 1);
    EXPECT_EQ(points.count, 128u);
    EXPECT_EQ(points.total, 160u);
    // The priority light first, then the nearest in ascending order.
    EXPECT_EQ(points.records[0].priority, 1);
    // The key is 5000 squared. Floats of this size are 2 apart, hence the wide tolerance.
    EXPECT_NEAR(points.records[0].sortKey, 25.0e6f, 16.0f);
    EXPECT_NEAR(points.records[1].sortKey, 210.0f * 210.0f, 1.0f);
    for (uint32_t i = 2; i < 128; ++i)
        EXPECT_LE(points.records[i - 1].sortKey, points.records[i].sortKey) << i;
    // The priority light takes one of the 128 places and leaves 127 for the nearest plain lights:
    // 210 + 5 * 126 = 840 is the last one kept.
    EXPECT_NEAR(points.records[127].sortKey, 840.0f * 840.0f, 1.0f);
    // The 161st goes in behind the kept 128.
    list.AddPointLight(0, Vector4{1, 1, 1, 1}, Vector4{2, 2, 2, 2}, 1.0f, 1.0f, 0, 0);
    // Its key of 3 is the smallest in the list, yet it lands at index 128: an append does not sort
    // unless it fills the buffer.
    EXPECT_EQ(points.count, 129u);
    EXPECT_EQ(points.total, 161u);
    EXPECT_EQ(points.records[128].position.x, 1.0f);
    EXPECT_FLOAT_EQ(points.records[128].sortKey, 3.0f);
    // Clear empties count and total of every list.
    list.AddCopLight(8, Vector4{}, Vector4{1, 1, 1, 1}, 1.0f, 1.0f, 0, 0);
    list.Clear();
    EXPECT_EQ(points.count, 0u);
    EXPECT_EQ(points.total, 0u);
    EXPECT_EQ(list.copLists[8].count, 0u);
    EXPECT_EQ(list.copLists[8].total, 0u);
}

// With the reference at x = 10, the lights at 40, 12 and 25 get the keys 900, 4 and 225, so the
// sorted order is 12, 25, 40. Cop lights keep the order in which they were added, and code that
// reads them cannot assume the nearest comes first.
TEST(DynamicLightList, FinishViewSortsSpotPointAndProjectedButLeavesTheCopsInOrder)
{
    StartedLightList lights;
    DynamicLightList& list = lights.list;
    list.BeginView(kLightViewCubeFace0 + 1, Vector4{10, 0, 0, 1});
    const uint32_t v = kLightViewCubeFace0 + 1;
    const float xs[3] = {40.0f, 12.0f, 25.0f};
    const Matrix44 frame{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    for (float x : xs)
    {
        const Vector4 p{x, 0, 0, 1};
        list.AddSpotLight(v, p, Vector4{1, 1, 1, 1}, 1.0f, 10.0f, Vector4{0, 0, 1, 0}, 1.0f, 0, 0);
        list.AddPointLight(v, p, Vector4{1, 1, 1, 1}, 1.0f, 1.0f, 0, 0);
        list.AddCopLight(v, p, Vector4{1, 1, 1, 1}, 1.0f, 1.0f, 0, 0);
        Matrix44 f = frame;
        f.rows[3] = p;
        list.AddProjectedLight(v, Vector4{1, 1, 1, 1}, 1.0f, Vector4{}, f, Vector4{}, 0, 1.0f, Vector4{}, nullptr);
    }
    list.EndView(v);
    EXPECT_EQ(list.spotLists[v].open, 0);
    list.FinishView(v);
    const float sorted[3] = {12.0f, 25.0f, 40.0f};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(list.spotLists[v].records[i].position.x, sorted[i]) << i;
        EXPECT_EQ(list.pointLists[v].records[i].position.x, sorted[i]) << i;
        EXPECT_EQ(list.projectedLists[v].records[i].position.x, sorted[i]) << i;
        EXPECT_EQ(list.copLists[v].records[i].position.x, xs[i]) << i;
    }
    // The cube face keeps 4 of 6 projected lights: a seventh is impossible, the fifth trims.
    EXPECT_EQ(list.projectedLists[v].keep, 4u);
}

// Shrinking multiplies colour.w by 4, which halves the reach when falloff follows the squared
// distance. The threshold of three counts priority lights whatever their distance; the radius then
// decides for each light. In the last case only two lie inside 50, yet both are shrunk, while the
// one at exactly 50 is left alone.
TEST(DynamicLightList, ThreeOrMoreLeadingPriorityLightsWithinFiftyReachHalfAsFar)
{
    struct Case
    {
        const char* name;
        std::vector<float> priorityDistances;
        std::vector<float> expectedK;
    } cases[] = {
        {"three near", {10.0f, 20.0f, 49.9f}, {4.0f, 4.0f, 4.0f}},
        {"two near", {10.0f, 20.0f}, {1.0f, 1.0f}},
        {"four, one at 60", {10.0f, 60.0f, 5.0f, 30.0f}, {4.0f, 1.0f, 4.0f, 4.0f}},
        {"three, one at exactly 50", {50.0f, 1.0f, 2.0f}, {1.0f, 4.0f, 4.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartedLightList lights;
        DynamicLightList& list = lights.list;
        list.BeginView(0, Vector4{0, 0, 0, 1});
        for (float d : c.priorityDistances)
        {
            AddAt(list, 0, d, 1);
            list.AddCopLight(0, Vector4{0.0f, d * 0.6f, -d * 0.8f, 1.0f}, Vector4{1, 1, 1, 1}, 1.0f, 1.0f, 0, 1);
            list.AddSpotLight(0, Vector4{0.0f, d * 0.6f, -d * 0.8f, 1.0f}, Vector4{1, 1, 1, 1}, 1.0f, 10.0f,
                              Vector4{0, 0, 1, 0}, 1.0f, 0, 1);
        }
        // A plain light nearer than all of them is never shrunk.
        AddAt(list, 0, 1.0f, 0);
        // The shrink is applied here, not in the adders, so the checks on colour.w are meaningful
        // only after this call.
        list.FinishView(0);
        const auto& points = list.pointLists[0];
        ASSERT_EQ(points.count, c.priorityDistances.size() + 1);
        // Sorted: the priority lights by distance, so match k to distance.
        std::vector<float> ds = c.priorityDistances;
        std::vector<float> ks = c.expectedK;
        for (uint32_t i = 0; i < ds.size(); ++i)
        {
            const float key = points.records[i].sortKey;
            // Sorting has moved the records away from the order of the case, so each is found
            // again by its key: a key near 900 belongs to the light at 30, whose expected factor
            // sits at the same index in ks.
            for (size_t j = 0; j < ds.size(); ++j)
                if (std::fabs(ds[j] * ds[j] - key) < 0.01f)
                {
                    EXPECT_FLOAT_EQ(points.records[i].colour.w, ks[j]) << ds[j];
                    EXPECT_FLOAT_EQ(list.spotLists[0].records[i].colour.w, ks[j]) << ds[j];
                }
        }
        // Priority lights come first, so the plain light is at the index after them although it is
        // the nearest of all. Its attenuation stays at the 1 it was given.
        EXPECT_EQ(points.records[ds.size()].colour.w, 1.0f);
        // The cops are not sorted: their order is insertion order.
        for (uint32_t i = 0; i < ds.size(); ++i)
            EXPECT_FLOAT_EQ(list.copLists[0].records[i].colour.w, ks[i]) << ds[i];
    }
}

// Three priority lights this close would each get an attenuation of 4 with the switch on. The
// switch has to be cleared before FinishView, which applies the shrink.
TEST(DynamicLightList, TheShrinkIsASetting)
{
    StartedLightList lights;
    DynamicLightList& list = lights.list;
    list.settings.shrinkNearPriorityLights = 0;
    for (float d : {1.0f, 2.0f, 3.0f})
        AddAt(list, 0, d, 1);
    list.FinishView(0);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(list.pointLists[0].records[i].colour.w, 1.0f);
}

// Each component gets 0.02 added and is divided by the luminance of the shifted colour. The offset
// keeps black from dividing by zero: it gives 0.02 / 0.02 = 1, the same as white. The fourth
// component is shifted and divided too but does not count towards the luminance.
TEST(DynamicLightList, SpecularChrominanceIsTheColourOverItsLuminanceDrawnTowardsWhite)
{
    auto list = std::make_unique<DynamicLightList>();
    const Vector4 white = list->ComputeSpecularChrominance(Vector4{1, 1, 1, 1});
    const Vector4 black = list->ComputeSpecularChrominance(Vector4{0, 0, 0, 0});
    for (float v : {white.x, white.y, white.z, white.w, black.x, black.y, black.z, black.w})
        EXPECT_NEAR(v, 1.0f, 1e-5f);
    const Vector4 red = list->ComputeSpecularChrominance(Vector4{1, 0, 0, 1});
    // t = (1.02, 0.02, 0.02, 1.02), L = 0.299 x 1.02 + 0.587 x 0.02 + 0.114 x 0.02.
    const float l = 0.299f * 1.02f + 0.587f * 0.02f + 0.114f * 0.02f;
    // The luminance is about 0.319, so red comes out near 3.2 and green near 0.063; results above
    // 1 are normal and are not clamped.
    EXPECT_FLOAT_EQ(red.x, 1.02f / l);
    EXPECT_FLOAT_EQ(red.y, 0.02f / l);
    EXPECT_FLOAT_EQ(red.w, 1.02f / l);
    list->specularChrominanceBlend = 0.25f;
    const Vector4 blended = list->ComputeSpecularChrominance(Vector4{1, 0, 0, 1});
    // The blend moves each component linearly towards 1: at 0.25, green goes from about 0.063 to
    // 0.297. At 1 the input colour no longer matters, as the next check shows with a green light.
    EXPECT_FLOAT_EQ(blended.y, 0.02f / l + (1.0f - 0.02f / l) * 0.25f);
    list->specularChrominanceBlend = 1.0f;
    const Vector4 full = list->ComputeSpecularChrominance(Vector4{0, 0.5f, 0, 1});
    EXPECT_FLOAT_EQ(full.x, 1.0f);
    EXPECT_FLOAT_EQ(full.y, 1.0f);
}
} // namespace dynamic_light_list_tests
