#include "app/filesystem/dov_file_operation.h"
#include "app/filesystem/dov_file_system.h"
#include "app/filesystem/dov_prefix_device.h"
#include "app/filesystem/file_system_test_support.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using dovtest::ScriptedDevice;
using dovtest::WaitFor;

namespace
{
// Completions in the order the device thread (or a refusal) delivered them.
struct CompletionLog
{
    std::mutex mutex;
    std::vector<std::pair<int, int32_t>> entries; // (id, result)
    std::atomic<int> count{0};

    void Add(int id, int32_t result)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.emplace_back(id, result);
        ++count;
    }
    std::vector<std::pair<int, int32_t>> Entries()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
};

struct Ticket
{
    CompletionLog* log;
    int id;
};

void LogCompletion(int32_t result, DovDevice*, void*, uint32_t, uint32_t, void* userData)
{
    Ticket* ticket = static_cast<Ticket*>(userData);
    ticket->log->Add(ticket->id, result);
}

class FileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs = std::make_unique<DovFileSystem>();
        fs->Initialise("fake:/dir/");
        ASSERT_NE(fs->MountDevice(&device, "fake", nullptr), 0u);
        device.data = dovtest::Pattern(4096);
        ASSERT_TRUE(WaitFor([&] { return device.threadStarts == 1; }));
    }
    void TearDown() override
    {
        device.OpenGate();
        fs->Shutdown();
        fs->Release();
        fs.reset();
    }

    // Holds the device thread inside a read so later submissions queue up behind it.
    void HoldDeviceThread()
    {
        device.CloseGate();
        fs->ReadAsync(&device, &device.otherToken, 0, holdBuffer, 1, &LogCompletion, &holdTicket, 0);
        ASSERT_TRUE(device.WaitAtGate());
    }

    ScriptedDevice device;
    ScriptedDevice spare; // a second device tests may mount; it outlives the shutdown
    std::unique_ptr<DovFileSystem> fs;
    CompletionLog log;
    Ticket holdTicket{&log, -1};
    uint8_t holdBuffer[16];
};

TEST_F(FileSystemTest, MountStartsANamedDeviceThreadAndPublishesTheInstance)
{
    EXPECT_EQ(DovFileSystem::Instance(), fs.get());
    EXPECT_STREQ(fs->SlotName(0), "fake");
    EXPECT_STREQ(ThreadGetName(*fs->SlotThread(0)), "DovFileSystem:fake");
    EXPECT_EQ(ThreadGetPriority(*fs->SlotThread(0)), 127);

    // Names of 12 characters and more do not fit a slot; the ninth device finds no slot.
    ScriptedDevice other;
    EXPECT_EQ(fs->MountDevice(&other, "twelve_chars", nullptr), 0u);
    EXPECT_EQ(fs->MountDevice(&other, "", nullptr), 0u);

    // Eleven characters fit, and the slot keeps its own copy of the name.
    char given[16] = "eleven_char";
    ASSERT_NE(fs->MountDevice(&spare, given, nullptr), 0u);
    std::strcpy(given, "changed");
    EXPECT_STREQ(fs->SlotName(1), "eleven_char");
    EXPECT_EQ(fs->FindDevice("ELEVEN_CHAR"), &spare);
    EXPECT_EQ(fs->FindDevice("changed"), nullptr);
    EXPECT_STREQ(ThreadGetName(*fs->SlotThread(1)), "DovFileSystem:eleven_char");
}

TEST_F(FileSystemTest, FindDeviceIgnoresCaseAndPrefersSlotsToAliases)
{
    EXPECT_EQ(fs->FindDevice("fake"), &device);
    EXPECT_EQ(fs->FindDevice("FaKe"), &device);
    EXPECT_EQ(fs->FindDevice("fak"), nullptr);
    EXPECT_EQ(fs->FindDevice("fakes"), nullptr);

    struct CountingPrefix : DovPrefixDevice
    {
        std::atomic<int> starts{0};
        int32_t OnThreadStart() override
        {
            ++starts;
            return DovResultOk;
        }
    } layered;
    ASSERT_TRUE(fs->AddAlias(&layered, "FAKE", "fake", nullptr));
    EXPECT_EQ(fs->FindDevice("fake"), &device);
    ASSERT_TRUE(fs->AddAlias(&layered, "data", "fake", nullptr));
    EXPECT_EQ(fs->FindDevice("DATA"), &layered);
    EXPECT_FALSE(fs->AddAlias(&layered, "more", "nothing", nullptr));
    // Both mounts ran on the device thread before the layered device goes away.
    EXPECT_TRUE(WaitFor([&] { return layered.starts == 2; }));
}

