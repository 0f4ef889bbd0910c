/*
 * Builds small movies in memory and checks the player's runtime through its public functions and
 * instance fields. Each test fills a description of sprite definitions, loads it into a fixed-up
 * image and lets Start create the instance tree, then drives it with go-tos, labels, actions and
 * time steps. Events and callbacks are seen through two recorders that append to file-level
 * vectors. The fixture clears those vectors and installs the global handler before the test body
 * runs, so whatever Start raises by applying frame 0 is already recorded when the first check
 * runs.
 */
#include "ui/runtime/plisk/plisk_movie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/text/font_test_support.h"
#include "ui/runtime/plisk/plisk_test_support.h"

namespace
{
using plisk_test::Child;
using plisk_test::Frame;
using plisk_test::LoadedMovie;
using plisk_test::Movie;
using plisk_test::Sprite;

// Gives the timeline as many frames as there are frame records, so frame n uses record n. A test
// that wants the two to differ has to set timelineLength and remap itself.
Sprite Leaf(uint16_t frames = 1)
{
    Sprite s;
    s.timelineLength = frames;
    s.frames.resize(frames);
    return s;
}

// The neutral state: matrix a, b, c, d = 1, 0, 0, 1, no translation, nothing added to the colour
// and a multiply of one.
void ExpectDefault(const DisplayState& s)
{
    EXPECT_EQ(s.translation.x, 0.0f);
    EXPECT_EQ(s.translation.y, 0.0f);
    EXPECT_EQ(s.matrix.x, 1.0f);
    EXPECT_EQ(s.matrix.y, 0.0f);
    EXPECT_EQ(s.matrix.z, 0.0f);
    EXPECT_EQ(s.matrix.w, 1.0f);
    EXPECT_EQ(s.add.w, 0.0f);
    EXPECT_EQ(s.add.x, 0.0f);
    EXPECT_EQ(s.multiply.x, 1.0f);
    EXPECT_EQ(s.multiply.w, 1.0f);
}

// Every event the global handler saw, as text.
std::vector<std::string> g_events;
// Writes "user:linkage:w0,w1,w2", with "-" for a null linkage name, so a single string comparison
// covers the user word, the scope and the record.
void RecordEvent(uintptr_t user, const char* linkage, uint32_t w0, uint32_t w1, uint32_t w2)
{
    g_events.push_back(std::to_string(user) + ":" + (linkage ? linkage : "-") + ":" + std::to_string(w0) + "," +
                       std::to_string(w1) + "," + std::to_string(w2));
}
std::vector<uint32_t> g_callbacks;
// Packs both values into one number: user 3 with argument 77 becomes 3077. This stays readable
// only while arguments are below 1000.
void RecordCallback(uintptr_t user, uint32_t argument)
{
    g_callbacks.push_back(uint32_t(user) * 1000 + argument);
}

// The event handler is process-wide, so it is removed after each test; otherwise later tests in
// the same process would still append to these vectors.
class PliskMovieTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_events.clear();
        g_callbacks.clear();
        // The user word 42 is the prefix expected in every recorded event string, which shows it
        // is passed through unchanged.
        PliskSetGlobalEventHandler(RecordEvent, 42);
    }
    void TearDown() override { PliskSetGlobalEventHandler(nullptr, 0); }
};

// Root with children "kid" (an event scope holding "inner") and "other", two shapes and a text.
Movie Tree()
{
    Movie m;
    m.frameTime = 0.25f;
    m.fonts = {{"style", 22.0f}};
    Sprite root = Leaf(3);
    // The number is the index into m.sprites, so the push order below matters: 0 is the root, 1
    // "kid", 2 "other" and 3 "inner".
    root.children = {{1, "kid"}, {2, "other"}};
    root.shapes = {PliskShapeRecord{0, 0, -1, 0}};
    plisk_test::Text t{"score"};
    t.alignment = 1;
    // Flag value 2 comes out as word wrap without multi-line; the text test below uses value 1 to
    // get multi-line.
    t.flags = 2;
    // Left, top, right and bottom, which makes the box 100 wide and 40 high. The fitting test
    // depends on the 100.
    t.rect[0] = 10;
    t.rect[1] = 20;
    t.rect[2] = 110;
    t.rect[3] = 60;
    root.texts = {t};
    root.labels = {{"go", 2}};
    // Bit i of the mask stands for child i, so 1 is child 0 alone and 3 would be both children.
    for (Frame& f : root.frames)
        f.visible[0] = 1; // only "kid" on stage
    m.sprites.push_back(root);
    Sprite kid = Leaf(4);
    // As an event scope, "kid" is also a border for the descendant search, which the lookup test
    // relies on.
    kid.flags = PliskSpriteDefinition::EventScope;
    kid.children = {{3, "inner"}};
    kid.frames[0].visible[0] = 1;
    m.sprites.push_back(kid);
    m.sprites.push_back(Leaf());
    m.sprites.push_back(Leaf());
    return m;
}

