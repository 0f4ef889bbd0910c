/*
 * Serves the leaderboard and the three tips to the UI bindings through static property tables,
 * whose getters work out each answer when it is read. Event data comes through the function
 * pointers in Links, which are tested for null before use. EntryOfRow turns a board row into an
 * entry, so Update only has to move the selection and firstVisible for the rows to change. The
 * tips work the other way round: ChooseTips stores three text ids and the getters just copy them.
 */
#include "ui/viewmodels/leaderboard_view_model.h"

#include <cstdint>
#include <cstring>

#include "core/math/file_time_random.h"

namespace EventScreensWorld
{
Links& GetLinks()
{
    // Built at the first call, so code that runs during static initialisation can already fill in
    // links.
    static Links links;
    return links;
}

void ResetLinks() { GetLinks() = Links{}; }
} // namespace EventScreensWorld

namespace DovViewModels
{
namespace
{
using E = DovBinding::EBindingValueType;
using LB = LeaderboardViewModel;

const EventScreensWorld::Links& L() { return EventScreensWorld::GetLinks(); }

LB& Board(void* object) { return *static_cast<LB*>(object); }

// Writes exactly sizeof(T) bytes, so T has to match the value type in the property's row; hence
// the int32_t, int64_t and uint8_t casts in the getters. It returns true so that a getter can end
// in a single && chain.
template <class T> bool Put(void* out, T value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}

bool GetNumItems(void* o, void* out, uint32_t) { return Put(out, int32_t(Board(o).GetItemCount())); }
bool GetName(void* o, void* out, uint32_t row)
{
    const uint32_t entry = Board(o).EntryOfRow(row);
    if (entry == LB::kNoEntry || L().name == nullptr)
        return false;
    // A missing name leaves the property without a value, whereas a missing position or time link
    // reads as 0.
    const char* name = L().name(entry);
    return name != nullptr && Put(out, name);
}
bool GetPosition(void* o, void* out, uint32_t row)
{
    const uint32_t entry = Board(o).EntryOfRow(row);
    return entry != LB::kNoEntry && Put(out, L().position != nullptr ? L().position(entry) : 0);
}
bool GetTime(void* o, void* out, uint32_t row)
{
    const uint32_t entry = Board(o).EntryOfRow(row);
    return entry != LB::kNoEntry && Put(out, L().time != nullptr ? L().time(entry) : int64_t(0));
}
bool GetRecommended(void* o, void* out, uint32_t row)
{
    const uint32_t entry = Board(o).EntryOfRow(row);
    return entry != LB::kNoEntry && Put(out, uint8_t(Board(o).IsRecommended(entry) ? 1 : 0));
}
bool GetSelected(void* o, void* out, uint32_t row)
{
    const uint32_t entry = Board(o).EntryOfRow(row);
    // Compared in 64 bits, so a selection of -1 cannot match a large unsigned entry number.
    return entry != LB::kNoEntry && Put(out, uint8_t(Board(o).GetSelectedIndex() == int64_t(entry) ? 1 : 0));
}

// The per-row properties declare kRows elements whatever the board holds; a row past the last
// entry is refused by its getter.
const ViewModelPropertyRow kBoardRows[] = {
    {"NumItems", nullptr, 0, GetNumItems, 1, E::Int32, 1, "How many items are in the list"},
    {"Name", nullptr, 0, GetName, int32_t(LB::kRows), E::Utf8TextPointer, 2, "The name of the player at the given index"},
    {"Position", nullptr, 0, GetPosition, int32_t(LB::kRows), E::Int32, 2,
     "The position of the player at the given index"},
    {"Time", nullptr, 0, GetTime, int32_t(LB::kRows), E::TimeMicroseconds, 2,
     "The time for the player at the given index"},
    {"Recommended", nullptr, 0, GetRecommended, int32_t(LB::kRows), E::Bool, 2,
     "Whether the player at the given index recommended this event"},
    {"Selected", nullptr, 0, GetSelected, int32_t(LB::kRows), E::Bool, 2, "Whether the given index is selected"},
};
const ViewModelTypeTable kBoardTable = {"LeaderboardViewModel",
                                        sizeof(LB),
                                        "LeaderboardVM",
                                        nullptr,
                                        0,
                                        kBoardRows,
                                        uint32_t(sizeof kBoardRows / sizeof kBoardRows[0]),
                                        "Leaderboard",
                                        "A menu of the leaderboard info for the current event"};

GameTipsViewModel& Tips(void* object) { return *static_cast<GameTipsViewModel*>(object); }
bool GetTip1(void* o, void* out, uint32_t) { return Put(out, Tips(o).tips[0]); }
bool GetTip2(void* o, void* out, uint32_t) { return Put(out, Tips(o).tips[1]); }
bool GetTip3(void* o, void* out, uint32_t) { return Put(out, Tips(o).tips[2]); }

const ViewModelPropertyRow kTipRows[] = {
    {"GetTip1", nullptr, 0, GetTip1, 1, E::StringId, 1, "1st Game Tip"},
    {"GetTip2", nullptr, 0, GetTip2, 1, E::StringId, 1, "2nd Game Tip"},
    {"GetTip3", nullptr, 0, GetTip3, 1, E::StringId, 1, "3rd Game Tip"},
};
// The literal 3 is the length of kTipRows and has to change with it.
const ViewModelTypeTable kTipTable = {"GameTipsViewModel", sizeof(GameTipsViewModel), "GameTips", nullptr, 0,
                                      kTipRows,            3,                         "GameTipsViewModel",
                                      "GameTipsViewModel"};
} // namespace

uint32_t LeaderboardViewModel::GetItemCount() { return L().entryCount != nullptr ? L().entryCount() : 0; }

void LeaderboardViewModel::Initialise(GameLogicModuleData* owner)
{
    module = owner;
    eventKey = 0;
    visibleRows = 0;
    firstVisible = 0;
    active = 0;
    latch = 0;
    SetSelectedIndex(-1);
}

bool LeaderboardViewModel::RegisterBindingType(DovBinding::BindingManager& manager)
{
    return RegisterViewModelType(manager, kBoardTable, this);
}

uint32_t LeaderboardViewModel::EntryOfRow(uint32_t row) const
{
    // The 64-bit sum cannot wrap round to a small entry. With firstVisible 6 and 12 entries, row 5
    // gives entry 11, and row 6 gives 12, which is refused.
    const uint64_t entry = uint64_t(firstVisible) + row;
    const uint32_t count = L().entryCount != nullptr ? L().entryCount() : 0;
    if (entry >= kNoEntry || entry >= count)
        return kNoEntry;
    return uint32_t(entry);
}

bool LeaderboardViewModel::IsRecommended(uint32_t entry) const
{
    if (L().recommendationTime == nullptr || L().recommenderEntry == nullptr)
        return false;
    // The recommender's number is 1-based: 3 marks entry 2, and 0 marks nobody.
    return L().recommendationTime() != INT64_MIN && uint64_t(L().recommenderEntry()) == uint64_t(entry) + 1;
}

void LeaderboardViewModel::Update()
{
    uint32_t key = 0;
    if (L().currentEventKey == nullptr || !L().currentEventKey(&key))
    {
        // The visible row count is dropped too, and Update does not restore it, so
        // SetVisibleItemCount has to be called again for the next event.
        eventKey = 0;
        visibleRows = 0;
        firstVisible = 0;
        SetSelectedIndex(-1);
    }
    else if (key != eventKey)
    {
        eventKey = key;
        firstVisible = 0;
        SetSelectedIndex(GetItemCount() > 0 ? 0 : -1);
    }
    // Covers both no event and a board that was empty when its event began; the stick is not read
    // in either case.
    if (GetSelectedIndex() == -1)
        return;

    float up = 0.0f, down = 0.0f;
    if (L().navigation != nullptr)
        L().navigation(&up, &down);
    // The latch allows one step per push. Both directions must fall to the threshold or below
    // before it opens, so swinging straight from down to up does not move the selection.
    if (latch != 0)
    {
        if (up > kThreshold || down > kThreshold)
            return;
        latch = 0;
    }
    const int64_t count = GetItemCount();
    int64_t selected = GetSelectedIndex();
    if (up > kThreshold)
    {
        // Set even when the selection is already at the end of the list, so a push there also
        // needs a release.
        latch = 1;
        if (selected > 0)
            --selected;
        if (selected < int64_t(firstVisible))
            firstVisible = uint32_t(selected);
    }
    else if (down > kThreshold)
    {
        latch = 1;
        if (selected < count - 1)
            ++selected;
        // Scrolls just far enough to make the selection the last visible row: with 5 rows from
        // entry 0, selecting entry 5 gives firstVisible 1.
        if (selected > int64_t(firstVisible) + int64_t(visibleRows) - 1)
            firstVisible = uint32_t(selected + 1 - int64_t(visibleRows));
    }
    SetSelectedIndex(int32_t(selected));
}

bool GameTipsViewModel::Init(GameLogicModuleData* owner, DovBinding::BindingManager& manager)
{
    module = owner;
    eventReference = kNoEvent;
    tips[0] = tips[1] = tips[2] = 0;
    return RegisterBindingType(manager, this);
}

bool GameTipsViewModel::RegisterBindingType(DovBinding::BindingManager& manager, GameTipsViewModel* object)
{
    return RegisterViewModelType(manager, kTipTable, object);
}

void GameTipsViewModel::ChooseTips()
{
    // Cleared before the event check, so the tips of an earlier event do not survive a call made
    // without one.
    tips[0] = tips[1] = tips[2] = 0;
    uint32_t key = 0;
    if (L().currentEventKey == nullptr || !L().currentEventKey(&key))
        return;
    eventReference = key;
    const bool cop = L().localIsCop != nullptr && L().localIsCop();

    // The candidates: the event's tips offered to the side, in definition order.
    constexpr uint32_t kMostCandidates = 64;
    uint32_t candidates[kMostCandidates];
    uint32_t count = 0;
    // Both links are needed; if either is missing the count is 0 and the loop below never calls
    // tip.
    const uint32_t tipCount = L().tipCount != nullptr && L().tip != nullptr ? L().tipCount() : 0;
    for (uint32_t i = 0; i < tipCount && count < kMostCandidates; ++i)
    {
        uint32_t text = 0;
        bool forCops = false, forRacers = false;
        if (L().tip(i, &text, &forCops, &forRacers) && (cop ? forCops : forRacers))
            candidates[count++] = text;
    }

    // The clock word is sign-extended to 64 bits for the seed: 0x80000001 becomes
    // 0xFFFFFFFF80000001. The same word and candidates give the same tips.
    const int32_t word = int32_t(L().simulationClockWord != nullptr ? L().simulationClockWord() : 0);
    FileTimeRandom random{uint64_t(int64_t(word))};
    // Shuffles from the back, swapping slot i with one of slots 0 to i. Four candidates take three
    // draws. The test on count keeps count - 1 from wrapping when there are none.
    for (uint32_t i = count > 0 ? count - 1 : 0; i >= 1; --i)
    {
        const uint32_t j = random.Next() % (i + 1);
        if (i != j)
        {
            const uint32_t t = candidates[i];
            candidates[i] = candidates[j];
            candidates[j] = t;
        }
    }

    if (count == 0)
        return;
    if (count == 1)
    {
        tips[0] = tips[1] = tips[2] = candidates[0];
        return;
    }
    if (count == 2)
    {
        tips[0] = candidates[0];
        tips[1] = candidates[1];
        tips[2] = tips[0];
        return;
    }
    tips[0] = candidates[0];
    tips[1] = candidates[1];
    tips[2] = candidates[2];
    // A text id of 0 is a gap. A gap in the first place leaves the other two as drawn, since there
    // is no first tip to repeat.
    if (tips[0] == 0)
        return;
    // A gap in the second place replaces the third as well: 41, 0, 43 becomes 41, 41, 41, while
    // 41, 43, 0 becomes 41, 43, 41.
    if (tips[1] == 0)
        tips[1] = tips[2] = tips[0];
    else if (tips[2] == 0)
        tips[2] = tips[0];
}
} // namespace DovViewModels
