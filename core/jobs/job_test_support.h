/*
 * Lets a test watch and disturb the memory requests of the job code. One class serves requests
 * from the C heap while logging them and counting live blocks; the other puts an allocator in
 * place for a scope and restores the previous one at its end.
 */
#pragma once
// Helpers shared by the job manager's tests.
#include "core/jobs/job_manager.h"
#include "core/memory/allocator.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace jobs_test
{
// A C-heap allocator that records every request and can refuse the n-th one.
class RecordingAllocator : public IAllocator
{
public:
    struct Request
    {
        std::string tag;
        uint32_t size;
        uint32_t alignment;
    };

    void* Allocate(uint32_t size, const char* tag, uint32_t, uint32_t alignment, uint32_t) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Logged before the refusal check, so a refused request is counted too and its index is
        // simply the log size minus one.
        m_requests.push_back({tag ? tag : "", size, alignment});
        if (m_failAt >= 0 && int64_t(m_requests.size()) - 1 == m_failAt)
            return nullptr;
        // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at alignment
        // 64 become 128. The log keeps the size as asked.
        const uint32_t a = alignment < 16 ? 16 : alignment;
        void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
        if (p)
            ++m_outstanding;
        return p;
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override
    {
        return Allocate(size, tag, flags, 16, 0);
    }
    void Free(void* pointer, uint32_t) override
    {
        if (pointer == nullptr)
            return;
        std::lock_guard<std::mutex> hold(m_lock);
        --m_outstanding;
        std::free(pointer);
    }

    // Zero-based over the allocator's whole life, and one request only: with 2, the third is
    // refused and the fourth is served again. A negative index refuses none.
    void FailAt(int64_t index) { m_failAt = index; }
    int64_t Outstanding()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_outstanding;
    }
    std::vector<Request> Requests()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_requests;
    }
    size_t RequestCount()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_requests.size();
    }
    // A size of 0 matches any size. It searches the copy from Requests and must not hold m_lock
    // itself, since that mutex is not recursive.
    bool Has(const char* tag, uint32_t size, uint32_t alignment)
    {
        for (const Request& r : Requests())
            if (r.tag == tag && (size == 0 || r.size == size) && r.alignment == alignment)
                return true;
        return false;
    }

private:
    std::mutex m_lock;
    std::vector<Request> m_requests;
    int64_t m_failAt = -1;
    int64_t m_outstanding = 0;
};

// Installs the allocator as the job allocator for a test's lifetime.
class ScopedJobAllocator
{
public:
    explicit ScopedJobAllocator(IAllocator* allocator) : m_previous(SetJobAllocator(allocator)) {}
    ~ScopedJobAllocator() { SetJobAllocator(m_previous); }

private:
    IAllocator* m_previous;
};
} // namespace jobs_test
