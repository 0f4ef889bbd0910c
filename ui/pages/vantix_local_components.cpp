/*
 * Answers a request for one named page component with a JSON object put together from constant
 * tables and a few live values of the game. Build turns the name into an index of kComponentNames
 * and hands one Builder to the function of that index, which reads the request's text members
 * through TextMember. Values come from the caller's heap, and Builder's Add and Append take over
 * what they are given, so a value ends either inside its parent or destroyed. When the heap runs
 * out the answer loses members, or is null if its top object could not be made. Nothing is
 * remembered between calls.
 */
#include "ui/pages/vantix_local_components.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory/memory_heap.h"
#include "core/text/fixed_wide_string.h"
#include "core/text/utf8.h"
#include "player/save/json_document.h"
#include "resource/binding/ui_binding_readers.h"
#include "ui/pages/page_json.h"

namespace VantixLocalComponents
{
// The position of a name is its Component value: "config" stands at index 7 and kConfig is 7.
// Moving a name here without moving the enumerator compiles, but sends the request to another
// builder. A missing entry would leave a null pointer for FindComponent to compare.
const char* const kComponentNames[kComponentCount] = {
    "landing_page_menu", "carousel2", "main_header",  "vantix_recommends",        "feedback",    "live_data",
    "main_menu",         "config",    "online_offline_selection", "type_of_play", "speedwall"};

namespace
{
// Build switches on these values straight from FindComponent; its -1 for an unknown name matches
// none of them and takes the default case.
enum Component : int32_t
{
    kLandingPageMenu = 0,
    kCarousel2 = 1,
    kMainHeader = 2,
    kVantixRecommends = 3,
    kFeedback = 4,
    kLiveData = 5,
    kMainMenu = 6,
    kConfig = 7,
    kOnlineOfflineSelection = 8,
    kTypeOfPlay = 9,
    kSpeedwall = 10,
};

// kBoth is the sum of kCop and kRacer, but the code compares whole values and tests no bits, so a
// check for one side has to name kBoth as well.
enum Perspective : uint32_t
{
    kNeither = 0,
    kCop = 1,
    kRacer = 2,
    kBoth = 3,
};

// Makes the values of one answer from one heap; a value that cannot be had is left out.
class Builder
{
public:
    explicit Builder(MemoryHeap* h) : heap(h) {}

    JsonObject* Object() { return JsonObject::Create(heap); }
    JsonArray* Array() { return JsonArray::Create(heap); }
    // The value holds its own copy of the text, so a caller may pass a local buffer, as
    // SpeedwallEntry does with name and timeText.
    JsonValue* Text(const char* text) { return MakeText(heap, text); }
    JsonValue* Id(uint32_t id) { return JsonTextId::Create(heap, id); }
    JsonValue* Int(int64_t v) { return JsonInteger::Create(heap, v); }
    JsonValue* Bool(bool v) { return JsonBool::Create(heap, v); }

