/*
 * Checks how RequestRouter fills, reads and frees its tables, and how RequestDispatchHost steps
 * through start and stop around it. Recorder services write their calls into one shared journal,
 * so a single comparison proves both which service was reached and in what order. Registration
 * writes to the journal too, which is why it is cleared between Init and the dispatch under test.
 * The router tests build their service arrays by hand; the host tests prepare a real host, and the
 * last of them gives its router recorders instead.
 */
#include "network/request_router.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/modules/module_command_buffer.h"
#include "core/memory/memory_heap.h"
#include "network/online_service.h"
#include "network/request_dispatch_host.h"

namespace
{
// A service that registers a list of kinds and writes down every call it gets.
class Recorder final : public OnlineService
{
public:
    Recorder(std::string serviceName, std::vector<uint32_t> serviceKinds, std::vector<std::string>& journal)
        : m_name(std::move(serviceName)), m_kinds(std::move(serviceKinds)), m_journal(journal)
    {
    }
    void RegisterTypes(RequestRouter& router) override
    {
        m_journal.push_back(m_name + " register");
        for (uint32_t kind : m_kinds)
            router.RegisterType(kind, this);
    }
    void HandleRequest(const void* message, uint32_t size) override
    {
        // At most 12 bytes are copied and the rest stays zero, so a short message reads as zeros
        // and the fourth word of a longer one is left out. Word 0 is the kind and word 2 the
        // request id.
        uint32_t words[3] = {};
        std::memcpy(words, message, size < sizeof words ? size : sizeof words);
        m_journal.push_back(m_name + " handle " + std::to_string(words[0]) + "/" + std::to_string(words[2]));
    }
    void Cancel(uint32_t requestId) override { m_journal.push_back(m_name + " cancel " + std::to_string(requestId)); }
    const char* GetName() const override { return m_name.c_str(); }

private:
    std::string m_name;
    std::vector<uint32_t> m_kinds;
    // Held by reference: the vector has to outlive the recorder, so each test declares it first.
    std::vector<std::string>& m_journal;
};

void Post(ModuleCommandBuffer& buffer, uint32_t kind, uint32_t id)
{
    const uint32_t message[4] = {kind, 0, id, 0xDEAD};
    void* place = buffer.AllocateCommand(sizeof message, kind);
    // A failed assertion returns from this helper only; the calling test runs on.
    ASSERT_NE(place, nullptr);
    std::memcpy(place, message, sizeof message);
}
} // namespace

TEST(RequestRouter, InitRegistersInArrayOrderAndDispatchSkipsKindsWithoutAService)
{
    std::vector<std::string> journal;
    // Kind 2 is claimed by both services, and 65 is the last entry of a table of 66.
    Recorder a("a", {1, 2, 65}, journal);
    Recorder b("b", {2, 3}, journal);
    RequestRouter router;
    EXPECT_EQ(router.GetKindCount(), 0u);
    OnlineService* services[2] = {&a, &b};
    ASSERT_TRUE(router.Init(nullptr, services, 2, 66));
    EXPECT_EQ(journal, (std::vector<std::string>{"a register", "b register"}));
    EXPECT_EQ(router.GetService(2), &b) << "the later service's registration stands";
    EXPECT_EQ(router.GetService(65), &a);
    EXPECT_EQ(router.GetService(66), nullptr);
    EXPECT_EQ(router.GetService(0), nullptr);

    journal.clear();
    // Kind 0 lies in the table but has no service, while 66 and 0xFFFFFFFF lie outside it; these
    // three must leave no line. The id is the kind plus 100, so kind 3 shows up as 3/103.
    for (uint32_t kind : {1u, 0u, 66u, 0xFFFFFFFFu, 3u})
    {
        const uint32_t message[3] = {kind, 0, kind + 100};
        router.Dispatch(message, sizeof message);
    }
    router.CancelAll(77);
    EXPECT_EQ(journal, (std::vector<std::string>{"a handle 1/101", "b handle 3/103", "a cancel 77", "b cancel 77"}));

    EXPECT_TRUE(router.Release());
    EXPECT_EQ(router.GetKindCount(), 0u);
    EXPECT_EQ(router.GetServiceCount(), 0u);
    EXPECT_EQ(router.GetService(1), nullptr);
    // Kind 1 reached service a before the release, so a refusal now shows that the table is gone.
    const uint32_t message[3] = {1, 0, 5};
    EXPECT_FALSE(router.Dispatch(message, sizeof message)) << "a released router holds no service";
    EXPECT_TRUE(router.Release()) << "a second release finds nothing to free";
}