TEST_F(PliskMovieTest, StartBuildsTheTreeDepthFirstWithDefaultStates)
{
    LoadedMovie loaded(Tree());
    ASSERT_TRUE(loaded.fixedUp);
    EXPECT_FALSE(loaded.movie.IsLoaded());
    ASSERT_TRUE(loaded.Start());
    EXPECT_EQ(loaded.movie.started, 1u);
    EXPECT_TRUE(loaded.movie.IsLoaded());
    PliskSpriteInstance* root = loaded.Root();
    EXPECT_STREQ(root->name, "_root");
    EXPECT_TRUE(root->IsRoot());
    EXPECT_EQ(root->definition, loaded.Image()->sprites.Get());
    // Two children, one shape and one text, in that order in the state array.
    EXPECT_EQ(root->DisplayStateCount(), 4u);
    ASSERT_NE(root->children, nullptr);
    PliskSpriteInstance* kid = root->children;
    EXPECT_STREQ(kid->name, "kid");
    EXPECT_EQ(kid->parent, root);
    EXPECT_EQ(kid->definition, loaded.Image()->sprites.Get() + 1);
    EXPECT_STREQ(kid->children[0].name, "inner");
    EXPECT_EQ(kid->children[0].parent, kid);
    // A definition with nothing in it gets null arrays.
    PliskSpriteInstance* other = root->children + 1;
    EXPECT_EQ(other->children, nullptr);
    EXPECT_EQ(other->displayStates, nullptr);
    EXPECT_EQ(other->texts, nullptr);
    // The timer starts with one whole frame time left, so frame 0 lasts as long as the others.
    EXPECT_EQ(other->frameTimer, 0.25f);
    // 0xFFFF means no frame was applied yet. "other" keeps it because frame 0 leaves it off stage,
    // and only children that come on stage are sent to their first frame.
    EXPECT_EQ(other->requestedFrame, 0xFFFF);
    EXPECT_EQ(other->currentFrame, 0xFFFF);
    EXPECT_EQ(other->eventRecord, 0xFFFF);
    // Only the Visible bit: a new instance is playing, and it counts as visible even though its
    // parent has not put it on stage.
    EXPECT_EQ(other->flags, 2);
    EXPECT_EQ(other->callback, nullptr);
    for (uint32_t i = 0; i < 4; ++i)
        ExpectDefault(root->displayStates[i]);
    // The root applied frame 0: the kid came on stage and went to its own frame 0.
    EXPECT_EQ(root->currentFrame, 0);
    EXPECT_EQ(root->requestedFrame, 0);
    EXPECT_EQ(root->visibility[0], 1u);
    EXPECT_EQ(kid->currentFrame, 0);
    // Going on stage recurses: the root's frame 0 starts "kid", whose own frame 0 shows and starts
    // "inner".
    EXPECT_EQ(kid->children[0].currentFrame, 0);
    EXPECT_EQ(other->currentFrame, 0xFFFF);
}

TEST_F(PliskMovieTest, TextItemsStartAsOneSpaceWithTheStyleAndAlignment)
{
    Movie m = Tree();
    // Codes 0..3 give left, right, centre and the other left.
    for (uint8_t code = 0; code < 4; ++code)
    {
        plisk_test::Text t{"t" + std::to_string(code)};
        t.alignment = code;
        t.flags = 1;
        // These are added behind the "score" text that Tree already holds, so code n ends up in
        // item n + 1.
        m.sprites[0].texts.push_back(t);
    }
    LoadedMovie loaded(m);
    ASSERT_TRUE(loaded.Start());
    PliskTextItem* items = loaded.Root()->texts;
    EXPECT_STREQ(items[0].text, " ");
    // The box points into the item's own buffer, so an item must not be copied or moved without
    // setting this pointer again.
    EXPECT_EQ(items[0].box.text, items[0].text);
    EXPECT_EQ(items[0].box.size, 22.0f);
    EXPECT_EQ(items[0].box.field44, 1u);
    EXPECT_EQ(items[0].box.left, 10.0f);
    EXPECT_EQ(items[0].box.top, 20.0f);
    EXPECT_EQ(items[0].box.right, 110.0f);
    EXPECT_EQ(items[0].box.bottom, 60.0f);
    EXPECT_EQ(items[0].box.multiLine, 0u);
    EXPECT_EQ(items[0].box.wordWrap, 1u);
    EXPECT_EQ(items[1].box.multiLine, 1u);
    EXPECT_EQ(items[0].shown, 0);
    EXPECT_EQ(items[0].box.font, nullptr);
    // The stored codes are not the text box's values: 0 becomes 1, 1 becomes 3, 2 stays 2 and 3
    // becomes 0.
    const uint32_t expected[4] = {1, 3, 2, 0};
    for (uint32_t code = 0; code < 4; ++code)
        EXPECT_EQ(items[1 + code].box.alignment, expected[code]) << code;
}

TEST_F(PliskMovieTest, LookupsByNameAndHash)
{
    LoadedMovie loaded(Tree());
    ASSERT_TRUE(loaded.Start());
    PliskSpriteInstance* root = loaded.Root();
    PliskClipRef ref;
    ASSERT_TRUE(PliskFindChild(root, "other", &ref));
    EXPECT_EQ(ref.instance, root->children + 1);
    // Children come first in the state array, so a child's index is also the index of its state.
    EXPECT_EQ(ref.state, root->displayStates + 1);
    ASSERT_TRUE(PliskFindChild(root, PliskFileResourceType::NameHash("kid"), &ref));
    EXPECT_EQ(ref.instance, root->children);
    // The address 8 is only a marker and is never dereferenced. Finding it unchanged afterwards
    // shows that a failed lookup leaves the output alone.
    PliskClipRef untouched{reinterpret_cast<PliskSpriteInstance*>(8), nullptr};
    EXPECT_FALSE(PliskFindChild(root, "Kid", &untouched)) << "names are case-sensitive";
    // "_root" is the name of the instance being searched, and the search looks only at its
    // children.
    EXPECT_FALSE(PliskFindChild(root, "_root", &untouched));
    EXPECT_EQ(untouched.instance, reinterpret_cast<PliskSpriteInstance*>(8));
    // Only "kid" is on stage.
    EXPECT_TRUE(PliskFindVisibleChild(root, "kid", &ref));
    // "other" still has its own Visible flag set, so what rules it out here is the parent's stage
    // mask.
    EXPECT_FALSE(PliskFindVisibleChild(root, "other", &ref));
    // "inner" lies inside the event-scope kid: not searched; the kid itself is found.
    EXPECT_FALSE(PliskFindDescendant(root, "inner", &ref));
    ASSERT_TRUE(PliskFindDescendant(root, "kid", &ref));
    EXPECT_EQ(ref.instance, root->children);
    // A scope stops the search from entering it from above, but a search that starts at the scope
    // itself does look at its children.
    ASSERT_TRUE(PliskFindDescendant(root->children, "inner", &ref));
    EXPECT_EQ(ref.instance, root->children[0].children);
    PliskTextRef text;
    ASSERT_TRUE(PliskFindText(root, "score", &text));
    EXPECT_EQ(text.item, root->texts);
    EXPECT_EQ(text.state, root->displayStates + 3); // two children, one shape, then the text
    EXPECT_FALSE(PliskFindText(root, "kid", &text));
    EXPECT_EQ(root->FindLabel("go"), 2);
    EXPECT_EQ(root->FindLabel("gone"), -1);
    DisplayState* state = nullptr;
    EXPECT_EQ(PliskParentSlot(root->children + 1, &state), 1u);
    EXPECT_EQ(state, root->displayStates + 1);
    EXPECT_EQ(PliskParentSlot(root, &state), 0u);
    // The root has no parent state, and the pointer left over from the previous call is
    // overwritten with null rather than kept.
    EXPECT_EQ(state, nullptr);
}

