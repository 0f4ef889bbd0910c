/*
 * Exercises the named feedback queues of UIMessageManager from push to removal, along with the
 * types they register for binding. Each test builds a fresh MessagesFixture, which writes eight
 * message definitions into a loaded feedback group and wires the manager to a formatter, sound and
 * rumble managers and a 60 Hz clock. Messages go in through Push, time passes through Frames, and
 * results are read back from the queues, from the bound properties or from the command inbox the
 * sound manager writes to. The clock moves only when a test calls Frames, so remaining times can
 * be checked to the microsecond.
 */
#include "ui/managers/ui_message_manager.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/module_command_buffer.h"
#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/time/game_clock.h"
#include "resource/binding/binding_manager.h"
#include "ui/managers/ui_feedback_groups.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/managers/ui_message_test_support.h"
#include "ui/managers/ui_rumble_request_manager.h"
#include "ui/managers/ui_sound_request_manager.h"
#include "ui/runtime/ui_commands.h"

namespace
{
using B = UIRecordBuilder;

// The part of a definition the tests vary. Text ids index MessageTestLanguage::strings, with 0 for
// no text, and displayTime is in seconds. The initialisers are positional, so the last two columns
// must stay in the order exclusive, includesAnimation: 1003 is the exclusive definition and 1004
// the one that includes animation.
struct Definition
{
    uint32_t id;
    float displayTime;
    uint32_t text;
    uint32_t subText1;
    uint32_t subText2;
    uint8_t exclusive;
    uint8_t includesAnimation;
};

// Member order matters here: members are destroyed in reverse, so the manager goes before the
// sound, rumble, group, formatter and binding objects it was given, and the heap goes before the
// block it lives in.
struct MessagesFixture
{
    CallerBlock block{512 * 1024};
    MemoryHeap heap;
    std::unique_ptr<DovBinding::BindingManager> bindings;
    UIRecordBuilder data;
    MessageTestLanguage language;
    LocalisedTextFormatter formatter;
    UIFeedbackGroups groups;
    // Shared by the sound and rumble managers, so a test that counts commands has to empty it with
    // Construct() just before the step it measures.
    ModuleCommandBufferStorage<128, 4096> uiInbox;
    UISoundRequestManager sounds;
    UIRumbleRequestManager rumbles;
    // Held by pointer, and the same address is both handed to the services and later expected as
    // the object of the bound root "UIMessages".
    std::unique_ptr<UIMessageManager> messages = std::make_unique<UIMessageManager>();
    std::vector<uint8_t*> definitions;
    GameClock clock;

    MessagesFixture()
    {
        EXPECT_TRUE(heap.Init(block.data(), 512 * 1024));
        bindings = std::make_unique<DovBinding::BindingManager>("Game Logic Module", &heap);
        formatter.Initialise(&language, nullptr, nullptr);
        groups.Initialise();
        sounds.Initialise(nullptr);
        sounds.inboxes.ui = &uiInbox;
        rumbles.Initialise();
        rumbles.uiInbox = &uiInbox;
        UIMessageServices services{&groups, &formatter, &sounds, &rumbles};
        services.messages = messages.get();
        messages->Initialise(bindings.get(), services, nullptr);
        // The strings are filled in after the formatter has been given the language's address.
        // That works because texts are looked up when a message is pushed, so a test may add
        // strings at any time before its push.
        language.strings[500] = u"You scored {score}";
        language.strings[501] = u"Well done";
        language.strings[502] = u"Lap {score}";
        const Definition defs[] = {
            {1000, 2.5f, 500, 501, 0, 0, 0}, {1001, 0.0f, 0, 0, 0, 0, 0},    {1002, 3.0f, 502, 0, 501, 0, 0},
            {1003, 2.0f, 0, 0, 0, 1, 0},     {1004, 2.0f, 0, 0, 0, 0, 1},    {1005, 0.05f, 0, 0, 0, 0, 0},
            {1006, -1.0e-7f, 0, 0, 0, 0, 0}, {1007, 1.2e-7f, 0, 0, 0, 0, 0},
        };
        // Writes each definition as a raw 320-byte record at the byte offsets the manager reads. A
        // change to the record layout must be repeated here. The pointers are kept in table order,
        // so definitions[0] is 1000.
        for (const Definition& d : defs)
        {
            uint8_t* r = data.Record(320);
            B::U32(r, 16, d.id);
            B::U32(r, 248, d.subText1);
            B::U32(r, 252, d.subText2);
            B::F32(r, 256, d.displayTime);
            B::U32(r, 260, d.text);
            r[292] = d.includesAnimation;
            r[298] = d.exclusive;
            // The flag word directly after the id. Only 1002 has it set, so the flag test can tell
            // a value that was read from the 0 that stands for nothing found.
            B::U32(r, 20, d.id == 1002 ? 0x10001u : 0);
            definitions.push_back(r);
        }
        uint8_t* group = data.Record(64);
        data.HandleList(group, 32, definitions.data(), uint32_t(definitions.size()));
        // A definition can be found only while its slot is Loaded; tests change this state to make
        // the whole group vanish. The number is copied into each message's group field, where the
        // push test looks for it.
        groups.slots[2].number = 299332;
        groups.slots[2].state = UIFeedbackGroups::Loaded;
        groups.slots[2].group = data.HandleOf(group);
        // One update takes 16666 microseconds off a running message: 1/60 s is 16666.67, and the
        // fraction is dropped.
        clock.Init(1.0f / 60.0f);
        clock.running = 1;
    }
    UIMessageQueue& Q(const char* name) { return *messages->FindQueue(name); }
    // Pushes with a single "score" parameter of 12 and a null context. The parameter lives on this
    // stack frame while tests read the text after the return, so the text must be formatted during
    // the push itself.
    int32_t Push(const char* queue, uint32_t definition, const char* sender = "Pursuit", bool atFront = false)
    {
        // Starts at a value no expectation uses, so a push that failed to write the handle would
        // show up in the comparisons.
        int32_t handle = -5;
        NumberMessageParameter score;
        score.Set("score", 12.0f, 0);
        UIMessageParameter* p[1] = {&score};
        if (atFront)
            Q(queue).PushMessageAtFront(handle, definition, sender, p, 1, nullptr);
        else
            Q(queue).PushMessage(handle, definition, sender, p, 1, nullptr);
        return handle;
    }
    // Lists the handles from head to tail, so one comparison checks both the contents and the
    // order.
    std::vector<int32_t> Handles(const char* queue)
    {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < Q(queue).Count(); ++i)
            out.push_back(Q(queue).At(i)->handle);
        return out;
    }
    void Frames(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            messages->Update(&clock);
    }
};

