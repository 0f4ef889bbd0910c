// The whole game with the drivers' meshes: the race started with the local player, whose driver,
// once seated, holds the mesh the world data tool wrote. The mesh's render object came through
// the game's own loader and render handlers (its index and vertex data in the device buffers,
// its shader's pass and programs made), and the character module's draw turns it into a draw
// packet of the seated driver.
#include "integration/driver_run_support.h"

#include "animation/character/character_module.h"
#include "platform/virtual_memory.h"
#include "render/device/vertex_descriptor.h"
#include "render/packets/draw_packets.h"
#include "render/packets/render_packet_buffer.h"
#include "render/resources/render_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace driver_mesh_test
{
using namespace traffic_run;

// The test plays the event and samples the driver once, from inside the running game. Observe
// finds the player's seated character, follows its model down to the first render object and
// copies counts and buffer bytes into SeenMesh, then DrawDriver submits that one driver to a
// private list set. The assertions run after the game has closed, so they work on the copies and
// compare them with a mesh built afresh by the tool's code.
constexpr uint32_t kEventFrames = 200;
constexpr uint32_t kSlots = 4;
constexpr uint32_t kFrameUnits = 1u << 14;

template <class T> const T* At(uint32_t address)
{
    // The records link to each other by 32-bit addresses, so a link is widened to a pointer here;
    // address 0 becomes null.
    return reinterpret_cast<const T*>(uintptr_t(address));
}

// What the seated driver's mesh looked like on the first frame it was seated.
struct SeenMesh
{
    bool seated = false;
    // Counts left at zero by an early return fail the nonzero expectations of the test.
    uint32_t meshCount = 0;
    uint32_t renderableCount = 0;
    uint32_t levels = 0;
    // Kept for its address: once the game has closed, the test compares it and does not read
    // through it.
    const Renderable* object = nullptr;
    uint32_t primitiveCount = 0;
    uint32_t streamCount = 0;
    uint32_t indexCount = 0;
    uint32_t indexFormat = 0;
    std::vector<uint8_t> indices;
    uint32_t vertexSize = 0;
    std::vector<uint8_t> vertices;
    uint32_t passCount = 0;
    uint32_t techniqueZero = 0;
    bool programs = false;
    bool layout = false;
    uint32_t packets = 0;
    uint32_t drawn = 0;
    uint32_t drawnRecord = 0;
};

// The character module's draw of one driver into a list set of our own over low memory.
void DrawDriver(GameApplication& app, uint32_t entityId, SeenMesh& s)
{
    // 16384 units of 16 bytes plus a leading 4096 give 266240 bytes.
    const size_t bytes = size_t(kFrameUnits) * 16 + 4096;
    auto* frame = static_cast<uint8_t*>(platform::AllocateLow(bytes));
    ASSERT_NE(frame, nullptr);
    auto* buffers = static_cast<RenderPacketBuffer*>(platform::AllocateLow(sizeof(RenderPacketBuffer) * kSlots));
    ASSERT_NE(buffers, nullptr);
    std::memset(static_cast<void*>(buffers), 0, sizeof(RenderPacketBuffer) * kSlots);
    uint8_t used[kSlots] = {};
    // The block's first word serves as the frame memory's counter, and the units begin 4096 bytes
    // in, clear of it. Both addresses must fit in 32 bits, hence the low allocation.
    const FrameMemory memory{uint32_t(uintptr_t(frame + 4096)), reinterpret_cast<uint32_t*>(frame), kFrameUnits, 0};
    RenderListSet views{};
    views.Initialize(kSlots, buffers, used, memory);
    RenderContext context{};
    context.Initialize(&views.commands);
    CharacterDrawArgs args;
    args.context = &context;
    args.commands = &views.commands;
    args.lists = &views;
    // Any list below kSlots would do, but the reads of buffers[1] below must name the same one.
    args.list = 1;
    args.ids = &entityId;
    args.count = 1;
    // The returned packet count and the list's own entry count are kept apart, so the test can
    // check that they agree on one.
    s.packets = app.character.DrawCharacters(args);
    s.drawn = ListEntryCount(views.buffers[1]);
    // An empty list has no entry 0 to follow. The record is read before the memory behind the list
    // is released.
    if (s.drawn != 0)
        s.drawnRecord = At<DrawPacketHeader>(ListEntry(views.buffers[1], 0)->packet)->record;
    platform::Release(buffers, sizeof(RenderPacketBuffer) * kSlots);
    platform::Release(frame, bytes);
}

void Observe(GameApplication& app, EventRun& run)
{
    SeenMesh& s = DriverRun<SeenMesh>::Current();
    if (s.seated)
        return;
    const Competitor* player = app.gameLogic.competitors.GetActive(run.player);
    // Without an active competitor the car is -1, which stops the loop from starting, so no record
    // can match by holding -1 too.
    const int32_t car = player != nullptr ? player->car : -1;
    CharacterModule& characters = app.character;
    for (uint32_t i = 0; car >= 0 && i < CharacterModule::kCharacters; ++i)
    {
        CharacterRecord& r = characters.records[i];
        if (r.carIndex != car || r.inScene == 0)
            continue;
        // Set before the null checks: the sample is taken on this frame or not at all, and a
        // missing model shows up as wrong counts, not as an empty seat.
        s.seated = true;
        // A job launched for this character must finish before its record is read and drawn.
        if (characters.jobLaunched[i] != 0)
            characters.jobs[i].Wait();
        const auto* resource = reinterpret_cast<const CharacterResource*>(r.model.GetData());
        if (resource == nullptr || resource->meshes.Get() == nullptr)
            return;
        s.meshCount = resource->meshCount;
        const Model* mesh = At<Model>(resource->meshes.Get()[0]);
        s.renderableCount = mesh->renderableCount;
        s.levels = mesh->lodTableLength;
        if (mesh->lodTable == 0 || mesh->renderables == 0 || mesh->lodTableLength == 0)
            return;
        // Two lookups: the level table's first byte is an index into the array of renderable
        // addresses. With a single renderable that byte has to be 0.
        s.object = At<Renderable>(At<uint32_t>(mesh->renderables)[At<uint8_t>(mesh->lodTable)[0]]);
        s.primitiveCount = s.object->primitiveCount;
        const RenderPrimitive* p = s.object->Primitive(0);
        s.streamCount = p->streamCount;
        if (const IndexBuffer* ib = p->indexBuffer.Get(); ib != nullptr && ib->buffer)
        {
            s.indexCount = ib->count;
            s.indexFormat = ib->format;
            // The count is in indices and the copy in bytes, two for each 16-bit index: 36 indices
            // make 72 bytes.
            s.indices.assign(ib->buffer->Data(), ib->buffer->Data() + 2 * ib->count);
        }
        if (const VertexBuffer* vb = p->streams[0].Get(); vb != nullptr && vb->buffer)
        {
            s.vertexSize = vb->size;
            s.vertices.assign(vb->buffer->Data(), vb->buffer->Data() + vb->size);
        }
        if (const Material* material = p->material.Get(); material != nullptr)
            if (const Shader* shader = material->shader.Get(); shader != nullptr)
            {
                s.passCount = shader->passCount;
                s.techniqueZero = shader->techniquePass[0];
                const auto* pass = At<ShaderPass>(At<uint32_t>(shader->passes)[0]);
                const VertexProgramState* state = pass->vertexProgramState.Get();
                // Each link is tested before the next is followed, so a missing state or program
                // gives false instead of a null read.
                s.programs = state != nullptr && state->vertexProgram.Get() != nullptr &&
                             state->vertexProgram->shader && pass->pixelProgram.Get() != nullptr &&
                             pass->pixelProgram->shader;
                s.layout = state != nullptr && state->descriptor.Get() != nullptr &&
                           state->descriptor->declaration;
            }
        DrawDriver(app, r.entityId, s);
        return;
    }
}

using DriverMesh = DriverRun<SeenMesh>;

TEST_F(DriverMesh, TheSeatedDriversMeshIsLoadedIntoDeviceBuffersAndDrawnAsOnePacket)
{
    // RunEvent's fatal assertions only leave RunEvent itself; the wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(RunEvent(kEventFrames, Observe));
    ASSERT_TRUE(seen.seated) << "no driver took the seat";
    EXPECT_EQ(seen.meshCount, 1u);
    EXPECT_EQ(seen.renderableCount, 1u);
    EXPECT_EQ(seen.levels, 5u);
    ASSERT_NE(seen.object, nullptr);
    EXPECT_EQ(seen.primitiveCount, 1u);
    EXPECT_EQ(seen.streamCount, 1u);
    // The device buffers hold what the tool wrote: 36 16-bit indices (format D3DFMT_INDEX16, 101)
    // and 24 corners of a float3 position and a DEC3N normal.
    const WorldData::MeshSource written = WorldData::DriverMesh();
    // The source's indices are turned into raw bytes to match the form of the device copy.
    std::vector<uint8_t> indices(2 * written.indices.size());
    std::memcpy(indices.data(), written.indices.data(), indices.size());
    EXPECT_EQ(seen.indexCount, 36u);
    EXPECT_EQ(seen.indexFormat, 101u);
    EXPECT_EQ(seen.indices, indices);
    // 24 corners of 16 bytes: 12 for the position and 4 for the packed normal.
    EXPECT_EQ(seen.vertexSize, 384u);
    EXPECT_EQ(seen.vertices, written.vertices);
    EXPECT_EQ(seen.passCount, 1u);
    // Zero is also the field's default, so it is the pass count of 1 above that shows a shader was
    // reached.
    EXPECT_EQ(seen.techniqueZero, 0u) << "technique 0 draws pass 0";
    EXPECT_TRUE(seen.programs) << "the pass's vertex and pixel programs are device shaders";
    EXPECT_TRUE(seen.layout) << "the vertex layout has its declaration";
    EXPECT_EQ(seen.packets, 1u);
    ASSERT_EQ(seen.drawn, 1u);
    EXPECT_EQ(seen.drawnRecord, uint32_t(uintptr_t(seen.object))) << "the packet draws the driver's render object";
}
} // namespace driver_mesh_test
