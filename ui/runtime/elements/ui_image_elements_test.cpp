#include "ui/runtime/elements/ui_image_elements.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "app/modules/entity_table.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "render/resources/render_records.h"
#include "resource/loader/resource_entry.h"
#include "ui/pages/ui_element_description.h"
#include "ui/runtime/ui_compacting_arena.h"
#include "ui/runtime/ui_module.h"

namespace
{
// Loaded data keeps 32-bit pointers: the instances, their definition and what they point at
// live in static storage, below 2 GiB.
struct ImageDefinition
{
    VastrelDefinition head;
    VastrelFieldRecord records[3];
};
ImageDefinition g_definition;
ResourceEntry g_definitionEntry;
alignas(16) uint8_t g_imageData[32];
alignas(16) uint8_t g_meshRecord[32];
alignas(16) uint8_t g_textureWord[4];
alignas(16) uint8_t g_rasters[2][64];
alignas(16) uint8_t g_primitive[RenderPrimitive::Size(1)];
VastrelInstance g_image;
VastrelInstance g_mesh;
VastrelInstance g_texture;

template <class T> void Put(uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}
uint32_t Address(const void* p)
{
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}

// An image instance: "MaterialRef" (word), "Meshes" and "TextureHandle" (references).
void MakeImage(uint32_t materialId)
{
    VastrelFieldRecord* r = g_definition.records;
    r[0] = {StringCrc32("MaterialRef"), 0, 1, 0, 4};
    r[1] = {StringCrc32("Meshes"), 11, 1, 4, 8};
    r[2] = {StringCrc32("TextureHandle"), 11, 1, 12, 8};
    g_definition.head = {{0, 0}, g_definition.records, 3};
    std::memset(&g_definitionEntry, 0, sizeof g_definitionEntry);
    g_definitionEntry.data[MAIN] = Address(&g_definition);
    g_definitionEntry.size[MAIN] = sizeof g_definition;
    g_image.definition = DovResource::THandle();
    g_image.definition.entry = &g_definitionEntry;
    g_image.data = g_imageData;
    Put<uint32_t>(g_imageData + 0, materialId);
    Put<uint32_t>(g_imageData + 4, Address(&g_mesh));
    Put<uint32_t>(g_imageData + 8, 0);
    Put<uint32_t>(g_imageData + 12, Address(&g_texture));
    Put<uint32_t>(g_imageData + 16, 0);
    g_mesh.data = g_meshRecord;
    std::memset(g_meshRecord, 0, sizeof g_meshRecord);
    Put<uint32_t>(g_meshRecord + 20, Address(g_primitive)); // word 5: the primitive
    g_texture.data = g_textureWord;
    Put<uint32_t>(g_textureWord, Address(g_rasters[0]));
}

class MaterialTable final : public UIMaterialTable
{
public:
    const UIMaterial* Find(uint32_t id) const override
    {
        const auto it = materials.find(id);
        return it != materials.end() ? &it->second : nullptr;
    }
    std::map<uint32_t, UIMaterial> materials;
};

struct ImageFixture : ::testing::Test
{
    std::unique_ptr<UIModule> module = std::make_unique<UIModule>();
    UIImageElement image;
    UIMaskElement mask;
    UIElementDescription description;
    MaterialTable table;
    alignas(16) uint8_t heapMemory[4096];
    MemoryHeap heap;
    UIAllocationPoolRecord pool = {0, &heap};

    void SetUp() override
    {
        GetEntityTable().Reset();
        ASSERT_TRUE(heap.Init(heapMemory, sizeof heapMemory));
        table.materials[77] = UIMaterial{};
        table.materials[10240] = UIMaterial{};
        module->uiMaterials = &table;
        MakeImage(77);
        image.Initialise(300, 0, &pool);
        mask.Initialise(301, 0, &pool);
        description.kind = 2;
        description.instance[0] = Address(&g_image);
        description.visibility = 2;
        description.width = 64.0f;
        description.height = 32.0f;
        description.factorX = 1.5f;
        description.factorY = 0.25f;
        description.baseX = 100.0f;
        description.baseY = 40.0f;
        description.baseAngle = 30.0f;
        description.tintColour = 0x80102030u;
        description.pivot = 4;
        description.linkedSlots[0] = 12;
        description.linkedSlots[1] = 13;
        description.offset = {5.0f, 6.0f, 7.0f, 8.0f};
    }
    void TearDown() override
    {
        image.Release(*module);
        mask.Release(*module);
        heap.Shutdown();
        GetEntityTable().Reset();
    }
};
} // namespace