// Pins the queue table by index. Indexes 0 to 13 have their own names and capacities; the other 45
// share one name and hold 2 messages each. Other tests rely on these positions, for example Hud at
// 2, Milestone at 3 and Bounty at 5.
TEST(UIMessageManager, FiftyNineQueuesWithTheirNamesAndCapacities)
{
    MessagesFixture f;
    const std::pair<const char*, uint32_t> expected[14] = {
        {"Online", 3},      {"Instructions", 7},   {"Hud", 7},  {"Milestone", 2},      {"Camera", 2},
        {"Bounty", 7},      {"Vantix", 7},         {"Nitrous", 7}, {"SecondaryQueue", 7}, {"DamageQueue", 7},
        {"Notifications", 7}, {"Song", 2},         {"Transition", 2}, {"System", 2}};
    ASSERT_EQ(f.messages->queueCount, 59u);
    for (uint32_t i = 0; i < 59; ++i)
    {
        const UIMessageQueue* q = f.messages->GetQueue(i);
        ASSERT_NE(q, nullptr) << i;
        EXPECT_STREQ(q->GetName(), i < 14 ? expected[i].first : "Message Sequence") << i;
        EXPECT_EQ(q->Capacity(), i < 14 ? expected[i].second : 2u) << i;
        EXPECT_EQ(q->Count(), 0u);
        EXPECT_EQ(q->suspendable, 1);
        // Compares against each earlier queue, because two table entries pointing at one object
        // could still pass the name and capacity checks among the queues that share a name.
        for (uint32_t j = 0; j < i; ++j)
            ASSERT_NE(f.messages->GetQueue(j), q) << "each queue is its own object";
    }
    EXPECT_EQ(f.messages->FindQueue("Hud"), f.messages->GetQueue(2));
    EXPECT_EQ(f.messages->FindQueue("HUD"), nullptr) << "names compare byte for byte";
    EXPECT_EQ(f.messages->FindQueue(nullptr), nullptr);
    // With 45 queues of this name the first match wins, so a search by name reaches only index 14;
    // the rest have to be taken by index.
    EXPECT_EQ(f.messages->FindQueue("Message Sequence"), f.messages->GetQueue(14));
    // "HUD" matches no queue name, so this result comes from the fallback, while "System" shows
    // that a name which does match is not overridden by it.
    EXPECT_EQ(f.messages->FindQueueOrHud("HUD"), f.messages->GetQueue(2));
    EXPECT_EQ(f.messages->FindQueueOrHud("System"), f.messages->GetQueue(13));
    // 59 equals the queue count, one past the last valid index, and means that no queue is
    // exclusive. It must not be used to index the table.
    EXPECT_EQ(f.messages->exclusiveQueue, 59u);

    f.messages->Reset();
    EXPECT_EQ(f.messages->queueCount, 0u);
    EXPECT_EQ(f.messages->FindQueue("Hud"), nullptr);
}

