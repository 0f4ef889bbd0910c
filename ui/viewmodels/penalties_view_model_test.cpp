/*
 * Checks the penalty model against a real message queue, formatter and binding manager, with
 * hand-built message definitions in place of loaded data. Each test builds its own PenaltyFixture,
 * which leaves the model initialised on an empty queue. The tests then call ShowPenalty or push
 * messages directly, and call Update before reading the active flag, because only Update refreshes
 * it. Between them they cover the text table, registration, replacement of earlier messages, the
 * ending phase and a model without a queue.
 */
#include "ui/viewmodels/penalties_view_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "resource/binding/binding_manager.h"
#include "ui/managers/feedback_message_queue.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_feedback_groups.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/managers/ui_message_test_support.h"

namespace penalties_view_model_test
{
using namespace DovViewModels;
using B = UIRecordBuilder;

// Member order matters: members are destroyed in reverse, so the binding manager goes before the
// heap it was given, and the heap before the block that backs it.
struct PenaltyFixture
{
    CallerBlock block{256 * 1024};
    MemoryHeap heap;
    // Held by pointer because it can only be built once the constructor body has initialised the
    // heap.
    std::unique_ptr<DovBinding::BindingManager> bindings;
    UIRecordBuilder data;
    MessageTestLanguage language;
    LocalisedTextFormatter formatter;
    UIFeedbackGroups groups;
    UIMessageServices services;
    FixedMessageArray<7> queue;
    PenaltiesViewModel model;
    int owner = 0;

