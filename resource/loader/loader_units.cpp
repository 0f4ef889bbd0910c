#include "resource/loader/loader_units.h"

#include <cstring>

#include "resource/loader/loader_messages.h"
#include "resource/loader/resource_database.h"

namespace
{
template <class T> bool ReadMessage(const void* at, uint32_t size, T& out)
{
    if (at == nullptr || size < sizeof(T))
        return false;
    std::memcpy(&out, at, sizeof(T));
    return true;
}

void CopyName(char* to, uint32_t capacity, const char* from, uint32_t fromCapacity)
{
    uint32_t i = 0;
    for (; i + 1 < capacity && i < fromCapacity && from[i] != 0; ++i)
        to[i] = from[i];
    to[i] = 0;
}
} // namespace

void AcquireUnit::Update()
{
    uint32_t size = 0;
    while (const void* head = inbox.Head(&size))
    {
        idle = 0;
        SetStateText("Open Acquire Contract");
        AcquireMessage request;
        if (ReadMessage(head, size, request) && request.type == MessageAcquire)
        {
            AcquireAnswerMessage answer{};
            answer.type = MessageAcquireAnswer;
            answer.sender = SenderUnset;
            CopyName(answer.name, AcquireNameField, request.name, AcquireNameField);
            answer.idLow = request.idLow;
            answer.idHigh = request.idHigh;
            answer.status = AcquireStatusNotFound;
            answer.entryIndex = request.entryIndex;
            ResourceTable* table = database != nullptr ? database->Table(request.table) : nullptr;
            if (table != nullptr)
            {
                ResourceId id;
                id.low = request.idLow;
                id.high = request.idHigh;
                ResourceTable* foundIn = nullptr;
                const uint32_t slot = table->FindWithDependencies(id, false, ResourceTable::MaskFixedUp, &foundIn);
                if (slot != ResourceTable::NotFound)
                {
                    answer.status = AcquireStatusFound;
                    answer.entry = &foundIn->GetEntry(slot);
                }
            }
            Answer(request.contract, request.sender, request.entryIndex, &answer, sizeof answer);
        }
        FinishRequest();
    }
}

void BundleUnloadUnit::Update()
{
    uint32_t size = 0;
    while (const void* head = inbox.Head(&size))
    {
        BundleUnloadMessage request;
        if (ReadMessage(head, size, request) && request.type == MessageUnloadBundle)
        {
            BundleFinishedMessage answer{};
            answer.type = MessageUnloadFinished;
            answer.sender = SenderUnset;
            CopyName(answer.name, BundleNameField, request.name, BundleNameField);
            answer.status = LoadStatusDone;
            Answer(request.contract, request.sender, request.entryIndex, &answer, sizeof answer);
        }
        FinishRequest();
    }
}

void BundleLoadUnit::Update()
{
    uint32_t size = 0;
    while (const void* head = inbox.Head(&size))
    {
        const auto* message = static_cast<const UnitMessage*>(head);
        BundleFinishedMessage answer{};
        answer.type = MessageLoadFinished;
        answer.sender = SenderUnset;
        answer.status = LoadStatusFailed;
        if (message->type == MessageLoadBundle)
        {
            BundleLoadMessage request;
            if (ReadMessage(head, size, request))
            {
                CopyName(answer.name, BundleNameField, request.name, BundleNameField);
                Answer(request.contract, request.sender, request.entryIndex, &answer, sizeof answer);
            }
        }
        else if (message->type == MessageLoadBundleWithHeader)
        {
            BundleLoadWithHeaderMessage request;
            if (ReadMessage(head, size, request))
            {
                CopyName(answer.name, BundleNameField, request.name, BundleNameField);
                Answer(request.contract, request.sender, request.entryIndex, &answer, sizeof answer);
            }
        }
        FinishRequest();
    }
}
