#include "network/services/locker_service.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "network/network_request_pool.h"
#include "online/client/core/component_manager.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/usermanager/user_manager.h"
#include "online/components/locker/locker_component.h"
#include "online/components/petitions/gps_content_controller_component.h"

namespace
{
constexpr uint32_t kLockerKinds[] = {59, 60, 61, 62, 63, 64};
constexpr uint32_t kLockerNoResult = 0xFFFFFFFFu;
// Job ids compare without the timed-job bit.
constexpr uint32_t kLockerJobIdMask = ~(1u << 27);
// The error a cancelled job hears: the connection is gone.
constexpr uint32_t kLockerCancelledError = 0x800E0000u;
constexpr const char* kLockerNoHubText = "Fenra is not initialised";
constexpr const char* kLockerProfilePrefix = "PROFILEPIC";
constexpr size_t kLockerProfilePrefixLength = 10;
constexpr const char* kLockerPreview = "preview";
constexpr const char* kLockerThumbnail = "thumbnail";
constexpr const char* kLockerSavedOnClient = "savedOnClient";
constexpr const char* kLockerPetitionTimeZone = "GMT-8";

template <class T> bool ReadLockerMessage(const void* message, uint32_t size, T& out)
{
    if (message == nullptr || size < sizeof(T))
        return false;
    std::memcpy(&out, message, sizeof(T));
    return true;
}

bool AllThreeBuffers(FixedString* const (&buffers)[3])
{
    return buffers[0] != nullptr && buffers[1] != nullptr && buffers[2] != nullptr;
}

void WriteBuffer(FixedString* buffer, const char* text)
{
    if (buffer == nullptr)
        return;
    buffer->Truncate(0);
    buffer->Append(text);
}
} // namespace

LockerService::LockerService() : KindListService("Locker Service", kLockerKinds, uint32_t(std::size(kLockerKinds)))
{
}

Fenra::ComponentManager* LockerService::Components() const
{
    if (m_components != nullptr)
        return m_components;
    return m_hub != nullptr ? m_hub->getComponentManager(0) : nullptr;
}

int64_t LockerService::LocalUserId() const
{
    const Fenra::UserManager* users = m_hub != nullptr ? m_hub->getUserManager() : nullptr;
    const Fenra::User* user = users != nullptr ? users->getLocalUser(0) : nullptr;
    return user != nullptr ? int64_t(user->getId()) : 0;
}

const char* LockerService::ErrorText(uint32_t error) const
{
    return Fenra::errorName(Components(), error);
}

void LockerService::OnHubCreated(Fenra::FenraHub* hub, IAllocator*, void*)
{
    m_hub = hub;
    if (hub == nullptr)
        return;
    if (m_content == nullptr)
        m_content = new (Fenra::kDefaultMemoryGroup) Fenra::Locker::ContentInfo(Fenra::kDefaultMemoryGroup);
    Fenra::LockerComponent::createComponent(hub);
    Fenra::GpsContentControllerComponent::createComponent(hub);
}

void LockerService::OnHubDestroyed(Fenra::FenraHub*, IAllocator*)
{
    // The hub takes its jobs with it: the requests still waiting end now.
    CancelJobs();
    delete m_content;
    m_content = nullptr;
    m_hub = nullptr;
    m_operation = kIdle;
}

bool LockerService::Shutdown()
{
    CancelJobs();
    return true;
}

void LockerService::Release()
{
    m_jobCount = 0;
    m_operation = kIdle;
    pending.Reset();
}

void LockerService::CancelJobs()
{
    if (m_hub == nullptr)
    {
        m_jobCount = 0;
        return;
    }
    // A cancelled job's answer takes its entry out of the table; the request of a job that is
    // gone already, or that heard nothing, ends here.
    Job jobs[kJobSlots];
    const uint32_t count = m_jobCount;
    std::copy(m_jobs, m_jobs + count, jobs);
    for (uint32_t i = 0; i < count; ++i)
    {
        m_hub->getScheduler().cancelJob(jobs[i].jobId, kLockerCancelledError);
        uint32_t requestId = 0;
        if (Take(jobs[i].jobId, requestId))
            Refuse(requestId, MapError(kLockerCancelledError), ErrorText(kLockerCancelledError));
    }
}

