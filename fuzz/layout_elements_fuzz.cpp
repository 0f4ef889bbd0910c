// Layout definitions as the layout bundles give them: a list of element records, each a data
// instance whose definition names its type and its "BaseElement" field, with the base record, the
// shader parameters, pairs, track and state animation records, colour and opacity sub-records and
// the repeating list's texts. The input gives every word; pointers, texts and lists are resolved
// as the loader would, into records placed in the block, with any count up to what was placed
// (and, for the map icons, counts past it; a map record may be too short for its fields).
// The layout builds, updates, hides, rebuilds and is destroyed; nothing may pass the fixed tables
// and every block must come back.
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "core/time/game_clock.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"
#include "ui/layouts/animation_set.h"
#include "ui/layouts/element_records.h"
#include "ui/layouts/layout_elements.h"
#include "ui/layouts/layout_instance.h"
#include "ui/layouts/repeating_list.h"

namespace
{
using namespace UILayouts;

constexpr uint32_t kBlockBytes = 1u << 20;
constexpr uint32_t kArenaBytes = 1u << 20;
constexpr uint32_t kHeapBytes = 2u << 20;

// An input picks a type by its place in this table, so inserting or reordering entries changes
// what saved inputs build. The last entry is a bare number, for a type that Own gives no fields.
const uint32_t kTypes[] = {kTypeEmpty,      kTypeText, kTypeRichText,     kTypeShape, kTypeMiniMap,
                           kTypeImage,      kTypeNamedImage, kTypeRepeatingList, kTypeMap, kTypeTextList,
                           kTypeMask,       kTypeScrollingText, 12345};

// Hands out pieces of the block from front to back and fills them from the input. Nothing is given
// back; the next run starts over on the same block. A record first gets raw input words, then its
// texts, lists and pointers are written over them, since a reader would follow a raw word there as
// an address. All draws come from one stream, so their order is the input format: a draw added or
// moved changes the meaning of everything behind it.
struct Placer
{
    dovfuzz::Input& in;
    uint8_t* base;
    uint32_t used;
    uint32_t capacity;

