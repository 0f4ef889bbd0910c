#include "ui/pages/page_text_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "network/network_request_pool.h"
#include "player/system_module.h"
#include "ui/pages/page_script_test_support.h"
#include "network/online_state_seam.h"

namespace
{
using page_test::FakeNetwork;
using page_test::ScriptedPageRig;

class TextEntryTest : public ::testing::Test
{
protected:
    TextEntryTest()
    {
        m_saved = GetModuleDirectory().GetInboxSlot(InboxSlot::System);
        GetModuleDirectory().SetInboxSlot(InboxSlot::System, inbox.get());
        entry.Start();
    }
    ~TextEntryTest() override
    {
        entry.Release();
        GetModuleDirectory().SetInboxSlot(InboxSlot::System, m_saved);
    }

    // The ids of the system commands posted so far, then the inbox emptied.
    std::vector<uint32_t> TakePosted()
    {
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < inbox->list.count; ++i)
        {
            ModuleCommandHeader head;
            std::memcpy(&head, inbox->list.entries[i].data, sizeof head);
            ids.push_back(head.id);
        }
        inbox->list.Reset();
        return ids;
    }
    // Answers the waiting filter requests with the text (or the error); the texts they carried.
    std::vector<std::string> AnswerFilter(const char* answer, uint32_t error = 0)
    {
        std::vector<std::string> texts;
        RecordList& list = net.input.requests.list;
        for (int32_t i = 0; i < list.count; ++i)
        {
            ProfanityFilterRequest message;
            std::memcpy(&message, list.entries[i].data, sizeof message);
            EXPECT_EQ(message.head.kind, 55u);
            EXPECT_EQ(message.length, -1);
            EXPECT_EQ(message.answerBytes, 2048u);
            texts.emplace_back(message.text);
            if (answer != nullptr)
                std::memcpy(message.answer, answer, std::strlen(answer) + 1);
            uint8_t result[24] = {};
            OnlineStateSeam::PostResult(net.module, message.head.requestId, error, result, sizeof result);
        }
        list.Reset();
        return texts;
    }
    void Type(const char16_t* text, uint32_t keyboardState)
    {
        std::u16string t(text);
        std::memcpy(rig.system->keyboard.enteredText, t.c_str(), (t.size() + 1) * 2);
        rig.system->keyboard.entryState = keyboardState;
    }

    ScriptedPageRig rig;
    FakeNetwork net;
    std::unique_ptr<SystemInbox> inbox = std::make_unique<SystemInbox>();
    TextEntry entry;

private:
    void* m_saved = nullptr;
};

TEST_F(TextEntryTest, TheLimitFollowsTheLanguageAndNeverDropsBelowNineteen)
{
    struct Case
    {
        uint32_t language;
        uint32_t maximum;
        const char* initial;
        uint32_t limit;
    };
    const Case cases[] = {
        {8, 30, "abcde", 19},
        {8, 90, "abcde", 30},
        {7, 90, "", 30},
        {12, 91, "", 30},
        {8, 60, "a long name of 25 letters", 25},
        {8, 60, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 20},
        {6, 90, "abcde", 90},
        {13, 90, "abcde", 90},
        {1, 12, "", 19},
        {1, 0, "", 19},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextEntry::CharacterLimit(c.language, c.maximum, c.initial), c.limit)
            << c.language << " " << c.maximum << " " << c.initial;
}

TEST_F(TextEntryTest, OpenPostsTheKeyboardWithItsTextsAndLimit)
{
    rig.system->language = 8;
    entry.Open("Name", "Who are you?", "Al\xC3\xA9", 90, 4);
    ASSERT_EQ(inbox->list.count, 1);
    SystemVirtualKeyboardCommand c;
    std::memcpy(&c, inbox->list.entries[0].data, sizeof c);
    EXPECT_EQ(c.header.id, 3u);
    EXPECT_EQ(std::u16string(c.first), u"Al\u00E9");
    EXPECT_EQ(std::u16string(c.second), u"Name");
    EXPECT_EQ(std::u16string(c.third), u"Who are you?");
    EXPECT_EQ(c.word, 30u);
    EXPECT_EQ(c.flag, 4);
    EXPECT_EQ(entry.state, 0u);
    EXPECT_EQ(entry.result, 3u) << "nothing entered yet";
    // Texts longer than their rooms are cut, and stay terminated.
    std::string longTitle(300, 't');
    std::string longInitial(700, 'i');
    entry.Open(longTitle.c_str(), longTitle.c_str(), longInitial.c_str(), 10);
    EXPECT_EQ(std::u16string(entry.title).size(), 127u);
    EXPECT_EQ(std::u16string(entry.description).size(), 127u);
    EXPECT_EQ(std::u16string(entry.initialText).size(), 511u);
    EXPECT_EQ(entry.limit, 700u) << "the initial text's length, above a third of the maximum";
}

