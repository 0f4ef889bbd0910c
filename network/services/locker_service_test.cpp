/*
 * Drives LockerService through whole round trips against a scripted fake and checks both ends. A
 * request record goes into HandleRequest, the service turns it into a component job, and the test
 * decodes that job from the fake, answers it by job id, then reads the caller's buffers and the
 * drained result records. The fixture ties the hub, the fake and the service together, so jobs run
 * on the hub's scheduler while the components come from the fake. Results pile up in the service
 * until a test drains them, so a test has to drain at the right moments to see one step alone. The
 * later cases cover overlapping jobs, short messages, cancellation, shutdown and a service that
 * was never given a hub.
 */
#include "network/services/locker_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/module_command_buffer.h"
#include "network/network_request_pool.h"
#include "online/client/core/fake_service.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/login_test_support.h"
#include "online/client/usermanager/user_manager.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/components/locker/locker_component.h"
#include "online/components/petitions/gps_content_controller_component.h"

// The locker service over scripted Locker and content-petition components: what each request
// sends, and what each answer leaves in the caller's buffers and in the result record.
namespace
{
using namespace Fenra;
using namespace Fenra::Testing;
using LockerWords = std::vector<uint32_t>;

// The third word of a result when there is no error detail to pass on. A failed listing puts the
// locker's own error there instead.
constexpr uint32_t kNoExtra = 0xFFFFFFFFu;


// A record as the locker sends it: its addresses, and the sub-contents named.
void FillRecord(Locker::ContentInfo& record, int32_t id, std::initializer_list<const char*> subs)
{
    record.setContentId(id);
    record.setContentType("PROFILEPIC");
    record.setUrl(("https://cdn.test/c/" + std::to_string(id)).c_str());
    record.setUploadUrl(("https://up.test/c/" + std::to_string(id)).c_str());
    for (const char* name : subs)
    {
        TdfString key;
        key.set(name);
        Locker::SubContentInfo* sub = record.getSubContentInfos().insert(key);
        sub->setUrl(("https://cdn.test/c/" + std::to_string(id) + "/" + name).c_str());
        sub->setUploadUrl(("https://up.test/c/" + std::to_string(id) + "/" + name).c_str());
    }
}

// The fixture behind the TEST_F cases. GoogleTest builds a fresh one for each case, so the job
// table, the kept content record and the buffers start anew and no case depends on another.
class LockerServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The connection layer has to be up before the hub is made. A failed ASSERT leaves SetUp
        // at once and GoogleTest then skips the test body, though TearDown still runs.
        ASSERT_TRUE(netConn.started());
        ASSERT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, nullptr, nullptr), 0u);
        static_cast<OnlineService&>(locker).OnHubCreated(hub, nullptr, nullptr);
        // The fake works on the hub's scheduler, the same one the service cancels its jobs
        // through. That is why Shutdown can later take a job away from the fake.
        service = std::make_unique<FakeService>(hub->getScheduler(), 0);
        service->addComponent(Locker::kComponentId, &LockerComponent::create);
        service->addComponent(GpsContentController::kComponentId, &GpsContentControllerComponent::create);
        // From here the service finds its components in the fake instead of at the hub's first
        // local user, so no sign-in is needed to send a request.
        locker.UseComponentManager(service.get());
    }
    // The order matters. Jobs are cancelled while the hub and the fake still exist, the service
    // drops its hub, then its pointer to the fake is cleared before the fake dies, and the hub
    // goes last because the fake was built on its scheduler. Only after that can the allocator's
    // live count be expected to be zero.
    void TearDown() override
    {
        locker.Shutdown();
        static_cast<OnlineService&>(locker).OnHubDestroyed(hub, nullptr);
        locker.UseComponentManager(nullptr);
        locker.Release();
        service.reset();
        FenraHub::destroy(hub);
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    // Fills the common head and hands over the record with its full size, taken from the static
    // type T. The zero word is set explicitly because a test may send the same record again under
    // a new request id.
    template <class T> void Send(T& message, uint32_t kind, uint32_t requestId)
    {
        message.head.kind = kind;
        message.head.zero = 0;
        message.head.requestId = requestId;
        locker.HandleRequest(&message, sizeof message);
    }
    // This frame's result records, each as its words.
    std::vector<LockerWords> Results()
    {
        // MoveInto empties the service's pending records, so a call returns what has gathered
        // since the call before it. Records reported as events land in the second buffer and are
        // dropped here.
        ModuleCommandBufferStorage<16, 2048> results;
        ModuleCommandBufferStorage<16, 2048> events;
        locker.pending.MoveInto(results, events);
        std::vector<LockerWords> out;
        for (int32_t i = 0; i < results.GetCount(); ++i)
        {
            const RecordEntry& e = results.GetEntry(i);
            // A result is a run of 32-bit words: request id, code, extra word, then whatever the
            // kind adds. Comparing whole vectors therefore also checks the length, so a delete
            // that reported a fourth word would fail.
            LockerWords words(e.size / 4);
            std::memcpy(words.data(), e.data, words.size() * 4);
            out.push_back(words);
        }
        return out;
    }
    // Names the newest request only. A test that wants to answer an older job has to store its id
    // before sending the next one.
    uint32_t LastJob() const { return service->lastRequest().jobId; }
    template <class T> void Decode(size_t index, T& into)
    {
        // A failing ASSERT inside a helper returns from the helper alone. The calling test goes on
        // with the message as it was, and GoogleTest still reports the failure.
        ASSERT_TRUE(service->decodeRequest(index, into));
    }
    // A create of the type into the three buffers, sent and not yet answered.
    void StartCreate(const char* type, uint32_t requestId)
    {
        // Value initialisation leaves the fields a test does not set at zero or null. The service
        // keeps the buffer addresses until the answer, not the message, so this local record may
        // go away when the function returns.
        LockerCreateRequest create{};
        for (uint32_t i = 0; i < 3; ++i)
            create.urls[i] = &urls[i];
        create.typeName = type;
        Send(create, kLockerCreateRequest, requestId);
    }
    // A create of the type, sent and answered with record 77 and both sub-contents.
    void Create(const char* type, uint32_t requestId)
    {
        // Leaves the service in the created state with record 77 kept for a confirmation, the
        // upload addresses in the buffers and one result still pending. A caller that wants only
        // later results has to drain that one first.
        StartCreate(type, requestId);
        Locker::CreateContentInfoResponse made(kTemporaryMemoryGroup);
        FillRecord(made.getContentInfo(), 77, {"thumbnail", "preview"});
        ASSERT_TRUE(service->reply(LastJob(), &made));
    }

    // Members are destroyed in reverse order, so the allocator given to the hub outlives
    // everything declared below it.
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    FenraHub* hub = nullptr;
    LockerService locker;
    std::unique_ptr<FakeService> service;
    // Index 0 takes the address of the record itself, 1 that of its preview and 2 that of its
    // thumbnail. As members they stay alive as long as a job may still write to them.
    FixedStringN<300> urls[3];
};
} // namespace