TEST(RequestRouter, TheTablesComeFromTheHeapAndGoBackToIt)
{
    static uint8_t block[8 * 1024];
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block, sizeof block));
    std::vector<std::string> journal;
    Recorder a("a", {4}, journal);
    OnlineService* services[1] = {&a};
    RequestRouter router;
    // Far more rounds than the heap could hold without the tables going back.
    for (int round = 0; round < 200; ++round)
    {
        // With 8-byte pointers the kind table alone takes 66 * 8 = 528 bytes, so 8 KiB would run
        // out after about 15 rounds if Release kept the blocks.
        ASSERT_TRUE(router.Init(&heap, services, 1, 66)) << round;
        EXPECT_EQ(router.GetAllocator(), &heap);
        router.Release();
        EXPECT_EQ(router.GetAllocator(), nullptr);
    }
    // A heap with no room: Init fails and the router stays empty.
    std::vector<void*> taken;
    // Small blocks are taken until the heap answers null, which leaves no free run long enough for
    // the kind table.
    while (void* p = heap.Allocate(16, 8))
        taken.push_back(p);
    EXPECT_FALSE(router.Init(&heap, services, 1, 66));
    EXPECT_EQ(router.GetKindCount(), 0u);
    EXPECT_EQ(router.GetServiceCount(), 0u);
    EXPECT_EQ(router.GetAllocator(), nullptr);
    for (void* p : taken)
        heap.Free(p);
    heap.Shutdown();
}

TEST(RequestDispatchHost, PrepareRunsItsStepsOnceAndAFailedStepIsWhereTheNextCallBegins)
{
    // A heap with no room for the kind table: step 0 fails and stays the step.
    static uint8_t block[8 * 1024];
    MemoryHeap full;
    ASSERT_TRUE(full.Init(block, sizeof block));
    std::vector<void*> taken;
    while (void* p = full.Allocate(16, 8))
        taken.push_back(p);
    RequestDispatchHost host;
    EXPECT_EQ(host.prepareStep, 0u);
    EXPECT_FALSE(host.Prepare(&full));
    EXPECT_EQ(host.prepareStep, 0u);
    EXPECT_EQ(host.router.GetKindCount(), 0u);
    EXPECT_FALSE(host.http.IsReady()) << "no later step ran";
    for (void* p : taken)
        full.Free(p);
    // The retry starts at step 0 again, now without a heap, so the full one no longer matters.
    ASSERT_TRUE(host.Prepare(nullptr));
    EXPECT_EQ(host.prepareStep, 3u);
    EXPECT_EQ(host.router.GetKindCount(), 66u);
    EXPECT_EQ(host.router.GetServiceCount(), 1u);
    EXPECT_TRUE(host.http.IsReady());
    // The HTTP manager's kinds, and no other.
    for (uint32_t kind = 0; kind < 66; ++kind)
    {
        const bool http = kind >= 29 && kind <= 33;
        EXPECT_EQ(host.router.GetService(kind), http ? &host.http : nullptr) << kind;
    }
    EXPECT_TRUE(host.Prepare(nullptr)) << "a prepared host answers true at once";
    // Set by hand, as a completed Prepare stops at 3; the finished value is put back before the
    // shutdown checks.
    host.prepareStep = 4;
    EXPECT_FALSE(host.Prepare(nullptr)) << "a step above 3 fails";
    host.prepareStep = 3;

    EXPECT_TRUE(host.Shutdown());
    EXPECT_EQ(host.shutdownStep, 3u);
    EXPECT_EQ(host.router.GetKindCount(), 0u);
    EXPECT_FALSE(host.http.IsReady());
    EXPECT_TRUE(host.Shutdown()) << "a shut-down host releases the router again and is done";
    // Shutdown leaves its own counter at 3; it is Release that brings both counters back to 0.
    host.Release();
    EXPECT_EQ(host.prepareStep, 0u);
    EXPECT_EQ(host.shutdownStep, 0u);
    full.Shutdown();
}

TEST(RequestDispatchHost, DispatchHandsItsKindsOnInBufferOrderAndEveryCancelToEveryService)
{
    RequestDispatchHost host;
    ASSERT_TRUE(host.Prepare(nullptr));
    // The same dispatch over a router whose services write down what they get.
    std::vector<std::string> journal;
    Recorder web("web", {29, 30, 31, 32, 33}, journal);
    // Registers no kind, yet must still hear each cancel, because cancels go through the service
    // array and not the kind table.
    Recorder other("other", {}, journal);
    OnlineService* services[2] = {&web, &other};
    ASSERT_TRUE(host.router.Init(nullptr, services, 2, 66));
    journal.clear();

    ModuleCommandBufferStorage<16, 10240, true> requests;
    // The kinds are posted out of numeric order, so the journal can only match buffer order. Kind
    // 21 has no service and 70 is outside the 66 entries, which leaves ids 1, 3 and 5.
    Post(requests, 33, 1);
    Post(requests, 21, 2);
    Post(requests, 29, 3);
    Post(requests, 70, 4);
    Post(requests, 31, 5);
    // Five ids for two services make ten lines, grouped by id, after the three handled requests.
    const uint32_t cancels[5] = {11, 12, 13, 14, 15};
    host.DispatchRequests(requests, cancels, 5);
    EXPECT_EQ(journal, (std::vector<std::string>{"web handle 33/1", "web handle 29/3", "web handle 31/5",
                                                 "web cancel 11", "other cancel 11", "web cancel 12",
                                                 "other cancel 12", "web cancel 13", "other cancel 13",
                                                 "web cancel 14", "other cancel 14", "web cancel 15",
                                                 "other cancel 15"}));
    EXPECT_EQ(requests.GetCount(), 5) << "the host leaves the buffer to the module";
    host.Shutdown();
    host.Release();
}
