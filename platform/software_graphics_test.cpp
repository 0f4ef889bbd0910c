/*
 * Exercises the software graphics device through its public interface: resource creation, locking,
 * binding, queries, reset, shaders and render-target readback, plus a stub display library and the
 * system version. Device tests share a fixture that builds one system and one device, and at the
 * end checks that no graphics object is still alive, so a test has to release whatever it creates
 * or is handed. Two pieces of global state run through the tests, the configuration and the call
 * log, which the fixture resets on both sides of a test. Several tests steer the device by writing
 * its script or the global configuration, then check what later calls return.
 */
#include "platform/software_graphics.h"

#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os_version.h"
#include "platform/ptr32.h"
#include "platform/video_memory.h"

namespace
{
// Gives each test a fresh system and a 320x240 windowed device with a depth buffer, so state set
// on the device can't pass from one test to the next.
class SoftwareGraphicsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes before the system is created, so that creation and the test body start
        // from the default configuration.
        platform::ResetSoftwareGraphicsConfig();
        platform::ClearGraphicsCallLog();
        system = platform::CreateGraphicsSystem(platform::kSdkVersion);
        ASSERT_NE(system, nullptr);
        platform::GraphicsPresentParameters pp{};
        pp.backBufferWidth = 320;
        pp.backBufferHeight = 240;
        pp.backBufferFormat = 21;
        pp.windowed = 1;
        pp.enableAutoDepthStencil = 1;
        pp.autoDepthStencilFormat = 75;
        ASSERT_EQ(system->CreateDevice(0, 1, nullptr, 0x40, &pp, &device), platform::kGraphicsOk);
    }
    void TearDown() override
    {
        // Both references must go before the live-object check below, or the device and system
        // would themselves be listed as leaks.
        device->Release();
        system->Release();
        // Comparing label lists rather than a count makes a failure print which objects were left
        // unreleased.
        EXPECT_EQ(platform::LiveGraphicsObjectLabels(), std::vector<std::string>{});
        platform::ResetSoftwareGraphicsConfig();
        platform::ClearGraphicsCallLog();
    }
    platform::GraphicsSystem* system = nullptr;
    platform::GraphicsDevice* device = nullptr;
};
} // namespace

TEST_F(SoftwareGraphicsTest, ObjectsLieBelowTwoGigabytesAndLogTheirCalls)
{
    platform::GraphicsTexture* texture = nullptr;
    // A level count of 0 asks for the full mip chain: 16x8, 8x4, 4x2, 2x1 and 1x1, hence the five
    // levels expected below.
    ASSERT_EQ(device->CreateTexture(16, 8, 0, 0, 21, 1, &texture), platform::kGraphicsOk);
    EXPECT_TRUE(platform::FitsPtr32(texture));
    // Level 4 is the last of the chain, so the address check reaches the far end of the texture's
    // store.
    EXPECT_TRUE(platform::FitsPtr32(texture->LevelData(0, 4)));
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    EXPECT_TRUE(platform::FitsPtr32(device));
    EXPECT_TRUE(platform::FitsPtr32(device->BackBuffer()));
    device->SetRenderState(7, 1);
    const std::vector<std::string>& log = platform::GraphicsCallLog();
    // Must be fatal, because size() - 2 is unsigned and would wrap to a huge index on a shorter
    // log.
    ASSERT_GE(log.size(), 2u);
    // The entry holds the arguments as passed, with level count 0 rather than the resulting 5, and
    // leaves out the output pointer. Its place next to last also shows that the getters called in
    // between add nothing to the log.
    EXPECT_EQ(log[log.size() - 2], "CreateTexture 16 8 0 0 21 1");
    EXPECT_EQ(log.back(), "SetRenderState 7 1");
    texture->Release();
}