TEST_F(TextEntryTest, AnAcceptedTextIsFilteredAndPublished)
{
    entry.Open("t", "d", "", 20);
    TakePosted();
    Type(u"", VirtualKeyboard::kEditing);
    entry.Update();
    EXPECT_EQ(entry.result, 0u) << "still typing";
    EXPECT_TRUE(TakePosted().empty());
    Type(u"Caf\u00E9 racer", VirtualKeyboard::kEntered);
    entry.Update();
    EXPECT_EQ(TakePosted(), std::vector<uint32_t>{2}) << "the keyboard is closed";
    EXPECT_EQ(entry.state, 1u);
    EXPECT_STREQ(entry.enteredText, "Caf\xC3\xA9 racer");
    entry.Update();
    EXPECT_EQ(entry.state, 1u) << "waits for the filter";
    EXPECT_EQ(AnswerFilter("Caf\xC3\xA9 ****r"), std::vector<std::string>{"Caf\xC3\xA9 racer"});
    entry.Update();
    EXPECT_EQ(entry.state, 2u);
    EXPECT_EQ(entry.result, 1u);
    EXPECT_STREQ(entry.filteredText, "Caf\xC3\xA9 ****r");
    // While a second entry is filtered the first one's text is gone.
    entry.Open("t", "d", "", 20);
    Type(u"again", VirtualKeyboard::kEntered);
    entry.Update();
    EXPECT_EQ(entry.state, 1u);
    EXPECT_STREQ(entry.filteredText, "");
    AnswerFilter(nullptr);
    entry.Update();
    EXPECT_EQ(entry.result, 1u);
    EXPECT_STREQ(entry.filteredText, "") << "a filter that wrote nothing leaves nothing";
    // A third entry, refused by the filter, publishes nothing.
    entry.Open("t", "d", "", 20);
    Type(u"bad", VirtualKeyboard::kEntered);
    entry.Update();
    AnswerFilter("bad", 3);
    entry.Update();
    EXPECT_EQ(entry.result, 2u);
    EXPECT_STREQ(entry.filteredText, "");
}

TEST_F(TextEntryTest, ACancelledKeyboardGivesTwoAndNoText)
{
    entry.Open("t", "d", "x", 20);
    TakePosted();
    Type(u"typed", VirtualKeyboard::kCancelled);
    entry.Update();
    EXPECT_EQ(entry.result, 2u);
    EXPECT_EQ(entry.state, 2u);
    EXPECT_STREQ(entry.filteredText, "");
    EXPECT_EQ(TakePosted(), std::vector<uint32_t>{2});
    EXPECT_EQ(net.input.requests.list.count, 0) << "nothing is sent to the filter";
}

TEST_F(TextEntryTest, AFullKeyboardOfThreeByteCharactersIsConvertedWhole)
{
    std::u16string text(1000, u'\u20AC');
    entry.Open("t", "d", "", 20);
    std::u16string cut = text.substr(0, 511);
    Type(cut.c_str(), VirtualKeyboard::kEntered);
    entry.Update();
    EXPECT_EQ(std::strlen(entry.enteredText), 511u * 3);
    AnswerFilter(nullptr);
    entry.Update();
    EXPECT_EQ(entry.result, 1u);
}

TEST_F(TextEntryTest, AFilterAnswerWithoutATerminatorIsCutAtItsRoom)
{
    entry.Open("t", "d", "", 20);
    Type(u"hi", VirtualKeyboard::kEntered);
    entry.Update();
    RecordList& list = net.input.requests.list;
    ASSERT_EQ(list.count, 1);
    ProfanityFilterRequest message;
    std::memcpy(&message, list.entries[0].data, sizeof message);
    std::memset(message.answer, 'x', message.answerBytes);
    uint8_t result[24] = {};
    OnlineStateSeam::PostResult(net.module, message.head.requestId, 0, result, sizeof result);
    list.Reset();
    entry.Update();
    EXPECT_EQ(std::strlen(entry.filteredText), 2047u);
}

TEST_F(TextEntryTest, ClosingOnUnloadClosesOrCancelsTheKeyboard)
{
    struct Case
    {
        uint32_t keyboard;
        std::vector<uint32_t> posted;
        uint32_t state;
    };
    const Case cases[] = {
        {VirtualKeyboard::kIdle, {}, 0},
        {VirtualKeyboard::kCancelled, {2}, 0},
        {VirtualKeyboard::kEntered, {2}, 0},
        {VirtualKeyboard::kEditing, {4}, 2},
    };
    for (const Case& c : cases)
    {
        entry.Open("t", "d", "", 20);
        TakePosted();
        rig.system->keyboard.entryState = c.keyboard;
        EXPECT_TRUE(entry.CloseKeyboard());
        EXPECT_EQ(TakePosted(), c.posted) << c.keyboard;
        EXPECT_EQ(entry.state, c.state) << c.keyboard;
    }
}

TEST_F(TextEntryTest, WithoutANetworkTheFilterRefusesTheText)
{
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, nullptr);
    entry.Open("t", "d", "", 20);
    Type(u"hi", VirtualKeyboard::kEntered);
    entry.Update();
    entry.Update();
    EXPECT_EQ(entry.result, 2u);
    EXPECT_EQ(entry.state, 2u);
    GetModuleDirectory().SetInboxSlot(InboxSlot::NetworkInput, &net.input);
}
TEST_F(TextEntryTest, ResetForgetsTheLastEntry)
{
    entry.Open("t", "d", "", 20);
    Type(u"kept", VirtualKeyboard::kEntered);
    entry.Update();
    AnswerFilter("kept");
    entry.Update();
    ASSERT_EQ(entry.result, 1u);
    entry.Reset();
    EXPECT_EQ(entry.result, 3u);
    EXPECT_EQ(entry.state, 2u);
    EXPECT_STREQ(entry.enteredText, "");
    EXPECT_STREQ(entry.filteredText, "");
    entry.Start();
}

} // namespace