bool LockerService::Record(uint32_t jobId, uint32_t requestId)
{
    if ((jobId & kLockerJobIdMask) == 0 || m_jobCount >= kJobSlots)
        return false;
    m_jobs[m_jobCount++] = Job{jobId, requestId, {}};
    return true;
}

bool LockerService::Take(uint32_t jobId, uint32_t& requestId)
{
    Job taken{};
    if (!Take(jobId, taken))
        return false;
    requestId = taken.requestId;
    return true;
}

bool LockerService::Take(uint32_t jobId, Job& taken)
{
    for (uint32_t i = 0; i < m_jobCount; ++i)
    {
        if ((m_jobs[i].jobId & kLockerJobIdMask) != (jobId & kLockerJobIdMask))
            continue;
        taken = m_jobs[i];
        for (uint32_t j = i + 1; j < m_jobCount; ++j)
            m_jobs[j - 1] = m_jobs[j];
        --m_jobCount;
        return true;
    }
    return false;
}

void LockerService::Refuse(uint32_t requestId, uint32_t code, const char* text)
{
    const uint32_t result[3] = {requestId, code, kLockerNoResult};
    pending.CompleteWithResult12(result, text);
}

void LockerService::KeepBuffers(uint32_t jobId, FixedString* const (&buffers)[3])
{
    for (uint32_t i = 0; i < m_jobCount; ++i)
        if (m_jobs[i].jobId == jobId)
            std::copy(buffers, buffers + 3, m_jobs[i].buffers);
}

void LockerService::Cancel(uint32_t requestId)
{
    // A create may name only some of the buffers; whichever it named are forgotten.
    for (uint32_t i = 0; i < m_jobCount; ++i)
        if (m_jobs[i].requestId == requestId)
            std::fill(m_jobs[i].buffers, m_jobs[i].buffers + 3, nullptr);
}

void LockerService::HandleRequest(const void* message, uint32_t size)
{
    const uint32_t kind = MessageKind(message, size);
    const uint32_t requestId = MessageRequestId(message, size);
    if (requestId == MessageRequestId(nullptr, 0) || !pending.Acquire(kind, requestId))
        return;
    if (m_hub == nullptr || Components() == nullptr)
    {
        Refuse(requestId, 1, kLockerNoHubText);
        return;
    }
    // Five jobs in flight at most: a sixth request is refused as a full table would be.
    if (m_jobCount >= kJobSlots)
    {
        Refuse(requestId, 7, "Too many locker requests in flight");
        return;
    }
    auto* locker = static_cast<Fenra::LockerComponent*>(Components()->getLockerComponent());
    // A record of the kind, its texts given: each is read once, into a copy of its own.
    LockerListRequest list{};
    LockerCreateRequest create{};
    LockerConfirmRequest confirm{};
    LockerUpdateRequest update{};
    LockerDeleteRequest erase{};
    LockerPetitionRequest petition{};
    if (locker == nullptr)
        Refuse(requestId, 1, nullptr);
    else if (kind == kLockerListRequest && ReadLockerMessage(message, size, list) && list.typeName != nullptr)
        SendList(list, requestId, *locker);
    else if (kind == kLockerCreateRequest && ReadLockerMessage(message, size, create) && create.typeName != nullptr)
        SendCreate(create, requestId, *locker);
    else if (kind == kLockerConfirmRequest && ReadLockerMessage(message, size, confirm) && m_content != nullptr)
        SendConfirm(confirm, requestId, *locker);
    else if (kind == kLockerUpdateRequest && ReadLockerMessage(message, size, update) && update.typeName != nullptr &&
             update.attributeName != nullptr && update.attributeValue != nullptr)
        SendUpdate(update, requestId, *locker);
    else if (kind == kLockerDeleteRequest && ReadLockerMessage(message, size, erase) && erase.typeName != nullptr)
        SendDelete(erase, requestId, *locker);
    else if (kind == kLockerPetitionRequest && ReadLockerMessage(message, size, petition))
        SendPetitionListing(petition, requestId, *locker);
    else
        Refuse(requestId, 1, nullptr);
}

bool LockerService::Sent(uint32_t jobId, uint32_t requestId)
{
    if (Record(jobId, requestId))
        return true;
    Refuse(requestId, 1, nullptr);
    return false;
}

