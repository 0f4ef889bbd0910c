/*
 * Gives the locker's command and error codes their names and turns five typed calls into requests.
 * The names come from two constant tables searched by code. Each request method only picks a job
 * type and a command number and hands everything else to sendRequestStub, which makes the job and
 * sends the request. createComponent passes create along as the factory for each user's manager.
 * The class adds no fields of its own, so the state of a request lives in its job and in what the
 * caller supplies.
 */
#include "online/components/locker/locker_component.h"

#include "online/client/components/component_names.h"
#include "online/client/core/component_request.h"
#include "online/client/core/group_allocator.h"

namespace Fenra
{
namespace
{
// The numbers match Locker::Command, and a new command needs an entry in both. The table also
// names commands that have no request method here. Entry 9 is spelled with a capital L, unlike the
// method listContent.
const CodeName kLockerCommands[] = {
    {1, "createContent"},
    {2, "createSubContent"},
    {3, "confirmUpload"},
    {4, "updateContentInfo"},
    {5, "deleteContent"},
    {6, "copyContentReference"},
    {7, "bookmarkContentReference"},
    {8, "getContentInfo"},
    {9, "ListContent"},
    {10, "getTopN"},
    {11, "getLeaderboardView"},
    {12, "updateRating"},
    {13, "incrementUseCount"},
    {14, "setOwnerGroup"},
    {15, "removeOwnerGroup"},
};

// Each code is (n << 16) | 20.
const CodeName kLockerErrors[] = {
    {0x00020014u, "LOCKER_ERR_INVALID_LEADERBOARD_VIEW"},
    {0x00030014u, "LOCKER_ERR_INVALID_CONTENT_ID"},
    {0x00050014u, "LOCKER_ERR_ATTR_NOT_FOUND"},
    {0x00060014u, "LOCKER_ERR_INVALID_LOCKER_TYPE"},
    {0x00070014u, "LOCKER_ERR_UNKNOWN_STATUS"},
    {0x00080014u, "LOCKER_ERR_INVALID_PERMISSION_TYPE"},
    {0x00090014u, "LOCKER_ERR_NOT_AUTHORIZED"},
    {0x000A0014u, "LOCKER_ERR_MAX_ITEMS_REACHED"},
    {0x000B0014u, "LOCKER_ERR_MAX_SIZE"},
    {0x000C0014u, "LOCKER_ERR_INVALID_ENTITY_ID"},
    {0x000D0014u, "LOCKER_ERR_INVALID_GROUP_ID"},
    {0x000F0014u, "LOCKER_ERR_NON_SEARCHABLE_ATTR"},
    {0x00110014u, "LOCKER_ERR_NOT_ACTIVE"},
    {0x00120014u, "LOCKER_ERR_CONTENT_NOT_FOUND"},
    {0x00130014u, "LOCKER_ERR_INVALID_LEADERBOARD_TYPE"},
    {0x00160014u, "LOCKER_ERR_INVALID_REFERENCE"},
    {0x00170014u, "LOCKER_ERR_SUBCONTENT_ALREADY_EXISTS"},
    {0x00180014u, "LOCKER_ERR_ACTION_NOT_ALLOWED"},
    {0x00190014u, "LOCKER_ERR_INVALID_REFERENCE_TYPE"},
    {0x001A0014u, "LOCKER_ERR_INVALID_ATTRIBUTE_NAME"},
    {0x001B0014u, "LOCKER_ERR_ATTRIBUTE_VALUE_NOT_MATCH_WITH_TYPE"},
    {0x001C0014u, "LOCKER_ERR_NO_OWNER_GROUP"},
    {0x001D0014u, "LOCKER_ERR_INVALID_OWNER_GROUP"},
    {0x001E0014u, "LOCKER_ERR_INVALID_ENTITY_AND_GROUP_ID"},
    {0x001F0014u, "LOCKER_ERR_LEADERBOARD_NOT_SUPPORTED"},
    {0x00200014u, "LOCKER_ERR_TOO_MANY_SUBCONTENT_ITEMS"},
    {0x00210014u, "LOCKER_ERR_CONTENT_ALREADY_CONFIRMED"},
    {0x00220014u, "LOCKER_ERR_INVALID_SUBCONTENT_NAME"},
};
} // namespace

// Returns the base type so that its address can serve as the factory in createComponent. The
// constructor takes the manager as a pointer, hence the address-of.
Component* LockerComponent::create(ComponentManager& manager)
{
    return newInDefaultGroup<LockerComponent>(&manager);
}

// The id given here must be the one the constructor hands to Component, 20 in both places, or the
// manager would file the component under another number.
void LockerComponent::createComponent(FenraHub* hub)
{
    addComponentToEveryUser(hub, Locker::kComponentId, &create);
}

const char* LockerComponent::getCommandName(uint16_t commandId) const
{
    return findCodeName(kLockerCommands, commandId);
}

// The tables hold unsigned codes, so the signed error is converted first. 1179668 is 0x00120014,
// which is 18 << 16 plus 20, and gives LOCKER_ERR_CONTENT_NOT_FOUND. The low half equals
// Locker::kComponentId. A negative error turns into a value above 0x7FFFFFFF and matches no entry.
// The numbering has gaps, so a code is not a position in the table.
const char* LockerComponent::getErrorName(int32_t error) const
{
    return findCodeName(kLockerErrors, uint32_t(error));
}

// The job type fixes the answer class and the callback's form, while the command number is a
// separate argument. The compiler does not check that the two belong together, so change them as a
// pair here and in the methods below.
uint32_t* LockerComponent::createContent(uint32_t* jobIdOut, Locker::CreateContentInfoRequest* request,
                                         const Locker::CreateContentJob::Callback& callback, uint32_t requestedJobId,
                                         uint32_t timeoutMs, Locker::CreateContentInfoResponse* callerResponse)
{
    return sendRequestStub<Locker::CreateContentJob>(*this, jobIdOut, Locker::kCreateContent, request, callback,
                                                     requestedJobId, timeoutMs, callerResponse);
}

// The request carries a whole ContentInfo and an UploadStatus that starts as SUCCESS, so a failed
// upload has to be set to FAILURE before the call.
uint32_t* LockerComponent::confirmUpload(uint32_t* jobIdOut, Locker::ConfirmationRequest* request,
                                         const Locker::ConfirmUploadJob::Callback& callback, uint32_t requestedJobId,
                                         uint32_t timeoutMs, Locker::ConfirmationResponse* callerResponse)
{
    return sendRequestStub<Locker::ConfirmUploadJob>(*this, jobIdOut, Locker::kConfirmUpload, request, callback,
                                                     requestedJobId, timeoutMs, callerResponse);
}

// The record to change is named by the request's ContentId, which starts at -1 and must be set by
// the caller.
uint32_t* LockerComponent::updateContentInfo(uint32_t* jobIdOut, Locker::UpdateContentInfoRequest* request,
                                             const Locker::UpdateContentInfoJob::Callback& callback,
                                             uint32_t requestedJobId, uint32_t timeoutMs,
                                             Locker::UpdateContentInfoResponse* callerResponse)
{
    return sendRequestStub<Locker::UpdateContentInfoJob>(*this, jobIdOut, Locker::kUpdateContentInfo, request,
                                                         callback, requestedJobId, timeoutMs, callerResponse);
}

// One request can name several records, since ContentIds is a list. The job is a plain callback
// job, so there is no answer object to pass on.
uint32_t* LockerComponent::deleteContent(uint32_t* jobIdOut, Locker::DeleteContentRequest* request,
                                         const Locker::DeleteContentJob::Callback& callback, uint32_t requestedJobId,
                                         uint32_t timeoutMs)
{
    return sendRequestStub<Locker::DeleteContentJob>(*this, jobIdOut, Locker::kDeleteContent, request, callback,
                                                     requestedJobId, timeoutMs);
}

// The answer brings the matching records as a list of ContentInfo, together with a TotalCount.
uint32_t* LockerComponent::listContent(uint32_t* jobIdOut, Locker::ListContentRequest* request,
                                       const Locker::ListContentJob::Callback& callback, uint32_t requestedJobId,
                                       uint32_t timeoutMs, Locker::ListContentResponse* callerResponse)
{
    return sendRequestStub<Locker::ListContentJob>(*this, jobIdOut, Locker::kListContent, request, callback,
                                                   requestedJobId, timeoutMs, callerResponse);
}
} // namespace Fenra
