#include "tools/world_data/car_select_data.h"

#include <cstring>

#include "core/text/crc.h"
#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/definition_bytes.h"

namespace WorldData
{
namespace car_select_data
{
// Field type codes; the eight-byte reference is a resource's handle.
using FieldType::kFlag;
using FieldType::kFloat;
using FieldType::kInt;
using FieldType::kList;
constexpr uint32_t kReference = FieldType::kResourceHandle;

// The record: the racer list's header at 0, the cop list's at 12 (each {elements, count,
// element size}), the repeat flag at 24, the four presentation lists from 28 on, 12 bytes apart.
constexpr uint32_t kRacerListAt = 0;
constexpr uint32_t kCopListAt = 12;
constexpr uint32_t kRepeatAt = 24;
constexpr uint32_t kPresentationListsAt = 28;
constexpr uint32_t kRecordBytes = kPresentationListsAt + 12 * kPresentationSequenceCount;

// The presentation lists' fields, and each list's one entry.
std::vector<DefinitionField> PresentationFields()
{
    std::vector<DefinitionField> fields;
    for (uint32_t i = 0; i < kPresentationSequenceCount; ++i)
        fields.push_back(
            {StringCrc32(kPresentationSequences[i].list), kList | kReference, 1, kPresentationListsAt + 12 * i, 8});
    return fields;
}

std::string PresentationEntryName(uint32_t i)
{
    return "CarSelectSequence" + std::to_string(kPresentationSequences[i].id);
}

void PresentationLists(FieldRecord& r)
{
    for (uint32_t i = 0; i < kPresentationSequenceCount; ++i)
        r.ReferenceList(kPresentationListsAt + 12 * i, {PresentationEntryName(i)});
}

Resource Definition()
{
    std::vector<DefinitionField> fields = {{StringCrc32(kRacerSpawnField), kList | kInt, 1, kRacerListAt, 4},
                                           {StringCrc32(kCopSpawnField), kList | kInt, 1, kCopListAt, 4},
                                           {StringCrc32(kRepeatPresentationField), kFlag, 1, kRepeatAt, 1}};
    for (const DefinitionField& f : PresentationFields())
        fields.push_back(f);
    return DefinitionResource("CarSelectDataDef", fields);
}

Resource Record()
{
    FieldRecord r("CarSelectData", "CarSelectDataDef", kRecordBytes, NumberedIdOf(kCarSelectDataNumber));
    r.WordList(kRacerListAt, {kRacerSpawnTrigger});
    r.WordList(kCopListAt, {kCopSpawnTrigger});
    r.Byte(kRepeatAt, 0);
    PresentationLists(r);
    return r.Get();
}

// A picture: the raster record {texels offset, device texture, pool, format, width, height,
// dropped levels, depth, levels, type, flags}, flat, one level, its texels at the start of its
// disposable block: one 32-bit word a texel (alpha in the top byte, then red, green, blue), row
// by row, opaque and of colours drawn from the picture's number, so no two pictures and no two
// neighbouring texels look alike.
Resource Picture(uint32_t number)
{
    Resource r{"CarSelectPicture" + std::to_string(number), kPictureType, 0, {}, {}, {}, {}};
    r.id = NumberedIdOf(number);
    r.main.assign(28, 0);
    Put32(r.main, 0, 0); // texels at disposable offset 0
    Put32(r.main, 12, kPictureFormat);
    Put16(r.main, 16, kPictureSize);
    Put16(r.main, 18, kPictureSize);
    r.main[24] = 1; // depth
    r.main[25] = 1; // levels
    r.main[26] = 0; // flat
    r.main[27] = 0; // a device texture, its texels uploaded
    uint32_t x = number * 2654435761u | 1u;
    for (uint32_t i = 0; i < uint32_t(kPictureSize) * kPictureSize; ++i)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        Put32(r.disposable, 4 * i, 0xFF000000u | (x & 0x00FFFFFFu));
    }
    return r;
}

// The bundle of one side's tier: the pictures of its cars, then the manufacturer's.
Bundle TierBundle(bool police, int16_t tier)
{
    Bundle b{std::string("UI/IMAGES/CARSELECT/") + (police ? "COPTIER" : "RACERTIER") + std::to_string(tier) + ".BNDL",
             false,
             {}};
    for (const ListedVehicle& v : kListedVehicles)
        if ((v.police != 0) == police && v.tier == tier)
        {
            b.resources.push_back(Picture(v.image));
            b.resources.push_back(Picture(v.nameImage));
        }
    b.resources.push_back(Picture(kManufacturerImage));
    return b;
}
} // namespace car_select_data

namespace car_select_data
{
// A presentation entry: the sequence's id at 0, its time of day in hours at 4.
constexpr uint32_t kEntryIdAt = 0;
constexpr uint32_t kEntryTimeAt = 4;
constexpr uint32_t kEntryBytes = 8;

// The feedback group's records, as the sequences read them: the group lists its definitions'
// handles at 32 (address, count); a sequence has its id at 16, its tracks' handles at 40
// (address, count) and its display time at 52; a track its items at 48 (address of the items'
// addresses, count); an item its message's handle at 40 and its start in seconds at 48; a
// message its id at 16, its trigger's name at 72 (an offset from that field), its display time
// at 256 and its text id at 260.
constexpr uint32_t kMessageBytes = 320;
constexpr uint32_t kTriggerNameField = 72;
constexpr uint32_t kTriggerNameAt = 312;

Resource Plain(const std::string& name, uint32_t bytes)
{
    return Resource{name, 0x80, 0, std::vector<uint8_t>(bytes, 0), {}, {}, {}};
}
} // namespace car_select_data

