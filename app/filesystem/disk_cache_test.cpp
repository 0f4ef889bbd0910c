/*
 * Tests the disk cache against files held in memory, then the lock-free queue by itself. The
 * fixture starts a cache whose worker thread calls FakeFiles, while the test thread registers,
 * writes and finishes copies and then polls the cache's records until the worker has caught up.
 * Failures are set up through fields of FakeFiles before the copies are queued, and results are
 * read back from its map once the worker has settled.
 */
#include "app/filesystem/disk_cache.h"
#include "app/filesystem/file_system_test_support.h"

#include "core/memory/allocator.h"
#include "core/text/crc.h"
#include "core/text/md5.h"
#include "core/threads/semaphore.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Files in memory; Create can be held at a gate, and writes can be made to fail.
class FakeFiles final : public DiskCacheFiles
{
public:
    // The handle holds only the path, so each read or write looks the content up again in the map.
    // Close frees it.
    struct File
    {
        std::string path;
    };
    void* Create(const char* path) override
    {
        // The wait comes before the mutex is taken. Otherwise a held Create would block every
        // other call that needs the lock, including those from the test thread.
        if (holdCreates)
            SemaphoreWait(gate);
        std::lock_guard<std::mutex> hold(lock);
        if (failCreate == path)
            return nullptr;
        files[path] = "";
        ++open;
        return new File{path};
    }
    void* OpenRead(const char* path) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!files.count(path))
            return nullptr;
        ++open;
        return new File{path};
    }
    bool Write(void* file, uint64_t position, const void* data, uint32_t size) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (failWrite == static_cast<File*>(file)->path)
            return false;
        // The string grows before the copy, and a gap left by writes arriving out of order is
        // filled with zeros. A write at 64 of 64 bytes into an empty file gives 128 bytes, the
        // first 64 of them zero.
        std::string& s = files[static_cast<File*>(file)->path];
        if (s.size() < position + size)
            s.resize(position + size);
        std::memcpy(&s[position], data, size);
        return true;
    }
    uint32_t Read(void* file, uint64_t position, void* data, uint32_t size) override
    {
        std::lock_guard<std::mutex> hold(lock);
        const std::string& s = files[static_cast<File*>(file)->path];
        // This check also keeps the subtraction below from wrapping when the position lies past
        // the end.
        if (position >= s.size())
            return 0;
        const uint32_t n = uint32_t(std::min<uint64_t>(size, s.size() - position));
        std::memcpy(data, s.data() + position, n);
        return n;
    }
    void Close(void* file) override
    {
        // The counter is atomic, so it needs no lock here and tests can read it while the worker
        // runs.
        --open;
        delete static_cast<File*>(file);
    }
    bool Delete(const char* path) override
    {
        std::lock_guard<std::mutex> hold(lock);
        return files.erase(path) > 0;
    }
    bool EmptyFolder(const char* path) override
    {
        std::lock_guard<std::mutex> hold(lock);
        emptied.push_back(path);
        // The added slash limits the match to paths inside the folder, so emptying
        // "p_hdd:/scan/DISC" would leave "p_hdd:/scan/DISC2/x" alone. Taking the iterator from
        // erase keeps the loop valid after a removal.
        for (auto it = files.begin(); it != files.end();)
            it = it->first.rfind(std::string(path) + "/", 0) == 0 ? files.erase(it) : std::next(it);
        return folderExists;
    }
    bool CreateFolder(const char* path) override
    {
        std::lock_guard<std::mutex> hold(lock);
        created.push_back(path);
        return true;
    }
    bool Has(const std::string& path)
    {
        std::lock_guard<std::mutex> hold(lock);
        return files.count(path) > 0;
    }

    std::mutex lock;
    std::map<std::string, std::string> files;
    std::vector<std::string> emptied;
    std::vector<std::string> created;
    bool folderExists = true;
    std::atomic<bool> holdCreates{false};
    std::string failCreate;
    std::string failWrite;
    Semaphore gate;
    std::atomic<int32_t> open{0}; // files created or opened and not closed yet
};

