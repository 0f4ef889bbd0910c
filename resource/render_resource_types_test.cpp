/*
 * Loads a bundle holding each render record type through a real resource manager, and checks the
 * records after load, after a heap move and after unload. Record builds the raw bytes,
 * EveryRenderType links the records by imports, and RenderBundleTest registers the handlers and
 * starts the manager. The expected values in the tests come from the offsets and numbers written
 * in EveryRenderType, so the two must change together. The GPU pool and the render id maps are
 * shared between tests, so the fixture resets them at both ends.
 */
#include "resource/render_resource_types.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "render/device/device_test_support.h"
#include "render/packets/shader_constant_registry.h"
#include "render/resources/gpu_resource_pool.h"
#include "render/resources/render_records.h"
#include "render/resources/render_resources.h"
#include "render/resources/shader_passes.h"
#include "resource/loader/bundle_test_support.h"

namespace
{
using namespace loader_test;

ResourceId Name(const char* name)
{
    return ResourceId::FromName(name);
}

// A resource handled by the rig's own forward type, used to fill heap space around the render
// records.
BundleResource Plain(const char* name, std::vector<uint8_t> main)
{
    BundleResource r;
    r.id = Name(name);
    r.typeId = LoadRig::ForwardType;
    r.main = std::move(main);
    return r;
}

// A record under construction: its main bytes, its disposable bytes and its imports, which go
// after the record at a 16-byte boundary.
struct Record
{
    // The main block starts zeroed, so the builders below write only the fields that matter to
    // them.
    Record(const char* name, uint32_t type, uint32_t mainBytes)
        : id(Name(name)), typeId(type), main(mainBytes, 0)
    {
    }
    // Offsets are in bytes from the start of the record. Nothing is range checked, so offset + 4
    // must stay within the size given to the constructor.
    void Put(uint32_t offset, uint32_t value) { std::memcpy(main.data() + offset, &value, 4); }
    void PutFloat(uint32_t offset, float value) { std::memcpy(main.data() + offset, &value, 4); }
    void Text(uint32_t offset, const char* text)
    {
        // The + 1 copies the terminating zero as well.
        std::memcpy(main.data() + offset, text, std::strlen(text) + 1);
    }
    // The site is the byte offset in the main block of the field that will refer to the target.
    void Import(const char* target, uint32_t site) { imports.push_back({Name(target), site, 0}); }
    BundleResource Build() const
    {
        BundleResource r;
        r.id = id;
        r.typeId = typeId;
        r.main = main;
        if (!imports.empty())
        {
            // Padding comes before the offset is taken. An 8-byte record such as programState
            // grows to 16, and its imports then start at 16.
            r.main.resize((r.main.size() + 15) & ~size_t(15));
            r.importOffset = uint32_t(r.main.size());
            r.importCount = uint16_t(imports.size());
            const auto* bytes = reinterpret_cast<const uint8_t*>(imports.data());
            r.main.insert(r.main.end(), bytes, bytes + imports.size() * sizeof(ResourceImportRecord));
        }
        r.disposable = disposable;
        return r;
    }
    ResourceId id;
    uint32_t typeId;
    std::vector<uint8_t> main;
    std::vector<uint8_t> disposable;
    std::vector<ResourceImportRecord> imports;
};

// One bundle with a record of every render type, wired together by imports.
std::vector<BundleResource> EveryRenderType()
{
    // Each record is pushed after the ones it imports: programs and descriptor, program state,
    // shader, material, renderable, model, instances. The raster, sampler and cube stand alone.
    std::vector<BundleResource> out;
    Record raster("raster", kTypeRaster, 32);
    raster.main[16] = 8; // 8 x 8, one level, A8R8G8B8
    raster.main[18] = 8;
    raster.main[25] = 1;
    raster.Put(8, 1);
    raster.Put(12, kFormatA8R8G8B8);
    // 8 x 8 texels of 4 bytes make 256. The load test looks for the 0x5A fill in the created
    // texture.
    raster.disposable.assign(256, 0x5A);
    out.push_back(raster.Build());

    Record descriptor("descriptor", kTypeVertexDescriptor, 32);
    descriptor.main[12] = 1; // one element: float3 position
    descriptor.Put(20, 2);
    descriptor.main[25] = 255;
    descriptor.main[26] = 255;
    out.push_back(descriptor.Build());

    const uint32_t tokens[2][2] = {{0xFFFE0300u, 0x0000FFFFu}, {0xFFFF0300u, 0x0000FFFFu}};
    const char* programNames[2] = {"vertexProgram", "pixelProgram"};
    // The loop index serves as the program kind, the name index and the token row, so the three
    // must keep the same order: vertex first, then pixel.
    for (uint32_t kind = 0; kind < 2; ++kind)
    {
        Record program(programNames[kind], kTypeShaderProgramBuffer, 32);
        program.Put(0, kind);
        program.Put(16, 0); // the code at the start of the disposable block
        program.disposable.resize(8);
        std::memcpy(program.disposable.data(), tokens[kind], 8);
        out.push_back(program.Build());
    }

    Record programState("programState", kTypeVertexProgramState, 8);
    programState.Import("vertexProgram", 0);
    programState.Import("descriptor", 4);
    out.push_back(programState.Build());

    // A 32-byte header followed by three parts. Their offsets are running sums: 32, 32 + 48 = 80
    // and 80 + 68 = 148, and the last part ends at 148 + 44 = 192.
    Record materialState("materialState", kTypeMaterialState, 32 + 48 + 68 + 44);
    materialState.Put(0, 32);
    materialState.Put(4, 80);
    materialState.Put(8, 148);
    out.push_back(materialState.Build());

    Record sampler("sampler", kTypeSamplerState, 48);
    // The load test expects magFilter to come out as 2, because the test device has no anisotropic
    // filtering.
    sampler.Put(12, 3);
    out.push_back(sampler.Build());

    // The 768 bytes are laid out by hand: pass table at 256, pass 0 at 320, shader name at 600 and
    // pass name at 640. The shader name takes 13 bytes with its terminator, so it ends well before
    // the pass name.
    Record shader("shader", kTypeShader, 768);
    shader.Put(0, 256);   // pass table
    shader.Put(8, 600);   // name
    shader.main[12] = 1;  // one pass
    shader.Put(208, 256); // stored size
    // Fills 160 to 207 and stops just short of the stored size at 208.
    std::memset(shader.main.data() + 160, 255, 48);
    shader.Put(256, 320);      // pass 0 at 320
    shader.Put(320 + 64, 640); // pass name
    shader.Import("programState", 320 + 68);
    shader.Import("pixelProgram", 320 + 72);
    shader.Import("materialState", 320 + 76);
    shader.Text(600, "Water_Puddle");
    shader.Text(640, "GBuffer");
    out.push_back(shader.Build());

    Record material("material", kTypeMaterial, 48);
    material.Import("shader", 8);
    out.push_back(material.Build());

    // Layout of the 176 bytes: primitive table at 32, the primitive at 48, index buffer record at
    // 128 and vertex buffer record at 144. The primitive's own fields are written as 48 plus their
    // offset in it.
    Record renderable("renderable", kTypeRenderable, 176);
    renderable.main[18] = 1;
    renderable.Put(20, 32);
    renderable.Put(32, 48);
    renderable.main[48 + 44] = 1; // a replicated primitive
    renderable.main[48 + 45] = 1; // one stream
    renderable.Put(48 + 48, 128);
    renderable.Put(48 + 52, 144);
    renderable.Import("material", 48 + 40);
    renderable.Put(128, 6);  // six indices
    renderable.Put(132, 0);  // at disposable 0
    renderable.Put(144, 16); // vertices at disposable 16
    renderable.Put(152, 48); // 48 bytes
    // The six 2-byte indices fill bytes 0 to 11, and the 48 vertex bytes run from 16 to the end at
    // 64.
    renderable.disposable.resize(64);
    // Writes the low byte of each little-endian index, so index 5 lands at byte 10, where the load
    // test reads it.
    for (uint32_t i = 0; i < 6; ++i)
        renderable.disposable[2 * i] = uint8_t(i);
    std::memset(renderable.disposable.data() + 16, 0x77, 48);
    out.push_back(renderable.Build());

    Record model("model", kTypeModel, 64);
    model.Put(0, 32);
    model.Put(8, 48);
    model.main[16] = 1;
    model.main[20] = 2;
    model.Import("renderable", 32);
    // Plain distances as stored in the bundle. Loading squares them, so 30 is read back as 900.
    model.PutFloat(48, 10.0f);
    model.PutFloat(52, 30.0f);
    out.push_back(model.Build());

    // A 16-byte header and one 80-byte instance, whose first field is the import site for the
    // model.
    Record instances("instances", kTypeInstanceList, 16 + 80);
    instances.Put(0, 16);
    instances.Put(4, 1);
    instances.Import("model", 16);
    out.push_back(instances.Build());

    // Edge 2 gives 2 x 2 x 2 = 8 texels of 3 bytes each, placed right after the 16-byte header.
    Record cube("cube", kTypeColourCube, 16 + 3 * 8);
    cube.Put(0, 2);
    cube.Put(4, 16);
    out.push_back(cube.Build());
    return out;
}

// SetUp passes a count of 1 with each of these arrays; adding a class means raising that count
// too.
constexpr BufferClass kVertexClasses[] = {{512, 4}};
constexpr BufferClass kIndexClasses[] = {{512, 4}};

class RenderBundleTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        GetGpuResourcePool().Initialize({1, kVertexClasses}, {1, kIndexClasses}, nullptr, 0);
        ClearRenderIdMaps();
        uint32_t count = 0;
        // Each handler goes in the slot its registration has in kTypes. Only one of plain and
        // wrapped is filled for a slot; the other stays null.
        for (const Registration& r : kTypes)
        {
            if (r.wrapped)
            {
                wrapped[count] = std::make_unique<WrappedRenderResourceType>(r.typeId, r.category);
                // The manager takes ResourceType pointers, so a wrapped handler is reached through
                // an adapter, which also supplies the name the handler itself lacks.
                adapters[count].Wrap(wrapped[count].get(), r.name);
                handlers[count] = &adapters[count];
            }
            else
            {
                plain[count] = std::make_unique<RenderResourceType>(r.typeId, r.name, r.category);
                handlers[count] = plain[count].get();
            }
            ++count;
        }
        handlers[count++] = &rig.forward;
        handlers[count++] = &rig.memoryType;
    }
    // Takes things down in the reverse order of SetUp: the manager holding the records goes before
    // the pool whose buffers they use, and the device goes last.
    void TearDown() override
    {
        rig.manager.Shutdown();
        GetGpuResourcePool().Shutdown();
        ClearRenderIdMaps();
        DeviceTest::TearDown();
    }
    // Returns false at the first step that fails, so a test must assert on it before loading
    // anything. The three streams are attached only once setup has finished.
    bool Start()
    {
        ResourceManagerConfig config;
        config.handlers = handlers;
        // The 12 render types plus the rig's two handlers; keep it equal to the size of the
        // handlers array and to what SetUp fills.
        config.handlerCount = 14;
        config.region = &rig.managerRegion;
        const ResourceTableDescriptor table = LoadTable(0, 64, 0x10000, 0x10000, 1);
        if (!rig.manager.Init(config) || rig.manager.CreateTable(table, rig.tableRegion) == nullptr)
            return false;
        rig.manager.SetJobManager(&rig.noJobs);
        if (!rig.manager.FinishSetup(ResourceTable::EntryCapacity(table)))
            return false;
        rig.manager.streamUnit.SetStream(0, &rig.streams[0]);
        rig.manager.streamUnit.SetStream(1, &rig.streams[1]);
        rig.manager.streamUnit.SetPairInner(&rig.streams[2]);
        return true;
    }
    // Looks the record up by name and gives null if it cannot be acquired. The pointer is good
    // only until the heap moves, so ask again after a load that may defragment. Inside the fixture
    // this name hides the Record builder struct.
    template <typename T> T* Record(const char* name)
    {
        ResourceEntry* e = rig.Acquire(Name(name));
        return e != nullptr ? reinterpret_cast<T*>(e->Main()) : nullptr;
    }

    struct Registration
    {
        uint32_t typeId;
        const char* name;
        uint32_t category;
        bool wrapped;
    };
    // The two wrapped entries, 5 and 0x52, are the renderable and the colour cube. The ids have to
    // agree with the kType constants the records are built with.
    static constexpr Registration kTypes[12] = {
        {1, "KoRaster", 4, false},
        {2, "Material", 1, false},
        {3, "VertexDescriptor", 1, false},
        {4, "VertexProgramState", 1, false},
        {5, "KoRenderableResourceType", 2, true},
        {6, "MaterialState", 1, false},
        {7, "SamplerState", 1, false},
        {8, "ShaderProgramBuffer", 1, false},
        {0x50, "InstanceList", 3, false},
        {0x51, "Model", 2, false},
        {0x52, "KoColourCubeResourceType", 7, true},
        {0x53, "Shader", 1, false},
    };
    // Declared before the handlers and so destroyed after them; TearDown has already shut the
    // manager down by then.
    LoadRig rig;
    std::unique_ptr<RenderResourceType> plain[12];
    std::unique_ptr<WrappedRenderResourceType> wrapped[12];
    ResourceTypeAdapter adapters[12];
    ResourceType* handlers[14] = {};
};
} // namespace