TEST_F(PliskMovieTest, FindPathWalksFromTheRootAndWritesNothingWhenAbsent)
{
    Movie m = Tree();
    // Each step is a child index, taken from the root down: {0, 0} is "kid" and then "inner",
    // while {1} is "other".
    m.paths = {{"deep", {0, 0}}, {"bad", {1, 0}}, {"top", {1}}, {"badStep", {5, 0}}};
    LoadedMovie loaded(m);
    ASSERT_TRUE(loaded.Start());
    PliskSpriteInstance* root = loaded.Root();
    PliskClipRef ref;
    ASSERT_TRUE(loaded.movie.FindPath("deep", &ref));
    EXPECT_EQ(ref.instance, root->children[0].children);
    // The state belongs to the last parent, "kid", not to the root.
    EXPECT_EQ(ref.state, root->children[0].displayStates);
    ASSERT_TRUE(loaded.movie.FindPath("top", &ref));
    // Found although "other" is off stage: a path follows the tree and not the stage mask.
    EXPECT_EQ(ref.instance, root->children + 1);
    PliskClipRef untouched{reinterpret_cast<PliskSpriteInstance*>(8), nullptr};
    EXPECT_FALSE(loaded.movie.FindPath("none", &untouched));
    EXPECT_FALSE(loaded.movie.FindPath("bad", &untouched)) << "\"other\" has no child 0";
    EXPECT_FALSE(loaded.movie.FindPath("badStep", &untouched)) << "the root has no child 5";
    EXPECT_EQ(untouched.instance, reinterpret_cast<PliskSpriteInstance*>(8));
}

// Root: frame 0 places shape 0 and colours it, frame 1 places it elsewhere.
Movie Placements()
{
    Movie m;
    Sprite root = Leaf(3);
    root.shapes = {PliskShapeRecord{0, 0, -1, 0}, PliskShapeRecord{0, 0, -1, 0}};
    // Targets index the state array. There are no children here, so 0 and 1 are the two shapes.
    root.frames[0].transformTargets = {0};
    // The arguments are a, b, c, d and then x, y.
    root.frames[0].transforms = plisk_test::Placement(2, 0.5f, -0.25f, 3, 7, -9);
    root.frames[0].colourTargets = {1};
    // The four multiply factors come first, then the four added values.
    root.frames[0].colours = plisk_test::Colour(0.5f, 0.25f, 2, 0.75f, 0.1f, 0.2f, 0.3f, 0.4f);
    root.frames[1].transformTargets = {0};
    root.frames[1].transforms = plisk_test::Placement(1, 0, 0, 1, 100, 200);
    m.sprites.push_back(root);
    return m;
}

TEST_F(PliskMovieTest, APlacedRecordWritesMatrixTranslationAndColours)
{
    LoadedMovie loaded(Placements());
    ASSERT_TRUE(loaded.Start());
    const DisplayState* s = loaded.Root()->displayStates;
    EXPECT_EQ(s[0].matrix.x, 2.0f);
    EXPECT_EQ(s[0].matrix.y, 0.5f);
    EXPECT_EQ(s[0].matrix.z, -0.25f);
    EXPECT_EQ(s[0].matrix.w, 3.0f);
    EXPECT_EQ(s[0].translation.x, 7.0f);
    EXPECT_EQ(s[0].translation.y, -9.0f);
    EXPECT_EQ(s[1].multiply.x, 0.5f);
    EXPECT_EQ(s[1].multiply.y, 0.25f);
    EXPECT_EQ(s[1].multiply.z, 2.0f);
    EXPECT_EQ(s[1].multiply.w, 0.75f);
    EXPECT_EQ(s[1].add.x, 0.1f);
    EXPECT_EQ(s[1].add.w, 0.4f);
    // Checks that the colour record left the placement of state 1 alone. With matrix.x at 1, a
    // copy with neutral colours is tested, so only translation and matrix can fail; otherwise the
    // state itself is passed and fails on its matrix.
    ExpectDefault(s[1].matrix.x == 1.0f ? DisplayState{s[1].translation, s[1].matrix, {0, 0, 0, 0}, {1, 1, 1, 1}} : s[1]);
}

