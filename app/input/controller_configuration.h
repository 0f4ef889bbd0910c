#pragma once
#include <cstddef>
#include <cstdint>

#include "core/text/fixed_wide_string.h"
#include "core/text/guid.h"

// One device element driving one game action. Saved with the configuration.
struct ControllerBinding
{
    uint16_t action;
    uint8_t deviceId; // id of a device entry of the same configuration
    uint8_t flag;     // 1 for every binding made here
    uint16_t element; // element index on the device
    float minimum;    // element value that counts as 0
    float maximum;    // element value that counts as 1
    float reciprocalRange;
};
static_assert(sizeof(ControllerBinding) == 20);
static_assert(offsetof(ControllerBinding, element) == 4);
static_assert(offsetof(ControllerBinding, minimum) == 8);
static_assert(offsetof(ControllerBinding, reciprocalRange) == 16);

// A device the bindings name: with a null instance it stands for any device of the product.
struct ControllerDeviceEntry
{
    uint32_t id;
    uint32_t kind; // InputDeviceKind
    DeviceGuid product;
    DeviceGuid instance;
};
static_assert(sizeof(ControllerDeviceEntry) == 40);
static_assert(offsetof(ControllerDeviceEntry, product) == 8);
static_assert(offsetof(ControllerDeviceEntry, instance) == 24);

// 1 / (maximum - minimum), or 1 when the two are (nearly) equal.
float BindingReciprocalRange(float minimum, float maximum);

// Which device elements drive which game actions.
class ControllerConfiguration
{
public:
    static constexpr uint32_t kNameCapacity = 100;
    static constexpr uint32_t kMaxBindings = 324;
    static constexpr uint32_t kMaxDevices = 4;
    // Binding device ids are one byte wide.
    static constexpr uint32_t kMaxDeviceId = 255;

    ControllerConfiguration() = default;
    ControllerConfiguration(const ControllerConfiguration& other) { CopyFrom(other); }
    ControllerConfiguration& operator=(const ControllerConfiguration& other)
    {
        CopyFrom(other);
        return *this;
    }

    // Sets the name and empties bindings and devices; the next device id starts at 0.
    void Initialise(const char16_t* name);
    // Empties bindings and devices and restarts the device ids; the name stays.
    void Clear();
    void CopyFrom(const ControllerConfiguration& other);
    // Takes ready arrays (read from a file) as they are. False, with nothing changed, when a
    // count is beyond the capacity.
    bool CopyFrom(const char16_t* name, const ControllerBinding* bindings, uint32_t bindingCount,
                  const ControllerDeviceEntry* devices, uint32_t deviceCount);

    // Finds (or adds) the device entry and appends the binding. Null when the bindings are full
    // or the entry would be a fifth one.
    ControllerBinding* AddBinding(uint32_t action, const DeviceGuid& product, const DeviceGuid& instance,
                                  uint32_t deviceKind, uint32_t element, float minimum, float maximum);
    uint32_t CountBindings(uint32_t action) const;
    // The n-th binding (from 0) of the action on that device id; null when there are fewer.
    ControllerBinding* FindBinding(uint32_t action, uint32_t deviceId, uint32_t n);
    const ControllerBinding* FindBinding(uint32_t action, uint32_t deviceId, uint32_t n) const;
    // The n-th binding (from 0) whose control kind (its action word) is kind, whatever its
    // device; null when there are fewer. At most the 324 held bindings are looked at.
    const ControllerBinding* FindBinding(uint32_t kind, uint32_t n) const;
    ControllerBinding* FindBinding(uint32_t kind, uint32_t n)
    {
        return const_cast<ControllerBinding*>(static_cast<const ControllerConfiguration*>(this)->FindBinding(kind, n));
    }
    // The first of the (at most 4) id-first device entries whose id is id, for the force-feedback
    // player; null when none.
    const ControllerDeviceEntry* FindEffect(uint32_t id) const;
    // Where a binding stands among the bindings of the same action and device before it; -1 for
    // an index out of range.
    int32_t GetBindingPosition(uint32_t index) const;

    bool RemoveBinding(uint32_t index);
    // The n-th binding (from 0) of the action.
    bool RemoveBinding(uint32_t action, uint32_t n);
    uint32_t RemoveBindingsOfDevice(uint32_t deviceId);
    uint32_t RemoveBindingsOfAction(uint32_t action);

