/*
 * Drives the page runner by hand and checks what it asks the page loader to show. Each test opens,
 * advances, suspends or closes contexts on a fresh runner, then reads the resulting PageState or a
 * bound text. The tests mostly play the loader themselves by writing fields such as visible,
 * loaded, loader.state and a page's saved index, so a step that depends on such a field must come
 * after the write. Tests that care about being online put a FakeNetwork on the stack, which fills
 * the module directory's network slots while it lives.
 */
#include "ui/pages/page_runner.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "core/text/crc.h"
#include "player/save/json_document.h"
#include "resource/binding/text_binding_readers.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/pages/page_runner_test_support.h"
#include "network/online_state_seam.h"

namespace
{
using page_test::Bindings;
using page_test::TestHeap;

// The binding manager gets the address of one instance plus field offsets and reads the memory
// directly. The struct must therefore stay plain enough for offsetof, and the instance must
// outlive the lookups made on it. It owns no text; both pointers refer to string literals.
struct BoundRecord
{
    const char* name;
    // Holds the name of a sibling field, so a nested path can be tested: {Rec.{Rec.Inner}} first
    // becomes {Rec.Name} and then gives Garage.
    const char* inner;
    int32_t count;
};

// Member order matters. The runner is given pointers to the binding manager and the session heap,
// so it is declared last and destroyed first; the record comes before the bindings because the
// manager points into it.
class PageRunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& m = bindings.manager;
        // The type has to exist before fields are added to it or an object is made of it. A failed
        // ASSERT here makes gtest skip the test body, though TearDown still runs.
        ASSERT_TRUE(m.RegisterType("PagesTestRecord", sizeof(BoundRecord), "test"));
        ASSERT_TRUE(m.RegisterField("PagesTestRecord", "Name", nullptr, offsetof(BoundRecord, name), 1,
                                    DovBinding::EBindingValueType::TextPointer, 0, ""));
        ASSERT_TRUE(m.RegisterField("PagesTestRecord", "Inner", nullptr, offsetof(BoundRecord, inner), 1,
                                    DovBinding::EBindingValueType::TextPointer, 0, ""));
        ASSERT_TRUE(m.RegisterField("PagesTestRecord", "Count", nullptr, offsetof(BoundRecord, count), 1,
                                    DovBinding::EBindingValueType::Int32, 0, ""));
        ASSERT_TRUE(m.RegisterObject("Rec", "PagesTestRecord", &record, ""));
        ASSERT_TRUE(runner.Init(&bindings.manager, &session.heap));
    }
    void TearDown() override
    {
        // Stop comes first because it shuts the running members down, while Reset drops the
        // binding manager and session heap pointers. It runs for tests that never called Start as
        // well, and after a test that already stopped, where a second stop has no effect. A test
        // that resets the runner itself has to call Init again before it ends.
        runner.Stop();
        runner.Reset();
    }

    // Takes a fresh snapshot on each call. The page name is held in the snapshot, but context and
    // indexSlot still point into the runner's own stacks, so writes through them change the live
    // state.
    PageState State()
    {
        PageState s;
        runner.GetPageState(s);
        return s;
    }
    // Resolves a binding path the way bound text does, parsing and reading it anew on each call so
    // that no earlier value is kept. Flags come back as "TRUE" or "FALSE" and an unresolved value
    // as "<NULL>". The result is copied into a std::string because the fixed buffer ends with the
    // function.
    std::string Text(const char* path)
    {
        DovBinding::BindingPath p;
        p.Parse(path, &bindings.manager);
        DovBinding::ValueTextBindingReader reader(&p, &bindings.manager);
        FixedStringN<128> out;
        reader.Read(out);
        return out.GetText();
    }

    BoundRecord record{"Garage", "Name", 7};
    Bindings bindings;
    TestHeap session;
    PageRunner runner;
};

TEST_F(PageRunnerTest, InitRegistersTheRunnerAndFirstVisitUntilTheFirstAdvance)
{
    const DovBinding::BindingTypeRecord* type = bindings.manager.FindType(StringCrc32("PageRunner"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "PageRunner");
    const DovBinding::BindingObjectRecord* root = bindings.manager.FindObject(StringCrc32("PageRunner"));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->description, "Page Runner State");
    const DovBinding::BindingPropertyRecord* first = DovBinding::BindingManager::FindProperty(type, StringCrc32("FirstVisit"));
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->description, "Is this the first time we have been to vantix this gameplay session?");
    EXPECT_EQ(Text("PageRunner.FirstVisit"), "TRUE");
    runner.OpenContext("A", "p1");
    EXPECT_EQ(Text("PageRunner.FirstVisit"), "TRUE") << "opening a context is no advance";
    runner.AdvancePage("p2");
    EXPECT_EQ(Text("PageRunner.FirstVisit"), "FALSE");
    // An empty name is tried after the flag has already dropped, to show that it does not bring
    // the first visit back.
    runner.AdvancePage("");
    EXPECT_EQ(Text("PageRunner.FirstVisit"), "FALSE");
    // The runner itself is the source behind the name Vantix, which is how paths such as
    // Vantix.Page.PageLoaded reach it in the later test.
    EXPECT_EQ(bindings.manager.FindNamedSource(StringCrc32("Vantix")), &runner);
}

