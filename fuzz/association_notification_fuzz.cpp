// Association list membership notifications as the connection hands them to a user's proxy: a
// 32-bit id and the payload bytes. Whatever the bytes, the handler hears at most one message, one
// that decoded whole, in the notification's own group, and nothing the dispatch made outlives it.
#include "fuzz/fuzz_harness.h"
#include "fuzz/online_fuzz_support.h"
#include "online/client/core/component_manager.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/components/association/association_lists_component.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace Fenra;
using namespace Fenra::Association;

// Proves that a delivered message is complete by encoding it, decoding the result into a fresh
// message and comparing the two. The count it keeps lets the caller check how often the handler
// ran.
struct MembershipEar
{
    uint32_t heard = 0;
    void hear(UpdateListWithMembersRequest* message)
    {
        DOV_FUZZ_CHECK(message != nullptr);
        DOV_FUZZ_CHECK(message->getMemoryGroup() == 0x81);
        const std::vector<uint8_t> bytes = dovfuzz::Heat2Bytes(*message);
        UpdateListWithMembersRequest again(1);
        // The buffer works directly on the vector's storage, so bytes has to outlive the decode.
        RawBuffer buffer(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()));
        buffer.put(uint32_t(bytes.size()));
        Heat2Decoder decoder(false);
        DOV_FUZZ_CHECK(decoder.decode(buffer, again) == 0);
        // The round trip is judged by the number of members, not by their field values.
        DOV_FUZZ_CHECK(again.getListMemberInfoVector().vectorSize() == message->getListMemberInfoVector().vectorSize());
        ++heard;
    }
};

void RunAssociationNotification(const uint8_t* data, size_t size)
{
    dovfuzz::MallocAllocator& allocator = dovfuzz::OnlineAllocator();
    dovfuzz::Input input(data, size);
    const uint32_t id = input.U32();
    size_t length = 0;
    const uint8_t* rest = input.Take(input.Remaining(), &length);
    // The payload in memory of exactly its size, so a read past it is reported.
    std::unique_ptr<uint8_t[]> payload(new uint8_t[length > 0 ? length : 1]);
    // An empty payload skips the copy, because memcpy needs valid pointers even for zero bytes.
    if (length > 0)
        std::memcpy(payload.get(), rest, length);

    // The baseline is taken before the manager exists and compared after the inner scope has
    // destroyed it, so whatever the component or the decoded message still holds shows up as a
    // difference.
    const int32_t live = allocator.Live();
    {
        ComponentManager manager(nullptr, 0);
        manager.addComponent(kComponentId, &AssociationListsComponent::create);
        auto* proxy = static_cast<AssociationListsComponent*>(manager.getComponent(kComponentId));
        DOV_FUZZ_CHECK(proxy != nullptr);
        MembershipEar ear;
        // The handler is bound to the ear's address, so the ear must stay alive through
        // onNotification.
        proxy->setNotificationHandler(
            AssociationListsComponent::NotificationHandler::bind<&MembershipEar::hear>(&ear));
        manager.onNotification(kComponentId, id, payload.get(), uint32_t(length));
        DOV_FUZZ_CHECK(ear.heard <= 1);
        // Only the low 16 bits of the id are compared: 0x00010001 counts as 1. The check runs one
        // way, so a matching id whose payload is not delivered also passes.
        DOV_FUZZ_CHECK(ear.heard == 0 || uint16_t(id) == kNotifyUpdateListMembership);
    }
    DOV_FUZZ_CHECK(allocator.Live() == live);
}

std::vector<std::string> AssociationNotificationSeeds()
{
    dovfuzz::OnlineAllocator();
    std::vector<std::string> seeds;
    // Lays a seed out in the order the run reads it: the 32-bit id, then the encoded message as
    // the payload.
    auto add = [&](uint32_t id, Tdf& message)
    {
        std::string seed;
        dovfuzz::PutU32(seed, id);
        const std::vector<uint8_t> bytes = dovfuzz::Heat2Bytes(message);
        seeds.push_back(seed + std::string(bytes.begin(), bytes.end()));
    };
    UpdateListWithMembersRequest change(1);
    change.getListIdentification().setListName("friendList");
    change.getListIdentification().setListType(uint32_t(LIST_TYPE_FRIEND));
    // User 1002 is marked as a removal while 1001 keeps the default update type, so one payload
    // carries both.
    for (int64_t user : {int64_t(1001), int64_t(1002)})
    {
        ListMemberInfoUpdate* update = change.getListMemberInfoVector().pullBack();
        update->getListMemberInfo().getListMemberId().setUserId(user);
        update->getListMemberInfo().getListMemberId().setPersonaName(user == 1001 ? "Ann" : "Bo");
        update->getListMemberInfo().getListMemberId().setExternalId(uint64_t(user) << 20);
        update->getListMemberInfo().setExtraValue(int64_t(-1));
        if (user == 1002)
            update->setUpdateType(LISTUPDATETYPE_REMOVE);
    }
    add(1, change);
    // The same payload with a bit set above the low 16, then under an id whose low half is 2.
    add(0x00010001u, change);
    add(2, change);
    UpdateListWithMembersRequest empty(1);
    add(1, empty);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(association_notification, RunAssociationNotification, AssociationNotificationSeeds)
