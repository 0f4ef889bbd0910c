#include "world/chevron_set.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/modules/module_directory.h"
#include "collision/volumes/scene_commands.h"
#include "core/text/crc.h"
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
float ChevronDot(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector4 ChevronUnit(const Vector4& v)
{
    const float l = std::sqrt(ChevronDot(v, v));
    return l > 0.0f ? Vector4{v.x / l, v.y / l, v.z / l, 0.0f} : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}
float ChevronDistance2(const Vector4& a, const Vector4& b)
{
    const Vector4 d = ChevronSub(a, b);
    return ChevronDot(d, d);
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
    static constexpr float k[10] = {6.2831855f,  -41.3417f,    81.60525f,   -76.70586f,  42.058693f,
                                    -15.094643f, 3.8199525f,   -0.7181223f, 0.10422916f, -0.012031586f};
    r -= std::nearbyint(r);
    const float r2 = r * r;
    float sum = 0.0f;
    for (int i = 9; i >= 0; --i)
        sum = sum * r2 + k[i];
    return sum * r;
}

struct ChevronTriangle
{
    Vector4 v[3];
};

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

Vector4 ChevronVertex(const CachedTriangle& panel, uint32_t lane, uint32_t vertex)
{
    return {(&panel.vectors[3 * vertex + 0].x)[lane], (&panel.vectors[3 * vertex + 1].x)[lane],
            (&panel.vectors[3 * vertex + 2].x)[lane], 0.0f};
}

Vector4 ChevronNormal(const CachedTriangle& panel, uint32_t lane)
{
    const Vector4 a = ChevronVertex(panel, lane, 0);
    return ChevronUnit(ChevronCross(ChevronSub(ChevronVertex(panel, lane, 1), a), ChevronSub(ChevronVertex(panel, lane, 2), a)));
}

// The fold over the edge both triangles share, read from the two lanes.
float ChevronFoldOf(const CachedTriangle& p, uint32_t lp, const CachedTriangle& q, uint32_t lq,
                    const Vector4& edgeFrom, const Vector4& edgeTo)
{
    return ChevronSet::FoldValue(ChevronNormal(p, lp), ChevronNormal(q, lq), ChevronUnit(ChevronSub(edgeTo, edgeFrom)));
}
} // namespace

Vector4 WorldShapeRecord::Evaluate(float t) const
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return {curve[0].x * t3 + curve[1].x * t2 + curve[2].x * t + curve[3].x,
            curve[0].y * t3 + curve[1].y * t2 + curve[2].y * t + curve[3].y,
            curve[0].z * t3 + curve[1].z * t2 + curve[2].z * t + curve[3].z, 1.0f};
}

void ChevronSet::Construct()
{
    lineResource = DovResource::THandle();
    boardMaterial = DovResource::THandle();
    acquireList.Reset();
    lineCount = 0;
    boardCount = 0;
    shaderVectors[0] = shaderVectors[1] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    state = 0;
    for (ChevronCarView& car : cars)
        car = ChevronCarView{};
    collisionUpdates = 0;
}

bool ChevronSet::Load()
{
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
    auto removeFrom = [kind](WorldShapeRecord* list, uint32_t& count) {
        const auto end = std::remove_if(list, list + count,
                                        [kind](const WorldShapeRecord& r) { return r.kind == uint32_t(kind); });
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
        if (entry != barrier)
            continue;
        static constexpr uint8_t kFlagBytes[6] = {76, 80, 78, 79, 77, 81};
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
    if (!(ChevronDot(ChevronCross(a, b), e) > 1.1920929e-7f))
        return 1.0f;
    const float theta = std::acos(std::clamp(ChevronDot(a, b), -1.0f, 1.0f));
    // cos(theta / 2) = sin(theta / 2 + pi / 2), in turns.
    return ChevronTurnSine(theta * (0.25f / 3.14159265f) + 0.25f);
}

uint32_t ChevronSet::BuildPanels(const WorldShapeRecord& record, const Vector4& q, uint32_t surfaceWord,
                                 CachedTriangle* panels)
{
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
        if (!(ChevronDistance2(a, q) < 625.0f) && !(ChevronDistance2(b, q) < 625.0f) &&
            !(ChevronDistance2(c, q) < 625.0f))
            continue;
        const Vector4 aL = ChevronAdd(a, down), aU = ChevronAdd(a, up);
        const Vector4 bL = ChevronAdd(b, down), bU = ChevronAdd(b, up);
        const Vector4 cL = ChevronAdd(c, down), cU = ChevronAdd(c, up);
        ChevronTriangle t[4] = {{{aL, aU, bU}}, {{aL, bU, bL}}, {{bL, bU, cU}}, {{bL, cU, cL}}};
        if (ChevronDot(ChevronCross(ChevronSub(aU, aL), ChevronSub(bL, aL)), record.sideNormal) < 0.0f)
            for (ChevronTriangle& tri : t)
                std::swap(tri.v[1], tri.v[2]);
        CachedTriangle& panel = panels[count++];
        for (uint32_t lane = 0; lane < 4; ++lane)
            ChevronStore(&panel, lane, t[lane]);
        uint32_t all = 0xFFFFFFFFu;
        float allBits;
        std::memcpy(&allBits, &all, 4);
        panel.vectors[9] = {allBits, allBits, allBits, allBits};
        float word;
        std::memcpy(&word, &surfaceWord, 4);
        panel.vectors[10] = {word, word, word, word};
        panel.vectors[11] = {0.0f, 1.0f, 0.0f, 1.0f};
        panel.vectors[12] = {1.0f, 1.0f, 1.0f, 1.0f};
        panel.vectors[13] = {1.0f, 0.0f, 1.0f, 0.0f};
        const float fold = ChevronFoldOf(panel, 1, panel, 2, bL, bU);
        panel.vectors[12].y = fold;
        panel.vectors[13].z = fold;
    }
    for (uint32_t i = 0; i + 1 < count; ++i)
    {
        // The edge at the end of panel i: its triangle 3's vertices 0 and 2 hold the lower end,
        // the upper one is vertex 1 (whichever order the side normal gave).
        const float fold = ChevronFoldOf(panels[i], 3, panels[i + 1], 0, ChevronVertex(panels[i + 1], 0, 0),
                                         ChevronVertex(panels[i + 1], 0, 1));
        panels[i].vectors[12].w = fold;
        panels[i + 1].vectors[13].x = fold;
    }
    return count;
}

void ChevronSet::UpdateCollision(const ModelLibrary* models)
{
    ++collisionUpdates;
    if (state != kReady && !Load())
        return;
    VX::Scene::SceneCommandBuffer* scene =
        sceneCommands != nullptr
            ? sceneCommands
            : static_cast<VX::Scene::SceneCommandBuffer*>(GetModuleDirectory().GetInbox(InboxSlot::SceneCommands));
    if (scene == nullptr)
        return;
    auto collide = [&](const WorldShapeRecord& record) {
        const uint32_t word = SurfaceWord(models, record.kind);
        const Vector4 middle = record.Evaluate(0.5f);
        for (const ChevronCarView& car : cars)
        {
            if (car.active == 0 || car.hasVehicle == 0 || car.worldCollision == 0 || car.slotInUse == 0)
                continue;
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
    for (uint32_t i = 0; i < boardCount; ++i)
        collide(boards[i]);
    for (uint32_t i = 0; i < lineCount; ++i)
        collide(lines[i]);
}