TEST_F(PageRunnerTest, PageStatesFollowTheStacks)
{
    EXPECT_EQ(State().kind, uint32_t(PageState::kNoop)) << "no context";
    runner.OpenContext("A", "p1");
    PageState s = State();
    EXPECT_EQ(s.kind, uint32_t(PageState::kLoad));
    EXPECT_EQ(s.method, uint32_t(kPageAdvance));
    EXPECT_STREQ(s.page.GetText(), "p1");
    EXPECT_EQ(s.fake, 1) << "the first context's only page has nothing behind it";
    EXPECT_EQ(s.indexSlot, nullptr);

    PageContext* a = runner.contexts.GetTop();
    // Stands in for the position the loader would save. The slot belongs to p1's entry on the
    // stack, so the 4 survives while p2 lies above it and returns as restoredIndex once
    // GoBackAPage removes p2.
    a->pages[0].state.index = 4;
    runner.AdvancePage("p2");
    s = State();
    EXPECT_EQ(s.kind, uint32_t(PageState::kLoad));
    EXPECT_EQ(s.context, a);
    EXPECT_EQ(s.method, uint32_t(kPageAdvance));
    EXPECT_STREQ(s.page.GetText(), "p2");
    EXPECT_EQ(s.fake, 0);
    EXPECT_EQ(s.indexSlot, &a->pages[0].state.index) << "p1's position slot";

    runner.GoBackAPage();
    s = State();
    EXPECT_EQ(s.method, uint32_t(kPageBack));
    EXPECT_STREQ(s.page.GetText(), "p1");
    EXPECT_EQ(s.restoredIndex, 4u);
    EXPECT_EQ(a->pageCount, 1u);

    // A change replaces the top entry in place: p1 becomes p3, and the count stays 1 where an
    // advance would have made it 2.
    runner.ChangePage("p3");
    s = State();
    EXPECT_EQ(s.method, uint32_t(kPageChange));
    EXPECT_STREQ(s.page.GetText(), "p3");
    EXPECT_EQ(a->pageCount, 1u) << "a change keeps the page count";

    // A context above another: a real ADVANCE with the lower context's top page as slot.
    a->pages[0].state.index = 9;
    runner.OpenContext("B", "q1");
    s = State();
    EXPECT_EQ(s.fake, 0);
    EXPECT_EQ(s.indexSlot, &a->pages[0].state.index);
    EXPECT_STREQ(s.context->name.GetText(), "B");
    EXPECT_EQ(s.context->prev_ctxt, a);

    // Suspending the top hides it; opening it again resumes its stack with BACK.
    runner.AdvancePage("q2");
    runner.SuspendTopContext();
    s = State();
    EXPECT_EQ(s.kind, uint32_t(PageState::kHide));
    EXPECT_STREQ(s.context->name.GetText(), "B");
    // Entry 1 is q2, the page on top of B. A hide hands out the top page's own slot, so the 2
    // written below is what the resume gives back as restoredIndex.
    EXPECT_EQ(s.indexSlot, &s.context->pages[1].state.index);
    runner.contexts.GetTop()->pages[1].state.index = 2;
    // Resuming depends on the context being suspended. The page argument is then unused and q2
    // stays on top. Opening the name of a context that is not suspended pushes a second one
    // instead, as the exit point test does with A.
    EXPECT_TRUE(runner.OpenContext("B", "ignored"));
    EXPECT_EQ(runner.contexts.activeCount, 2u) << "resumed, not pushed";
    s = State();
    EXPECT_EQ(s.kind, uint32_t(PageState::kLoad));
    EXPECT_EQ(s.method, uint32_t(kPageBack));
    EXPECT_STREQ(s.page.GetText(), "q2");
    EXPECT_EQ(s.restoredIndex, 2u);
}

TEST_F(PageRunnerTest, AVisibleContextPoppedDiesUntilHiddenAndGoesTheNextFrame)
{
    // Needed because a dying context is let go inside Update, and Update does nothing until the
    // runner is started.
    runner.Start();
    runner.OpenContext("A", "p1");
    runner.OpenContext("B", "q1");
    PageContext* b = runner.contexts.GetTop();
    // Visibility decides how the pop ends. B has one page, so going back removes the whole
    // context, and since it is on screen it moves to the dying slot with a hide request instead of
    // being freed.
    b->visible = 1;
    runner.GoBackAPage();
    EXPECT_EQ(runner.contexts.dying, b);
    EXPECT_EQ(b->hide_req, 1);
    EXPECT_EQ(runner.contexts.activeCount, 1u);
    EXPECT_EQ(State().kind, uint32_t(PageState::kNoop)) << "the dying context must be hidden first";
    EXPECT_TRUE(runner.IsContextVisible("B")) << "the dying context counts";
    EXPECT_FALSE(runner.IsContextActive("B"));
    // The pop already marks A's uncovered page as BACK, although the runner answers NOOP until B
    // is gone. That is why the LOAD further down arrives with the BACK method.
    EXPECT_EQ(runner.contexts.GetTop()->Top()->method, uint32_t(kPageBack));
    runner.Update(0.016f);
    EXPECT_EQ(runner.contexts.dying, b) << "still visible";
    b->visible = 0;
    EXPECT_FALSE(runner.IsContextVisible("B"));
    runner.Update(0.016f);
    EXPECT_EQ(runner.contexts.dying, nullptr);
    EXPECT_EQ(b->inUse, 0);
    EXPECT_STREQ(b->name.GetText(), "");
    PageState s = State();
    EXPECT_EQ(s.kind, uint32_t(PageState::kLoad));
    EXPECT_EQ(s.method, uint32_t(kPageBack));

    // Popped while not visible: freed at once, and the dying link moves past it.
    runner.OpenContext("C", "r1");
    PageContext* c = runner.contexts.GetTop();
    c->visible = 1;
    runner.CloseTopContext();
    ASSERT_EQ(runner.contexts.dying, c);
    EXPECT_EQ(c->prev_ctxt, runner.contexts.GetTop());
    PageContext* a = runner.contexts.GetTop();
    a->visible = 0; // the loader's attempt at p1 showed it
    // C is dying and its prev_ctxt points at A. A is not visible, so it is freed at once, and C
    // must not keep a link to a freed context. It takes over A's own link, which is null because A
    // was the bottom.
    runner.CloseTopContext();
    EXPECT_EQ(a->inUse, 0);
    EXPECT_EQ(c->prev_ctxt, nullptr) << "the dying context takes the freed top's link";
}