    PenaltyFixture()
    {
        EXPECT_TRUE(heap.Init(block.data(), 256 * 1024));
        bindings = std::make_unique<DovBinding::BindingManager>("Game Logic Module", &heap);
        language.strings[618433] = u"Speeding";
        // The penalty's template: its {time} and {type} names must match the parameter names
        // ShowPenalty sets.
        language.strings[900] = u"+{time}s {type}";
        formatter.Initialise(&language, nullptr, nullptr);
        groups.Initialise();
        services.groups = &groups;
        services.formatter = &formatter;
        uint8_t* definitions[2];
        // The second id stands for any message that is not a penalty; tests use it to occupy the
        // front of the queue.
        const uint32_t ids[2] = {618430, 4242};
        for (int i = 0; i < 2; ++i)
        {
            uint8_t* r = data.Record(320);
            B::U32(r, 16, ids[i]);
            // Display time in seconds: 3.0 here is the 3000000 that a later test reads back as
            // remainingTime.
            B::F32(r, 256, 3.0f);
            // Only the penalty definition gets a text; the other has text id 0.
            B::U32(r, 260, i == 0 ? 900 : 0);
            definitions[i] = r;
        }
        uint8_t* group = data.Record(64);
        data.HandleList(group, 32, definitions, 2);
        groups.slots[1].number = 77;
        // The group is put into its slot by hand and marked loaded, so no resource loading is
        // needed before messages are pushed.
        groups.slots[1].state = UIFeedbackGroups::Loaded;
        groups.slots[1].group = data.HandleOf(group);
        queue.Initialise("Penalty", 1, nullptr, &services);
        EXPECT_TRUE(model.Initialise(&owner, *bindings, &queue));
    }
    // The front message played out to its last frames, as the presentation leaves it.
    void EndFront()
    {
        queue.elementHandle = 5;
        queue.elementOutro = 0.5f;
        // The queue must not be empty here, as the front is dereferenced unchecked. The message
        // stays queued after this, so a test can see it in its ending phase.
        queue.ExpireMessage(queue.At(0)->handle);
    }
};

TEST(PenaltiesViewModelTest, TypeTextsByIndex)
{
    const uint32_t expected[] = {618433, 618432, 0, 0, 618434, 0, 0, 0, 0};
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(PenaltiesViewModel::TypeText(i), expected[i]) << i;
    // 9 is the first index past the table and -1 the nearest below it; both must give 0 like an
    // entry without text.
    EXPECT_EQ(PenaltiesViewModel::TypeText(9), 0u);
    EXPECT_EQ(PenaltiesViewModel::TypeText(-1), 0u);
    EXPECT_EQ(PenaltiesViewModel::TypeText(1000), 0u);
}

TEST(PenaltiesViewModelTest, RegisteredAsPenaltiesRoot)
{
    PenaltyFixture f;
    EXPECT_EQ(f.model.module, &f.owner);
    EXPECT_EQ(f.model.active, 0);
    EXPECT_EQ(f.model.messageHandle, 0x7fffffff);
    const auto* type = f.bindings->FindType(StringCrc32("PenaltiesViewModel"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "PenaltiesViewModel");
    const auto* field = DovBinding::BindingManager::FindProperty(type, StringCrc32("IsPenaltyActive"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->valueCode, DovBinding::EBindingValueType::Bool);
    EXPECT_STREQ(field->description, "Are we getting a penalty right now frame");
    const auto* root = f.bindings->FindObject(StringCrc32("Penalties"));
    ASSERT_NE(root, nullptr);
    // The root refers to the model itself, so bound readers see each change Update makes.
    EXPECT_EQ(root->object, &f.model);
    EXPECT_STREQ(root->description, "A View Model Used For Penalties");
}

TEST(PenaltiesViewModelTest, ShowQueuesTheMessageWithTimeAndType)
{
    PenaltyFixture f;
    f.model.ShowPenalty(0, 4.6f);
    ASSERT_EQ(f.queue.Count(), 1u);
    const UIMessage* m = f.queue.At(0);
    EXPECT_EQ(m->definitionId, 618430u);
    EXPECT_EQ(m->handle, f.model.messageHandle);
    EXPECT_EQ(m->senderHash, StringCrc32("Penalties"));
    char text[64];
    // 4.6 seconds is rounded to 5, and type 0 resolves through id 618433 to "Speeding".
    EXPECT_STREQ(m->Text.ToNarrow(text, sizeof text), "+I13:5s Speeding");
    f.model.Update();
    EXPECT_EQ(f.model.active, 1);
}

TEST(PenaltiesViewModelTest, TypeWithoutTextStillShows)
{
    PenaltyFixture f;
    f.model.ShowPenalty(2, 10.0f);
    ASSERT_EQ(f.queue.Count(), 1u);
    char text[64];
    // The type parameter is text id 0: the formatter's mark for a missing string, no type text.
    EXPECT_STREQ(f.queue.At(0)->Text.ToNarrow(text, sizeof text), "+I13:10s 0");
    f.model.Update();
    EXPECT_EQ(f.model.active, 1);
}

TEST(PenaltiesViewModelTest, SecondPenaltyReplacesTheFirst)
{
    PenaltyFixture f;
    f.model.ShowPenalty(0, 5.0f);
    // Saved now because the next ShowPenalty overwrites the model's handle.
    const int32_t first = f.model.messageHandle;
    f.model.Update();
    f.model.ShowPenalty(4, 3.0f);
    ASSERT_EQ(f.queue.Count(), 1u);
    // The first penalty was at the front, so it was expired and then removed as the head within
    // the same call, leaving one message.
    EXPECT_FALSE(f.queue.ContainsMessage(first));
    EXPECT_NE(f.model.messageHandle, first);
    EXPECT_EQ(f.queue.At(0)->handle, f.model.messageHandle);
    f.model.Update();
    EXPECT_EQ(f.model.active, 1);
}

TEST(PenaltiesViewModelTest, FrontOfAnotherKindIsRemovedToo)
{
    PenaltyFixture f;
    int32_t other = 0;
    f.queue.PushMessage(other, 4242, "Other", nullptr, 0, nullptr);
    ASSERT_EQ(f.queue.Count(), 1u);
    f.model.Update();
    EXPECT_EQ(f.model.active, 0); // not a penalty message
    int32_t second = 0;
    f.queue.PushMessage(second, 4242, "Other", nullptr, 0, nullptr);
    // The model has shown nothing yet, so there is no handle to expire. Only the head is dropped,
    // which moves the second message to the front and puts the penalty behind it.
    f.model.ShowPenalty(1, 2.0f);
    ASSERT_EQ(f.queue.Count(), 2u);
    EXPECT_EQ(f.queue.At(0)->handle, second);
    EXPECT_EQ(f.queue.At(1)->definitionId, 618430u);
    f.model.Update();
    EXPECT_EQ(f.model.active, 0); // the penalty waits behind the other message
}

TEST(PenaltiesViewModelTest, EndingMessageIsNoLongerActive)
{
    PenaltyFixture f;
    f.model.ShowPenalty(0, 5.0f);
    const int32_t handle = f.model.messageHandle;
    f.model.Update();
    EXPECT_EQ(f.model.active, 1);
    f.EndFront();
    // Expiring shortens the remaining time to 10000 rather than removing the message, so the front
    // is still a penalty and only the display phase makes it inactive.
    EXPECT_EQ(f.queue.At(0)->remainingTime, 10000u);
    f.model.Update();
    EXPECT_EQ(f.model.active, 0);
    // Update leaves the handle alone even when the message is ending.
    EXPECT_EQ(f.model.messageHandle, handle);
    f.queue.RemoveHead();
    f.model.Update();
    // With the queue empty there is no front message, which also reads as inactive.
    EXPECT_EQ(f.model.active, 0);
}

TEST(PenaltiesViewModelTest, PreviousMessageBehindTheFrontIsEnded)
{
    PenaltyFixture f;
    int32_t other = 0;
    f.queue.PushMessage(other, 4242, "Other", nullptr, 0, nullptr);
    f.model.ShowPenalty(0, 5.0f);
    const int32_t first = f.model.messageHandle;
    ASSERT_EQ(f.queue.Count(), 1u); // the other front was dropped
    int32_t behind = 0;
    // Pushes the penalty back to position 1, the one case where removing the head does not also
    // remove the earlier penalty.
    f.queue.PushMessageAtFront(behind, 4242, "Other", nullptr, 0, nullptr);
    ASSERT_EQ(f.queue.At(1)->handle, first);
    EXPECT_EQ(f.queue.At(1)->remainingTime, 3000000u);
    f.model.ShowPenalty(0, 6.0f);
    ASSERT_EQ(f.queue.Count(), 2u);
    // The head removed was the other message, so the first penalty moves up, cut from 3000000 to
    // 10000, and the new one waits behind it.
    EXPECT_EQ(f.queue.At(0)->handle, first);
    EXPECT_EQ(f.queue.At(0)->remainingTime, 10000u);
    EXPECT_EQ(f.queue.At(1)->handle, f.model.messageHandle);
}

TEST(PenaltiesViewModelTest, NoQueueDoesNothing)
{
    // Never initialised, so its queue is null: ShowPenalty must return before it touches the
    // handle.
    PenaltiesViewModel model;
    model.ShowPenalty(0, 1.0f);
    model.Update();
    EXPECT_EQ(model.active, 0);
    EXPECT_EQ(model.messageHandle, 0x7fffffff);
}
} // namespace penalties_view_model_test