TEST_F(RenderBundleTest, EveryRenderTypeLoadsMovesAndIsReleased)
{
    ASSERT_TRUE(Start());
    // Loaded first so that it lies below the render records, and unloading it later opens a gap
    // beneath them.
    rig.files["FIRST.BNDL"] = WriteBundle({Plain("first", Pattern(0x3000, 1))}, false);
    rig.files["RENDER.BNDL"] = WriteBundle(EveryRenderType(), false);
    ASSERT_EQ(rig.Load("first.bndl"), 0u);
    ASSERT_EQ(rig.Load("render.bndl"), 0u);

    KoRaster* raster = Record<KoRaster>("raster");
    ASSERT_NE(raster, nullptr);
    ASSERT_TRUE(raster->texture);
    EXPECT_EQ(raster->texture->LevelData(0, 0)[0], 0x5A);
    auto* descriptor = Record<VertexDescriptor>("descriptor");
    ASSERT_NE(descriptor, nullptr);
    EXPECT_TRUE(descriptor->declaration);
    auto* program = Record<ShaderProgram>("pixelProgram");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->shader);
    auto* sampler = Record<SamplerState>("sampler");
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->magFilter, 2u) << "no anisotropy on this device";
    auto* shader = Record<Shader>("shader");
    ASSERT_NE(shader, nullptr);
    // Both steps go through resolved addresses: the table's address from the shader, then the
    // pass's address from the table's first entry.
    ShaderPass* pass = At<ShaderPass>(At<uint32_t>(shader->passes)[0]);
    // The shader record never stores a 6, so the layer is worked out during loading and also
    // packed into the sort word from bit 25 up.
    EXPECT_EQ(pass->layer, 6u);
    EXPECT_EQ(pass->sortWord >> 25, 6u);
    auto* renderable = Record<Renderable>("renderable");
    ASSERT_NE(renderable, nullptr);
    RenderPrimitive* primitive = renderable->Primitive(0);
    ASSERT_TRUE(primitive->indexBuffer->buffer);
    EXPECT_EQ(primitive->indexBuffer->buffer->Data()[10], 5u);
    EXPECT_EQ(primitive->streams[0]->buffer->Data()[47], 0x77);
    EXPECT_EQ(primitive->material.Get(), Record<Material>("material"));
    auto* model = Record<Model>("model");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(At<float>(model->lodDistances)[1], 900.0f);
    EXPECT_EQ(model->flags & kModelReplicated, kModelReplicated);
    auto* list = Record<InstanceList>("instances");
    ASSERT_NE(list, nullptr);
    // No distance is written in the instance list; the expected value equals the model's last
    // squared distance, 30 x 30.
    EXPECT_EQ(At<ModelInstance>(list->instances)[0].drawDistance, 900.0f);
    auto* cube = Record<ColourCube>("cube");
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->texels, uint32_t(uintptr_t(cube)) + 16);
    // Kept as a baseline, to be compared after the move.
    const size_t declarations = Count("CreateVertexDeclaration");

    // Free the bottom of the heap and load something that fits only once the rest slides down.
    ResourceTable& table = *rig.manager.GetDatabase().Table(0);
    ASSERT_EQ(rig.Unload("first.bndl"), 0u);
    // Lets the unload run its course before the free space is measured.
    rig.Frames(8);
    // Asking for 0x100 bytes more than the largest free block means no single gap can hold the new
    // resource until others have moved.
    const uint32_t largest = table.GetHeap(MAIN).GetLargestFree();
    rig.files["BIG.BNDL"] = WriteBundle({Plain("big", Pattern(largest + 0x100, 9))}, false);
    ASSERT_EQ(rig.Load("big.bndl"), 0u);
    // Without this check the pointer tests below could pass with nothing having moved.
    ASSERT_GT(rig.manager.defragUnit.GetLastMoveCount(), 0u);

    // The pointers taken before the move are stale, so each record is looked up again.
    model = Record<Model>("model");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->lodDistances, uint32_t(uintptr_t(model)) + 48) << "pointers follow the move";
    EXPECT_EQ(At<float>(model->lodDistances)[1], 900.0f) << "distances are not squared again";
    renderable = Record<Renderable>("renderable");
    EXPECT_EQ(renderable->primitives, uint32_t(uintptr_t(renderable)) + 32);
    EXPECT_EQ(renderable->lastPrimitive, uint32_t(uintptr_t(renderable)) + 48);
    // The index buffer record sits at 128 in the renderable. This pointer lies inside the
    // primitive, one level deeper than the two above, and must be shifted as well.
    EXPECT_EQ(renderable->Primitive(0)->indexBuffer.Raw(), uint32_t(uintptr_t(renderable)) + 128);
    shader = Record<Shader>("shader");
    EXPECT_EQ(shader->name, uint32_t(uintptr_t(shader)) + 600);
    pass = At<ShaderPass>(At<uint32_t>(shader->passes)[0]);
    EXPECT_STREQ(At<const char>(pass->name), "GBuffer");
    cube = Record<ColourCube>("cube");
    EXPECT_EQ(cube->texels, uint32_t(uintptr_t(cube)) + 16);
    EXPECT_EQ(Count("CreateVertexDeclaration"), declarations) << "a move makes no second declaration";

    ASSERT_EQ(rig.Unload("render.bndl"), 0u);
    rig.Frames(8);
    // Release has to hand back the pooled vertex and index buffers and drop the program ids, or
    // they would pile up over repeated loads.
    EXPECT_EQ(GetGpuResourcePool().VertexBucketFor(0)->inUse, 0u);
    EXPECT_EQ(GetGpuResourcePool().IndexBucketFor(0)->inUse, 0u);
    EXPECT_EQ(VertexProgramIds().Count(), 0u);
}

// Spoils a single field in an otherwise good bundle, so the refusal can only come from the check
// on that field.
TEST_F(RenderBundleTest, ABadRecordFailsTheBundle)
{
    ASSERT_TRUE(Start());
    std::vector<BundleResource> resources = EveryRenderType();
    // Offset 20 normally holds 32, the start of the primitive table. The little-endian bytes make
    // it 0xFFF0, or 65520, far beyond the 176-byte record.
    for (BundleResource& r : resources)
        if (r.typeId == kTypeRenderable)
            std::memcpy(r.main.data() + 20, "\xF0\xFF\x00\x00", 4); // primitive array past the block
    rig.files["BAD.BNDL"] = WriteBundle(resources, false);
    EXPECT_NE(rig.Load("bad.bndl"), 0u);
    // The load reports an error, and the refused record cannot be acquired by name either.
    EXPECT_EQ(rig.Acquire(Name("renderable")), nullptr);
}
