// The world data tool's bundles through the game's own loader: a resource's MAIN and DISPOSABLE
// bytes reach its handler as the tool wrote them, plain and compressed, a cut DISPOSABLE block
// fails the load with its reason, and the car-select pictures become device textures that hold
// the texels the tool stored.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/device/device_test_support.h"
#include "render/resources/render_records.h"
#include "resource/loader/bundle_test_support.h"
#include "resource/render_resource_types.h"
#include "tools/world_data/car_select_data.h"
#include "tools/world_data/world_data.h"

namespace
{
using loader_test::LoadRig;
using loader_test::LoadTable;
using WorldData::Bundle;
using WorldData::Fault;
using WorldData::Resource;

constexpr uint32_t kCapturedType = 0x21;
constexpr uint32_t kLoadFailed = 7;

ResourceId IdOf(const Resource& r)
{
    const uint64_t id = WorldData::ResourceIdOf(r);
    ResourceId out;
    out.low = uint32_t(id);
    out.high = uint32_t(id >> 32);
    return out;
}

std::vector<uint8_t> Bytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> out(size);
    uint32_t x = seed * 2654435761u + 3;
    for (uint8_t& b : out)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    return out;
}

// Keeps, at fix-up (when every block of the bundle has been read), the bytes of both blocks of
// each of its resources, by the first word of the MAIN bytes.
class CapturingType : public ResourceType
{
public:
    CapturingType() { SetInfo(kCapturedType, 1, "Captured", 7); }
    struct Seen
    {
        std::vector<uint8_t> main;
        std::vector<uint8_t> disposable;
        uint32_t fixUps = 0;
    };
    void ResolvePointersInBlocks(const ResourceDeltas& bases, void* record, const uint32_t sizes[4]) override
    {
        Pending& p = m_pending[record];
        p.disposable = uint32_t(bases[1]);
        p.mainSize = sizes[0];
        p.disposableSize = sizes[1];
    }
    bool FixUp(void* record) override
    {
        const Pending& p = m_pending[record];
        const auto* main = static_cast<const uint8_t*>(record);
        uint32_t key;
        std::memcpy(&key, main, 4);
        Seen& s = seen[key];
        s.main.assign(main, main + p.mainSize);
        const auto* disposable = reinterpret_cast<const uint8_t*>(uintptr_t(p.disposable));
        if (p.disposable != 0)
            s.disposable.assign(disposable, disposable + p.disposableSize);
        ++s.fixUps;
        return true;
    }
    std::map<uint32_t, Seen> seen;

private:
    struct Pending
    {
        uint32_t disposable = 0;
        uint32_t mainSize = 0;
        uint32_t disposableSize = 0;
    };
    std::map<void*, Pending> m_pending;
};

class WorldDataBlocks : public DeviceTest
{
protected:
    void TearDown() override
    {
        rig.manager.Shutdown();
        DeviceTest::TearDown();
    }
    bool Start()
    {
        ResourceManagerConfig config;
        config.handlers = handlers;
        config.handlerCount = 3;
        config.region = &rig.managerRegion;
        const ResourceTableDescriptor table = LoadTable(0, 64, 0x40000, 0x300000);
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
    // The tool's file under the name the loader opens; the load's completion word.
    uint32_t Load(const Bundle& bundle, Fault fault = Fault::None)
    {
        rig.files["TEST.BNDL"] = WorldData::WriteBundle(bundle, fault);
        return rig.Load("test.bndl");
    }

    LoadRig rig;
    CapturingType captured;
    RenderResourceType raster{1, "KoRaster", 4};
    ResourceType* handlers[3] = {&captured, &raster, &rig.memoryType};
};

// Resources of the captured type whose MAIN bytes start with their key: two with DISPOSABLE
// bytes (one of them over 1 MB, more than one inflate buffer and many stream slices), one
// without, one with an import.
Bundle Captured(bool compressed)
{
    const auto make = [](const char* name, uint32_t key, size_t mainBytes, size_t disposableBytes)
    {
        Resource r{name, kCapturedType, 0, Bytes(mainBytes, key), {}, {}, {}};
        std::memcpy(r.main.data(), &key, 4);
        r.disposable = Bytes(disposableBytes, key + 100);
        return r;
    };
    Bundle b{"TEST.BNDL", compressed,
             {make("A", 1, 40, 70), make("B", 2, 24, 0), make("C", 3, 36, 0x100000 + 0x2345), make("D", 4, 20, 3)}};
    b.resources[3].imports = {{"B", 8, false}};
    return b;
}

TEST_F(WorldDataBlocks, EachResourceSeesBothOfItsBlocksAsTheToolWroteThem)
{
    ASSERT_TRUE(Start());
    for (const bool compressed : {false, true})
    {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        captured.seen.clear();
        const Bundle bundle = Captured(compressed);
        ASSERT_EQ(Load(bundle), 0u);
        ASSERT_EQ(captured.seen.size(), 4u);
        for (uint32_t key = 1; key <= 4; ++key)
        {
            SCOPED_TRACE(key);
            const Resource& r = bundle.resources[key - 1];
            const CapturingType::Seen& s = captured.seen[key];
            EXPECT_EQ(s.fixUps, 1u);
            ASSERT_GE(s.main.size(), r.main.size());
            std::vector<uint8_t> expected = r.main;
            if (key == 4)
            {
                // The import site holds B's address by fix-up.
                const uint32_t b = uint32_t(uintptr_t(rig.Acquire(IdOf(bundle.resources[1]))->Main()));
                std::memcpy(expected.data() + 8, &b, 4);
            }
            EXPECT_EQ(std::vector<uint8_t>(s.main.begin(), s.main.begin() + long(r.main.size())), expected);
            EXPECT_EQ(s.disposable, r.disposable);
            ResourceEntry* entry = rig.Acquire(IdOf(r));
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->data[DISPOSABLE], 0u) << "the DISPOSABLE block goes once fixed up";
        }
        ASSERT_EQ(rig.Unload("test.bndl"), 0u);
        rig.Frames(8);
    }
}

