#pragma once
// The game reports of finished events and of the offline progress, and the rivalry service's
// best scores: kinds 56, 57 and 58 go out as game reports through the game reporting component,
// kind 65 as a best-score lookup through the rivalry component.
#include <cstdint>

#include "network/services/kind_list_service.h"

struct ProfileBestValues;
namespace Fenra::PRV
{
class BestScoresResponse;
} // namespace Fenra::PRV

class StatsService final : public KindListService
{
public:
    // The jobs in flight the service keeps; a request past them ends with 7.
    static constexpr uint32_t kJobSlots = 5;
    static constexpr uint32_t kReportTimeoutMs = 10000;
    static constexpr uint32_t kBestScoresTimeoutMs = 10000;
    static constexpr uint32_t kBestScoresKind = 65;

    struct Job
    {
        uint32_t jobId;
        uint32_t requestId;
    };

    StatsService();
    void HandleRequest(const void* message, uint32_t size) override;
    // A cancelled best-score lookup no longer writes into the caller's area; its answer only ends
    // the request.
    void Cancel(uint32_t requestId) override;
    // Keeps the hub, makes every local user's rivalry and game reporting components (each kept
    // when there) and gives the game reporting component an empty result handler.
    void OnHubCreated(Fenra::FenraHub* hub, IAllocator* allocator, void* connectionAdapter) override;
    void OnHubDestroyed(Fenra::FenraHub* hub, IAllocator* allocator) override;
    // The session's shutdown: every job in flight is cancelled (its request ends with 1) and the
    // table emptied.
    bool Shutdown();
    void Release();

    // The answers: an unknown job is ignored.
    void OnReportDone(uint32_t error, uint32_t jobId);
    void OnBestScores(Fenra::PRV::BestScoresResponse* response, uint32_t error, uint32_t jobId);

    uint32_t GetJobCount() const { return m_jobCount; }
    const Job& GetJob(uint32_t index) const { return m_jobs[index < kJobSlots ? index : 0]; }
    const ProfileBestValues* GetAnswerArea() const { return m_answer; }

private:
    void HandleReport(uint32_t kind, uint32_t requestId, const void* message, uint32_t size);
    void HandleBestScores(uint32_t requestId, const void* message, uint32_t size);
    void Refuse(uint32_t requestId, uint32_t code, const char* text);
    // The job in the table, or the request ended with 1 when none could be made.
    void Record(uint32_t jobId, uint32_t requestId);
    bool TakeJob(uint32_t jobId, uint32_t& requestId);
    void CancelJobs();

    Fenra::FenraHub* m_hub = nullptr;
    Job m_jobs[kJobSlots] = {};
    uint32_t m_jobCount = 0;
    // The caller's answer area of the best-score lookup in flight (null: none) and its request.
    ProfileBestValues* m_answer = nullptr;
    uint32_t m_answerRequestId = 0;
};
