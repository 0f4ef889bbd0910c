/*
 * Checks vertex layouts and the vertex and index buffers by running them on a test device and
 * comparing the text of the calls it logged. Mark starts a new stretch of that log and Since
 * returns the calls made in it. Descriptors are built inside the fixture's own memory, so a test
 * can still look at them after a refusal or a release. Names put in Config().failingCalls make
 * those device calls fail.
 */
#include "render/device/vertex_descriptor.h"

#include "render/device/device_errors.h"
#include "render/device/device_state.h"
#include "render/device/device_test_support.h"

namespace
{
// As an offset this asks for the next free byte of the element's stream; a real offset, such as
// the 20 used below, is kept.
constexpr uint16_t kAuto = 256;

// The arguments are not in the struct's order: stride comes second there. The defaults leave the
// work to Create: stride 0 becomes the stream's total size, and 255 in usage or usageIndex becomes
// the semantic table's value.
VertexElement Element(uint8_t stream, uint16_t offset, uint32_t type, uint8_t semantic, uint8_t stride = 0,
                      uint8_t usage = 255, uint8_t usageIndex = 255, uint32_t streamClass = 0)
{
    return VertexElement{stream, stride, offset, type, 0, usage, usageIndex, semantic, streamClass};
}

struct Input
{
    // All sixteen slots start as unused, so a test fills just the ones it needs and may leave
    // gaps.
    VertexElement e[16];
    Input()
    {
        for (VertexElement& x : e)
            x = Element(0, 0, kDeclTypeUnused, 0);
    }
};

class VertexDescriptorTest : public DeviceTest
{
protected:
    // The declaration must go before the base fixture is torn down. This also runs after a refused
    // Create, when there is no declaration to give back.
    void TearDown() override
    {
        VertexDescriptor::Release(Descriptor());
        DeviceTest::TearDown();
    }
    // Every call writes into the same memory, so a descriptor that holds a declaration has to be
    // released before the next Create.
    VertexDescriptor* Create(const Input& input) { return VertexDescriptor::Create(memory, input.e); }
    VertexDescriptor* Descriptor() { return reinterpret_cast<VertexDescriptor*>(memory); }
    // One 16-byte head and sixteen elements of 16 bytes, the most an Input can ask for.
    alignas(16) uint8_t memory[17 * 16] = {};
};
} // namespace

TEST(VertexTypesTest, SizesAndComponentsAsTabled)
{
    // Both arrays are indexed by declaration type: type 2 is three floats, so 12 bytes and 3
    // components.
    const uint32_t sizes[17] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    const uint32_t components[17] = {1, 2, 3, 4, 1, 1, 2, 4, 1, 2, 4, 2, 4, 1, 1, 2, 4};
    for (uint32_t t = 0; t < 17; ++t)
    {
        EXPECT_EQ(DeclTypeSize(t), sizes[t]) << t;
        EXPECT_EQ(DeclTypeComponents(t), components[t]) << t;
    }
    // Types past the table give 0.
    EXPECT_EQ(DeclTypeSize(17), 0u);
    EXPECT_EQ(DeclTypeComponents(200), 0u);
}

TEST(VertexTypesTest, TheSemanticTable)
{
    // Each row is the usage and usage index of one semantic. Row 9 is {5, 3}, which the usage test
    // below relies on.
    const uint8_t table[28][2] = {{255, 0}, {0, 0}, {0, 0},  {3, 0},  {10, 0}, {10, 1}, {5, 0},
                                  {5, 1},   {5, 2}, {5, 3},  {5, 4},  {5, 5},  {5, 6},  {5, 7},
                                  {2, 0},   {1, 0}, {0, 1},  {3, 1},  {0, 0},  {0, 0},  {0, 0},
                                  {6, 0},   {7, 0}, {10, 2}, {11, 0}, {4, 0},  {2, 1},  {1, 1}};
    for (int s = 0; s < 28; ++s)
    {
        EXPECT_EQ(kSemanticTable[s].usage, table[s][0]) << s;
        EXPECT_EQ(kSemanticTable[s].usageIndex, table[s][1]) << s;
    }
}