// The file ends halfway through the last DISPOSABLE record: the load fails with one line that says
// so, nothing of the bundle stays, and the whole file loads afterwards.
TEST_F(WorldDataBlocks, ACutDisposableBlockFailsTheLoadWithItsReason)
{
    ASSERT_TRUE(Start());
    for (const bool compressed : {false, true})
    {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        captured.seen.clear();
        Bundle bundle = Captured(compressed);
        bundle.resources[2].disposable.resize(5000);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Load(bundle, Fault::CutDisposableBlock), kLoadFailed);
        rig.Frames(4);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ResourceManager: bundle \"TEST.BNDL\" not loaded: the file ends before its last data block\n");
        for (const Resource& r : bundle.resources)
            EXPECT_EQ(rig.Acquire(IdOf(r)), nullptr) << r.name;
        EXPECT_EQ(captured.seen.count(3), 0u) << "the cut resource is never fixed up";

        ASSERT_EQ(Load(bundle), 0u);
        EXPECT_EQ(captured.seen[3].disposable, bundle.resources[2].disposable);
        ASSERT_EQ(rig.Unload("test.bndl"), 0u);
        rig.Frames(8);
    }
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Every car-select picture, written to disk by the tool and loaded from there, is a 4 x 4
// A8R8G8B8 device texture of one level whose level holds the tool's texels row by row; the
// pictures are not one colour and no two are alike.
TEST_F(WorldDataBlocks, TheCarSelectPicturesBecomeTexturesHoldingTheirTexels)
{
    ASSERT_TRUE(Start());
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "dovgame-texels-pictures";
    std::filesystem::remove_all(folder);
    std::string error;
    ASSERT_TRUE(WorldData::WriteCarSelectData(folder.string(), &error)) << error;
    const std::vector<Bundle> bundles = WorldData::BuildCarSelectDataSet();
    ASSERT_EQ(bundles.size(), 3u);
    std::set<std::vector<uint8_t>> seen;
    for (const Bundle& bundle : bundles)
    {
        SCOPED_TRACE(bundle.path);
        rig.files["TIER.BNDL"] = ReadFile(folder / bundle.path);
        ASSERT_EQ(rig.files["TIER.BNDL"], WorldData::WriteBundle(bundle));
        Mark();
        ASSERT_EQ(rig.Load("tier.bndl"), 0u);
        EXPECT_EQ(Count("CreateTexture"), bundle.resources.size());
        for (const Resource& r : bundle.resources)
        {
            SCOPED_TRACE(r.name);
            ResourceEntry* entry = rig.Acquire(IdOf(r));
            ASSERT_NE(entry, nullptr);
            const auto* record = reinterpret_cast<const KoRaster*>(entry->Main());
            const platform::GraphicsTexture* texture = record->texture.Get();
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->TextureKind(), platform::GraphicsTexture::kFlat);
            EXPECT_EQ(texture->Width(), 4u);
            EXPECT_EQ(texture->Height(), 4u);
            EXPECT_EQ(texture->Format(), 21u);
            EXPECT_EQ(texture->GetLevelCount(), 1u);
            ASSERT_EQ(r.disposable.size(), 64u);
            const uint8_t* level = texture->LevelData(0, 0);
            ASSERT_NE(level, nullptr);
            std::vector<uint8_t> texels;
            for (uint32_t row = 0; row < 4; ++row)
                texels.insert(texels.end(), level + row * texture->RowPitch(0), level + row * texture->RowPitch(0) + 16);
            EXPECT_EQ(texels, r.disposable);
            std::set<uint32_t> colours;
            for (uint32_t i = 0; i < 16; ++i)
            {
                uint32_t texel;
                std::memcpy(&texel, texels.data() + 4 * i, 4);
                EXPECT_EQ(texel >> 24, 0xFFu) << "opaque";
                colours.insert(texel);
            }
            EXPECT_GT(colours.size(), 8u) << "not one colour";
            // The manufacturer's picture is in every tier's bundle.
            if (r.id != WorldData::NumberedIdOf(WorldData::kManufacturerImage) || seen.count(texels) == 0)
            {
                EXPECT_TRUE(seen.insert(texels).second) << "each picture its own";
            }
        }
        ASSERT_EQ(rig.Unload("tier.bndl"), 0u);
        rig.Frames(8);
    }
    EXPECT_EQ(seen.size(), 9u) << "eight car pictures and the manufacturer's";
    std::filesystem::remove_all(folder);
}
} // namespace