TEST_F(PliskMovieTest, GotoFrameResetsColoursKeepsPlacementsAndTheSameFrameAppliesNothing)
{
    LoadedMovie loaded(Placements());
    ASSERT_TRUE(loaded.Start());
    PliskSpriteInstance* root = loaded.Root();
    root->displayStates[0].translation.x = 55.0f; // moved by the game since
    root->displayStates[0].multiply = {0.3f, 0.6f, 0.9f, 0.5f}; // and tinted
    root->displayStates[0].add = {0.2f, 0.0f, 0.1f, 0.0f};
    // Colours are reset on every go-to, but the record is applied only when the frame differs from
    // the current one. Repeating frame 0 therefore loses a tint and keeps a moved position.
    PliskGotoFrame(root, 0);
    EXPECT_EQ(root->displayStates[0].translation.x, 55.0f) << "the record was not applied again";
    EXPECT_EQ(root->displayStates[0].multiply.x, 1.0f) << "the first state's colours are reset too";
    EXPECT_EQ(root->displayStates[0].multiply.w, 1.0f);
    EXPECT_EQ(root->displayStates[0].add.x, 0.0f);
    // Frame 0 itself had set this to 0.5. Because its record is skipped, the value ends at the
    // neutral 1 and not at the recorded colour.
    EXPECT_EQ(root->displayStates[1].multiply.x, 1.0f);
    EXPECT_EQ(root->displayStates[1].add.w, 0.0f);
    EXPECT_TRUE(root->WasFrameChanged());
    PliskGotoFrame(root, 1);
    EXPECT_EQ(root->currentFrame, 1);
    // A record's placement replaces the old one: the result is 100, not 55 + 100.
    EXPECT_EQ(root->displayStates[0].translation.x, 100.0f);
    EXPECT_EQ(root->displayStates[0].translation.y, 200.0f);
    EXPECT_EQ(root->displayStates[0].matrix.y, 0.0f);
    // StopAtFrame forces the frame even when it is the current one.
    root->displayStates[0].translation.x = 55.0f;
    PliskStopAtFrame(root, 1);
    EXPECT_TRUE(root->IsStopped());
    EXPECT_EQ(root->displayStates[0].translation.x, 100.0f);
}

TEST_F(PliskMovieTest, AGotoOfTheInstanceItselfSkipsTheRestOfTheFrame)
{
    Movie m;
    Sprite root = Leaf(6);
    root.children = {{1, "kid"}};
    root.shapes = {PliskShapeRecord{0, 0, -1, 0}};
    // Kind, target and frame: kind 1 is a go-to, and target 255 means the instance that runs the
    // action.
    root.actions = {{1, 255, 5}};
    root.frames[0].actionCount = 1;
    root.frames[0].visible[0] = 1;
    // The single child takes state 0, so the shape is state 1.
    root.frames[0].transformTargets = {1};
    root.frames[0].transforms = plisk_test::Placement(1, 0, 0, 1, 11, 11);
    root.frames[0].colourTargets = {1};
    // A multiply of zero would be easy to see in the state if this record were applied after the
    // jump.
    root.frames[0].colours = plisk_test::Colour(0, 0, 0, 0, 0, 0, 0, 0);
    root.frames[5].transformTargets = {1};
    root.frames[5].transforms = plisk_test::Placement(1, 0, 0, 1, 5, 5);
    m.sprites = {root, Leaf()};
    LoadedMovie loaded(m);
    ASSERT_TRUE(loaded.Start());
    PliskSpriteInstance* r = loaded.Root();
    EXPECT_EQ(r->currentFrame, 5);
    EXPECT_EQ(r->requestedFrame, 5) << "the inner go-to stored its frame last";
    // The go-to to frame 5 runs to its end inside frame 0's actions, and frame 0 is then
    // abandoned. Had frame 0 carried on, its own placement would have left 11 here.
    EXPECT_EQ(r->displayStates[1].translation.x, 5.0f);
    EXPECT_EQ(r->displayStates[1].multiply.x, 1.0f) << "frame 0's colours were skipped";
    EXPECT_EQ(r->visibility[0], 0u) << "frame 0's children were skipped";
    EXPECT_EQ(r->children[0].currentFrame, 0xFFFF);
    EXPECT_FALSE(r->IsStopped());
}

TEST_F(PliskMovieTest, ChildrenComingOnStageRestartAndStayingOnesKeepTheirFrame)
{
    Movie m;
    Sprite root = Leaf(4);
    // Both children use the same definition but are separate instances, each with its own frame
    // and timer.
    root.children = {{1, "a"}, {1, "b"}};
    root.frames[0].visible[0] = 3;
    root.frames[1].visible[0] = 1; // b leaves
    root.frames[2].visible[0] = 3; // b comes back
    root.frames[3].visible[0] = 3;
    m.sprites = {root, Leaf(5)};
    m.frameTime = 1.0f;
    LoadedMovie loaded(m);
    ASSERT_TRUE(loaded.Start());
    PliskSpriteInstance* r = loaded.Root();
    // With a frame time of 1 this is exactly one frame. The root steps first, so its new mask
    // decides which children are given the time.
    PliskAdvance(r, 1.0f); // root frame 1; a and b advance? only a is on stage now
    EXPECT_EQ(r->children[0].requestedFrame, 1);
    EXPECT_EQ(r->children[1].requestedFrame, 0) << "off stage: not advanced";
    PliskAdvance(r, 1.0f); // root frame 2: b comes back and restarts
    EXPECT_EQ(r->children[0].requestedFrame, 2);
    EXPECT_EQ(r->children[0].currentFrame, 2);
    EXPECT_EQ(r->children[1].currentFrame, 1) << "restarted at 0, then advanced this tick";
    // Both are on stage before and after this step, so neither restarts: each moves on by one and
    // they stay a frame apart.
    PliskAdvance(r, 1.0f);
    EXPECT_EQ(r->children[0].currentFrame, 3);
    EXPECT_EQ(r->children[1].currentFrame, 2);
}