TEST_F(LockerServiceTest, ACreateAsksForAPublicPhotoWithItsTwoPartsAndAppendsTheUploadAddresses)
{
    // The text already in the buffer shows whether the answer adds to it or replaces it. A
    // confirmation behaves differently and clears what was there.
    urls[0].Append("A:");
    StartCreate("PROFILEPIC", 41);
    EXPECT_EQ(locker.GetOperationState(), LockerService::kCreating);
    ASSERT_EQ(service->requests().size(), 1u);
    EXPECT_EQ(service->lastRequest().componentId, 20u);
    EXPECT_EQ(service->lastRequest().commandId, 1u);
    EXPECT_EQ(service->lastRequest().timeoutMs, 10000u);
    ASSERT_EQ(locker.GetJobCount(), 1u);
    EXPECT_EQ(locker.GetJob(0).requestId, 41u);
    Locker::CreateContentInfoRequest sent(kTemporaryMemoryGroup);
    Decode(0, sent);
    EXPECT_STREQ(sent.getContentType().c_str(), "PROFILEPIC");
    EXPECT_STREQ(sent.getName().c_str(), "photo");
    EXPECT_EQ(sent.getPermission(), Locker::PUBLIC);
    // The parts are asked for with the thumbnail first, while the buffers hold the preview first.
    // The answer must therefore be matched by part name, not by position.
    ASSERT_EQ(sent.getSubContentInfos().vectorSize(), 2u);
    EXPECT_STREQ(sent.getSubContentInfos()[0].c_str(), "thumbnail");
    EXPECT_STREQ(sent.getSubContentInfos()[1].c_str(), "preview");
    ASSERT_EQ(sent.getAttributes().vectorSize(), 1u);
    EXPECT_STREQ(sent.getAttributes().at(0)->getName().c_str(), "savedOnClient");
    EXPECT_STREQ(sent.getAttributes().at(0)->getValue().c_str(), "1");
    EXPECT_TRUE(Results().empty()) << "nothing before the answer";

    Locker::CreateContentInfoResponse made(kTemporaryMemoryGroup);
    FillRecord(made.getContentInfo(), 77, {"thumbnail", "preview"});
    ASSERT_TRUE(service->reply(LastJob(), &made));
    EXPECT_EQ(locker.GetOperationState(), LockerService::kCreated);
    EXPECT_STREQ(urls[0].GetText(), "A:https://up.test/c/77") << "appended";
    EXPECT_STREQ(urls[1].GetText(), "https://up.test/c/77/preview");
    EXPECT_STREQ(urls[2].GetText(), "https://up.test/c/77/thumbnail");
    // Request 41 ended with code 0 and no extra word. The addresses travel through the caller's
    // buffers and not in the record, so the record stays at three words.
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{41, 0, kNoExtra}}));
    EXPECT_EQ(locker.GetJobCount(), 0u);
}

// The rows pin down a case-sensitive prefix test: PROFILEPIC_2 still counts, PROFILEPI is one
// letter short, and the lower-case spelling does not match.
TEST_F(LockerServiceTest, OnlyATypeBeginningWithTheProfilePictureWordIsMarkedSavedOnClient)
{
    const struct
    {
        const char* type;
        bool marked;
    } rows[] = {
        {"PROFILEPIC", true}, {"PROFILEPIC_2", true}, {"PROFILEPI", false},
        {"profilepic", false}, {"SNAPSHOTS", false}, {"LUMIVISTAS", false},
    };
    uint32_t id = 100;
    for (const auto& row : rows)
    {
        Create(row.type, ++id);
        Locker::CreateContentInfoRequest sent(kTemporaryMemoryGroup);
        // The fake keeps every request it received, so the one just sent is at the end of the list
        // and not at index 0.
        Decode(service->requests().size() - 1, sent);
        EXPECT_STREQ(sent.getContentType().c_str(), row.type);
        EXPECT_EQ(sent.getAttributes().vectorSize(), row.marked ? 1u : 0u) << row.type;
        EXPECT_EQ(Results(), (std::vector<LockerWords>{{id, 0, kNoExtra}})) << row.type;
    }
}

// The whole error value decides. 0x000A0014 becomes 50, while 0x00120014 has the same low half and
// still becomes the general 1. In each row the state falls back from creating to idle, so a new
// create can follow.
TEST_F(LockerServiceTest, ARefusedCreateEndsIdleWithFiftyForTheLockersLimitAndOneOtherwise)
{
    const struct
    {
        uint32_t error;
        uint32_t code;
    } rows[] = {{0x000A0014u, 50}, {0x00120014u, 1}, {0x80040000u, 1}, {0x800E0000u, 1}};
    uint32_t id = 0;
    for (const auto& row : rows)
    {
        // Starts the row from an empty buffer, so the check at its end shows that a refusal writes
        // no address.
        urls[0].Truncate(0);
        StartCreate("SNAPSHOTS", ++id);
        EXPECT_EQ(locker.GetOperationState(), LockerService::kCreating);
        ASSERT_TRUE(service->replyError(LastJob(), row.error, nullptr));
        EXPECT_EQ(locker.GetOperationState(), LockerService::kIdle) << std::hex << row.error;
        EXPECT_EQ(Results(), (std::vector<LockerWords>{{id, row.code, kNoExtra}})) << std::hex << row.error;
        EXPECT_STREQ(urls[0].GetText(), "");
    }
}