TEST_F(SoftwareGraphicsTest, StoresComeBackZeroFilledAndLowWhenTheirMemoryIsReused)
{
    // Small and large stores (the large ones keep a mapping of their own).
    for (uint32_t length : {64u, 1000u, 300000u})
    {
        // The first round leaves its store full of 0xAB and releases it. The second asks for the
        // same length, so a store reused without clearing would fail the zero comparison.
        for (int round = 0; round < 2; ++round)
        {
            platform::GraphicsBuffer* buffer = nullptr;
            ASSERT_EQ(device->CreateVertexBuffer(length, 0, 0, 0, &buffer), platform::kGraphicsOk);
            EXPECT_TRUE(platform::FitsPtr32(buffer));
            // Checks the last byte as well as the object, since a large store could begin below
            // the limit and run past it.
            EXPECT_TRUE(platform::FitsPtr32(buffer->Data() + length - 1));
            const std::vector<uint8_t> zeros(length, 0);
            EXPECT_EQ(std::memcmp(buffer->Data(), zeros.data(), length), 0) << length << " round " << round;
            void* p = nullptr;
            // Offset 0 with size 0 locks the whole buffer, which is why length bytes may be
            // written through p.
            ASSERT_EQ(buffer->Lock(0, 0, &p, 0), platform::kGraphicsOk);
            std::memset(p, 0xAB, length);
            buffer->Unlock();
            buffer->Release();
        }
    }
}

TEST_F(SoftwareGraphicsTest, BuffersLockRangesWithinTheirLength)
{
    platform::GraphicsBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0x208, 0, 0, &buffer), platform::kGraphicsOk);
    void* p = nullptr;
    // 60 + 8 = 68 runs past the 64 bytes. A refused lock leaves the output pointer as it was, here
    // null.
    EXPECT_EQ(buffer->Lock(60, 8, &p, 0), platform::kGraphicsInvalidCall);
    EXPECT_EQ(p, nullptr);
    // Size 0 means the rest of the buffer, but it doesn't excuse an offset that already lies
    // beyond the end.
    EXPECT_EQ(buffer->Lock(65, 0, &p, 0), platform::kGraphicsInvalidCall);
    ASSERT_EQ(buffer->Lock(16, 0, &p, 0), platform::kGraphicsOk); // to the end
    EXPECT_EQ(static_cast<uint8_t*>(p), buffer->Data() + 16);
    EXPECT_EQ(buffer->Lock(0, 4, &p, 0), platform::kGraphicsOk); // a second range at once
    EXPECT_EQ(p, buffer->Data());
    // Locks are counted: two are outstanding, so the first Unlock succeeds and leaves the buffer
    // locked, the second frees it, and a third has nothing to undo and is refused.
    EXPECT_EQ(buffer->Unlock(), platform::kGraphicsOk);
    EXPECT_TRUE(buffer->IsLocked());
    EXPECT_EQ(buffer->Unlock(), platform::kGraphicsOk);
    EXPECT_FALSE(buffer->IsLocked());
    EXPECT_EQ(buffer->Unlock(), platform::kGraphicsInvalidCall);
    // Index 0 is the newest lock, the one at offset 0, not the earlier one at 16.
    EXPECT_EQ(buffer->RecentLock(0).offset, 0u);
    // Refused locks count too: two refused and two granted make 4.
    EXPECT_EQ(buffer->LockCount(), 4u);
    buffer->Release();
}

TEST_F(SoftwareGraphicsTest, RangeLocksFromSeveralThreadsAtOnce)
{
    platform::GraphicsBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * 4096, 0x208, 0, 0, &buffer), platform::kGraphicsOk);
    std::vector<std::thread> threads;
    // Thread t owns bytes t * 4096 to t * 4096 + 4095 and locks them in 256 steps of 16, so the
    // ranges never overlap and only the buffer's own lock bookkeeping is contended. The lambda
    // copies t because the loop changes it while the threads run.
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back(
            [buffer, t]
            {
                for (uint32_t i = 0; i < 256; ++i)
                {
                    void* p = nullptr;
                    // A failed lock ends the thread early and shows up later as a lock or unlock
                    // count other than 1024.
                    if (buffer->Lock(t * 4096 + i * 16, 16, &p, 0x1000) != platform::kGraphicsOk)
                        return;
                    // The fill is t + 1, so even thread 0 writes something other than the zeros a
                    // new buffer holds.
                    std::memset(p, int(t + 1), 16);
                    buffer->Unlock();
                }
            });
    // Joining first makes the threads' writes and counts visible here and ends their use of the
    // buffer before it is released.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(buffer->IsLocked());
    // 4 threads times 256 locks. An increment lost between threads would make the total fall
    // short.
    EXPECT_EQ(buffer->LockCount(), 1024u);
    EXPECT_EQ(buffer->UnlockCount(), 1024u);
    for (uint32_t t = 0; t < 4; ++t)
        EXPECT_EQ(buffer->Data()[t * 4096 + 4095], t + 1);
    buffer->Release();
}

