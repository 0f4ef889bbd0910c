// The traffic cars on the recording device: once the traffic has streamed its model's graphics
// from the world data tool's folder, the frames draw each traffic car's body from the model's own
// buffers, and its four wheels from the wheel mesh its parts name.
#include "integration/driver_run_support.h"

#include "racecar/model_record.h"
#include "racecar/race_car_renderer.h"
#include "platform/software_graphics.h"
#include "render/device/device.h"
#include "render/resources/render_records.h"
#include "tools/world_data/traffic_car_data.h"
#include "traffic/traffic_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace traffic_car_draw_test
{
using namespace traffic_run;

template <class T> const T* At(uint32_t address)
{
    return reinterpret_cast<const T*>(uintptr_t(address));
}

struct MeshObjects
{
    std::string vertices;
    std::string indices;
};

struct Seen
{
    bool modelFound = false;
    MeshObjects body, wheel;
    uint32_t wheelParts = 0;
    // Per frame from the model's arrival: the draws of the body's and the wheel's buffers.
    std::vector<uint32_t> bodyDraws, wheelDraws;
    std::vector<std::string> bodyCalls, wheelCalls;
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

bool FindMeshObjects(const Model* mesh, MeshObjects& out)
{
    if (mesh == nullptr || mesh->lodTable == 0 || mesh->renderables == 0)
        return false;
    const auto* object = At<Renderable>(At<uint32_t>(mesh->renderables)[At<uint8_t>(mesh->lodTable)[0]]);
    const RenderPrimitive* p = object->Primitive(0);
    if (p->indexBuffer.Get() == nullptr || p->streams[0].Get() == nullptr)
        return false;
    out.vertices = platform::GraphicsLabel(p->streams[0]->buffer.Get());
    out.indices = platform::GraphicsLabel(p->indexBuffer->buffer.Get());
    return true;
}

// The streamed model's body mesh (its mesh list's first) and its first wheel part's mesh.
bool FindTrafficObjects(const DovResource::THandle& model, Seen& s)
{
    const ModelRecordView view = ModelRecordView::Of(model);
    RaceCarRenderer::ModelMeshList list;
    uint32_t parts = 0;
    uint8_t count = 0;
    if (!view.Read(kModelMeshListAt, list) || list.meshes.Get() == nullptr ||
        !view.Read(WorldData::kTrafficWheelPartsAt, parts) || !view.Read(WorldData::kTrafficWheelPartCountAt, count) ||
        parts == 0)
        return false;
    const auto* part = At<TrafficWheelPart>(parts);
    s.wheelParts = count;
    return FindMeshObjects(list.meshes.Get()[0].Get(), s.body) && part->meshes.Get() != nullptr &&
           FindMeshObjects(part->meshes.Get()[0].Get(), s.wheel);
}

void Observe(GameApplication& app, EventRun&)
{
    Seen& s = DriverRun<Seen>::Current();
    if (!s.modelFound)
    {
        platform::ClearGraphicsCallLog();
        s.modelFound = FindTrafficObjects(app.traffic.system.modelStreamer.GetHandle(0), s);
        return;
    }
    uint32_t body = 0, wheel = 0;
    std::string stream0, indices;
    for (const std::string& line : platform::GraphicsCallLog())
    {
        const std::string name = Word(line, 0);
        if (name == "SetStreamSource" && Word(line, 1) == "0")
            stream0 = Word(line, 2);
        else if (name == "SetIndices")
            indices = Word(line, 1);
        else if (name == "DrawIndexedPrimitive" && stream0 == s.body.vertices && indices == s.body.indices)
        {
            ++body;
            s.bodyCalls.push_back(line);
        }
        else if (name == "DrawIndexedPrimitive" && stream0 == s.wheel.vertices && indices == s.wheel.indices)
        {
            ++wheel;
            s.wheelCalls.push_back(line);
        }
    }
    platform::ClearGraphicsCallLog();
    s.bodyDraws.push_back(body);
    s.wheelDraws.push_back(wheel);
}

using TrafficCarDraw = DriverRun<Seen>;

TEST_F(TrafficCarDraw, TheTrafficCarsAreDrawnWithTheirBodyAndFourWheels)
{
    std::string error;
    ASSERT_TRUE(WorldData::WriteTrafficCarData(std::filesystem::current_path().string(), &error)) << error;
    // The player alone on the grid, as the traffic tests stand it: the traffic fills the lanes
    // round it.
    run.beforeRequest = [](GameApplication& app) { SetEventDrivers(app, WorldData::kRaceChallenge, 0, 0); };
    ASSERT_NO_FATAL_FAILURE(RunEvent(600, Observe));
    ASSERT_TRUE(seen.modelFound) << "the traffic model's graphics never came in";
    EXPECT_EQ(seen.wheelParts, 4u);
    EXPECT_NE(seen.body.vertices, seen.wheel.vertices);
    ASSERT_FALSE(seen.bodyCalls.empty()) << "no traffic car's body was drawn";
    // The body is one box: 12 triangles over its 24 corners; a wheel 64 over 98.
    for (const std::string& call : seen.bodyCalls)
        EXPECT_EQ(call, "DrawIndexedPrimitive 4 0 0 24 0 12");
    for (const std::string& call : seen.wheelCalls)
        EXPECT_EQ(call, "DrawIndexedPrimitive 4 0 0 98 0 64");
    // Every frame that draws a body draws four wheels a body (more than one view may draw them).
    for (size_t f = 0; f < seen.bodyDraws.size(); ++f)
        EXPECT_EQ(seen.wheelDraws[f], 4 * seen.bodyDraws[f]) << "frame " << f;
}
} // namespace traffic_car_draw_test