TEST_F(VertexDescriptorTest, OffsetsAndStridesArePlacedAutomatically)
{
    Input in;
    in.e[0] = Element(0, kAuto, 2, 1); // FLOAT3
    in.e[2] = Element(0, kAuto, 4, 4); // D3DCOLOR, after an empty slot
    in.e[5] = Element(1, 0, 1, 6);     // FLOAT2 on stream 1
    ko::core::MemoryRequirements req{};
    VertexDescriptor::GetResourceDescriptor(&req, in.e);
    // 16 bytes of head plus 3 * 16; the empty slots take no room.
    EXPECT_EQ(req.kinds[0].size, 64u); // three used slots
    EXPECT_EQ(req.kinds[0].alignment, 4u);
    VertexDescriptor* d = Create(in);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->one, 1u);
    // Slots 0, 2 and 5 close up into elements 0, 1 and 2, and the mask gets one bit per semantic.
    EXPECT_EQ(d->elementCount, 3);
    EXPECT_EQ(d->highestStream, 1);
    EXPECT_EQ(d->semanticMask, (1u << 1) | (1u << 4) | (1u << 6));
    const VertexElement* e = d->Elements();
    EXPECT_EQ(e[0].offset, 0);
    // The FLOAT3 fills bytes 0 to 11, so the colour lands at 12 and stream 0 ends at 16, the
    // stride of both its elements. Stream 1 counts on its own and ends at 8.
    EXPECT_EQ(e[1].offset, 12);
    EXPECT_EQ(e[2].offset, 0);
    EXPECT_EQ(e[0].stride, 16);
    EXPECT_EQ(e[1].stride, 16);
    EXPECT_EQ(e[2].stride, 8);
    // Each group reads stream, offset, type, method, usage, usage index.
    EXPECT_EQ(Since({"CreateVertexDeclaration"}),
              Calls{"CreateVertexDeclaration 0:0:2:0:0:0,0:12:4:0:10:0,1:0:1:0:5:0"});
    EXPECT_TRUE(platform::FitsPtr32(d->declaration.Get()));
}

TEST_F(VertexDescriptorTest, AnExplicitOffsetRaisesTheRunningSize)
{
    Input in;
    in.e[0] = Element(0, kAuto, 2, 1);
    in.e[1] = Element(0, 20, 4, 4);
    in.e[2] = Element(0, kAuto, 0, 6, 40); // an explicit stride stays
    VertexDescriptor* d = Create(in);
    ASSERT_NE(d, nullptr);
    // The explicit element ends at 20 + 4 = 24, where the next automatic one starts; that one ends
    // at 28, the computed stride.
    EXPECT_EQ(d->Elements()[2].offset, 24);
    EXPECT_EQ(d->Elements()[0].stride, 28);
    EXPECT_EQ(d->Elements()[2].stride, 40);
}

TEST_F(VertexDescriptorTest, UsageComesFromTheTableOnlyWhereAsked)
{
    // Usage and usage index are looked up separately, so one may be given and the other left to
    // semantic 9. Repeating a semantic is accepted.
    Input in;
    in.e[0] = Element(0, kAuto, 1, 9);            // TEXCOORD 3
    in.e[1] = Element(0, kAuto, 1, 9, 0, 3);      // NORMAL with the table's index 3
    in.e[2] = Element(0, kAuto, 1, 9, 0, 3, 1);   // NORMAL 1
    in.e[3] = Element(0, kAuto, 1, 9, 0, 255, 6); // TEXCOORD 6
    ASSERT_NE(Create(in), nullptr);
    EXPECT_EQ(Since({"CreateVertexDeclaration"}),
              Calls{"CreateVertexDeclaration 0:0:1:0:5:3,0:8:1:0:3:3,0:16:1:0:3:1,0:24:1:0:5:6"});
}