void LockerService::SendList(const LockerListRequest& m, uint32_t requestId, Fenra::LockerComponent& locker)
{
    Fenra::Locker::ListContentRequest request(Fenra::kTemporaryMemoryGroup);
    request.setContentType(m.typeName);
    request.setUserId(LocalUserId());
    uint32_t jobId = 0;
    locker.listContent(&jobId, &request, Fenra::Locker::ListContentJob::Callback::bind<&LockerService::OnListed>(this),
                       0, kTimeoutMs);
    if (Sent(jobId, requestId) && AllThreeBuffers(m.urls))
        KeepBuffers(jobId, m.urls);
}

void LockerService::SendCreate(const LockerCreateRequest& m, uint32_t requestId, Fenra::LockerComponent& locker)
{
    m_operation = kCreating;
    Fenra::Locker::CreateContentInfoRequest request(Fenra::kTemporaryMemoryGroup);
    request.setContentType(m.typeName);
    request.setName("photo");
    request.setPermission(Fenra::Locker::PUBLIC);
    request.getSubContentInfos().pullBack()->set(kLockerThumbnail);
    request.getSubContentInfos().pullBack()->set(kLockerPreview);
    if (std::strncmp(m.typeName, kLockerProfilePrefix, kLockerProfilePrefixLength) == 0)
    {
        Fenra::Locker::Attribute* saved = request.getAttributes().pullBack();
        saved->setName(kLockerSavedOnClient);
        saved->setValue("1");
    }
    uint32_t jobId = 0;
    locker.createContent(&jobId, &request,
                         Fenra::Locker::CreateContentJob::Callback::bind<&LockerService::OnCreated>(this), 0,
                         kTimeoutMs);
    if (Sent(jobId, requestId))
        KeepBuffers(jobId, m.urls);
    else
        m_operation = kIdle;
}

void LockerService::SendConfirm(const LockerConfirmRequest& m, uint32_t requestId, Fenra::LockerComponent& locker)
{
    m_operation = kConfirming;
    Fenra::Locker::ConfirmationRequest request(Fenra::kTemporaryMemoryGroup);
    Fenra::Tdf::copyInto(request.getContentInfo(), *m_content);
    request.setUploadStatus(m.success != 0 ? Fenra::Locker::SUCCESS : Fenra::Locker::FAILURE);
    uint32_t jobId = 0;
    locker.confirmUpload(&jobId, &request,
                         Fenra::Locker::ConfirmUploadJob::Callback::bind<&LockerService::OnConfirmed>(this), 0,
                         kTimeoutMs);
    if (Sent(jobId, requestId))
        KeepBuffers(jobId, m.urls);
    else
        m_operation = kIdle;
}

void LockerService::SendUpdate(const LockerUpdateRequest& m, uint32_t requestId, Fenra::LockerComponent& locker)
{
    Fenra::Locker::UpdateContentInfoRequest request(Fenra::kTemporaryMemoryGroup);
    request.setContentId(int32_t(m.contentId));
    request.setContentType(m.typeName);
    Fenra::Locker::Attribute* attribute = request.getAttributes().pullBack();
    attribute->setName(m.attributeName);
    attribute->setValue(m.attributeValue);
    uint32_t jobId = 0;
    locker.updateContentInfo(&jobId, &request,
                             Fenra::Locker::UpdateContentInfoJob::Callback::bind<&LockerService::OnUpdated>(this), 0,
                             kTimeoutMs);
    Sent(jobId, requestId);
}

void LockerService::SendDelete(const LockerDeleteRequest& m, uint32_t requestId, Fenra::LockerComponent& locker)
{
    Fenra::Locker::DeleteContentRequest request(Fenra::kTemporaryMemoryGroup);
    request.setContentType(m.typeName);
    *request.getContentIds().pullBack() = int32_t(m.contentId);
    uint32_t jobId = 0;
    locker.deleteContent(&jobId, &request,
                         Fenra::Locker::DeleteContentJob::Callback::bind<&LockerService::OnDeleted>(this), 0,
                         kTimeoutMs);
    Sent(jobId, requestId);
}

