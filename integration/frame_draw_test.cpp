// The whole game in the world data tool's folder, drawn on the recording device: once the race
// runs and the player's driver is seated, every frame opens its scene, draws the district, the
// cars and the seated drivers from their own device buffers with their own programs, ends its
// scene and presents.
#include "integration/driver_run_support.h"

#include "animation/character/character_module.h"
#include "racecar/entity.h"
#include "racecar/model_record.h"
#include "racecar/race_car_renderer.h"
#include "graphics/graphics_renderer.h"
#include "platform/software_graphics.h"
#include "render/device/device.h"
#include "render/resources/geometry_buffers.h"
#include "render/resources/render_records.h"
#include "resource/zone_resources.h"
#include "world/world_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace frame_draw_test
{
using namespace traffic_run;

constexpr uint32_t kEventFrames = 200;

template <class T> const T* At(uint32_t address)
{
    return reinterpret_cast<const T*>(uintptr_t(address));
}

// The device objects the player's driver's box is drawn with.
struct DriverObjects
{
    std::string vertices;
    std::string indices;
    std::string vertexShader;
    std::string pixelShader;
    // The programs' code, in 32-bit words: a program with a body has more than its version and
    // end tokens.
    uint32_t vertexWords = 0;
    uint32_t pixelWords = 0;
    // Every pass's programs (the first pass's above), and the least code words of any of them.
    std::vector<std::pair<std::string, std::string>> passPrograms;
    uint32_t leastWords = 0;
};

// One indexed draw as the device saw it, with what was bound for it.
struct SeenDraw
{
    std::string call;
    std::string stream0;
    std::string indices;
    std::string vertexShader;
    std::string pixelShader;
};

// One frame on the device from the player's driver's seating on.
struct SeenFrame
{
    std::vector<std::string> frameCalls; // BeginScene, draws, EndScene and Present in order
    std::vector<SeenDraw> draws;
    uint32_t drawPrimitives = 0;
    // The non-indexed draws (screen quads and strips), with what was bound for them.
    std::vector<SeenDraw> quads;
    bool inSceneAfter = false;
};

struct Seen
{
    bool seated = false;
    uint32_t seatedAt = 0;
    DriverObjects player;
    // The player's race car's body and its wheel.
    DriverObjects car;
    DriverObjects wheel;
    bool carFound = false;
    // The zone's pieces, from its instance list: the ground, the road, the verges, the wall and the
    // post every post is drawn with.
    std::vector<DriverObjects> district;
    // The sky dome: its own buffers through the sky material's pass.
    std::vector<DriverObjects> sky;
    // The verges' tufts: the groundcover renderer's two buffer pairs through the materials of the
    // batches it drew.
    std::vector<DriverObjects> groundcover;
    // The first pass's programs of the G-buffer clear's and the composite's global materials, the
    // global resources acquired and whether the text materials are in, once the race runs.
    std::pair<std::string, std::string> clearPrograms, compositePrograms;
    uint32_t globalsLoaded = 0;
    uint8_t textMaterialsReady = 0;
    // Every seated driver's objects (drivers of one character share their bundle's), and every
    // car's.
    std::vector<DriverObjects> drivers;
    std::vector<DriverObjects> cars;
    std::vector<SeenFrame> frames;
};

std::string Word(const std::string& line, size_t n)
{
    std::istringstream in(line);
    std::string w;
    for (size_t i = 0; i <= n && (in >> w); ++i)
    {
    }
    return w;
}

bool FindDrawObjects(const VertexBuffer* vb, const IndexBuffer* ib, const Material* material, DriverObjects& out);

// A mesh's level-0 object: its vertex and index buffers and its pass's two programs.
bool FindMeshObjects(const Model* mesh, DriverObjects& out)
{
    if (mesh == nullptr || mesh->lodTable == 0 || mesh->renderables == 0)
        return false;
    const auto* object = At<Renderable>(At<uint32_t>(mesh->renderables)[At<uint8_t>(mesh->lodTable)[0]]);
    const RenderPrimitive* p = object->Primitive(0);
    return FindDrawObjects(p->streams[0].Get(), p->indexBuffer.Get(), p->material.Get(), out);
}

// What a draw of these buffers through the material's passes binds.
bool FindDrawObjects(const VertexBuffer* vb, const IndexBuffer* ib, const Material* material, DriverObjects& out)
{
    if (ib == nullptr || vb == nullptr || material == nullptr || material->shader.Get() == nullptr)
        return false;
    out.vertices = platform::GraphicsLabel(vb->buffer.Get());
    out.indices = platform::GraphicsLabel(ib->buffer.Get());
    out.passPrograms.clear();
    for (uint32_t p = 0; p < material->shader->passCount; ++p)
    {
        const auto* pass = At<ShaderPass>(At<uint32_t>(material->shader->passes)[p]);
        const VertexProgramState* state = pass->vertexProgramState.Get();
        if (state == nullptr || state->vertexProgram.Get() == nullptr || pass->pixelProgram.Get() == nullptr)
            return false;
        const uint32_t words = std::min<uint32_t>(state->vertexProgram->bytecodeWords, pass->pixelProgram->bytecodeWords);
        out.leastWords = p == 0 ? words : std::min(out.leastWords, words);
        out.passPrograms.emplace_back(platform::GraphicsLabel(state->vertexProgram->shader.Get()),
                                      platform::GraphicsLabel(pass->pixelProgram->shader.Get()));
        if (p != 0)
            continue;
        out.vertexShader = out.passPrograms[0].first;
        out.pixelShader = out.passPrograms[0].second;
        out.vertexWords = state->vertexProgram->bytecodeWords;
        out.pixelWords = pass->pixelProgram->bytecodeWords;
    }
    return !out.passPrograms.empty();
}

// The driver's box.
bool FindDriverObjects(const CharacterRecord& r, DriverObjects& out)
{
    const auto* resource = reinterpret_cast<const CharacterResource*>(r.model.GetData());
    if (resource == nullptr || resource->meshes.Get() == nullptr)
        return false;
    return FindMeshObjects(At<Model>(resource->meshes.Get()[0]), out);
}

// The race car's one mesh, from its model's mesh list.
bool FindCarObjects(const RaceCarRecord& car, DriverObjects& out)
{
    RaceCarRenderer::ModelMeshList list;
    if (!car.HasModel() ||
        !ModelRecordView::Of(*const_cast<RaceCarRecord&>(car).GetModel()).Read(kModelMeshListAt, list) ||
        list.meshes.Get() == nullptr)
        return false;
    return FindMeshObjects(list.meshes.Get()[0].Get(), out);
}

// The race car's wheel mesh, from the model's first wheel locator (every locator names the same).
bool FindWheelObjects(const RaceCarRecord& car, DriverObjects& out)
{
    ModelWheelLocators wheels{};
    if (!car.HasModel() ||
        !ModelRecordView::Of(*const_cast<RaceCarRecord&>(car).GetModel()).Read(kModelWheelsAt, wheels) ||
        wheels.locators.Get() == nullptr || wheels.count != 4)
        return false;
    const WheelLocator& locator = wheels.locators.Get()[0];
    if (locator.meshList.Get() == nullptr || locator.meshCount != 1)
        return false;
    return FindMeshObjects(reinterpret_cast<const Model*>(locator.meshList.Get()[0].Get()), out);
}

// The zone's drawn pieces: the models of its instance list's first five records (the ground, the
// road, the verges, the wall and the first post; the other posts share its mesh).
// The district's pieces: the ground, the road, the verges, the wall, the post, the markings, the
// red and the white kerbs and the building.
constexpr uint32_t kDistrictPieces = 9;
bool FindDistrictObjects(const WorldModule& world, std::vector<DriverObjects>& out)
{
    out.clear();
    for (const DovResource::THandle& h : world.zoneStreamer.headerHandle)
    {
        const auto* header = reinterpret_cast<const ZoneHeader*>(h.GetData());
        if (header == nullptr)
            continue;
        const auto* list = reinterpret_cast<const InstanceList*>(header->instanceList.GetData());
        if (list == nullptr || list->instances == 0 || list->count < kDistrictPieces)
            continue;
        // Each piece once, in the list's order: a placed piece's later places name its model again.
        std::vector<const void*> models;
        for (uint32_t i = 0; i < list->count; ++i)
        {
            const auto* model = At<ModelInstance>(list->instances)[i].model.Get();
            if (std::find(models.begin(), models.end(), model) != models.end())
                continue;
            models.push_back(model);
            DriverObjects o;
            if (!FindMeshObjects(model, o))
                return false;
            out.push_back(o);
        }
        return out.size() == kDistrictPieces;
    }
    return false;
}

// A material's first pass's programs, by their device labels; "null" for none.
std::pair<std::string, std::string> MaterialPrograms(const Material* material)
{
    if (material == nullptr || material->shader.Get() == nullptr || material->shader->passCount == 0)
        return {"null", "null"};
    const auto* pass = At<ShaderPass>(At<uint32_t>(material->shader->passes)[0]);
    const VertexProgramState* state = pass->vertexProgramState.Get();
    if (state == nullptr || state->vertexProgram.Get() == nullptr || pass->pixelProgram.Get() == nullptr)
        return {"null", "null"};
    return {platform::GraphicsLabel(state->vertexProgram->shader.Get()),
            platform::GraphicsLabel(pass->pixelProgram->shader.Get())};
}

// The frame just drawn, from the device's call log, which is emptied for the next one.
SeenFrame ReadFrame()
{
    SeenFrame f;
    std::string stream0 = "null", indices = "null", vertexShader = "null", pixelShader = "null";
    for (const std::string& line : platform::GraphicsCallLog())
    {
        const std::string name = Word(line, 0);
        if (name == "SetStreamSource" && Word(line, 1) == "0")
            stream0 = Word(line, 2);
        else if (name == "SetIndices")
            indices = Word(line, 1);
        else if (name == "SetVertexShader")
            vertexShader = Word(line, 1);
        else if (name == "SetPixelShader")
            pixelShader = Word(line, 1);
        else if (name == "DrawPrimitive")
        {
            ++f.drawPrimitives;
            f.quads.push_back(SeenDraw{line, stream0, indices, vertexShader, pixelShader});
            f.frameCalls.push_back(name);
        }
        else if (name == "DrawIndexedPrimitive")
        {
            f.draws.push_back(SeenDraw{line, stream0, indices, vertexShader, pixelShader});
            f.frameCalls.push_back(name);
        }
        else if (name == "BeginScene" || name == "EndScene" || name == "Present")
            f.frameCalls.push_back(name);
    }
    platform::ClearGraphicsCallLog();
    platform::GraphicsDevice* d = GetGraphicsDevice();
    f.inSceneAfter = d != nullptr && d->inScene != 0;
    return f;
}

void Observe(GameApplication& app, EventRun& run)
{
    Seen& s = DriverRun<Seen>::Current();
    if (!s.seated)
    {
        platform::ClearGraphicsCallLog();
        const Competitor* player = app.gameLogic.competitors.GetActive(run.player);
        const int32_t car = player != nullptr ? player->car : -1;
        for (uint32_t i = 0; car >= 0 && i < CharacterModule::kCharacters; ++i)
        {
            const CharacterRecord& r = app.character.records[i];
            if (r.carIndex == car && r.inScene != 0 && FindDriverObjects(r, s.player))
            {
                const RaceCarRecord* record = app.raceCar.GetCarRecord(car);
                s.carFound = record != nullptr && FindCarObjects(*record, s.car) && FindWheelObjects(*record, s.wheel);
                FindDistrictObjects(app.world, s.district);
                const GraphicsRenderer& renderer = app.graphics.renderer;
                if (DriverObjects sky; FindDrawObjects(renderer.sky.vertexBuffer, renderer.sky.indexBuffer,
                                                       renderer.GlobalMaterial(kResourceNewSky), sky))
                    s.sky.push_back(sky);
                s.clearPrograms = MaterialPrograms(renderer.GlobalMaterial(kResourceClearGBuffer));
                s.compositePrograms = MaterialPrograms(renderer.GlobalMaterial(kResourceGBufferComposite));
                for (const DovResource::THandle& h : renderer.globalResources)
                    s.globalsLoaded += h.GetData() != nullptr;
                s.textMaterialsReady = app.graphics.textMaterialsReady;
                s.seated = true;
                s.seatedAt = run.runFrames;
            }
        }
        return;
    }
    for (const CharacterRecord& r : app.character.records)
    {
        DriverObjects o;
        if (r.inScene != 0 && FindDriverObjects(r, o))
            s.drivers.push_back(o);
    }
    for (int32_t c = 0; c < RaceCarModule::kCars; ++c)
    {
        DriverObjects o;
        if (const RaceCarRecord* record = app.raceCar.GetCarRecord(c); record != nullptr && FindCarObjects(*record, o))
            s.cars.push_back(o);
        if (const RaceCarRecord* record = app.raceCar.GetCarRecord(c); record != nullptr && FindWheelObjects(*record, o))
            s.cars.push_back(o);
    }
    const GroundcoverRenderer& cover = app.graphics.renderer.groundcover;
    for (uint32_t i = 0; i < cover.DrawRecordCount(); ++i)
        for (uint32_t p = 0; p < GroundcoverRenderer::kPairs; ++p)
        {
            DriverObjects o;
            const GeometryBuffers* pair = cover.Pair(p);
            if (pair == nullptr || !FindDrawObjects(pair->vertexBuffer, pair->indexBuffer, cover.DrawRecordAt(i).material, o))
                continue;
            const auto same = [&o](const DriverObjects& k)
            { return k.vertices == o.vertices && k.indices == o.indices && k.passPrograms == o.passPrograms; };
            if (std::none_of(s.groundcover.begin(), s.groundcover.end(), same))
                s.groundcover.push_back(o);
        }
    s.frames.push_back(ReadFrame());
}

using FrameDraw = DriverRun<Seen>;

TEST_F(FrameDraw, EveryRaceFrameDrawsTheDistrictTheCarAndTheSeatedDriversFromTheirOwnBuffersAndPresents)
{
    ASSERT_NO_FATAL_FAILURE(RunEvent(kEventFrames, Observe));
    ASSERT_TRUE(seen.seated) << "the player's driver never took the seat";
    ASSERT_GE(seen.frames.size(), 20u) << "seated at event frame " << seen.seatedAt;
    // Every label is a device object of its own.
    EXPECT_NE(seen.player.vertices, seen.player.indices);
    EXPECT_NE(seen.player.vertices, "null");
    EXPECT_NE(seen.player.indices, "null");
    EXPECT_NE(seen.player.vertexShader, "null");
    EXPECT_NE(seen.player.pixelShader, "null");
    ASSERT_TRUE(seen.carFound) << "the player's race car has no mesh";
    ASSERT_EQ(seen.district.size(), kDistrictPieces) << "the zone's instance list names no pieces";
    ASSERT_EQ(seen.sky.size(), 1u) << "the sky dome has no buffers or material";
    EXPECT_FALSE(seen.groundcover.empty()) << "no frame drew the verges' tufts";
    // Every program of every pass of every mesh is the world data's own, with a body.
    for (const std::vector<DriverObjects>* objects : {&seen.drivers, &seen.cars, &seen.district})
        for (const DriverObjects& o : *objects)
        {
            EXPECT_GT(o.vertexWords, 2u) << o.vertexShader;
            EXPECT_GT(o.pixelWords, 2u) << o.pixelShader;
            EXPECT_GT(o.leastWords, 2u) << o.vertices;
        }
    EXPECT_NE(seen.car.vertices, seen.player.vertices);
    EXPECT_NE(seen.car.indices, seen.player.indices);
    EXPECT_NE(seen.wheel.vertices, seen.car.vertices);
    for (uint32_t i = 0; i < kDistrictPieces; ++i)
        for (uint32_t j = 0; j < i; ++j)
            EXPECT_NE(seen.district[i].vertices, seen.district[j].vertices) << i << " " << j;

    // The shapes: the driver's box (12 triangles over its 24 corners, four a face), the car's body
    // and cabin (24 over 48), a wheel (64 over 98), the ground and the wall (a quad each), the road
    // (its three stretches and the loop's 312 steps), the verges (two each), a post (a box), the
    // markings (the loop's two edge lines and its 243 dashes, three of them in two quads, and the
    // grid's road's two edge lines and eight dashes), the red and white kerbs (604 and 594 blocks)
    // and a building (a box).
    const char* pieces[kDistrictPieces] = {"ground", "road", "verges", "wall", "post", "markings", "red kerbs",
                                           "white kerbs", "building"};
    const std::string shapes[kDistrictPieces] = {
        "DrawIndexedPrimitive 4 0 0 4 0 2",       "DrawIndexedPrimitive 4 0 0 1260 0 630",
        "DrawIndexedPrimitive 4 0 0 2520 0 1260", "DrawIndexedPrimitive 4 0 0 4 0 2",
        "DrawIndexedPrimitive 4 0 0 24 0 12",     "DrawIndexedPrimitive 4 0 0 3520 0 1760",
        "DrawIndexedPrimitive 4 0 0 2416 0 1208", "DrawIndexedPrimitive 4 0 0 2376 0 1188",
        "DrawIndexedPrimitive 4 0 0 24 0 12"};
    uint32_t frameNumber = 0;
    for (const SeenFrame& f : seen.frames)
    {
        SCOPED_TRACE("frame " + std::to_string(seen.seatedAt + ++frameNumber));
        ASSERT_GE(f.frameCalls.size(), 4u);
        // One scene a frame around all of its draws, ended before the present.
        EXPECT_EQ(f.frameCalls.front(), "BeginScene");
        EXPECT_EQ(f.frameCalls[f.frameCalls.size() - 2], "EndScene");
        EXPECT_EQ(f.frameCalls.back(), "Present");
        uint32_t scenes = 0, ends = 0, presents = 0;
        for (const std::string& c : f.frameCalls)
        {
            scenes += c == "BeginScene";
            ends += c == "EndScene";
            presents += c == "Present";
        }
        EXPECT_EQ(scenes, 1u);
        EXPECT_EQ(ends, 1u);
        EXPECT_EQ(presents, 1u);
        EXPECT_FALSE(f.inSceneAfter);
        // Every indexed draw is one of the known meshes (or the sky dome, or a batch of the verges'
        // tufts) from its own vertex and index buffers through the programs of one of its passes.
        // The G-buffer draws (the first pass's programs) take in the district's nine pieces, the
        // player's car's body, its four wheels and its driver; every other seated driver's box and
        // car is drawn the same way from the objects of its own bundle.
        uint32_t player = 0, car = 0, wheels = 0;
        uint32_t district[kDistrictPieces] = {};
        for (const SeenDraw& d : f.draws)
        {
            const auto fromBuffers = [&d](const DriverObjects& o)
            { return d.stream0 == o.vertices && d.indices == o.indices; };
            const auto throughAPass = [&d, &fromBuffers](const DriverObjects& o)
            {
                return fromBuffers(o) && std::find(o.passPrograms.begin(), o.passPrograms.end(),
                                                   std::make_pair(d.vertexShader, d.pixelShader)) != o.passPrograms.end();
            };
            const auto intoTheGBuffer = [&d, &fromBuffers](const DriverObjects& o)
            { return fromBuffers(o) && d.vertexShader == o.vertexShader && d.pixelShader == o.pixelShader; };
            bool known = false;
            for (const std::vector<DriverObjects>* objects :
                 {&seen.drivers, &seen.cars, &seen.district, &seen.sky, &seen.groundcover})
                for (const DriverObjects& o : *objects)
                    known = known || throughAPass(o);
            EXPECT_TRUE(known) << d.call << " " << d.stream0 << " " << d.indices << " " << d.vertexShader << " "
                               << d.pixelShader;
            player += intoTheGBuffer(seen.player);
            if (intoTheGBuffer(seen.car))
            {
                ++car;
                EXPECT_EQ(d.call, "DrawIndexedPrimitive 4 0 0 48 0 24");
            }
            if (intoTheGBuffer(seen.wheel))
            {
                ++wheels;
                EXPECT_EQ(d.call, "DrawIndexedPrimitive 4 0 0 98 0 64");
            }
            if (intoTheGBuffer(seen.player))
            {
                EXPECT_EQ(d.call, "DrawIndexedPrimitive 4 0 0 24 0 12");
            }
            for (uint32_t i = 0; i < kDistrictPieces; ++i)
                if (intoTheGBuffer(seen.district[i]))
                {
                    ++district[i];
                    EXPECT_EQ(d.call, shapes[i]) << pieces[i];
                }
        }
        EXPECT_GE(player, 1u) << f.draws.size() << " indexed draws";
        EXPECT_GE(car, 1u) << f.draws.size() << " indexed draws";
        // The wheels share their mesh's buffers with the other cars' wheels, so the player's four
        // are among them.
        EXPECT_GE(wheels, 4u) << f.draws.size() << " indexed draws";
        // Each surface in every view that draws the G-buffer; the posts on both sides of the grid,
        // and the buildings beside the loop ahead.
        for (uint32_t i = 0; i < kDistrictPieces; ++i)
            EXPECT_GE(district[i], i == 4 ? 2u : 1u) << pieces[i];
        // The full-screen passes draw without indexes: the G-buffer's clear and composite, the
        // post-processing chain and its composite triangle (counted by the tests below).
        EXPECT_GE(f.drawPrimitives, 2u);
    }
}

// The log's lines that name the renderer's shader bundle, in a run of the event with or without it.
std::vector<std::string> ShaderBundleLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("SHADERS1.BNDL") != std::string::npos || line.find("shaders1.bndl") != std::string::npos)
            lines.push_back(line);
    return lines;
}