TEST_F(VertexDescriptorTest, RefusedLayoutsGiveNoDescriptor)
{
    Input bad;
    bad.e[0] = Element(8, kAuto, 2, 1); // stream 8 has no running size
    Mark();
    EXPECT_EQ(Create(bad), nullptr);
    bad.e[0] = Element(0, kAuto, 2, 28); // no semantic 28
    EXPECT_EQ(Create(bad), nullptr);
    // Both layouts were turned down before the device was asked.
    EXPECT_EQ(Count("CreateVertexDeclaration"), 0u);
    // The highest stream and the highest semantic that are accepted.
    bad.e[0] = Element(7, kAuto, 2, 27);
    EXPECT_NE(Create(bad), nullptr);
    VertexDescriptor::Release(Descriptor());

    Config().failingCalls.insert("CreateVertexDeclaration");
    Input in;
    in.e[0] = Element(0, kAuto, 2, 1);
    EXPECT_EQ(Create(in), nullptr);
    // The memory stays readable after a refusal, and its declaration is empty.
    EXPECT_FALSE(Descriptor()->declaration);
}

TEST_F(VertexDescriptorTest, AStoredDescriptorGetsItsDeclarationAgain)
{
    Input in;
    in.e[0] = Element(0, kAuto, 3, 1);
    ASSERT_NE(Create(in), nullptr);
    VertexDescriptor::Release(Descriptor());
    EXPECT_FALSE(Descriptor()->declaration);
    // The elements outlive Release, so with this field back at 1 the declaration can be rebuilt
    // from them alone.
    Descriptor()->one = 1;
    Mark();
    EXPECT_TRUE(VertexDescriptor::CreateDeclaration(Descriptor()));
    EXPECT_EQ(Since({"CreateVertexDeclaration"}), Calls{"CreateVertexDeclaration 0:0:3:0:0:0"});
}

TEST_F(DeviceTest, VertexBuffersTakeTheirPoolAndUsageFromTheFlags)
{
    // Sizes round up to a multiple of 32, so 33 becomes 64. Flag bit 1 adds 512 to the usage and
    // moves the last argument, the pool, from 1 to 0; flag bit 2 drops the 8 from the usage.
    const struct
    {
        uint8_t flags;
        uint32_t size;
        const char* call;
    } cases[] = {{0, 100, "CreateVertexBuffer 128 8 0 1"},
                 {1, 64, "CreateVertexBuffer 64 520 0 0"},
                 {3, 1, "CreateVertexBuffer 32 512 0 0"},
                 {2, 33, "CreateVertexBuffer 64 0 0 1"}};
    for (const auto& c : cases)
    {
        Mark();
        VertexBuffer b{};
        ASSERT_EQ(VertexBuffer::Create(&b, VertexBufferDescription{c.flags, c.size}), &b);
        EXPECT_EQ(Since({"CreateVertexBuffer"}), Calls{c.call});
        EXPECT_EQ(b.GetDescription().flags, c.flags);
        EXPECT_EQ(b.GetDescription().size, b.size);
        EXPECT_EQ(b.size % 32, 0u);
        // The label is read now because the buffer is gone after Release.
        const std::string label = Label(b.buffer.Get());
        Mark();
        b.Release();
        const Calls release = Since();
        // Eight streams are unbound first, then the buffer is released.
        ASSERT_EQ(release.size(), 9u);
        EXPECT_EQ(release[0], "SetStreamSource 0 null 0 0");
        EXPECT_EQ(release[7], "SetStreamSource 7 null 0 0");
        EXPECT_EQ(release[8], label + ".Release");
    }
    // A refused buffer still gives the record.
    Config().failingCalls.insert("CreateVertexBuffer");
    VertexBuffer b{};
    EXPECT_EQ(VertexBuffer::Create(&b, VertexBufferDescription{0, 64}), &b);
    EXPECT_FALSE(b.buffer);
    EXPECT_EQ(b.size, 64u);
}

