/*
 * Plain spec structs describe the wanted data, and WeaponData turns them into byte records at
 * fixed offsets inside one block, handing out 32-bit addresses and resource handles to them. The
 * fixture's Install and AddLevel put those handles into the weapons manager, after which Make
 * creates a weapon from them and looks it up by id. World queries go through links that SetUp
 * points at one shared fake, so a test changes an answer by changing a field of FakeWeapons().
 * SetUp has to run before any of the fixture's helpers, and TearDown puts the links back before
 * the base world goes down.
 */
#pragma once
// The weapons tests' data and world: weapon definitions, presentations, level records and
// availability records built in low memory as the loaded data holds them, and the pursuit test
// world with the weapons' links (world ready, gameplay-assets flag, sound bank and contexts,
// unlocks) made settable.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/text/crc.h"
#include "gamelogic/pursuit/pursuit_test_world.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/pursuit/weapons/weapons_world.h"
#include "resource/loader/loader_test_support.h"
#include "resource/vastrel_definition.h"

namespace weapons_test
{
struct PresentationSpec
{
    uint32_t start = 0;
    uint32_t loop = 0;
    float fade = 0.0f;
    uint32_t second = 0;
    uint32_t ending = 0;
    std::vector<uint32_t> sequences = {};
    std::vector<uint32_t> classSounds = {};
    uint32_t secondClass = 0;
    uint8_t positional = 0;
};

// Most ids left at 0 are written as 0 words or leave their record out, so a test sets just the
// parts it checks. The two presentations are the exception: both records are built even from empty
// specs.
struct DefinitionSpec
{
    int32_t limit = 4;
    uint32_t levels[3] = {0, 0, 0};
    float threshold = 0.0f;
    uint32_t creationSound = 0;
    uint32_t hudSenders[2] = {0, 0};
    // The HUD message ids of the two HUD message records at offsets 32, 36, ... 60; a sender id
    // set above takes offset 56.
    uint32_t hudMessages[2][8] = {};
    uint32_t intro = 0;
    int32_t nameText = 0;
    int32_t drops[3] = {0, 0, 0};
    PresentationSpec local = {};
    PresentationSpec other = {};
};

// One field of a data instance: a 4-byte value, or a nested instance; either in place or behind a
// pointer (the 0x1000 flag).
struct FieldSpec
{
    // When record is set, value is ignored and the instance is copied in. If both flags are set,
    // byAddress decides how the field is recorded.
    uint32_t hash = 0;
    uint32_t value = 0;
    const VastrelInstance* record = nullptr;
    bool indirect = false;
    // A record held by a field of the instance type: the field's word is the record's address.
    bool byAddress = false;
};

// Copies the bit pattern rather than converting the number, so 1.0f gives 0x3F800000 and not 1.
// The records store floats as raw 32-bit words.
inline uint32_t Bits(float f)
{
    uint32_t v = 0;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

struct TypeAvailability
{
    const char* name = "";
    int32_t count = 0;
    float initialCharge = 0.0f;
    uint8_t overrideRecharge = 0;
    float recharge = 0.0f;
};

class WeaponData
{
public:
    // Words that the builders never write have to read as 0, so the whole block is cleared once
    // here and Take does no clearing.
    WeaponData() { std::memset(m_memory.Base(), 0, kBytes); }

    uint8_t* Take(uint32_t bytes)
    {
        // Hands out the next piece and moves on by the size rounded up to 16, which keeps later
        // pieces at multiples of 16 from the base: a request for 20 bytes advances m_used by 32.
        // Pieces are never given back or moved, so addresses already stored in records stay valid
        // while others are taken. The total of all requests must stay within kBytes.
        uint8_t* p = m_memory.Base() + m_used;
        m_used += (bytes + 15) & ~15u;
        return p;
    }
    // Keeps just the low 32 bits, so it is meant for pointers into the low block, where nothing is
    // lost.
    static uint32_t Address(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
    static void Put(uint8_t* at, uint32_t v) { std::memcpy(at, &v, sizeof v); }
    ResourceEntry* Entry(uint8_t* data, uint32_t bytes, uint32_t number = 0)
    {
        auto* entry = reinterpret_cast<ResourceEntry*>(Take(sizeof(ResourceEntry)));
        entry->id.low = number;
        entry->id.high = WeaponsManager::kNumberedHigh;
        // The entry holds the address of the data, not a copy, so changes made to the record
        // afterwards show through the handle.
        entry->data[MAIN] = Address(data);
        entry->size[MAIN] = bytes;
        return entry;
    }
    uint32_t List(const std::vector<uint32_t>& words)
    {
        // An empty list becomes address 0 and takes no memory; the callers write the count as a
        // separate word.
        if (words.empty())
            return 0;
        uint8_t* list = Take(uint32_t(4 * words.size()));
        std::memcpy(list, words.data(), 4 * words.size());
        return Address(list);
    }
    uint8_t* Presentation(const PresentationSpec& p)
    {
        uint8_t* r = Take(WeaponPresentationLayout::kBytes);
        Put(r + 32, p.start);
        Put(r + 36, p.loop);
        Put(r + 40, Bits(p.fade));
        Put(r + 48, p.second);
        Put(r + 52, p.ending);
        Put(r + 56, List(p.sequences));
        Put(r + 60, uint32_t(p.sequences.size()));
        Put(r + 68, List(p.classSounds));
        Put(r + 72, uint32_t(p.classSounds.size()));
        // The single id is wrapped in a one-word list, because this word holds an address and not
        // the id itself.
        Put(r + 80, p.secondClass != 0 ? List({p.secondClass}) : 0);
        r[92] = p.positional;
        return r;
    }
    // A record whose word at that offset is the value.
    uint32_t WordRecord(uint32_t offset, uint32_t value)
    {
        if (value == 0)
            return 0;
        // The record ends right after its one word: offset 36 takes 40 bytes, and the 36 before
        // the value stay 0.
        uint8_t* r = Take(offset + 4);
        Put(r + offset, value);
        return Address(r);
    }
    // A HUD message record of the definition; none when every word is 0.
    uint32_t HudRecord(const DefinitionSpec& d, uint32_t which)
    {
        bool any = d.hudSenders[which] != 0;
        for (uint32_t id : d.hudMessages[which])
            any = any || id != 0;
        if (!any)
            return 0;
        uint8_t* r = Take(64);
        for (uint32_t k = 0; k < 8; ++k)
            Put(r + 32 + 4 * k, d.hudMessages[which][k]);
        // Must follow the loop, since offset 56 is also the slot of message index 6 (32 + 4 * 6).
        // A sender of 0 leaves that message in place.
        if (d.hudSenders[which] != 0)
            Put(r + 56, d.hudSenders[which]);
        return Address(r);
    }
    DovResource::THandle Definition(const DefinitionSpec& d)
    {
        uint8_t* r = Take(WeaponDefinitionLayout::kBytes);
        Put(r + 44, HudRecord(d, 0));
        Put(r + 48, HudRecord(d, 1));
        Put(r + 56, d.intro);
        Put(r + 60, Address(Presentation(d.local)));
        Put(r + 64, uint32_t(d.limit));
        Put(r + 68, uint32_t(d.nameText));
        Put(r + 72, Address(Presentation(d.other)));
        for (uint32_t i = 0; i < 3; ++i)
        {
            Put(r + 80 + 4 * i, uint32_t(d.drops[i]));
            Put(r + 92 + 4 * i, d.levels[i]);
        }
        Put(r + 104, Bits(d.threshold));
        Put(r + 108, WordRecord(36, d.creationSound));
        return {Entry(r, WeaponDefinitionLayout::kBytes), 0};
    }
    // A data instance with the fields, in order.
    VastrelInstance* Instance(const std::vector<FieldSpec>& fields)
    {
        std::vector<VastrelFieldRecord> records;
        // Each field gets a 16-byte slot whatever its size, so three fields sit at 0, 16 and 32 in
        // a 64-byte piece. A nested instance stored in place has to fit its slot. The spare 16
        // bytes give even an instance without fields a data address of its own.
        uint8_t* data = Take(uint32_t(16 * fields.size() + 16));
        uint32_t at = 0;
        for (const FieldSpec& f : fields)
        {
            const uint32_t size = f.record != nullptr ? uint32_t(sizeof(VastrelInstance)) : 4u;
            uint8_t* value = data + at;
            if (f.indirect || f.byAddress)
            {
                // The value moves to a piece of its own and the slot keeps just its address.
                value = Take(size);
                Put(data + at, Address(value));
            }
            // The copy is shallow: the nested instance's definition handle and data pointer are
            // shared with the original, so both see the same field values.
            if (f.record != nullptr)
                std::memcpy(value, f.record, sizeof(VastrelInstance));
            else
                Put(value, f.value);
            // The recorded size differs by form: by address it is the 4 bytes of the slot's word,
            // while behind the list flag it is the size of the target. The offset is that of the
            // slot in both cases.
            if (f.byAddress)
                records.push_back({f.hash, 8u, 1, at, 4u});
            else
                records.push_back({f.hash, f.indirect ? kVastrelListFlag | 5 : 5u, 1, at, size});
            at += 16;
        }
        // The field table follows directly after a 16-byte head, 20 bytes a record, so four fields
        // make 16 + 80 = 96 bytes. The entry's size below is computed the same way and has to
        // change along with it.
        auto* definition = reinterpret_cast<VastrelDefinition*>(Take(uint32_t(16 + 20 * records.size())));
        auto* table = reinterpret_cast<VastrelFieldRecord*>(reinterpret_cast<uint8_t*>(definition) + 16);
        if (!records.empty())
            std::memcpy(table, records.data(), 20 * records.size());
        definition->fields = table;
        definition->fieldCount = int32_t(records.size());
        auto* instance = reinterpret_cast<VastrelInstance*>(Take(sizeof(VastrelInstance)));
        instance->definition = {Entry(reinterpret_cast<uint8_t*>(definition), uint32_t(16 + 20 * records.size())), 0};
        instance->data = data;
        return instance;
    }
    DovResource::THandle Handle(VastrelInstance* instance, uint32_t number)
    {
        return {Entry(reinterpret_cast<uint8_t*>(instance), sizeof(VastrelInstance), number), 0};
    }
    // A level record; the lifetime behind a pointer when asked.
    DovResource::THandle Level(uint32_t number, float lifetime, float recharge, bool indirectLifetime = false)
    {
        return Handle(Instance({{WeaponFieldHash::kLifetime, Bits(lifetime), nullptr, indirectLifetime},
                                {WeaponFieldHash::kDefaultRecharge, Bits(recharge)}}),
                      number);
    }
    DovResource::THandle Availability(uint32_t number, int32_t copLevel, int32_t racerLevel,
                                      const std::vector<TypeAvailability>& types)
    {
        std::vector<FieldSpec> fields{{WeaponFieldHash::kCopLevel, uint32_t(copLevel)},
                                      {WeaponFieldHash::kRacerLevel, uint32_t(racerLevel)}};
        // Cycles through the three storage forms by position in types, so the first and fourth are
        // both in place. Reordering the types in a test therefore also changes how each one is
        // stored.
        uint32_t form = 0;
        for (const TypeAvailability& t : types)
        {
            VastrelInstance* sub = Instance({{StringCrc32("Count"), uint32_t(t.count)},
                                             {WeaponFieldHash::kInitialCharge, Bits(t.initialCharge)},
                                             {WeaponFieldHash::kRechargeOverride, t.overrideRecharge},
                                             {StringCrc32("Recharge"), Bits(t.recharge)}});
            // The sub-records in turn: in place, behind a list's pointer, and by a field of the
            // instance type.
            fields.push_back({StringCrc32(t.name), 0, sub, form == 1, form == 2});
            form = (form + 1) % 3;
        }
        return Handle(Instance(fields), number);
    }

private:
    static constexpr size_t kBytes = 0x40000;
    loader_test::LowBlock m_memory{kBytes};
    uint32_t m_used = 0;
};

struct FakeWeaponsWorld
{
    bool worldReady = false;
    bool assetsMayLoad = false;
    uint32_t bank = 0;
    // The four context words all differ, so a test can tell from a value which context was passed
    // and in which order.
    uint32_t listener[2] = {0x11, 0x12};
    uint32_t world[2] = {0x21, 0x22};
    std::set<uint32_t> unlocked;
};

inline FakeWeaponsWorld& FakeWeapons()
{
    // One instance serves the whole program, which lets the links below reach it without capturing
    // the fixture.
    static FakeWeaponsWorld world;
    return world;
}

class WeaponsTest : public pursuit_test::PursuitWorldTest
{
protected:
    void SetUp() override
    {
        PursuitWorldTest::SetUp();
        // The fake outlives a single test, so it is reset here to keep one test's settings out of
        // the next.
        FakeWeapons() = FakeWeaponsWorld();
        WeaponsWorld::Links& l = WeaponsWorld::GetLinks();
        // The links read the fake when they are called, so a test may change worldReady or the
        // other fields after SetUp and the next query sees it.
        l.isWorldReady = [] { return FakeWeapons().worldReady; };
        l.mayLoadGameplayAssets = [] { return FakeWeapons().assetsMayLoad; };
        l.helicopterSoundBankNumber = [] { return FakeWeapons().bank; };
        l.listenerContext = [](uint32_t out[2])
        {
            out[0] = FakeWeapons().listener[0];
            out[1] = FakeWeapons().listener[1];
        };
        l.worldSoundContext = [](uint32_t out[2])
        {
            out[0] = FakeWeapons().world[0];
            out[1] = FakeWeapons().world[1];
        };
        l.isUnlocked = [](const GameLogicModuleData*, uint32_t asset) { return FakeWeapons().unlocked.count(asset) != 0; };
        pursuit().SetPursuitRulesEnabled(true);
        clock().running = 1;
        clock().step = 0.5f;
        clock().scale = 1.0f;
    }
    void TearDown() override
    {
        // The links are reset while the base world still exists; the base teardown comes last,
        // mirroring SetUp.
        WeaponsWorld::ResetLinks();
        PursuitWorldTest::TearDown();
    }
    WeaponsManager& weapons() { return *module->modes.weaponsManager; }
    // The type's definition in place, with level records of the given numbers, lifetimes and
    // recharge times.
    void Install(uint32_t type, DefinitionSpec d, const std::vector<std::pair<float, float>>& levels = {})
    {
        // Levels past the third are ignored, as a definition has three level words.
        for (uint32_t i = 0; i < levels.size() && i < 3; ++i)
        {
            // A level number set in the spec is kept; otherwise one is derived from type and
            // index, so type 2 gets 2000, 2001 and 2002. This must happen before Definition runs,
            // which writes the numbers into the record. The spec is taken by value, so the
            // caller's copy is unchanged.
            if (d.levels[i] == 0)
                d.levels[i] = 1000 * type + i;
            AddLevel(d.levels[i], levels[i].first, levels[i].second);
        }
        weapons().definitions[type] = data.Definition(d);
    }
    void AddLevel(uint32_t number, float lifetime, float recharge)
    {
        WeaponsManager& w = weapons();
        // Appends and never replaces, so installing a type twice adds its level records twice.
        w.levelRecords[w.levelRecordCount++] = data.Level(number, lifetime, recharge);
    }
    static WeaponRequest Request(uint32_t type, uint32_t owner, uint32_t level = 0)
    {
        WeaponRequest r;
        r.Set(type, owner, level);
        return r;
    }
    // A weapon made here at once (authoritative machine), with that id.
    Weapon* Make(uint32_t type, uint32_t owner, uint32_t id, uint32_t level = 0)
    {
        weapons().CreateWeapon(Request(type, owner, level), id, false);
        // The weapon is found by its id and not taken from the creation call, so each weapon in a
        // test needs an id of its own.
        return weapons().FindWeaponById(id);
    }
    // The sound requests posted since the sounds were reset: sound id and play mode.
    std::vector<std::pair<uint64_t, uint32_t>> SoundRequests() const
    {
        std::vector<std::pair<uint64_t, uint32_t>> out;
        for (const UISoundTestRequests::Play& p : uiSounds->Plays())
            out.push_back({p.soundId, p.category});
        return out;
    }
    // Widens a 32-bit id to the 64-bit form for comparing with SoundRequests: id 5 becomes
    // 0x0100000000000005.
    static uint64_t Sound(uint32_t id) { return (0x01000000ull << 32) | id; }

    // The handles installed in the manager point into this block, so it has to live as long as
    // they are used.
    WeaponData data;
};
} // namespace weapons_test
