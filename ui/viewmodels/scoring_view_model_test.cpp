/*
 * Drives one competitor's scoring view model through a real game logic module and checks what it
 * leaves behind. The fixture builds a score table and two message definitions, then passes scores
 * to OnScore directly, so no scoring manager takes part. A score can reach three places, checked
 * apart: the pop-up queues with their pending list, the best action per category, and the result
 * list. The last tests read the same data through the binding manager, by type and property name,
 * as a screen would. State carries over from one score to the next inside a test, so the order of
 * the calls there matters.
 */
#include "ui/viewmodels/scoring_view_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "ui/viewmodels/scoring_test_support.h"

namespace scoring_view_model_test
{
using scoring_test::TableBlock;
using Type = TableBlock::ScoreType;

// Ids of the two definitions that SetUp registers. Which one a score type names decides the queue
// its pop-up lands in: this one goes to "Hud", the next to "Bounty".
constexpr uint32_t kHudMessage = 9001;
constexpr uint32_t kBountyMessage = 9002;

// Gives a test its own module in which slot 0 is both active and the local competitor, with the
// view model of that slot constructed on it.
class ScoringViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        module = std::make_unique<GameLogicModuleData>();
        // The binding manager's block, as the module's construction prepares it.
        module->bindingHeap.Init(module->bindingHeapMemory, GameLogicModuleData::kBindingHeapBytes);
        module->competitors.records[0].active = 1;
        module->competitors.localIndex = 0;
        // The columns are id, value, category, string id, message id and the result-list flag. The
        // rows are picked for their odd cases: 618447 has no message and no flag, and 4242 has
        // category 12, past the eight category slots.
        std::vector<Type> types = {
            {618449, 10, 1, 449, kBountyMessage, 1}, {618486, 250, 2, 86, kHudMessage, 1},
            {618594, 10, 2, 94, kBountyMessage, 0},  {618447, 100, 2, 47, 0, 0},
            {4242, 40, 12, 1, 0, 1},                 {5151, 9, 3, 2, kBountyMessage, 0},
        };
        // The seven priority types, 224982 to 224994 in steps of 2, all worth 5 and in category 2,
        // so that only their rank tells them apart.
        for (uint32_t i = 0; i < 7; ++i)
            types.push_back({224982 + 2 * i, 5, 2, 900 + i, kBountyMessage, 0});
        // Twelve flagged types without a message, worth 1 to 12, all in category 4. That is two
        // more than the result list holds, and scoring them leaves the pop-up queues alone.
        for (uint32_t i = 0; i < 12; ++i)
            types.push_back({800000 + i, 1 + int32_t(i), 4, 1000 + i, 0, 1});
        module->scoring.scoreTable = tables.ScoreTable(types);
        // The HUD message's definition carries the flag word that sends it to "Hud".
        feedback = std::make_unique<FeedbackTestMessages>(*module);
        // Both texts print the score and the type, which is what lets a test read the two
        // parameters back out of a queued message.
        feedback->Define(kHudMessage, u"{score} {type}", 1);
        feedback->Define(kBountyMessage, u"{score} {type}");
        feedback->Define(1);
        // Comes last because it registers the bound types into the module's binding manager, whose
        // heap has to be initialised by then.
        view().Construct(module.get(), 0);
    }
    // The feedback helper was built on a reference to the module, so it goes first, while the
    // module still exists.
    void TearDown() override { feedback.reset(); }
    ScoringViewModel& view() { return module->scoringViewModels[0]; }
    UIMessageQueue& bounty() { return feedback->Queue("Bounty"); }
    UIMessageQueue& hud() { return feedback->Queue("Hud"); }
    // An amount of -1 stands for the value in the table: Score(618449) scores 10, Score(618449,
    // 12) scores 12. A real amount of -1 therefore can't be scored through this helper. The
    // assertion for an unknown type leaves only the helper; the calling test runs on.
    void Score(uint32_t type, int32_t amount = -1)
    {
        const DovResource::THandle handle = module->scoring.FindScoreType(type);
        ASSERT_FALSE(handle.IsNull()) << type;
        if (amount == -1)
            ScoreTypeRecord::GetValue(handle, amount);
        view().OnScore({handle, amount});
    }
    // A message of definition 1 at the front (position 0) or the end.
    int32_t Push(UIMessageQueue& q, uint32_t position = 99)
    {
        // Any position other than 0 means the end, hence the default of 99. The push must succeed,
        // because the handle is checked at once; a test that fills a queue has to ask IsFull
        // before calling.
        int32_t h = 0;
        if (position == 0)
            q.PushMessageAtFront(h, 1, "Other", nullptr, 0, nullptr);
        else
            q.PushMessage(h, 1, "Other", nullptr, 0, nullptr);
        EXPECT_TRUE(q.ContainsMessage(h));
        return h;
    }
    // The "score" and "type" parameters of the queued message, read back from its text.
    static std::pair<double, uint32_t> Parameters(const UIMessage& m) { return FeedbackTestMessages::ScoreAndType(m); }
    // The getter of a property of the type, called at the 1-based path index.
    template <class T> bool Read(const char* type, const char* property, void* object, uint32_t index, T& out)
    {
        // Types and properties are found by the CRC of their names, so a misspelt property shows
        // up as a false result with out untouched.
        const DovBinding::BindingTypeRecord* t = module->bindingManager.FindType(StringCrc32(type));
        const DovBinding::BindingPropertyRecord* p =
            DovBinding::BindingManager::FindProperty(t, StringCrc32(property));
        if (p == nullptr)
            return false;
        // Starts zeroed, so a getter that writes nothing leaves zero in out and not stale bytes.
        // It bounds T as well: at most 16 bytes, and plain enough to be copied with memcpy.
        alignas(8) uint8_t buffer[16] = {};
        const bool ok = module->bindingManager.CallGetter(object, buffer, p->arity, p->location, index);
        std::memcpy(&out, buffer, sizeof out);
        return ok;
    }

    // Declared before the module so that it is destroyed after it; the module's score table points
    // into this block.
    TableBlock tables;
    std::unique_ptr<GameLogicModuleData> module;
    std::unique_ptr<FeedbackTestMessages> feedback;
};