TEST(UIMessageManager, APushFormatsTheTextsAndTimesTheMessage)
{
    MessagesFixture f;
    DovUI::UIMessageContext context = DovUI::kDefaultUIMessageContext;
    context.signedValue = 4;
    int32_t handle = 0;
    NumberMessageParameter score;
    score.Set("score", 12.0f, 0);
    UIMessageParameter* p[1] = {&score};
    f.Q("Hud").PushMessage(handle, 1000, "Pursuit", p, 1, &context);
    ASSERT_EQ(f.Q("Hud").Count(), 1u);
    const UIMessage& m = *f.Q("Hud").At(0);
    EXPECT_EQ(m.handle, handle);
    EXPECT_TRUE(f.Q("Hud").ContainsMessage(handle));
    EXPECT_TRUE(f.messages->ContainsMessage(handle));
    EXPECT_EQ(std::u16string(m.Text.GetText()), u"You scored I13:12");
    EXPECT_EQ(std::u16string(m.SubText1.GetText()), u"Well done");
    EXPECT_EQ(std::u16string(m.SubText2.GetText()), u"") << "string id 0 leaves the text empty";
    EXPECT_EQ(m.definitionId, 1000u);
    EXPECT_EQ(m.definition.GetData(), f.definitions[0]);
    EXPECT_EQ(m.group, 299332u);
    EXPECT_EQ(m.senderHash, StringCrc32("Pursuit"));
    EXPECT_EQ(m.context.signedValue, 4);
    EXPECT_EQ(m.IsTimed, 1);
    EXPECT_EQ(m.remainingTime, 2500000u);
    // A message that has requested no sound or rumble holds 0x7fffffff in these handles. Zero
    // would not do as the marker if it can be a real handle, as it can for messages.
    for (int32_t h : m.soundHandles)
        EXPECT_EQ(h, 0x7fffffff);
    EXPECT_EQ(m.rumbleHandle, 0x7fffffff);
    EXPECT_EQ(m.Colour, 0);
    EXPECT_EQ(m.started, 0);
    // The text points into the message's own buffer. Copying a message's bytes elsewhere would
    // leave the copy pointing at the old record, so code that moves messages has to set the
    // pointer again.
    EXPECT_EQ(f.Q("Hud").At(0)->Text.GetText(), f.Q("Hud").At(0)->textBuffer);

    f.Push("Bounty", 1001, "");
    EXPECT_EQ(f.Q("Bounty").At(0)->senderHash, 0u) << "the empty sender";
    EXPECT_EQ(f.Q("Bounty").At(0)->context.slots[7], 7u) << "the default context";
    // Edge cases of the display time. A time of 0 or -1.0e-7 s leaves the message untimed. 1.2e-7
    // s makes it timed, yet it is 0.12 microseconds and is cut to 0, so remainingTime == 0 alone
    // does not tell an untimed message from one that has run out.
    const struct
    {
        uint32_t definition;
        uint8_t timed;
        uint64_t remaining;
    } times[] = {{1001, 0, 0}, {1006, 0, 0}, {1007, 1, 0}, {1002, 1, 3000000}};
    for (const auto& t : times)
    {
        // Empties the queue so that At(0) is the message just pushed and not the one from the
        // previous case.
        f.Q("Instructions").Clear();
        f.Push("Instructions", t.definition);
        ASSERT_EQ(f.Q("Instructions").Count(), 1u);
        EXPECT_EQ(f.Q("Instructions").At(0)->IsTimed, t.timed) << t.definition;
        EXPECT_EQ(f.Q("Instructions").At(0)->remainingTime, t.remaining) << t.definition;
    }
}

TEST(UIMessageManager, PushesAtTheBackOrTheFront)
{
    MessagesFixture f;
    const int32_t a = f.Push("Hud", 1000);
    EXPECT_EQ(f.Handles("Hud"), (std::vector<int32_t>{a}));
    const int32_t b = f.Push("Hud", 1001);
    const int32_t c = f.Push("Hud", 1002, "Pursuit", true);
    EXPECT_EQ(f.Handles("Hud"), (std::vector<int32_t>{c, a, b}));
    EXPECT_EQ(f.Q("Hud").At(1)->definitionId, 1000u);
    EXPECT_EQ(std::u16string(f.Q("Hud").At(0)->Text.GetText()), u"Lap I13:12");
    // Showing concerns the head alone, while ContainsDefinition looks at the waiting messages as
    // well: 1000 is queued at index 1 and still not showing.
    EXPECT_TRUE(f.Q("Hud").IsShowingDefinition(1002));
    EXPECT_FALSE(f.Q("Hud").IsShowingDefinition(1000));
    EXPECT_TRUE(f.Q("Hud").ContainsDefinition(1001));
    EXPECT_FALSE(f.Q("Hud").ContainsDefinition(1003));
    EXPECT_EQ(f.Q("Hud").FindMessage(b), f.Q("Hud").At(2));
    EXPECT_EQ(f.Q("Hud").FindMessage(b + 100), nullptr);
}

// A handle is used up even when nothing is queued. A caller therefore cannot take a returned
// handle as proof that its message was accepted and has to ask ContainsMessage.
TEST(UIMessageManager, UnknownDefinitionsAndFullQueuesTakeAHandleAndQueueNothing)
{
    MessagesFixture f;
    const int32_t before = f.Push("Hud", 1000);
    const int32_t unknown = f.Push("Hud", 4242);
    // Handles are compared with an earlier one and not with fixed numbers, because the counter is
    // not part of the fixture and carries on from whatever ran before.
    EXPECT_EQ(unknown, before + 1);
    EXPECT_EQ(f.Q("Hud").Count(), 1u);
    EXPECT_FALSE(f.messages->ContainsMessage(unknown));
    f.groups.slots[2].state = UIFeedbackGroups::Loading;
    const int32_t loading = f.Push("Hud", 1001);
    EXPECT_EQ(f.Q("Hud").Count(), 1u) << "a group that is not loaded holds nothing";
    EXPECT_FALSE(f.messages->ContainsMessage(loading));
    f.groups.slots[2].state = UIFeedbackGroups::Loaded;

    // Transition holds 2 messages, so t1 and t2 fill it. The push at the front is refused as well
    // and does not drop the tail to make room.
    const int32_t t1 = f.Push("Transition", 1000);
    const int32_t t2 = f.Push("Transition", 1001);
    ASSERT_TRUE(f.Q("Transition").IsFull());
    const int32_t t3 = f.Push("Transition", 1002);
    EXPECT_EQ(t3, t2 + 1) << "the handle still goes out";
    EXPECT_EQ(f.Handles("Transition"), (std::vector<int32_t>{t1, t2}));
    EXPECT_FALSE(f.messages->ContainsMessage(t3));
    const int32_t t4 = f.Push("Transition", 1002, "x", true);
    EXPECT_EQ(f.Handles("Transition"), (std::vector<int32_t>{t1, t2})) << "nor at the front";
    EXPECT_FALSE(f.messages->ContainsMessage(t4));
}