TEST_F(PageRunnerTest, HideAllHidesTheLowestLoadedContext)
{
    runner.OpenContext("A", "p1");
    runner.OpenContext("B", "q1");
    runner.HideAllPages();
    EXPECT_EQ(State().kind, uint32_t(PageState::kNoop)) << "nothing loaded";
    // Loaded flags choose the context to hide, not the stack order alone: with only B loaded the
    // answer is B, and once A is loaded too it becomes A, the lower one. Hiding therefore works
    // from the bottom up.
    runner.contexts.active[1]->loaded = 1;
    PageState s = State();
    EXPECT_EQ(s.kind, uint32_t(PageState::kHide));
    EXPECT_EQ(s.context, runner.contexts.active[1]);
    runner.contexts.active[0]->loaded = 1;
    s = State();
    EXPECT_EQ(s.context, runner.contexts.active[0]);
    EXPECT_EQ(s.indexSlot, &runner.contexts.active[0]->pages[0].state.index);
    // Gives p1 even though B with q1 is on top.
    EXPECT_STREQ(runner.GetCurrentPageName(), "p1");
    // The return value reports whether the pages are online, not whether they are shown: the call
    // fails here, yet it clears hideAll, and the next state is a LOAD again.
    EXPECT_FALSE(runner.ShowPages()) << "no network: offline";
    EXPECT_EQ(runner.hideAll, 0);
    EXPECT_EQ(State().kind, uint32_t(PageState::kLoad));
}

TEST_F(PageRunnerTest, PageStateEqualityIgnoresTheFakeFlagIndexAndSlot)
{
    PageContext a, b;
    uint32_t slot = 0;
    struct Case
    {
        uint32_t kind;
        PageContext* context;
        uint32_t method;
        const char* page;
        bool equal;
    };
    // The first row matches the base state. Each other row changes the kind, the context, the
    // method or the page, and each of those alone must break equality between LOAD states.
    const Case cases[] = {
        {PageState::kLoad, &a, kPageAdvance, "p1", true},  {PageState::kLoad, &b, kPageAdvance, "p1", false},
        {PageState::kLoad, &a, kPageBack, "p1", false},    {PageState::kLoad, &a, kPageAdvance, "p2", false},
        {PageState::kHide, &b, kPageBack, "x", false},     {PageState::kNoop, &a, kPageAdvance, "p1", false},
    };
    PageState base;
    base.kind = PageState::kLoad;
    base.context = &a;
    base.method = kPageAdvance;
    base.page.Append("p1");
    for (const Case& c : cases)
    {
        PageState other;
        other.kind = c.kind;
        other.context = c.context;
        other.method = c.method;
        other.page.Append(c.page);
        // These three fields are filled in while the base leaves them as built, so the first row
        // can come out equal only if the comparison skips them.
        other.fake = 1;
        other.restoredIndex = 77;
        other.indexSlot = &slot;
        EXPECT_EQ(base.Equals(other), c.equal) << c.page << " " << c.kind;
    }
    PageState hideA, hideB;
    hideA.kind = hideB.kind = PageState::kHide;
    hideA.context = &a;
    hideB.context = &b;
    EXPECT_TRUE(hideA.Equals(hideB)) << "only LOAD compares the context";
}