// Covers the readers on a good record first, then on a null handle, a record without a definition
// and a record whose data pointer leads outside the resource.
TEST_F(ScoringViewModelTest, ScoreTypeRecordsReadTheirFields)
{
    const DovResource::THandle drift = module->scoring.FindScoreType(618449);
    EXPECT_EQ(ScoreTypeRecord::GetId(drift), 618449u);
    int32_t value = 0;
    EXPECT_TRUE(ScoreTypeRecord::GetValue(drift, value));
    EXPECT_EQ(value, 10);
    EXPECT_EQ(ScoreTypeRecord::GetCategory(drift), 1u);
    EXPECT_EQ(ScoreTypeRecord::GetString(drift), 449u);
    EXPECT_EQ(ScoreTypeRecord::GetMessage(drift), kBountyMessage);
    EXPECT_TRUE(ScoreTypeRecord::IsResultListed(drift));
    EXPECT_FALSE(ScoreTypeRecord::IsResultListed(module->scoring.FindScoreType(618594)));
    const DovResource::THandle none = module->scoring.FindScoreType(1234);
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(ScoreTypeRecord::GetId(none), 0u);
    // The out value was 10 from the earlier read, so the 0 checked next proves that a failed read
    // overwrites it.
    EXPECT_FALSE(ScoreTypeRecord::GetValue(none, value));
    EXPECT_EQ(value, 0);
    // A record whose data header names no definition has no fields.
    const uint32_t bare = tables.AddScoreType({777, 5, 1, 1, 1, 1});
    reinterpret_cast<VastrelInstance*>(uintptr_t(bare))->definition = {};
    const DovResource::THandle table = tables.Table({bare, tables.Outside()});
    const DovResource::THandle found = ScoreTypeRecord::Find(table, 777);
    // The id sits in the record itself, at byte 16, and needs no definition; the value and the
    // category are looked up by field name and come back empty.
    EXPECT_EQ(ScoreTypeRecord::GetId(found), 777u);
    EXPECT_FALSE(ScoreTypeRecord::GetValue(found, value));
    EXPECT_EQ(ScoreTypeRecord::GetCategory(found), 0u);
    EXPECT_TRUE(ScoreTypeRecord::Find(table, 0).IsNull()) << "the outside record is never read";
    // A record whose data lies outside the table's resource reads no fields.
    const uint32_t stray = tables.AddScoreType({778, 5, 1, 1, 1, 1});
    reinterpret_cast<VastrelInstance*>(uintptr_t(stray))->data = reinterpret_cast<uint8_t*>(uintptr_t(tables.Outside()));
    const DovResource::THandle strayType = ScoreTypeRecord::Find(tables.Table({stray}), 778);
    // As with the missing definition, the id still reads, while the fields behind the bad data
    // pointer give false or 0.
    EXPECT_EQ(ScoreTypeRecord::GetId(strayType), 778u);
    EXPECT_FALSE(ScoreTypeRecord::GetValue(strayType, value));
    EXPECT_EQ(ScoreTypeRecord::GetMessage(strayType), 0u);
    // A count far past the pointers the resource holds walks nothing (and does not spin).
    EXPECT_TRUE(ScoreTypeRecord::Find(tables.Table({bare}, 0x7FFFFFFF), 777).IsNull());
}

