/*
 * Keeps two lists of cubic curves, lines and boards, and turns them into collision walls near cars
 * and textured strips on screen. Records arrive through AddRecord, which sorts them by kind.
 * UpdateCollision polls Load until the request is no longer pending, then builds panels of four
 * triangles around each eligible car and appends them to the scene's command list. Draw works from
 * the same records but does not call Load itself, so it draws nothing until a call elsewhere has
 * brought the state to ready.
 */
#include "world/chevron_set.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/modules/module_directory.h"
#include "collision/volumes/scene_commands.h"
#include "core/math/scalar.h"
#include "core/text/crc.h"
#include "render/packets/draw_packets.h"
#include "render/packets/shader_constant_registry.h"
#include "render/resources/immediate_primitive_builder.h"
#include "render/resources/render_records.h"
#include "world/model_library.h"

using KoMathVPU::Vector4;
using VX::Scene::CachedTriangle;

namespace
{
Vector4 ChevronAdd(const Vector4& a, const Vector4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
Vector4 ChevronSub(const Vector4& a, const Vector4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}
Vector4 ChevronCross(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

Vector4 ChevronUnit(const Vector4& v)
{
    // A zero-length vector gives zero rather than a division by zero; a degenerate triangle then
    // has a zero normal, and FoldValue answers 1 for it.
    const float l = std::sqrt(ko::math::Dot3(v, v));
    return l > 0.0f ? Vector4{v.x / l, v.y / l, v.z / l, 0.0f} : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}
float ChevronDistance2(const Vector4& a, const Vector4& b)
{
    const Vector4 d = ChevronSub(a, b);
    return ko::math::Dot3(d, d);
}

// 1 / n by a reciprocal estimate refined twice.
float ChevronReciprocal(float n)
{
    float r = 1.0f / n;
    r = r * (2.0f - n * r);
    r = r * (2.0f - n * r);
    return r;
}

// sin(2 pi r) for r reduced to [-0.5, 0.5], by the odd powers 1 to 19.
float ChevronTurnSine(float r)
{
    static constexpr float k[10] = {6.2831855f,  -41.3417f,  81.60525f,   -76.70586f,  42.058693f,
                                    -15.094643f, 3.8199525f, -0.7181223f, 0.10422916f, -0.012031586f};
    // Taking off the nearest whole turn leaves the sine unchanged and keeps r where the series
    // holds: 0.75 becomes -0.25.
    r -= std::nearbyint(r);
    const float r2 = r * r;
    float sum = 0.0f;
    // Horner's scheme in r squared, from the highest coefficient down; the final multiplication by
    // r makes the powers odd.
    for (int i = 9; i >= 0; --i)
        sum = sum * r2 + k[i];
    return sum * r;
}

struct ChevronTriangle
{
    Vector4 v[3];
};

// Four triangles share a panel, one per vector component: vector 3 x vertex + axis holds that
// coordinate for all four, so the y of vertex 2 in lane 1 is vectors[7].y. The lane must be 0 to
// 3, because it subscripts the floats from x on.
void ChevronStore(CachedTriangle* panel, uint32_t lane, const ChevronTriangle& t)
{
    for (uint32_t vertex = 0; vertex < 3; ++vertex)
    {
        float* x = &panel->vectors[3 * vertex + 0].x;
        float* y = &panel->vectors[3 * vertex + 1].x;
        float* z = &panel->vectors[3 * vertex + 2].x;
        x[lane] = t.v[vertex].x;
        y[lane] = t.v[vertex].y;
        z[lane] = t.v[vertex].z;
    }
}

Vector4 PanelVertex(const CachedTriangle& panel, uint32_t lane, uint32_t vertex)
{
    return {(&panel.vectors[3 * vertex + 0].x)[lane], (&panel.vectors[3 * vertex + 1].x)[lane],
            (&panel.vectors[3 * vertex + 2].x)[lane], 0.0f};
}

Vector4 ChevronNormal(const CachedTriangle& panel, uint32_t lane)
{
    const Vector4 a = PanelVertex(panel, lane, 0);
    return ChevronUnit(
        ChevronCross(ChevronSub(PanelVertex(panel, lane, 1), a), ChevronSub(PanelVertex(panel, lane, 2), a)));
}

// The fold over the edge both triangles share, read from the two lanes.
float ChevronFoldOf(const CachedTriangle& p, uint32_t lp, const CachedTriangle& q, uint32_t lq,
                    const Vector4& edgeFrom, const Vector4& edgeTo)
{
    return ChevronSet::FoldValue(ChevronNormal(p, lp), ChevronNormal(q, lq),
                                 ChevronUnit(ChevronSub(edgeTo, edgeFrom)));
}
} // namespace

Vector4 WorldShapeRecord::Evaluate(float t) const
{
    // The curve holds polynomial coefficients, highest power first, not control points: t = 0
    // gives curve[3], and x coefficients 2, -3, 4 and 10 give 0.25 - 0.75 + 2 + 10 = 11.5 at t =
    // 0.5.
    const float t2 = t * t;
    const float t3 = t2 * t;
    return {curve[0].x * t3 + curve[1].x * t2 + curve[2].x * t + curve[3].x,
            curve[0].y * t3 + curve[1].y * t2 + curve[2].y * t + curve[3].y,
            curve[0].z * t3 + curve[1].z * t2 + curve[2].z * t + curve[3].z, 1.0f};
}

void WorldShapeRecord::Set(const Vector4 (&shape)[8], const Vector4& direction, uint32_t shapeKind)
{
    for (int32_t i = 0; i < 4; ++i)
    {
        curve[i] = shape[i];
        carried[i] = shape[4 + i];
    }
    sideNormal = direction;
    kind = shapeKind;
    // The length is the sum of ten straight chords, so a bent curve measures slightly short. The
    // curve must be stored before this point, as Evaluate reads it.
    constexpr int32_t kChords = 10;
    float sum = 0.0f;
    Vector4 previous = Evaluate(0.0f);
    for (int32_t i = 1; i <= kChords; ++i)
    {
        const Vector4 next = Evaluate(float(i) / float(kChords));
        const float dx = next.x - previous.x, dy = next.y - previous.y, dz = next.z - previous.z;
        sum += std::sqrt(dx * dx + dy * dy + dz * dz);
        previous = next;
    }
    length = sum;
}

void ChevronSet::Construct()
{
    lineResource = DovResource::THandle();
    boardMaterial = DovResource::THandle();
    acquireList.Reset();
    lineCount = 0;
    boardCount = 0;
    shaderVectors[0] = shaderVectors[1] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    // State 0 makes the next Load clear the handles and request both resources again.
    state = 0;
    for (ChevronCarView& car : cars)
        car = ChevronCarView{};
    collisionUpdates = 0;
}

bool ChevronSet::Load()
{
    // The cases fall through on purpose, so the first call goes as far as it can. While the
    // request is pending the state stays 2, and later calls re-enter there without submitting it
    // again.
    switch (state)
    {
    case 0:
        lineResource = DovResource::THandle();
        boardMaterial = DovResource::THandle();
        [[fallthrough]];
    case 1:
    {
        state = 1;
        const uint64_t line = NameHash64(LineResourceName);
        const uint64_t board = NameHash64(BoardResourceName);
        // The 64-bit name hash goes in as low and high halves. The list is given the handle's
        // address, so this object must stay where it is while the request is pending.
        acquireList.ResetAndAddResource(uint32_t(line), uint32_t(line >> 32), 0, &lineResource);
        acquireList.AddResource(uint32_t(board), uint32_t(board >> 32), 0, &boardMaterial);
        acquireList.Submit();
        state = 2;
    }
        [[fallthrough]];
    case 2:
        if (Contract::IsPending(acquireList.state))
            return false;
        state = kReady;
        [[fallthrough]];
    default:
        return true;
    }
}

void ChevronSet::AddRecord(const void* data)
{
    WorldShapeRecord record;
    // A byte copy, so the caller's data needs no alignment but must hold a whole record.
    std::memcpy(&record, data, sizeof record);
    // A full list keeps what it has: the newest record is dropped.
    if (record.kind == 0)
    {
        if (lineCount < kLines)
            lines[lineCount++] = record;
    }
    else if (boardCount < kBoards)
        boards[boardCount++] = record;
}

void ChevronSet::RemoveKind(int32_t kind)
{
    if (kind == -1)
    {
        lineCount = 0;
        boardCount = 0;
        return;
    }
    auto removeFrom = [kind](WorldShapeRecord* list, uint32_t& count)
    {
        // remove_if closes the gaps and keeps the order of what stays; the shorter count then
        // drops the tail.
        const auto end = std::remove_if(
            list, list + count, [kind](const WorldShapeRecord& r) { return r.kind == uint32_t(kind); });
        count = uint32_t(end - list);
    };
    removeFrom(lines, lineCount);
    removeFrom(boards, boardCount);
}

void ChevronSet::SetShaderVectors(const Vector4& a, const Vector4& b)
{
    shaderVectors[0] = a;
    shaderVectors[1] = b;
}

uint32_t ChevronSet::SurfaceWord(const ModelLibrary* models, uint32_t kind)
{
    if (models == nullptr)
        return 0;
    const uint8_t* barrier = models->GetNamedEntry(32);
    if (barrier == nullptr)
        return 0;
    const uint32_t count = models->GetEntryCount();
    for (uint32_t i = 0; i < count && i < 128; ++i)
    {
        const uint8_t* entry = models->GetEntry(i);
        // The named lookup gives a pointer, not an index, so the index is found by comparing
        // addresses.
        if (entry != barrier)
            continue;
        static constexpr uint8_t kFlagBytes[6] = {76, 80, 78, 79, 77, 81};
        // The index goes in from bit 8 up, the six flags in bits 0 to 5 and kind 2 in bit 6. Entry
        // 5 with bytes 76 and 78 set and kind 2 gives 0x500 + 1 + 4 + 64 = 0x545.
        uint32_t word = i << 8;
        for (uint32_t b = 0; b < 6; ++b)
            if (entry[kFlagBytes[b]] != 0)
                word |= 1u << b;
        if (kind == 2)
            word |= 64;
        return word;
    }
    return 0;
}

float ChevronSet::FoldValue(const Vector4& a, const Vector4& b, const Vector4& e)
{
    // Parallel normals, or ones that turn the other way about e, give 1. Swapping a and b flips
    // the sign, so the argument order matters.
    if (!(ko::math::Dot3(ChevronCross(a, b), e) > 1.1920929e-7f))
        return 1.0f;
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
    // hence the clamp. Normals at a right angle give 0.125 + 0.25 = 0.375 turns and a fold of
    // 0.707.
    const float theta = std::acos(std::clamp(ko::math::Dot3(a, b), -1.0f, 1.0f));
    // cos(theta / 2) = sin(theta / 2 + pi / 2), in turns.
    return ChevronTurnSine(theta * (0.25f / 3.14159265f) + 0.25f);
}

uint32_t ChevronSet::BuildPanels(const WorldShapeRecord& record, const Vector4& q, uint32_t surfaceWord,
                                 CachedTriangle* panels)
{
    // A panel spans two steps, so a line has at most 16 panels and a board at most 4, with kPanels
    // as a further cap.
    const uint32_t n = record.kind == 0 ? 32 : 8;
    const float step = ChevronReciprocal(float(n));
    const Vector4 down = {0.0f, -2.0f, 0.0f, 0.0f};
    const Vector4 up = {0.0f, 10.0f, 0.0f, 0.0f};
    uint32_t count = 0;
    for (uint32_t i = 0; 2 * i < n && count < kPanels; ++i)
    {
        const Vector4 a = record.Evaluate(float(2 * i) * step);
        const Vector4 b = record.Evaluate(float(2 * i + 1) * step);
        const Vector4 c = record.Evaluate(float(2 * i + 2) * step);
        // A panel is dropped when its three curve points are each 25 units or more from q; one
        // nearer point keeps the whole panel.
        if (!(ChevronDistance2(a, q) < 625.0f) && !(ChevronDistance2(b, q) < 625.0f) &&
            !(ChevronDistance2(c, q) < 625.0f))
            continue;
        const Vector4 aL = ChevronAdd(a, down), aU = ChevronAdd(a, up);
        const Vector4 bL = ChevronAdd(b, down), bU = ChevronAdd(b, up);
        const Vector4 cL = ChevronAdd(c, down), cU = ChevronAdd(c, up);
        // Two quads, a to b and b to c, each cut along a diagonal. Lanes 1 and 2 meet at the
        // upright through b, whose fold is worked out below.
        ChevronTriangle t[4] = {{{aL, aU, bU}}, {{aL, bU, bL}}, {{bL, bU, cU}}, {{bL, cU, cL}}};
        // The first quad decides for all four triangles: if its normal points against sideNormal,
        // swapping two vertices turns each of them round.
        if (ko::math::Dot3(ChevronCross(ChevronSub(aU, aL), ChevronSub(bL, aL)), record.sideNormal) < 0.0f)
            for (ChevronTriangle& tri : t)
                std::swap(tri.v[1], tri.v[2]);
        CachedTriangle& panel = panels[count++];
        for (uint32_t lane = 0; lane < 4; ++lane)
            ChevronStore(&panel, lane, t[lane]);
        uint32_t all = 0xFFFFFFFFu;
        float allBits;
        // memcpy carries the bit pattern over unchanged; converting the integer to a float would
        // give different bits.
        std::memcpy(&allBits, &all, 4);
        panel.vectors[9] = {allBits, allBits, allBits, allBits};
        float word;
        std::memcpy(&word, &surfaceWord, 4);
        panel.vectors[10] = {word, word, word, word};
        panel.vectors[11] = {0.0f, 1.0f, 0.0f, 1.0f};
        panel.vectors[12] = {1.0f, 1.0f, 1.0f, 1.0f};
        panel.vectors[13] = {1.0f, 0.0f, 1.0f, 0.0f};
        // The upright at b has both its triangles inside this panel, so its fold can be set now.
        // Folds between panels wait for the loop below, when the next panel exists.
        const float fold = ChevronFoldOf(panel, 1, panel, 2, bL, bU);
        panel.vectors[12].y = fold;
        panel.vectors[13].z = fold;
    }
    // Testing i + 1 < count keeps an empty result out of the loop; count is unsigned, so count - 1
    // would wrap at 0.
    for (uint32_t i = 0; i + 1 < count; ++i)
    {
        // The edge at the end of panel i: its triangle 3's vertices 0 and 2 hold the lower end,
        // the upper one is vertex 1 (whichever order the side normal gave).
        const float fold = ChevronFoldOf(panels[i], 3, panels[i + 1], 0, PanelVertex(panels[i + 1], 0, 0),
                                         PanelVertex(panels[i + 1], 0, 1));
        panels[i].vectors[12].w = fold;
        panels[i + 1].vectors[13].x = fold;
    }
    return count;
}

void ChevronSet::UpdateCollision(const ModelLibrary* models)
{
    ++collisionUpdates;
    // While the resources are pending, each call polls Load once and gives up, though the counter
    // above has already moved on.
    if (state != kReady && !Load())
        return;
    VX::Scene::SceneCommandBuffer* scene = sceneCommands != nullptr
                                               ? sceneCommands
                                               : static_cast<VX::Scene::SceneCommandBuffer*>(
                                                     GetModuleDirectory().GetInbox(InboxSlot::SceneCommands));
    if (scene == nullptr)
        return;
    auto collide = [&](const WorldShapeRecord& record)
    {
        const uint32_t word = SurfaceWord(models, record.kind);
        const Vector4 middle = record.Evaluate(0.5f);
        for (const ChevronCarView& car : cars)
        {
            if (car.active == 0 || car.hasVehicle == 0 || car.worldCollision == 0 || car.slotInUse == 0)
                continue;
            // A cheap first test, 250 units from the middle of the curve, spares distant cars the
            // panel building; BuildPanels then applies its own limit of 25.
            if (!(ChevronDistance2(car.position, middle) < 62500.0f))
                continue;
            CachedTriangle panels[kPanels];
            const uint32_t n = BuildPanels(record, car.position, word, panels);
            for (uint32_t i = 0; i < n; ++i)
            {
                VX::Scene::TriangleInsertion* insertion = scene->triangleInsertions.Append();
                if (insertion == nullptr)
                    return; // the list is full: the rest waits for the next sub-step
                std::memset(insertion, 0, sizeof *insertion);
                insertion->slot = car.vehicleSlot;
                insertion->triangle = panels[i];
            }
        }
    };
    // Boards go first, so when the insertion list fills up the lines are the first to go short.
    for (uint32_t i = 0; i < boardCount; ++i)
        collide(boards[i]);
    for (uint32_t i = 0; i < lineCount; ++i)
        collide(lines[i]);
}

// --- Drawing ------------------------------------------------------------------------------------

namespace
{
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kClearWhite = 0x00FFFFFFu;
constexpr float kStripHeight = 3.5f;

ChevronVertex MakeVertex(const Vector4& p, float up, uint32_t colour, float u, float v)
{
    return ChevronVertex{p.x, p.y + up, p.z, colour, u, v};
}

void SetVectorConstant(ShaderConstantSet& set, uint32_t id, const Vector4& value)
{
    if (uint8_t* slot = set.Reserve(id); slot != nullptr)
    {
        // Room is reckoned at 16 bytes a unit, and the copy stops there, so a smaller reservation
        // is not overrun.
        const uint32_t room = GetShaderConstantRegistry().ReservationUnits(id) * 16;
        std::memcpy(slot, &value, room < sizeof value ? room : sizeof value);
    }
}

// The vertices in batches of at most 96 through the view's immediate builder; a batch the
// builder has no room for ends the strip.
void SubmitVertices(RenderContext* context, RenderView* view, const Material* material,
                    const ChevronVertex* vertices, uint32_t count, bool withColour, uint32_t technique)
{
    ImmediatePrimitiveBuilder* builder = view->Builder();
    if (builder == nullptr)
        return;
    // 96 is a multiple of 3, so a batch boundary does not split a triangle. A count of 0, which
    // BuildLineStrip returns for short records, submits nothing.
    for (uint32_t first = 0; first < count; first += ChevronSet::kBatchVertices)
    {
        const uint32_t n = std::min(count - first, ChevronSet::kBatchVertices);
        const ChevronVertex* batch = vertices + first;
        if (!builder->Begin(material, 4, kImmediateNonIndexed))
            return;
        const bool room = builder->BeginVertices(n, 0);
        if (room)
        {
            builder->SetFloatSource(1, &batch->x, 3, sizeof(ChevronVertex));
            if (withColour)
                builder->SetColourSource(4, &batch->colour, sizeof(ChevronVertex));
            builder->SetFloatSource(6, &batch->u, 2, sizeof(ChevronVertex));
            builder->EmitVertices();
        }
        // End runs even without room, so each successful Begin is closed, but the primitive is
        // submitted only if the vertices were emitted.
        if (const RenderPrimitive* p = builder->End(); p != nullptr && room)
            view->SubmitPrimitiveWithContext(context, p, ChevronSet::kDrawSlot, technique);
        if (!room)
            return;
    }
}
} // namespace

uint32_t ChevronSet::BuildLineStrip(const WorldShapeRecord& record, ChevronVertex* out)
{
    // One point per 7 units, rounded up: a length of 30 gives 5 points, so 4 segments and 24
    // vertices. A length of 7 or less gives no strip.
    const float points = std::ceil(record.length * 0.14285715f);
    if (!(points > 1.0f))
        return 0;
    // Capped before the cast, because converting a float too large for uint32_t is undefined.
    const uint32_t n = points < 65536.0f ? uint32_t(points) : 65536u;
    const float step = 1.0f / float(n - 1);
    uint32_t written = 0;
    float u = 0.0f;
    Vector4 p = record.Evaluate(0.0f);
    for (uint32_t k = 1; k <= n - 1 && written + 6 <= kStripVertices; ++k)
    {
        const Vector4 c = record.Evaluate(float(k) * step);
        const float dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z;
        const float u0 = u;
        // The texture coordinate grows by 1 every 7 units. Equal steps of t can cover unequal
        // distances, so u follows the chord lengths to keep the picture from stretching.
        u += std::sqrt(dx * dx + dy * dy + dz * dz) / 7.0f;
        // The first and last points are clear and the rest opaque, so the colour blends over the
        // end segments; a lone segment is clear at both ends.
        const uint32_t pColour = k == 1 ? kClearWhite : kOpaqueWhite;
        const uint32_t cColour = k == n - 1 ? kClearWhite : kOpaqueWhite;
        const ChevronVertex pBottom = MakeVertex(p, 0.0f, pColour, u0, 1.0f);
        const ChevronVertex pTop = MakeVertex(p, kStripHeight, pColour, u0, 0.0f);
        const ChevronVertex cTop = MakeVertex(c, kStripHeight, cColour, u, 0.0f);
        const ChevronVertex cBottom = MakeVertex(c, 0.0f, cColour, u, 1.0f);
        out[written++] = pBottom;
        out[written++] = pTop;
        out[written++] = cTop;
        out[written++] = pBottom;
        out[written++] = cTop;
        out[written++] = cBottom;
        p = c;
    }
    return written;
}

uint32_t ChevronSet::BuildBoard(const WorldShapeRecord& record, ChevronVertex* out)
{
    const Vector4 a = record.Evaluate(0.0f);
    const Vector4 b = record.Evaluate(1.0f);
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // r is at least 0.5, so a length of 0 does not divide by zero. A length of 90 gives 2 + 0.5 =
    // 2.5 repeats of 36 units each and a height of 36 / 2 = 18.
    const float r = std::ceil(length * 0.02f) + 0.5f;
    const float h = length / r / 2.0f;
    out[0] = MakeVertex(a, 0.0f, kOpaqueWhite, 0.0f, 1.0f);
    out[1] = MakeVertex(a, h, kOpaqueWhite, 0.0f, 0.0f);
    out[2] = MakeVertex(b, h, kOpaqueWhite, r, 0.0f);
    out[3] = MakeVertex(a, 0.0f, kOpaqueWhite, 0.0f, 1.0f);
    out[4] = MakeVertex(b, h, kOpaqueWhite, r, 0.0f);
    out[5] = MakeVertex(b, 0.0f, kOpaqueWhite, r, 1.0f);
    return 6;
}

void ChevronSet::Draw(RenderContext* context, RenderView* view, const ChevronDrawInputs& inputs)
{
    if (state != kReady || lineCount + boardCount == 0 || context == nullptr || view == nullptr)
        return;
    context->samplers.SetBinding(3, inputs.sharedSampler, inputs.sharedTexture);
    KoMathVPU::Matrix44 identity = {};
    identity.rows[0].x = identity.rows[1].y = identity.rows[2].z = identity.rows[3].w = 1.0f;
    // The vertices are built in world space, so matrix 0 is the identity.
    context->constants.SetMatrix(0, identity);
    context->constants.SetMatrix(10, inputs.viewProjection);
    SetVectorConstant(context->constants, 135, shaderVectors[0]);
    SetVectorConstant(context->constants, 136, shaderVectors[1]);

    // The distance is taken to the middle of the curve, so a long record can be left out while one
    // of its ends is close.
    auto near = [&](const WorldShapeRecord& record)
    { return ChevronDistance2(record.Evaluate(0.5f), inputs.eyePosition) < kDrawDistance2; };
    ChevronVertex vertices[kStripVertices];
    // A kind whose resource never arrived is not drawn: its handle is empty.
    if (const auto* material = reinterpret_cast<const Material*>(lineResource.GetData()); material != nullptr)
        for (uint32_t i = 0; i < lineCount && i < kLines; ++i)
            if (near(lines[i]))
                SubmitVertices(context, view, material, vertices, BuildLineStrip(lines[i], vertices), true,
                               kLineTechnique);
    // Boards go without vertex colours, so the opaque white that BuildBoard writes is not passed
    // to the builder.
    if (const auto* material = reinterpret_cast<const Material*>(boardMaterial.GetData());
        material != nullptr)
        for (uint32_t i = 0; i < boardCount && i < kBoards; ++i)
            if (near(boards[i]))
                SubmitVertices(context, view, material, vertices, BuildBoard(boards[i], vertices), false,
                               kBoardTechnique);
}