TEST_F(PliskMovieTest, AdvanceAppliesEveryFrameItSpansAndStopsAtTheEnd)
{
    Movie m;
    m.frameTime = 0.5f;
    // One record per frame, each with its value in a different place, so that the order of the
    // recorded events can be told.
    m.events = {PliskEventRecord{{0, 0, 0, 0}}, PliskEventRecord{{0, 0x10, 0, 0}}, PliskEventRecord{{0, 0, 0x20, 0}}};
    Sprite root = Leaf(3);
    root.flags = PliskSpriteDefinition::EventScope;
    root.eventSource = "Menu";
    root.children = {{1, "kid"}};
    // Kind 4 raises an event. With 0 in the middle, the last number is the index of the record
    // sent to the global handler.
    root.actions = {{4, 0, 0}, {4, 0, 1}, {4, 0, 2}};
    for (uint8_t f = 0; f < 3; ++f)
    {
        root.frames[f].actionStart = f;
        root.frames[f].actionCount = 1;
        root.frames[f].visible[0] = 1;
    }
    m.sprites = {root, Leaf(10)};
    LoadedMovie loaded(m);
    ASSERT_TRUE(loaded.Start());
    PliskSpriteInstance* r = loaded.Root();
    // The words are offsets of the file, relocated with it.
    const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(loaded.Image()));
    ASSERT_EQ(g_events, (std::vector<std::string>{"42:Menu:0,0,0"}));
    PliskAdvance(r, 1.0f); // two frame times: frames 1 and 2, in order
    EXPECT_EQ(g_events, (std::vector<std::string>{"42:Menu:0,0,0", "42:Menu:0," + std::to_string(base + 0x10) + ",0",
                                                  "42:Menu:0,0," + std::to_string(base + 0x20)}));
    EXPECT_EQ(r->currentFrame, 2);
    // The child receives the same dt after the root has stepped, so it also advances two frames.
    EXPECT_EQ(r->children[0].requestedFrame, 2);
    // The step that would leave the timeline sets Stopped and keeps frame 2. The children get no
    // time in that one call, but they do again in later calls while the parent is stopped.
    PliskAdvance(r, 0.5f); // frame 3 is past the timeline: stop, children not advanced
    EXPECT_TRUE(r->IsStopped());
    EXPECT_EQ(r->currentFrame, 2);
    EXPECT_EQ(r->children[0].requestedFrame, 2);
    PliskAdvance(r, 0.5f); // stopped: children advance again
    EXPECT_EQ(r->children[0].requestedFrame, 3);
    EXPECT_EQ(g_events.size(), 3u);
}

TEST_F(PliskMovieTest, EventsClimbToTheNearestScope)
{
    Movie m;
    m.events = {PliskEventRecord{{7, 8, 9, 10}}};
    Sprite root = Leaf();
    // The root is a scope as well, but "mid" is nearer to the leaf, so the root is not the one
    // reported.
    root.flags = PliskSpriteDefinition::EventScope;
    root.children = {{1, "mid"}};
    root.frames[0].visible[0] = 1;
    Sprite mid = Leaf();
    mid.flags = PliskSpriteDefinition::EventScope;
    mid.eventSource = "Mid";
    mid.children = {{2, "leaf"}};
    mid.frames[0].visible[0] = 1;
    Sprite leaf = Leaf();
    // Mode 0 sends record 0 to the global handler, and mode 1 passes 77 to the scope's own
    // callback. The last action names record 5 of a table that holds one.
    leaf.actions = {{4, 0, 0}, {4, 1, 77}, {4, 2, 0}, {4, 0, 5}};
    leaf.frames[0].actionCount = 4;
    m.sprites = {root, mid, leaf};
    LoadedMovie loaded(m);
    ASSERT_TRUE(loaded.Start());
    const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(loaded.Image()));
    EXPECT_EQ(g_events, (std::vector<std::string>{"42:Mid:" + std::to_string(base + 7) + "," + std::to_string(base + 8) +
                                                  "," + std::to_string(base + 9)}))
        << "mode 2 and a missing record do nothing";
    PliskSpriteInstance* midInstance = loaded.Root()->children;
    // The callback is set on the scope, not on the leaf that runs the action. During Start there
    // was none, so the mode 1 action had no effect then.
    midInstance->SetCallback(RecordCallback, 3);
    // Restarting "mid" brings its leaf on stage anew, so the leaf's four actions run a second
    // time: one more event, and one callback recorded as 3 * 1000 + 77.
    PliskRestart(midInstance);
    EXPECT_EQ(g_callbacks, (std::vector<uint32_t>{3077}));
    EXPECT_EQ(g_events.size(), 2u);
}

TEST_F(PliskMovieTest, AnEventWithoutAScopeIsDropped)
{
    Movie m;
    m.events = {PliskEventRecord{{7, 8, 9, 10}}};
    // Without the EventScope flag on the root, the climb ends at the top with no one to report to,
    // and this holds for both the global and the callback mode.
    Sprite root = Leaf();
    root.actions = {{4, 0, 0}, {4, 1, 1}};
    root.frames[0].actionCount = 2;
    m.sprites = {root};
    LoadedMovie loaded(m);
    ASSERT_TRUE(loaded.Start());
    EXPECT_TRUE(g_events.empty());
}

TEST_F(PliskMovieTest, ActionsOnChildren)
{
    Movie m;
    m.events = {PliskEventRecord{{7, 8, 9, 10}}};
    Sprite root = Leaf(2);
    root.children = {{1, "a"}, {1, "b"}};
    root.frames[0].visible[0] = 3;
    // Kind 2 goes to a frame and stops, kind 1 goes and keeps playing, kind 3 sets visibility
    // (value, then child), kind 5 stores an event record index (child, then index) and kind 0
    // stops the instance itself. For kind 3 the own instance is 65535, not 255. The go-to on child
    // 7, the index for child 9 and kind 9 have no effect.
    root.actions = {{2, 0, 3},  {1, 1, 2},  {3, 0, 1},  {5, 1, 0}, {0, 9, 9},
                    {3, 1, 65535}, {1, 7, 1}, {5, 9, 1}, {9, 0, 0}};
    root.frames[1].actionCount = 9;
    // Both children were already on stage in frame 0. A child coming on stage here would restart
    // at its frame 0 instead of keeping the frame the actions gave it.
    root.frames[1].visible[0] = 3;
    m.sprites = {root, Leaf(5)};
    LoadedMovie loaded(m);
    ASSERT_TRUE(loaded.Start());
    PliskSpriteInstance* r = loaded.Root();
    PliskGotoFrame(r, 1);
    PliskSpriteInstance* a = r->children;
    PliskSpriteInstance* b = r->children + 1;
    EXPECT_TRUE(a->IsStopped());
    EXPECT_EQ(a->currentFrame, 3);
    EXPECT_FALSE(b->IsStopped());
    EXPECT_EQ(b->currentFrame, 2);
    EXPECT_FALSE(b->IsVisible()) << "set visible of child 1 with a = 0";
    EXPECT_TRUE(a->IsVisible());
    EXPECT_EQ(b->eventRecord, 0);
    ASSERT_NE(b->GetEventRecord(), nullptr);
    // The record's fourth word was 10 in the description and is relocated like the others.
    EXPECT_EQ(b->GetEventRecord()->words[3], uint32_t(reinterpret_cast<uintptr_t>(loaded.Image())) + 10);
    EXPECT_EQ(a->eventRecord, 0xFFFF) << "child 9 does not exist: nothing set";
    // Any index can be stored; the range is checked when the record is asked for, so callers of
    // GetEventRecord must handle null.
    b->SetEventRecord(1);
    EXPECT_EQ(b->GetEventRecord(), nullptr) << "past the one record";
    EXPECT_TRUE(r->IsStopped()) << "kind 0 stops this instance";
    EXPECT_TRUE(r->IsVisible()) << "set visible of this instance, a = 1";
}