// A repeated score of a type already on screen is added to its message, which keeps its place in
// the queue. Fillers before and after it make a move to either end visible.
TEST_F(ScoringViewModelTest, ThreeSameTypeScoresEndAsOneSummedMessageAtTheFirstOnesPlace)
{
    const int32_t first = Push(bounty(), 0);
    // Scores the table value 10, so the three amounts are 10, 12 and 8 and the message ends at 30.
    Score(618449);
    const int32_t later = Push(bounty());
    Score(618449, 12);
    Score(618449, 8);
    ASSERT_EQ(bounty().Count(), 3u);
    EXPECT_EQ(bounty().At(0)->handle, first);
    const UIMessage* m = bounty().At(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->definitionId, kBountyMessage);
    EXPECT_EQ(m->senderHash, StringCrc32("Pursuit"));
    EXPECT_EQ(FeedbackTestMessages::TextOf(*m), u"I13:30 449") << "the three amounts summed, a whole number";
    EXPECT_EQ(Parameters(*m), (std::pair<double, uint32_t>{30.0, 449}));
    EXPECT_EQ(bounty().At(2)->handle, later);
    ASSERT_EQ(view().GetPendingCount(), 1u);
    EXPECT_EQ(view().GetPending(0).amount, 30);
    EXPECT_EQ(view().GetPending(0).typeId, 618449u);
    EXPECT_EQ(m->context.signedValue, -1) << "the default listener";
    // Sums belong to the pop-up only. The category keeps the largest single amount, 12 out of 10,
    // 12 and 8, and the three scores share one entry in the result list.
    EXPECT_EQ(view().bestCategoryScores[1].amount, 12) << "the best single action";
    EXPECT_EQ(view().GetResultCount(), 1u);
}

// Each queue first gets a filler, because a push to the front can be told from a push to the end
// only when something is already waiting.
TEST_F(ScoringViewModelTest, CloseAndFrontTypesGoFirstInTheirQueues)
{
    Push(hud(), 0);
    Push(bounty(), 0);
    Score(618486);
    EXPECT_EQ(feedback->Ids("Hud"), (std::vector<uint32_t>{kHudMessage, 1})) << "a flagged definition uses the HUD queue";
    EXPECT_EQ(feedback->Texts("Hud")[0], u"I13:250 86");
    Score(618594);
    EXPECT_EQ(feedback->Ids("Bounty"), (std::vector<uint32_t>{kBountyMessage, 1}));
    Score(5151);
    EXPECT_EQ(feedback->Ids("Bounty"), (std::vector<uint32_t>{kBountyMessage, 1, kBountyMessage})) << "others at the end";
}

