/*
 * Turns loaded mixer records into views and tables, so that the module need not know their raw
 * layout. The root record leads to the default snapshot set and the bus channel lists, the set
 * leads to an in-car and an outside snapshot, and the outside snapshot's definition supplies the
 * field offsets kept in the channel table. Those offsets count from a snapshot's data block, so
 * they fit only snapshots laid out by the same definition. The readers compare a record's size
 * with what they need before they read its fields, and a failed check gives an empty view, null or
 * false.
 */
#include "audio/module/mixer_data.h"

#include <cstring>
#include <iterator>

#include "resource/vastrel_definition.h"

// ReadMixerRoot files each list under its bus number, so the order of the rows is free. A bus
// number must stay below kListBuses, and the pointer and count together, 8 bytes, must end within
// MixerRootField::Bytes. The highest row, bus 0 at 0x17c, has its count at 0x180 and ends at
// 0x184, inside 0x18c.
const uint32_t kMixerRootLists[10][2] = {
    {0, 0x17c}, {1, 0x130}, {2, 0x168}, {3, 0x14c}, {6, 0xf8}, {7, 0xe4}, {8, 0x158}, {9, 0x140}, {4, 0x124}, {5, 0x118},
};

namespace
{
// The record a 32-bit pointer field names when `bytes` of it lie inside [base, base + size). The
// bundle stores the field as an offset from the root's start, and the plain type the root comes as
// has no fix-up to make it an address, so a word below the root's size is still that offset; a
// larger word can only be an address some fix-up made real.
const uint8_t* PointerInside(const uint8_t* base, uint32_t size, uint32_t field, uint64_t bytes)
{
    const uint32_t word = ReadMixField<uint32_t>(base, field);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(base);
    const uintptr_t at = word != 0 && word < size ? begin + word : uintptr_t(word);
    // The order of the tests keeps the unsigned subtractions from wrapping: begin is taken off
    // only once `at` is known not to lie below it, and bytes is taken off size only once it is
    // known to fit. With size 0x200 and bytes 0x44 the last offset that passes is 0x1bc; 0x1c0
    // gives null.
    if (at == 0 || at < begin || bytes > size || at - begin > size - bytes)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(at);
}
} // namespace

// The entry and record pointers in the result lead into data itself, so they hold only as long as
// that memory stays in place.
MixerRootRecord ReadMixerRoot(const uint8_t* data, uint32_t bytes)
{
    MixerRootRecord view;
    // This one length check covers the fixed fields and the list heads read below. Only the
    // records that the pointers name need a check of their own.
    if (data == nullptr || bytes < MixerRootField::Bytes)
        return view;
    view.valid = true;
    view.defaultSet = MixHandle(data, MixerRootField::DefaultSet);
    view.acceptSound = ReadMixField<uint32_t>(data, MixerRootField::AcceptSound);
    view.backSound = ReadMixField<uint32_t>(data, MixerRootField::BackSound);
    view.globalSettings = PointerInside(data, bytes, MixerRootField::GlobalSettings, kGlobalSettingsBytes);
    view.delayRecord = PointerInside(data, bytes, MixerRootField::DelayRecord, kDelayRecordBytes);
    for (const auto& list : kMixerRootLists)
    {
        uint32_t count = ReadMixField<uint32_t>(data, list[1] + 4);
        // The cap comes before the range check, so a list of 12 needs only its first 8 entries, 64
        // bytes, to lie inside the root.
        if (count > MixerRootRecord::kMaxListEntries)
            count = MixerRootRecord::kMaxListEntries;
        // A list that reaches past the root is dropped whole, not shortened: it ends up with null
        // entries and a count of 0.
        const uint8_t* entries = count > 0 ? PointerInside(data, bytes, list[1], uint64_t(count) * 8) : nullptr;
        view.lists[list[0]] = {entries, entries != nullptr ? count : 0};
    }
    return view;
}

MixerRootRecord ReadMixerRoot(const DovResource::THandle& root) { return ReadMixerRoot(root.GetData(), root.GetBytes()); }

// Clears the output before any check, so a failed read leaves no handles from an earlier set
// behind.
bool ReadMixSnapshotSet(const DovResource::THandle& set, MixSnapshotSet* out)
{
    *out = MixSnapshotSet{};
    const uint8_t* data = set.GetData();
    if (data == nullptr || set.GetBytes() < MixSnapshotSet::kBytes)
        return false;
    out->inCar = MixHandle(data, MixSnapshotSet::kInCar);
    out->outside = MixHandle(data, MixSnapshotSet::kOutside);
    out->blendTime = MixFloat(data, MixSnapshotSet::kBlendTime);
    return true;
}