std::string DigestText(const std::string& content)
{
    return dovtest::DigestText(content.data(), content.size());
}

class DiskCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The gate starts at zero so that a held Create really waits until a test posts it.
        SemaphoreInit(files.gate, 0);
        DiskCacheConfig config;
        config.scanRoot = "p_hdd:/scan/";
        config.copyRoot = "p_hdd:/copy/";
        config.maxEntries = 8;
        config.bufferSize = 64;
        config.allocator = &allocator;
        cache = new DiskCache(config, &files);
        ASSERT_TRUE(cache->Start());
    }
    // Tests that delete the cache themselves set the pointer to null, which makes this delete do
    // nothing. The cache goes before the files and allocator it uses, since those are members
    // destroyed after TearDown.
    void TearDown() override { delete cache; }

    // Waits until the thread has served everything queued so far.
    void Settle(uint32_t hash, bool present)
    {
        const uint32_t deadline = platform::TickMs() + 10000;
        // The signed difference keeps the ten-second limit correct even when the millisecond
        // counter wraps between the start and the deadline.
        while (int32_t(platform::TickMs() - deadline) < 0)
        {
            const std::optional<DiskCache::Record> r = cache->FindRecord(hash);
            // With present false, only the absence of the record ends the wait. A record that
            // exists but is not yet present keeps the loop going in both cases.
            if (present ? (r && r->present) : !r)
                return;
            platform::SleepMs(1);
        }
        ADD_FAILURE() << "the cache thread did not get there";
    }
    // Sends the content in pieces of 64 bytes, the configured buffer size, and marks the last one.
    // For 300 bytes the pieces start at 0, 64, 128, 192 and 256; the last has 44 bytes and is
    // final because 256 + 64 >= 300. A failed assertion here leaves only this helper, not the
    // calling test.
    void Copy(const char* name, const std::string& content, const char* digest, bool abandon = false)
    {
        uint32_t entry = 0;
        ASSERT_TRUE(cache->Register(name, &entry, uint32_t(content.size()), true, false, digest));
        for (size_t at = 0; at < content.size(); at += 64)
        {
            const std::string piece = content.substr(at, 64);
            // Write refuses when no buffer is free, so the piece is retried until the worker
            // returns one.
            while (!cache->Write(entry, uint32_t(at), piece.data(), uint32_t(piece.size()),
                                 at + 64 >= content.size()))
                platform::SleepMs(1);
        }
        ASSERT_TRUE(cache->Finish(entry, abandon));
    }

    dovtest::MallocAllocator allocator;
    FakeFiles files;
    DiskCache* cache = nullptr;
};

TEST_F(DiskCacheTest, ACompleteCopyIsFoundAndCheckedAgainstItsDigest)
{
    const std::string content(300, 'k');
    Copy("data/track.bin", content, DigestText(content).c_str());
    const uint32_t hash = DiskCache::NameHash("data/track.bin", false);
    Settle(hash, true);
    char expectedPath[64];
    std::snprintf(expectedPath, sizeof(expectedPath), "p_hdd:/copy/DISC/%08X", hash);
    EXPECT_EQ(files.files[expectedPath], content);
    // The two roots differ in this fixture, so this shows that the folder under scanRoot is
    // emptied while copies are placed under copyRoot.
    EXPECT_EQ(files.emptied, (std::vector<std::string>{"p_hdd:/scan/DISC"}));

    EXPECT_STREQ(ThreadGetName(cache->WorkerThread()), "DiskCacheThread");
    EXPECT_EQ(ThreadGetPriority(cache->WorkerThread()), 450);

    char path[64];
    ASSERT_TRUE(cache->Lookup("data/track.bin", path, sizeof(path), nullptr, false));
    EXPECT_STREQ(path, expectedPath);
    EXPECT_TRUE(cache->Lookup("data/track.bin", path, sizeof(path), DigestText(content).c_str(), false));
    EXPECT_FALSE(cache->Lookup("data/other.bin", path, sizeof(path), nullptr, false));
    // The path needs 26 bytes with its terminator: 17 for "p_hdd:/copy/DISC/", 8 hex digits and
    // the null.
    char small[8];
    EXPECT_FALSE(cache->Lookup("data/track.bin", small, sizeof(small), nullptr, false));

    // The copy changed on disk: it no longer matches, and it goes.
    files.files[expectedPath][0] = 'X';
    // No digest is passed and the size has not changed, so the cache must compare the content with
    // a digest it kept itself.
    EXPECT_FALSE(cache->Lookup("data/track.bin", path, sizeof(path), nullptr, false));
    EXPECT_FALSE(files.Has(expectedPath));
    EXPECT_FALSE(cache->FindRecord(hash).has_value());
}