// Rank is the position in kPriorityTypes: 224986 is third, 224990 fifth, 224982 first and 224994
// last. A type gives way only to one ranked before it that is still shown.
TEST_F(ScoringViewModelTest, ALaterPriorityTypeShowsNothingWhileAnEarlierOneIsShown)
{
    Score(224986);
    Score(224990);
    EXPECT_EQ(bounty().Count(), 1u);
    EXPECT_EQ(view().bestCategoryScores[2].amount, 5) << "the lists still count it";
    Score(224982);
    EXPECT_EQ(bounty().Count(), 2u) << "an earlier type shows";
    Score(5151);
    EXPECT_EQ(bounty().Count(), 3u) << "a type outside the list shows";
    // A same-type message removed while suppressed is not replaced.
    bounty().RemoveMessage(view().GetPending(0).handle);
    // The removed message was that of 224986, but 224982 is still shown and ranks before 224994,
    // so nothing new appears. Scoring also drops the stale entry, leaving 224982 and 5151 pending.
    Score(224994);
    EXPECT_EQ(bounty().Count(), 2u);
    EXPECT_EQ(view().GetPendingCount(), 2u) << "the message that left was dropped from the pending list";
}

// Two separate limits: three pending messages per view model, and the room in the queue itself.
TEST_F(ScoringViewModelTest, ThreePendingOrAFullQueueShowNoMore)
{
    Score(224982);
    Score(618449);
    Score(5151);
    EXPECT_EQ(view().GetPendingCount(), 3u);
    // The queue holds three messages and still has room, so the pending limit alone turns this
    // fourth type away.
    Score(618594);
    EXPECT_EQ(bounty().Count(), 3u) << "three pending";
    bounty().Clear();
    while (!bounty().IsFull())
        Push(bounty());
    // Clear took the three pending messages away behind the view model's back. This score finds
    // them gone and empties the pending list, even though its own message has no room among the
    // seven fillers.
    Score(5151);
    EXPECT_EQ(view().GetPendingCount(), 0u) << "every pending message had left; nothing pushed into a full queue";
    EXPECT_EQ(bounty().Count(), 7u);
}

TEST_F(ScoringViewModelTest, TheResultListKeepsTheBestOfTenTypes)
{
    for (uint32_t i = 0; i < 10; ++i)
        Score(800000 + i);
    EXPECT_EQ(view().GetResultCount(), 10u);
    // Worth 11, more than any of the ten entries listed so far (1 to 10), yet it pushes none of
    // them out: once the list is full, only types already in it can change.
    Score(800010);
    EXPECT_EQ(view().GetResultCount(), 10u) << "an eleventh type is not listed";
    // The entry for 800003 held its table value 4. It goes to 50 in place, so its index stays 3.
    Score(800003, 50);
    EXPECT_EQ(view().GetResult(3)->amount, 50) << "a better amount replaces";
    Score(800003, 2);
    EXPECT_EQ(view().GetResult(3)->amount, 50) << "a worse one does not";
    EXPECT_EQ(view().GetResult(10), nullptr);
    EXPECT_EQ(ScoreTypeRecord::GetId(view().GetResult(9)->type), 800009u) << "first-seen order";
    Score(618447);
    EXPECT_EQ(view().GetResultCount(), 10u) << "an unflagged type is never listed";
    EXPECT_EQ(view().bestCategoryScores[4].amount, 50);
}

