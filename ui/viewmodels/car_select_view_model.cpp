/*
 * Feeds the car select screen: free functions read the model and hand values to the UI binding
 * system, and the model's own methods keep the focus, the tiers and the colours. Each getter takes
 * the model, an output buffer and an index, and returns false when it has no value to give.
 * SetFocusedTier recounts the tiers through Refresh, copies the manager's vehicles of that tier
 * into entries and makes sure something is focused; the getters then work from that copy.
 * Construct has to run first, as it stores the manager and the links that the lookups go through.
 */
#include "ui/viewmodels/car_select_view_model.h"

#include <cstring>
#include <iterator>

#include "resource/vehicle_list.h"
#include "ui/viewmodels/view_model_binding.h"

namespace DovViewModels
{
namespace CarSelectBinding
{
using V = CarSelectViewModel;
using DovBinding::EBindingValueType;

// The binding system passes the object as an untyped pointer; nothing checks here that it really
// is a CarSelectViewModel.
V& Model(void* object)
{
    return *static_cast<V*>(object);
}

// Copies exactly sizeof(T) bytes, so the type handed in must match the value type in the
// property's table row. That is why getters cast first, for example to int16_t for an Int16 row.
// Returning true lets a getter end in one chain of conditions.
template <class T> bool Put(void* out, const T& value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}

// Writes the pointer itself, not the record's contents, so the record has to stay alive while the
// UI uses it. A null record means no value.
bool PutRecord(void* out, const void* record)
{
    return record != nullptr && Put(out, record);
}

// Packs a colour into 32 bits with the top byte fixed at 0xFF, then x, y and z; w is not used.
// Each channel is clamped to 0..1 and rounded: (1, 0.5, 0) gives 255, 128 and 0, so 0xFFFF8000.
uint32_t Pack(const KoMathVPU::Vector4& c)
{
    auto channel = [](float v) {
        v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
        return uint32_t(v * 255.0f + 0.5f);
    };
    return 0xFF000000u | channel(c.x) << 16 | channel(c.y) << 8 | channel(c.z);
}

// --- Counts and the focus. ---
bool GetVehicleCount(void* o, void* out, uint32_t)
{
    return Model(o).IsShown() && Put(out, int32_t(Model(o).entryCount));
}
// Counts inside the focused tier's entries, not over the manager's whole list.
bool GetAvailableVehicleCount(void* o, void* out, uint32_t)
{
    const V& m = Model(o);
    int32_t n = 0;
    for (uint32_t i = 0; i < m.entryCount; ++i)
        n += m.entries[i].available != 0 ? 1 : 0;
    return m.IsShown() && Put(out, n);
}
bool GetTierCount(void* o, void* out, uint32_t)
{
    return Model(o).IsShown() && Put(out, int32_t(Model(o).tierCount));
}
bool GetCurrentVehicleIndex(void* o, void* out, uint32_t)
{
    const V& m = Model(o);
    // The index is -1 when the focused vehicle is not among the current entries, and that is still
    // handed out as a value.
    return m.IsShown() && m.focusedVehicle != 0 && Put(out, m.FocusedIndex());
}
bool GetFocusedTier(void* o, void* out, uint32_t)
{
    const V& m = Model(o);
    return m.IsShown() && m.focusedVehicle != 0 && Put(out, int16_t(m.focusedTier));
}
bool GetFocusedVehicle(void* o, void* out, uint32_t)
{
    const V& m = Model(o);
    return m.IsShown() && PutRecord(out, m.Record(m.focusedVehicle));
}
bool GetFocusedVehicleVoiceover(void* o, void* out, uint32_t)
{
    const V& m = Model(o);
    // A negative car number means there is no car to describe.
    if (!m.IsShown() || m.Car() < 0 || m.links.voiceover == nullptr)
        return false;
    return Put(out, int32_t(m.links.voiceover(m.links.context, m.Car())));
}
// Number 0 gives a null picture but still counts as a value. Callers return false themselves when
// the model is not shown or the record is missing, so the UI can tell the two cases apart.
bool PutPicture(const V& m, void* out, uint32_t number)
{
    return Put(out, number != 0 ? m.Picture(number) : nullptr);
}
// Shared by the focused tier's image getters; name chooses between the picture of the name and
// that of the car. The entry may be null.
bool PutVehiclePicture(const V& m, void* out, const CarSelectVehicle* e, bool name)
{
    const VehicleListEntry* r = e != nullptr ? m.Record(e->vehicleId) : nullptr;
    return m.IsShown() && r != nullptr && PutPicture(m, out, name ? r->nameImage : r->image);
}
// Goes from the entry's vehicle to its manufacturer record and takes the picture from there.
bool PutManufacturerPicture(const V& m, void* out, const CarSelectVehicle* e)
{
    const ManufacturerListEntry* r = e != nullptr ? m.Manufacturer(e->vehicleId) : nullptr;
    return m.IsShown() && r != nullptr && PutPicture(m, out, r->image);
}
bool GetFocusedVehicleImage(void* o, void* out, uint32_t)
{
    const V& m = Model(o);
    // Looked up before IsShown is tested, which works because Record checks the manager itself and
    // answers null.
    const VehicleListEntry* r = m.Record(m.focusedVehicle);
    return m.IsShown() && r != nullptr && PutPicture(m, out, r->image);
}
bool GetFocusedVehicleNameImage(void* o, void* out, uint32_t)
{
    const V& m = Model(o);
    const VehicleListEntry* r = m.Record(m.focusedVehicle);
    return m.IsShown() && r != nullptr && PutPicture(m, out, r->nameImage);
}
bool GetPreviousVehicleNameImage(void* o, void* out, uint32_t i)
{
    return PutVehiclePicture(Model(o), out, Model(o).Previous(i), true);
}
bool GetNextVehicleNameImage(void* o, void* out, uint32_t i)
{
    return PutVehiclePicture(Model(o), out, Model(o).Next(i), true);
}
bool GetSelectedVehicle(void* o, void* out, uint32_t)
{
    const V& m = Model(o);
    // The order matters: IsShown is tested before manager is dereferenced.
    return m.IsShown() && PutRecord(out, m.Record(m.manager->GetSelectedVehicleId()));
}
// Finds the tier row for an index, or null when there is none.
const V::Tier* TierRow(const V& m, uint32_t i)
{
    // A tier count of 0 has to leave here, because the remainder below would divide by it.
    if (!m.IsShown() || m.tierCount == 0 || i >= m.entryCount)
        return nullptr;
    // Indices past the last tier start again from the first: with three tiers, index 4 gives row
    // 1.
    return &m.tiers[i % m.tierCount];
}
bool GetTierEntry(void* o, void* out, uint32_t i)
{
    const V::Tier* t = TierRow(Model(o), i);
    return t != nullptr && Put(out, int16_t(t->tier));
}
bool GetTierCarCount(void* o, void* out, uint32_t i)
{
    const V::Tier* t = TierRow(Model(o), i);
    return t != nullptr && Put(out, int16_t(t->carCount));
}
bool GetTierCarUnlockedCount(void* o, void* out, uint32_t i)
{
    const V::Tier* t = TierRow(Model(o), i);
    // Stored as 16 bits and widened here, because its table row is declared Int32, unlike the car
    // count above.
    return t != nullptr && Put(out, int32_t(t->unlockedCount));
}
// The entry supplies just the vehicle id; what goes out is the matching record from the vehicle
// list. GetVehicleInfo is the getter that hands out the entry itself.
bool PutVehicleRecord(const V& m, void* out, const CarSelectVehicle* e)
{
    return m.IsShown() && e != nullptr && PutRecord(out, m.Record(e->vehicleId));
}
bool PutManufacturerRecord(const V& m, void* out, const CarSelectVehicle* e)
{
    return m.IsShown() && e != nullptr && PutRecord(out, m.Manufacturer(e->vehicleId));
}
bool GetVehicle(void* o, void* out, uint32_t i)
{
    return PutVehicleRecord(Model(o), out, Model(o).EntryAt(i));
}
bool GetVehicleSelectionImage(void* o, void* out, uint32_t i)
{
    return PutVehiclePicture(Model(o), out, Model(o).EntryAt(i), false);
}
bool GetVehicleNameImage(void* o, void* out, uint32_t i)
{
    return PutVehiclePicture(Model(o), out, Model(o).EntryAt(i), true);
}
bool GetNextVehicle(void* o, void* out, uint32_t i)
{
    return PutVehicleRecord(Model(o), out, Model(o).Next(i));
}
bool GetPreviousVehicle(void* o, void* out, uint32_t i)
{
    return PutVehicleRecord(Model(o), out, Model(o).Previous(i));
}
bool GetFocusedManufacturer(void* o, void* out, uint32_t)
{
    const V& m = Model(o);
    // Manufacturer takes a vehicle id and finds the maker through the vehicle's record.
    return m.IsShown() && PutRecord(out, m.Manufacturer(m.focusedVehicle));
}
bool GetFocusedManufacturerImage(void* o, void* out, uint32_t)
{
    const V& m = Model(o);
    const ManufacturerListEntry* r = m.Manufacturer(m.focusedVehicle);
    return m.IsShown() && r != nullptr && PutPicture(m, out, r->image);
}
bool GetPreviousManufacturerImage(void* o, void* out, uint32_t i)
{
    return PutManufacturerPicture(Model(o), out, Model(o).Previous(i));
}
bool GetNextManufacturerImage(void* o, void* out, uint32_t i)
{
    return PutManufacturerPicture(Model(o), out, Model(o).Next(i));
}
bool GetManufacturer(void* o, void* out, uint32_t i)
{
    return PutManufacturerRecord(Model(o), out, Model(o).EntryAt(i));
}
bool GetManufacturerImage(void* o, void* out, uint32_t i)
{
    return PutManufacturerPicture(Model(o), out, Model(o).EntryAt(i));
}
bool GetNextManufacturer(void* o, void* out, uint32_t i)
{
    return PutManufacturerRecord(Model(o), out, Model(o).Next(i));
}
bool GetPreviousManufacturer(void* o, void* out, uint32_t i)
{
    return PutManufacturerRecord(Model(o), out, Model(o).Previous(i));
}
bool GetIsFocusedVehicleLocked(void* o, void* out, uint32_t)
{
    const V& m = Model(o);
    const CarSelectVehicle* e = m.EntryAt(m.FocusedIndex());
    // A missing entry is reported as not locked, whereas GetIsVehicleLocked gives no value in that
    // case.
    return m.IsShown() && Put(out, e != nullptr && e->IsLocked());
}
bool GetFocusedVehicleInfo(void* o, void* out, uint32_t)
{
    const V& m = Model(o);
    return m.IsShown() && PutRecord(out, m.EntryAt(m.FocusedIndex()));
}

// --- Colours. ---
bool CurrentColour(const V& m, V::Colour& out)
{
    const int32_t index = m.CurrentColourIndex();
    // Both tests are needed. CurrentColourIndex answers 0 when there is no current colour, which
    // looks like the first colour, and -1 when the colour is not found, which ColourAt would wrap
    // round to the last one.
    return m.CurrentColourId() != 0 && index >= 0 && m.ColourAt(index, out);
}
bool GetCurrentColourName(void* o, void* out, uint32_t)
{
    V::Colour c;
    // Without a current colour the value is 0, not a missing value; the other current-colour
    // getters do the same.
    return Model(o).IsShown() && Put(out, CurrentColour(Model(o), c) ? c.name : 0u);
}
bool GetColourCount(void* o, void* out, uint32_t)
{
    return Model(o).IsShown() && Model(o).Car() >= 0 && Put(out, int32_t(Model(o).ColourCount()));
}
bool GetCurrentColourIndex(void* o, void* out, uint32_t)
{
    return Model(o).IsShown() && Model(o).Car() >= 0 && Put(out, Model(o).CurrentColourIndex());
}
bool GetCurrentColourID(void* o, void* out, uint32_t)
{
    V::Colour c;
    return Model(o).IsShown() && Put(out, CurrentColour(Model(o), c) ? c.id : 0u);
}
bool GetCurrentColour(void* o, void* out, uint32_t)
{
    V::Colour c;
    return Model(o).IsShown() && Put(out, CurrentColour(Model(o), c) ? Pack(c.base) : 0u);
}
bool GetCurrentPearlescentColour(void* o, void* out, uint32_t)
{
    V::Colour c;
    return Model(o).IsShown() && Put(out, CurrentColour(Model(o), c) ? Pack(c.pearlescent) : 0u);
}
// Colour by position in the car's list. ColourAt wraps the index, so with five colours index 7
// gives colour 2.
bool Absolute(const V& m, uint32_t i, V::Colour& c)
{
    return m.IsShown() && m.ColourCount() > 0 && m.ColourAt(int64_t(i), c);
}
bool GetColour(void* o, void* out, uint32_t i)
{
    V::Colour c;
    return Absolute(Model(o), i, c) && Put(out, Pack(c.base));
}
bool GetPearlescentColour(void* o, void* out, uint32_t i)
{
    V::Colour c;
    return Absolute(Model(o), i, c) && Put(out, Pack(c.pearlescent));
}
bool GetColourID(void* o, void* out, uint32_t i)
{
    V::Colour c;
    return Absolute(Model(o), i, c) && Put(out, c.id);
}
const void* ColourPicture(const V& m, uint32_t i)
{
    const uint32_t count = m.ColourCount();
    if (count == 0 || m.links.colourPicture == nullptr)
        return nullptr;
    // Wrapped like the colours in ColourAt, so a picture and its colour stay together for the same
    // index.
    return m.links.colourPicture(m.links.context, i % count);
}
bool GetColourTexture(void* o, void* out, uint32_t i)
{
    const void* picture = ColourPicture(Model(o), i);
    return picture != nullptr && Put(out, picture);
}
bool GetColourHasTexture(void* o, void* out, uint32_t i)
{
    // Answers in every case: no colours or no picture link gives false, not a missing value.
    return Put(out, ColourPicture(Model(o), i) != nullptr);
}
// Relative colours: 0 outside the car's colours.
bool Relative(const V& m, uint32_t i, bool next, V::Colour& c)
{
    if (!m.IsShown() || m.ColourCount() == 0)
        return false;
    // Index 0 is the direct neighbour. With current colour 2, next 0 is colour 3 and previous 0 is
    // colour 1. The sum is done in signed 64 bits so that stepping back can go below zero.
    const int64_t at = int64_t(m.CurrentColourIndex()) + (next ? int64_t(i) + 1 : -(int64_t(i) + 1));
    c = V::Colour();
    // Tested here because ColourAt would wrap instead: previous 2 from colour 1 is -2, which has
    // to stay empty. The cleared colour is then what the callers get.
    if (at >= 0 && at < int64_t(m.ColourCount()))
        m.ColourAt(at, c);
    return true;
}
bool GetNextColour(void* o, void* out, uint32_t i)
{
    V::Colour c;
    // An id of 0 stands for no colour and gives a plain 0. Packing the empty colour would still
    // set the top byte.
    return Relative(Model(o), i, true, c) && Put(out, c.id != 0 ? Pack(c.base) : 0u);
}
bool GetNextPearlescentColour(void* o, void* out, uint32_t i)
{
    V::Colour c;
    return Relative(Model(o), i, true, c) && Put(out, c.id != 0 ? Pack(c.pearlescent) : 0u);
}
bool GetNextColourID(void* o, void* out, uint32_t i)
{
    V::Colour c;
    return Relative(Model(o), i, true, c) && Put(out, c.id);
}
bool GetPreviousColour(void* o, void* out, uint32_t i)
{
    V::Colour c;
    return Relative(Model(o), i, false, c) && Put(out, c.id != 0 ? Pack(c.base) : 0u);
}
bool GetPreviousPearlescentColour(void* o, void* out, uint32_t i)
{
    V::Colour c;
    return Relative(Model(o), i, false, c) && Put(out, c.id != 0 ? Pack(c.pearlescent) : 0u);
}
bool GetPreviousColourID(void* o, void* out, uint32_t i)
{
    V::Colour c;
    return Relative(Model(o), i, false, c) && Put(out, c.id);
}

// --- Entry flags. ---
bool GetIsVehicleLocked(void* o, void* out, uint32_t i)
{
    const CarSelectVehicle* e = Model(o).EntryAt(i);
    return Model(o).IsShown() && e != nullptr && Put(out, e->IsLocked());
}
bool GetBountyToUnlockVehicle(void* o, void* out, uint32_t i)
{
    const CarSelectVehicle* e = Model(o).EntryAt(i);
    return Model(o).IsShown() && e != nullptr && Put(out, e->unlockBounty);
}
bool GetIsVehicleGiftCar(void* o, void* out, uint32_t i)
{
    const CarSelectVehicle* e = Model(o).EntryAt(i);
    return Model(o).IsShown() && e != nullptr && Put(out, e->giftCar != 0);
}
bool GetIsVehicleNew(void* o, void* out, uint32_t i)
{
    const CarSelectVehicle* e = Model(o).EntryAt(i);
    return Model(o).IsShown() && e != nullptr && Put(out, e->isNew != 0);
}
bool GetVehicleInfo(void* o, void* out, uint32_t i)
{
    // Hands out a pointer to the entry, with its lock, bounty and gift fields, rather than the
    // vehicle list record.
    return Model(o).IsShown() && PutRecord(out, Model(o).EntryAt(i));
}

// --- The showroom. ---
bool GetSpawnPosition(void* o, void* out, uint32_t)
{
    return Model(o).IsShown() && Put(out, Model(o).manager->GetSpawnTransform());
}
// Asks the link for one of the showroom's other transforms; which is 0 for the camera and 1 for
// the idle position. Without the link, or when it declines, there is no value.
bool Companion(const V& m, void* out, uint32_t which)
{
    KoMathVPU::Matrix44 t = {};
    return m.IsShown() && m.links.companionTransform != nullptr &&
           m.links.companionTransform(m.links.context, which, t) && Put(out, t);
}
bool GetCameraPosition(void* o, void* out, uint32_t)
{
    return Companion(Model(o), out, 0);
}
bool GetIdlePosition(void* o, void* out, uint32_t)
{
    return Companion(Model(o), out, 1);
}
bool GetIsLoading(void* o, void* out, uint32_t)
{
    const CarSelectManager* c = Model(o).manager;
    // Loading is over once the camera state is 4 and the loading state is 8, both at the same
    // time. Without a manager the answer is true. IsShown is not consulted, so the UI gets an
    // answer in any state.
    return Put(out, c == nullptr || c->GetCameraState() != 4 || c->GetLoadingState() != 8);
}
bool GetIsCopCarSelect(void* o, void* out, uint32_t)
{
    return Put(out, Model(o).manager != nullptr && Model(o).manager->IsCopSide());
}
bool GetEventId(void* o, void* out, uint32_t)
{
    const V& m = Model(o);
    const uint32_t id = m.links.eventId != nullptr ? m.links.eventId(m.links.context) : 0;
    // An id of 0 means there is no event, and so no value.
    return id != 0 && Put(out, id);
}
bool GetSpeedwallType(void* o, void* out, uint32_t)
{
    const V& m = Model(o);
    const char* text = m.links.speedwallType != nullptr ? m.links.speedwallType(m.links.context) : nullptr;
    // The pointer goes out, not the characters, so the text has to stay valid after the link has
    // returned it.
    return text != nullptr && Put(out, text);
}

// Short names that keep the table rows readable. A row's type has to agree with the type its
// getter passes to Put.
constexpr EBindingValueType I16 = EBindingValueType::Int16;
constexpr EBindingValueType I32 = EBindingValueType::Int32;
constexpr EBindingValueType Obj = EBindingValueType::ObjectReference;
constexpr EBindingValueType Tex = EBindingValueType::Texture;
constexpr EBindingValueType Bool = EBindingValueType::Bool;
constexpr EBindingValueType Sid = EBindingValueType::StringId;
constexpr EBindingValueType Col = EBindingValueType::Colour;
constexpr EBindingValueType Mat = EBindingValueType::Matrix44;
constexpr EBindingValueType Text = EBindingValueType::TextPointer;
// Type names for the object rows, telling the binding system what kind of record the pointer leads
// to.
constexpr const char* kVehicleType = "VehicleListEntry";
constexpr const char* kMakerType = "ManufacturerListEntry";
constexpr const char* kInfoType = "CarSelectVehicle";

// One row for each property the UI can bind. The first text is the public name, which can differ
// from the function: IsLoading is served by GetIsLoading. The second is filled in for object rows
// alone. The number after the getter is 1 where the getter ignores its index and 10, 32 or 256
// where it uses one. A new property needs both a getter above and a row here.
const ViewModelPropertyRow kCarSelectRows[] = {
    {"GetVehicleCount", nullptr, 0, GetVehicleCount, 1, I32, 1, "Gets the number of available vehicles"},
    {"GetAvailableVehicleCount", nullptr, 0, GetAvailableVehicleCount, 1, I32, 1, "Gets the number of available vehicles"},
    {"GetTierCount", nullptr, 0, GetTierCount, 1, I32, 1, "Gets the number of available tiers"},
    {"GetCurrentVehicleIndex", nullptr, 0, GetCurrentVehicleIndex, 1, I32, 1, "Gets the index of the current car"},
    {"GetFocusedTier", nullptr, 0, GetFocusedTier, 1, I16, 1, "GetFocusedTier"},
    {"GetFocusedVehicle", kVehicleType, 0, GetFocusedVehicle, 1, Obj, 1, "GetFocusedVehicle"},
    {"GetFocusedVehicleVoiceover", nullptr, 0, GetFocusedVehicleVoiceover, 1, I32, 1, "The ID for the audio description of the car"},
    {"GetFocusedVehicleImage", nullptr, 0, GetFocusedVehicleImage, 1, Tex, 1, "GetFocusedVehicleImage"},
    {"GetFocusedVehicleNameImage", nullptr, 0, GetFocusedVehicleNameImage, 1, Tex, 1, "GetFocusedVehicleNameImage"},
    {"GetPreviousVehicleNameImage", nullptr, 0, GetPreviousVehicleNameImage, 256, Tex, 2, "GetPreviousVehicleNameImage"},
    {"GetNextVehicleNameImage", nullptr, 0, GetNextVehicleNameImage, 256, Tex, 2, "GetNextVehicleNameImage"},
    {"GetSelectedVehicle", kVehicleType, 0, GetSelectedVehicle, 1, Obj, 1, "GetSelectedVehicle"},
    {"GetTierEntry", nullptr, 0, GetTierEntry, 10, I16, 2, "GetTierEntry"},
    {"GetTierCarCount", nullptr, 0, GetTierCarCount, 10, I16, 2, "GetTierCarCount"},
    {"GetTierCarUnlockedCount", nullptr, 0, GetTierCarUnlockedCount, 10, I32, 2, "GetTierCarUnlockedCount"},
    {"GetVehicle", kVehicleType, 0, GetVehicle, 256, Obj, 2, "GetVehicleEntry"},
    {"GetVehicleSelectionImage", nullptr, 0, GetVehicleSelectionImage, 256, Tex, 2, "GetVehicleSelectionImage"},
    {"GetVehicleNameImage", nullptr, 0, GetVehicleNameImage, 256, Tex, 2, "GetVehicleNameImage"},
    {"GetNextVehicle", kVehicleType, 0, GetNextVehicle, 256, Obj, 2, "GetNextVehicleEntry"},
    {"GetPreviousVehicle", kVehicleType, 0, GetPreviousVehicle, 256, Obj, 2, "GetPreviousVehicleEntry"},
    {"GetFocusedManufacturer", kMakerType, 0, GetFocusedManufacturer, 1, Obj, 1, "GetFocusedManufacturer"},
    {"GetFocusedManufacturerImage", nullptr, 0, GetFocusedManufacturerImage, 1, Tex, 1, "GetFocusedManufacturerImage"},
    {"GetPreviousManufacturerImage", nullptr, 0, GetPreviousManufacturerImage, 256, Tex, 2, "GetPreviousManufacturerImage"},
    {"GetNextManufacturerImage", nullptr, 0, GetNextManufacturerImage, 256, Tex, 2, "GetNextManufacturerImage"},
    {"GetManufacturer", kMakerType, 0, GetManufacturer, 256, Obj, 2, "GetManufacturer"},
    {"GetManufacturerImage", nullptr, 0, GetManufacturerImage, 256, Tex, 2, "GetManufacturerImage"},
    {"GetNextManufacturer", kMakerType, 0, GetNextManufacturer, 256, Obj, 2, "GetNextManufacturer"},
    {"GetPreviousManufacturer", kMakerType, 0, GetPreviousManufacturer, 256, Obj, 2, "GetPreviousManufacturer"},
    {"IsFocusedVehicleLocked", nullptr, 0, GetIsFocusedVehicleLocked, 1, Bool, 1, "IsFocusedVehicleLocked"},
    {"GetFocusedVehicleInfo", kInfoType, 0, GetFocusedVehicleInfo, 1, Obj, 1, "GetFocusedVehicleInfo"},
    {"GetCurrentColourName", nullptr, 0, GetCurrentColourName, 1, Sid, 1, "Gets the name of the colour of the current car"},
    {"GetColourCount", nullptr, 0, GetColourCount, 1, I32, 1, "Gets the number of available colours"},
    {"GetCurrentColourIndex", nullptr, 0, GetCurrentColourIndex, 1, I32, 1, "Gets the index of the current car colour"},
    {"GetCurrentColourID", nullptr, 0, GetCurrentColourID, 1, Sid, 1, "Gets the ID of the colour of the current car"},
    {"GetCurrentColour", nullptr, 0, GetCurrentColour, 1, Col, 1, "Gets the colour of the current car"},
    {"GetCurrentPearlescentColour", nullptr, 0, GetCurrentPearlescentColour, 1, Col, 1, "Gets the pearlescent colour of the current car"},
    {"GetColour", nullptr, 0, GetColour, 32, Col, 2, "Available colour at index"},
    {"GetPearlescentColour", nullptr, 0, GetPearlescentColour, 32, Col, 2, "Available pearlescent colour at index"},
    {"GetColourID", nullptr, 0, GetColourID, 32, Sid, 2, "Get colour available at given index"},
    {"GetColourTexture", nullptr, 0, GetColourTexture, 32, Tex, 2, "Available colour texture at index"},
    {"ColourHasTexture", nullptr, 0, GetColourHasTexture, 32, Bool, 2, "Available colour at index has texture"},
    {"GetNextColour", nullptr, 0, GetNextColour, 32, Col, 2, "Get Next Colour available"},
    {"GetNextPearlescentColour", nullptr, 0, GetNextPearlescentColour, 32, Col, 2, "GetNextPearlescentColour"},
    {"GetNextColourID", nullptr, 0, GetNextColourID, 32, Sid, 2, "GetNextColourID"},
    {"GetPreviousColour", nullptr, 0, GetPreviousColour, 32, Col, 2, "Get Previous Colour available"},
    {"GetPreviousPearlescentColour", nullptr, 0, GetPreviousPearlescentColour, 32, Col, 2, "GetPreviousPearlescentColour"},
    {"GetPreviousColourID", nullptr, 0, GetPreviousColourID, 32, Sid, 2, "GetPreviousColourID"},
    {"IsVehicleLocked", nullptr, 0, GetIsVehicleLocked, 256, Bool, 2, "Is the vehicle at the given index locked?"},
    {"BountyToUnlockVehicle", nullptr, 0, GetBountyToUnlockVehicle, 256, I32, 2, "How much bounty is required to unlock the car at the given index?"},
    {"IsVehicleGiftCar", nullptr, 0, GetIsVehicleGiftCar, 256, Bool, 2, "Is the vehicle at the given index a gift car?"},
    {"IsVehicleNew", nullptr, 0, GetIsVehicleNew, 256, Bool, 2, "Has the player not yet used the car at the given index?"},
    {"GetVehicleInfo", kInfoType, 0, GetVehicleInfo, 256, Obj, 2, "GetVehicleInfo"},
    {"GetSpawnPosition", nullptr, 0, GetSpawnPosition, 1, Mat, 1, "GetSpawnPosition"},
    {"GetCameraPosition", nullptr, 0, GetCameraPosition, 1, Mat, 1, "GetCameraPosition"},
    {"GetIdlePosition", nullptr, 0, GetIdlePosition, 1, Mat, 1, "GetIdlePosition"},
    {"IsLoading", nullptr, 0, GetIsLoading, 1, Bool, 1, "IsLoading"},
    {"IsCopCarSelect", nullptr, 0, GetIsCopCarSelect, 1, Bool, 1, "IsCopCarSelect"},
    {"EventId", nullptr, 0, GetEventId, 1, Sid, 1, "Gets the event id the car select is for"},
    {"SpeedwallType", nullptr, 0, GetSpeedwallType, 1, Text, 1, "Gets the speedwall type for the event this car select is for"},
};

// Wraps the static member in a plain function that fits the registrar list below.
void RegisterCarSelectVehicle(DovBinding::BindingManager& manager)
{
    CarSelectVehicle::RegisterBindingType(manager);
}
const ElementTypeRegistrar kCarSelectElementTypes[] = {RegisterCarSelectVehicle};
// The row count follows the array by itself, but the 1 after the element types is written by hand
// and has to grow with that list.
const ViewModelTypeTable kCarSelectTable = {"CarSelectViewModel", sizeof(CarSelectViewModel), "CarSelect ViewModel",
                                   kCarSelectElementTypes, 1, kCarSelectRows, uint32_t(std::size(kCarSelectRows)), "CarSelect",
                                   "CarSelect ViewModel"};
} // namespace CarSelectBinding

// Fills the whole ring with pseudo-random floats from 1.0 up to but not including 2.0. It makes
// kRingSize steps, so the position ends where it began.
void CarSelectViewModel::FillRing()
{
    for (uint32_t i = 0; i < kRingSize; ++i)
    {
        // Taken before the state advances, whereas NextRandom advances first.
        const uint32_t high = uint32_t(randomState >> 32);
        randomState = randomState * kRandomMultiplier + 1;
        // The upper 23 bits become the fraction of a float whose exponent bits are those of 1.0.
        // For example, high = 0x80000000 gives 0x3FC00000, which is 1.5.
        const uint32_t bits = (high >> 9) | 0x3F800000u;
        // Copied as bytes, because the bits are already the finished float and a conversion would
        // change them.
        std::memcpy(&ring[ringPosition], &bits, sizeof bits);
        ringPosition = uint8_t((ringPosition + 1) % kRingSize);
    }
}

// Puts the model into its starting state. Nothing is focused and the entries are empty until
// SetFocusedTier is called.
void CarSelectViewModel::Construct(CarSelectManager* owner, const Links& withLinks)
{
    manager = owner;
    links = withLinks;
    focusedTier = 0;
    focusedVehicle = 0;
    currentColour = 0;
    entryCount = 0;
    tierCount = 0;
    ringPosition = 0;
    // The fixed seed fills the ring first, so it holds usable values even without a clock link;
    // every draw then repeats the same series.
    randomState = kRandomSeed;
    FillRing();
    if (links.systemTime != nullptr)
    {
        // With a clock the state starts from the time, and the second fill replaces every value of
        // the first. The links must already be stored at this point.
        randomState = links.systemTime(links.context);
        FillRing();
    }
}

bool CarSelectViewModel::RegisterBindingType(DovBinding::BindingManager& manager, CarSelectViewModel* object)
{
    return RegisterViewModelType(manager, CarSelectBinding::kCarSelectTable, object);
}

// Steps the generator and returns the upper half of its 64-bit state, since the low bits of such a
// generator repeat after short periods. The multiplication is meant to wrap.
uint32_t CarSelectViewModel::NextRandom()
{
    randomState = randomState * kRandomMultiplier + 1;
    return uint32_t(randomState >> 32);
}

// Position of the focused vehicle in the focused tier's entries, or -1 when it is not there. Ids
// are compared, so the focus survives a refill of the list in another order.
int32_t CarSelectViewModel::FocusedIndex() const
{
    for (uint32_t i = 0; i < entryCount; ++i)
        if (entries[i].vehicleId == focusedVehicle)
            return int32_t(i);
    return -1;
}

const CarSelectVehicle* CarSelectViewModel::Next(uint32_t i) const
{
    const int32_t p = FocusedIndex();
    // Index 0 is the entry right after the focus: focus 3 with index 1 asks for entry 5. Without a
    // focus it counts from entry 0. What a position past the end gives is up to EntryAt.
    return EntryAt(int64_t(p < 0 ? 0 : p) + int64_t(i) + 1);
}

const CarSelectVehicle* CarSelectViewModel::Previous(uint32_t i) const
{
    const int32_t p = FocusedIndex();
    // The mirror of Next. From entry 0, index 0 asks for position -1, so EntryAt receives a signed
    // number.
    return EntryAt(int64_t(p < 0 ? 0 : p) - (int64_t(i) + 1));
}

// Finds the vehicle's record in the list the manager's link provides. A vehicle id of 0, a missing
// manager, link or list, and an unknown id all end in null, so callers need just one test.
const VehicleListEntry* CarSelectViewModel::Record(uint32_t vehicle) const
{
    if (vehicle == 0 || manager == nullptr || manager->links.vehicleList == nullptr)
        return nullptr;
    const VehicleListSet* set = manager->links.vehicleList(manager->links.context);
    return set != nullptr ? set->FindVehicle(vehicle) : nullptr;
}

const ManufacturerListEntry* CarSelectViewModel::Manufacturer(uint32_t vehicle) const
{
    const VehicleListEntry* v = Record(vehicle);
    if (v == nullptr)
        return nullptr;
    // Needs no checks of its own: a record was found, so the manager, the link and the list were
    // there a moment ago.
    return manager->links.vehicleList(manager->links.context)->Manufacturers().FindEntry(v->manufacturer);
}

const void* CarSelectViewModel::Picture(uint32_t number) const
{
    // Asks the manager whether it has this picture before going to the link, so the link is called
    // just for pictures the manager knows.
    if (number == 0 || links.tierPicture == nullptr || manager == nullptr || !manager->HasTierPicture(number))
        return nullptr;
    return links.tierPicture(links.context, number);
}

uint32_t CarSelectViewModel::ColourCount() const
{
    const int32_t car = Car();
    // The car number is tested first; a negative one ends the call before manager is used.
    if (car < 0 || manager->showroom.carColourCount == nullptr)
        return 0;
    return manager->showroom.carColourCount(manager->showroom.context, car);
}

// Reads colour n of the current car, counting round in a circle in both directions. Callers that
// must not wrap, such as Relative, check the range first.
bool CarSelectViewModel::ColourAt(int64_t n, Colour& out) const
{
    // Held as a signed 64-bit number so that the remainder below keeps the sign of n.
    const int64_t count = ColourCount();
    if (count == 0 || links.colour == nullptr)
        return false;
    n %= count;
    // The C++ remainder of a negative number is negative or zero: with five colours, -1 stays -1
    // and becomes 4 here.
    if (n < 0)
        n += count;
    return links.colour(links.context, Car(), uint32_t(n), out);
}

// Asks the showroom which colour the car wears; 0 stands for none.
uint32_t CarSelectViewModel::CurrentColourId() const
{
    const int32_t car = Car();
    if (car < 0 || manager->showroom.carCurrentColour == nullptr)
        return 0;
    return manager->showroom.carCurrentColour(manager->showroom.context, car);
}

// Turns the current colour id into a position by trying the car's colours in order. There are two
// special answers: 0 when no colour is set, the same as for the first colour, and -1 when the id
// is not in the list. CurrentColour checks the id as well to tell the first case apart.
int32_t CarSelectViewModel::CurrentColourIndex() const
{
    const uint32_t current = CurrentColourId();
    if (current == 0)
        return 0;
    const uint32_t count = ColourCount();
    for (uint32_t n = 0; n < count; ++n)
    {
        Colour c;
        // A colour the link cannot deliver is passed over, and the search goes on.
        if (links.colour != nullptr && links.colour(links.context, Car(), n, c) && c.id == current)
            return int32_t(n);
    }
    return -1;
}

// Counts cars and unlocked cars for each tier over the manager's whole list, whichever tier is
// focused. For tiers 3, 1, 3 with the second car locked, the rows are tier 3 with 2 of 2 and tier
// 1 with 0 of 1.
void CarSelectViewModel::Refresh()
{
    tierCount = 0;
    if (manager == nullptr)
        return;
    for (uint32_t i = 0; i < manager->GetEntryCount(); ++i)
    {
        const CarSelectVehicle& e = *manager->GetEntry(i);
        const VehicleListEntry* r = Record(e.vehicleId);
        // A vehicle without a record has no known tier and is left out of the counts.
        if (r == nullptr)
            continue;
        // Every tier of the manager's list in the order it first appears.
        uint32_t t = 0;
        // Ends either at the tier's row or at tierCount when the tier is new. The record's tier is
        // cut to 16 bits, the width a row stores.
        while (t < tierCount && tiers[t].tier != uint16_t(r->tier))
            ++t;
        // A new tier gets a row as long as there is space. After this step t points at a valid row
        // unless the table was full.
        if (t == tierCount && tierCount < kMaxTiers)
            tiers[tierCount++] = Tier{uint16_t(r->tier), 0, 0};
        // False just when the table is full and the tier is new; such cars are not counted.
        if (t < tierCount)
        {
            ++tiers[t].carCount;
            tiers[t].unlockedCount = int16_t(tiers[t].unlockedCount + (e.locked == 0 ? 1 : 0));
        }
    }
}

// Makes a tier current: recounts the tiers, copies its vehicles and repairs the focus.
void CarSelectViewModel::SetFocusedTier(uint32_t tier)
{
    focusedTier = uint16_t(tier);
    // Cleared before the manager is tested, so without a manager the list is empty rather than
    // left over from the former tier.
    entryCount = 0;
    Refresh();
    if (manager == nullptr)
        return;
    for (uint32_t i = 0; i < manager->GetEntryCount(); ++i)
    {
        const CarSelectVehicle& e = *manager->GetEntry(i);
        const VehicleListEntry* r = Record(e.vehicleId);
        // Entries are copied by value, so later changes in the manager's list appear here after
        // the next call. Vehicles beyond kMaxEntries are dropped.
        if (r != nullptr && uint16_t(r->tier) == focusedTier && entryCount < kMaxEntries)
            entries[entryCount++] = e;
    }
    // A focus that is also in the new tier is kept. Otherwise the first entry takes over and is
    // selected in the manager too, so both agree. An empty tier leaves the focus id unchanged.
    if (FocusedIndex() < 0 && entryCount > 0)
    {
        focusedVehicle = entries[0].vehicleId;
        manager->SetSelectedVehicle(focusedVehicle);
    }
}

// Moves the focus without selecting: the manager's selected vehicle stays as it was, and its shown
// vehicle changes if asked. The id is not checked against the entries, so FocusedIndex may be -1
// afterwards.
void CarSelectViewModel::SetFocusedVehicleId(uint32_t vehicle, bool alsoShown)
{
    focusedVehicle = vehicle;
    if (alsoShown && manager != nullptr)
        manager->SetShownVehicle(vehicle);
    // The remembered colour belonged to the former vehicle.
    currentColour = 0;
}

// Focuses the vehicle and selects it in the manager as well. The model's own state changes even
// without a manager.
void CarSelectViewModel::SetSelectedVehicleId(uint32_t vehicle)
{
    focusedVehicle = vehicle;
    currentColour = 0;
    if (manager != nullptr)
        manager->SetSelectedVehicle(vehicle);
}

void CarSelectViewModel::SetFeedbackSequenceActive(bool active)
{
    if (IsShown())
        manager->SetShowing(active);
}

// Picks one of the available sequences at random and hands it to the manager; false when nothing
// was changed.
bool CarSelectViewModel::SetCarSelectSequence(bool car)
{
    // IsShown comes first because manager is dereferenced further down.
    if (!IsShown() || links.sequences == nullptr)
        return false;
    Sequence list[kMaxSequences];
    // The link fills the local list and reports a count; the side, cop or not, decides along with
    // car what it may offer.
    uint32_t count = links.sequences(links.context, car, manager->IsCopSide(), list, kMaxSequences);
    // The link may report more than the list holds, and drawing from the full number would read
    // past its end.
    if (count > kMaxSequences)
        count = kMaxSequences;
    // An empty list has nothing to draw from: the presentation stays as it was.
    if (count == 0)
        return false;
    // The remainder keeps the draw inside the list: a random 7 with three sequences picks index 1.
    const Sequence& chosen = list[NextRandom() % count];
    // Hours are turned into seconds: 14.5 becomes 52200.
    manager->SetPresentation(chosen.id, chosen.hours * 3600.0f);
    return true;
}
} // namespace DovViewModels