// Sets the counter through free functions, as it is shared by the queues and outlives a fixture.
// From 0x7ffffffe the next number would be 0x7fffffff, the value that marks an empty handle
// elsewhere, so 0 goes out in its place and then 1.
TEST(UIMessageManager, HandlesCountFromOneAndWrapToZero)
{
    MessagesFixture f;
    ResetUIMessageHandles();
    EXPECT_EQ(f.Push("Hud", 1000), 1);
    EXPECT_EQ(f.Push("Hud", 4242), 2);
    SetUIMessageHandleCounter(0x7ffffffe);
    EXPECT_EQ(f.Push("Hud", 1000), 0);
    EXPECT_EQ(f.Push("Hud", 1000), 1);
    // Index 1, because the first push of this test still sits at the head and definition 4242
    // queued nothing.
    EXPECT_EQ(f.Q("Hud").At(1)->handle, 0);
    // Handle 0 belongs to a real message after the wrap, so 0 must not be treated as "no message"
    // here.
    EXPECT_TRUE(f.messages->ContainsMessage(0));
    SetUIMessageHandleCounter(-7);
    EXPECT_EQ(f.Push("Hud", 4242), 0) << "a negative counter starts again at 0";
}

TEST(UIMessageManager, RemovalsByHandleSenderDefinitionHeadAndTail)
{
    MessagesFixture f;
    const int32_t a = f.Push("Hud", 1000, "A");
    const int32_t b = f.Push("Hud", 1000, "B");
    const int32_t c = f.Push("Hud", 1001, "A");
    const int32_t d = f.Push("Hud", 1002, "B");
    const int32_t e = f.Push("Bounty", 1002, "A");
    f.messages->RemoveMessagesFromSender("A");
    EXPECT_EQ(f.Handles("Hud"), (std::vector<int32_t>{b, d}));
    EXPECT_EQ(f.Q("Bounty").Count(), 0u) << "every queue";
    f.Q("Hud").Clear();
    // The definitions run 1000, 1000, 1001, 1000. A removal loop that stepped on after closing the
    // gap would skip h, which moves into g's place; only i may be left.
    const int32_t g = f.Push("Hud", 1000);
    const int32_t h = f.Push("Hud", 1000);
    const int32_t i = f.Push("Hud", 1001);
    const int32_t j = f.Push("Hud", 1000);
    f.Q("Hud").RemoveMessagesWithDefinition(1000);
    EXPECT_EQ(f.Handles("Hud"), (std::vector<int32_t>{i})) << "adjacent ones too";
    const int32_t k = f.Push("Hud", 1002);
    const int32_t l = f.Push("Hud", 1003);
    f.Q("Hud").RemoveHead();
    EXPECT_EQ(f.Handles("Hud"), (std::vector<int32_t>{k, l}));
    f.Q("Hud").RemoveTail();
    EXPECT_EQ(f.Handles("Hud"), (std::vector<int32_t>{k}));
    f.messages->RemoveMessage(k);
    EXPECT_EQ(f.Q("Hud").Count(), 0u);
    f.Q("Hud").RemoveHead();
    f.Q("Hud").RemoveTail();
    EXPECT_EQ(f.Q("Hud").Count(), 0u) << "nothing on an empty queue";
    (void)a, (void)c, (void)e, (void)g, (void)h, (void)j;
}

// Builds four playing sounds, hands them to one message and reads the commands that its removal
// sends. The second half does the same for a clear with fade.
TEST(UIMessageManager, ReleasingStopsTheMessagesSounds)
{
    MessagesFixture f;
    int32_t sound[4];
    for (int32_t& s : sound)
    {
        // Each request writes its handle into s. The loop below then finds the slot with that
        // handle and marks it as playing, as though the sound had started, with a voice of 20 + s
        // that can be recognised in the commands later.
        f.sounds.RequestSound(s, "s", 1, 0, 0, 0, KoMathVPU::Vector4{}, 1.0f, -1, 0);
        for (uint32_t n = 0; n < UISoundRequestManager::kSlots; ++n)
            if (f.sounds.slots[n].handle == s)
            {
                f.sounds.slots[n].state = UISoundRequestManager::Playing;
                f.sounds.slots[n].voice = 20 + s;
            }
    }
    const int32_t m = f.Push("Hud", 1000);
    UIMessage* message = f.Q("Hud").FindMessage(m);
    std::copy(std::begin(sound), std::end(sound), message->soundHandles);
    f.uiInbox.Construct();
    f.Q("Hud").RemoveMessage(m);
    ASSERT_EQ(f.uiInbox.GetCount(), 3) << "intro, definition and list sounds; the end sound plays on";
    // Indexes into soundHandles in the order the stop commands are sent. Index 2, the end sound,
    // is left out because it has to outlast the message.
    const uint32_t order[3] = {0, 1, 3};
    for (int32_t n = 0; n < 3; ++n)
    {
        const auto* stop = CommandAs<UISoundHandleCommand>(f.uiInbox.GetEntry(n).data, f.uiInbox.GetEntry(n).size);
        ASSERT_NE(stop, nullptr);
        EXPECT_EQ(stop->header.id, UICommand::StopSound);
        // The command carries the voice and not the request handle, so a request handle of 5 would
        // appear as 25.
        EXPECT_EQ(stop->handle, uint32_t(20 + sound[order[n]]));
    }

    // The slots are set to Playing again whatever the first removal left in them. Only one of the
    // new message's sound handles is filled; the others keep their empty marker, which is why
    // exactly one fade command is expected.
    const int32_t faded = f.Push("Hud", 1000);
    for (uint32_t n = 0; n < UISoundRequestManager::kSlots; ++n)
        f.sounds.slots[n].state = UISoundRequestManager::Playing;
    f.Q("Hud").FindMessage(faded)->soundHandles[UIMessage::DefinitionSound] = sound[1];
    f.uiInbox.Construct();
    f.Q("Hud").ClearWithFade();
    EXPECT_EQ(f.Q("Hud").Count(), 0u);
    // Reads the queue's storage directly, since the queue is now empty. Release has to clear the
    // record itself and not just lower the count, or the definition would stay referenced.
    EXPECT_TRUE(f.messages->hud.records[0].definition.IsNull()) << "a released message drops its definition";
    EXPECT_TRUE(f.messages->hud.records[0].Text.Equals(u""));
    ASSERT_EQ(f.uiInbox.GetCount(), 1);
    const auto* fade = CommandAs<UISoundHandleCommand>(f.uiInbox.GetEntry(0).data, f.uiInbox.GetEntry(0).size);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->header.id, UICommand::FadeOutSound);
    EXPECT_FLOAT_EQ(fade->value, 0.5f);
}