TEST(DiskCacheNames, ADeltaNameHoldsAt299CharactersWithItsSuffix)
{
    // The delta name is hashed as "%s.delta" in a 300-byte buffer.
    const std::string fits(293, 'n'); // 293 + ".delta" = 299 characters
    EXPECT_EQ(DiskCache::NameHash(fits.c_str(), true), PathCrc32((fits + ".delta").c_str()));
    EXPECT_EQ(DiskCache::NameHash((fits + "n").c_str(), true), 0xFFFFFFFFu)
        << "one more character must not be hashed as a cut name";
    // The same 294 characters can be hashed when no suffix is added, so the limit applies to the
    // composed name.
    EXPECT_EQ(DiskCache::NameHash((fits + "n").c_str(), false), PathCrc32((fits + "n").c_str()));
    EXPECT_EQ(DiskCache::NameHash(nullptr, false), 0xFFFFFFFFu) << "the index's empty key";
}

TEST_F(DiskCacheTest, AnotherDigestMakesTheCopyStale)
{
    const std::string content(100, 'q');
    Copy("a.bin", content, DigestText(content).c_str());
    const uint32_t hash = DiskCache::NameHash("a.bin", false);
    Settle(hash, true);
    char path[64];
    // The file is intact here. The caller's different digest alone makes the cache drop both the
    // record and the file.
    EXPECT_FALSE(cache->Lookup("a.bin", path, sizeof(path), DigestText("other").c_str(), false));
    EXPECT_FALSE(cache->FindRecord(hash).has_value());
    EXPECT_TRUE(files.files.empty());
}

TEST_F(DiskCacheTest, AbandonedAndFailedCopiesAreDeletedAndForgotten)
{
    auto pathOf = [](const char* name)
    {
        char path[64];
        std::snprintf(path, sizeof(path), "p_hdd:/copy/DISC/%08X", DiskCache::NameHash(name, false));
        return std::string(path);
    };
    // Both paths are set before anything is queued, because the worker may create a file as soon
    // as its copy is registered.
    files.failWrite = pathOf("broken.bin");
    files.failCreate = pathOf("nocreate.bin");
    Copy("gone.bin", std::string(100, 'a'), nullptr, true);
    // The calls in Copy still succeed for this name and the next. Create and write errors happen
    // on the worker, so they show only in the missing record and file.
    Copy("broken.bin", std::string(100, 'b'), nullptr);
    Copy("nocreate.bin", std::string(10, 'c'), nullptr);
    // Commands are served in order: once a good copy after them is there, so are they.
    Copy("good.bin", std::string(10, 'g'), nullptr);
    Settle(DiskCache::NameHash("good.bin", false), true);
    EXPECT_EQ(files.files.size(), 1u);
    EXPECT_TRUE(files.Has(pathOf("good.bin")));
    for (const char* name : {"gone.bin", "broken.bin", "nocreate.bin"})
        EXPECT_FALSE(cache->FindRecord(DiskCache::NameHash(name, false)).has_value()) << name;
}