// The vertex program's samplers are stages 257 to 260; the stages between are refused.
TEST_F(SoftwareGraphicsTest, VertexSamplerStagesHoldTheirTextureAndStates)
{
    platform::GraphicsTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, 21, 1, &texture), platform::kGraphicsOk);
    // The two ends of the valid range, which land in slots 0 and 3 of the vertex arrays.
    for (uint32_t stage : {257u, 260u})
    {
        EXPECT_EQ(device->SetTexture(stage, texture), platform::kGraphicsOk);
        EXPECT_EQ(device->SetSamplerState(stage, 5, 2), platform::kGraphicsOk);
        EXPECT_EQ(device->vertexTextures[stage - 257], texture);
        EXPECT_EQ(device->vertexSamplerStates[stage - 257][5], 2u);
    }
    // Slot 1 belongs to stage 258, which was not set, so binding one stage must not spill into its
    // neighbours.
    EXPECT_EQ(device->vertexTextures[1], nullptr);
    // One past the sixteen ordinary stages, one below the vertex range and one above it.
    for (uint32_t stage : {16u, 256u, 261u})
    {
        EXPECT_EQ(device->SetTexture(stage, texture), platform::kGraphicsInvalidCall);
        EXPECT_EQ(device->SetSamplerState(stage, 5, 2), platform::kGraphicsInvalidCall);
    }
    // kSamplerStates is a count, so used as an index it is the first invalid state even on a valid
    // stage.
    EXPECT_EQ(device->SetSamplerState(257, platform::GraphicsDevice::kSamplerStates, 1), platform::kGraphicsInvalidCall);
    for (uint32_t s = 0; s < 16; ++s)
        EXPECT_EQ(device->textures[s], nullptr);
    // Clears both slots first, so that the device no longer refers to the texture when the test
    // drops its reference.
    device->SetTexture(257, nullptr);
    device->SetTexture(260, nullptr);
    texture->Release();
}

TEST_F(SoftwareGraphicsTest, FloatConstantsAreLoggedWithTheirValues)
{
    const float values[8] = {1, 2.5f, -3, 0, 4, 5, 6, 7};
    // Drops the entries made so far, because the whole log is compared below.
    platform::ClearGraphicsCallLog();
    EXPECT_EQ(device->SetVertexShaderConstantF(10, values, 2), platform::kGraphicsOk);
    // Registers 255 and 256 are asked for and the call is refused. It is still logged, but with
    // its start and count only, without the values.
    EXPECT_EQ(device->SetPixelShaderConstantF(255, values, 2), platform::kGraphicsInvalidCall);
    EXPECT_EQ(platform::GraphicsCallLog(),
              (std::vector<std::string>{"SetVertexShaderConstantF 10 2 1 2.5 -3 0 4 5 6 7",
                                        "SetPixelShaderConstantF 255 2"}));
    // Two registers of four floats start at 10, so register 11 component 3 comes from values[4 +
    // 3], which is 7.
    EXPECT_EQ(device->vertexConstants[11][3], 7.0f);
}