TEST_F(DeviceTest, IndexBuffersSizeLockAndRelease)
{
    // 1001 * 2 = 2002 bytes rounds up to a multiple of 16, here 2016; 16 is one already and stays.
    EXPECT_EQ(IndexBufferSize(1001, kFormatIndex16), 2016u);
    EXPECT_EQ(IndexBufferSize(1001, kFormatIndex32), 4016u);
    EXPECT_EQ(IndexBufferSize(8, kFormatIndex16), 16u);
    IndexBuffer b{};
    ASSERT_EQ(IndexBuffer::Create(&b, IndexBufferDescription{0, 16, 1001}), &b);
    EXPECT_EQ(Since({"CreateIndexBuffer"}), Calls{"CreateIndexBuffer 2016 8 101 1"});
    EXPECT_EQ(b.count, 1001u);
    EXPECT_EQ(b.format, kFormatIndex16);
    EXPECT_EQ(b.GetDescription().bits, 16u);
    EXPECT_EQ(b.GetDescription().count, 1001u);

    // 0x800 is in every result and access bit 1 adds 0x10. With access bit 2 set, bit 8 adds
    // 0x2000 and bit 4 adds 0x1000; when both are set, as in 14, bit 4 wins.
    const struct
    {
        uint32_t access, flags;
    } cases[] = {{1, 0x810}, {0, 0x800}, {10, 0x2800}, {6, 0x1800}, {14, 0x1800}, {2, 0x800}, {9, 0x810}};
    const std::string label = Label(b.buffer.Get());
    for (const auto& c : cases)
    {
        Mark();
        IndexLock lock{};
        // Offset 0 with size 0 locks the whole buffer.
        ASSERT_TRUE(b.Lock(c.access, &lock, 0, 0));
        EXPECT_EQ(Since({(label + ".Lock").c_str()}),
                  Calls{label + ".Lock 0 2016 " + std::to_string(c.flags)})
            << c.access;
        EXPECT_EQ(lock.size, 2016u);
        EXPECT_EQ(lock.format, kFormatIndex16);
        EXPECT_NE(lock.data, nullptr);
        b.Unlock();
    }
    IndexLock part{};
    ASSERT_TRUE(b.Lock(2, &part, 32, 64));
    EXPECT_EQ(part.offset, 32u);
    EXPECT_EQ(part.size, 64u);
    EXPECT_EQ(static_cast<uint8_t*>(part.data), b.buffer->Data() + 32);
    b.Unlock();
    // A range past the end is the device's refusal: no pointer, nothing else filled.
    IndexLock past{};
    // 2000 + 64 = 2064 is more than the 2016 bytes there are.
    EXPECT_FALSE(b.Lock(2, &past, 2000, 64));
    EXPECT_EQ(past.data, nullptr);
    EXPECT_EQ(past.size, 0u);

    Mark();
    b.Release();
    EXPECT_EQ(Since(), (Calls{"SetIndices null", label + ".Release"}));

    IndexBuffer wide{};
    ASSERT_EQ(IndexBuffer::Create(&wide, IndexBufferDescription{1, 32, 10}), &wide);
    EXPECT_EQ(wide.GetDescription().bits, 32u);
    wide.Release();

    Config().failingCalls.insert("CreateIndexBuffer");
    IndexBuffer refused{};
    // Unlike a refused vertex buffer, this gives null instead of the record.
    EXPECT_EQ(IndexBuffer::Create(&refused, IndexBufferDescription{0, 16, 10}), nullptr);
}

TEST_F(DeviceTest, ARecordWithoutADeviceBufferRefusesWithoutADeviceCall)
{
    IndexBuffer b{};
    // Count and format are filled in so that the missing buffer is the one reason left to refuse.
    b.count = 10;
    b.format = kFormatIndex16;
    Mark();
    const uint32_t failures = DeviceFailureCount();
    IndexLock lock{};
    EXPECT_FALSE(b.Lock(2, &lock, 0, 0));
    EXPECT_FALSE(BindIndexBuffer(&b));
    EXPECT_FALSE(BindIndexBuffer(nullptr));
    EXPECT_TRUE(Since().empty());
    // One failure each for the lock and the two binds.
    EXPECT_EQ(DeviceFailureCount(), failures + 3);
}