TEST(ElementFactories, TheImageAndTheMaskAreTheirClassesTheOtherKindsKeepTheirLeastOnes)
{
    EXPECT_EQ(kUIElementFactories[2].size, sizeof(UIImageElement));
    EXPECT_EQ(kUIElementFactories[7].size, sizeof(UIMaskElement));
    alignas(16) uint8_t storage[sizeof(UIImageElement) + sizeof(UIMaskElement)];
    auto* image = static_cast<UIOverlayElement*>(kUIElementFactories[2].construct(storage));
    EXPECT_EQ(image->GetKind(), 2u);
    auto* mask = static_cast<UIOverlayElement*>(kUIElementFactories[7].construct(storage));
    EXPECT_EQ(mask->GetKind(), 7u);
    for (uint32_t kind : {0u, 1u, 3u, 4u, 5u, 6u})
    {
        EXPECT_EQ(kUIElementFactories[kind].construct, kLeastUIElementFactories[kind].construct) << kind;
        EXPECT_EQ(kUIElementFactories[kind].size, kLeastUIElementFactories[kind].size) << kind;
    }
}

TEST_F(ImageFixture, AnImageBindsItsInstanceOnceAndResolvesMaterialMeshAndTexture)
{
    image.Update(description, *module, 0);
    EXPECT_EQ(image.bound, 1);
    EXPECT_EQ(image.visible, 1);
    EXPECT_EQ(image.materialId, 77u);
    EXPECT_EQ(image.material, table.Find(77));
    EXPECT_EQ(image.meshPrimitive, reinterpret_cast<const RenderPrimitive*>(g_primitive));
    EXPECT_EQ(image.texture, reinterpret_cast<const KoRaster*>(g_rasters[0]));
    EXPECT_TRUE(image.Matches(description));

    // Once resolved only the texture is read again.
    Put<uint32_t>(g_imageData + 0, 10240);
    Put<uint32_t>(g_textureWord, Address(g_rasters[1]));
    image.Update(description, *module, 0);
    EXPECT_EQ(image.materialId, 77u);
    EXPECT_EQ(image.texture, reinterpret_cast<const KoRaster*>(g_rasters[1]));

    // Another instance in the description: no longer the same element.
    VastrelInstance other;
    description.instance[0] = Address(&other);
    EXPECT_FALSE(image.Matches(description));
    image.Update(description, *module, 0);
    EXPECT_EQ(image.instanceRef.container.Get(), &g_image) << "bound once";
    description.kind = 7;
    description.instance[0] = Address(&g_image);
    EXPECT_FALSE(image.Matches(description)) << "another kind";
}

TEST_F(ImageFixture, AMaterialIdWithoutAUIMaterialFallsBackTo10240)
{
    MakeImage(555);
    image.Update(description, *module, 0);
    EXPECT_EQ(image.materialId, 10240u);
    EXPECT_EQ(image.material, table.Find(10240));
    EXPECT_EQ(image.resolvePending, 0);
}