TEST_F(FileSystemTest, EqualPrioritiesKeepOrderAndHigherOnesOvertake)
{
    HoldDeviceThread();
    const int32_t priorities[] = {1, 5, 1, 5, 3, 1};
    std::vector<Ticket> tickets;
    tickets.reserve(6);
    uint8_t buffer[6];
    for (int i = 0; i < 6; ++i)
    {
        tickets.push_back({&log, i});
        fs->ReadAsync(&device, &device.fileToken, uint64_t(i), buffer + i, 1, &LogCompletion, &tickets.back(),
                      priorities[i]);
    }
    device.OpenGate();
    ASSERT_TRUE(WaitFor([&] { return log.count == 7; }));

    std::vector<int> order;
    for (auto& entry : log.Entries())
    {
        EXPECT_EQ(entry.second, DovResultOk);
        order.push_back(entry.first);
    }
    EXPECT_EQ(order, (std::vector<int>{-1, 1, 3, 4, 0, 2, 5}));
}

TEST_F(FileSystemTest, AFullTableFailsTheSubmissionAtOnce)
{
    HoldDeviceThread();
    std::vector<Ticket> tickets;
    tickets.reserve(DovRequestSlots + 1);
    uint8_t buffer[DovRequestSlots + 1];
    for (uint32_t i = 0; i <= DovRequestSlots; ++i)
    {
        tickets.push_back({&log, int(i)});
        fs->ReadAsync(&device, &device.fileToken, 0, buffer + i, 1, &LogCompletion, &tickets.back(), 0);
    }
    // The 65th found no room and completed on this thread, before any queued one.
    ASSERT_EQ(log.count.load(), 1);
    EXPECT_EQ(log.Entries()[0], std::make_pair(int(DovRequestSlots), DovResultFailed));

    device.OpenGate();
    ASSERT_TRUE(WaitFor([&] { return log.count == int(DovRequestSlots) + 2; }));
}

TEST_F(FileSystemTest, BadPathsFailAtOnceWithoutReachingTheDevice)
{
    const std::string longPath = "fake:/" + std::string(600, 'a');
    const std::string longOld = "fake:/" + std::string(300, 'a');
    const char* paths[] = {"nope:/file", "fake:", ":/file", "waytoolongname:/x", longPath.c_str()};
    Ticket ticket{&log, 0};
    for (const char* path : paths)
    {
        fs->OpenAsync(path, 1, &LogCompletion, &ticket, 0);
        ASSERT_EQ(log.count.load(), 1) << path;
        EXPECT_EQ(log.Entries()[0].second, DovResultFailed) << path;
        log.entries.clear();
        log.count = 0;
    }
    // A rename whose old path would not fit its part of the field.
    fs->RenameAsync(longOld.c_str(), "fake:/b", &LogCompletion, &ticket, 0);
    ASSERT_EQ(log.count.load(), 1);
    EXPECT_EQ(log.Entries()[0].second, DovResultFailed);

    ScriptedDevice unmounted;
    log.entries.clear();
    log.count = 0;
    fs->ReadAsync(&unmounted, nullptr, 0, holdBuffer, 1, &LogCompletion, &ticket, 0);
    fs->ReadAsync(nullptr, nullptr, 0, holdBuffer, 1, &LogCompletion, &ticket, 0);
    ASSERT_EQ(log.count.load(), 2);
    EXPECT_EQ(log.Entries()[1].second, DovResultFailed);
    EXPECT_EQ(device.EventCount(), 0u);
}

TEST_F(FileSystemTest, RelativePathsOpenTheSameFileAsTheirFullForm)
{
    DovFileOperation relative;
    relative.Open("file", 1, 0);
    dovtest::Await(relative);
    DovFileOperation full;
    full.Open("FAKE:/dir/file", 1, 0);
    dovtest::Await(full);
    EXPECT_EQ(relative.Result(), DovResultOk);
    EXPECT_EQ(full.Result(), DovResultOk);
    EXPECT_EQ(relative.File(), full.File());
    EXPECT_EQ(relative.Device(), &device);
    const auto events = device.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].path, "/dir/file");
    EXPECT_EQ(events[1].path, "/dir/file");
}

