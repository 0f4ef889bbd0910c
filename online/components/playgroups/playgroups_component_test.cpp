/*
 * Tests the playgroups proxy against a fake service. A scene creates the proxy, installs a trace
 * hook and supplies eleven recorders for what the proxy calls back. Notifications go in through
 * the service or straight into onNotification and are read from the recorders; requests go out
 * through the proxy, are checked in the service's list and are then answered by job id. The trace
 * text is global, so it is cleared before a step that is measured. The counting allocator shows
 * that payloads are freed, and its refusal makes creation fail.
 */
#include "online/components/playgroups/playgroups_component.h"

#include "online/client/core/fake_service.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The playgroups proxy: its names, which handler hears each notification, and what each request
// sends and hands back.
namespace Fenra::Testing
{
namespace
{
namespace PG = Playgroups;

// Global because the hook is a plain function. PlaygroupsScene empties it on set-up, so text from
// an earlier test cannot satisfy a later search.
std::string g_playgroupsTrace;
void TracePlaygroups(const char* text, void*)
{
    g_playgroupsTrace += text;
    g_playgroupsTrace += '\n';
}

// Stands in for the game's handlers. Functors are bound to its address, so a recorder has to stay
// in place while the proxy or a job may still call it.
class PlaygroupsHeard
{
public:
    template <class Message> void heard(Message* message)
    {
        classes.push_back(message->getFullClassName());
        groups.push_back(message->getMemoryGroup());
        slots.push_back(slot);
    }
    // A null response is noted as 0xFFFFFFFF, which keeps it apart from the starting value 0 of
    // playgroupId.
    void joined(PG::JoinPlaygroupResponse* response, uint32_t error, uint32_t jobId, PG::KeptValue value)
    {
        record(error, jobId, {value});
        playgroupId = response != nullptr ? response->getPlaygroupInfo().getPlaygroupId() : 0xFFFFFFFFu;
    }
    void two(uint32_t error, uint32_t jobId, PG::KeptValue a, PG::KeptValue b) { record(error, jobId, {a, b}); }
    void four(uint32_t error, uint32_t jobId, PG::KeptValue a, PG::KeptValue b, PG::KeptValue c, PG::KeptValue d)
    {
        record(error, jobId, {a, b, c, d});
    }
    // The kept functor comes back with its type erased. from() restores the signature, which must
    // be the one bound when the lookup was sent. record() gets no values, as the functor is all
    // that was kept.
    void looked(PG::LookupPlaygroupInfoList* list, uint32_t error, uint32_t jobId, FunctorBase kept)
    {
        record(error, jobId, {});
        Functor<PG::LookupPlaygroupInfoList*, uint32_t, uint32_t>::from(kept)(list, error, jobId);
    }
    void title(PG::LookupPlaygroupInfoList* list, uint32_t error, uint32_t jobId)
    {
        // Only the size of the list is stored; 99 marks a null list, so it differs from an empty
        // one, which gives 0.
        titleHeard.push_back({error, jobId, list != nullptr ? list->getPlaygroupInfoList().vectorSize() : 99u});
    }
    void record(uint32_t error, uint32_t jobId, std::vector<PG::KeptValue> values)
    {
        results.push_back({error, jobId, std::move(values)});
    }

    struct Result
    {
        uint32_t error;
        uint32_t jobId;
        std::vector<PG::KeptValue> values;
    };
    int slot = -1;
    std::vector<std::string> classes;
    std::vector<MemoryGroup> groups;
    std::vector<int> slots;
    std::vector<Result> results;
    std::vector<std::vector<uint32_t>> titleHeard;
    uint32_t playgroupId = 0;
};

// The trace hook is shared by the whole process, so two scenes must not be alive at once: the
// first to go would take the hook away from the other.
class PlaygroupsScene
{
public:
    PlaygroupsScene()
    {
        PlaygroupsComponent::createComponent(service);
        proxy = static_cast<PlaygroupsComponent*>(service.getComponent(6));
        g_playgroupsTrace.clear();
        // Installed after the component is made, so set-up leaves nothing in the trace.
        setRpcTraceHook(&TracePlaygroups, nullptr);
    }
    ~PlaygroupsScene() { setRpcTraceHook(nullptr, nullptr); }