// Goes through the instance to its data block, because the field offsets count from there and not
// from the start of the instance.
const uint8_t* SnapshotData(const DovResource::THandle& snapshot)
{
    const uint8_t* data = snapshot.GetData();
    if (data == nullptr || snapshot.GetBytes() < sizeof(VastrelInstance))
        return nullptr;
    return reinterpret_cast<const VastrelInstance*>(data)->data.Get();
}

// clang-format off
const char* const AudioMixerChannelTable::kPlayerNames[kSetAccessors] = {
    "Chirps", "Chirp_Off_Road", "Chirp_Wet", "Drift", "Drift_Off_Road", "Drift_Wet", "Skid_Brake", "Brake_Off_Road",
    "Brake_Wet", "Slide_Loops", "Slide_Off_Road", "Slide_Wet", "Spin", "Spin_Off_Road", "Spin_Wet", "Surface_Bumps",
    "Player_Surface_Front_Left", "Player_Surface_Front_Left_Off_Road", "Player_Surface_Front_Left_Wet",
    "Player_Surface_Front_Right", "Player_Surface_Front_Right_Off_Road", "Player_Surface_Front_Right_Wet",
    "Player_Surface_Rear_Left", "Player_Surface_Rear_Left_Off_Road", "Player_Surface_Rear_Left_Wet",
    "Player_Surface_Rear_Right", "Player_Surface_Rear_Right_Off_Road", "Player_Surface_Rear_Right_Wet",
    "Player_Vehicle_Bumper_Scraping", "Player_Vehicle_Collision", "Player_Wrecking_Collision",
    "Player_Vehicle_Collision_Bass_Hit", "Player_Vehicle_Engine", "Player_Vehicle_Engine_Group",
    "Player_Vehicle_Engine_Pop", "Player_Vehicle_Exhaust", "Player_Vehicle_Glass_Smash", "Player_Vehicle_Horn",
    "Player_Vehicle_Ignition", "Player_Vehicle_Metal_Parts", "Player_Vehicle_Prop_Collision",
    "Player_Vehicle_Scraping", "Player_Vehicle_Sirens", "Player_Vehicle_Sparks", "Player_Vehicle_Suspension_Hits",
    "Player_Vehicle_Transmission", "Player_Vehicle_Turbo_Whine", "Player_Vehicle_Dump_Valves",
    "Player_Vehicle_Sweeteners", "Player_Vehicle_World_Collision", "Player_Nitrous_UI", "Player_Weapon_UI", "",
    "Ambience", "Super_Ambience", "Animation", "Passbys", "Racer_And_Cop_Passbys", "Wrecked_Passbys",
    "Prop_Passbys", "Wind", "Wind_Front_Right", "Wind_Rear_Left", "Wind_Rear_Right", "World_Passby",
    "World_Spot_Sounds",
};

// Ranges include both ends and share one name: {16, 27} puts Surface_Competitor on twelve entries.
// An entry in no range, such as 15, keeps set 0's accessor. The numbers are positions in
// kPlayerNames, so a name inserted there shifts them.
const AudioMixerChannelTable::Override AudioMixerChannelTable::kCompetitorNames[] = {
    {0, 2, "Chirp_Competitor"}, {3, 5, "Drift_Competitor"}, {6, 8, "Brake_Competitor"},
    {9, 11, "Slide_Loops_Competitor"}, {12, 14, "Spin_Competitor"}, {16, 27, "Surface_Competitor"},
    {28, 28, "Bumper_Scraping_Competitor"}, {29, 29, "Competitor_Vehicle_Collision"},
    {30, 30, "Competitor_Wrecking_Collision"}, {32, 32, "Engine_Competitor"}, {33, 33, "Engine_Group_Competitor"},
    {34, 34, "Engine_Pop_Competitor"}, {35, 35, "Exhaust_Competitor"}, {37, 37, "Horn_Competitor"},
    {38, 38, "Ignition_Competitor"}, {40, 40, "Competitor_Prop_Collision"}, {42, 42, "Sirens_Competitor"},
    {44, 44, "Suspension_Hits_Competitor"}, {45, 45, "Transmission_Competitor"},
    {46, 46, "Turbo_Whine_Competitor"}, {47, 47, "Competitor_Dump_Valves"}, {48, 48, "Competitor_Sweeteners"},
    {50, 50, "Competitor_Nitrous_UI"},
};
// Counted here because the header declares the array without a length; std::size needs the
// definition above.
const uint32_t AudioMixerChannelTable::kCompetitorNameCount = uint32_t(std::size(kCompetitorNames));