// One create serves all the confirmations here. The rows keep sending record 77 although the first
// answer already put the state back to idle, so the kept record outlives a confirmation and
// sending one does not depend on the created state.
TEST_F(LockerServiceTest, AConfirmationCarriesTheCreatedRecordAndWritesItsAddresses)
{
    Create("PROFILEPIC", 5);
    // Drains the create's own result, otherwise the first row would see two records.
    Results();
    const struct
    {
        uint8_t flag;
        Locker::UploadStatus status;
        std::initializer_list<const char*> subs;
        // What the three buffers hold afterwards. When either part is missing from the answer, all
        // three end up empty, even the one for the record's own address, which did arrive.
        const char* written[3];
    } rows[] = {
        {1, Locker::SUCCESS, {"preview", "thumbnail"},
         {"https://cdn.test/c/77", "https://cdn.test/c/77/preview", "https://cdn.test/c/77/thumbnail"}},
        {0, Locker::FAILURE, {"preview", "thumbnail"},
         {"https://cdn.test/c/77", "https://cdn.test/c/77/preview", "https://cdn.test/c/77/thumbnail"}},
        {1, Locker::SUCCESS, {"preview"}, {"", "", ""}},
        {1, Locker::SUCCESS, {"thumbnail"}, {"", "", ""}},
    };
    uint32_t id = 10;
    for (const auto& row : rows)
    {
        for (FixedStringN<300>& url : urls)
        {
            url.Truncate(0);
            // Makes the clearing visible: a complete answer replaces this text, and an incomplete
            // one removes it without writing anything new.
            url.Append("old");
        }
        LockerConfirmRequest confirm{};
        confirm.success = row.flag;
        for (uint32_t i = 0; i < 3; ++i)
            confirm.urls[i] = &urls[i];
        Send(confirm, kLockerConfirmRequest, ++id);
        EXPECT_EQ(locker.GetOperationState(), LockerService::kConfirming);
        EXPECT_EQ(service->lastRequest().commandId, 3u);
        EXPECT_EQ(service->lastRequest().timeoutMs, 10000u);
        Locker::ConfirmationRequest sent(kTemporaryMemoryGroup);
        Decode(service->requests().size() - 1, sent);
        EXPECT_EQ(sent.getUploadStatus(), row.status);
        EXPECT_EQ(sent.getContentInfo().getContentId(), 77) << "the record the create returned";
        EXPECT_STREQ(sent.getContentInfo().getUploadUrl().c_str(), "https://up.test/c/77");
        EXPECT_NE(sent.getContentInfo().getSubContentInfos().find("preview"), nullptr);

        Locker::ConfirmationResponse confirmed(kTemporaryMemoryGroup);
        // Filled as 78 and then turned back into 77, which leaves 78 in the upload addresses
        // alone. If the service wrote an upload address from the answer, the text would not match
        // the expected cdn.test one.
        FillRecord(confirmed.getContentInfo(), 78, row.subs);
        confirmed.getContentInfo().setContentId(77);
        confirmed.getContentInfo().setUrl("https://cdn.test/c/77");
        for (const char* name : row.subs)
            confirmed.getContentInfo().getSubContentInfos().find(name)->setUrl(
                (std::string("https://cdn.test/c/77/") + name).c_str());
        ASSERT_TRUE(service->reply(LastJob(), &confirmed));
        EXPECT_EQ(locker.GetOperationState(), LockerService::kIdle);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_STREQ(urls[i].GetText(), row.written[i]) << id << " " << i;
        // A confirmation adds two words, the content id and a 1. The 1 appears for the row that
        // reported a failed upload and for the rows with a missing part too, so it tells that the
        // locker answered and does not repeat the caller's flag.
        EXPECT_EQ(Results(), (std::vector<LockerWords>{{id, 0, kNoExtra, 77, 1}}));
    }

    // The failing case: code 1 with both added words zero, so the id 77 is not reported although
    // the service had sent it. The locker's error value is not passed on either, unlike for a
    // listing.
    LockerConfirmRequest confirm{};
    confirm.success = 1;
    for (uint32_t i = 0; i < 3; ++i)
        confirm.urls[i] = &urls[i];
    Send(confirm, kLockerConfirmRequest, 30);
    // Written after the request went out, so the text can only survive if the error path neither
    // clears nor appends.
    urls[0].Truncate(0);
    urls[0].Append("kept");
    ASSERT_TRUE(service->replyError(LastJob(), 0x00210014u, nullptr));
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{30, 1, kNoExtra, 0, 0}}));
    EXPECT_STREQ(urls[0].GetText(), "kept") << "an error writes nothing";
}