void LockerService::SendPetitionListing(const LockerPetitionRequest& m, uint32_t requestId,
                                        Fenra::LockerComponent& locker)
{
    m_petitionContentId = m.contentId;
    m_petitionOwner = m.ownerId;
    m_petitionFirstText.Truncate(0);
    m_petitionFirstText.Append(m.firstText.GetText());
    m_petitionSecondText.Truncate(0);
    m_petitionSecondText.Append(m.secondText.GetText());
    Fenra::Locker::ListContentRequest request(Fenra::kTemporaryMemoryGroup);
    request.setContentType(m.typeName.GetText());
    request.setUserId(m.ownerId);
    uint32_t jobId = 0;
    locker.listContent(&jobId, &request,
                       Fenra::Locker::ListContentJob::Callback::bind<&LockerService::OnPetitionListed>(this), 0,
                       kTimeoutMs);
    Sent(jobId, requestId);
}

void LockerService::OnListed(Fenra::Locker::ListContentResponse* response, uint32_t error, uint32_t jobId)
{
    Job job{};
    if (!Take(jobId, job))
    {
        m_operation = kIdle;
        return;
    }
    const uint32_t requestId = job.requestId;
    uint32_t result[6] = {requestId, 1, kLockerNoResult, 0, 0, 0};
    if (error != 0 || response == nullptr)
    {
        result[2] = error;
        pending.CompleteWithResult24(result, ErrorText(error));
        return;
    }
    result[1] = 0;
    const Fenra::Locker::ContentInfoList& items = response->getContentInfo();
    result[3] = items.vectorSize();
    const Fenra::Locker::ContentInfo* first = items.vectorSize() != 0 ? items.at(0) : nullptr;
    if (first != nullptr)
    {
        result[4] = uint32_t(first->getContentId());
        const bool wroteBuffers = AllThreeBuffers(job.buffers);
        if (wroteBuffers)
        {
            const Fenra::Locker::SubContentInfo* preview = first->getSubContentInfos().find(kLockerPreview);
            const Fenra::Locker::SubContentInfo* thumbnail = first->getSubContentInfos().find(kLockerThumbnail);
            if (preview == nullptr || thumbnail == nullptr)
                result[3] = 0;
            else
            {
                // The addresses name the viewer: the low 32 bits of the local user's id.
                const int32_t viewer = int32_t(uint32_t(uint64_t(LocalUserId())));
                const char* addresses[3] = {first->getUrl().c_str(), preview->getUrl().c_str(),
                                            thumbnail->getUrl().c_str()};
                for (uint32_t i = 0; i < 3; ++i)
                {
                    WriteBuffer(job.buffers[i], addresses[i]);
                    job.buffers[i]->AppendFormat("&pers=%d", viewer);
                }
            }
        }
        const Fenra::Locker::AttributeList& attributes = first->getAttributes();
        for (uint32_t i = 0; i < attributes.vectorSize(); ++i)
            if (std::strcmp(attributes.at(i)->getName().c_str(), kLockerSavedOnClient) == 0 &&
                std::strcmp(attributes.at(i)->getValue().c_str(), "1") == 0)
                result[5] = 1;
    }
    pending.CompleteWithResult24(result, nullptr);
}

void LockerService::OnCreated(Fenra::Locker::CreateContentInfoResponse* response, uint32_t error, uint32_t jobId)
{
    Job job{};
    if (!Take(jobId, job))
    {
        m_operation = kIdle;
        return;
    }
    const uint32_t requestId = job.requestId;
    FixedString* const* buffers = job.buffers;
    if (error != 0 || response == nullptr)
    {
        m_operation = kIdle;
        Refuse(requestId, error == kCreateRefusedError ? kCreateRefusedCode : 1, ErrorText(error));
        return;
    }
    m_operation = kCreated;
    const Fenra::Locker::ContentInfo& made = response->getContentInfo();
    const Fenra::Locker::SubContentInfo* preview = made.getSubContentInfos().find(kLockerPreview);
    const Fenra::Locker::SubContentInfo* thumbnail = made.getSubContentInfos().find(kLockerThumbnail);
    const char* addresses[3] = {made.getUploadUrl().c_str(),
                                preview != nullptr ? preview->getUploadUrl().c_str() : "",
                                thumbnail != nullptr ? thumbnail->getUploadUrl().c_str() : ""};
    for (uint32_t i = 0; i < 3; ++i)
        if (buffers[i] != nullptr)
            buffers[i]->Append(addresses[i]);
    // Kept for the confirmation.
    if (m_content != nullptr)
        Fenra::Tdf::copyInto(*m_content, made);
    Refuse(requestId, 0, nullptr);
}