std::vector<Resource> CarSelectPresentationResources()
{
    using namespace car_select_data;
    std::vector<Resource> out = {DefinitionResource(
        "CarSelectSequenceDef", {{StringCrc32(kSequenceIdField), kInt, 1, kEntryIdAt, 4},
                                 {StringCrc32(kSequenceTimeField), kFloat, 1, kEntryTimeAt, 4}})};
    for (uint32_t i = 0; i < kPresentationSequenceCount; ++i)
    {
        FieldRecord r(PresentationEntryName(i), "CarSelectSequenceDef", kEntryBytes);
        r.Word(kEntryIdAt, kPresentationSequences[i].id);
        r.Float(kEntryTimeAt, kPresentationSequences[i].hours);
        out.push_back(r.Get());
    }
    return out;
}

Bundle CarSelectFeedbackGroup()
{
    using namespace car_select_data;
    Resource group = Plain("CarSelectFeedbackGroup", 48);
    group.id = NumberedIdOf(kCarSelectFeedbackGroup);
    group.imports.push_back({"CarSelectFeedbackDefinitions", 32, false});
    Put32(group.main, 36, kPresentationSequenceCount);
    Resource definitions = Plain("CarSelectFeedbackDefinitions", 8 * kPresentationSequenceCount);
    Bundle b{kCarSelectFeedbackGroupBundle, false, {group, definitions}};
    for (uint32_t i = 0; i < kPresentationSequenceCount; ++i)
    {
        const PresentationSequence& p = kPresentationSequences[i];
        const std::string n = std::to_string(p.id);
        b.resources[1].imports.push_back({"CarSelectPresentation" + n, 8 * i, true});
        Resource sequence = Plain("CarSelectPresentation" + n, 96);
        Put32(sequence.main, 16, p.id);
        sequence.imports.push_back({"CarSelectPresentationTracks" + n, 40, false});
        Put32(sequence.main, 44, 1);
        PutF32(sequence.main, 52, kPresentationSequenceSeconds);
        Resource tracks = Plain("CarSelectPresentationTracks" + n, 8);
        tracks.imports.push_back({"CarSelectPresentationTrack" + n, 0, true});
        Resource track = Plain("CarSelectPresentationTrack" + n, 64);
        track.imports.push_back({"CarSelectPresentationItems" + n, 48, false});
        Put32(track.main, 52, 1);
        Resource items = Plain("CarSelectPresentationItems" + n, 8);
        items.imports.push_back({"CarSelectPresentationStep" + n, 0, false});
        Resource item = Plain("CarSelectPresentationStep" + n, 52);
        item.imports.push_back({"CarSelectPresentationMessage" + n, 40, true});
        PutF32(item.main, 48, 0.0f);
        Resource message = Plain("CarSelectPresentationMessage" + n, kMessageBytes);
        Put32(message.main, 16, p.messageId);
        Put32(message.main, kTriggerNameField, kTriggerNameAt - kTriggerNameField);
        std::memcpy(message.main.data() + kTriggerNameAt, kPresentationTrigger, sizeof kPresentationTrigger);
        PutF32(message.main, 256, kPresentationMessageSeconds);
        Put32(message.main, 260, p.messageId);
        for (Resource* r : {&sequence, &tracks, &track, &items, &item, &message})
            b.resources.push_back(*r);
    }
    return b;
}

std::vector<SpawnTriggerBox> CarSelectSpawnTriggers()
{
    const auto box = [](uint32_t id, const float (&at)[3]) {
        return SpawnTriggerBox{id,
                               kSpawnTriggerKind,
                               {at[0], at[1], at[2]},
                               {kSpawnQuaternion[0], kSpawnQuaternion[1], kSpawnQuaternion[2], kSpawnQuaternion[3]},
                               {kSpawnBoxSize[0], kSpawnBoxSize[1], kSpawnBoxSize[2]}};
    };
    return {box(kRacerSpawnTrigger, kRacerSpawn), box(kCopSpawnTrigger, kCopSpawn)};
}

std::vector<Resource> CarSelectDataResources()
{
    std::vector<Resource> out = {car_select_data::Definition(), car_select_data::Record()};
    for (const Resource& r : CarSelectPresentationResources())
        out.push_back(r);
    return out;
}

std::vector<Bundle> BuildCarSelectDataSet()
{
    std::vector<Bundle> bundles;
    for (const bool police : {false, true})
        for (int16_t tier = 1; tier <= 2; ++tier)
        {
            bool listed = false;
            for (const ListedVehicle& v : kListedVehicles)
                listed = listed || ((v.police != 0) == police && v.tier == tier);
            if (listed)
                bundles.push_back(car_select_data::TierBundle(police, tier));
        }
    return bundles;
}

bool WriteCarSelectData(const std::string& folder, std::string* error)
{
    std::vector<Bundle> bundles = BuildCarSelectDataSet();
    bundles.push_back(CarSelectFeedbackGroup());
    return WriteBundles(folder, bundles, error);
}
} // namespace WorldData