TEST_F(PageRunnerTest, PrintAndDumpWriteTheirTexts)
{
    PageContext named;
    named.name.Append("Main");
    struct Case
    {
        uint32_t kind;
        uint32_t method;
        uint8_t fake;
        const char* text;
    };
    // Raw numbers are used so that values outside the enumerations can be tried: kind 3 and method
    // 3 must print a marker instead of failing. The page and context are set for every row, which
    // shows that NOOP leaves both out and HIDE leaves out the page.
    const Case cases[] = {
        {0, 0, 0, "[NOOP page state]"},
        {2, 0, 0, "[HIDE page state, context=Main]"},
        {1, 0, 0, "[LOAD page state, context=Main, method=ADVANCE, page='garage']"},
        {1, 0, 1, "[LOAD page state, context=Main, method=ADVANCE(fake), page='garage']"},
        {1, 1, 0, "[LOAD page state, context=Main, method=BACK, page='garage']"},
        {1, 2, 0, "[LOAD page state, context=Main, method=CHANGE, page='garage']"},
        {1, 3, 0, "[LOAD page state, context=Main, method=<invalid>, page='garage']"},
        {3, 0, 0, "[invalid page state]"},
    };
    for (const Case& c : cases)
    {
        PageState s;
        s.kind = c.kind;
        s.method = c.method;
        s.fake = c.fake;
        s.context = &named;
        s.page.Append("garage");
        std::string out;
        s.Print(out);
        EXPECT_EQ(out, c.text);
    }

    runner.OpenContext("A", "p1");
    runner.contexts.GetTop()->pages[0].state.index = 3;
    runner.AdvancePage("p2");
    runner.OpenContext("B", "q1");
    PageContext* b = runner.contexts.GetTop();
    b->visible = 1;
    b->loaded = 1;
    b->curr_page.Append("q1");
    std::string dump;
    runner.DumpContexts(dump);
    // Contexts are listed from the bottom up, each followed by an empty line. curr_page is
    // separate from the stack: A shows an empty one although p1 and p2 are stacked, while B shows
    // the q1 written above.
    EXPECT_EQ(dump, "ContextManager; 2 active contexts\n"
                    "\n----- Active contexts -----\n"
                    "Context 'A' (curr_page='', suspended=false, visible=false, loaded=false, hide_req=false, "
                    "prev_ctxt=<none>)\n"
                    "  + page 'p1', state={index=3}\n"
                    "  + page 'p2', state={index=0}\n"
                    "\n"
                    "Context 'B' (curr_page='q1', suspended=false, visible=true, loaded=true, hide_req=false, "
                    "prev_ctxt=A)\n"
                    "  + page 'q1', state={index=0}\n"
                    "\n"
                    "\n");
    // B is marked visible, so closing it makes it the dying context. The second dump then counts
    // one active context and adds a section for B, with hide_req now true and the link to A kept.
    runner.CloseTopContext();
    dump.clear();
    runner.DumpContexts(dump);
    EXPECT_EQ(dump, "ContextManager; 1 active contexts\n"
                    "\n----- Active contexts -----\n"
                    "Context 'A' (curr_page='', suspended=false, visible=false, loaded=false, hide_req=false, "
                    "prev_ctxt=<none>)\n"
                    "  + page 'p1', state={index=3}\n"
                    "  + page 'p2', state={index=0}\n"
                    "\n"
                    "\n----- Dying context -----\n"
                    "Context 'B' (curr_page='q1', suspended=false, visible=true, loaded=true, hide_req=true, "
                    "prev_ctxt=A)\n"
                    "  + page 'q1', state={index=0}\n"
                    "\n");
}

TEST_F(PageRunnerTest, LimitsOfContextsAndPagesAreRefusedWithThePageError)
{
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(runner.OpenContext(("C" + std::to_string(i)).c_str(), "p")) << i;
    EXPECT_EQ(runner.pageError, 0);
    EXPECT_FALSE(runner.OpenContext("C8", "p"));
    EXPECT_EQ(runner.pageError, 1);
    EXPECT_EQ(runner.contexts.activeCount, 8u);
    EXPECT_STREQ(runner.contexts.GetTop()->name.GetText(), "C7");
    runner.pageError = 0;
    // The context already holds the page it was opened with, so eleven advances fill it: 1 + 11 =
    // 12 pages, with p11 on top. The refused p12 leaves both the count and the top unchanged.
    for (int i = 1; i < 12; ++i)
        ASSERT_TRUE(runner.AdvancePage(("p" + std::to_string(i)).c_str()));
    EXPECT_EQ(runner.pageError, 0);
    EXPECT_FALSE(runner.AdvancePage("p12"));
    EXPECT_EQ(runner.pageError, 1);
    EXPECT_EQ(runner.contexts.GetTop()->pageCount, 12u);
    EXPECT_STREQ(runner.contexts.GetTop()->Top()->name.GetText(), "p11");
}

TEST_F(PageRunnerTest, CloseContextIfActiveDiscardsTheNamedContext)
{
    runner.OpenContext("A", "p1");
    runner.OpenContext("B", "q1");
    runner.OpenContext("C", "r1");
    PageContext* b = runner.contexts.active[1];
    PageContext* c = runner.contexts.active[2];
    EXPECT_EQ(runner.CloseContextIfActive("missing"), nullptr);
    // B is in the middle and not visible, so it is freed at once. The returned pointer tells the
    // caller which context was closed; inUse is already 0, so it no longer stands for a live one.
    EXPECT_EQ(runner.CloseContextIfActive("B"), b);
    EXPECT_EQ(runner.contexts.activeCount, 2u);
    EXPECT_EQ(runner.contexts.GetTop(), c) << "the top stays";
    EXPECT_EQ(b->inUse, 0);
    EXPECT_FALSE(runner.IsContextActive("B"));
    EXPECT_EQ(c->prev_ctxt, runner.contexts.active[0]) << "C links past the discarded B";
    EXPECT_STREQ(runner.GetPreviousPageName(), "p1");
}

