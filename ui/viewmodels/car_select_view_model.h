#pragma once
// The car-select screen's view model ("CarSelect"): the car-select manager's list filtered to the
// focused tier, the focused car and colour with their neighbours, the tier strip, the showroom's
// transforms, and a small random ring for the showroom presentation. Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "ui/viewmodels/managers/car_select_manager.h"

struct ManufacturerListEntry;
namespace DovBinding
{
class BindingManager;
}

namespace DovViewModels
{
class CarSelectViewModel
{
public:
    static constexpr uint32_t kMaxEntries = CarSelectManager::kMaxEntries;
    static constexpr uint32_t kMaxTiers = 10;
    static constexpr uint32_t kRingSize = 8;
    static constexpr uint64_t kRandomSeed = 0x31613979FB637EC0ull;
    static constexpr uint64_t kRandomMultiplier = 0x5851F42D4C957F2Dull;
    static constexpr uint32_t kMaxSequences = 32;

    struct Tier
    {
        uint16_t tier = 0;
        uint16_t carCount = 0;
        int16_t unlockedCount = 0;
    };

    // One colour of the showroom car.
    struct Colour
    {
        uint32_t id = 0;
        uint32_t name = 0;
        KoMathVPU::Vector4 base = {};
        KoMathVPU::Vector4 pearlescent = {};
    };

    // A presentation sequence of the car-select data: its id and its "Time" field in hours.
    struct Sequence
    {
        uint32_t id = 0;
        float hours = 0.0f;
    };

    // What the view model reads beside the manager; each may be null (no value).
    struct Links
    {
        void* context = nullptr;
        bool (*colour)(void* context, int32_t car, uint32_t n, Colour& out) = nullptr;
        // The loaded picture of colour n, null when it has none.
        const void* (*colourPicture)(void* context, uint32_t n) = nullptr;
        // The loaded tier picture of a picture number, null when none.
        const void* (*tierPicture)(void* context, uint32_t number) = nullptr;
        uint32_t (*voiceover)(void* context, int32_t car) = nullptr;
        // The camera and idle transforms beside the spawn.
        bool (*companionTransform)(void* context, uint32_t which, KoMathVPU::Matrix44& out) = nullptr;
        // The idle (false) or car (true) sequence list of a side, into out; the count written.
        uint32_t (*sequences)(void* context, bool car, bool cop, Sequence* out, uint32_t max) = nullptr;
        uint32_t (*eventId)(void* context) = nullptr;
        const char* (*speedwallType)(void* context) = nullptr;
        // The system time that reseeds the random ring (the DateTime count).
        uint64_t (*systemTime)(void* context) = nullptr;
    };

    // Seeds the ring; the reseed reads links.systemTime, so set the links first.
    void Construct(CarSelectManager* manager, const Links& links);
    static bool RegisterBindingType(DovBinding::BindingManager& manager, CarSelectViewModel* object);

    // The tier strip counted again from the manager's list (each tier's cars and its unlocked
    // ones); the entries stay as the last focused tier left them.
    void Refresh();

    // --- The UI actions. ---
    void SetFocusedTier(uint32_t tier);
    void SetFocusedVehicleId(uint32_t vehicle, bool alsoShown);
    void SetSelectedVehicleId(uint32_t vehicle);
    void SetFocusedColourId(uint32_t colour) { currentColour = colour; }
    void SetFeedbackSequenceActive(bool active);
    // False when the list is empty or the screen is not shown: no presentation then.
    bool SetCarSelectSequence(bool car);

    // The next raw draw of the generator (the high word of the new state).
    uint32_t NextRandom();
    float RingValue(uint32_t i) const { return ring[i % kRingSize]; }

    // --- What the getters answer. ---
    bool IsShown() const { return manager != nullptr && manager->GetMode() == CarSelectManager::kModeShown; }
    // Index of the focused vehicle, -1 when it is not listed.
    int32_t FocusedIndex() const;
    const CarSelectVehicle* EntryAt(int64_t i) const
    {
        return i >= 0 && i < int64_t(entryCount) ? &entries[i] : nullptr;
    }
    // p + i + 1 and p - (i + 1), counted from 0 when the focus is not listed.
    const CarSelectVehicle* Next(uint32_t i) const;
    const CarSelectVehicle* Previous(uint32_t i) const;
    const VehicleListEntry* Record(uint32_t vehicle) const;
    const ManufacturerListEntry* Manufacturer(uint32_t vehicle) const;
    const void* Picture(uint32_t number) const;
    int32_t Car() const { return manager != nullptr ? manager->GetShowroomCar() : -1; }
    uint32_t ColourCount() const;
    bool ColourAt(int64_t n, Colour& out) const;
    // The index of the current colour among the car's colours: 0 with none, -1 when not found.
    int32_t CurrentColourIndex() const;
    uint32_t CurrentColourId() const;

    Links links;
    CarSelectManager* manager = nullptr;
    uint16_t focusedTier = 0;
    uint32_t focusedVehicle = 0;
    uint32_t currentColour = 0;
    CarSelectVehicle entries[kMaxEntries];
    uint32_t entryCount = 0;
    Tier tiers[kMaxTiers];
    uint32_t tierCount = 0;
    float ring[kRingSize] = {};
    uint64_t randomState = 0;
    uint8_t ringPosition = 0;

private:
    void FillRing();
};
} // namespace DovViewModels