TEST_F(SoftwareGraphicsTest, QueriesAnswerAfterTheirLatency)
{
    platform::GetSoftwareGraphicsConfig().queryLatency = 2;
    platform::GraphicsQuery* query = nullptr;
    ASSERT_EQ(device->CreateQuery(platform::kQueryEvent, &query), platform::kGraphicsOk);
    EXPECT_EQ(query->GetData(nullptr, 0, 1), platform::kGraphicsOk); // never issued
    query->Issue(platform::kIssueEnd);
    // Latency is counted in polls, not time: with 2 set, two polls answer false and the third
    // succeeds. The poll made before Issue used up none of them.
    EXPECT_EQ(query->GetData(nullptr, 0, 1), platform::kGraphicsFalse);
    EXPECT_EQ(query->GetData(nullptr, 0, 1), platform::kGraphicsFalse);
    EXPECT_EQ(query->GetData(nullptr, 0, 1), platform::kGraphicsOk);
    query->Release();
    EXPECT_EQ(device->CreateQuery(3, nullptr), platform::kGraphicsNotAvailable);
}

TEST_F(SoftwareGraphicsTest, ResetWaitsForThePrimarySurfacesToBeReleased)
{
    platform::GraphicsSurface* back = nullptr;
    // The surface comes with a reference that the caller owns, and that reference alone makes the
    // first Reset fail.
    ASSERT_EQ(device->GetRenderTarget(0, &back), platform::kGraphicsOk);
    // This is a local copy, so changing the width affects the device only once Reset accepts it.
    platform::GraphicsPresentParameters pp = device->PresentParameters();
    pp.backBufferWidth = 640;
    EXPECT_EQ(device->Reset(&pp), platform::kGraphicsInvalidCall);
    back->Release();
    device->script.cooperativeLevel = platform::kGraphicsDeviceNotReset;
    EXPECT_EQ(device->Reset(&pp), platform::kGraphicsOk);
    EXPECT_EQ(device->BackBuffer()->Desc().width, 640u);
    // A successful Reset also puts the scripted level back to OK, since nothing here clears the
    // not-reset value set above.
    EXPECT_EQ(device->TestCooperativeLevel(), platform::kGraphicsOk);
    // A lost device can't be reset yet: Reset returns the lost code even though no surface is
    // held.
    device->script.cooperativeLevel = platform::kGraphicsDeviceLost;
    EXPECT_EQ(device->Reset(&pp), platform::kGraphicsDeviceLost);
}

TEST_F(SoftwareGraphicsTest, ShadersNeedTheirEndTokenWithinTheBound)
{
    // The comment token carries its length, 1, in the high half, so the third word is payload to
    // skip and the end token is the fourth word.
    const uint32_t tokens[] = {0xFFFF0300u, 0x0001FFFEu, 0x12345678u, 0x0000FFFFu}; // a one-word comment
    platform::GraphicsShader* shader = nullptr;
    // The bound is in bytes: 12 covers three words and stops just before the end token, while 16
    // takes it in.
    EXPECT_EQ(device->CreatePixelShader(tokens, 12, &shader), platform::kGraphicsInvalidCall);
    EXPECT_EQ(device->CreateVertexShader(tokens, 16, &shader),
              platform::kGraphicsInvalidCall); // a pixel program
    ASSERT_EQ(device->CreatePixelShader(tokens, 16, &shader), platform::kGraphicsOk);
    uint32_t size = 0;
    // A null destination asks for the size alone. The result is in bytes and includes the end
    // token: 4 words of 4 bytes.
    shader->GetFunction(nullptr, &size);
    EXPECT_EQ(size, 16u);
    shader->Release();
}