TEST_F(PageRunnerTest, ExitPointsAndPreviousPageNames)
{
    runner.SetContextExitPoint(5);
    EXPECT_EQ(runner.GetPreviousPageName(), nullptr);
    runner.OpenContext("A", "p1");
    // The value needs more than 32 bits, so storing it in a narrower field would show up in the
    // comparison further down.
    runner.SetContextExitPoint(0x123456789ull);
    EXPECT_FALSE(runner.HasContextExitPoint("A")) << "nothing loaded: nothing stored";
    EXPECT_EQ(runner.GetPreviousPageName(), nullptr);
    runner.AdvancePage("p2");
    EXPECT_STREQ(runner.GetPreviousPageName(), "p1");
    runner.OpenContext("A", "x1");
    runner.contexts.active[1]->loaded = 1;
    EXPECT_STREQ(runner.GetPreviousPageName(), "p2") << "the top page of the context below";
    // The exit point goes to the lowest loaded context, here the upper A. The query searches by
    // name from the bottom and stops at the lower A, which has none, so it answers false although
    // the value was stored.
    runner.SetContextExitPoint(0x123456789ull);
    EXPECT_FALSE(runner.HasContextExitPoint("A")) << "the lowest A has none";
    EXPECT_EQ(runner.contexts.active[1]->exitPoint, 0x123456789ull);
    runner.contexts.active[0]->loaded = 1;
    runner.SetContextExitPoint(77);
    EXPECT_TRUE(runner.HasContextExitPoint("A"));
    EXPECT_FALSE(runner.HasContextExitPoint("B"));
    EXPECT_EQ(runner.TakeContextExitPoint("B"), 0u);
    // Taking an exit point also clears it: the first call gives 77 and the next gives 0, the same
    // answer as for a name that is not found.
    EXPECT_EQ(runner.TakeContextExitPoint("A"), 77u);
    EXPECT_FALSE(runner.HasContextExitPoint("A"));
    EXPECT_EQ(runner.TakeContextExitPoint("A"), 0u);
}

// The close value is the index of the brace that ends the leading group. In "{Rec.{Rec.Inner}}"
// the outer group opens at 0, the inner one spans 5 to 15, and the outer brace is at 16. A group
// that never closes counts as success with empty text and 0, while a path that cannot be resolved
// fails.
TEST_F(PageRunnerTest, BindingTextsExpandOnlyTheLeadingGroup)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* out;
        uint32_t close;
    };
    // These two sit on either side of the length limit. With 254 characters the path is looked up
    // and fails as unknown; with 255 it is treated like a group that never closes, which succeeds
    // with an empty text.
    const std::string longPath = "{" + std::string(254, 'a') + "}";
    const std::string longerPath = "{" + std::string(255, 'a') + "}";
    const Case cases[] = {
        {"{Rec.Name}", true, "Garage", 9},
        {"{Rec.Name} and more", true, "Garage", 9},
        {"{Rec.Count}", true, "7", 10},
        {"{Rec.{Rec.Inner}}", true, "Garage", 16},
        {"{Rec.Name", true, "", 0},
        {"{Rec.{Rec.Inner", true, "", 0},
        {"{Rec.Missing}", false, "", 0},
        {"{Nobody.Name}", false, "", 0},
        {"{}", false, "", 0},
        {longPath.c_str(), false, "", 0},
        {longerPath.c_str(), true, "", 0},
        {"plain", false, "", 0},
    };
    for (const Case& c : cases)
    {
        // Starts with old content so the test can tell that a failed expansion also empties the
        // buffer.
        char out[32] = "stale";
        uint32_t close = 99;
        EXPECT_EQ(runner.ExpandBindingText(out, sizeof out, c.text, &close), c.ok) << c.text;
        EXPECT_STREQ(out, c.out) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(close, c.close) << c.text;
        }
    }
    // Four bytes hold three characters and the terminator, so Garage is cut to Gar and the call
    // still succeeds. The close argument may be left out.
    char small[4];
    EXPECT_TRUE(runner.ExpandBindingText(small, sizeof small, "{Rec.Name}"));
    EXPECT_STREQ(small, "Gar") << "cut to the capacity";
}

TEST_F(PageRunnerTest, PageNamesResolveFromTextsAndTemplates)
{
    // The capacity includes the terminator, so 17 leaves room for 16 characters and the 17-letter
    // name loses its final q. Cutting a name is not an error.
    FixedStringN<17> name;
    EXPECT_TRUE(runner.ResolvePageName("abcdefghijklmnopq", name));
    EXPECT_STREQ(name.GetText(), "abcdefghijklmnop");
    EXPECT_TRUE(runner.ResolvePageName("{Rec.Name}", name));
    EXPECT_STREQ(name.GetText(), "Garage");
    EXPECT_EQ(runner.pageError, 0);
    EXPECT_FALSE(runner.ResolvePageName("", name));
    EXPECT_EQ(runner.pageError, 0) << "an empty name fails quietly";
    EXPECT_FALSE(runner.ResolvePageName("{Rec.Name", name)) << "an unterminated group is empty";
    EXPECT_EQ(runner.pageError, 0);
    EXPECT_FALSE(runner.ResolvePageName("{Rec.Nope}", name));
    EXPECT_EQ(runner.pageError, 1);

    runner.pageError = 0;
    runner.OpenContext("A", "p1");
    // The name is resolved before the stacks are touched, so a failed lookup raises the page error
    // and leaves p1 as the single page.
    EXPECT_FALSE(runner.AdvancePage("{Rec.Nope}"));
    EXPECT_EQ(runner.pageError, 1);
    EXPECT_EQ(runner.contexts.GetTop()->pageCount, 1u) << "the stacks stay";
    EXPECT_TRUE(runner.AdvancePage("{Rec.Name}"));
    EXPECT_STREQ(runner.contexts.GetTop()->Top()->name.GetText(), "Garage");
    EXPECT_FALSE(runner.ChangePage(""));
    EXPECT_STREQ(runner.contexts.GetTop()->Top()->name.GetText(), "Garage");
}