TEST(UIMessageManager, ExpiringAndExtending)
{
    MessagesFixture f;
    const int32_t untimed = f.Push("Hud", 1001);
    f.Q("Hud").ExpireMessage(untimed);
    // Expiring does not remove the message at once. It makes the message timed with 10000
    // microseconds left, less than one 16666 microsecond frame.
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 10000u);
    EXPECT_EQ(f.Q("Hud").At(0)->IsTimed, 1);
    f.Q("Hud").Clear();
    f.Push("Hud", 1001);
    f.Push("Hud", 1000);
    // The time is added to what remains, and an untimed head becomes timed: 0 + 1500000, then +
    // 1000 gives 1501000.
    f.Q("Hud").ExtendHeadTime(1500000);
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 1500000u);
    EXPECT_EQ(f.Q("Hud").At(0)->IsTimed, 1);
    EXPECT_EQ(f.Q("Hud").At(1)->remainingTime, 2500000u) << "only the head";
    f.Q("Hud").ExtendHeadTime(1000);
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 1501000u);
}

// The phases are 0 for nothing shown, 1 for the intro, 2 for the steady display and 3 for the
// outro. They are worked out from the head's remaining time, the element's intro and outro lengths
// and the definition's animation flag.
TEST(UIMessageManager, DisplayPhaseFollowsTheElementsIntroAndOutro)
{
    MessagesFixture f;
    UIMessageQueue& q = f.Q("Hud");
    EXPECT_EQ(q.GetDisplayPhase(), 0u);
    f.Push("Hud", 1004); // display 2 s, time includes the element's animation
    // Without an element there is no animation to wait for, so the phase is 2 whatever the
    // remaining time is.
    EXPECT_EQ(q.GetDisplayPhase(), 2u) << "no element";
    q.elementHandle = 3;
    q.elementIntro = 0.5f;
    q.elementOutro = 0.5f;
    // Both definitions display for 2 s with a 0.5 s intro and outro. For 1004 the animation comes
    // on top, 3 s in all, so the intro ends at 2500000. For 1003 it is taken out of the 2 s, so
    // the intro ends at 1500000. The outro starts below 500000 in both; exactly 500000 is still
    // phase 2.
    const struct
    {
        uint32_t definition;
        uint64_t remaining;
        uint32_t phase;
    } cases[] = {
        {1004, 2800000, 1}, {1004, 2500001, 1}, {1004, 2500000, 2}, {1004, 500000, 2}, {1004, 499999, 3},
        {1003, 1800000, 1}, {1003, 1500001, 1}, {1003, 1500000, 2}, {1003, 600000, 2}, {1003, 300000, 3},
    };
    for (const auto& c : cases)
    {
        // The element values are set once before the loop, so ClearAll has to leave them alone;
        // otherwise each case would fall back to phase 2.
        q.ClearAll();
        f.Push("Hud", c.definition);
        // Writes the time directly so that values one microsecond apart can be tried, which whole
        // frames could not reach.
        q.At(0)->remainingTime = c.remaining;
        EXPECT_EQ(q.GetDisplayPhase(), c.phase) << c.definition << " " << c.remaining;
    }
    q.suspended = 1;
    EXPECT_EQ(q.GetDisplayPhase(), 0u);
}

TEST(UIMessageManager, TheHeadRunsDownOnTheGameClockAndGoes)
{
    MessagesFixture f;
    const int32_t brief = f.Push("Hud", 1005); // 0.05 s
    const int32_t next = f.Push("Hud", 1000);
    const int32_t untimed = f.Push("Milestone", 1001);
    f.Frames(1);
    EXPECT_EQ(f.Q("Hud").At(0)->started, 1);
    EXPECT_EQ(f.Q("Hud").At(1)->started, 0) << "only the head starts";
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 50000u - 16666u);
    // Three frames take 49998 of the 50000 microseconds. The last 2 keep the message for one more
    // frame, so a 0.05 s message goes in the fourth update and not the third.
    f.Frames(2);
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 2u);
    EXPECT_TRUE(f.messages->ContainsMessage(brief));
    f.Frames(1);
    EXPECT_FALSE(f.messages->ContainsMessage(brief));
    EXPECT_EQ(f.Handles("Hud"), (std::vector<int32_t>{next}));
    // 200 frames come to about 3.3 s, longer than the longest display time in the table, so only
    // an untimed message can still be there.
    f.Frames(200);
    EXPECT_TRUE(f.messages->ContainsMessage(untimed)) << "an untimed message stays until removed";
}