// Needs no device, so it stands outside the fixture and has to reset the video memory
// configuration itself, before and after.
TEST(SoftwarePlatformTest, TheDisplayLibraryAndTheSystemVersion)
{
    platform::ResetVideoMemoryConfig();
    EXPECT_EQ(platform::LoadSystemLibrary("user32.dll"), nullptr);
    // The upper-case spelling is accepted here.
    platform::LibraryHandle library = platform::LoadSystemLibrary("DDRAW.DLL");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(platform::FindLibraryEntry(library, "GetProcAddress"), nullptr);
    EXPECT_NE(platform::FindLibraryEntry(library, "DirectDrawCreate"), nullptr);
    platform::FreeSystemLibrary(library);
    // With the library switched off in the configuration, loading it gives null, as for a library
    // that is not there.
    platform::GetVideoMemoryConfig().libraryPresent = false;
    EXPECT_EQ(platform::LoadSystemLibrary("ddraw.dll"), nullptr);
    platform::ResetVideoMemoryConfig();

    platform::OsVersion version{};
    ASSERT_TRUE(platform::GetOsVersion(&version));
    EXPECT_GE(version.major, 6u);
}

TEST_F(SoftwareGraphicsTest, ManagedResourcesKeepTheirPriorityAndCountPreLoads)
{
    platform::GraphicsBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(512, platform::kUsageWriteOnly, 0, platform::kPoolManaged, &buffer),
              platform::kGraphicsOk);
    EXPECT_EQ(buffer->Pool(), platform::kPoolManaged);
    EXPECT_EQ(buffer->GetPriority(), 0u);
    // SetPriority returns the priority it replaces, so the results trail by one call: 0 first,
    // then 0xC8000000.
    EXPECT_EQ(buffer->SetPriority(0xC8000000u), 0u);
    EXPECT_EQ(buffer->SetPriority(0x28000000u), 0xC8000000u);
    EXPECT_EQ(buffer->GetPriority(), 0x28000000u);
    platform::GraphicsTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, 21, platform::kPoolManaged, &texture), platform::kGraphicsOk);
    EXPECT_EQ(texture->PreLoadCount(), 0u);
    texture->PreLoad();
    // Repeated calls are not merged: a second PreLoad on the same texture still raises the count
    // to 2.
    texture->PreLoad();
    EXPECT_EQ(texture->PreLoadCount(), 2u);
    EXPECT_EQ(platform::GraphicsCallLog().back(), platform::GraphicsLabel(texture) + ".PreLoad");
    texture->Release();
    buffer->Release();
}