// Laid over a copy of set 2, not of set 0: entry 3 keeps Drift_Competitor, while entry 32 changes
// from Engine_Competitor to Engine_Tavris_Traffic.
const AudioMixerChannelTable::Override AudioMixerChannelTable::kTrafficNames[] = {
    {16, 27, "Surface_Traffic"}, {32, 32, "Engine_Tavris_Traffic"}, {33, 33, "Engine_Traffic"},
    {35, 35, "Exhaust_Tavris_Traffic"}, {52, 52, "Traffic_Vehicle_Collision"},
};
const uint32_t AudioMixerChannelTable::kTrafficNameCount = uint32_t(std::size(kTrafficNames));

// The position decides the table entry, kGlobalFirst + i: Master, at position 3, lands in entry
// 275.
const char* const AudioMixerChannelTable::kGlobalNames[kGlobalCount] = {
    "Master_Player_Engine", "Master_Reverb", "Master_UI", "Master", "Master_World", "Music_UI",
    "Positional_Speech", "Stings_UI", "Movie", "Positional_UI", "UI", "Master_Speech", "Master_World_Dominant",
    "Music_Bus", "Sub_Bus", "Final_Bus", "Bus_3D", "Movie_Bus", "Competitor_Bus", "Dominant_Sub_Bus",
    "Surfaces_Bus", "Skids_Bus", "Helicopter_Howl_Tonal", "Helicopter_Low_Chops", "Helicopter_Mid_Chops",
    "Helicopter_Rotor_Close", "Helicopter_Rotor_Far", "Helicopter_Sub", "Helicopter_Tweet", "Helicopter_Wash",
    "Speech",
};
// clang-format on

MixChannelAccessor AudioMixerChannelTable::Lookup(const DovResource::THandle& snapshot, const char* name)
{
    const uint8_t* data = snapshot.GetData();
    // A missing snapshot or name ends in the same null accessor as an unknown name, so Build can
    // run through its name tables without testing each result.
    if (data == nullptr || name == nullptr || name[0] == '\0' || snapshot.GetBytes() < sizeof(VastrelInstance))
        return {};
    const VastrelFieldRecord* field = reinterpret_cast<const VastrelInstance*>(data)->FindField(name);
    // A channel field holds one 8-byte handle.
    if (field == nullptr || (field->type & kVastrelListFlag) != 0 || field->elementSize != sizeof(DovResource::THandle) ||
        field->count == 0)
        return {};
    return MixChannelAccessor::At(field->offset);
}

// The order of the steps matters: sets 1 and 2 start as copies of set 0, and set 3 as a copy of
// set 2, so each source must be complete before it is copied.
void AudioMixerChannelTable::Build(const DovResource::THandle& outsideSnapshot)
{
    // The four floats take 16 bytes, the room of the set's last two entries. For set 1 these are
    // entries 134 and 135.
    auto setValue = [this](uint32_t set, float value) {
        float lanes[4] = {value, value, value, value};
        std::memcpy(&entries[set * kSetEntries + kSetAccessors], lanes, sizeof lanes);
    };
    // Copies the value along with the accessors, so sets 2 and 3 inherit 2.0 from set 0, while set
    // 1 gets its 0.0 only after the copy.
    auto copySet = [this](uint32_t to, uint32_t from) {
        std::memcpy(&entries[to * kSetEntries], &entries[from * kSetEntries], sizeof(MixChannelAccessor) * kSetEntries);
    };
    auto overrideSet = [&](uint32_t set, const Override* names, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
        {
            // One lookup serves the whole range. A name the snapshot lacks writes the null
            // accessor over the copied one; there is no fallback to the channel of the source set.
            const MixChannelAccessor accessor = Lookup(outsideSnapshot, names[i].name);
            for (uint32_t e = names[i].first; e <= names[i].last; ++e)
                entries[set * kSetEntries + e] = accessor;
        }
    };

    for (uint32_t i = 0; i < kSetAccessors; ++i)
        entries[i] = Lookup(outsideSnapshot, kPlayerNames[i]);
    setValue(0, 2.0f);
    copySet(1, 0);
    setValue(1, 0.0f);
    copySet(2, 0);
    overrideSet(2, kCompetitorNames, kCompetitorNameCount);
    copySet(3, 2);
    overrideSet(3, kTrafficNames, kTrafficNameCount);
    for (uint32_t i = 0; i < kGlobalCount; ++i)
        entries[kGlobalFirst + i] = Lookup(outsideSnapshot, kGlobalNames[i]);
}