TEST(UIMessageManager, AQueueWhoseGroupUnloadsIsEmptied)
{
    MessagesFixture f;
    f.Push("Hud", 1000);
    f.Push("Hud", 1001);
    f.Push("Bounty", 1000);
    // Suspended beforehand to show that a queue which is not running is emptied too and does not
    // stay suspended afterwards.
    f.Q("Hud").suspended = 1;
    f.groups.slots[2].state = UIFeedbackGroups::ReleasePending;
    f.Frames(1);
    EXPECT_EQ(f.Q("Hud").Count(), 0u);
    EXPECT_EQ(f.Q("Hud").suspended, 0);
    EXPECT_EQ(f.Q("Bounty").Count(), 0u);
}

// Each update picks one exclusive queue and rewrites the suspended flag of the others, including
// empty ones such as Transition. Hud is index 2 and Bounty index 5, so Bounty wins although Hud
// was pushed first.
TEST(UIMessageManager, TheHighestExclusiveHeadSuspendsTheOthers)
{
    MessagesFixture f;
    f.Push("Hud", 1003);
    f.Push("Bounty", 1003);
    f.Push("Online", 1000);
    f.Frames(1);
    EXPECT_EQ(f.messages->exclusiveQueue, 5u) << "the higher table index wins";
    EXPECT_EQ(f.Q("Bounty").suspended, 0);
    EXPECT_EQ(f.Q("Hud").suspended, 1);
    EXPECT_EQ(f.Q("Online").suspended, 1);
    EXPECT_EQ(f.Q("Transition").suspended, 1);
    EXPECT_FALSE(f.Q("Hud").IsShowingDefinition(1003)) << "a suspended queue shows nothing";
    const uint64_t held = f.Q("Hud").At(0)->remainingTime;
    f.Frames(3);
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, held) << "a suspended head keeps its time";
    EXPECT_LT(f.Q("Bounty").At(0)->remainingTime, 2000000u);

    // Handing over takes two updates. Hud is still suspended in the first, so its exclusive head
    // does not count, no candidate is found and the suspensions are lifted. Only the second update
    // sees Hud's head and makes it exclusive.
    f.Q("Bounty").RemoveHead();
    f.Frames(1);
    EXPECT_EQ(f.messages->exclusiveQueue, 59u) << "no candidate: all released";
    EXPECT_EQ(f.Q("Hud").suspended, 0);
    EXPECT_EQ(f.Q("Online").suspended, 0);
    f.Frames(1);
    EXPECT_EQ(f.messages->exclusiveQueue, 2u);
    EXPECT_EQ(f.Q("Bounty").suspended, 1);
    EXPECT_EQ(f.Q("Hud").suspended, 0);
}

// Finds a property by the CRC32 of its type and property names. It returns null for a property
// that is not registered, so callers check the result before using it.
const DovBinding::BindingPropertyRecord* Property(const DovBinding::BindingManager& m, const char* type,
                                                  const char* name)
{
    return DovBinding::BindingManager::FindProperty(m.FindType(StringCrc32(type)), StringCrc32(name));
}