// Type 4242 has category 12 while the array ends at 7, so the score must be kept out of the
// category array without being lost to the result list.
TEST_F(ScoringViewModelTest, ACategoryPastTheEightSlotsHasNoBestScore)
{
    Score(4242);
    EXPECT_EQ(view().GetResultCount(), 1u) << "the result list still counts it";
    for (const ScoringAction& best : view().bestCategoryScores)
        EXPECT_EQ(best.amount, 0);
}

TEST_F(ScoringViewModelTest, AZeroTotalClearsTheListsAndOnlyTheLocalRecordTotals)
{
    Score(618449);
    // The total is still 0 here, and Update takes that as a reason to empty the lists the score
    // has just filled.
    view().Update();
    EXPECT_EQ(view().GetResultCount(), 0u) << "no categories: the total is 0";
    EXPECT_EQ(view().bestCategoryScores[1].amount, 0);
    Score(618449);
    // Set by hand, since the fixture has no event to compute a total from. Any total other than 0
    // keeps the lists through the next Update.
    view().totalScore = 5;
    view().Update();
    EXPECT_EQ(view().totalScore, 5) << "without a current event the total is not recomputed";
    EXPECT_EQ(view().GetResultCount(), 1u);
}

TEST_F(ScoringViewModelTest, BoundValuesResultsAndFormats)
{
    int32_t value = 0;
    // This property takes the score type id itself as its path index.
    ASSERT_TRUE(Read("ScoringViewModel", "GetScoreValueForType", &view(), 618486, value));
    EXPECT_EQ(value, 250);
    Read("ScoringViewModel", "GetScoreValueForType", &view(), 618487, value);
    EXPECT_EQ(value, -1);
    // Not in the fixture's table either, yet it reads 0 and not the -1 of an unknown type, because
    // its value is the running pursuit's bounty.
    Read("ScoringViewModel", "GetScoreValueForType", &view(), 618144, value);
    EXPECT_EQ(value, 0) << "no pursuit";
    uint32_t text = 0;
    Read("ScoringViewModel", "ShortDistanceFormat", &view(), 1, text);
    EXPECT_EQ(text, 256918u);
    module->unitsMetric = 1;
    Read("ScoringViewModel", "ShortDistanceFormat", &view(), 1, text);
    EXPECT_EQ(text, 256917u);

    Score(800001);
    uint32_t length = 0;
    Read("ScoringViewModel", "ResultScoreLength", &view(), 1, length);
    EXPECT_EQ(length, 1u);
    const ScoringAction* action = nullptr;
    // Path index 1 reaches result 0, so with one result listed, index 2 is the first to be
    // refused.
    ASSERT_TRUE(Read("ScoringViewModel", "ResultScore", &view(), 1, action));
    EXPECT_EQ(action, view().GetResult(0));
    EXPECT_FALSE(Read("ScoringViewModel", "ResultScore", &view(), 2, action)) << "index equal to the length";
    uint32_t id = 0;
    Read("ScoringAction", "GetScoreID", const_cast<ScoringAction*>(view().GetResult(0)), 1, id);
    EXPECT_EQ(id, 800001u);
    Read("ScoringAction", "GetScoreString", const_cast<ScoringAction*>(view().GetResult(0)), 1, id);
    EXPECT_EQ(id, 1001u);
    ScoringAction empty;
    Read("ScoringAction", "GetScoreID", &empty, 1, id);
    EXPECT_EQ(id, 0u) << "the null handle";
    Read("ScoringAction", "GetScoreString", &empty, 1, id);
    EXPECT_EQ(id, 0u);
}