TEST_F(LockerServiceTest, AListingReportsTheFirstRecordAndItsViewingAddresses)
{
    LockerListRequest list{};
    list.typeName = "PROFILEPIC";
    for (uint32_t i = 0; i < 3; ++i)
        list.urls[i] = &urls[i];
    Send(list, kLockerListRequest, 3);
    EXPECT_EQ(service->lastRequest().commandId, 9u);
    EXPECT_EQ(service->lastRequest().timeoutMs, 10000u);
    Locker::ListContentRequest sent(kTemporaryMemoryGroup);
    Decode(0, sent);
    EXPECT_STREQ(sent.getContentType().c_str(), "PROFILEPIC");
    // Without a signed-in user the id falls back to 0, which also explains the &pers=0 at the end
    // of the addresses below.
    EXPECT_EQ(sent.getUserId(), 0) << "no local user signed in";

    Locker::ListContentResponse listed(kTemporaryMemoryGroup);
    Locker::ContentInfo* first = listed.getContentInfo().pullBack();
    FillRecord(*first, 501, {"preview", "thumbnail"});
    // The mark is found among the record's other attributes.
    Locker::Attribute* other = first->getAttributes().pullBack();
    // A decoy with the value 1 placed before the real mark. A search that looked only at the first
    // attribute, or only at values, would be misled by it.
    other->setName("caption");
    other->setValue("1");
    Locker::Attribute* saved = first->getAttributes().pullBack();
    saved->setName("savedOnClient");
    saved->setValue("1");
    FillRecord(*listed.getContentInfo().pullBack(), 502, {"preview", "thumbnail"});
    ASSERT_TRUE(service->reply(LastJob(), &listed));
    // The words after the extra one are the record count, the first record's id and its saved
    // mark: 2 records, id 501, marked. Record 502 adds to the count and nothing else.
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{3, 0, kNoExtra, 2, 501, 1}}));
    EXPECT_STREQ(urls[0].GetText(), "https://cdn.test/c/501&pers=0");
    EXPECT_STREQ(urls[1].GetText(), "https://cdn.test/c/501/preview&pers=0");
    EXPECT_STREQ(urls[2].GetText(), "https://cdn.test/c/501/thumbnail&pers=0");

    // Without a thumbnail the record counts as none; the buffers keep what they held.
    Send(list, kLockerListRequest, 4);
    Locker::ListContentResponse partial(kTemporaryMemoryGroup);
    FillRecord(*partial.getContentInfo().pullBack(), 600, {"preview"});
    Locker::Attribute* notSaved = partial.getContentInfo().at(0)->getAttributes().pullBack();
    // The attribute is present here but holds 0, so the reported mark has to come from its value
    // and not from its mere presence.
    notSaved->setName("savedOnClient");
    notSaved->setValue("0");
    ASSERT_TRUE(service->reply(LastJob(), &partial));
    // The count drops to 0 for a caller who wanted all three addresses, yet the id 600 is still
    // reported. A reader of the result has to go by the count, not by the id.
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{4, 0, kNoExtra, 0, 600, 0}}));
    EXPECT_STREQ(urls[0].GetText(), "https://cdn.test/c/501&pers=0");

    // Without buffers the record needs no parts.
    LockerListRequest bare{};
    bare.typeName = "PROFILEPIC";
    // Only the first buffer is named and the other two stay null. The same answer that counted as
    // none for request 4 now counts as one.
    bare.urls[0] = &urls[0];
    Send(bare, kLockerListRequest, 5);
    ASSERT_TRUE(service->reply(LastJob(), &partial));
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{5, 0, kNoExtra, 1, 600, 0}}));

    Send(list, kLockerListRequest, 6);
    Locker::ListContentResponse empty(kTemporaryMemoryGroup);
    ASSERT_TRUE(service->reply(LastJob(), &empty));
    // An empty list is a success: code 0 with count, id and mark all zero. The code is what sets
    // it apart from the failure below.
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{6, 0, kNoExtra, 0, 0, 0}}));

    Send(list, kLockerListRequest, 7);
    ASSERT_TRUE(service->replyError(LastJob(), 0x00090014u, nullptr));
    // A failed listing carries the locker's error in the third word beside the general code 1, and
    // the three added words are zero.
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{7, 1, 0x00090014u, 0, 0, 0}}));
}

// The request carries the full 64-bit id, while the address gets the low half alone. 0x80000007 is
// 2147483655 unsigned, and less 4294967296 that is -2147483641; the 5 in the high half does not
// show up.
TEST_F(LockerServiceTest, AListingIsOfTheSignedInUsersContentAndItsAddressesNameTheUsersLowWord)
{
    // The low 32 bits of the id print as a signed number.
    const int64_t userId = int64_t(0x0000000580000007LL);
    ASSERT_TRUE(OpenScriptedSession(hub, 0, userId, "LocalRacer"));
    hub->getLoginManager(0)->changeState(11, 0, 0);
    // The session must really have produced local user 0. Otherwise the listing would go out with
    // id 0 and the checks below would fail for a reason that is hard to see.
    ASSERT_NE(hub->getUserManager()->getLocalUser(0), nullptr);
    LockerListRequest list{};
    list.typeName = "PROFILEPIC";
    for (uint32_t i = 0; i < 3; ++i)
        list.urls[i] = &urls[i];
    Send(list, kLockerListRequest, 8);
    Locker::ListContentRequest sent(kTemporaryMemoryGroup);
    Decode(service->requests().size() - 1, sent);
    EXPECT_EQ(sent.getUserId(), userId);
    Locker::ListContentResponse listed(kTemporaryMemoryGroup);
    FillRecord(*listed.getContentInfo().pullBack(), 501, {"preview", "thumbnail"});
    ASSERT_TRUE(service->reply(LastJob(), &listed));
    // The record has no attributes at all here, and a missing mark is reported as 0, just like a
    // mark with the value 0.
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{8, 0, kNoExtra, 1, 501, 0}}));
    EXPECT_STREQ(urls[0].GetText(), "https://cdn.test/c/501&pers=-2147483641");
    EXPECT_STREQ(urls[1].GetText(), "https://cdn.test/c/501/preview&pers=-2147483641");
    EXPECT_STREQ(urls[2].GetText(), "https://cdn.test/c/501/thumbnail&pers=-2147483641");
}

