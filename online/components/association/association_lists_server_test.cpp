#include "online/client/components/authentication_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/online_server_suite_test_support.h"
#include "online/components/component_server_suite_test_support.h"
#include "online/components/association/association_lists_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The association list requests over the hub's TLS connection to the local online-services
// server: a friend added by persona name, the fetched friends list before and after, the refusal
// of a second add, and the removal.
namespace Fenra::Testing
{
namespace
{
namespace Auth = Authentication;
namespace A = Association;

struct ListsPlayer : SignInRecorder
{
    // What each answer said: its error, job id, extra word and the members it named.
    struct Answer
    {
        uint32_t error;
        uint32_t jobId;
        uint32_t extra;
        std::string members;
    };
    std::vector<Answer> answers;
    static std::string Names(const A::ListMemberInfoVector& members)
    {
        std::string text;
        for (uint32_t i = 0; i < members.vectorSize(); ++i)
            text += std::string(text.empty() ? "" : " ") + members.at(i)->getListMemberId().getPersonaName().c_str();
        return text;
    }
    void updated(A::UpdateListMembersResponse* response, uint32_t error, uint32_t jobId, uint32_t extra)
    {
        std::string members;
        if (response != nullptr)
        {
            members = Names(response->getListMemberInfoVector());
            for (uint32_t i = 0; i < response->getRemovedListMemberIdVector().vectorSize(); ++i)
                members += std::string("-") + response->getRemovedListMemberIdVector().at(i)->getPersonaName().c_str();
        }
        answers.push_back({error, jobId, extra, members});
    }
    void fetched(A::Lists* response, uint32_t error, uint32_t jobId, uint32_t extra)
    {
        std::string members;
        if (response != nullptr)
            for (uint32_t i = 0; i < response->getListMembersVector().vectorSize(); ++i)
            {
                const A::ListMembers& list = *response->getListMembersVector().at(i);
                const FenraObjectId& id = list.getListInfo().getObjectId();
                members += std::string(list.getListInfo().getListIdentification().getListName().c_str()) + "(" +
                           std::to_string(id.type.componentId) + "/" + std::to_string(id.type.typeId) +
                           "):" + Names(list.getListMemberInfoVector());
            }
        answers.push_back({error, jobId, extra, members});
    }
};

class AssociationListsServerTest : public ComponentServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startHub());
        AssociationListsComponent::createComponent(hub);
        ComponentManager* components = hub->getComponentManager(0);
        auth = static_cast<AuthenticationComponent*>(components->getComponent(1));
        lists = static_cast<AssociationListsComponent*>(components->getComponent(A::kComponentId));
        ASSERT_TRUE(auth != nullptr && lists != nullptr);
    }
    bool answersReach(size_t count)
    {
        return pumpUntil([&] { return player.answers.size() >= count; }) && player.answers.size() == count;
    }
    // Makes the friend's account, then the player's, and opens the player's persona.
    void signIn(const std::string& persona, const std::string& friendName)
    {
        signInAs(auth, player, persona, "pw-lists-3", {friendName});
    }
    void fetch(uint32_t* jobId, uint32_t extra)
    {
        A::GetListsRequest request(kTemporaryMemoryGroup);
        A::ListInfo* info = request.getListInfoVector().pullBack();
        ASSERT_NE(info, nullptr);
        info->getListIdentification().setListName("friendList");
        info->getListIdentification().setListType(uint32_t(A::LIST_TYPE_FRIEND));
        lists->getLists(jobId, &request, A::GetListsJob::Callback::bind<&ListsPlayer::fetched>(&player), extra, 0,
                        10000, nullptr);
    }
    void change(bool add, const std::string& name, uint32_t* jobId, uint32_t extra)
    {
        A::UpdateListMembersRequest request(kTemporaryMemoryGroup);
        request.getListIdentification().setListName("friendList");
        request.getListIdentification().setListType(uint32_t(A::LIST_TYPE_FRIEND));
        request.getListMemberIdVector().pullBack()->setPersonaName(name.c_str());
        const auto callback = A::UpdateListMembersJob::Callback::bind<&ListsPlayer::updated>(&player);
        if (add)
            lists->addUsersToList(jobId, &request, callback, extra, 0, 10000, nullptr);
        else
            lists->removeUsersFromList(jobId, &request, callback, extra, 0, 10000, nullptr);
    }

    ListsPlayer player;
    AuthenticationComponent* auth = nullptr;
    AssociationListsComponent* lists = nullptr;
};
} // namespace

TEST_F(AssociationListsServerTest, AFriendAddedByNameIsListedUntilRemoved)
{
    const std::string tag = std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF);
    const std::string persona = "Redshank" + tag;
    const std::string friendName = "Ruff" + tag;
    signIn(persona, friendName);
    if (HasFatalFailure())
        return;
    uint32_t jobs[6] = {};
    fetch(&jobs[0], 11);
    change(true, friendName, &jobs[1], 12);
    fetch(&jobs[2], 13);
    change(true, friendName, &jobs[3], 14);
    change(false, friendName, &jobs[4], 15);
    fetch(&jobs[5], 16);
    ASSERT_TRUE(answersReach(6));
    const struct
    {
        uint32_t error;
        std::string members;
    } expected[] = {
        {0u, "friendList(25/1):"},
        {0u, friendName},
        {0u, "friendList(25/1):" + friendName},
        {0x00050019u, ""}, // ASSOCIATIONLIST_ERR_MEMBER_ALREADY_IN_THE_LIST
        {0u, "-" + friendName},
        {0u, "friendList(25/1):"},
    };
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(player.answers[i].error, expected[i].error) << i;
        EXPECT_EQ(player.answers[i].members, expected[i].members) << i;
        EXPECT_EQ(player.answers[i].jobId, jobs[i]) << i;
        EXPECT_NE(jobs[i], 0u) << i;
        EXPECT_EQ(player.answers[i].extra, 11u + uint32_t(i)) << i;
    }
    EXPECT_STREQ(lists->getErrorName(int32_t(player.answers[3].error)),
                 "ASSOCIATIONLIST_ERR_MEMBER_ALREADY_IN_THE_LIST");
    // The server heard both changes from this persona.
    const std::string log = s_server->log();
    EXPECT_NE(log.find("association: " + std::to_string(player.personaId) + " added "), std::string::npos) << log;
    EXPECT_NE(log.find("association: " + std::to_string(player.personaId) + " removed "), std::string::npos) << log;
}
} // namespace Fenra::Testing