    // Appends an entry {next id, kind, product, instance}; its id, or -1 when 4 are held.
    int32_t AddDevice(const ControllerDeviceEntry& device);
    // The id of the entry with the record's instance (when not null), else of its product (when
    // not null), else of a new entry; -1 when a new entry is needed and 4 are held.
    int32_t FindOrAddDevice(const ControllerDeviceEntry& device);
    // Gives the first entry of that product the instance; false when there is none.
    bool SetDeviceInstance(const DeviceGuid& product, const DeviceGuid& instance);
    // Makes the entry of that instance stand for any device of its product again.
    bool UnbindInstance(const DeviceGuid& instance);
    void UnbindAllInstances();
    // Removing an entry leaves its bindings (Validate then fails; Repair drops them).
    bool RemoveDevice(uint32_t index);
    bool RemoveDeviceByProduct(const DeviceGuid& product);
    bool RemoveDeviceByInstance(const DeviceGuid& instance);
    bool IsDeviceUsed(uint32_t deviceId) const;

    const ControllerDeviceEntry* FindDeviceById(uint32_t id) const;
    const ControllerDeviceEntry* FindDeviceByInstance(const DeviceGuid& instance) const;
    const ControllerDeviceEntry* FindDeviceByProduct(const DeviceGuid& product) const;

    // From the last entry backwards, removes every entry no binding uses; how many went.
    uint32_t RemoveUnusedDevices();
    // False when a binding names no entry or two entries share an id.
    bool Validate() const;
    // Removes bindings that name no entry, then later entries that repeat an earlier id.
    void Repair();
    // Takes the other configuration's bindings: with replace, a binding that has a counterpart
    // (same action, same rank, matching device entry) overwrites it; the rest are added.
    void Merge(const ControllerConfiguration& other, bool replace);

    const FixedWideString& GetName() const { return m_name; }
    uint32_t GetBindingCount() const { return m_bindingCount; }
    uint32_t GetDeviceCount() const { return m_deviceCount; }
    uint32_t GetNextDeviceId() const { return m_nextDeviceId; }
    const ControllerBinding& GetBinding(uint32_t index) const { return m_bindings[index]; }
    const ControllerDeviceEntry& GetDevice(uint32_t index) const { return m_devices[index]; }

private:
    int32_t DeviceIndexById(uint32_t id) const;
    int32_t NewDeviceId() const;
    void RemoveDeviceAt(uint32_t index);

    FixedWideStringN<kNameCapacity> m_name;
    ControllerBinding m_bindings[kMaxBindings] = {};
    ControllerDeviceEntry m_devices[kMaxDevices] = {};
    uint32_t m_bindingCount = 0;
    uint32_t m_deviceCount = 0;
    uint32_t m_nextDeviceId = 0;
};

// The configurations the peripherals keep: places 0 and 1 the players' active ones, appended
// ones from place 2.
class ControllerConfigurationSet
{
public:
    static constexpr uint32_t kPlaces = 4;
    static constexpr uint32_t kFirstAppended = 2;

    // Empties the first n places (n is cut to 4) and records n.
    void Initialise(uint32_t count);
    bool CopyInto(uint32_t place, const ControllerConfiguration& configuration);
    // Copies into place 2 + appended so far; false when the places are used up.
    bool Append(const ControllerConfiguration& configuration);
    bool Clear(uint32_t place);
    bool SetDeviceInstance(uint32_t place, const DeviceGuid& product, const DeviceGuid& instance);
    bool UnbindAllInstances(uint32_t place);

    // Null for a place beyond the four.
    ControllerConfiguration* Get(uint32_t place)
    {
        return place < kPlaces ? &m_configurations[place] : nullptr;
    }
    const ControllerConfiguration* Get(uint32_t place) const
    {
        return place < kPlaces ? &m_configurations[place] : nullptr;
    }
    uint32_t GetCount() const { return m_count; }
    uint32_t GetAppendedCount() const { return m_appended; }

private:
    ControllerConfiguration m_configurations[kPlaces];
    uint32_t m_count = 0;
    uint32_t m_appended = 0;
};