// Four requests are answered one after the other and drained together at the end, so the final
// check also covers the order in which the results were queued.
TEST_F(LockerServiceTest, AnUpdateSetsOneAttributeAndADeleteNamesOneRecord)
{
    LockerUpdateRequest update{};
    update.contentId = 88;
    update.typeName = "PROFILEPIC";
    update.attributeName = "savedOnClient";
    update.attributeValue = "1";
    Send(update, kLockerUpdateRequest, 1);
    EXPECT_EQ(service->lastRequest().commandId, 4u);
    Locker::UpdateContentInfoRequest changed(kTemporaryMemoryGroup);
    Decode(0, changed);
    EXPECT_EQ(changed.getContentId(), 88);
    EXPECT_STREQ(changed.getContentType().c_str(), "PROFILEPIC");
    ASSERT_EQ(changed.getAttributes().vectorSize(), 1u);
    EXPECT_STREQ(changed.getAttributes().at(0)->getName().c_str(), "savedOnClient");
    EXPECT_STREQ(changed.getAttributes().at(0)->getValue().c_str(), "1");
    Locker::UpdateContentInfoResponse done(kTemporaryMemoryGroup);
    ASSERT_TRUE(service->reply(LastJob(), &done));
    Send(update, kLockerUpdateRequest, 2);
    ASSERT_TRUE(service->replyError(LastJob(), 0x00120014u, nullptr));

    LockerDeleteRequest erase{};
    erase.contentId = 89;
    erase.typeName = "SNAPSHOTS";
    Send(erase, kLockerDeleteRequest, 3);
    EXPECT_EQ(service->lastRequest().commandId, 5u);
    EXPECT_EQ(service->lastRequest().timeoutMs, 10000u);
    Locker::DeleteContentRequest gone(kTemporaryMemoryGroup);
    // Index 2 because the two updates were sent before it. The single id of the request travels as
    // a list with one element.
    Decode(2, gone);
    EXPECT_STREQ(gone.getContentType().c_str(), "SNAPSHOTS");
    ASSERT_EQ(gone.getContentIds().vectorSize(), 1u);
    EXPECT_EQ(gone.getContentIds()[0], 89);
    // A delete has no answer body, so the fake replies with a null message and the service learns
    // only the error, here none.
    ASSERT_TRUE(service->reply(LastJob(), nullptr));
    Send(erase, kLockerDeleteRequest, 4);
    ASSERT_TRUE(service->replyError(LastJob(), 0x00090014u, nullptr));
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{1, 0, kNoExtra}, {2, 1, kNoExtra}, {3, 0, kNoExtra}, {4, 1, kNoExtra}}));
}

namespace
{
// Both texts are longer than the service's 48 and 24 character stores, so a petition built here
// exercises the cutting. The strings are copied into the record itself, which can then be returned
// by value.
LockerPetitionRequest Petition(uint32_t contentId, int64_t owner)
{
    LockerPetitionRequest petition{};
    petition.contentId = contentId;
    petition.ownerId = owner;
    petition.typeName.Append("PROFILEPIC");
    petition.firstText.Append("This picture shows something no player should have to see while racing.");
    petition.secondText.Append("Offensive profile picture");
    return petition;
}

// An object id of 0 leaves the record without one, which the service treats as nothing to file
// against. The type given is component 20, the locker's own id, with type 1.
void AddRecord(Locker::ListContentResponse& listed, int32_t id, int64_t objectId)
{
    Locker::ContentInfo* record = listed.getContentInfo().pullBack();
    FillRecord(*record, id, {"preview", "thumbnail"});
    if (objectId != 0)
        record->setContentObjectId(objectId, uint16_t(20), uint16_t(1));
}
} // namespace

// One petition takes two jobs under a single request id. The owner's content is listed first,
// because the petition needs the record's object id while the caller knows only the content id.
// The filing is sent from inside the listing's answer.
TEST_F(LockerServiceTest, APetitionIsFiledAgainstTheOwnersMatchingRecordWithTheTextsCut)
{
    LockerPetitionRequest petition = Petition(902, int64_t(0x1234567890LL));
    Send(petition, kLockerPetitionRequest, 9);
    EXPECT_EQ(service->lastRequest().commandId, 9u);
    Locker::ListContentRequest listing(kTemporaryMemoryGroup);
    Decode(0, listing);
    EXPECT_EQ(listing.getUserId(), int64_t(0x1234567890LL)) << "the owner's content";
    EXPECT_STREQ(listing.getContentType().c_str(), "PROFILEPIC");

    Locker::ListContentResponse listed(kTemporaryMemoryGroup);
    AddRecord(listed, 901, 0x901);
    AddRecord(listed, 902, 0x902);
    // A second record with the same content id but another object id. The search has to stop at
    // the first match, so 0x902 is filed and 0x999 is not.
    AddRecord(listed, 902, 0x999);
    ASSERT_TRUE(service->reply(LastJob(), &listed));
    EXPECT_TRUE(Results().empty()) << "the petition still runs";
    ASSERT_EQ(service->requests().size(), 2u);
    EXPECT_EQ(service->lastRequest().componentId, 27u);
    EXPECT_EQ(service->lastRequest().commandId, 1u);
    EXPECT_EQ(service->lastRequest().timeoutMs, 10000u);
    GpsContentController::FilePetitionRequest filed(kTemporaryMemoryGroup);
    Decode(1, filed);
    EXPECT_EQ(filed.getContentObjectId().id, 0x902) << "the first record of the id";
    EXPECT_EQ(filed.getContentObjectId().type.componentId, 20u);
    EXPECT_EQ(filed.getContentObjectId().type.typeId, 1u);
    // The store of 48 holds 47 characters and the terminator, so the text ends within the word
    // "have". The subject's store of 24 leaves 23 characters in the same way.
    EXPECT_STREQ(filed.getDescription().c_str(), "This picture shows something no player should h");
    EXPECT_STREQ(filed.getSubject().c_str(), "Offensive profile pictu");
    EXPECT_STREQ(filed.getTimeZone().c_str(), "GMT-8");
    ASSERT_EQ(filed.getTargetUsers().vectorSize(), 1u);
    EXPECT_EQ(filed.getTargetUsers()[0], int64_t(0x1234567890LL));
    GpsContentController::FilePetitionResponse answer(kTemporaryMemoryGroup);
    answer.setPetitionId("PET-1");
    ASSERT_TRUE(service->reply(LastJob(), &answer));
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{9, 0, kNoExtra}}));

    // A second petition files its own texts, not the first one's with its own behind them.
    LockerPetitionRequest second = Petition(902, int64_t(0x1234567890LL));
    second.firstText.Truncate(0);
    second.firstText.Append("Racing line drawn over a rude word");
    second.secondText.Truncate(0);
    second.secondText.Append("Rude livery");
    Send(second, kLockerPetitionRequest, 10);
    ASSERT_TRUE(service->reply(LastJob(), &listed));
    // Two requests for each petition, listing and filing, so the second filing is at index 3.
    ASSERT_EQ(service->requests().size(), 4u);
    GpsContentController::FilePetitionRequest filedAgain(kTemporaryMemoryGroup);
    Decode(3, filedAgain);
    EXPECT_STREQ(filedAgain.getDescription().c_str(), "Racing line drawn over a rude word");
    EXPECT_STREQ(filedAgain.getSubject().c_str(), "Rude livery");
    // The listing succeeded and the filing failed, which ends the petition with the general code
    // 1.
    ASSERT_TRUE(service->replyError(LastJob(), 0x0001001Bu, nullptr));
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{10, 1, kNoExtra}}));
}