    uint8_t* Take(uint32_t bytes)
    {
        used = (used + 15u) & ~15u;
        // A request that does not fit takes nothing, so a smaller one may still succeed later.
        // Callers must expect null from here on and store it as an absent field.
        if (used + bytes > capacity)
            return nullptr;
        uint8_t* p = base + used;
        used += bytes;
        return p;
    }
    // A record of the given size whose words come from the input.
    uint8_t* Record(uint32_t bytes)
    {
        uint8_t* r = Take(bytes);
        if (r == nullptr)
            return nullptr;
        // Once the input runs out, the rest of the record is zero, so a short input still gives
        // whole records.
        size_t taken = 0;
        const uint8_t* src = in.Take(bytes, &taken);
        if (taken != 0)
            std::memcpy(r, src, taken);
        std::memset(r + taken, 0, bytes - taken);
        return r;
    }
    // Copies the four bytes, so the offset needs no alignment. An address stored this way must fit
    // in 32 bits, which is why the records live in a LowBlock.
    static void Word(uint8_t* r, uint32_t offset, uint32_t v) { std::memcpy(r + offset, &v, 4); }
    // A text field: absent, or an input text placed behind the record.
    void Text(uint8_t* r, uint32_t offset)
    {
        if (in.Below(3) == 0)
        {
            Word(r, offset, 0);
            return;
        }
        const std::string text = in.Text(300);
        uint8_t* t = Take(uint32_t(text.size()) + 1);
        if (t == nullptr)
        {
            Word(r, offset, 0);
            return;
        }
        std::memcpy(t, text.data(), text.size());
        t[text.size()] = 0;
        // A text is found by its distance from the field itself, unlike lists and sub-records,
        // which hold addresses. With the record at 512, the field at +16 and the text at 576, the
        // word is 576 - 528 = 48.
        Word(r, offset, uint32_t(int32_t(t - (r + offset))));
    }
    // A list field of up to eight records made by make; the count is any value up to that or,
    // for a list whose reader must hold to its array (pastEnd), now and then one past it, so
    // that the next record's bytes are read as its entries.
    template <class Make> void List(uint8_t* r, uint32_t offset, Make make, bool pastEnd = false)
    {
        const uint32_t n = in.Below(9);
        // The array is taken before its records, so they lie behind it, and it has one spare word.
        // With n = 3 it is 16 bytes: a count past the end reads the spare word as entry 3 and goes
        // on into the first record as entry 4.
        uint8_t* array = Take(n * 4 + 4);
        if (array == nullptr || n == 0)
        {
            // When there was no room for the array, n can be above zero here, so a reader meets a
            // null list with a count.
            Word(r, offset, 0);
            Word(r, offset + 4, n);
            return;
        }
        // A record that found no room becomes a null entry, which the readers must accept too.
        for (uint32_t i = 0; i < n; ++i)
            Word(array, i * 4, uint32_t(uintptr_t(make())));
        Word(r, offset, uint32_t(uintptr_t(array)));
        // Drawn after the records are made, so the count is often smaller than the array and some
        // placed records go unused. With n = 3 it is 0 to 3, or 4 to 67 when it runs past the end.
        uint32_t count = in.Below(n + 1);
        if (pastEnd && in.Below(4) == 0)
            count = n + 1 + in.Below(64);
        Word(r, offset + 4, count);
    }
    uint8_t* Track()
    {
        uint8_t* t = Record(64);
        if (t != nullptr)
            Text(t, TrackRecord::kTarget);
        return t;
    }
    // Holds up to eight tracks in each of its three lists, every one with its own target text.
    uint8_t* State()
    {
        uint8_t* s = Record(96);
        if (s == nullptr)
            return nullptr;
        Text(s, StateAnimationRecord::kTrigger);
        Text(s, StateAnimationRecord::kName);
        List(s, StateAnimationRecord::kFirstList, [this] { return Track(); });
        List(s, StateAnimationRecord::kSecondList, [this] { return Track(); });
        List(s, StateAnimationRecord::kThirdList, [this] { return Track(); });
        return s;
    }
    uint8_t* Parameter()
    {
        uint8_t* p = Record(80);
        if (p != nullptr)
            Text(p, ShaderParameterRecord::kPath);
        return p;
    }
    // Fills the fields that all element kinds share, in a record of 256 bytes. It never calls
    // BaseLike, so the nesting ends at the tracks of a state animation.
    void Base(uint8_t* b)
    {
        for (uint32_t offset : {BaseRecord::kScaleYPath, BaseRecord::kXPath, BaseRecord::kYPath, BaseRecord::kRotationPath,
                                BaseRecord::kTrigger, BaseRecord::kSetName, BaseRecord::kScaleXPath})
            Text(b, offset);
        // The resource handle stays empty: handles name loader entries.
        Word(b, BaseRecord::kResource, 0);
        Word(b, BaseRecord::kResource + 4, 0);
        List(b, BaseRecord::kShaderParameters, [this] { return Parameter(); });
        // Pairs: a plain array of word pairs.
        const uint32_t pairs = in.Below(5);
        // The pairs lie in the array itself rather than behind pointers, and their count is exact,
        // or 0 when there was no room.
        uint8_t* words = Record(pairs * 8 + 8);
        Word(b, BaseRecord::kPairs, words != nullptr ? uint32_t(uintptr_t(words)) : 0);
        Word(b, BaseRecord::kPairs + 4, words != nullptr ? pairs : 0);
        List(b, BaseRecord::kSecondList, [this] { return Track(); });
        List(b, BaseRecord::kFirstList, [this] { return Track(); });
        List(b, BaseRecord::kThirdList, [this] { return Track(); });
        List(b, BaseRecord::kStateAnimations, [this] { return State(); });
    }
    // Fills the fields that belong to one type, at the front of the element's record. Types
    // without a branch here keep the raw input words, so a type whose record gains a text or a
    // pointer needs a branch of its own.
    void Own(uint32_t type, uint8_t* r)
    {
        if (type == kTypeImage)
        {
            Text(r, ImageRecord::kImagePath);
            uint8_t* colour = in.Bool() ? Record(64) : nullptr;
            if (colour != nullptr)
            {
                Text(colour, ColourValueRecord::kPath);
                Text(colour, ColourValueRecord::kPaletteName);
            }
            Word(r, ImageRecord::kColour, uint32_t(uintptr_t(colour)));
            uint8_t* opacity = in.Bool() ? Record(48) : nullptr;
            if (opacity != nullptr)
                Text(opacity, OpacityValueRecord::kPath);
            Word(r, ImageRecord::kOpacity, uint32_t(uintptr_t(opacity)));
        }
        else if (type == kTypeRepeatingList)
            for (uint32_t offset : {RepeatingListRecord::kCollectionPath, RepeatingListRecord::kBackwardTrigger,
                                    RepeatingListRecord::kForwardTrigger, RepeatingListRecord::kCountPath})
                Text(r, offset);
        else if (type == kTypeText)
        {
            Sub(r, TextRecord::kContent, 48, [this](uint8_t* c) { Text(c, TextContentRecord::kPath); });
            // The empty fill leaves the sub-record with nothing but input words: these effects get
            // no text or pointer.
            Sub(r, TextRecord::kOffsetEffect, 64, [](uint8_t*) {});
            Sub(r, TextRecord::kEdgeEffect, 64, [](uint8_t*) {});
            Sub(r, TextRecord::kStyle, 112, [this](uint8_t* st) { Style(st); });
        }
        else if (type == kTypeRichText)
        {
            Text(r, RichTextRecord::kFlagPath);
            Sub(r, RichTextRecord::kContent, 48, [this](uint8_t* c) { Text(c, TextContentRecord::kPath); });
            for (uint32_t offset : {RichTextRecord::kOffsetEffect0, RichTextRecord::kOffsetEffect1,
                                    RichTextRecord::kSecondEdge, RichTextRecord::kResource, RichTextRecord::kFirstEdge})
                Sub(r, offset, 64, [](uint8_t*) {});
            Sub(r, RichTextRecord::kSecondStyle, 112, [this](uint8_t* st) { Style(st); });
            Sub(r, RichTextRecord::kStyle, 112, [this](uint8_t* st) { Style(st); });
        }
        else if (type == kTypeScrollingText)
        {
            for (uint32_t offset : {ScrollingTextRecord::kTargetPath, ScrollingTextRecord::kSourcePath,
                                    ScrollingTextRecord::kThirdPath})
                Text(r, offset);
            Sub(r, ScrollingTextRecord::kContent, 48, [this](uint8_t* c) { Text(c, TextContentRecord::kPath); });
            Sub(r, ScrollingTextRecord::kOffsetEffect, 64, [](uint8_t*) {});
            Sub(r, ScrollingTextRecord::kEdgeEffect, 64, [](uint8_t*) {});
            Sub(r, ScrollingTextRecord::kImage, 48, [this](uint8_t* image) { BaseLike(image); });
            Sub(r, ScrollingTextRecord::kStyle, 112, [this](uint8_t* st) { Style(st); });
        }
        else if (type == kTypeTextList)
        {
            Text(r, TextListRecord::kListPath);
            for (uint32_t i = 0; i < TextListRecord::kItems; ++i)
                Sub(r, TextListRecord::kFirstItem + 4 * i, 48, [this](uint8_t* item) { Text(item, TextListRecord::kItemPath); });
            Sub(r, TextListRecord::kStyle, 112, [this](uint8_t* st) { Style(st); });
        }
        else if (type == kTypeMap || type == kTypeMiniMap)
        {
            for (uint32_t offset : {MapRecord::kHeightPath, MapRecord::kFieldOfViewPath, MapRecord::kLookAheadPath,
                                    MapRecord::kCentrePath, MapRecord::kTiltPath, MapRecord::kMapColourPath,
                                    MapRecord::kEdgeShape})
                Text(r, offset);
            for (uint32_t offset : {MapRecord::kOverlayA, MapRecord::kOverlayB, MapRecord::kResource,
                                    MapRecord::kSecondResource})
                Sub(r, offset, 48, [this](uint8_t* sub) { BaseLike(sub); });
            // The only list whose count may pass its array, so the map's reader must hold to its
            // own limits and cope with entries that are not icons.
            List(r, MapRecord::kIcons, [this] { return Icon(); }, true);
        }
    }
    // A sub-record, present or not, whose words come from the input.
    template <class Fill> void Sub(uint8_t* r, uint32_t offset, uint32_t bytes, Fill fill)
    {
        uint8_t* sub = in.Bool() ? Record(bytes) : nullptr;
        if (sub != nullptr)
            fill(sub);
        Word(r, offset, uint32_t(uintptr_t(sub)));
    }
    // A style record: its colour path, and no font style (handles name loader entries).
    void Style(uint8_t* st)
    {
        Text(st, TextStyleRecord::kColourPath);
        Word(st, TextStyleRecord::kFontStyle, 0);
        Word(st, TextStyleRecord::kFontStyle + 4, 0);
    }
    // A sub-record holding a base-like record at +40.
    void BaseLike(uint8_t* sub)
    {
        uint8_t* b = in.Bool() ? Record(256) : nullptr;
        if (b != nullptr)
        {
            Base(b);
            // Base leaves the name as the input's raw words, so it is made a proper text here.
            Text(b, BaseRecord::kName);
        }
        Word(sub, kSubRecordBase, uint32_t(uintptr_t(b)));
    }
    // An icon is itself base-like, so each one can bring a full base record with its own lists.
    // Eight of them take a good part of the draws.
    uint8_t* Icon()
    {
        uint8_t* icon = Record(64);
        if (icon == nullptr)
            return nullptr;
        BaseLike(icon);
        Sub(icon, MapIconRecord::kOpacity, 48, [this](uint8_t* o) { Text(o, OpacityValueRecord::kPath); });
        Sub(icon, MapIconRecord::kColour, 64, [this](uint8_t* c) {
            Text(c, ColourValueRecord::kPath);
            Text(c, ColourValueRecord::kPaletteName);
        });
        return icon;
    }
};

// Memory kept from one run to the next, so that a run does not pay for allocating it. The arena
// and the heap are set up afresh on it each time.
struct World
{
    dovfuzz::LowBlock block{kBlockBytes};
    std::unique_ptr<uint8_t[]> arenaMemory{new uint8_t[kArenaBytes + 16]};
    std::unique_ptr<uint8_t[]> heapMemory{new uint8_t[kHeapBytes + 16]};
};

World& Get()
{
    static World world;
    return world;
}

// Moves a pointer up to the next multiple of 16, by 15 bytes at most: an address ending in 0x8
// moves by 8. The 16 extra bytes in World's buffers leave the full size usable after the shift.
uint8_t* Aligned(uint8_t* p) { return reinterpret_cast<uint8_t*>((uintptr_t(p) + 15) & ~uintptr_t(15)); }

// Works in three steps: place the element records and the layout that lists them, set up the pools
// and services, then take one layout instance through two rounds of its life. The checks at the
// end count on Destroy and Reset having run.
void Run(const uint8_t* data, size_t size)
{
    World& w = Get();
    dovfuzz::Input in(data, size);
    uint8_t* base = w.block.Zeros(kBlockBytes);
    // The block's first 256 bytes hold the loader entry and the rest is its main data. The placer
    // starts at 256 too, so whatever it returns lies inside the entry and can be named by a
    // handle.
    ResourceEntry* entry = reinterpret_cast<ResourceEntry*>(base);
    entry->data[MAIN] = uint32_t(uintptr_t(base + 256));
    entry->size[MAIN] = kBlockBytes - 256;
    Placer place{in, base, 256, kBlockBytes};
    // The pointer must come from the placer and not be null, because the offset is its distance
    // from the start of the main data.
    auto handleOf = [&](const uint8_t* p) {
        DovResource::THandle h;
        h.entry = entry;
        h.offset = uint32_t(p - entry->Main());
        return h;
    };

    const uint32_t count = in.Below(12);
    uint8_t* instances[12] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t type = kTypes[in.Below(sizeof kTypes / sizeof kTypes[0])];
        const bool byReference = in.Bool();
        // Bit 3 of the draw makes a map record too short for its fields.
        const uint32_t baseDraw = in.Below(16);
        // One draw decides two things. Of 0 to 15, 0 and 8 leave the base field out of the
        // definition, and 8 and above make a map record short: 3 is a full record with a base, 11
        // a short one with a base.
        const bool withBase = baseDraw % 8 != 0;
        uint8_t* def = place.Take(sizeof(VastrelDefinition));
        uint8_t* fields = place.Take(sizeof(VastrelFieldRecord));
        // The map records' own fields run to +316: their base field lies behind them, unless the
        // input makes the record too short for its fields.
        const bool shortMap = baseDraw >= 8;
        const uint32_t baseAt = (type == kTypeMap || type == kTypeMiniMap) && !shortMap ? 320 : 256;
        // The 256 bytes behind baseAt hold the base record when it is inline, which makes 576
        // bytes for a full map and 512 for the others. They are there for a short map as well, so
        // the map fields written past +256 stay within the record.
        uint8_t* record = place.Record(baseAt + 256);
        uint8_t* inst = place.Take(sizeof(VastrelInstance));
        // Stopping here leaves this instance and the later ones null, yet the layout's list still
        // counts them, so building must accept null elements.
        if (def == nullptr || fields == nullptr || record == nullptr || inst == nullptr)
            break;
        uint8_t* baseRecord = record + baseAt;
        if (byReference)
        {
            baseRecord = place.Record(256);
            if (baseRecord == nullptr)
                break;
            // By reference, the word at baseAt holds the address of a base record placed apart,
            // and the field is flagged as a list to match.
            Placer::Word(record, baseAt, uint32_t(uintptr_t(baseRecord)));
        }
        const VastrelFieldRecord field{StringCrc32("BaseElement"), byReference ? kVastrelListFlag : 0u, 1, baseAt, 256};
        std::memcpy(fields, &field, sizeof field);
        VastrelDefinition d{};
        d.leading[0] = type;
        d.fields = reinterpret_cast<const VastrelFieldRecord*>(fields);
        // Without a base the definition lists no fields, though the base record is placed and
        // filled all the same, so both cases draw alike.
        d.fieldCount = withBase ? 1 : 0;
        std::memcpy(def, &d, sizeof d);
        VastrelInstance v{};
        v.definition = handleOf(def);
        v.data = record;
        std::memcpy(inst, &v, sizeof v);
        place.Base(baseRecord);
        // Own comes after Base, so in a short map with an inline base, map fields at +256 and
        // beyond overwrite the front of the base record.
        place.Own(type, record);
        instances[i] = inst;
    }
    uint8_t* layout = place.Take(128);
    if (layout == nullptr)
        return;
    // The extra word keeps the request above zero bytes for a layout with no elements.
    uint8_t* array = place.Take(count * 4 + 4);
    if (array == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        Placer::Word(array, i * 4, uint32_t(uintptr_t(instances[i])));
    Placer::Word(layout, LayoutDefinitionRecord::kElements, uint32_t(uintptr_t(array)));
    Placer::Word(layout, LayoutDefinitionRecord::kElements + 4, count);
    const DovResource::THandle definition = handleOf(layout);

    UICompactingArena arena;
    arena.Initialise(Aligned(w.arenaMemory.get()), kArenaBytes);
    MemoryHeap heap;
    DOV_FUZZ_CHECK(heap.Init(Aligned(w.heapMemory.get()), kHeapBytes));
    // The pool, the repeating lists and the instance all allocate through this one record, so its
    // count of live blocks covers the three together.
    UIAllocationPoolRecord record{0, &heap};
    std::unique_ptr<ElementPool> pool(new ElementPool());
    pool->blocks = &arena;
    pool->bindingHeap = &record;
    GameClock clock;
    clock.step = 0.05f;
    clock.scale = 1.0f;
    LayoutServices services;
    services.gameClock = &clock;
    std::unique_ptr<UIRepeatingListManager> lists(new UIRepeatingListManager());
    lists->Initialise(nullptr, &record);

    LayoutInstanceParams params;
    params.definition = &definition;
    // The layout is named either directly or by a number, and the name index runs from -1 to 2, so
    // a negative index is tried as well.
    params.definitionId = in.Bool() ? kDirectDefinitionId : 5;
    params.namePrefix = "Hud";
    params.nameIndex = int32_t(in.Below(4)) - 1;
    params.heap = &record;
    params.gameLogic = &services;
    std::unique_ptr<LayoutInstance> instance(new LayoutInstance());
    instance->Init(params, 1);
    // The second round builds again from the state that hiding left behind, which shows whether
    // the teardown in the first was complete.
    for (int round = 0; round < 2; ++round)
    {
        instance->Update(nullptr, pool.get(), lists.get(), &services);
        DOV_FUZZ_CHECK(instance->IsBuilt());
        DOV_FUZZ_CHECK(instance->elementCount <= LayoutInstance::kMaxElements);
        // An element that could not be made is missing from the pool, so its count may be lower
        // than the instance's but never higher.
        DOV_FUZZ_CHECK(pool->ElementCount() <= instance->elementCount);
        for (int i = 0; i < 3; ++i)
        {
            pool->UpdateAll(services);
            lists->Update(pool.get(), &services);
            instance->Update(nullptr, pool.get(), lists.get(), &services);
        }
        instance->SetActive(pool.get(), 0);
        instance->SetActive(pool.get(), 1);
        instance->AreElementsSettled(pool.get());
        // The instance is attached to its elements again right after the pool is compacted and
        // before its next update, which works on them.
        pool->Compact();
        instance->AttachElements(pool.get());
        // Hiding takes effect in the update that follows, and after it neither elements nor items
        // may remain in the pool. Setting shown back to 1 makes the next round's first update
        // build again.
        instance->shown = 0;
        instance->Update(nullptr, pool.get(), lists.get(), &services);
        DOV_FUZZ_CHECK(pool->ElementCount() == 0);
        DOV_FUZZ_CHECK(pool->ItemCount() == 0);
        instance->shown = 1;
    }
    // Destroy and Reset must come before the block count is checked. The destructors of the
    // instance, the lists and the pool run only after the heap has shut down, so nothing may be
    // left for them to free.
    instance->Destroy(nullptr, nullptr, pool.get(), lists.get(), nullptr, nullptr);
    lists->Reset(pool.get(), nullptr);
    DOV_FUZZ_CHECK(pool->ElementCount() == 0);
    DOV_FUZZ_CHECK(record.liveBlocks == 0);
    heap.Shutdown();
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // From an empty layout up to 11 elements, the most that the draw for the count can give.
    for (uint32_t n : {0u, 1u, 5u, 11u})
    {
        std::string s;
        dovfuzz::PutU32(s, n);
        for (uint32_t i = 0; i < n; ++i)
        {
            dovfuzz::PutU32(s, i);       // type
            // Odd elements take their base record by reference, even ones inline.
            dovfuzz::PutU8(s, uint8_t(i & 1));
            // A draw of 1 gives the element its base field and, being below 8, a map its full
            // record.
            dovfuzz::PutU32(s, 1);       // with base
            // 512 bytes fill a record whose base lies at 256: 256 for its own fields and 256 for
            // the base.
            s.append(512, char(i * 7));  // the record's words
        }
        seeds.push_back(s);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(layout_elements, Run, Seeds)
