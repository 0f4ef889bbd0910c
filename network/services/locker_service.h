#pragma once
// The content locker of the online services: the player's pictures are listed, created,
// confirmed after their upload, changed and deleted there (kinds 59 to 63), and a petition is
// filed against another player's content (kind 64). The requests go to the Locker and content
// petition components of the hub's first local user; their answers come inside the hub's update.
#include <cstdint>

#include "core/text/fixed_string.h"
#include "network/services/kind_list_service.h"

struct LockerListRequest;
struct LockerCreateRequest;
struct LockerConfirmRequest;
struct LockerUpdateRequest;
struct LockerDeleteRequest;
struct LockerPetitionRequest;

namespace Fenra
{
class ComponentManager;
class LockerComponent;
namespace Locker
{
class ContentInfo;
class CreateContentInfoResponse;
class ConfirmationResponse;
class UpdateContentInfoResponse;
class ListContentResponse;
} // namespace Locker
namespace GpsContentController
{
class FilePetitionResponse;
}
} // namespace Fenra

class LockerService final : public KindListService
{
public:
    static constexpr uint32_t kTimeoutMs = 10000;
    static constexpr uint32_t kJobSlots = 5;
    // The operation state of an upload.
    static constexpr uint32_t kIdle = 0;
    static constexpr uint32_t kCreating = 1;
    static constexpr uint32_t kCreated = 2;
    static constexpr uint32_t kConfirming = 3;
    // The locker's refusal of a creation (too many records), reported as its own code.
    static constexpr uint32_t kCreateRefusedError = 0xA0014u;
    static constexpr uint32_t kCreateRefusedCode = 50;
    static constexpr uint32_t kPetitionFirstTextCapacity = 48;
    static constexpr uint32_t kPetitionSecondTextCapacity = 24;

    struct Job
    {
        uint32_t jobId;
        uint32_t requestId;
        // The caller's content, preview and thumbnail addresses of a list, create or confirm;
        // each request in flight keeps its own.
        FixedString* buffers[3];
    };

    LockerService();
    void HandleRequest(const void* message, uint32_t size) override;
    // A cancelled list, create or confirm keeps running, but its answer no longer reaches the
    // caller's buffers.
    void Cancel(uint32_t requestId) override;
    // Stores the hub, makes the content record kept between a create and its confirmation, and
    // gives every local user the locker and content-petition components.
    void OnHubCreated(Fenra::FenraHub* hub, IAllocator* allocator, void* connectionAdapter) override;
    // The jobs in flight are cancelled (their requests end) and the content record goes.
    void OnHubDestroyed(Fenra::FenraHub* hub, IAllocator* allocator) override;
    // The session's shutdown step: cancels the jobs in flight through the hub's scheduler.
    bool Shutdown();
    void Release();

    // The components' answers.
    void OnListed(Fenra::Locker::ListContentResponse* response, uint32_t error, uint32_t jobId);
    void OnCreated(Fenra::Locker::CreateContentInfoResponse* response, uint32_t error, uint32_t jobId);
    void OnConfirmed(Fenra::Locker::ConfirmationResponse* response, uint32_t error, uint32_t jobId);
    void OnUpdated(Fenra::Locker::UpdateContentInfoResponse* response, uint32_t error, uint32_t jobId);
    void OnDeleted(uint32_t error, uint32_t jobId);
    void OnPetitionListed(Fenra::Locker::ListContentResponse* response, uint32_t error, uint32_t jobId);
    void OnPetitioned(Fenra::GpsContentController::FilePetitionResponse* response, uint32_t error, uint32_t jobId);

    uint32_t GetOperationState() const { return m_operation; }
    uint32_t GetJobCount() const { return m_jobCount; }
    const Job& GetJob(uint32_t index) const { return m_jobs[index < kJobSlots ? index : 0]; }
    // For tests: the components of this manager stand for the first local user's.
    void UseComponentManager(Fenra::ComponentManager* manager) { m_components = manager; }

private:
    Fenra::ComponentManager* Components() const;
    int64_t LocalUserId() const;
    // Records the sent job; false (nothing recorded) for a job that could not be made.
    bool Record(uint32_t jobId, uint32_t requestId);
    // The request id of a recorded job, which leaves the table; false when it is not there.
    bool Take(uint32_t jobId, uint32_t& requestId);
    // The same, with the buffers the job's request named.
    bool Take(uint32_t jobId, Job& taken);
    void CancelJobs();
    void Refuse(uint32_t requestId, uint32_t code, const char* text);
    void KeepBuffers(uint32_t jobId, FixedString* const (&buffers)[3]);
    const char* ErrorText(uint32_t error) const;

    // Records the job, or ends the request with 1 when none could be made; whether it was recorded.
    bool Sent(uint32_t jobId, uint32_t requestId);
    void SendList(const LockerListRequest& m, uint32_t requestId, Fenra::LockerComponent& locker);
    void SendCreate(const LockerCreateRequest& m, uint32_t requestId, Fenra::LockerComponent& locker);
    void SendConfirm(const LockerConfirmRequest& m, uint32_t requestId, Fenra::LockerComponent& locker);
    void SendUpdate(const LockerUpdateRequest& m, uint32_t requestId, Fenra::LockerComponent& locker);
    void SendDelete(const LockerDeleteRequest& m, uint32_t requestId, Fenra::LockerComponent& locker);
    void SendPetitionListing(const LockerPetitionRequest& m, uint32_t requestId, Fenra::LockerComponent& locker);

    Fenra::FenraHub* m_hub = nullptr;
    Fenra::ComponentManager* m_components = nullptr;
    Fenra::Locker::ContentInfo* m_content = nullptr;
    Job m_jobs[kJobSlots] = {};
    uint32_t m_jobCount = 0;
    uint32_t m_operation = kIdle;
    // The petition being filed.
    uint32_t m_petitionContentId = 0;
    int64_t m_petitionOwner = 0;
    FixedStringN<kPetitionFirstTextCapacity> m_petitionFirstText;
    FixedStringN<kPetitionSecondTextCapacity> m_petitionSecondText;
};