// Finding nothing to file against is not an error: the request ends with code 0 as soon as the
// listing is answered. A listing that fails, at the end of the case, does give 1.
TEST_F(LockerServiceTest, APetitionWithoutAMatchingRecordEndsWithZeroAndFilesNothing)
{
    const struct
    {
        const char* what;
        uint32_t contentId;
        std::vector<std::pair<int32_t, int64_t>> records;
    } rows[] = {
        {"an owner without content", 902, {}},
        {"an id the owner's list lacks", 903, {{901, 0x901}, {902, 0x902}}},
        {"a record without an object id", 902, {{902, 0}}},
    };
    uint32_t id = 20;
    for (const auto& row : rows)
    {
        const size_t before = service->requests().size();
        LockerPetitionRequest petition = Petition(row.contentId, 5005);
        Send(petition, kLockerPetitionRequest, ++id);
        Locker::ListContentResponse listed(kTemporaryMemoryGroup);
        for (const auto& [record, object] : row.records)
            AddRecord(listed, record, object);
        ASSERT_TRUE(service->reply(LastJob(), &listed));
        // Exactly one more request than before, the listing. The count of component 27 below
        // confirms that no filing went out.
        EXPECT_EQ(service->requests().size(), before + 1) << row.what;
        EXPECT_EQ(service->countOf(27, 1), 0u) << row.what;
        EXPECT_EQ(Results(), (std::vector<LockerWords>{{id, 0, kNoExtra}})) << row.what;
    }
    LockerPetitionRequest petition = Petition(902, 5005);
    Send(petition, kLockerPetitionRequest, 30);
    ASSERT_TRUE(service->replyError(LastJob(), 0x00090014u, nullptr));
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{30, 1, kNoExtra}}));
    EXPECT_EQ(service->countOf(27, 1), 0u);
}

TEST_F(LockerServiceTest, AMessageShorterThanItsKindsRecordEndsWithOneAndSendsNothing)
{
    // Each kind's record cut short by one byte, and its bare head.
    LockerPetitionRequest whole{};
    // Indexed by kind minus 59, so the order has to follow the kinds: list 59, create 60, confirm
    // 61, update 62, delete 63, petition 64.
    const uint32_t sizes[] = {sizeof(LockerListRequest),   sizeof(LockerCreateRequest), sizeof(LockerConfirmRequest),
                              sizeof(LockerUpdateRequest), sizeof(LockerDeleteRequest), sizeof(LockerPetitionRequest)};
    uint32_t id = 200;
    for (uint32_t kind = 59; kind <= 64; ++kind)
        for (const uint32_t size : {sizes[kind - 59] - 1, uint32_t(sizeof(NetworkRequestHead))})
        {
            // One petition record lends its storage to every kind and only its head is filled.
            // Kind 59 uses ids 201 and 202, kind 60 uses 203 and 204, so a result cannot be
            // mistaken for that of another round.
            whole.head = {kind, 0, ++id};
            locker.HandleRequest(&whole, size);
            EXPECT_EQ(Results(), (std::vector<LockerWords>{{id, 1, kNoExtra}})) << kind << " " << size;
        }
    EXPECT_TRUE(service->requests().empty());
    EXPECT_EQ(locker.GetJobCount(), 0u);
}

// A list is answered while a create waits: only the create's answer touches the create's buffers.
TEST_F(LockerServiceTest, AListingBesideAWaitingCreateLeavesTheCreatesBuffersToIt)
{
    StartCreate("PROFILEPIC", 41);
    // Stored now, because the listings sent next will become the last job.
    const uint32_t createJob = LastJob();
    LockerListRequest bare{};
    // The buffer addresses stay null. If the service kept one set for all requests, this listing
    // would overwrite the waiting create's addresses and its upload addresses would be lost.
    bare.typeName = "PROFILEPIC";
    Send(bare, kLockerListRequest, 42);
    ASSERT_TRUE(service->replyError(LastJob(), 0x00090014u, nullptr));
    Send(bare, kLockerListRequest, 43);
    Locker::ListContentResponse listed(kTemporaryMemoryGroup);
    FillRecord(*listed.getContentInfo().pullBack(), 501, {"preview", "thumbnail"});
    ASSERT_TRUE(service->reply(LastJob(), &listed));
    // Both listings finish before the create, so the results follow the order of the answers and
    // not that of the requests. Request 41 has no record yet.
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{42, 1, 0x00090014u, 0, 0, 0}, {43, 0, kNoExtra, 1, 501, 0}}));
    Locker::CreateContentInfoResponse made(kTemporaryMemoryGroup);
    FillRecord(made.getContentInfo(), 77, {"thumbnail", "preview"});
    ASSERT_TRUE(service->reply(createJob, &made));
    EXPECT_STREQ(urls[0].GetText(), "https://up.test/c/77");
    EXPECT_STREQ(urls[1].GetText(), "https://up.test/c/77/preview");
    EXPECT_STREQ(urls[2].GetText(), "https://up.test/c/77/thumbnail");
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{41, 0, kNoExtra}}));
}

