/*
 * Describes the carousel's item and stat records to the binding manager, so that bindings can read
 * their members by name. Plain members are registered by offset, while headline, destination and
 * the locked and new flags are computed by getters. These getters ask the game through the
 * callbacks in g_links, one set shared by all items, so SetCarouselLinks decides what they answer.
 * With no callbacks set, an item reads as locked and new and has no destination.
 */
#include "ui/pages/carousel_view_models.h"

#include <cstddef>
#include <cstring>

#include "resource/binding/binding_manager.h"

namespace Browser
{
namespace
{
using DovBinding::EBindingValueType;

constexpr const char* kStatType = "Browser::CarouselStatViewModel";
constexpr const char* kItemType = "Browser::CarouselItemViewModel";

CarouselLinks g_links;

// T alone decides how many bytes land in the untyped slot, so a getter's value has to match the
// type code it is registered with: uint8_t for Bool, a char pointer for TextPointer.
template <class T> bool WriteValue(void* out, const T& value)
{
    std::memcpy(out, &value, sizeof(T));
    return true;
}

// The cast is unchecked; it holds because the getters are registered under kItemType only.
const CarouselItemViewModel& Item(void* object)
{
    return *static_cast<const CarouselItemViewModel*>(object);
}

bool HeadlineGetter(void* object, void* out, uint32_t)
{
    return WriteValue(out, GetHeadline(Item(object)));
}
bool IsLockedGetter(void* object, void* out, uint32_t)
{
    return WriteValue(out, uint8_t(IsLocked(Item(object)) ? 1 : 0));
}
bool IsNewGetter(void* object, void* out, uint32_t)
{
    return WriteValue(out, uint8_t(IsNew(Item(object)) ? 1 : 0));
}
// Without a destination this returns false and leaves out unwritten, rather than storing a null
// pointer.
bool DestinationGetter(void* object, void* out, uint32_t)
{
    const char* destination = GetDestination(Item(object));
    return destination != nullptr && WriteValue(out, destination);
}

// A missing callback counts as locked.
bool IsUnlocked(uint32_t asset)
{
    return g_links.isUnlocked != nullptr && g_links.isUnlocked(g_links.context, asset);
}
} // namespace

// Assigning a fresh object also covers members that are added later.
void CarouselItemViewModel::Reset()
{
    *this = CarouselItemViewModel();
}

// The struct is copied, but its context pointer is only passed along, so what it points to must
// stay alive while getters can run.
void SetCarouselLinks(const CarouselLinks& links)
{
    g_links = links;
}

const CarouselLinks& GetCarouselLinks()
{
    return g_links;
}

// Asks the same question as IsLocked, so the placeholder headline and the locked flag agree for an
// item.
uint32_t GetHeadline(const CarouselItemViewModel& item)
{
    return IsUnlocked(item.eventId) ? item.headline : CarouselItemViewModel::kLockedHeadline;
}

bool IsLocked(const CarouselItemViewModel& item)
{
    return !IsUnlocked(item.eventId);
}

// New means that no medal is held for the event on the item's career side; without a callback
// every item is new.
bool IsNew(const CarouselItemViewModel& item)
{
    return g_links.hasEventMedal == nullptr || !g_links.hasEventMedal(g_links.context, item.eventId, item.careerSide != 0);
}

const char* GetDestination(const CarouselItemViewModel& item)
{
    if (item.definition.IsNull() || g_links.destination == nullptr)
        return nullptr;
    return g_links.destination(g_links.context, item.definition, item.careerSide != 0);
}

// True only when every registration succeeded.
bool RegisterCarouselViewModels(DovBinding::BindingManager& b)
{
    using T = EBindingValueType;
    using S = CarouselStatViewModel;
    using I = CarouselItemViewModel;
    // The stat type comes first because the item's Stats field refers to it by name. From here on
    // each call stands left of && ok, so it runs even after an earlier failure; the other way
    // round, one failure would skip all later registrations.
    bool ok = b.RegisterType(kStatType, sizeof(S), "Carousel Stat View Model");
    ok = b.RegisterField(kStatType, "Name", nullptr, offsetof(S, Name), 1, T::StringId, 0, "String ID stat name/title") && ok;
    ok = b.RegisterField(kStatType, "Value", nullptr, offsetof(S, Value), 1, T::StringId, 0, "String ID stat value") && ok;

    ok = b.RegisterType(kItemType, sizeof(I), "Carousel Item View Model") && ok;
    struct Field
    {
        const char* name;
        const char* referenced;
        size_t offset;
        int32_t count;
        T code;
        const char* description;
    };
    // EventId and GameModeDefinitionId share one offset, so both names read the same member.
    const Field fields[] = {
        {"Stats", kStatType, offsetof(I, stats), int32_t(I::kStats), T::Record, "Game Mode Stats"},
        {"EventId", nullptr, offsetof(I, eventId), 1, T::StringId, "Asset ID for the game mode definition file"},
        {"GameModeDefinitionId", nullptr, offsetof(I, eventId), 1, T::StringId,
         "Asset ID for the game mode definition file -- Legacy use TargetAssetId"},
        {"RecordTitle", nullptr, offsetof(I, recordTitle), 1, T::StringId, "Asset ID for the Records/Stats title string"},
        {"Description", nullptr, offsetof(I, description), 1, T::StringId, "Asset ID node dangle description string"},
        {"TierInstance", nullptr, offsetof(I, tierInstance), 1, T::Int32, "Tier instance id."},
        {"Number", nullptr, offsetof(I, number), 1, T::Int32, "Number"},
        {"NodeText", nullptr, offsetof(I, nodeText), 1, T::Int32, "Node Text"},
        {"EventType", nullptr, offsetof(I, eventType), 1, T::InlineText, "Event type"},
        {"SpeedwallType", nullptr, offsetof(I, speedwallType), 1, T::InlineText, "Speedwall type to download"},
        {"PlayIt", nullptr, offsetof(I, playIt), 1, T::InlineText, "Play It"},
        {"JoinIt", nullptr, offsetof(I, joinIt), 1, T::InlineText, "Join It"},
        {"CreateIt", nullptr, offsetof(I, createIt), 1, T::InlineText, "Create It"},
        {"PlayItAlternative", nullptr, offsetof(I, createIt), 1, T::InlineText,
         "Play It Alternative -- Legacy use JoinIt/CreateIt/PlayIt"},
        {"LobbyMode", nullptr, offsetof(I, lobbyMode), 1, T::Bool, "Lobby Mode"},
        {"OnlineMode", nullptr, offsetof(I, onlineMode), 1, T::Bool, "Online Mode"},
    };
    // The getters sit in the table order: the destination after the stats, the headline after
    // the event id; the two unlock questions close the list.
    ok = b.RegisterField(kItemType, fields[0].name, fields[0].referenced, uint32_t(fields[0].offset), fields[0].count,
                         fields[0].code, 0, fields[0].description) &&
         ok;
    ok = b.RegisterMethod(kItemType, "Destination", nullptr, DestinationGetter, 1, T::TextPointer, 1,
                          "The vantix destination if this item is selected") &&
         ok;
    // The bounds are positions in the table above: this loop takes entries 1 and 2, the next one
    // goes on from 3. An entry inserted before position 3 therefore changes which fields come
    // ahead of Headline.
    for (uint32_t i = 1; i < 3; ++i)
        ok = b.RegisterField(kItemType, fields[i].name, fields[i].referenced, uint32_t(fields[i].offset),
                             fields[i].count, fields[i].code, 0, fields[i].description) &&
             ok;
    ok = b.RegisterMethod(kItemType, "Headline", nullptr, HeadlineGetter, 1, T::StringId, 1, "Headline string id") && ok;
    for (uint32_t i = 3; i < sizeof(fields) / sizeof(fields[0]); ++i)
        ok = b.RegisterField(kItemType, fields[i].name, fields[i].referenced, uint32_t(fields[i].offset),
                             fields[i].count, fields[i].code, 0, fields[i].description) &&
             ok;
    ok = b.RegisterMethod(kItemType, "IsLocked", nullptr, IsLockedGetter, 1, T::Bool, 1, "Is this event locked?") && ok;
    ok = b.RegisterMethod(kItemType, "IsNew", nullptr, IsNewGetter, 1, T::Bool, 1, "Is this event new?") && ok;
    return ok;
}
} // namespace Browser
