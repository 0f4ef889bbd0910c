#pragma once
// Helpers shared by the file-system tests: a scratch folder on disk and a scripted device whose
// operations can be held at a gate, so tests decide when the device thread moves on.

#include "app/filesystem/disk_cache.h"
#include "app/filesystem/dov_device.h"
#include "app/filesystem/dov_file_operation.h"
#include "core/memory/allocator.h"
#include "core/text/md5.h"
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dovtest
{
// Waits for an operation as the game does, but gives up after five seconds, so a completion
// that never comes fails the test instead of hanging it.
inline void Await(DovFileOperation& op)
{
    for (int i = 0; i < 5000 && !op.IsDone(); ++i)
        platform::SleepMs(1);
    if (!op.IsDone())
    {
        ADD_FAILURE() << "the file operation did not complete within five seconds";
        return;
    }
    op.Wait();
}

// An allocator over the C library, for tests that need one the memory budget does not give.
class MallocAllocator final : public IAllocator
{
public:
    void* Allocate(uint32_t size, const char*, uint32_t, uint32_t alignment, uint32_t) override
    {
        void* p = nullptr;
        return ::posix_memalign(&p, alignment < 16 ? 16 : alignment, size ? size : 1) == 0 ? p : nullptr;
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override
    {
        return Allocate(size, tag, flags, 4, 0);
    }
    void Free(void* p, uint32_t) override { std::free(p); }
};

// The copy cache's digest text of some content, as a register command carries it.
inline std::string DigestText(const void* content, size_t size)
{
    uint8_t raw[16];
    Md5Digest(raw, 16, content, int(size));
    uint64_t d[2];
    std::memcpy(&d[0], raw, 8);
    std::memcpy(&d[1], raw + 8, 8);
    char text[33];
    DiskCache::FormatDigest(d, text);
    return text;
}

// A folder under /tmp removed with everything in it at the end of the test.
class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/dovfsXXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        m_path = made ? made : "";
    }
    ~TempFolder()
    {
        if (!m_path.empty())
            nftw(m_path.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    // "/tmp/dovfsAB12cd"
    const std::string& Path() const { return m_path; }
    // The file-system root for this folder: "p_hdd:/tmp/dovfsAB12cd/".
    std::string Root(const char* device = "p_hdd") const { return std::string(device) + ":" + m_path + "/"; }

    void MakeFolder(const std::string& relative) const { mkdir((m_path + "/" + relative).c_str(), 0755); }
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const
    {
        FILE* f = std::fopen((m_path + "/" + relative).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty())
        {
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }
    std::vector<uint8_t> ReadBack(const std::string& relative) const
    {
        std::vector<uint8_t> bytes;
        FILE* f = std::fopen((m_path + "/" + relative).c_str(), "rb");
        if (!f)
            return bytes;
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(uint8_t(c));
        std::fclose(f);
        return bytes;
    }
    bool Exists(const std::string& relative) const
    {
        struct stat st;
        return stat((m_path + "/" + relative).c_str(), &st) == 0;
    }

private:
    static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
    std::string m_path;
};

// Byte i of the test files.
inline uint8_t PatternByte(uint64_t i)
{
    return uint8_t((i * 7 + i / 251) % 251);
}
inline std::vector<uint8_t> Pattern(size_t size, uint64_t from = 0)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = PatternByte(from + i);
    return bytes;
}

// Polls until done() or a generous time-out; true when done.
inline bool WaitFor(const std::function<bool()>& done, uint32_t timeoutMs = 10000)
{
    const uint32_t start = platform::TickMs();
    while (!done())
    {
        if (int32_t(platform::TickMs() - start) > int32_t(timeoutMs))
            return false;
        platform::SleepMs(1);
    }
    return true;
}

// A device over bytes in memory that logs what it was asked to do. With the gate closed every
// Open, Read and Close waits for a permit.
class ScriptedDevice : public DovDevice
{
public:
    struct Event
    {
        char what; // 'o' open, 'r' read, 'c' close, 'n' rename, 'd' delete
        const void* file;
        uint64_t position;
        std::string path;
    };

    std::vector<uint8_t> data;
    uint64_t failReadAt = ~0ull;
    int fileToken = 0;
    int otherToken = 0;

    int32_t OnThreadStart() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++threadStarts;
        startThread = pthread_self();
        return DovResultOk;
    }
    int32_t OnThreadEnd() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++threadEnds;
        return DovResultOk;
    }
    int32_t Open(const char* path, uint32_t, void** file) override
    {
        Gate();
        Log({'o', nullptr, 0, path});
        if (std::strcmp(path, "/file") != 0 && std::strcmp(path, "/dir/file") != 0)
        {
            *file = nullptr;
            return DovResultFailed;
        }
        *file = &fileToken;
        return DovResultOk;
    }
    int32_t Close(void* file) override
    {
        Gate();
        Log({'c', file, 0, ""});
        return DovResultOk;
    }
    int32_t Seek(void*, uint64_t position, uint64_t* newPosition) override
    {
        m_position = position;
        *newPosition = position;
        return DovResultOk;
    }
    int32_t Read(void* file, void* buffer, uint32_t size, uint32_t* bytes) override
    {
        Gate();
        Log({'r', file, m_position, ""});
        readThread = pthread_self();
        if (m_position == failReadAt)
        {
            *bytes = 0;
            return DovResultFailed;
        }
        const uint64_t available = m_position < data.size() ? data.size() - m_position : 0;
        const uint32_t n = uint32_t(available < size ? available : size);
        if (n)
            std::memcpy(buffer, data.data() + m_position, n);
        m_position += n;
        *bytes = n;
        return DovResultOk;
    }
    int32_t Rename(const char* oldPath, const char* newPath) override
    {
        Log({'n', nullptr, 0, std::string(oldPath) + "|" + newPath});
        return DovResultOk;
    }
    int32_t Delete(const char* path) override
    {
        Log({'d', nullptr, 0, path});
        return DovResultOk;
    }

    // Closed: operations wait for permits. Open: they run freely.
    void CloseGate()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gated = true;
        m_permits = 0;
    }
    void OpenGate()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gated = false;
        m_cv.notify_all();
    }
    void Permit(int n)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_permits += n;
        m_cv.notify_all();
    }
    // Waits until an operation stands at the closed gate.
    bool WaitAtGate()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_waiting > 0; });
    }
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    size_t EventCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events.size();
    }
    std::vector<uint64_t> ReadPositions(const void* file)
    {
        std::vector<uint64_t> positions;
        for (const Event& e : Events())
        {
            if (e.what == 'r' && e.file == file)
                positions.push_back(e.position);
        }
        return positions;
    }

    // Bumped on the device's thread, polled by the test's.
    std::atomic<int> threadStarts{0};
    std::atomic<int> threadEnds{0};
    pthread_t startThread{};
    pthread_t readThread{};

private:
    void Gate()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waiting;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return !m_gated || m_permits > 0; });
        if (m_gated)
            --m_permits;
        --m_waiting;
    }
    void Log(Event e)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(e));
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
    bool m_gated = false;
    int m_permits = 0;
    int m_waiting = 0;
    uint64_t m_position = 0;
};
} // namespace dovtest