namespace
{
// Fills a render target with known bytes, then tries to copy it into destinations that match or
// differ in one property, and finally tries sources that can't be read.
TEST_F(SoftwareGraphicsTest, RenderTargetDataIsCopiedOnlyIntoAMatchingSystemMemorySurface)
{
    platform::GraphicsTexture* target = nullptr;
    ASSERT_EQ(
        device->CreateTexture(4, 2, 1, platform::kUsageRenderTarget, 21, platform::kPoolDefault, &target),
        platform::kGraphicsOk);
    platform::GraphicsLockedRect rect{};
    ASSERT_EQ(target->LockRect(0, 0, &rect, 0), platform::kGraphicsOk);
    // Rows are 16 bytes, four texels of 4 bytes, and are stepped by pitch because they may be
    // padded. The values run from 1 to 32, so none can be mistaken for an untouched zero.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            static_cast<uint8_t*>(rect.bits)[y * rect.pitch + x] = uint8_t(16 * y + x + 1);
    target->UnlockRect(0, 0);

    // Each refused case differs from the accepted one in a single property: pool, height or
    // format, in that order.
    struct Case
    {
        uint32_t width, height, format, pool;
        int32_t result;
    } cases[] = {
        {4, 2, 21, platform::kPoolSystemMemory, platform::kGraphicsOk},
        {4, 2, 21, platform::kPoolManaged, platform::kGraphicsInvalidCall},
        {4, 4, 21, platform::kPoolSystemMemory, platform::kGraphicsInvalidCall},
        {4, 2, 22, platform::kPoolSystemMemory, platform::kGraphicsInvalidCall},
    };
    for (const Case& c : cases)
    {
        platform::GraphicsTexture* copy = nullptr;
        ASSERT_EQ(device->CreateTexture(c.width, c.height, 1, 0, c.format, c.pool, &copy),
                  platform::kGraphicsOk);
        platform::GraphicsSurface* from = nullptr;
        platform::GraphicsSurface* to = nullptr;
        target->GetSurfaceLevel(0, 0, &from);
        copy->GetSurfaceLevel(0, 0, &to);
        EXPECT_EQ(device->GetRenderTargetData(from, to), c.result);
        // Read with the copy's own pitch, which need not equal the target's; bytes[pitch] is the
        // start of row 1, holding 16 + 0 + 1 = 17.
        const uint8_t* bytes = copy->LevelData(0, 0);
        const uint32_t pitch = copy->RowPitch(0);
        if (c.result == platform::kGraphicsOk)
        {
            EXPECT_EQ(bytes[0], 1u);
            EXPECT_EQ(bytes[15], 16u);
            EXPECT_EQ(bytes[pitch], 17u);
            EXPECT_EQ(bytes[pitch + 15], 32u);
        }
        else
        {
            // The target's first byte is 1, so a zero here shows that the refused call didn't
            // begin to copy.
            EXPECT_EQ(bytes[0], 0u);
        }
        // The copy source must be a render target.
        EXPECT_EQ(device->GetRenderTargetData(to, from), platform::kGraphicsInvalidCall);
        from->Release();
        to->Release();
        copy->Release();
    }
    // A stand-alone render target keeps no bytes to copy.
    platform::GraphicsSurface* plain = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(4, 2, 21, 0, 0, 0, &plain), platform::kGraphicsOk);
    platform::GraphicsTexture* copy = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 2, 1, 0, 21, platform::kPoolSystemMemory, &copy),
              platform::kGraphicsOk);
    platform::GraphicsSurface* to = nullptr;
    copy->GetSurfaceLevel(0, 0, &to);
    // The destination has the size, format and pool of the accepted case, so the refusal can only
    // come from the source.
    EXPECT_EQ(device->GetRenderTargetData(plain, to), platform::kGraphicsInvalidCall);
    EXPECT_EQ(device->GetRenderTargetData(nullptr, to), platform::kGraphicsInvalidCall);
    to->Release();
    copy->Release();
    plain->Release();
    target->Release();
}
} // namespace

// The scripted answers come back in the order given, across the end of their store, and then the
// standing answer; a script longer than the store keeps its first answers.
TEST_F(SoftwareGraphicsTest, ScriptedCooperativeLevelsAnswerInOrderThenTheStandingOne)
{
    constexpr uint32_t capacity = platform::GraphicsScriptedAnswers::kCapacity;
    device->script.cooperativeLevels = {platform::kGraphicsDeviceLost, platform::kGraphicsDeviceNotReset};
    // Takes one of the two queued answers, leaving one waiting and the read position moved on from
    // the start.
    EXPECT_EQ(device->TestCooperativeLevel(), platform::kGraphicsDeviceLost);
    // Pushed after one answer was taken: the queue runs over the end of its store.
    for (uint32_t i = 0; i < capacity; ++i)
        device->script.cooperativeLevels.push_back(int32_t(100 + i));
    // One answer was waiting, so only capacity - 1 of the pushes fit; the last is dropped and
    // nothing older is overwritten.
    EXPECT_EQ(device->script.cooperativeLevels.size(), capacity);
    EXPECT_EQ(device->TestCooperativeLevel(), platform::kGraphicsDeviceNotReset);
    // Stops one short of capacity to match the dropped push: with a capacity of 8, the answers
    // would be 100 to 106 and 107 would be missing.
    for (uint32_t i = 0; i + 1 < capacity; ++i)
        EXPECT_EQ(device->TestCooperativeLevel(), int32_t(100 + i)) << i;
    // The queue is now empty, so the answer falls back to cooperativeLevel, which is still OK on
    // this device.
    EXPECT_EQ(device->TestCooperativeLevel(), platform::kGraphicsOk) << "the last push did not fit";
    device->script.cooperativeLevel = platform::kGraphicsDeviceLost;
    EXPECT_EQ(device->TestCooperativeLevel(), platform::kGraphicsDeviceLost);
    EXPECT_TRUE(device->script.cooperativeLevels.empty());
}
