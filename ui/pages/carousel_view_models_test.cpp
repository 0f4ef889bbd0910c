/*
 * Checks the carousel item record along the route the UI takes: a text path such as "Item.EventId"
 * is parsed against a binding manager and a typed reader fetches the value. The fixture registers
 * the view model types, binds one item under the name "Item" and installs a fake game behind the
 * getters. Tests then change the item or the fake game's data and read again, mostly through the
 * paths and in places by calling the getters directly. The carousel links are shared by the whole
 * process, so each fixture installs its own and clears them when it ends.
 */
#include "ui/pages/carousel_view_models.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/text_binding_readers.h"
#include "resource/binding/typed_binding_readers.h"

namespace
{
using Browser::CarouselItemViewModel;
using DovBinding::BindingPath;

// What game logic would answer: unlocked assets, medals by (event, cop side), and a destination
// text per side for one definition.
struct FakeGame
{
    // Assets the fake game reports as unlocked; one set serves both careers, since the link's
    // question carries no side.
    std::set<uint32_t> unlocked;
    // The key's second half is true for the cop career, so a medal on one side says nothing about
    // the other: {40, true} does not answer for {40, false}.
    std::set<std::pair<uint32_t, bool>> medals;
    // The one entry that has a destination; Destination compares addresses and does not look into
    // the entry.
    const ResourceEntry* definitionEntry = nullptr;
    // Counts each call of Destination, including those that answer null, so a test can prove the
    // game was not asked at all.
    int calls = 0;

    static bool IsUnlocked(void* game, uint32_t asset)
    {
        return static_cast<FakeGame*>(game)->unlocked.count(asset) != 0;
    }
    static bool HasMedal(void* game, uint32_t event, bool cop)
    {
        return static_cast<FakeGame*>(game)->medals.count({event, cop}) != 0;
    }
    static const char* Destination(void* game, const DovResource::THandle& definition, bool cop)
    {
        FakeGame* g = static_cast<FakeGame*>(game);
        ++g->calls;
        if (definition.entry.Get() != g->definitionEntry)
            return nullptr;
        return cop ? "cop_events" : "racer_events";
    }
    // The initializer follows the field order of CarouselLinks: context, unlock, medal,
    // destination. The context is this object, which the static functions cast back, so the links
    // must be cleared before the object dies.
    void Install() { Browser::SetCarouselLinks({this, &IsUnlocked, &HasMedal, &Destination}); }
};

// Each test gets its own heap, manager, item and fake game. The item is bound by address, so a
// test writes plain fields on it and the next read through a path sees them.
struct CarouselFixture
{
    CarouselFixture()
    {
        // The manager was built with this heap's address, but the heap gets its memory only here,
        // so this must come before the registrations.
        EXPECT_TRUE(heap.Init(block.data(), kBytes));
        EXPECT_TRUE(Browser::RegisterCarouselViewModels(manager));
        // The object names its type by text, so the view model types have to be registered first.
        EXPECT_TRUE(manager.RegisterObject("Item", "Browser::CarouselItemViewModel", &item, "item"));
        game.Install();
    }
    // The links still point at the game member, which is about to be destroyed; empty links keep a
    // later test from calling into it.
    ~CarouselFixture() { Browser::SetCarouselLinks({}); }

    uint32_t ReadUInt(const char* text, bool* failed = nullptr)
    {
        BindingPath path;
        path.Parse(text, &manager);
        DovBinding::UIntBindingReader reader(&path, &manager);
        // A start value that no test expects, so a read that leaves the output alone cannot pass
        // for a real result.
        uint32_t out = 4444;
        reader.Read(&out);
        if (failed != nullptr)
            *failed = reader.HasFailed();
        return out;
    }
    uint8_t ReadBool(const char* text)
    {
        BindingPath path;
        path.Parse(text, &manager);
        DovBinding::BoolBindingReader reader(&path, &manager);
        // Neither 0 nor 1, so an untouched output fails against both expected answers.
        uint8_t out = 9;
        reader.Read(&out);
        return out;
    }
    std::string ReadText(const char* text)
    {
        BindingPath path;
        path.Parse(text, &manager);
        DovBinding::BufferTextBindingReader reader(&path, &manager);
        char out[128] = "unchanged";
        reader.Read(out, sizeof out);
        return reader.HasFailed() ? "<none>" : out;
    }