TEST(UIMessageManager, RegistersTheMessageQueueAndManagerTypes)
{
    MessagesFixture f;
    using T = DovBinding::EBindingValueType;
    // The expected registration of each property. The names and descriptions are compared as exact
    // strings, so repeated or differently capitalised wording is part of what is pinned. A null
    // referenced type means that none is checked.
    const struct
    {
        const char* type;
        const char* property;
        const char* referenced;
        T code;
        uint32_t arity;
        uint32_t count;
        const char* description;
    } cases[] = {
        {"UIMessage", "IsTimed", nullptr, T::Bool, 0, 1, "Is the message timed?"},
        {"UIMessage", "Text", nullptr, T::WideTextPointer, 1, 1, "The main text of the message"},
        {"UIMessage", "SubText1", nullptr, T::WideTextPointer, 1, 1, "The 1st text of the message"},
        {"UIMessage", "SubText2", nullptr, T::WideTextPointer, 1, 1, "The 2nd text of the message"},
        {"UIMessage", "Colour", nullptr, T::Int32, 0, 1,
         "The colour this message has been set to, given as a UI Palette Colour enum value"},
        {"UIMessageQueue", "CurrentMessage", "UIMessage", T::ObjectReference, 1, 1,
         "The message at the head of the queue"},
        {"UIMessageQueue", "Message", "UIMessage", T::ObjectReference, 2, 7, "Message Queue"},
        {"UIMessageManager", "HUD", "UIMessageQueue", T::Record, 0, 1, "Hud messages"},
        {"UIMessageManager", "Milestone", "UIMessageQueue", T::Record, 0, 1, "Milestone messages"},
        {"UIMessageManager", "CameraQueue", "UIMessageQueue", T::Record, 0, 1, "Hud messages"},
        {"UIMessageManager", "Bounty", "UIMessageQueue", T::Record, 0, 1, "Bounty messages"},
        {"UIMessageManager", "Instructions", "UIMessageQueue", T::Record, 0, 1, "Instruction messages"},
        {"UIMessageManager", "Vantix", "UIMessageQueue", T::Record, 0, 1, "Status messages about vantix"},
        {"UIMessageManager", "Nitrous", "UIMessageQueue", T::Record, 0, 1, "Nitrous Messages"},
        {"UIMessageManager", "Damage", "UIMessageQueue", T::Record, 0, 1, "Damage Messages"},
        {"UIMessageManager", "Online", "UIMessageQueue", T::Record, 0, 1, "Online messages"},
        {"UIMessageManager", "System", "UIMessageQueue", T::Record, 0, 1, "System Status messages"},
        {"UIMessageManager", "Weapon", "UIMessageQueue", T::Record, 0, 1, "Weapon Messages"},
        {"UIMessageManager", "SecondaryQueue", "UIMessageQueue", T::Record, 0, 1, "Weapon Messages"},
        {"UIMessageManager", "Notifications", "UIMessageQueue", T::Record, 0, 1, "Notification Messages"},
        {"UIMessageManager", "Songs", "UIMessageQueue", T::Record, 0, 1, "Songs that are playing"},
    };
    for (const auto& c : cases)
    {
        const DovBinding::BindingPropertyRecord* p = Property(*f.bindings, c.type, c.property);
        ASSERT_NE(p, nullptr) << c.type << "." << c.property;
        EXPECT_EQ(p->valueCode, c.code) << c.property;
        EXPECT_EQ(p->arity, c.arity) << c.property;
        EXPECT_EQ(p->count, c.count) << c.property;
        EXPECT_STREQ(p->description, c.description);
        if (c.referenced != nullptr)
        {
            ASSERT_NE(p->referencedType, nullptr) << c.property;
            EXPECT_STREQ(p->referencedType->name, c.referenced);
        }
    }
    EXPECT_STREQ(f.bindings->FindType(StringCrc32("UIMessage"))->description, "A message displayed somewhere in the UI");
    EXPECT_STREQ(f.bindings->FindType(StringCrc32("UIMessageQueue"))->description,
                 "A queue of ui messages to be displayed");
    EXPECT_STREQ(f.bindings->FindType(StringCrc32("UIMessageManager"))->description,
                 "Handles all messages displayed by the UI");
    // These queues exist in the manager's table but are not exposed as bound properties, so they
    // can be reached only from code.
    EXPECT_EQ(Property(*f.bindings, "UIMessageManager", "Transition"), nullptr);
    EXPECT_EQ(Property(*f.bindings, "UIMessageManager", "Message Sequence"), nullptr);
    const DovBinding::BindingObjectRecord* root = f.bindings->FindObject(StringCrc32("UIMessages"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, f.messages.get());
    EXPECT_STREQ(root->description, "The UI message queues");

    // The fields lead to the queues they name; "Weapon" is the "Hud" queue.
    const uint8_t* base = reinterpret_cast<const uint8_t*>(f.messages.get());
    // For a Record property, location is the queue's byte offset inside the manager. Adding it to
    // the manager's address must give the same object as the search by name, which would catch a
    // property registered with the wrong member.
    const struct
    {
        const char* property;
        const char* queue;
    } places[] = {{"HUD", "Hud"},       {"Weapon", "Hud"},       {"CameraQueue", "Camera"},
                  {"Damage", "DamageQueue"}, {"Songs", "Song"},  {"SecondaryQueue", "SecondaryQueue"},
                  {"System", "System"}, {"Online", "Online"}};
    for (const auto& p : places)
        EXPECT_EQ(reinterpret_cast<const UIMessageQueue*>(base + Property(*f.bindings, "UIMessageManager", p.property)->location),
                  f.messages->FindQueue(p.queue))
            << p.property;
}

TEST(UIMessageManager, BoundGettersGiveNoValueForMissingOrSuspendedMessages)
{
    MessagesFixture f;
    UIMessageQueue& hud = f.Q("Hud");
    // For these getter properties, location is passed on to CallGetter and is not used as a byte
    // offset. The number given before it matches the property's registered arity: 1 for
    // CurrentMessage and the texts, 2 for the indexed Message.
    const auto* current = Property(*f.bindings, "UIMessageQueue", "CurrentMessage");
    const auto* indexed = Property(*f.bindings, "UIMessageQueue", "Message");
    const auto* text = Property(*f.bindings, "UIMessage", "Text");
    const auto* sub2 = Property(*f.bindings, "UIMessage", "SubText2");
    const UIMessage* out = nullptr;
    EXPECT_FALSE(f.bindings->CallGetter(&hud, &out, 1, current->location, 0)) << "empty";
    f.Push("Hud", 1000);
    f.Push("Hud", 1001);
    f.Push("Hud", 1002);
    ASSERT_TRUE(f.bindings->CallGetter(&hud, &out, 1, current->location, 0));
    EXPECT_EQ(out, hud.At(0));
    // The last argument is the element index plus one: 3 reads At(2). An argument of 6 is within
    // the 7 registered elements but beyond the 3 messages present, so it gives no value.
    ASSERT_TRUE(f.bindings->CallGetter(&hud, &out, 2, indexed->location, 3));
    EXPECT_EQ(out, hud.At(2)) << "element indexes count from 1";
    EXPECT_FALSE(f.bindings->CallGetter(&hud, &out, 2, indexed->location, 6)) << "index 5 of 3 messages";
    const char16_t* units = nullptr;
    ASSERT_TRUE(f.bindings->CallGetter(hud.At(0), &units, 1, text->location, 0));
    EXPECT_EQ(std::u16string(units), u"You scored I13:12");
    EXPECT_FALSE(f.bindings->CallGetter(hud.At(0), &units, 1, sub2->location, 0)) << "an empty text";
    hud.suspended = 1;
    EXPECT_FALSE(f.bindings->CallGetter(&hud, &out, 1, current->location, 0));
    EXPECT_FALSE(f.bindings->CallGetter(&hud, &out, 2, indexed->location, 1));
}

// Online holds 3 messages. Fullness is asked before each push, so the test sees the change happen
// at the third one, and then sees it undone by one removal.
TEST(UIMessageManager, AQueueIsFullWhenItsCountReachesItsCapacity)
{
    MessagesFixture f;
    UIMessageQueue& online = f.Q("Online");
    int32_t last = 0;
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(online.IsFull()) << i;
        last = f.Push("Online", 1000 + i);
    }
    EXPECT_TRUE(online.IsFull());
    EXPECT_EQ(online.Count(), online.Capacity());
    online.RemoveMessage(last);
    EXPECT_FALSE(online.IsFull());
}