TEST_F(FileSystemTest, OperationTransfersAndReportsTheByteCount)
{
    DovFileOperation op;
    op.Open("fake:/file", 1, 0);
    dovtest::Await(op);
    ASSERT_EQ(op.Result(), DovResultOk);
    uint8_t buffer[100];
    op.Read(op.Device(), op.File(), 4000, buffer, sizeof buffer, 0);
    dovtest::Await(op);
    EXPECT_FALSE(op.IsBusy());
    EXPECT_EQ(op.Result(), DovResultOk);
    EXPECT_EQ(op.Value(), 96u); // the data ends at 4096
    EXPECT_EQ(buffer[0], dovtest::PatternByte(4000));

    // The file device answers "unsupported" for what it does not implement.
    op.PathQuery("fake:/file", 0);
    dovtest::Await(op);
    EXPECT_EQ(op.Result(), DovResultFailed);
}

TEST_F(FileSystemTest, RenameAndDeliverBothPaths)
{
    DovFileOperation op;
    op.Rename("fake:/old.bin", "new.bin", 0);
    dovtest::Await(op);
    EXPECT_EQ(op.Result(), DovResultOk);
    op.Delete("fake:/gone.bin", 0);
    dovtest::Await(op);
    const auto events = device.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].path, "/old.bin|/dir/new.bin");
    EXPECT_EQ(events[1].path, "/gone.bin");
}

TEST_F(FileSystemTest, LayeredDevicesRunOnTheRootDevicesThread)
{
    struct RecordingPrefix : DovPrefixDevice
    {
        std::atomic<int> starts{0};
        pthread_t thread{};
        int32_t OnThreadStart() override
        {
            thread = pthread_self();
            ++starts;
            return DovResultOk;
        }
    } layered;
    layered.SetPrefix("/dir");
    ASSERT_TRUE(fs->AddAlias(&layered, "data", "fake", nullptr));
    ASSERT_TRUE(WaitFor([&] { return layered.starts == 1; }));
    EXPECT_TRUE(pthread_equal(layered.thread, device.startThread));

    DovFileOperation op;
    op.Open("data:/file", 1, 0);
    dovtest::Await(op);
    ASSERT_EQ(op.Result(), DovResultOk);
    EXPECT_EQ(op.Device(), &layered);
    uint8_t b = 0;
    op.Read(op.Device(), op.File(), 7, &b, 1, 0);
    dovtest::Await(op);
    EXPECT_EQ(op.Result(), DovResultOk);
    EXPECT_EQ(b, dovtest::PatternByte(7));
    EXPECT_TRUE(pthread_equal(device.readThread, device.startThread));
    EXPECT_EQ(device.Events()[0].path, "/dir/file");

    // A prefix that makes the path too long fails the open instead of cutting it.
    layered.SetPrefix(std::string(250, 'p').c_str());
    op.Open(("data:/" + std::string(20, 'f')).c_str(), 1, 0);
    dovtest::Await(op);
    EXPECT_EQ(op.Result(), DovResultFailed);
}

// A file query reaches the device with both of its arguments and the file, and its answer comes
// back in the callback's low word.
TEST_F(FileSystemTest, AFileQueryCarriesBothArgumentsAndItsAnswer)
{
    struct QueryDevice : ScriptedDevice
    {
        std::atomic<uint32_t> a{0}, b{0};
        std::atomic<void*> file{nullptr};
        int32_t FileQueryWithAnswer(void* f, uint32_t x, uint32_t y, uint32_t* answer) override
        {
            a = x;
            b = y;
            file = f;
            *answer = x * 3u + y;
            return DovResultOk;
        }
    } queried;
    ASSERT_NE(fs->MountDevice(&queried, "query", nullptr), 0u);
    struct Seen
    {
        std::atomic<int> calls{0};
        std::atomic<int32_t> result{0};
        std::atomic<uint32_t> low{0}, high{1};
    } seen;
    auto done = [](int32_t result, DovDevice*, void*, uint32_t low, uint32_t high, void* userData)
    {
        auto* s = static_cast<Seen*>(userData);
        s->result = result;
        s->low = low;
        s->high = high;
        ++s->calls;
    };
    fs->FileQueryWithAnswerAsync(&queried, &queried.fileToken, 0x1234567u, 0x89ABCDEu, done, &seen, 0);
    ASSERT_TRUE(WaitFor([&] { return seen.calls == 1; }));
    EXPECT_EQ(queried.a.load(), 0x1234567u);
    EXPECT_EQ(queried.b.load(), 0x89ABCDEu);
    EXPECT_EQ(queried.file.load(), static_cast<void*>(&queried.fileToken));
    EXPECT_EQ(seen.result.load(), DovResultOk);
    EXPECT_EQ(seen.low.load(), 0x1234567u * 3u + 0x89ABCDEu);
    EXPECT_EQ(seen.high.load(), 0u);
    fs->Shutdown();
}