TEST_F(PliskMovieTest, LabelsAndRestartApplyTheFrameAgain)
{
    Movie m = Placements();
    m.sprites[0].labels = {{"second", 1}, {"first", 0}};
    LoadedMovie loaded(m);
    ASSERT_TRUE(loaded.Start());
    PliskSpriteInstance* r = loaded.Root();
    r->Stop();
    PliskPlayFromLabel(r, "second");
    EXPECT_FALSE(r->IsStopped());
    EXPECT_EQ(r->currentFrame, 1);
    r->displayStates[0].translation.x = 1.0f;
    // Frame 1 is already current, but going to a label forces the record to be applied: the edited
    // 1 becomes 100 again.
    PliskStopAtLabel(r, PliskFileResourceType::NameHash("second"));
    EXPECT_TRUE(r->IsStopped());
    EXPECT_EQ(r->displayStates[0].translation.x, 100.0f);
    // A mask no frame would give. Restart replaces it with frame 0's mask, which is empty.
    r->visibility[0] = 5;
    PliskRestart(r);
    EXPECT_FALSE(r->IsStopped());
    EXPECT_EQ(r->currentFrame, 0);
    EXPECT_EQ(r->displayStates[0].translation.x, 7.0f);
    EXPECT_EQ(r->visibility[0], 0u);
    // An unknown label goes to frame 0xFFFF, which has no record: nothing applies.
    PliskPlayFromLabel(r, "none");
    EXPECT_EQ(r->requestedFrame, 0xFFFF);
    EXPECT_EQ(r->currentFrame, 0xFFFF);
}

TEST_F(PliskMovieTest, ARemapTableChoosesTheRecord)
{
    Movie m = Placements();
    m.sprites[0].timelineLength = 4;
    // Four timeline frames over three records: frames 0 and 1 use record 1, frame 2 uses record 0
    // and frame 3 uses record 2.
    m.sprites[0].remap = {1, 1, 0, 2};
    LoadedMovie loaded(m);
    ASSERT_TRUE(loaded.Start());
    PliskSpriteInstance* r = loaded.Root();
    // currentFrame holds the record, not the timeline frame: Start went to frame 0, which maps to
    // record 1.
    EXPECT_EQ(r->currentFrame, 1);
    EXPECT_EQ(r->RemapFrame(2), 0u);
    // Frames run from 0 to 3, so 4 has no record and gives 0xFFFF.
    EXPECT_EQ(r->RemapFrame(4), 0xFFFFu);
    PliskGotoFrame(r, 2);
    EXPECT_EQ(r->currentFrame, 0);
    EXPECT_EQ(r->displayStates[0].translation.x, 7.0f);
}

TEST_F(PliskMovieTest, GotosMadeByActionsNestAtMostEightDeep)
{
    Movie m;
    m.events = {PliskEventRecord{{1, 0, 0, 0}}};
    Sprite root = Leaf();
    root.flags = PliskSpriteDefinition::EventScope;
    // The event stands before the jump, so it is raised once for every time the frame is applied,
    // and counting events counts the nesting.
    root.actions = {{4, 0, 0}, {1, 255, 0}};
    root.frames[0].actionCount = 2;
    m.sprites = {root};
    LoadedMovie loaded(m);
    ASSERT_TRUE(loaded.Start());
    EXPECT_EQ(g_events.size(), 9u) << "the start's go-to and eight nested ones";
}

TEST_F(PliskMovieTest, ALoopingTimelineAppliesAtMostMaxFramesPerAdvance)
{
    Movie m;
    // Subtracting 1e-30 from 0.05 leaves the float unchanged, so dt would never run out and only
    // the frame limit ends the loop.
    m.frameTime = 1e-30f; // too small to move a timer of 0.05
    m.events = {PliskEventRecord{{0, 0, 0, 0}}};
    Sprite root = Leaf(2);
    root.flags = PliskSpriteDefinition::EventScope;
    root.actions = {{4, 0, 0}, {1, 255, 0}};
    root.frames[1].actionCount = 2; // frame 1 raises an event and loops to frame 0
    m.sprites = {root};
    LoadedMovie loaded(m);
    ASSERT_TRUE(loaded.Start());
    g_events.clear();
    PliskAdvance(loaded.Root(), 0.05f);
    // Each step applies frame 1, whose actions raise the event and go back to frame 0.
    EXPECT_EQ(g_events.size(), 1024u);
    // The rest of dt is dropped and the timer holds one fresh frame time, so the next call does
    // not inherit the backlog.
    EXPECT_EQ(loaded.Root()->frameTimer, 1e-30f);
}