    static constexpr uint32_t kBytes = 256 * 1024;
    // Declaration order matters from here: the heap takes its memory from the block and the
    // manager keeps to the heap, and since members are destroyed in reverse order the manager goes
    // first and the block last.
    CallerBlock block{kBytes};
    MemoryHeap heap;
    DovBinding::BindingManager manager{"Game Logic Module", &heap};
    CarouselItemViewModel item;
    FakeGame game;
};

TEST(CarouselViewModels, ResetClearsEveryField)
{
    CarouselItemViewModel item;
    // Fills the record with a nonzero pattern so that a field Reset misses shows up; on a fresh
    // item the defaults would already be zero and hide it.
    std::memset(static_cast<void*>(&item), 0xA5, sizeof item);
    item.Reset();
    for (const Browser::CarouselStatViewModel& s : item.stats)
    {
        EXPECT_EQ(s.Name, 0u);
        EXPECT_EQ(s.Value, 0u);
    }
    EXPECT_TRUE(item.definition.IsNull());
    EXPECT_EQ(item.definition.offset, 0u);
    EXPECT_TRUE(item.secondHandle.IsNull());
    EXPECT_EQ(item.secondHandle.offset, 0u);
    EXPECT_EQ(item.eventId, 0u);
    EXPECT_EQ(item.headline, 0u);
    EXPECT_EQ(item.recordTitle, 0u);
    EXPECT_EQ(item.description, 0u);
    EXPECT_EQ(item.tierInstance, 0u);
    EXPECT_EQ(item.number, 0);
    EXPECT_EQ(item.nodeText, 0);
    // Comparing with an empty text proves only that the first character is zero; the rest of
    // createIt is covered by the byte comparison at the end.
    for (const char* text : {item.eventType, item.speedwallType, item.playIt, item.joinIt, item.createIt})
        EXPECT_STREQ(text, "");
    EXPECT_EQ(item.lobbyMode, 0);
    EXPECT_EQ(item.onlineMode, 0);
    EXPECT_EQ(item.careerSide, 0);
    // Nothing of the old bytes survives anywhere in the record.
    const CarouselItemViewModel fresh;
    EXPECT_EQ(std::memcmp(&item.stats, &fresh.stats, sizeof item.stats), 0);
    EXPECT_EQ(std::memcmp(item.createIt, fresh.createIt, sizeof item.createIt), 0);
}

TEST(CarouselViewModels, TypesAndPropertiesAreRegisteredAsTabled)
{
    CarouselFixture f;
    // Types are looked up by the CRC of their full name, namespace included. The pointers are kept
    // because the table below uses them as owners.
    const DovBinding::BindingTypeRecord* stat = f.manager.FindType(StringCrc32("Browser::CarouselStatViewModel"));
    const DovBinding::BindingTypeRecord* item = f.manager.FindType(StringCrc32("Browser::CarouselItemViewModel"));
    ASSERT_NE(stat, nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(stat->description, "Carousel Stat View Model");
    EXPECT_STREQ(item->description, "Carousel Item View Model");
    EXPECT_EQ(stat->size, 8u);
    EXPECT_EQ(item->size, sizeof(CarouselItemViewModel));
    EXPECT_EQ(stat->propertyCount, 2u);
    // The 20 item properties are more than the bound fields: getters count too, and so do second
    // names for one field. The table below has a row for each of them, so a new property needs a
    // row here and a new count.
    EXPECT_EQ(item->propertyCount, 20u);
    const CarouselItemViewModel& i = f.item;
    // Gives a member's byte distance from the start of the item, the form in which a field's
    // location is recorded.
    auto at = [&](const void* member) { return uint32_t(static_cast<const char*>(member) - reinterpret_cast<const char*>(&i)); };
    struct Row
    {
        const DovBinding::BindingTypeRecord* owner;
        const char* name;
        uint32_t code;
        // 0 in the rows of plain fields and 1 in those of getters.
        uint32_t arity;
        int64_t offset; // -1 for a getter
        const char* description;
    };
    // Two pairs of rows share an offset on purpose: GameModeDefinitionId reads the same field as
    // EventId, and PlayItAlternative the same text as CreateIt.
    const Row rows[] = {
        {stat, "Name", 12, 0, 0, "String ID stat name/title"},
        {stat, "Value", 12, 0, 4, "String ID stat value"},
        {item, "Stats", 10, 0, at(&i.stats), "Game Mode Stats"},
        {item, "Destination", 8, 1, -1, "The vantix destination if this item is selected"},
        {item, "EventId", 12, 0, at(&i.eventId), "Asset ID for the game mode definition file"},
        {item, "GameModeDefinitionId", 12, 0, at(&i.eventId),
         "Asset ID for the game mode definition file -- Legacy use TargetAssetId"},
        {item, "Headline", 12, 1, -1, "Headline string id"},
        {item, "RecordTitle", 12, 0, at(&i.recordTitle), "Asset ID for the Records/Stats title string"},
        {item, "Description", 12, 0, at(&i.description), "Asset ID node dangle description string"},
        {item, "TierInstance", 1, 0, at(&i.tierInstance), "Tier instance id."},
        {item, "Number", 1, 0, at(&i.number), "Number"},
        {item, "NodeText", 1, 0, at(&i.nodeText), "Node Text"},
        {item, "EventType", 7, 0, at(i.eventType), "Event type"},
        {item, "SpeedwallType", 7, 0, at(i.speedwallType), "Speedwall type to download"},
        {item, "PlayIt", 7, 0, at(i.playIt), "Play It"},
        {item, "JoinIt", 7, 0, at(i.joinIt), "Join It"},
        {item, "CreateIt", 7, 0, at(i.createIt), "Create It"},
        {item, "PlayItAlternative", 7, 0, at(i.createIt), "Play It Alternative -- Legacy use JoinIt/CreateIt/PlayIt"},
        {item, "LobbyMode", 6, 0, at(&i.lobbyMode), "Lobby Mode"},
        {item, "OnlineMode", 6, 0, at(&i.onlineMode), "Online Mode"},
        {item, "IsLocked", 6, 1, -1, "Is this event locked?"},
        {item, "IsNew", 6, 1, -1, "Is this event new?"},
    };
    for (const Row& r : rows)
    {
        const DovBinding::BindingPropertyRecord* p = f.manager.FindProperty(r.owner, StringCrc32(r.name));
        // Stops the test at a missing property, since the checks below read through the pointer;
        // the name in the message tells which row it was.
        ASSERT_NE(p, nullptr) << r.name;
        EXPECT_EQ(uint32_t(p->valueCode), r.code) << r.name;
        EXPECT_EQ(p->arity, r.arity) << r.name;
        EXPECT_STREQ(p->description, r.description) << r.name;
        // Getter rows carry -1 and skip this check, as they have no field offset to compare.
        if (r.offset >= 0)
        {
            EXPECT_EQ(p->location, uint32_t(r.offset)) << r.name;
        }
    }
    const DovBinding::BindingPropertyRecord* stats = f.manager.FindProperty(item, StringCrc32("Stats"));
    // The link to the stat type is what lets a path go on from "Stats[1]" to "Name", and the count
    // is the upper bound for the index.
    EXPECT_EQ(stats->referencedType, stat);
    EXPECT_EQ(stats->count, 16u);
}

TEST(CarouselViewModels, BoundFieldsReadTheRecord)
{
    CarouselFixture f;
    // The first and last stats get different values, so an index that is off by one reads a wrong
    // number or fails.
    f.item.stats[0] = {7001, 7002};
    f.item.stats[15] = {8001, 8002};
    f.item.eventId = 901;
    f.item.recordTitle = 902;
    f.item.description = 903;
    f.item.number = -4;
    std::strcpy(f.item.createIt, "CREATE_RACE");
    std::strcpy(f.item.joinIt, "JOIN_RACE");
    std::strcpy(f.item.speedwallType, "sw_race");
    f.item.onlineMode = 1;
    // Path indices count from 1: Stats[1] is stats[0] and Stats[16] is stats[15]. Index 17 is
    // therefore the first one past the end, and the reader must report failure.
    EXPECT_EQ(f.ReadUInt("Item.Stats[1].Name"), 7001u);
    EXPECT_EQ(f.ReadUInt("Item.Stats[16].Value"), 8002u);
    bool failed = false;
    f.ReadUInt("Item.Stats[17].Value", &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(f.ReadUInt("Item.EventId"), 901u);
    EXPECT_EQ(f.ReadUInt("Item.GameModeDefinitionId"), 901u);
    EXPECT_EQ(f.ReadUInt("Item.RecordTitle"), 902u);
    EXPECT_EQ(f.ReadUInt("Item.Description"), 903u);
    // The signed field read as unsigned keeps its bits, so -4 arrives as 4294967292.
    EXPECT_EQ(f.ReadUInt("Item.Number"), uint32_t(-4));
    EXPECT_EQ(f.ReadText("Item.CreateIt"), "CREATE_RACE");
    EXPECT_EQ(f.ReadText("Item.PlayItAlternative"), "CREATE_RACE");
    EXPECT_EQ(f.ReadText("Item.JoinIt"), "JOIN_RACE");
    EXPECT_EQ(f.ReadText("Item.SpeedwallType"), "sw_race");
    EXPECT_EQ(f.ReadBool("Item.OnlineMode"), 1);
    EXPECT_EQ(f.ReadBool("Item.LobbyMode"), 0);
    // Changes the text after it has been read once; the second name must show the new text, which
    // proves that reads go to the record and not to an earlier copy.
    std::strcpy(f.item.createIt, "NEW");
    EXPECT_EQ(f.ReadText("Item.PlayItAlternative"), "NEW");
}

TEST(CarouselViewModels, HeadlineAndLockFollowTheUnlocks)
{
    CarouselFixture f;
    f.item.eventId = 123;
    // A headline of its own that must stay hidden while asset 123 is missing from the unlocked
    // set.
    f.item.headline = 555001;
    EXPECT_EQ(f.ReadUInt("Item.Headline"), 251241u);
    EXPECT_EQ(f.ReadBool("Item.IsLocked"), 1);
    // One above the locked headline, so the later 251242 can only have come from the item's own
    // field.
    f.item.headline = 251241 + 1;
    EXPECT_EQ(f.ReadUInt("Item.Headline"), 251241u);
    f.game.unlocked.insert(123);
    EXPECT_EQ(f.ReadUInt("Item.Headline"), 251242u);
    EXPECT_EQ(f.ReadBool("Item.IsLocked"), 0);
    // Only 123 was unlocked; moving the item to 124 locks it again, so the answer depends on the
    // current eventId and is not remembered.
    f.item.eventId = 124;
    EXPECT_EQ(f.ReadUInt("Item.Headline"), 251241u);
    EXPECT_TRUE(Browser::IsLocked(f.item));
    // Without the game's answers every item reads as locked.
    Browser::SetCarouselLinks({});
    // 123 is still in the fake game's unlocked set, so the locked answer here comes from the
    // missing link and not from the data.
    f.item.eventId = 123;
    EXPECT_EQ(Browser::GetHeadline(f.item), 251241u);
    EXPECT_TRUE(Browser::IsLocked(f.item));
}

TEST(CarouselViewModels, AnItemIsNewWithoutAMedalOnItsOwnSide)
{
    CarouselFixture f;
    f.item.eventId = 40;
    // The only medal at first is for event 40 on the cop side.
    f.game.medals.insert({40, true});
    const struct
    {
        uint8_t side;
        uint32_t event;
        // Expected answers: side 1 with event 40 has the medal and is not new; side 0 with event
        // 40 is new despite the cop medal; event 41 has no medal and is new on both sides.
        uint8_t isNew;
    } rows[] = {{1, 40, 0}, {0, 40, 1}, {1, 41, 1}, {0, 41, 1}};
    for (const auto& r : rows)
    {
        f.item.careerSide = r.side;
        f.item.eventId = r.event;
        EXPECT_EQ(f.ReadBool("Item.IsNew"), r.isNew) << int(r.side) << " " << r.event;
    }
    // The item still holds event 41 from the last row, so this racer medal turns its answer from
    // new to not new.
    f.game.medals.insert({41, false});
    f.item.careerSide = 0;
    EXPECT_EQ(f.ReadBool("Item.IsNew"), 0);
}

TEST(CarouselViewModels, DestinationComesFromTheDefinitionOfTheItemsSide)
{
    CarouselFixture f;
    // Zeroed storage with the size and alignment of an entry is enough, because the fake game
    // compares only the address.
    alignas(ResourceEntry) static uint8_t entryBytes[sizeof(ResourceEntry)] = {};
    EXPECT_EQ(f.ReadText("Item.Destination"), "<none>");
    EXPECT_EQ(f.game.calls, 0); // a reset item has no definition: the game is not asked
    EXPECT_EQ(Browser::GetDestination(f.item), nullptr);
    f.game.definitionEntry = reinterpret_cast<const ResourceEntry*>(entryBytes);
    // The handle is filled only when the address fits in 32 bits; otherwise the rest of the test
    // is skipped.
    if (uintptr_t(entryBytes) > 0xFFFFFFFFu)
        GTEST_SKIP() << "static data above 4 GiB";
    f.item.definition.entry = const_cast<ResourceEntry*>(f.game.definitionEntry);
    EXPECT_EQ(f.ReadText("Item.Destination"), "racer_events");
    // Same definition, other side: only careerSide changes, and the text goes from the racer one
    // to the cop one.
    f.item.careerSide = 1;
    EXPECT_EQ(f.ReadText("Item.Destination"), "cop_events");
    f.item.Reset();
    EXPECT_EQ(f.ReadText("Item.Destination"), "<none>");
    Browser::SetCarouselLinks({});
    // Reset cleared the definition, so it is set again; the null below then comes from the unset
    // link and not from a null definition.
    f.item.definition.entry = const_cast<ResourceEntry*>(f.game.definitionEntry);
    EXPECT_EQ(Browser::GetDestination(f.item), nullptr);
}
} // namespace