// A read a callback starts, and what it saw.
struct ChainedRead
{
    DovFileSystem* fs = nullptr;
    ScriptedDevice* device = nullptr;
    CompletionLog* log = nullptr;
    Ticket second{nullptr, 2};
    uint8_t buffer[4] = {};
    std::vector<int> order;
};
void ReadAgain(int32_t result, DovDevice*, void*, uint32_t, uint32_t, void* userData)
{
    auto* c = static_cast<ChainedRead*>(userData);
    c->order.push_back(result == DovResultOk ? 1 : -1);
    c->fs->ReadAsync(c->device, &c->device->fileToken, 3000, c->buffer, sizeof c->buffer, &LogCompletion,
                     &c->second, 0);
    c->order.push_back(c->log->count.load());
}

// What the inline idle hook saw: the completions logged by each of its calls.
struct IdleCalls
{
    CompletionLog* log = nullptr;
    std::vector<int> completedAt;
};
void NoteIdle(void* context)
{
    auto* calls = static_cast<IdleCalls*>(context);
    calls->completedAt.push_back(calls->log->count.load());
}

// Inline, each path or file request is followed by the idle hook, once its callback has run; a
// request a callback submits has its own call first. Off, or with the hook taken away, none.
TEST_F(FileSystemTest, EachInlineRequestIsFollowedByTheIdleHookAfterItsCallback)
{
    IdleCalls calls;
    calls.log = &log;
    fs->SetInlineIdle(&NoteIdle, &calls);
    Ticket queued{&log, 0};
    uint8_t before[2] = {};
    fs->ReadAsync(&device, &device.fileToken, 10, before, sizeof before, &LogCompletion, &queued, 0);
    ASSERT_TRUE(WaitFor([&] { return log.count == 1; }));
    EXPECT_TRUE(calls.completedAt.empty()) << "a request on the device's thread";

    fs->SetRunInline(true);
    Ticket open{&log, 1};
    fs->OpenAsync("fake:/file", 1, &LogCompletion, &open, 0);
    EXPECT_EQ(calls.completedAt, (std::vector<int>{2}));
    ChainedRead chain;
    chain.fs = fs.get();
    chain.device = &device;
    chain.log = &log;
    chain.second = Ticket{&log, 3};
    uint8_t first[8] = {};
    fs->ReadAsync(&device, &device.fileToken, 100, first, sizeof first, &ReadAgain, &chain, 0);
    // The callback's own read (logged third) and its call, then the outer read's call.
    EXPECT_EQ(calls.completedAt, (std::vector<int>{2, 3, 3}));

    fs->SetInlineIdle(nullptr, nullptr);
    Ticket last{&log, 4};
    fs->ReadAsync(&device, &device.fileToken, 10, before, sizeof before, &LogCompletion, &last, 0);
    EXPECT_EQ(log.count.load(), 4);
    EXPECT_EQ(calls.completedAt.size(), 3u);
    fs->SetRunInline(false);
}