    // Members are destroyed in reverse order, so the service goes before the memory groups and the
    // allocator goes last. What the service frees on its way out still finds its allocator.
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    FakeService service;
    PlaygroupsComponent* proxy = nullptr;
    PlaygroupsHeard heard[11];
};

// name is what the proxy reports and logs, messageClass is what the payload decodes into, and the
// two can differ. The steps are function pointers so that one loop can call methods with different
// names.
struct PlaygroupsNotificationRow
{
    uint16_t id;
    int slot;
    const char* name;
    const char* messageClass;
    void (*set)(PlaygroupsComponent& proxy, PlaygroupsHeard& heard);
    void (*clear)(PlaygroupsComponent& proxy);
    std::unique_ptr<Tdf> (*make)();
};

template <class T> std::unique_ptr<Tdf> MakePlaygroupsNotification()
{
    return std::unique_ptr<Tdf>(new (kDefaultMemoryGroup) T(kDefaultMemoryGroup));
}

// Name is pasted into the handler methods and Class picks the payload type, so row 87 calls
// setNotifyXboxSessionChangeHandler with a handler for NotifyXboxSessionInfo. The lambdas capture
// nothing, which lets them convert to function pointers.
#define PG_NOTIFICATION_ROW(id, slot, Name, Class)                                                               \
    {id, slot, #Name, "Fenra::Playgroups::" #Class,                                                              \
     [](PlaygroupsComponent& p, PlaygroupsHeard& h) {                                                            \
         p.set##Name##Handler(Functor<PG::Class*>::bind<&PlaygroupsHeard::heard<PG::Class>>(&h));                \
     },                                                                                                          \
     [](PlaygroupsComponent& p) { p.clear##Name##Handler(); }, &MakePlaygroupsNotification<PG::Class>}

// Rows stand in slot order, so an index is also a slot: row 10 is id 87. Ids 86 and 87 share a
// payload class, and only the handler tells them apart.
const PlaygroupsNotificationRow kPlaygroupsNotificationRows[] = {
    PG_NOTIFICATION_ROW(50, 0, NotifyDestroyPlaygroup, NotifyDestroyPlaygroup),
    PG_NOTIFICATION_ROW(51, 1, NotifyJoinPlaygroup, NotifyJoinPlaygroup),
    PG_NOTIFICATION_ROW(52, 2, NotifyMemberJoinedPlaygroup, NotifyMemberJoinedPlaygroup),
    PG_NOTIFICATION_ROW(53, 3, NotifyMemberRemovedFromPlaygroup, NotifyMemberRemoveFromPlaygroup),
    PG_NOTIFICATION_ROW(54, 4, NotifyPlaygroupAttributesSet, NotifyPlaygroupAttributesSet),
    PG_NOTIFICATION_ROW(75, 5, NotifyMemberAttributesSet, NotifyMemberAttributesSet),
    PG_NOTIFICATION_ROW(79, 6, NotifyLeaderChange, NotifyLeaderChange),
    PG_NOTIFICATION_ROW(80, 7, NotifyMemberPermissionsChange, NotifyMemberPermissionsChange),
    PG_NOTIFICATION_ROW(85, 8, NotifyJoinControlsChange, NotifyJoinControlsChange),
    PG_NOTIFICATION_ROW(86, 9, NotifyXboxSessionInfo, NotifyXboxSessionInfo),
    PG_NOTIFICATION_ROW(87, 10, NotifyXboxSessionChange, NotifyXboxSessionInfo),
};
} // namespace

TEST(PlaygroupsComponentNames, CommandsNotificationsAndErrors)
{
    PlaygroupsScene scene;
    ASSERT_NE(scene.proxy, nullptr);
    EXPECT_STREQ(scene.proxy->getComponentName(), "PlaygroupsComponent");
    EXPECT_EQ(scene.proxy->getComponentId(), 6u);
    // The index is the command id. Commands run from 1 to 11, and the empty strings at 0 and 12
    // check both edges.
    const char* commands[] = {"",
                              "createPlaygroup",
                              "destroyPlaygroup",
                              "joinPlaygroup",
                              "leavePlaygroup",
                              "setPlaygroupAttributes",
                              "setMemberAttributes",
                              "kickPlaygroupMember",
                              "setPlaygroupJoinControls",
                              "finalizePlaygroupCreation",
                              "lookupPlaygroupInfo",
                              "resetPlaygroupSession",
                              ""};
    for (uint16_t id = 0; id < std::size(commands); ++id)
        EXPECT_STREQ(scene.proxy->getCommandName(id), commands[id]) << id;
    for (const PlaygroupsNotificationRow& row : kPlaygroupsNotificationRows)
        EXPECT_STREQ(scene.proxy->getNotificationName(row.id), row.name);
    for (uint16_t id : {0, 49, 55, 76, 81, 88})
        EXPECT_STREQ(scene.proxy->getNotificationName(id), "") << id;
    // In the named codes the low 16 bits hold 6, the component id, and the high bits count from 1
    // to 8, so 0x30006 is error 3. The last three rows must have no name: 0x90006 is one past the
    // end, 0x10014 has another low half, and 6 has error number 0.
    const struct
    {
        int32_t code;
        const char* name;
    } errors[] = {
        {0x10006, "PLAYGROUPS_ERR_NOT_IN_GROUP"},         {0x20006, "PLAYGROUPS_ERR_NOT_AUTHORIZED"},
        {0x30006, "PLAYGROUPS_ERR_GROUP_FULL"},           {0x40006, "PLAYGROUPS_ERR_INVALID_ENTITY"},
        {0x50006, "PLAYGROUPS_ERR_GROUP_NOT_FOUND"},      {0x60006, "PLAYGROUPS_ERR_GROUP_CLOSED"},
        {0x70006, "PLAYGROUPS_ERR_USER_NOT_IN_ANY_GROUP"}, {0x80006, "PLAYGROUPS_ERR_GROUP_ALREADY_EXISTS"},
        {0x90006, ""},                                     {0x10014, ""},
        {6, ""},
    };
    for (const auto& e : errors)
        EXPECT_STREQ(scene.proxy->getErrorName(e.code), e.name) << std::hex << e.code;
}

TEST(PlaygroupsComponentSetUp, OneProxyPerManagerHoweverOftenItIsAdded)
{
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    FakeService service;
    PlaygroupsComponent::createComponent(service);
    Component* first = service.getComponent(6);
    // Without this check, two null results would compare equal below.
    ASSERT_NE(first, nullptr);
    PlaygroupsComponent::createComponent(service);
    EXPECT_EQ(service.getComponent(6), first);
    allocator.refuse = true;
    EXPECT_EQ(PlaygroupsComponent::create(service), nullptr);
    allocator.refuse = false;
}

// All handlers are set before the first message is sent, so a message routed to the wrong slot is
// caught as well as one that is lost.
TEST(PlaygroupsNotifications, EachDecodesIntoItsClassAndReachesOnlyItsSlot)
{
    PlaygroupsScene scene;
    for (const PlaygroupsNotificationRow& row : kPlaygroupsNotificationRows)
    {
        scene.heard[row.slot].slot = row.slot;
        row.set(*scene.proxy, scene.heard[row.slot]);
    }
    for (const PlaygroupsNotificationRow& row : kPlaygroupsNotificationRows)
    {
        SCOPED_TRACE(row.name);
        for (PlaygroupsHeard& h : scene.heard)
            h.classes.clear();
        g_playgroupsTrace.clear();
        std::unique_ptr<Tdf> message = row.make();
        scene.service.notify(6, row.id, *message);
        for (int slot = 0; slot < 11; ++slot)
            EXPECT_EQ(scene.heard[slot].classes.size(), slot == row.slot ? 1u : 0u) << "slot " << slot;
        // The loop above only reports a wrong count; this stops the test before element 0 of an
        // empty vector is read.
        ASSERT_EQ(scene.heard[row.slot].classes.size(), 1u);
        EXPECT_EQ(scene.heard[row.slot].classes[0], row.messageClass);
        EXPECT_EQ(scene.heard[row.slot].groups.back(), 0x81u);
        EXPECT_NE(g_playgroupsTrace.find("async"), std::string::npos) << g_playgroupsTrace;
        EXPECT_NE(g_playgroupsTrace.find(std::string(row.name) + "(" + std::to_string(row.id) + ")"),
                  std::string::npos)
            << g_playgroupsTrace;
    }

    // Ids outside the table: nothing decoded, logged or heard.
    for (PlaygroupsHeard& h : scene.heard)
        h.classes.clear();
    PG::NotifyXboxSessionInfo session(kDefaultMemoryGroup);
    // Taken after session is built, so the comparison at the end counts only what the deliveries
    // leave behind.
    const uint32_t live = scene.allocator.liveCount();
    for (uint16_t id : {0, 49, 55, 74, 76, 84, 88, 0xFFFF})
    {
        g_playgroupsTrace.clear();
        scene.service.notify(6, id, session);
        EXPECT_EQ(g_playgroupsTrace, "") << id;
    }
    for (const PlaygroupsHeard& h : scene.heard)
        EXPECT_EQ(h.classes.size(), 0u);

    // A cleared slot hears nothing, though the notification is still logged.
    kPlaygroupsNotificationRows[10].clear(*scene.proxy);
    g_playgroupsTrace.clear();
    scene.service.notify(6, 87, session);
    EXPECT_EQ(scene.heard[10].classes.size(), 0u);
    // Slot 9 takes the same payload class under id 86, so it is checked for a stray message.
    EXPECT_EQ(scene.heard[9].classes.size(), 0u);
    EXPECT_NE(g_playgroupsTrace.find("NotifyXboxSessionChange(87)"), std::string::npos) << g_playgroupsTrace;
    // Every payload was destroyed after its delivery.
    EXPECT_EQ(scene.allocator.liveCount(), live);
}

TEST(PlaygroupsNotifications, AJoinArrivesWholeAndACutOneReachesNoHandler)
{
    PlaygroupsScene scene;
    scene.proxy->setNotifyJoinPlaygroupHandler(
        Functor<PG::NotifyJoinPlaygroup*>::bind<&PlaygroupsHeard::heard<PG::NotifyJoinPlaygroup>>(&scene.heard[1]));
    PG::NotifyJoinPlaygroup joined(kDefaultMemoryGroup);
    joined.getPlaygroupInfo().setPlaygroupId(0x1234u);
    joined.getPlaygroupInfo().setName("night crew");
    joined.setUserId(5005);
    joined.getPlaygroupMemberInfos().pullBack()->setSlotId(uint8_t(2));
    std::vector<uint8_t> bytes = EncodeHeat2(joined);
    const uint32_t live = scene.allocator.liveCount();
    // Lengths 1 and 3 end very early, while size() - 1 drops just the last byte, so nearly the
    // whole message is there when the decode has to fail.
    for (size_t length : {size_t(1), size_t(3), bytes.size() - 1})
    {
        SCOPED_TRACE(length);
        g_playgroupsTrace.clear();
        // Called on the proxy itself, because notify() takes a whole message and has no argument
        // for a shorter length.
        scene.proxy->onNotification(51, bytes.data(), uint32_t(length));
        EXPECT_TRUE(scene.heard[1].classes.empty());
        // The notification is logged even when its payload does not decode.
        EXPECT_NE(g_playgroupsTrace.find("NotifyJoinPlaygroup(51)"), std::string::npos);
    }
    scene.proxy->onNotification(51, bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(scene.heard[1].classes.size(), 1u);
    EXPECT_EQ(scene.allocator.liveCount(), live);
}

// Sends ten commands, checks what went out, then answers some in another order to show that
// replies are matched by job id and that kept values return with their own job.
TEST(PlaygroupsRequests, EachCommandGoesOutWithItsTimeoutAndItsKeptValuesComeBack)
{
    PlaygroupsScene scene;
    PlaygroupsHeard& h = scene.heard[0];

    PG::CreatePlaygroupRequest create(kDefaultMemoryGroup);
    create.getPlaygroupInfo().setName("night crew");
    const uint32_t createJob = scene.proxy->createPlaygroup(
        create, PG::JoinJob::Callback::bind<&PlaygroupsHeard::joined>(&h), PG::KeptValue(0x11));
    PG::JoinPlaygroupRequest join(kDefaultMemoryGroup);
    join.setPlaygroupId(0x77u);
    const uint32_t joinJob =
        scene.proxy->joinPlaygroup(join, PG::JoinJob::Callback::bind<&PlaygroupsHeard::joined>(&h), PG::KeptValue(0x22));
    PG::DestroyPlaygroupRequest destroy(kDefaultMemoryGroup);
    const PG::TwoValueJob::Callback two = PG::TwoValueJob::Callback::bind<&PlaygroupsHeard::two>(&h);
    // In the calls with two or four values, the first equals the command id and the second is ten
    // times that, so mixed-up jobs show at once: destroyPlaygroup is command 2 and keeps 2 and 20.
    const uint32_t destroyJob = scene.proxy->destroyPlaygroup(destroy, two, 2, 20);
    PG::LeavePlaygroupRequest leave(kDefaultMemoryGroup);
    const uint32_t leaveJob = scene.proxy->leavePlaygroup(leave, two, 4, 40);
    PG::SetPlaygroupAttributesRequest attributes(kDefaultMemoryGroup);
    const uint32_t attributesJob = scene.proxy->setPlaygroupAttributes(attributes, two, 5, 50);
    PG::SetMemberAttributesRequest memberAttributes(kDefaultMemoryGroup);
    const uint32_t memberJob = scene.proxy->setMemberAttributes(memberAttributes, two, 6, 60);
    PG::KickPlaygroupMemberRequest kick(kDefaultMemoryGroup);
    kick.setReason(PG::PLAYGROUP_MEMBER_REMOVE_REASON_KICKED);
    const uint32_t kickJob = scene.proxy->kickPlaygroupMember(
        kick, PG::FourValueJob::Callback::bind<&PlaygroupsHeard::four>(&h), 7, 70, 700, PG::KeptValue(&scene));
    PG::SetJoinControlsRequest controls(kDefaultMemoryGroup);
    const uint32_t controlsJob = scene.proxy->setPlaygroupJoinControls(controls, two, 8, 80);
    PG::UpdatePlaygroupSessionRequest finalize(kDefaultMemoryGroup);
    finalize.setPlaygroupId(0x77u);
    const uint32_t finalizeJob = scene.proxy->finalizePlaygroupCreation(finalize);
    PG::LookupPlaygroupInfoRequest lookup(kDefaultMemoryGroup);
    *lookup.getPlaygroupIdList().pullBack() = 0x77u;
    // Two functors go in: looked is the job's callback, and title is kept with the job and handed
    // to looked, which calls it. title uses another recorder to keep them apart.
    const uint32_t lookupJob = scene.proxy->lookupPlaygroupInfo(
        lookup, PG::LookupJob::Callback::bind<&PlaygroupsHeard::looked>(&h),
        Functor<PG::LookupPlaygroupInfoList*, uint32_t, uint32_t>::bind<&PlaygroupsHeard::title>(&scene.heard[1]));

    const uint32_t jobs[] = {createJob,   joinJob, destroyJob,  leaveJob,    attributesJob,
                             memberJob,   kickJob, controlsJob, finalizeJob, lookupJob};
    const auto& sent = scene.service.requests();
    ASSERT_EQ(sent.size(), 10u);
    // In the order of the calls above: joinPlaygroup was called before destroyPlaygroup, hence 1,
    // 3, 2.
    const uint16_t commands[] = {1, 3, 2, 4, 5, 6, 7, 8, 9, 10};
    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ(sent[i].componentId, 6u) << i;
        EXPECT_EQ(sent[i].commandId, commands[i]) << i;
        EXPECT_EQ(sent[i].timeoutMs, 10000u) << i;
        EXPECT_TRUE(sent[i].hasMessage) << i;
        EXPECT_NE(jobs[i], 0u) << i;
        EXPECT_EQ(sent[i].jobId, jobs[i]) << i;
    }
    PG::CreatePlaygroupRequest createSent(kDefaultMemoryGroup);
    // The index is the position in the sent list: 0 is the create request, and 6 below is the
    // kick.
    ASSERT_TRUE(scene.service.decodeRequest(0, createSent));
    EXPECT_STREQ(createSent.getPlaygroupInfo().getName().c_str(), "night crew");
    PG::KickPlaygroupMemberRequest kickSent(kDefaultMemoryGroup);
    ASSERT_TRUE(scene.service.decodeRequest(6, kickSent));
    EXPECT_EQ(kickSent.getReason(), PG::PLAYGROUP_MEMBER_REMOVE_REASON_KICKED);

    // The answers, in another order than the requests.
    PG::JoinPlaygroupResponse answer(kDefaultMemoryGroup);
    answer.getPlaygroupInfo().setPlaygroupId(0x77u);
    ASSERT_TRUE(scene.service.reply(joinJob, &answer));
    scene.service.idle();
    ASSERT_EQ(h.results.size(), 1u);
    EXPECT_EQ(h.results[0].jobId, joinJob);
    EXPECT_EQ(h.results[0].error, 0u);
    EXPECT_EQ(h.results[0].values, (std::vector<PG::KeptValue>{0x22}));
    EXPECT_EQ(h.playgroupId, 0x77u);

    // Three answers are given before one idle(). They must be heard in the order they were
    // answered, kick, member, controls, which is not the order of the job ids.
    ASSERT_TRUE(scene.service.replyError(kickJob, 0x20006u, nullptr));
    ASSERT_TRUE(scene.service.replyError(memberJob, 0x10006u, nullptr));
    ASSERT_TRUE(scene.service.reply(controlsJob, nullptr));
    scene.service.idle();
    ASSERT_EQ(h.results.size(), 4u);
    EXPECT_EQ(h.results[1].error, 0x20006u);
    EXPECT_EQ(h.results[1].values, (std::vector<PG::KeptValue>{7, 70, 700, PG::KeptValue(&scene)}));
    EXPECT_EQ(h.results[2].error, 0x10006u);
    EXPECT_EQ(h.results[2].values, (std::vector<PG::KeptValue>{6, 60}));
    EXPECT_EQ(h.results[3].jobId, controlsJob);
    EXPECT_EQ(h.results[3].values, (std::vector<PG::KeptValue>{8, 80}));

    PG::LookupPlaygroupInfoList found(kDefaultMemoryGroup);
    found.getPlaygroupInfoList().pullBack()->setPlaygroupId(0x77u);
    found.getPlaygroupInfoList().pullBack()->setPlaygroupId(0x78u);
    ASSERT_TRUE(scene.service.reply(lookupJob, &found));
    scene.service.idle();
    ASSERT_EQ(scene.heard[1].titleHeard.size(), 1u);
    EXPECT_EQ(scene.heard[1].titleHeard[0], (std::vector<uint32_t>{0u, lookupJob, 2u}));
}

// When the job cannot be allocated, the request must return job id 0 and leave nothing in the
// service's list, since no job would be there to take the answer.
TEST(PlaygroupsRequests, AJobThatCannotBeMadeSendsNothing)
{
    PlaygroupsScene scene;
    PG::LeavePlaygroupRequest leave(kDefaultMemoryGroup);
    // Set after leave is built, so in the first call only the allocations made by the proxy fail.
    scene.allocator.refuse = true;
    EXPECT_EQ(scene.proxy->leavePlaygroup(leave, PG::TwoValueJob::Callback::bind<&PlaygroupsHeard::two>(&scene.heard[0]),
                                          1, 2),
              0u);
    PG::UpdatePlaygroupSessionRequest finalize(kDefaultMemoryGroup);
    EXPECT_EQ(scene.proxy->finalizePlaygroupCreation(finalize), 0u);
    scene.allocator.refuse = false;
    EXPECT_TRUE(scene.service.requests().empty());
}
} // namespace Fenra::Testing