// Two creates in flight: each answer lands in the buffers of its own request, whichever comes first.
TEST_F(LockerServiceTest, TwoCreatesInFlightEachKeepTheirOwnBuffers)
{
    StartCreate("PROFILEPIC", 41);
    // Needed to answer the first create after the second has been sent.
    const uint32_t firstJob = LastJob();
    FixedStringN<300> second[3];
    LockerCreateRequest other{};
    for (uint32_t i = 0; i < 3; ++i)
        other.urls[i] = &second[i];
    other.typeName = "SNAPSHOTS";
    Send(other, kLockerCreateRequest, 42);
    const uint32_t secondJob = LastJob();
    ASSERT_NE(firstJob, secondJob);
    ASSERT_EQ(locker.GetJobCount(), 2u);

    Locker::CreateContentInfoResponse madeFirst(kTemporaryMemoryGroup);
    FillRecord(madeFirst.getContentInfo(), 77, {"thumbnail", "preview"});
    Locker::CreateContentInfoResponse madeSecond(kTemporaryMemoryGroup);
    FillRecord(madeSecond.getContentInfo(), 78, {"thumbnail", "preview"});
    // Answered while the second create still waits, so a write into the wrong set of buffers would
    // show at once in the loop below.
    ASSERT_TRUE(service->reply(firstJob, &madeFirst));
    EXPECT_STREQ(urls[0].GetText(), "https://up.test/c/77");
    EXPECT_STREQ(urls[1].GetText(), "https://up.test/c/77/preview");
    EXPECT_STREQ(urls[2].GetText(), "https://up.test/c/77/thumbnail");
    for (const FixedStringN<300>& url : second)
        EXPECT_STREQ(url.GetText(), "") << "not the second create's answer";
    ASSERT_TRUE(service->reply(secondJob, &madeSecond));
    EXPECT_STREQ(second[0].GetText(), "https://up.test/c/78");
    EXPECT_STREQ(second[1].GetText(), "https://up.test/c/78/preview");
    EXPECT_STREQ(second[2].GetText(), "https://up.test/c/78/thumbnail");
    EXPECT_STREQ(urls[0].GetText(), "https://up.test/c/77") << "the first create's buffers are left alone";
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{41, 0, kNoExtra}, {42, 0, kNoExtra}}));

    // Cancelling one of two leaves the other's buffers to it.
    for (FixedStringN<300>& url : urls)
        url.Truncate(0);
    for (FixedStringN<300>& url : second)
        url.Truncate(0);
    StartCreate("PROFILEPIC", 43);
    const uint32_t thirdJob = LastJob();
    Send(other, kLockerCreateRequest, 44);
    static_cast<OnlineService&>(locker).Cancel(44);
    // The cancelled create is answered first. Its job is still running, so the reply is accepted,
    // but its buffers were forgotten and second[0] stays empty while request 43 later gets its
    // addresses.
    ASSERT_TRUE(service->reply(LastJob(), &madeSecond));
    ASSERT_TRUE(service->reply(thirdJob, &madeFirst));
    EXPECT_STREQ(second[0].GetText(), "");
    EXPECT_STREQ(urls[0].GetText(), "https://up.test/c/77");
    EXPECT_STREQ(urls[2].GetText(), "https://up.test/c/77/thumbnail");
}

// The job table has five slots. A request that finds it full is not queued: it ends at once with
// code 7, and the fake still counts five requests.
TEST_F(LockerServiceTest, ASixthRequestInFlightIsRefusedAtOnceAndSendsNothing)
{
    LockerDeleteRequest erase{};
    erase.typeName = "SNAPSHOTS";
    for (uint32_t i = 0; i < 5; ++i)
    {
        erase.contentId = i;
        Send(erase, kLockerDeleteRequest, 50 + i);
    }
    EXPECT_EQ(locker.GetJobCount(), 5u);
    EXPECT_TRUE(Results().empty());
    Send(erase, kLockerDeleteRequest, 60);
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{60, 7, kNoExtra}}));
    EXPECT_EQ(service->requests().size(), 5u);
    // The answers find their own requests, in any order.
    ASSERT_TRUE(service->reply(service->requests()[3].jobId, nullptr));
    // Index 3 is request 53 and index 0 is request 50, answered in that order. The service has to
    // look up the job id, not assume that the oldest job ends first.
    ASSERT_TRUE(service->replyError(service->requests()[0].jobId, 0x00120014u, nullptr));
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{53, 0, kNoExtra}, {50, 1, kNoExtra}}));
    // The two answers freed two slots: 5 less 2 leaves 3, and this request makes 4. A slot can be
    // used again as soon as its job is answered.
    Send(erase, kLockerDeleteRequest, 61);
    EXPECT_EQ(locker.GetJobCount(), 4u);
    EXPECT_EQ(service->requests().size(), 6u);
}

TEST_F(LockerServiceTest, AnAnswerOfAJobNotRecordedOnlyResetsTheOperation)
{
    StartCreate("PROFILEPIC", 70);
    ASSERT_EQ(locker.GetOperationState(), LockerService::kCreating);
    Locker::CreateContentInfoResponse made(kTemporaryMemoryGroup);
    FillRecord(made.getContentInfo(), 77, {"thumbnail", "preview"});
    // Calls the answer handler directly with a job id that is not in the table. The state returns
    // to idle even so, but no result is queued, no buffer is written and the waiting job keeps its
    // slot.
    locker.OnCreated(&made, 0, LastJob() + 1);
    EXPECT_EQ(locker.GetOperationState(), LockerService::kIdle);
    EXPECT_TRUE(Results().empty());
    EXPECT_STREQ(urls[0].GetText(), "");
    EXPECT_EQ(locker.GetJobCount(), 1u);
    // The real answer still ends request 70 although the state is already idle, so delivery
    // depends on the job table and not on the operation state.
    ASSERT_TRUE(service->reply(LastJob(), &made));
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{70, 0, kNoExtra}}));
}