TEST_F(PliskMovieTest, UnsoundMoviesDoNotStart)
{
    struct Case
    {
        const char* what;
        void (*damage)(Movie&);
    };
    const Case cases[] = {
        {"a definition containing itself", [](Movie& m) { m.sprites[1].children = {{1, "self"}}; }},
        {"a child definition past the table", [](Movie& m) { m.sprites[0].children[0].definition = 9; }},
        {"a remap past the records", [](Movie& m) { m.sprites[0].remap = {0, 5, 0}; }},
        {"a text style past the table", [](Movie& m) { m.sprites[0].texts[0].font = 1; }},
        {"a texture past the imports", [](Movie& m) { m.sprites[0].shapes[0].texture = 0; }},
        {"a draw group past the shapes",
         [](Movie& m) { m.sprites[0].groups = {PliskDrawGroup{0, 0, 0, 0, 2, 0, 0}}; }},
        {"a path of depth 0", [](Movie& m) { m.paths = {{"p", {}}}; }},
        {"no frame time", [](Movie& m) { m.frameTime = 0.0f; }},
        {"too many children",
         [](Movie& m) { m.sprites[2].children = std::vector<Child>(97, Child{3, "c"}); }},
        {"a tree deeper than 32", [](Movie& m) {
             // The chain runs 0, 2, 3 and so on to 39, which is 39 levels and over the limit of
             // 32.
             m.sprites.resize(40, Leaf());
             for (uint16_t i = 3; i + 1 < 40; ++i)
                 m.sprites[i].children = {{uint16_t(i + 1), "n"}};
             m.sprites[2].children = {{3, "n"}};
         }},
    };
    for (const Case& c : cases)
    {
        // Each case damages a new copy of a movie that starts without the damage, so a refusal can
        // only come from that one change.
        Movie m = Tree();
        m.vertices = {{0, 0, 0, 0}, {1, 1, 1, 1}};
        c.damage(m);
        LoadedMovie loaded(m);
        // The image loads and is fixed up all the same; the refusal has to come from Start.
        ASSERT_TRUE(loaded.fixedUp) << c.what;
        const uint32_t used = loaded.arena.GetUsedSize();
        EXPECT_FALSE(loaded.Start()) << c.what;
        EXPECT_EQ(loaded.movie.started, 0u) << c.what;
        EXPECT_EQ(loaded.movie.root, nullptr) << c.what;
        EXPECT_FALSE(loaded.movie.IsLoaded()) << c.what;
        // A refused movie gives back whatever it took from the arena.
        EXPECT_EQ(loaded.arena.GetUsedSize(), used) << c.what;
    }
    // 32 levels still start.
    Movie deep = Tree();
    // The chain 0, 2, 3 to 32 has exactly 32 levels. Definition 3 is also reached through "kid",
    // which is allowed: sharing a definition is not a cycle.
    deep.sprites.resize(33, Leaf());
    for (uint16_t i = 3; i + 1 < 33; ++i)
        deep.sprites[i].children = {{uint16_t(i + 1), "n"}};
    LoadedMovie loaded(deep);
    EXPECT_TRUE(loaded.Start());
}

TEST_F(PliskMovieTest, AnArenaTooSmallForTheTreeFailsStartUntouched)
{
    Movie m = Tree();
    LoadedMovie big(m);
    ASSERT_TRUE(big.Start());
    // Measures what the whole tree takes, so the second movie can be given half of it without a
    // fixed size that would go stale.
    const uint32_t needed = big.arena.GetUsedSize();
    LoadedMovie small(m, needed / 2);
    EXPECT_FALSE(small.Start());
    // Zero again, so nothing built before the space ran out stays allocated.
    EXPECT_EQ(small.arena.GetUsedSize(), 0u);
    EXPECT_EQ(small.movie.started, 0u);
    LoadedMovie none(m);
    none.movie.allocator = nullptr;
    EXPECT_FALSE(none.Start());
}

TEST_F(PliskMovieTest, ConstructAndResetKeepTheTextWords)
{
    PliskMovie movie;
    const uint32_t palette[2] = {1, 2};
    movie.Construct(palette, 2);
    EXPECT_EQ(movie.started, 0u);
    EXPECT_FALSE(movie.IsLoaded());
    EXPECT_EQ(movie.root, nullptr);
    EXPECT_EQ(movie.allocator, nullptr);
    LinearArena arena;
    movie.allocator = &arena;
    // Set by hand so that Reset has something to clear without a real Start.
    movie.started = 1;
    movie.Reset();
    EXPECT_EQ(movie.started, 0u);
    EXPECT_EQ(movie.allocator, nullptr);
    // Reset forgets the arena but keeps the palette. The movie stores only the pointer, so the
    // caller's array has to outlive it.
    EXPECT_EQ(movie.textPalette, palette);
    EXPECT_EQ(movie.textPaletteCount, 2u);
}

TEST_F(PliskMovieTest, UpdateRepointsTheDefinitionsOfAMovedImageThenAdvances)
{
    Movie m = Tree();
    LoadedMovie loaded(m);
    ASSERT_TRUE(loaded.Start());
    // The image moves 64 bytes up inside its block, as a compacting move does.
    uint8_t* data = loaded.Resource().Data();
    const uint32_t size = loaded.Size();
    const uint32_t oldBases[4] = {uint32_t(reinterpret_cast<uintptr_t>(data)), 0, 0, 0};
    const uint32_t newBases[4] = {oldBases[0] + 64, 0, 0, 0};
    const uint32_t sizes[4] = {size, 0, 0, 0};
    // The two ranges lie only 64 bytes apart and can overlap, hence memmove.
    std::memmove(data + 64, data, size);
    // This corrects the pointers inside the image, and the next line tells the resource its new
    // address. The instances still point at the old definitions until Update runs, so both steps
    // have to come first.
    loaded.Type().RelocateWithin(data + 64, oldBases, newBases, 0, 0, sizes);
    loaded.Resource().Entry()->data[MAIN] = newBases[0];
    const PliskFileImage* moved = reinterpret_cast<const PliskFileImage*>(data + 64);
    loaded.movie.Update(0.25f);
    PliskSpriteInstance* r = loaded.Root();
    EXPECT_EQ(r->definition, moved->sprites.Get());
    EXPECT_EQ(r->children[0].definition, moved->sprites.Get() + 1);
    // Each instance keeps its index in the definition table: "inner" is still 3 and "other" still
    // 2.
    EXPECT_EQ(r->children[0].children[0].definition, moved->sprites.Get() + 3);
    EXPECT_EQ(r->children[1].definition, moved->sprites.Get() + 2);
    // The given time is one frame time, so the root also moved on to frame 1 in the same call.
    EXPECT_EQ(r->currentFrame, 1);
}