TEST_F(ImageFixture, TheRebuildPlacesColoursAndLinksTheImage)
{
    UIShaderParameterRecord record = {};
    record.constantTag = 93;
    record.componentCount = 4;
    record.value = {1, 2, 3, 4};
    description.parameterRecords[0] = record;
    description.parameterRecordCount = 1;
    image.Update(description, *module, 0);
    // (w fx, h fy, w fx, w fx) with the animators' scale of 1.
    EXPECT_FLOAT_EQ(image.scale.x, 96.0f);
    EXPECT_FLOAT_EQ(image.scale.y, 8.0f);
    EXPECT_FLOAT_EQ(image.scale.z, 96.0f);
    EXPECT_FLOAT_EQ(image.scale.w, 96.0f);
    EXPECT_FLOAT_EQ(image.rotation, 30.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(image.position.x, 100.0f);
    EXPECT_FLOAT_EQ(image.position.y, 40.0f);
    EXPECT_FLOAT_EQ(image.position.z, 100.0f);
    EXPECT_FLOAT_EQ(image.position.w, 100.0f);
    EXPECT_EQ(image.colour, 0x80102030u) << "full opacity keeps the tint's alpha";
    EXPECT_EQ(image.pivotIndex, 4u);
    EXPECT_EQ(image.GetLinkedSlot(0), 12);
    EXPECT_EQ(image.GetLinkedSlot(1), 13);
    ASSERT_EQ(image.parameterBlockCount, 1u);
    ASSERT_NE(image.parameterBlocks[0], nullptr);
    EXPECT_EQ(image.parameterBlocks[0]->constantTag, 93);
    EXPECT_EQ(image.parameterBlocks[0]->value.w, 4.0f);
    EXPECT_EQ(pool.liveBlocks, 1u);

    image.Release(*module);
    EXPECT_EQ(pool.liveBlocks, 0u) << "the release gives the blocks back";
    EXPECT_EQ(image.texture, nullptr);
    EXPECT_EQ(image.meshPrimitive, nullptr);
    EXPECT_FALSE(image.instanceRef.IsValid());
    EXPECT_EQ(image.GetLinkedSlot(0), 0x7fffffff);
    EXPECT_EQ(image.materialId, 77u) << "kept";
}

TEST_F(ImageFixture, AnInvisibleImageNeitherResolvesNorRebuilds)
{
    description.visibility = 1;
    image.Update(description, *module, 0);
    EXPECT_EQ(image.bound, 1) << "bound even while hidden";
    EXPECT_EQ(image.visible, 0);
    EXPECT_EQ(image.materialId, 0u);
    EXPECT_EQ(image.scale.x, 1.0f);
    description.visibility = 2;
    image.Update(description, *module, 0);
    EXPECT_EQ(image.materialId, 77u);
}

TEST_F(ImageFixture, AHiddenMaskResolvesAndRebuildsOnceThenWaitsToBeShown)
{
    description.kind = 7;
    description.visibility = 0;
    ASSERT_EQ(mask.resolvePending, 1);
    mask.Update(description, *module, 0);
    EXPECT_EQ(mask.resolvePending, 0);
    EXPECT_EQ(mask.materialId, 77u);
    // The base position plus the mask's offset.
    EXPECT_FLOAT_EQ(mask.position.x, 105.0f);
    EXPECT_FLOAT_EQ(mask.position.y, 46.0f);
    EXPECT_FLOAT_EQ(mask.position.z, 107.0f);
    EXPECT_FLOAT_EQ(mask.position.w, 108.0f);
    EXPECT_EQ(mask.GetTexture(), reinterpret_cast<const KoRaster*>(g_rasters[0]));

    description.baseX = 500.0f;
    mask.Update(description, *module, 0);
    EXPECT_FLOAT_EQ(mask.position.x, 105.0f) << "no rebuild while hidden";
    description.visibility = 3;
    mask.Update(description, *module, 0);
    EXPECT_FLOAT_EQ(mask.position.x, 505.0f);
}

TEST_F(ImageFixture, AnInstanceWithoutItsFieldsLeavesTheImageUndrawn)
{
    g_definition.head.fieldCount = 0;
    image.Update(description, *module, 0);
    EXPECT_EQ(image.materialId, 10240u) << "no MaterialRef: id 0, which has no UI material";
    EXPECT_FALSE(image.meshRef.IsValid());
    EXPECT_EQ(image.meshPrimitive, nullptr);
    EXPECT_EQ(image.texture, nullptr);
    EXPECT_EQ(image.scale.x, 1.0f) << "no mesh: no rebuild";
    MakeImage(77);
}