    // Takes over value whatever the outcome, which lets callers nest the making of a value inside
    // the call without checking it. Since a refused value is destroyed, a child must be filled
    // before it is attached; the functions below all build from the inside out for that reason.
    void Add(JsonObject* object, const char* name, JsonValue* value)
    {
        // One test covers two cases: a parent that could not be made, whose would-be child is
        // freed, and a value that could not be made. In the second case Destroy is handed null and
        // has to accept it.
        if (object == nullptr || value == nullptr)
        {
            JsonValue::Destroy(value, heap);
            return;
        }
        // A false result means the object did not take the value, so it still belongs to this
        // function.
        if (!object->SetMember(name, value, heap))
            JsonValue::Destroy(value, heap);
    }
    // Same ownership rule as Add. A value that could not be made leaves no gap: the elements after
    // it move up by one place.
    void Append(JsonArray* array, JsonValue* value)
    {
        if (array == nullptr || value == nullptr)
        {
            JsonValue::Destroy(value, heap);
            return;
        }
        if (!array->Append(value))
            JsonValue::Destroy(value, heap);
    }
    // An array of text ids; 0xFFFFFFFF stands for an empty text.
    JsonArray* Ids(const uint32_t* ids, uint32_t n)
    {
        JsonArray* array = Array();
        // The array test in the loop condition saves making values that Append could only destroy
        // again. An id of 0 is written as an id; just kEmpty turns into a text.
        for (uint32_t i = 0; array != nullptr && i < n; ++i)
            Append(array, ids[i] == kEmpty ? Text("") : Id(ids[i]));
        return array;
    }
    JsonArray* Ints(const int64_t* values, uint32_t n)
    {
        JsonArray* array = Array();
        for (uint32_t i = 0; array != nullptr && i < n; ++i)
            Append(array, Int(values[i]));
        return array;
    }

    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    // Borrowed from the caller of Build. The finished tree lives in it, so it must outlast the
    // answer and be the heap given when the answer is destroyed.
    MemoryHeap* heap;
};

// Gives null for a missing request, a missing member and a member of another kind alike, so a
// requestId sent as a JSON number counts as absent. The pointer belongs to the request and is good
// only as long as the request is.
const char* TextMember(const JsonObject* request, const char* name)
{
    if (request == nullptr)
        return nullptr;
    JsonValue* value = request->FindMemberByName(name);
    // The kind has to be checked before the cast, because static_cast does no check of its own.
    return PageJson::IsKind(value, kJsonString) ? static_cast<JsonString*>(value)->text : nullptr;
}

// The match is exact, case included: "Both" gives kNeither, the same as no perspective at all.
uint32_t ReadPerspective(const JsonObject* request)
{
    const char* text = TextMember(request, "perspective");
    if (text == nullptr)
        return kNeither;
    if (std::strcmp(text, "cop") == 0)
        return kCop;
    if (std::strcmp(text, "racer") == 0)
        return kRacer;
    if (std::strcmp(text, "both") == 0)
        return kBoth;
    return kNeither;
}

// Gives the request's number back as an integer: the text "42" becomes 42. Text without leading
// digits becomes 0 and is still added, while an absent requestId adds no member.
void AddRequestId(Builder& b, JsonObject* answer, const JsonObject* request)
{
    if (const char* id = TextMember(request, "requestId"))
        b.Add(answer, "RequestId", b.Int(std::strtoll(id, nullptr, 10)));
}

// Needs a capacity of at least 1, because the terminator is written first. That write makes a null
// text come out as an empty one instead of leaving the buffer unset.
void Utf8Of(const char16_t* text, char* out, uint32_t capacity)
{
    out[0] = 0;
    if (text != nullptr)
        Utf16ToUtf8(text, out, capacity);
}

JsonObject* LandingPageMenu(Builder& b)
{
    JsonObject* answer = b.Object();
    b.Add(answer, "Cop", b.Id(262319));
    b.Add(answer, "Racer", b.Id(262320));
    JsonArray* items = b.Array();
    // The columns are read by position below, in the order Perspective, AltLink, FriendsLink,
    // Command.
    static const char* const kRows[2][4] = {
        {"cop", "offline_c", "online_c", "Perspective?IsCop=1"},
        {"racer", "offline_r", "online_r", "Perspective?IsCop=0"},
    };
    for (const auto& row : kRows)
    {
        JsonObject* item = b.Object();
        b.Add(item, "Perspective", b.Text(row[0]));
        b.Add(item, "AltLink", b.Text(row[1]));
        b.Add(item, "FriendsLink", b.Text(row[2]));
        b.Add(item, "Command", b.Text(row[3]));
        // If item could not be made, the Adds above have already freed their values and this call
        // adds nothing, so the loop needs no check of its own.
        b.Append(items, item);
    }
    b.Add(answer, "Items", items);
    return answer;
}

// Fraction and RankName are passed on as brace expressions, unevaluated; RankNumber is the one
// value read from the game here, and is 0 without services.
JsonObject* CareerInfo(Builder& b, bool cop, VantixGameServices* services)
{
    JsonObject* entry = b.Object();
    b.Add(entry, "IsCop", b.Bool(cop));
    b.Add(entry, "Fraction", b.Text(cop ? "{Progression.RankFraction[\"Cop\"]}" : "{Progression.RankFraction[\"Racer\"]}"));
    b.Add(entry, "RankName", b.Text(cop ? "{Progression.RankStringID[\"Cop\"]}" : "{Progression.RankStringID[\"Racer\"]}"));
    b.Add(entry, "RankNumber", b.Int(services != nullptr ? services->GetCareerRank(cop) : 0));
    // The two pairs do not run in parallel: the cop has the lower first id (568149) but the higher
    // second one (789654), so one cannot be worked out from the other by a fixed offset.
    const uint32_t titles[2] = {cop ? 568149u : 568150u, cop ? 789654u : 789653u};
    b.Add(entry, "RecordTitle", b.Ids(titles, 2));
    return entry;
}

// For kBoth the racer entry comes before the cop entry. For kNeither the Info member is still
// there, as an empty array.
JsonObject* MainHeader(Builder& b, const JsonObject* request, VantixGameServices* services)
{
    const uint32_t perspective = ReadPerspective(request);
    JsonObject* answer = b.Object();
    JsonArray* info = b.Array();
    if (perspective == kRacer || perspective == kBoth)
        b.Append(info, CareerInfo(b, false, services));
    if (perspective == kCop || perspective == kBoth)
        b.Append(info, CareerInfo(b, true, services));
    b.Add(answer, "Info", info);
    b.Add(answer, "ProfilePic", b.Text("!pp:big"));
    b.Add(answer, "NotifyPermissions", b.Id(568468));
    return answer;
}

JsonObject* MainMenu(Builder& b)
{
    struct Row
    {
        const char* name;
        uint32_t title;
        const char* link;
        bool needsConnection;
        const char* icon;
    };
    // The size is written out, so a row too many fails to compile, but a row too few leaves a last
    // row of null pointers that would go on to Text.
    static const Row kRows[7] = {
        {"Photos", 349388, "photos", true, "!pal:photos"},
        {"Wall", 349389, "wall", true, "!pal:wall"},
        {"Online", 251524, "online", true, "!pal:friends"},
        {"Career", 349391, "event_map", false, "!pal:career"},
        {"VantixRecommends", 349392, "vt_recommends", true, "!pal:recommends"},
        {"News", 349394, "news", true, "!pal:news"},
        {"Settings", 508277, "settings", false, "!pal:settings"},
    };
    JsonObject* answer = b.Object();
    b.Add(answer, "GotoSettings", b.Id(800177));
    JsonArray* items = b.Array();
    for (const Row& row : kRows)
    {
        JsonObject* item = b.Object();
        b.Add(item, "Name", b.Text(row.name));
        b.Add(item, "Title", b.Id(row.title));
        b.Add(item, "Link", b.Text(row.link));
        b.Add(item, "NeedsConnection", b.Bool(row.needsConnection));
        b.Add(item, "Icon", b.Text(row.icon));
        // The three texts are present but empty, so each item has the same set of members.
        b.Add(item, "Text1", b.Text(""));
        b.Add(item, "Text2", b.Text(""));
        b.Add(item, "Text3", b.Text(""));
        b.Append(items, item);
    }
    b.Add(answer, "Items", items);
    return answer;
}

JsonObject* CareerColours(Builder& b, const JsonObject* request)
{
    static const int64_t kCopColours[6] = {44, 45, 46, 47, 48, 52};
    static const int64_t kRacerColours[6] = {39, 40, 41, 42, 43, 51};
    JsonObject* answer = b.Object();
    const char* action = TextMember(request, "action");
    // An action of "cop" wins over the perspective: "cop" with perspective "racer" gives the cop
    // list. Any other action, "racer" included, is ignored and the perspective decides.
    const uint32_t perspective = action != nullptr && std::strcmp(action, "cop") == 0 ? kCop : ReadPerspective(request);
    switch (perspective)
    {
    case kCop:
        b.Add(answer, "CareerColours", b.Ints(kCopColours, 6));
        break;
    case kRacer:
        b.Add(answer, "CareerColours", b.Ints(kRacerColours, 6));
        break;
    case kBoth:
        // With both sides asked for, the lists go under two names of their own and CareerColours
        // is absent.
        b.Add(answer, "CareerColoursCop", b.Ints(kCopColours, 6));
        b.Add(answer, "CareerColoursRacer", b.Ints(kRacerColours, 6));
        break;
    default:
        break;
    }
    return answer;
}

JsonObject* OnlineOfflineSelection(Builder& b, const JsonObject* request)
{
    struct Row
    {
        const char* title;
        const char* text;
        bool enabled;
    };
    // Title and text are literal strings here, not text ids, and Enabled is fixed in the table
    // whatever the online state is.
    static const Row kRows[3] = {{"SOLO", "Solo", true}, {"CREATE", "Create", false}, {"JOIN", "Join", false}};
    JsonObject* answer = b.Object();
    JsonArray* items = b.Array();
    for (const Row& row : kRows)
    {
        JsonObject* item = b.Object();
        b.Add(item, "Title", b.Text(row.title));
        b.Add(item, "Text", b.Text(row.text));
        b.Add(item, "Enabled", b.Bool(row.enabled));
        b.Append(items, item);
    }
    b.Add(answer, "Items", items);
    AddRequestId(b, answer, request);
    return answer;
}

JsonObject* TypeOfPlay(Builder& b, VantixGameServices* services)
{
    struct Row
    {
        uint32_t headline;
        uint32_t strapline;
        bool needsConnection;
        const char* destination;
    };
    // Without services the player is taken for a racer.
    const bool cop = services != nullptr && services->IsLocalCompetitorActiveCop();
    // Not static, unlike the other row tables, because the first destination depends on cop: a
    // static table would keep the side of the first call for good.
    const Row rows[4] = {
        {260493, 260494, false, cop ? "tier_select_c" : "tier_select_r"},
        {260489, 260490, true, ""},
        {260491, 260492, true, ""},
        {633381, 633382, false, ""},
    };
    JsonObject* answer = b.Object();
    JsonArray* items = b.Array();
    for (const Row& row : rows)
    {
        JsonObject* item = b.Object();
        b.Add(item, "Headline", b.Id(row.headline));
        b.Add(item, "Strapline", b.Id(row.strapline));
        b.Add(item, "NeedsConnection", b.Bool(row.needsConnection));
        b.Add(item, "Destination", b.Text(row.destination));
        b.Append(items, item);
    }
    b.Add(answer, "Items", items);
    return answer;
}

// Uses services without a check; its caller Speedwalls has already returned when they are null.
// The time comes in microseconds.
JsonObject* SpeedwallEntry(Builder& b, int32_t eventId, int64_t time, int32_t attempts, VantixGameServices* services)
{
    JsonObject* entry = b.Object();
    b.Add(entry, "Attempts", b.Int(attempts));
    char name[256];
    Utf8Of(services->GetLocalCompetitorName(), name, sizeof name);
    b.Add(entry, "Gamertag", b.Text(name));
    b.Add(entry, "IsCopSpeedwall", b.Bool(services->IsCopEvent(eventId)));
    b.Add(entry, "IsPoster", b.Bool(true));
    b.Add(entry, "Position", b.Int(1));
    // Microseconds to whole milliseconds, cutting off the rest: 83456789 gives 83456.
    b.Add(entry, "TimeMs", b.Int(time / 1000));
    // Starts zeroed so that Value is an empty text when there is no text source.
    char timeText[kRaceTimeChars + 1] = {};
    if (DovBinding::ILocalisedTextSource* texts = services->GetTexts())
    {
        FixedWideStringN<kRaceTimeChars + 1> wide;
        texts->FormatRaceTime(wide, time, false);
        // The capacity counts UTF-8 bytes, not characters, so a time text with characters outside
        // ASCII fills the 63 bytes sooner.
        Utf8Of(wide.GetText(), timeText, sizeof timeText);
    }
    JsonArray* comparison = b.Array();
    JsonObject* row = b.Object();
    b.Add(row, "2LineHeading", b.Id(727411));
    b.Add(row, "Value", b.Text(timeText));
    b.Append(comparison, row);
    b.Add(entry, "Comparison", comparison);
    return entry;
}

// Each event becomes a member named by its decimal id, followed by the shared Heading,
// SpeedwallsDownloaded and the request id.
JsonObject* Speedwalls(Builder& b, const JsonObject* request, VantixGameServices* services)
{
    JsonObject* answer = b.Object();
    const char* action = TextMember(request, "action");
    // A missing or different action gives an empty object, and on this path the request id is not
    // echoed.
    if (answer == nullptr || services == nullptr || action == nullptr || std::strcmp(action, "locationSpeedwalls") != 0)
        return answer;
    const char* location = TextMember(request, "locationId");
    // A missing locationId and one without leading digits both become 0, which is then looked up
    // like any other id.
    const int32_t locationId = location != nullptr ? int32_t(std::strtol(location, nullptr, 10)) : 0;
    int32_t events[kMaxSpeedwallEvents];
    uint32_t n = services->GetSpeedwallEvents(locationId, events, kMaxSpeedwallEvents);
    // The services report how many events there are, not how many they wrote. With 70 events only
    // 64 are in the array, so the count is cut before the loop reads it.
    if (n > kMaxSpeedwallEvents)
        n = kMaxSpeedwallEvents;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The longest 32-bit number, -2147483648, takes 11 characters and the terminator, so 16 is
        // enough.
        char key[16];
        std::snprintf(key, sizeof key, "%d", events[i]);
        JsonObject* wall = b.Object();
        b.Add(wall, "Heading", b.Id(559750));
        int64_t time = 0;
        int32_t attempts = 0;
        // A wall gets Items with a single entry when the profile has a result, and IsEmpty
        // otherwise.
        if (services->ReadEventResult(events[i], &time, &attempts))
        {
            JsonArray* items = b.Array();
            b.Append(items, SpeedwallEntry(b, events[i], time, attempts, services));
            b.Add(wall, "Items", items);
        }
        else
            b.Add(wall, "IsEmpty", b.Bool(true));
        b.Add(answer, key, wall);
    }
    struct Heading
    {
        const char* name;
        uint32_t id;
    };
    // The names are fixed member names, not shown texts; the ids are looked up here, so this
    // Heading holds finished texts where each wall's own Heading holds an id.
    static const Heading kHeadings[7] = {{"Bounty", 289254},   {"Time", 349666},   {"Attempts", 646118},
                                         {"Vehicle", 646119},  {"Escapes", 646120}, {"Busts", 646121},
                                         {"Wins", 646122}};
    JsonObject* heading = b.Object();
    DovBinding::ILocalisedTextSource* texts = services->GetTexts();
    for (const Heading& h : kHeadings)
    {
        char text[512];
        // A missing source and an id without text both end as an empty text. Utf8Of resets the
        // buffer, so no heading inherits the one before it.
        Utf8Of(texts != nullptr ? texts->LookUpString(h.id) : nullptr, text, sizeof text);
        b.Add(heading, h.name, b.Text(text));
    }
    b.Add(answer, "Heading", heading);
    b.Add(answer, "SpeedwallsDownloaded", b.Bool(true));
    AddRequestId(b, answer, request);
    return answer;
}

// The feedback tables: for each action its members in order, each a run of text ids in which
// kEmpty is an empty text and kOnline the text written online.
constexpr uint32_t E = Builder::kEmpty;
// A second marker value, one below kEmpty. Only Feedback translates it; Builder::Ids does not know
// it and would write it out as an id.
constexpr uint32_t kOnline = 0xFFFFFFFEu;

struct FeedbackMember
{
    const char* name;
    uint32_t count;
    const uint32_t* ids;
};
// memberCount is written by hand next to the members and says how many of the five slots are read.
// Too low a count drops members from the answer; too high a count reaches slots whose name and ids
// are null.
struct FeedbackPage
{
    const char* action;
    uint32_t memberCount;
    FeedbackMember members[5];
};

// The elements of these tables reach the answer without names, so their place in the run is all
// that tells them apart. An insertion in the middle shifts the later ones.
const uint32_t kMainNav[] = {E, 349758, 349757, 262515};
// The two zeros, at indexes 12 and 13, are written out as ids of 0, not as empty texts.
const uint32_t kMainText[] = {220785, 220784, 260656, 260657, 729459, 729460, 684183, 684184, 684186, 684185,
                              684189, 684190, 0,      0,      684188, 684187, 734820, 734821, 684193, 684194};
// Shared by the wall, photo gallery and event map pages, so a change here shows in all three.
const uint32_t kNav5[] = {E, 349758, 349757, 262515, 262392};
const uint32_t kWallText[] = {349795, 349796, 517648};
const uint32_t kWallNavigation[] = {262384, E,      262386, 262387, 262388, 262389, 262390, E,     E,
                                    262392, E,      349658, 729238, 734485, 734486};
const uint32_t kWallMessage[] = {260809, 260808, 801586, 801587};
const uint32_t kPhotoInfo[] = {349614, 349735, 349610, 349611, 349646, 729547, 729546};
const uint32_t kPhotoText[] = {349759, 349760, 349795, 349796, 517648};
const uint32_t kPhotoNavigation[] = {262386, E, 262390, 262392, 633084, E, 349660, E, E, E, E, 559707, 729027, 860098};
const uint32_t kPhotoMessage[] = {801585, 801588};
const uint32_t kNav3[] = {E, 349758, 349757};
const uint32_t kEventListText[] = {260656, 260657};
// kOnline stands at index 3 here and in kEventMapNavigation, and at index 0 in kOnlineNavigation.
const uint32_t kEventListNavigation[] = {262392, 264721, 264722, kOnline, 264720, 264588, 568325, 568441, 559981};
const uint32_t kEventMapNavigation[] = {262392, 264721, 264588, kOnline, 559981, 729322, 789684, 734807, 734814};
const uint32_t kEventMapText[] = {517648};
const uint32_t kRecommendsNavigation[] = {568324, 568323, 262392, 264721, 734814, 262390};
const uint32_t kRecommendsNav[] = {E, 349758, 349757, 262515, 262392, 476001, 262516};
const uint32_t kRecommendsText[] = {568625, 568622, 568623, 568624, 568626, 801604, 517648};
const uint32_t kShareNavigation[] = {262392, 264573, 264574};
const uint32_t kShareMessage[] = {264575, 264576, 801605, 264580, 264581};
const uint32_t kInterceptorNavigation[] = {476001, 264588};
const uint32_t kRaceResultsNavigation[] = {476001};
const uint32_t kResultsNavigation[] = {476001, 264588, 559711};
const uint32_t kCarSelectNavigation[] = {683924, 262392, 683925, 249992, 683954, 747704,
                                         559718, 729463, 729462, 729465, 729464};
const uint32_t kProfilePicFeedback[] = {568580, 568581, 568582, 568583, 568584, 568585};
const uint32_t kProfilePicNavigation[] = {262392, 476001, 262516, 262515, 262517};
const uint32_t kStandardNavigation[] = {262383, 262392, 262404, 264721};
const uint32_t kDriverDetailsNavigation[] = {262383, 262392, 476001, 743427};
const uint32_t kOnlineNavigation[] = {kOnline, 262392, 476001};
const uint32_t kLumivistasNavigation[] = {559719, 559718, 729463, 729462, 729465, 729464, 729476};
const uint32_t kControllerNavigation[] = {262392, 800179, 800180};
const uint32_t kSettingsNavigation[] = {262392, 262404, 800178};

// Takes the count from the array itself, so a longer table needs no other edit: kNav3 is 12 bytes
// over 4, giving 3. The argument must be an array, since the size of a pointer would give a wrong
// count.
#define DOV_MEMBER(name, table) {name, uint32_t(sizeof(table) / sizeof(table[0])), table}

const FeedbackPage kFeedbackPages[] = {
    {"GetMainPageFeedback", 2, {DOV_MEMBER("DialogNav", kMainNav), DOV_MEMBER("DialogText", kMainText)}},
    {"GetWallFeedback",
     4,
     {DOV_MEMBER("DialogNav", kNav5), DOV_MEMBER("DialogText", kWallText), DOV_MEMBER("Navigation", kWallNavigation),
      DOV_MEMBER("Message", kWallMessage)}},
    {"GetPhotoGalleryFeedback",
     5,
     {DOV_MEMBER("PhotoInfo", kPhotoInfo), DOV_MEMBER("DialogNav", kNav5), DOV_MEMBER("DialogText", kPhotoText),
      DOV_MEMBER("Navigation", kPhotoNavigation), DOV_MEMBER("Message", kPhotoMessage)}},
    {"GetEventListFeedback",
     3,
     {DOV_MEMBER("DialogNav", kNav3), DOV_MEMBER("DialogText", kEventListText),
      DOV_MEMBER("Navigation", kEventListNavigation)}},
    {"GetEventMapFeedback",
     3,
     {DOV_MEMBER("Navigation", kEventMapNavigation), DOV_MEMBER("DialogText", kEventMapText),
      DOV_MEMBER("DialogNav", kNav5)}},
    {"GetVtRecommendsFeedback",
     3,
     {DOV_MEMBER("Navigation", kRecommendsNavigation), DOV_MEMBER("DialogNav", kRecommendsNav),
      DOV_MEMBER("DialogText", kRecommendsText)}},
    {"GetVantixShareFeedback", 2, {DOV_MEMBER("Navigation", kShareNavigation), DOV_MEMBER("Message", kShareMessage)}},
    {"GetOfflineInterceptorFeedback", 1, {DOV_MEMBER("Navigation", kInterceptorNavigation)}},
    {"GetRaceResultsFeedback", 1, {DOV_MEMBER("Navigation", kRaceResultsNavigation)}},
    {"GetResultsFeedback", 1, {DOV_MEMBER("Navigation", kResultsNavigation)}},
    {"GetCarSelectFeedback", 1, {DOV_MEMBER("Navigation", kCarSelectNavigation)}},
    {"ChangeProfilePic",
     2,
     {DOV_MEMBER("Feedback", kProfilePicFeedback), DOV_MEMBER("Navigation", kProfilePicNavigation)}},
    {"GetStandardFeedback", 1, {DOV_MEMBER("Navigation", kStandardNavigation)}},
    {"GetDriverDetailsFeedback", 1, {DOV_MEMBER("Navigation", kDriverDetailsNavigation)}},
    {"GetOnlineFeedback", 1, {DOV_MEMBER("Navigation", kOnlineNavigation)}},
    {"GetLumivistasFeedback", 1, {DOV_MEMBER("Navigation", kLumivistasNavigation)}},
    {"GetControllerFeedback", 1, {DOV_MEMBER("Navigation", kControllerNavigation)}},
    {"GetSettingsFeedback", 1, {DOV_MEMBER("Navigation", kSettingsNavigation)}},
};
#undef DOV_MEMBER

// An unknown action, matched with case, leaves the loop without a hit and gives an empty object,
// just as a missing action does.
JsonObject* Feedback(Builder& b, const JsonObject* request, bool online)
{
    JsonObject* answer = b.Object();
    const char* action = TextMember(request, "action");
    if (answer == nullptr || action == nullptr)
        return answer;
    for (const FeedbackPage& page : kFeedbackPages)
    {
        if (std::strcmp(page.action, action) != 0)
            continue;
        for (uint32_t m = 0; m < page.memberCount; ++m)
        {
            const FeedbackMember& member = page.members[m];
            JsonArray* array = b.Array();
            for (uint32_t i = 0; array != nullptr && i < member.count; ++i)
            {
                uint32_t id = member.ids[i];
                // This must come before the test for E below, because offline the marker turns
                // into E and has to become an empty text there. The array has the same length
                // online and offline.
                if (id == kOnline)
                    id = online ? 262390u : E;
                b.Append(array, id == E ? b.Text("") : b.Id(id));
            }
            b.Add(answer, member.name, array);
        }
        break;
    }
    return answer;
}
} // namespace

