// Texts a text item shows: bound texts (a player's name, a server's message) with "{path}"
// placeholders whose values may hold braces of their own, string-table texts, and string ids
// without a string. The input gives the bound texts, the string table's text and the ids; the
// item resolves them over several updates, with the values changing in between. The shown text
// stays terminated within 2047 characters and every buffer goes back to the string heap.
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/memory/memory_heap.h"
#include "core/time/game_clock.h"
#include "player/players/language_manager.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/binding_tree.h"
#include "ui/layouts/animation_set.h"
#include "ui/layouts/layout_elements.h"
#include "ui/layouts/text_items.h"

namespace
{
using namespace UILayouts;

constexpr uint32_t kHeapBytes = 1u << 20;
constexpr uint32_t kStringBytes = 1u << 20;

// The binding manager reads this object through the offsets and value types registered in Run, so
// a change to a field needs the same change there. The text pointers are borrowed from strings
// that Run owns.
struct Bound
{
    const char* text = "";
    const char* other = "";
    int32_t number = 0;
    uint32_t stringId = 0;
};

// Id 1 is the one id with a string; any other gives null, which is how the item meets ids without
// a string.
class Strings : public LanguageManager
{
public:
    const char16_t* LookUpString(uint32_t id) override { return id == 1 ? table.c_str() : nullptr; }
    std::u16string table;
};

// Run keeps one static World, so the memory is allocated once while the heaps in it are set up
// anew on each run. The 16 spare bytes make up for what Aligned skips, at most 15, so a heap still
// gets its full size.
struct World
{
    World() : heapMemory(new uint8_t[kHeapBytes + 16]), stringMemory(new uint8_t[kStringBytes + 16]) {}
    std::unique_ptr<uint8_t[]> heapMemory;
    std::unique_ptr<uint8_t[]> stringMemory;
};

// Rounds up to the next multiple of 16: 0x1009 becomes 0x1010, and 0x1010 stays as it is.
uint8_t* Aligned(uint8_t* p) { return reinterpret_cast<uint8_t*>((uintptr_t(p) + 15) & ~uintptr_t(15)); }

// The count stops at kWorkChars, so a text without a terminator gives exactly that value and fails
// the strict comparison in Run.
size_t Length(const char16_t* text)
{
    size_t n = 0;
    while (text[n] != 0 && n < TextBlock::kWorkChars)
        ++n;
    return n;
}

void Run(const uint8_t* data, size_t size)
{
    static World world;
    dovfuzz::Input in(data, size);
    MemoryHeap heap;
    DOV_FUZZ_CHECK(heap.Init(Aligned(world.heapMemory.get()), kHeapBytes));
    MemoryHeap stringHeap;
    DOV_FUZZ_CHECK(stringHeap.Init(Aligned(world.stringMemory.get()), kStringBytes));
    {
        // What uses the heaps lives inside this block, so its destructors run before the heaps
        // shut down. The manager is declared first and is therefore destroyed last.
        std::unique_ptr<DovBinding::BindingManager> manager(new DovBinding::BindingManager("Game Logic Module", &heap));
        DovBinding::BindingManager& m = *manager;
        m.RegisterType("Bound", sizeof(Bound), "fuzzed values");
        m.RegisterField("Bound", "Text", nullptr, offsetof(Bound, text), 1, DovBinding::EBindingValueType::TextPointer,
                        0, "");
        m.RegisterField("Bound", "Other", nullptr, offsetof(Bound, other), 1,
                        DovBinding::EBindingValueType::Utf8TextPointer, 0, "");
        m.RegisterField("Bound", "Number", nullptr, offsetof(Bound, number), 1, DovBinding::EBindingValueType::Int32,
                        0, "");
        m.RegisterField("Bound", "Id", nullptr, offsetof(Bound, stringId), 1, DovBinding::EBindingValueType::StringId,
                        0, "");
        Bound bound;
        m.RegisterObject("Bound", "Bound", &bound, "the values");
        DovBinding::BindingTree tree(&m);
        tree.Init(&heap);

        std::unique_ptr<Strings> strings(new Strings());
        strings->state = in.Below(4) == 0 ? LanguageManager::kLoading : LanguageManager::kLoaded;
        strings->stringHeap = in.Below(8) == 0 ? nullptr : &stringHeap;
        const std::string table = in.Text(300);
        // Each byte becomes one 16-bit character; nothing is decoded as UTF-8.
        strings->table.assign(table.begin(), table.end());

        UIAllocationPoolRecord record{0, &heap};
        std::unique_ptr<ElementPool> pool(new ElementPool());
        pool->bindingHeap = &record;
        GameClock clock;
        clock.step = 0.05f;
        LayoutServices services;
        services.bindings = &m;
        services.tree = &tree;
        services.gameClock = &clock;
        services.strings = strings.get();

        std::unique_ptr<TextItem> item(new TextItem());
        item->Init(*pool, 0);
        AnimationSet set;
        set.ownSet = 1;
        set.kind = 0;
        AnimationTrack& t = set.lists[0].records[set.lists[0].count++];
        t.kind = DovUIAnimation::kEffectFade;
        // This is 100 seconds, so the fade is still running in each of the few updates below.
        t.durationUs = 100000000;
        item->players.AttachSet(set, &m);
        // The empty last entry means no binding at first, so the item starts with just its string
        // id.
        static const char* const kPaths[] = {"Bound.Text", "Bound.Other", "Bound.Id", "Bound.Number", ""};
        const char* path = kPaths[in.Below(5)];
        if (*path != 0)
            item->BindTextPath(path, &m, &tree);
        item->block.SetStringId(in.Below(3) == 0 ? 1u : in.U32());

        // Declared outside the loop because bound keeps raw pointers into these strings, and they
        // must stay valid until the item is released.
        std::string texts[2];
        for (int round = 0; round < 4 && !in.Empty(); ++round)
        {
            texts[0] = in.Text(255);
            texts[1] = in.Text(255);
            // Long texts now and then, past the work texts' 2047 characters.
            if (in.Below(6) == 0)
                texts[0].append(2100, char('a' + in.Below(26)));
            // Assigning or appending can move a string's characters, so the pointers are set again
            // in each round before the tree reads them.
            bound.text = texts[0].c_str();
            bound.other = texts[1].c_str();
            bound.number = int32_t(in.U32());
            bound.stringId = in.Below(2) == 0 ? 1u : in.U32();
            // The tree goes before the item, so that this round's values can reach the text shown
            // in the same round.
            tree.Update();
            item->Update(services);
            const char16_t* shown = item->GetText();
            DOV_FUZZ_CHECK(shown != nullptr);
            DOV_FUZZ_CHECK(Length(shown) < TextBlock::kWorkChars);
            // Draws from the four real paths, so an item that began without a binding can get its
            // first one here.
            if (in.Below(5) == 0)
                item->RebindTextPath(kPaths[in.Below(4)], &m, &tree);
        }
        // The item is released while the tree and manager it is bound to still exist. The two
        // checks then prove that its text buffer and the pool's blocks were given back, before the
        // tree is cleared.
        item->Release(*pool, &tree, &m);
        DOV_FUZZ_CHECK(item->block.buffer == nullptr);
        DOV_FUZZ_CHECK(record.liveBlocks == 0);
        tree.Clear();
    }
    stringHeap.Shutdown();
    heap.Shutdown();
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // Some of these lead back to themselves. In seed 0, round 1 makes Text refer to Other while
    // Other is "{Bound.Text}", and round 2 gives Text a placeholder for Text itself, so the
    // nesting must be cut off somewhere.
    const char* const sources[] = {"Speed {Bound.Number} km", "{Bound.Other}{Bound.Number}", "a{Bound.Text}b",
                                   "{Bound.Other(X:{Bound.Number})}", "plain"};
    for (uint32_t i = 0; i < 5; ++i)
    {
        std::string s;
        dovfuzz::PutU32(s, 1);                    // loaded
        dovfuzz::PutU32(s, 1);                    // a string heap
        dovfuzz::PutText(s, "Lap {Bound.Number}"); // the string table's text
        dovfuzz::PutU32(s, i);                    // the path
        dovfuzz::PutU32(s, i);                    // the string id choice
        for (int round = 0; round < 3; ++round)
        {
            dovfuzz::PutText(s, sources[(i + round) % 5]);
            dovfuzz::PutText(s, round == 1 ? "{Bound.Text}" : "x");
            dovfuzz::PutU32(s, 1);
            // The values are -7, 993 and 1993; the negative one is stored as its unsigned bit
            // pattern, which Run casts back.
            dovfuzz::PutU32(s, uint32_t(round * 1000 - 7));
            dovfuzz::PutU32(s, 0);
            dovfuzz::PutU32(s, 1);
        }
        seeds.push_back(s);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(text_block, Run, Seeds)
