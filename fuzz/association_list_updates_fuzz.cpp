// A membership notification applied to the friends list the association list API keeps: a list
// fetched with a few members, then the notification's payload bytes as the connection hands them
// over. Whatever the bytes, the member vector and the three member maps agree, every change the
// listeners hear matches the change of the member count, and nothing outlives the API.
#include "fuzz/fuzz_harness.h"
#include "fuzz/online_fuzz_support.h"
#include "online/client/core/component_manager.h"
#include "online/components/association/association_list_api.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace Fenra;
using namespace Fenra::Association;

// Counts the announced changes, so that the run can compare them with the list's own member count,
// and checks the state of the list at the moment of each call.
struct ChangeEar final : AssociationListListener
{
    int32_t added = 0;
    int32_t removed = 0;
    void onMemberAdded(ListMember* member, AssociationList* list) override
    {
        // By the time an addition is announced, the member must already point back to its list.
        DOV_FUZZ_CHECK(member != nullptr && list != nullptr && member->getList() == list);
        ++added;
    }
    void onMemberRemoved(ListMember* member, AssociationList* list) override
    {
        DOV_FUZZ_CHECK(member != nullptr && list != nullptr);
        // The removed member must still be found by its user id during the call, so the
        // announcement has to come before the id lookup drops it.
        DOV_FUZZ_CHECK(list->getMemberByUserId(member->getMemberId().getUserId()) == member);
        ++removed;
    }
};

void AddMember(ListMembers& list, int64_t userId, const char* name)
{
    ListMemberInfo* info = list.getListMemberInfoVector().pullBack();
    DOV_FUZZ_CHECK(info != nullptr);
    info->getListMemberId().setUserId(userId);
    info->getListMemberId().setPersonaName(name);
    // The external id differs from any non-zero user id given here (1001 becomes 256256), so a
    // lookup that mixes the two up does not match by chance.
    info->getListMemberId().setExternalId(uint64_t(userId) << 8);
}

// Looks up each member by its own keys and compares the keys found, not the pointers, since two
// members may share a persona name, as the two called "Ann" do.
void CheckMaps(const AssociationList& list)
{
    for (const ListMember* member : list.getMembers())
    {
        const ListMemberId& id = member->getMemberId();
        // A member may carry user id 0, like the third one fetched, and is then not looked up by
        // id.
        if (id.getUserId() != 0)
        {
            const ListMember* found = list.getMemberByUserId(id.getUserId());
            DOV_FUZZ_CHECK(found != nullptr && found->getMemberId().getUserId() == id.getUserId());
        }
        // Finding nobody under the name is accepted here; finding a member with another name is
        // not.
        if (const ListMember* named = list.getMemberByPersonaName(id.getPersonaName().c_str()); named != nullptr)
            DOV_FUZZ_CHECK(std::strcmp(named->getMemberId().getPersonaName().c_str(), id.getPersonaName().c_str()) == 0);
    }
}

void RunAssociationListUpdates(const uint8_t* data, size_t size)
{
    dovfuzz::MallocAllocator& allocator = dovfuzz::OnlineAllocator();
    // The payload in memory of exactly its size, so a read past it is reported.
    std::unique_ptr<uint8_t[]> payload(new uint8_t[size > 0 ? size : 1]);
    // An empty input may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size > 0)
        std::memcpy(payload.get(), data, size);

    // The baseline is taken before the inner scope opens, so everything built inside must be gone
    // again when the count is compared after it.
    const int32_t live = allocator.Live();
    {
        ComponentManager manager(nullptr, 0);
        manager.addComponent(kComponentId, &AssociationListsComponent::create);
        auto* proxy = static_cast<AssociationListsComponent*>(manager.getComponent(kComponentId));
        DOV_FUZZ_CHECK(proxy != nullptr);
        AssociationListAPI::Parameters parameters;
        parameters.maxLists = 2;
        // Declared after the manager, the API is destroyed before it, while the component it was
        // given still exists.
        AssociationListAPI api(nullptr, parameters, proxy);
        ChangeEar ear;
        api.addListener(&ear);
        Lists fetched(0x81);
        ListMembers* friends = fetched.getListMembersVector().pullBack();
        DOV_FUZZ_CHECK(friends != nullptr);
        friends->getListInfo().getListIdentification().setListName("friendList");
        friends->getListInfo().getListIdentification().setListType(uint32_t(LIST_TYPE_FRIEND));
        AddMember(*friends, 1001, "Ann");
        AddMember(*friends, 1002, "Bo");
        // Shares its name with the first member and has no user id, so the name alone cannot tell
        // the two apart.
        AddMember(*friends, 0, "Ann");
        api.storeLists(fetched);
        AssociationList* list = api.getListByType(uint32_t(LIST_TYPE_FRIEND));
        DOV_FUZZ_CHECK(list != nullptr && list->getMemberCount() == 3);

        // The bytes enter at the manager, as from a connection, so decoding and dispatch run as
        // well as the list change.
        manager.onNotification(kComponentId, kNotifyUpdateListMembership, payload.get(), uint32_t(size));
        DOV_FUZZ_CHECK(api.getListByType(uint32_t(LIST_TYPE_FRIEND)) == list);
        // Two additions and one removal must leave 3 + 2 - 1 = 4 members. The listener was
        // registered before the list was stored, so any changes announced during storing would
        // count here too.
        DOV_FUZZ_CHECK(int32_t(list->getMemberCount()) == 3 + ear.added - ear.removed);
        CheckMaps(*list);
        // The listener is declared after the API and so destroyed first; it is taken off before
        // the scope ends, leaving the API no pointer to a dead object.
        api.removeListener(&ear);
    }
    DOV_FUZZ_CHECK(allocator.Live() == live);
}

std::vector<std::string> AssociationListUpdatesSeeds()
{
    dovfuzz::OnlineAllocator();
    std::vector<std::string> seeds;
    UpdateListWithMembersRequest change(1);
    change.getListIdentification().setListName("friendList");
    change.getListIdentification().setListType(uint32_t(LIST_TYPE_FRIEND));
    // The rows mix a new member, one already fetched being removed, additions that repeat fetched
    // members and the removal of a user the list does not have.
    const struct
    {
        int64_t user;
        const char* name;
        ListUpdateType type;
    } rows[] = {
        {1003, "Cy", LISTUPDATETYPE_ADD},     {1001, "Ann", LISTUPDATETYPE_REMOVE}, {0, "Ann", LISTUPDATETYPE_ADD},
        {1002, "Bo", LISTUPDATETYPE_ADD},     {9, "Dee", LISTUPDATETYPE_REMOVE},
    };
    for (const auto& row : rows)
    {
        ListMemberInfoUpdate* update = change.getListMemberInfoVector().pullBack();
        update->getListMemberInfo().getListMemberId().setUserId(row.user);
        update->getListMemberInfo().getListMemberId().setPersonaName(row.name);
        update->setUpdateType(row.type);
    }
    std::vector<uint8_t> bytes = dovfuzz::Heat2Bytes(change);
    seeds.emplace_back(bytes.begin(), bytes.end());
    // The same rows again under the mute type, which was not among the fetched lists, so this seed
    // names a list the API was not given.
    change.getListIdentification().setListType(uint32_t(LIST_TYPE_MUTE));
    bytes = dovfuzz::Heat2Bytes(change);
    seeds.emplace_back(bytes.begin(), bytes.end());
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(association_list_updates, RunAssociationListUpdates, AssociationListUpdatesSeeds)