class PliskTextTest : public PliskMovieTest
{
protected:
    font_test::FixtureFont font{{{'A', 1.0f, 0.0f, 1.0f}, {' ', 0.25f, 0.0f, 0.25f}}};
    plisk_test::LowResource fontResource;
};

TEST_F(PliskTextTest, SettersMeasureRefitAndKeepAlpha)
{
    LoadedMovie loaded(Tree());
    ASSERT_TRUE(loaded.Start());
    PliskTextItem* item = loaded.Root()->texts;
    fontResource.PointAt(font.Address(), font.Get()->size);
    DovResource::THandle handle = fontResource.Handle();
    // The box keeps a pointer to the handle, not a copy, so the handle must live as long as the
    // item is used.
    item->box.font = &handle;
    PliskSetFitMode(item, 1);
    EXPECT_EQ(item->box.sizeUsed, &item->box.fittedSize);
    PliskSetText(item, "AAAAAAAAAA"); // wider than the box of 100 at size 22
    EXPECT_STREQ(item->text, "AAAAAAAAAA");
    const float width = MeasureTextWidth(font.Get(), "AAAAAAAAAA");
    // Makes sure the text really is too wide; otherwise the expected value below would not test
    // the shrinking.
    ASSERT_GT(width * 22.0f, 100.0f);
    EXPECT_FLOAT_EQ(item->box.measuredWidth, width);
    // The size is divided by how far the text, with 5 units to spare, exceeds the box. For a width
    // of 10 that is (220 + 5) / 100 = 2.25, and 22 / 2.25 is about 9.8, which the lower limit of
    // 15 then raises to 15.
    const float fitted = 22.0f / ((width * 22.0f + 5.0f) / 100.0f);
    EXPECT_FLOAT_EQ(item->box.fittedSize, fitted > 15.0f ? fitted : 15.0f);
    PliskSetSize(item, 10.0f);
    EXPECT_EQ(PliskGetSize(item), 10.0f);
    EXPECT_FLOAT_EQ(item->box.fittedSize, fitted > 15.0f ? fitted : 15.0f) << "SetSize does not refit";
    PliskFitBoxToText(item);
    // Uses the set size of 10 and not the fitted one, even in fit mode 1. Left and top stay, and
    // the height is one line of that size.
    EXPECT_FLOAT_EQ(item->box.right, 10.0f + 10.0f * width);
    EXPECT_FLOAT_EQ(item->box.bottom, 20.0f + 10.0f);
    PliskSetBoxSize(item, 30.0f, 12.5f);
    float w = 0, h = 0;
    PliskGetBoxSize(item, &w, &h);
    EXPECT_EQ(w, 30.0f);
    EXPECT_EQ(h, 12.5f);
    // The width is counted from the left edge: 10 + 30.
    EXPECT_EQ(item->box.right, 40.0f);
    PliskClearText(item);
    EXPECT_STREQ(item->text, "");
    EXPECT_EQ(item->box.measuredWidth, 0.0f);
    PliskFitBoxToText(item);
    EXPECT_EQ(item->box.right, 40.0f) << "nothing measured: the box stays";
    PliskSetFitMode(item, 2);
    // Leaving mode 1 points sizeUsed back at the plain size; the fitted value is then no longer
    // used.
    EXPECT_EQ(item->box.sizeUsed, &item->box.size);
    item->box.colour = 0x80123456u;
    PliskSetColour(item, 1.0f, 0.5f, 0.0f);
    // Red is the lowest byte: 1.0 gives FF, 0.5 gives 127.5 cut to 7F, 0 gives 00, and the old
    // alpha of 80 stays on top.
    EXPECT_EQ(item->box.colour, 0x80007FFFu);
    // Texts longer than the item's 255 bytes are cut.
    const std::string longText(300, 'A');
    PliskSetText(item, longText.c_str());
    EXPECT_EQ(std::strlen(item->text), 255u);
}

TEST_F(PliskTextTest, AdvanceShowsATextOnceItsFontIsSet)
{
    LoadedMovie loaded(Tree());
    ASSERT_TRUE(loaded.Start());
    PliskSpriteInstance* r = loaded.Root();
    PliskTextItem* item = r->texts;
    // No time passes, so no frame changes, yet the text items are still looked at.
    PliskAdvance(r, 0.0f);
    EXPECT_EQ(item->shown, 0) << "no font yet";
    fontResource.PointAt(font.Address(), font.Get()->size);
    DovResource::THandle handle = fontResource.Handle();
    item->box.font = &handle;
    PliskSetText(item, "AA");
    PliskAdvance(r, 0.0f);
    EXPECT_EQ(item->shown, 1);
    // The first advance with a font marks the item shown and puts the single space back, so a text
    // set before that moment is lost. Set it after the item has been shown, as below.
    EXPECT_STREQ(item->text, " ");
    EXPECT_FLOAT_EQ(item->box.measuredWidth, MeasureTextWidth(font.Get(), " "));
    PliskSetText(item, "AA");
    PliskAdvance(r, 0.0f);
    EXPECT_STREQ(item->text, "AA") << "shown once only";
}
} // namespace