TEST_F(PageRunnerTest, TheVantixNodeAnswersPageSessionAndServerPaths)
{
    runner.disconnected = 1;
    runner.pageLoaded = 1;
    runner.trainingPlaying = 0;
    runner.loader.events[PageLoader::kJustGoneBackPage] = 1;
    struct Case
    {
        const char* path;
        const char* text;
    };
    const Case cases[] = {
        {"Vantix.Page.JustDisconnected", "TRUE"},  {"Vantix.Page.PageLoaded", "TRUE"},
        {"Vantix.Page.IsTrainingPlaying", "FALSE"}, {"Vantix.Page.JustGoneBackPage", "TRUE"},
        {"Vantix.Page.JustAdvancedPage", "FALSE"},  {"Vantix.Page.AboutToGoBackPage", "FALSE"},
        {"Vantix.Page.IsDownloading", "FALSE"},     {"Vantix.Page.IsConnected", "FALSE"},
        {"Vantix.Page.Other", "<NULL>"},            {"Vantix.Controls.X", "<NULL>"},
        {"Vantix.Session.score", "<NULL>"},         {"Vantix.SomeDataSet.X", "<NULL>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.path), c.text) << c.path;
    // The third argument is a dotted path placed before the name, so the value lands at
    // race.last.score and not at the top level of the session.
    runner.WriteSessionInt("score", 5, "race.last");
    EXPECT_EQ(Text("Vantix.Session.race.last.score"), "5");
    // IsConnected has a third answer. The same path read FALSE in the table above, and both
    // fetching states turn it into null, so bound text can tell "not known yet" from "not
    // connected".
    runner.serverManifestState = PageRunner::kManifestFetching;
    EXPECT_EQ(Text("Vantix.Page.IsConnected"), "<NULL>") << "null while the manifest is fetched";
    runner.serverManifestState = PageRunner::kManifestFetchAgain;
    EXPECT_EQ(Text("Vantix.Page.IsConnected"), "<NULL>");
}

TEST_F(PageRunnerTest, StopReleasesTheMembersInOrder)
{
    runner.Start();
    EXPECT_EQ(runner.active, 1);
    EXPECT_EQ(runner.onlineAllowed, 1);
    EXPECT_EQ(runner.training.state, uint32_t(TrainingSequencePlayer::kRunning));
    runner.pageError = runner.imageError = 1;
    runner.loader.state = 2;
    runner.Stop();
    // The log fixes the shutdown order. Data requests stop before the image cache, whose address
    // they are handed when started. A new member has to be given a place in this sequence.
    EXPECT_EQ(runner.memberLog, "text entry;adapters;timers;downloads;controls;script host;page document;"
                                "data requests;image cache;");
    EXPECT_EQ(runner.active, 0);
    EXPECT_EQ(runner.pageError, 0);
    EXPECT_EQ(runner.imageError, 0);
    EXPECT_EQ(runner.loader.state, 0u);
    EXPECT_EQ(runner.training.state, uint32_t(TrainingSequencePlayer::kStopped));
    const uint32_t updates = runner.loader.updates;
    runner.Update(0.1f);
    EXPECT_EQ(runner.loader.updates, updates) << "no update while inactive";
    runner.memberLog.clear();
    runner.Stop();
    EXPECT_EQ(runner.memberLog, "") << "a second stop does nothing";
    runner.OpenContext("A", "p1");
    runner.SetCommandLink("link");
    runner.Reset();
    EXPECT_EQ(runner.contexts.activeCount, 0u);
    EXPECT_EQ(runner.textSet, 0);
    EXPECT_STREQ(runner.text, "");
    EXPECT_EQ(runner.bindingManager, nullptr);
    EXPECT_EQ(runner.session.root, nullptr);
    ASSERT_TRUE(runner.Init(&bindings.manager, &session.heap)) << "built again for the teardown";
}

TEST_F(PageRunnerTest, ControlsAndTimersStepOnlyOnTheAskedPage)
{
    runner.Start();
    runner.Update(0.1f);
    EXPECT_EQ(runner.controls.updates, 0u) << "the loader is idle";
    runner.OpenContext("A", "p1");
    // The loader shows the page the stacks ask for.
    runner.loader.state = PageLoader::kShown;
    // Copying the state the stacks ask for into loader.shown makes the two agree. Together with
    // kShown, that is what lets controls and timers step.
    runner.GetPageState(runner.loader.shown);
    // A timer's countdown shows whether it stepped.
    struct StillRunning : TrainingSequenceLinks
    {
        bool IsNonInteractiveRunning(int32_t) const override { return true; }
    } links;
    runner.trainingLinks = &links;
    runner.timers.count = 1;
    runner.timers.timers[0].delay = 5000;
    runner.timers.timers[0].remaining = 1.0f;
    runner.trainingPlaying = 1;
    // While training plays, controls are updated for navigation only. The timer loses the frame
    // time, 1.0 - 0.25 = 0.75, and must still read 0.75 after the paused frame that follows.
    runner.Update(0.25f);
    EXPECT_EQ(runner.controls.updates, 1u);
    EXPECT_EQ(runner.controls.lastNavigationOnly, 1);
    EXPECT_FLOAT_EQ(runner.timers.timers[0].remaining, 0.75f);
    runner.trainingPaused = 1;
    runner.Update(0.25f);
    EXPECT_EQ(runner.controls.updates, 1u) << "paused training holds them";
    EXPECT_FLOAT_EQ(runner.timers.timers[0].remaining, 0.75f);
    runner.trainingPaused = 0;
    runner.trainingPlaying = 0;
    runner.Update(0.1f);
    // The links object is local to this test, while TearDown still uses the runner afterwards, so
    // the pointer is cleared before the object goes away.
    runner.trainingLinks = nullptr;
    EXPECT_EQ(runner.controls.updates, 2u);
    EXPECT_EQ(runner.controls.lastNavigationOnly, 0);
    // Counts all four Update calls, including the idle and the paused one: the script host steps
    // on every frame of a started runner, unlike the controls.
    EXPECT_EQ(runner.scriptHost.updates, 4u);
}

TEST_F(PageRunnerTest, TheFlowSuspendsAndClosesOnlyTheTopContextByItsName)
{
    runner.OpenContext("Garage", "front");
    runner.OpenContext("Shop", "sale");
    EXPECT_FALSE(runner.SuspendContext("Garage"));
    EXPECT_FALSE(runner.CloseContext("Garage"));
    EXPECT_FALSE(runner.SuspendContext("shop")) << "names are exact";
    EXPECT_FALSE(runner.SuspendContext(nullptr));
    EXPECT_EQ(runner.contexts.activeCount, 2u);
    EXPECT_EQ(runner.contexts.GetTop()->suspended, 0);
    EXPECT_TRUE(runner.SuspendContext("Shop"));
    EXPECT_EQ(runner.contexts.GetTop()->suspended, 1);
    EXPECT_EQ(runner.contexts.GetTop()->hide_req, 1);
    // A suspended context is still on the stack and still the top, so it can be closed by name
    // without being resumed first.
    EXPECT_TRUE(runner.CloseContext("Shop"));
    EXPECT_EQ(runner.contexts.activeCount, 1u);
    EXPECT_STREQ(runner.contexts.GetTop()->name.GetText(), "Garage");
    EXPECT_TRUE(runner.CloseContext("Garage"));
    EXPECT_FALSE(runner.CloseContext("Garage")) << "nothing left";
}

TEST_F(PageRunnerTest, TheDisplaySettlesWhenTheLoaderShowsWhatTheStacksAsk)
{
    EXPECT_EQ(runner.GetPageDisplayState(), PageRunner::kDisplaySettled) << "idle with nothing to show";
    runner.OpenContext("A", "p1");
    EXPECT_EQ(runner.GetPageDisplayState(), PageRunner::kDisplayChanging) << "a page to load";
    runner.loader.state = PageLoader::kShown;
    runner.GetPageState(runner.loader.shown);
    EXPECT_EQ(runner.GetPageDisplayState(), PageRunner::kDisplaySettled);
    runner.AdvancePage("p2");
    EXPECT_EQ(runner.GetPageDisplayState(), PageRunner::kDisplayChanging) << "the stacks moved on";
    // The shown state matches the stacks again here, so the loader's state alone keeps the display
    // from counting as settled.
    runner.loader.state = 3;
    runner.GetPageState(runner.loader.shown);
    EXPECT_EQ(runner.GetPageDisplayState(), PageRunner::kDisplayChanging) << "unloading";
    runner.loader.state = PageLoader::kIdle;
    runner.HideAllPages();
    EXPECT_EQ(runner.GetPageDisplayState(), PageRunner::kDisplaySettled) << "hiding with nothing loaded";
    // Pins the number itself, so that reordering the enumerators fails here.
    EXPECT_EQ(PageRunner::kDisplaySettled, 2u);
}

TEST_F(PageRunnerTest, ResumingTheRivalryPagesWorksTheOfflineFlagOut)
{
    page_test::FakeNetwork network;
    network.SetOnline(true);
    runner.Start();
    runner.manifest.serverActive = 1;
    // Set by hand to the wrong value for an online runner, so the test can see that pausing keeps
    // it and resuming works it out again from the network and the server flag.
    runner.offline = 1;
    runner.PauseRivalry();
    EXPECT_EQ(runner.rivalryPaused, 1);
    EXPECT_EQ(runner.offline, 1) << "pausing leaves the flag";
    runner.ResumeRivalry();
    EXPECT_EQ(runner.rivalryPaused, 0);
    EXPECT_EQ(runner.offline, 0);
    network.SetOnline(false);
    runner.PauseRivalry();
    runner.ResumeRivalry();
    EXPECT_EQ(runner.offline, 1);
}

TEST_F(PageRunnerTest, ADeferredViewModelOfTheDocumentReplacesItsDataSetWhenDataCanBeHad)
{
    // This heap ends with the test body, before TearDown runs, so everything allocated from it has
    // to be given back at the end of the test.
    TestHeap data;
    runner.dataRequests.Start(&data.heap, &runner.imageCache, &runner);
    const std::string text =
        R"({"deferredViewmodels": {"wall": {"getComponent": "speedwall"}, "bad": 5}, "viewmodels": {}})";
    JsonParser parser(&data.heap);
    // The length passed includes the terminating zero.
    JsonValue* document = parser.Parse(text.c_str(), uint32_t(text.size() + 1));
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->kind, uint32_t(kJsonObject));
    runner.document.document = static_cast<JsonObject*>(document);

    // While offline the data set can be built without a server, so the call succeeds with no
    // network present. Repeating it for the same name must leave one data set, not two.
    runner.offline = 1;
    EXPECT_TRUE(runner.UpdateDeferredViewModel("wall"));
    EXPECT_NE(runner.dataRequests.FindDataSet(StringCrc32("wall")), nullptr);
    EXPECT_TRUE(runner.UpdateDeferredViewModel("wall"));
    EXPECT_EQ(runner.dataRequests.dataSetCount, 1u) << "the old data set replaced";
    EXPECT_EQ(runner.pageError, 0);
    EXPECT_FALSE(runner.UpdateDeferredViewModel("bad"));
    EXPECT_EQ(runner.pageError, 1) << "an entry that is no object";
    runner.pageError = 0;
    EXPECT_FALSE(runner.UpdateDeferredViewModel("missing"));
    EXPECT_EQ(runner.pageError, 1);
    runner.pageError = 0;

    // An online page with no online data: marked for an update, nothing asked.
    runner.offline = 0;
    // A refusal that is not an error: the call returns false and flags the page document for an
    // update, but pageError stays 0, unlike the bad and missing entries above.
    EXPECT_FALSE(runner.UpdateDeferredViewModel("wall"));
    EXPECT_EQ(runner.requestedPageDocumentUpdate, 1);
    EXPECT_EQ(runner.pageError, 0);
    EXPECT_FALSE(runner.dataRequests.HasPendingRequests());

    // The runner only borrows the parsed document, so its pointer is cleared first. The data
    // requests are then stopped while their heap still exists, and the document is destroyed last.
    runner.document.document = nullptr;
    EXPECT_FALSE(runner.UpdateDeferredViewModel("wall")) << "no document";
    runner.dataRequests.Stop();
    JsonValue::Destroy(document, &data.heap);
}

TEST_F(PageRunnerTest, OnlineAvailabilityNeedsTheNetworkTheServerAndPermission)
{
    page_test::FakeNetwork network;
    network.SetOnline(false);
    runner.Start();
    runner.Update(0.1f);
    EXPECT_EQ(runner.online, 0);
    EXPECT_EQ(runner.serverManifestState, uint32_t(PageRunner::kManifestNeverFetched));
    // The steps set the connection state and the login flag separately, since FakeNetwork's
    // SetOnline changes both together. Neither the flag with a lesser state nor a connection
    // without the flag counts as logged in.
    OnlineStateSeam::SetConnectionState(network.module, ConnectionService::kConnectedState);
    EXPECT_FALSE(network.state.IsLoggedInToServer()) << "connected is not logged in";
    OnlineStateSeam::Login(network.module).loggedIn = 1;
    EXPECT_FALSE(network.state.IsLoggedInToServer()) << "logged in needs the logged-in state, not only a connection";
    OnlineStateSeam::SetConnectionState(network.module, 0);
    EXPECT_FALSE(network.state.IsLoggedInToServer()) << "logged in needs the connection";
    OnlineStateSeam::SetConnectionState(network.module, ConnectionService::kLoggedInState);
    EXPECT_TRUE(network.state.IsLoggedInToServer());
    network.SetOnline(true);
    // Cleared by hand so that the change from offline to online in the next Update can be seen to
    // set it again.
    runner.onlineAllowed = 0;
    runner.Update(0.1f);
    EXPECT_EQ(runner.online, 1);
    EXPECT_EQ(runner.onlineAllowed, 1) << "going online allows online data again";
    EXPECT_FALSE(runner.IsOnlineAvailable()) << "the server side is not active";
    runner.manifest.serverActive = 1;
    EXPECT_TRUE(runner.IsOnlineAvailable());
    // The offline flag is a stored value, while IsOnlineAvailable works its answer out when
    // called. The flag follows a change only after a refresh, which is why each step calls it
    // again.
    runner.RefreshOfflineFlag();
    EXPECT_EQ(runner.offline, 0);
    runner.DisallowOnline();
    EXPECT_FALSE(runner.IsOnlineAvailable());
    runner.RefreshOfflineFlag();
    EXPECT_EQ(runner.offline, 1);
    // Permission is given back so that the missing network is the one remaining reason for the
    // refusal below.
    runner.onlineAllowed = 1;
    network.SetOnline(false);
    EXPECT_FALSE(runner.IsOnlineAvailable());
    runner.RefreshOfflineFlag();
    EXPECT_EQ(runner.offline, 1);
}
} // namespace