// Served inline, a request is done, callback and all, before its submission returns, on the
// submitting thread; the read a callback submits is done before that callback returns. Off
// again, requests go to the device's thread.
TEST_F(FileSystemTest, InlineRequestsAreDoneOnTheSubmittingThreadBeforeTheCallReturns)
{
    fs->SetRunInline(true);
    EXPECT_TRUE(fs->GetRunInline());
    Ticket open{&log, 0};
    fs->OpenAsync("fake:/file", 1, &LogCompletion, &open, 0);
    ASSERT_EQ(log.count.load(), 1);
    EXPECT_EQ(log.Entries()[0], std::make_pair(0, DovResultOk));

    ChainedRead chain;
    chain.fs = fs.get();
    chain.device = &device;
    chain.log = &log;
    chain.second.log = &log;
    uint8_t first[8] = {};
    fs->ReadAsync(&device, &device.fileToken, 100, first, sizeof first, &ReadAgain, &chain, 0);
    // The callback ran (1), and the read it started had completed before it went on (count 2).
    EXPECT_EQ(chain.order, (std::vector<int>{1, 2}));
    ASSERT_EQ(log.count.load(), 2);
    EXPECT_EQ(log.Entries()[1], std::make_pair(2, DovResultOk));
    EXPECT_EQ(first[0], dovtest::PatternByte(100));
    EXPECT_EQ(first[7], dovtest::PatternByte(107));
    EXPECT_EQ(chain.buffer[3], dovtest::PatternByte(3003));
    EXPECT_TRUE(pthread_equal(device.readThread, pthread_self()));

    // Off: the next read is done on the device's thread.
    fs->SetRunInline(false);
    EXPECT_FALSE(fs->GetRunInline());
    Ticket queued{&log, 3};
    uint8_t later[2] = {};
    fs->ReadAsync(&device, &device.fileToken, 10, later, sizeof later, &LogCompletion, &queued, 0);
    ASSERT_TRUE(WaitFor([&] { return log.count == 3; }));
    EXPECT_EQ(later[1], dovtest::PatternByte(11));
    EXPECT_FALSE(pthread_equal(device.readThread, pthread_self()));
}

TEST_F(FileSystemTest, ShutdownRefusesQueuedAndLaterRequests)
{
    HoldDeviceThread();
    std::vector<Ticket> tickets = {{&log, 0}, {&log, 1}, {&log, 2}};
    for (Ticket& ticket : tickets)
        fs->ReadAsync(&device, &device.fileToken, 0, holdBuffer, 1, &LogCompletion, &ticket, 0);

    std::thread closer([&] { fs->Shutdown(); });
    ASSERT_TRUE(WaitFor([&] { return fs->IsClosing(); }));
    device.OpenGate();
    closer.join();

    // The held read finished; the three queued behind the stop were refused.
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], std::make_pair(-1, DovResultOk));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(entries[i].second, DovResultClosing);
    EXPECT_EQ(device.threadEnds.load(), 1);

    // After shutdown an open completes at once with -3 on the calling thread.
    Ticket late{&log, 9};
    fs->OpenAsync("fake:/file", 1, &LogCompletion, &late, 0);
    ASSERT_EQ(log.count.load(), 5);
    EXPECT_EQ(log.Entries()[4], std::make_pair(9, DovResultClosing));
    EXPECT_EQ(device.EventCount(), 1u);
}

TEST_F(FileSystemTest, ShutdownStopsAThreadWhoseTableIsFull)
{
    HoldDeviceThread();
    std::vector<Ticket> tickets;
    tickets.reserve(DovRequestSlots);
    for (uint32_t i = 0; i < DovRequestSlots; ++i)
    {
        tickets.push_back({&log, int(i)});
        fs->ReadAsync(&device, &device.fileToken, 0, holdBuffer, 1, &LogCompletion, &tickets.back(), 0);
    }
    std::thread closer([&] { fs->Shutdown(); });
    ASSERT_TRUE(WaitFor([&] { return fs->IsClosing(); }));
    device.OpenGate();
    closer.join();
    EXPECT_EQ(log.count.load(), int(DovRequestSlots) + 1);
    EXPECT_EQ(device.EventCount(), 1u); // only the held read ran
}

TEST(DovFileOperationTest, FailsAtOnceWithoutAFileSystem)
{
    ASSERT_EQ(DovFileSystem::Instance(), nullptr);
    DovFileOperation op;
    op.Open("p_hdd:/x", 1, 0);
    EXPECT_TRUE(op.IsDone());
    dovtest::Await(op);
    EXPECT_EQ(op.Result(), DovResultFailed);
}
} // namespace