TEST_F(ScoringViewModelTest, TheTypesAreRegisteredWithTheirRows)
{
    struct Row
    {
        const char* type;
        const char* property;
        int32_t count;
        DovBinding::EBindingValueType code;
        uint32_t arity;
        const char* description;
        const char* element;
    };
    using T = DovBinding::EBindingValueType;
    // Arity is 0 for a value read in place, 1 for a getter without an index and 2 for one with an
    // index. Count is the number of elements; it is compared as signed so that -1 can be expected
    // for the type lookup.
    const Row rows[] = {
        {"ScoringAction", "ActionScore", 1, T::Int32, 0, "Score For Action", nullptr},
        {"ScoringAction", "GetScoreString", 1, T::StringId, 1, "GetScoreStringID", nullptr},
        {"ScoringAction", "GetScoreID", 1, T::StringId, 1, "GetScoreID", nullptr},
        {"ScoringViewModel", "TotalScore", 1, T::Int32, 0, nullptr, nullptr},
        {"ScoringViewModel", "ActiveCategory", 8, T::Int32, 2, "Active Score Category Scores", nullptr},
        {"ScoringViewModel", "ActiveCategoryIndex", 8, T::Int32, 2, "Active Score Category Indices", nullptr},
        {"ScoringViewModel", "ActiveCategoryName", 8, T::StringId, 2, "Active Score Category Names", nullptr},
        {"ScoringViewModel", "ActiveCategoryCount", 1, T::Int32, 1, "Number of active score categories", nullptr},
        {"ScoringViewModel", "BestCategoryScores", 8, T::Record, 0, "Best Category Scores", "ScoringAction"},
        {"ScoringViewModel", "ResultScore", 10, T::ObjectReference, 2, "Result Score Action", "ScoringAction"},
        {"ScoringViewModel", "ResultScoreLength", 1, T::UInt32, 1, "Result Score Length", nullptr},
        {"ScoringViewModel", "ShortDistanceFormat", 1, T::StringId, 1, "Short distance format", nullptr},
        {"ScoringViewModel", "GetScoreValueForType", -1, T::Int32, 2, "Get Score Value For Type", nullptr},
    };
    for (const Row& r : rows)
    {
        const DovBinding::BindingTypeRecord* t = module->bindingManager.FindType(StringCrc32(r.type));
        ASSERT_NE(t, nullptr) << r.type;
        const DovBinding::BindingPropertyRecord* p = DovBinding::BindingManager::FindProperty(t, StringCrc32(r.property));
        ASSERT_NE(p, nullptr) << r.property;
        EXPECT_EQ(int32_t(p->count), r.count) << r.property;
        EXPECT_EQ(p->valueCode, r.code) << r.property;
        EXPECT_EQ(p->arity, r.arity) << r.property;
        // A null description or element in a row means that it isn't checked, not that it has to
        // be missing.
        if (r.description != nullptr)
        {
            EXPECT_STREQ(p->description, r.description) << r.property;
        }
        if (r.element != nullptr)
        {
            ASSERT_NE(p->referencedType, nullptr) << r.property;
            EXPECT_STREQ(p->referencedType->name, r.element) << r.property;
        }
    }
    const DovBinding::BindingTypeRecord* model = module->bindingManager.FindType(StringCrc32("ScoringViewModel"));
    EXPECT_STREQ(model->description, "Scoring View Model");
    EXPECT_EQ(model->size, uint32_t(sizeof(ScoringViewModel)));
    const DovBinding::BindingTypeRecord* action = module->bindingManager.FindType(StringCrc32("ScoringAction"));
    EXPECT_STREQ(action->description, "Scoring Action");
    EXPECT_EQ(action->size, 12u);
    EXPECT_EQ(module->bindingManager.FindObject(StringCrc32("ScoringViewModel")), nullptr) << "not a root";
    // Every record constructs; the types go in once per binding manager.
    const uint32_t properties = module->bindingManager.PropertyCount();
    // Slot 0 has already registered the types in SetUp, so a second view model must leave the
    // property count as it was and only store its own slot.
    module->scoringViewModels[3].Construct(module.get(), 3);
    EXPECT_EQ(module->bindingManager.PropertyCount(), properties);
    EXPECT_EQ(module->scoringViewModels[3].competitorIndex, 3u);
}
} // namespace scoring_view_model_test