TEST_F(DiskCacheTest, StoppingMidCopyClosesAndDeletesTheUnfinishedCopy)
{
    uint32_t entry = 0;
    ASSERT_TRUE(cache->Register("half.bin", &entry, 128, true, false, nullptr));
    const char data[64] = {};
    ASSERT_TRUE(cache->Write(entry, 0, data, sizeof data, false));
    const uint32_t deadline = platform::TickMs() + 10000;
    for (;;)
    {
        // The entry number from Register is used directly as the lookup hash. Waiting for
        // positionWritten to reach 64 ensures the file is open and half written, not merely
        // queued.
        const std::optional<DiskCache::Record> r = cache->FindRecord(entry);
        if (r && r->file != nullptr && r->positionWritten == sizeof data)
            break;
        ASSERT_LT(int32_t(platform::TickMs() - deadline), 0) << "the cache thread did not write";
        platform::SleepMs(1);
    }
    EXPECT_EQ(files.open.load(), 1);
    delete cache; // stops the thread with the copy open
    cache = nullptr;
    EXPECT_EQ(files.open.load(), 0);
    EXPECT_TRUE(files.files.empty());
}

TEST_F(DiskCacheTest, WritesFailWhenNoBufferIsFreeOrTheDataIsTooLarge)
{
    uint32_t entry = 0;
    // The hold must be set before Register. With the worker stuck in Create, no buffer is written
    // out and returned, so the pool can be drained exactly.
    files.holdCreates = true;
    ASSERT_TRUE(cache->Register("held.bin", &entry, 0, true, false, nullptr));
    char data[64] = {};
    // This refusal must not use up a buffer, or the count accepted below would be one short.
    EXPECT_FALSE(cache->Write(entry, 0, data, 65, false)); // larger than a buffer
    uint32_t accepted = 0;
    // The extra one in the bound lets a cache that accepts too many writes fail the check below
    // instead of looping on.
    while (accepted < DiskCache::BufferCount + 1 && cache->Write(entry, accepted * 64, data, 64, false))
        ++accepted;
    EXPECT_EQ(accepted, DiskCache::BufferCount);
    // The flag is cleared before the post, so the worker gets through whether it is already
    // waiting or has not yet reached Create, and later creates do not wait.
    files.holdCreates = false;
    SemaphorePost(files.gate, 1);
    ASSERT_TRUE(cache->Finish(entry, false));
    Settle(entry, true);
    EXPECT_EQ(files.files.begin()->second.size(), 64u * DiskCache::BufferCount);
}

// The index holds at most maxEntries names (8 here): further names are not cached, and a name
// forgotten makes room for the next. A full index once made the back-shift of a forget walk for
// ever at shutdown.
TEST_F(DiskCacheTest, TheIndexTakesAtMostItsEntriesAndAForgottenNameMakesRoom)
{
    const std::string content(100, 'c');
    const std::string digest = DigestText(content);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("data/file" + std::to_string(i) + ".bin");
    for (int i = 0; i < 8; ++i)
    {
        Copy(names[i].c_str(), content, digest.c_str());
        // Settling each copy makes sure these eight names fill the index before any further name
        // is registered.
        Settle(DiskCache::NameHash(names[i].c_str(), false), true);
    }
    for (int i = 8; i < 40; ++i)
    {
        uint32_t entry = 0;
        // Register and Finish report success even for names that find no room. That they were not
        // cached is seen only in the record checks at the end.
        ASSERT_TRUE(cache->Register(names[i].c_str(), &entry, 0, true, false, nullptr)) << i;
        ASSERT_TRUE(cache->Finish(entry, false)) << i;
    }
    // An abandoned copy of a cached name forgets it; the next name then takes its place. The
    // thread serves in order, so once it is there every name before it has been served.
    Copy(names[0].c_str(), content, digest.c_str(), true);
    Settle(DiskCache::NameHash(names[0].c_str(), false), false);
    Copy("data/late.bin", content, digest.c_str());
    Settle(DiskCache::NameHash("data/late.bin", false), true);
    for (int i = 1; i < 8; ++i)
        EXPECT_TRUE(cache->FindRecord(DiskCache::NameHash(names[i].c_str(), false)).has_value()) << i;
    for (int i = 8; i < 40; ++i)
        EXPECT_FALSE(cache->FindRecord(DiskCache::NameHash(names[i].c_str(), false)).has_value()) << i;
    EXPECT_EQ(files.open.load(), 0);
    delete cache; // the shutdown walks the index and ends
    cache = nullptr;
}

