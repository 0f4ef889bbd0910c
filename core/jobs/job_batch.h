#pragma once
#include "core/jobs/bucket_list.h"
#include "core/jobs/job_manager.h"

#include <cstdint>

namespace Ot::Jobs
{
namespace Detail
{
struct BatchPasses;
}

// One job with what it waits for and the tokens it fires, added in one go by the job manager:
// every job of a group is made with a fence hold, then wired, then released, so none can start
// before the whole group is wired.
class JobBatch
{
public:
    struct Predecessor
    {
        JobBatch* batch;
        JobHandle handle;
        IWaitable* object;
        uint32_t mode;
    };

    JobBatch();
    explicit JobBatch(const char* name);
    ~JobBatch() = default;
    JobBatch(const JobBatch&) = delete;
    JobBatch& operator=(const JobBatch&) = delete;

    // Back to the declaration defaults, an empty handle and empty lists.
    void Reset();
    void SetUserData(void* data, uint32_t size)
    {
        arguments[1] = reinterpret_cast<uintptr_t>(data);
        arguments[2] = size;
    }
    void SetArguments(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3);
    void* GetUserData() const { return reinterpret_cast<void*>(arguments[1]); }
    uint32_t GetUserDataSize() const { return uint32_t(arguments[2]); }

    // Each is false when the entry could not be stored (no overflow memory).
    bool AddBatchDependency(JobBatch& predecessor, uint32_t mode = JobWaitComplete);
    bool AddDependency(const JobHandle& handle, uint32_t mode = JobWaitComplete);
    bool AddExternalDependency(IWaitable& object);
    // List 1 (JobWaitComplete) fires when the job completes, any other mode at its start.
    bool AddToken(const Token& token, uint32_t mode);

    void Wait(WaitCallback callback = nullptr, void* argument = nullptr, int32_t sleepMs = -1) const;
    void WaitBlocking() const;
    bool IsDone() const { return handle.IsDone(); }
    const JobHandle& GetHandle() const { return handle; }

    uint32_t PredecessorCount() const { return predecessors.Length(); }
    uint32_t SuccessorCount() const { return successors.Length(); }
    uint32_t TokenCount(uint32_t list) const { return tokens[list ? 1 : 0].Length(); }
    uint32_t OverflowNodeCount() const;

    uint8_t visited = 0;
    JobDeclaration declaration;
    uintptr_t arguments[4] = {};

private:
    friend class JobManager;
    friend struct Detail::BatchPasses;
    JobHandle handle;
    uint8_t hasPredecessors = 0;
    Detail::BucketList<Predecessor, 10> predecessors;
    Detail::BucketList<JobBatch*, 6> successors;
    Detail::BucketList<Token, 10> tokens[2];
    Token fence;
};

constexpr uint32_t JobBatchGraphMaximum = 1024;
} // namespace Ot::Jobs