void ExpectTheRaceDrawn(const Seen& seen)
{
    ASSERT_TRUE(seen.seated);
    EXPECT_GE(seen.frames.size(), 20u);
    for (const SeenFrame& f : seen.frames)
    {
        EXPECT_EQ(f.frameCalls.back(), "Present");
        EXPECT_FALSE(f.draws.empty());
    }
}

TEST_F(FrameDraw, TheShaderBundleLoadsWithoutALine)
{
    testing::internal::CaptureStderr();
    RunEvent(kEventFrames, Observe);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ShaderBundleLines(log).empty()) << log;
    ExpectTheRaceDrawn(seen);
}

// Without it, the race draws just the same and one line names the missing file.
TEST_F(FrameDraw, WithoutTheShaderBundleTheRaceStillDraws)
{
    ASSERT_TRUE(std::filesystem::remove("SHADERS1.BNDL"));
    testing::internal::CaptureStderr();
    RunEvent(kEventFrames, Observe);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = ShaderBundleLines(log);
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_EQ(lines[0], "ResourceManager: bundle \"SHADERS1.BNDL\" not loaded: the file cannot be opened");
    ExpectTheRaceDrawn(seen);
}
// Once the race runs every global resource is in, the texture dictionary's three textures and the
// material dictionary's materials, and so are the text materials; every frame clears the G-buffer where nothing was drawn and composes the
// picture, each a screen quad drawn with its material's programs.
TEST_F(FrameDraw, EveryRaceFrameClearsTheGBufferAndComposesItWithTheGlobalMaterials)
{
    ASSERT_NO_FATAL_FAILURE(RunEvent(kEventFrames, Observe));
    ASSERT_TRUE(seen.seated);
    EXPECT_EQ(seen.globalsLoaded, uint32_t(kGlobalResourceCount));
    EXPECT_EQ(seen.textMaterialsReady, 1u);
    ASSERT_NE(seen.clearPrograms.second, "null");
    ASSERT_NE(seen.compositePrograms.second, "null");
    EXPECT_NE(seen.clearPrograms, seen.compositePrograms);
    ASSERT_GE(seen.frames.size(), 20u);
    for (const SeenFrame& f : seen.frames)
    {
        uint32_t clears = 0, composites = 0;
        for (const SeenDraw& q : f.quads)
        {
            const std::pair<std::string, std::string> programs{q.vertexShader, q.pixelShader};
            clears += programs == seen.clearPrograms;
            composites += programs == seen.compositePrograms;
        }
        EXPECT_GE(clears, 1u);
        EXPECT_GE(composites, 1u);
    }
}