TEST_F(DiskCacheTest, DigestTextRoundTrips)
{
    uint64_t d[2] = {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};
    char text[33];
    DiskCache::FormatDigest(d, text);
    // Each 64-bit half is printed low word first, so 0x0123456789ABCDEF becomes 89ABCDEF followed
    // by 01234567.
    EXPECT_STREQ(text, "89ABCDEF0123456776543210FEDCBA98");
    uint64_t back[2];
    ASSERT_TRUE(DiskCache::ParseDigest(text, back));
    EXPECT_EQ(back[0], d[0]);
    EXPECT_EQ(back[1], d[1]);
    EXPECT_FALSE(DiskCache::ParseDigest("12", back));
    // This text has the right 32 characters, so it is the non-hex digits that must be refused.
    EXPECT_FALSE(DiskCache::ParseDigest("zz345678901234567890123456789012", back));
    EXPECT_NE(DiskCache::NameHash("a", true), DiskCache::NameHash("a", false));
}

TEST(DiskCacheQueue, PushPopAndCapacity)
{
    uint32_t items[3];
    LockFreeQueue q;
    EXPECT_FALSE(q.Init(items, 0));
    ASSERT_TRUE(q.Init(items, 3));
    uint32_t v = 0;
    EXPECT_FALSE(q.Pop(&v));
    for (uint32_t i = 1; i <= 3; ++i)
        EXPECT_TRUE(q.Push(i));
    // After three pushes the write index is back at 0, equal to the read index, just as in an
    // empty ring. Only the count tells full from empty.
    EXPECT_FALSE(q.Push(4));
    EXPECT_EQ(q.Count(), 3u);
    EXPECT_TRUE(q.Pop(&v));
    EXPECT_EQ(v, 1u);
    // The pop moved the read index to 1, so 4 goes into slot 0 and the next pops read slots 1, 2
    // and 0.
    EXPECT_TRUE(q.Push(4)); // wraps
    for (uint32_t want : {2u, 3u, 4u})
    {
        ASSERT_TRUE(q.Pop(&v));
        EXPECT_EQ(v, want);
    }

    // Two producers and a consumer: every item arrives once.
    uint32_t ring[16];
    LockFreeQueue shared;
    // Init must finish before the threads start, since it resets the control word without taking
    // the lock. With 16 slots for 2000 items, the producers have to wait for room whenever the
    // ring fills.
    shared.Init(ring, 16);
    std::vector<int> seen(2000, 0);
    std::thread a(
        [&]
        {
            for (uint32_t i = 0; i < 1000; ++i)
                shared.Push(i, true);
        });
    std::thread b(
        [&]
        {
            for (uint32_t i = 1000; i < 2000; ++i)
                shared.Push(i, true);
        });
    for (int n = 0; n < 2000; ++n)
    {
        uint32_t item = 0;
        // A lost item would leave this waiting Pop asleep for ever, while a duplicate would show
        // up in the counts below.
        shared.Pop(&item, true);
        ++seen[item];
    }
    a.join();
    b.join();
    for (int count : seen)
        ASSERT_EQ(count, 1);
}
} // namespace