TEST_F(LockerServiceTest, ACancelledRequestsLateAnswerLeavesTheCallersBuffersAlone)
{
    StartCreate("PROFILEPIC", 80);
    // No request has the id 81, so nothing matches it; the one that counts is the cancel of 80
    // that follows.
    static_cast<OnlineService&>(locker).Cancel(81);
    static_cast<OnlineService&>(locker).Cancel(80);
    Locker::CreateContentInfoResponse made(kTemporaryMemoryGroup);
    FillRecord(made.getContentInfo(), 77, {"thumbnail", "preview"});
    ASSERT_TRUE(service->reply(LastJob(), &made));
    for (const FixedStringN<300>& url : urls)
        EXPECT_STREQ(url.GetText(), "");
    // Cancelling does not suppress the result. The job runs to its end and reports code 0 as
    // usual, and only the writing into the caller's buffers is dropped.
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{80, 0, kNoExtra}}));

    // A create that names only two of the buffers: those two are forgotten as well.
    LockerCreateRequest some{};
    // The middle address stays null. The cancel has to clear the other two despite that gap, and
    // the uncancelled run below must skip the null one and still reach the thumbnail.
    some.urls[0] = &urls[0];
    some.urls[2] = &urls[2];
    some.typeName = "SNAPSHOTS";
    Send(some, kLockerCreateRequest, 84);
    static_cast<OnlineService&>(locker).Cancel(84);
    ASSERT_TRUE(service->reply(LastJob(), &made));
    for (const FixedStringN<300>& url : urls)
        EXPECT_STREQ(url.GetText(), "");
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{84, 0, kNoExtra}}));
    // Uncancelled, the same create appends to the two it named.
    Send(some, kLockerCreateRequest, 85);
    ASSERT_TRUE(service->reply(LastJob(), &made));
    EXPECT_STREQ(urls[0].GetText(), "https://up.test/c/77");
    EXPECT_STREQ(urls[1].GetText(), "");
    EXPECT_STREQ(urls[2].GetText(), "https://up.test/c/77/thumbnail");
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{85, 0, kNoExtra}}));
    // Removes the addresses request 85 wrote, so the checks for the cancelled listing and
    // confirmation start from empty buffers.
    for (FixedStringN<300>& url : urls)
        url.Truncate(0);

    LockerListRequest list{};
    list.typeName = "PROFILEPIC";
    for (uint32_t i = 0; i < 3; ++i)
        list.urls[i] = &urls[i];
    Send(list, kLockerListRequest, 82);
    static_cast<OnlineService&>(locker).Cancel(82);
    Locker::ListContentResponse listed(kTemporaryMemoryGroup);
    FillRecord(*listed.getContentInfo().pullBack(), 501, {"preview", "thumbnail"});
    ASSERT_TRUE(service->reply(LastJob(), &listed));
    EXPECT_STREQ(urls[0].GetText(), "");
    // The record reads the same as for a listing that was not cancelled: one record, id 501, no
    // mark.
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{82, 0, kNoExtra, 1, 501, 0}}));

    LockerConfirmRequest confirm{};
    confirm.success = 1;
    for (uint32_t i = 0; i < 3; ++i)
        confirm.urls[i] = &urls[i];
    Send(confirm, kLockerConfirmRequest, 83);
    // The confirmation goes out with the record kept from the creates above. Once cancelled, its
    // answer still reports id 77 and the 1, but the buffers are neither cleared nor written.
    static_cast<OnlineService&>(locker).Cancel(83);
    Locker::ConfirmationResponse confirmed(kTemporaryMemoryGroup);
    FillRecord(confirmed.getContentInfo(), 77, {"thumbnail", "preview"});
    ASSERT_TRUE(service->reply(LastJob(), &confirmed));
    EXPECT_STREQ(urls[0].GetText(), "");
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{83, 0, kNoExtra, 77, 1}}));
}

// Shutdown ends the open requests itself, with code 1 and in the order they were sent, so a caller
// is not left waiting. TearDown calls it again with an empty table.
TEST_F(LockerServiceTest, ShutdownEndsTheJobsInFlightAndNoAnswerFollows)
{
    LockerDeleteRequest erase{};
    erase.typeName = "SNAPSHOTS";
    Send(erase, kLockerDeleteRequest, 90);
    StartCreate("PROFILEPIC", 91);
    const uint32_t createJob = LastJob();
    EXPECT_TRUE(locker.Shutdown());
    EXPECT_EQ(locker.GetJobCount(), 0u);
    EXPECT_EQ(locker.GetOperationState(), LockerService::kIdle);
    EXPECT_EQ(Results(), (std::vector<LockerWords>{{90, 1, kNoExtra}, {91, 1, kNoExtra}}));
    Locker::CreateContentInfoResponse made(kTemporaryMemoryGroup);
    FillRecord(made.getContentInfo(), 77, {"thumbnail", "preview"});
    // The fake no longer knows the job, since the cancel went through the scheduler both share.
    // This differs from Cancel, after which the reply is still accepted.
    EXPECT_FALSE(service->reply(createJob, &made)) << "the job is gone";
    EXPECT_STREQ(urls[0].GetText(), "");
}

// A plain TEST without the fixture, so the service never receives a hub or a component manager. A
// request must then be ended on the spot instead of being kept for a hub that may come later.
TEST(LockerServiceWithoutHub, EveryKindEndsWithOneAtOnce)
{
    LockerService locker;
    for (uint32_t kind = 59; kind <= 64; ++kind)
    {
        LockerPetitionRequest message{};
        // The request id is ten times the kind, 590 to 640, so the loop below can match each
        // result to its kind and check that the order was kept.
        message.head = {kind, 0, kind * 10};
        locker.HandleRequest(&message, sizeof message);
    }
    ModuleCommandBufferStorage<16, 2048> results;
    ModuleCommandBufferStorage<16, 2048> events;
    locker.pending.MoveInto(results, events);
    ASSERT_EQ(results.GetCount(), 6);
    for (int32_t i = 0; i < 6; ++i)
    {
        // Reads the three words that every result begins with. The length of the record is not
        // compared here, unlike in the fixture's cases.
        uint32_t words[3];
        std::memcpy(words, results.GetEntry(i).data, sizeof words);
        EXPECT_EQ(words[0], uint32_t(59 + i) * 10);
        EXPECT_EQ(words[1], 1u);
        EXPECT_EQ(words[2], kNoExtra);
    }
}