// The lines of a run's log that say a bundle was not loaded, for the renderer's shader bundle, its
// texture and material dictionaries and the post-processing bundle.
std::vector<std::string> RendererBundleLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        for (const char* name : {"SHADERS1.BNDL", "GLOBALTEXTUREDICTIONARY.BIN", "GLOBALMATERIALDICTIONARY.BNDL",
                                 "POSTFX/POSTFX.BNDL", "POSTFX\\POSTFX.BNDL"})
            if (line.find(name) != std::string::npos && line.find("not loaded") != std::string::npos)
                lines.push_back(line);
    return lines;
}

TEST_F(FrameDraw, TheGlobalRenderBundlesLoadWithoutALine)
{
    testing::internal::CaptureStderr();
    RunEvent(kEventFrames, Observe);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(RendererBundleLines(log).empty()) << log;
    ExpectTheRaceDrawn(seen);
}

// Without the material dictionary one line names it, and the race is drawn all the same, with
// none of the global materials: only the texture dictionary's three textures are in.
TEST_F(FrameDraw, WithoutTheMaterialDictionaryTheRaceStillDraws)
{
    ASSERT_TRUE(std::filesystem::remove("GLOBALMATERIALDICTIONARY.BNDL"));
    testing::internal::CaptureStderr();
    RunEvent(kEventFrames, Observe);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = RendererBundleLines(log);
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_EQ(lines[0],
              "ResourceManager: bundle \"GLOBALMATERIALDICTIONARY.BNDL\" not loaded: the file cannot be opened");
    ExpectTheRaceDrawn(seen);
    EXPECT_EQ(seen.globalsLoaded, 3u);
}
} // namespace frame_draw_test