void LockerService::OnConfirmed(Fenra::Locker::ConfirmationResponse* response, uint32_t error, uint32_t jobId)
{
    m_operation = kIdle;
    Job job{};
    if (!Take(jobId, job))
        return;
    const uint32_t requestId = job.requestId;
    FixedString* const* buffers = job.buffers;
    if (error != 0 || response == nullptr)
    {
        const uint32_t result[5] = {requestId, 1, kLockerNoResult, 0, 0};
        pending.CompleteWithResult20(result, ErrorText(error));
        return;
    }
    const Fenra::Locker::ContentInfo& content = response->getContentInfo();
    const Fenra::Locker::SubContentInfo* preview = content.getSubContentInfos().find(kLockerPreview);
    const Fenra::Locker::SubContentInfo* thumbnail = content.getSubContentInfos().find(kLockerThumbnail);
    const bool complete = preview != nullptr && thumbnail != nullptr;
    const char* addresses[3] = {complete ? content.getUrl().c_str() : "",
                                complete ? preview->getUrl().c_str() : "",
                                complete ? thumbnail->getUrl().c_str() : ""};
    for (uint32_t i = 0; i < 3; ++i)
        WriteBuffer(buffers[i], addresses[i]);
    const uint32_t result[5] = {requestId, 0, kLockerNoResult, uint32_t(content.getContentId()), 1};
    pending.CompleteWithResult20(result, nullptr);
}

void LockerService::OnUpdated(Fenra::Locker::UpdateContentInfoResponse*, uint32_t error, uint32_t jobId)
{
    OnDeleted(error, jobId);
}

void LockerService::OnDeleted(uint32_t error, uint32_t jobId)
{
    uint32_t requestId = 0;
    if (!Take(jobId, requestId))
    {
        m_operation = kIdle;
        return;
    }
    Refuse(requestId, error == 0 ? 0 : 1, error == 0 ? nullptr : ErrorText(error));
}

void LockerService::OnPetitionListed(Fenra::Locker::ListContentResponse* response, uint32_t error, uint32_t jobId)
{
    uint32_t requestId = 0;
    if (!Take(jobId, requestId))
    {
        m_operation = kIdle;
        return;
    }
    if (error != 0 || response == nullptr)
    {
        Refuse(requestId, 1, ErrorText(error));
        return;
    }
    const Fenra::Locker::ContentInfo* found = nullptr;
    const Fenra::Locker::ContentInfoList& items = response->getContentInfo();
    for (uint32_t i = 0; i < items.vectorSize() && found == nullptr; ++i)
        if (uint32_t(items.at(i)->getContentId()) == m_petitionContentId)
            found = items.at(i);
    const Fenra::FenraObjectId* object = found != nullptr ? &found->getContentObjectId() : nullptr;
    auto* petitions = Components() != nullptr ? static_cast<Fenra::GpsContentControllerComponent*>(
                                                    Components()->getGpsContentControllerComponent())
                                              : nullptr;
    if (object == nullptr || (object->id == 0 && object->type.componentId == 0 && object->type.typeId == 0))
    {
        // Nothing of that owner to complain about.
        Refuse(requestId, 0, nullptr);
        return;
    }
    if (petitions == nullptr)
    {
        Refuse(requestId, 1, nullptr);
        return;
    }
    auto* petition = new (Fenra::kTemporaryMemoryGroup)
        Fenra::GpsContentController::FilePetitionRequest(Fenra::kTemporaryMemoryGroup);
    petition->setContentObjectId(object->id, object->type.componentId, object->type.typeId);
    petition->setDescription(m_petitionFirstText.GetText());
    petition->setSubject(m_petitionSecondText.GetText());
    *petition->getTargetUsers().pullBack() = m_petitionOwner;
    petition->setTimeZone(kLockerPetitionTimeZone);
    uint32_t petitionJob = 0;
    petitions->filePetition(
        &petitionJob, petition,
        Fenra::GpsContentController::FilePetitionJob::Callback::bind<&LockerService::OnPetitioned>(this), 0,
        kTimeoutMs);
    delete petition;
    if (!Record(petitionJob, requestId))
        Refuse(requestId, 1, nullptr);
}

void LockerService::OnPetitioned(Fenra::GpsContentController::FilePetitionResponse*, uint32_t error, uint32_t jobId)
{
    OnDeleted(error, jobId);
}