// The game flow's pause and the HUD's hold keep a queue's messages without showing them, apart
// from the exclusivity's suspension, which every update rewrites.
TEST(UIMessageManager, PausedAndHiddenQueuesAndPausedMessagesKeepTheirMessagesAndShowNone)
{
    struct Case
    {
        const char* what;
        // A pointer to the flag member lets one loop body cover both queue flags. It is null for
        // the manager-wide case, so it has to be tested before use.
        uint8_t UIMessageQueue::*queueFlag;
        bool allMessages;
    };
    for (const Case c : {Case{"paused", &UIMessageQueue::paused, false}, Case{"hidden", &UIMessageQueue::hidden, false},
                         Case{"messages paused", nullptr, true}})
    {
        // A new fixture for each case, so that neither flags nor elapsed time carry over to the
        // next.
        MessagesFixture f;
        UIMessageQueue& hud = f.Q("Hud");
        const auto* current = Property(*f.bindings, "UIMessageQueue", "CurrentMessage");
        const int32_t brief = f.Push("Hud", 1005); // 0.05 s
        f.Push("Milestone", 1003);                  // exclusive
        if (c.queueFlag != nullptr)
        {
            hud.*c.queueFlag = 1;
            f.Q("Milestone").*c.queueFlag = 1;
        }
        if (c.allMessages)
            f.messages->messagesPaused = 1;
        // Ten frames are about 166 ms, more than three times the brief message's 50 ms, so its
        // survival shows that the countdown really stood still.
        f.Frames(10);
        ASSERT_TRUE(f.messages->ContainsMessage(brief)) << c.what;
        EXPECT_EQ(hud.At(0)->remainingTime, 50000u) << c.what << ": the head does not run down";
        EXPECT_EQ(hud.At(0)->started, 0) << c.what;
        EXPECT_EQ(hud.GetDisplayPhase(), 0u) << c.what;
        EXPECT_FALSE(hud.IsShowingDefinition(1005)) << c.what;
        const UIMessage* out = nullptr;
        EXPECT_FALSE(f.bindings->CallGetter(&hud, &out, 1, current->location, 0)) << c.what;
        // The exclusive head on Milestone is withheld too, so it is no candidate; otherwise a
        // queue showing nothing would silence the ones that can show.
        EXPECT_EQ(f.messages->exclusiveQueue, 59u) << c.what << ": a withheld exclusive head suspends nothing";
        EXPECT_EQ(hud.suspended, 0) << c.what;
        EXPECT_EQ(f.Q("Online").suspended, 0) << c.what;
        // Only a per-queue flag leaves other queues running, so this part is left out when the
        // manager pauses everything.
        if (c.queueFlag != nullptr)
        {
            f.Push("Bounty", 1000);
            f.Frames(1);
            EXPECT_EQ(f.Q("Bounty").At(0)->started, 1) << c.what << ": the other queues still show";
            hud.*c.queueFlag = 0;
            f.Q("Milestone").*c.queueFlag = 0;
        }
        else
            f.messages->messagesPaused = 0;
        // A single update does both things: Hud's head runs down by one frame, and by the end of
        // it Milestone, index 3, has become exclusive and suspended Hud. The countdown therefore
        // still uses the suspension state from before this update's choice.
        f.Frames(1);
        EXPECT_EQ(hud.At(0)->remainingTime, 50000u - 16666u) << c.what << ": released, it shows again";
        EXPECT_EQ(f.messages->exclusiveQueue, 3u) << c.what;
        EXPECT_EQ(hud.suspended, 1) << c.what;
    }
}

TEST(UIMessageManager, TheDefinitionFlagWordIsTheWordAfterTheId)
{
    MessagesFixture f;
    // 0 is returned both for a known definition with no flags, such as 1000, and for one that
    // cannot be found, so the result does not tell whether a definition exists. Once its group is
    // no longer loaded, 1002 gives 0 as well.
    EXPECT_EQ(f.messages->GetDefinitionFlags(1002), 0x10001u);
    EXPECT_EQ(f.messages->GetDefinitionFlags(1000), 0u);
    EXPECT_EQ(f.messages->GetDefinitionFlags(4242), 0u) << "a definition no loaded group holds";
    f.groups.slots[2].state = UIFeedbackGroups::Loading;
    EXPECT_EQ(f.messages->GetDefinitionFlags(1002), 0u);
}
} // namespace