// Makes two allocations, and the text copy passes to the JsonString only when Create succeeds. On
// failure the copy is still this function's, so it is freed before null is returned.
JsonValue* MakeText(MemoryHeap* heap, const char* text)
{
    char* copy = heap->StrDup(text);
    if (copy == nullptr)
        return nullptr;
    JsonString* value = JsonString::Create(heap, copy);
    if (value == nullptr)
        heap->Free(copy);
    return value;
}

int32_t FindComponent(const char* component)
{
    if (component == nullptr)
        return -1;
    for (uint32_t i = 0; i < kComponentCount; ++i)
        if (std::strcmp(kComponentNames[i], component) == 0)
            return int32_t(i);
    return -1;
}

// A null request is accepted, as TextMember answers null for it, and so are null services. The
// caller owns the result and destroys it with the same heap.
JsonObject* Build(const char* component, const JsonObject* request, MemoryHeap* heap, const Context& context)
{
    if (heap == nullptr)
        return nullptr;
    Builder b(heap);
    switch (FindComponent(component))
    {
    case kLandingPageMenu: return LandingPageMenu(b);
    case kMainHeader: return MainHeader(b, request, context.services);
    case kVantixRecommends:
    // These two give an empty object, unlike kCarousel2 below, which gives null just as an unknown
    // name does.
    case kLiveData: return b.Object();
    case kFeedback: return Feedback(b, request, context.onlineDataAvailable);
    case kMainMenu: return MainMenu(b);
    case kConfig: return CareerColours(b, request);
    case kOnlineOfflineSelection: return OnlineOfflineSelection(b, request);
    case kTypeOfPlay: return TypeOfPlay(b, context.services);
    case kSpeedwall: return Speedwalls(b, request, context.services);
    case kCarousel2:
    default: return nullptr;
    }
}
} // namespace VantixLocalComponents
