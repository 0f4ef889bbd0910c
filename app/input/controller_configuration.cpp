/*
 * Keeps two fixed tables, bindings and device entries, joined by a device id instead of an array
 * position, so entries can shift without any binding being rewritten. AddBinding resolves or
 * creates the device entry first and only then takes a binding slot. Removals close the gap and
 * keep the order, because the order gives a binding its rank, and Merge pairs bindings of two
 * configurations by that rank. Removing an entry does not look at the bindings; Validate reports
 * the broken link and Repair drops the bindings concerned. The set at the end holds whole
 * configurations by place and checks the place before forwarding a call.
 */
#include "app/input/controller_configuration.h"

#include <cmath>

namespace
{
// An absolute bound, not scaled to the limits: a range of 1e-7 counts as empty, one of 0.5 does
// not.
constexpr float kEpsilon = 1.1920929e-7f;
} // namespace

float BindingReciprocalRange(float minimum, float maximum)
{
    // The sign is kept, so limits 0 and -1 give -1, and 0.2 to 0.7 gives 2. The test below needs
    // the absolute value, otherwise each reversed range would count as empty.
    const float range = maximum - minimum;
    if (std::fabs(range) <= kEpsilon)
        return 1.0f;
    return 1.0f / range;
}

void ControllerConfiguration::Initialise(const char16_t* name)
{
    m_name.Assign(name != nullptr ? name : u"");
    Clear();
}

void ControllerConfiguration::Clear()
{
    // Old records stay in the arrays. The searches stop at these counts, so they no longer find
    // them, and later additions overwrite them.
    m_bindingCount = 0;
    m_deviceCount = 0;
    m_nextDeviceId = 0;
}

void ControllerConfiguration::CopyFrom(const ControllerConfiguration& other)
{
    // Self-assignment arrives here too, through operator=.
    if (&other == this)
        return;
    m_name.Assign(other.m_name);
    for (uint32_t i = 0; i < other.m_bindingCount; ++i)
        m_bindings[i] = other.m_bindings[i];
    for (uint32_t i = 0; i < other.m_deviceCount; ++i)
        m_devices[i] = other.m_devices[i];
    m_bindingCount = other.m_bindingCount;
    m_deviceCount = other.m_deviceCount;
    // The counter travels with the entries: a copy that restarted at 0 could give a new entry an
    // id that a copied one already holds.
    m_nextDeviceId = other.m_nextDeviceId;
}

bool ControllerConfiguration::CopyFrom(const char16_t* name, const ControllerBinding* bindings,
                                       uint32_t bindingCount, const ControllerDeviceEntry* devices,
                                       uint32_t deviceCount)
{
    // All checks come before the first write, which is what leaves the object unchanged on
    // refusal. A null array is accepted when its count is 0.
    if (bindingCount > kMaxBindings || deviceCount > kMaxDevices ||
        (bindingCount != 0 && bindings == nullptr) || (deviceCount != 0 && devices == nullptr))
        return false;
    m_name.Assign(name != nullptr ? name : u"");
    uint32_t nextId = 0;
    for (uint32_t i = 0; i < deviceCount; ++i)
    {
        m_devices[i] = devices[i];
        // Ends as the highest id plus one, whatever the order: ids 0 and 4 give 5. Without entries
        // it stays 0.
        if (devices[i].id >= nextId)
            nextId = devices[i].id + 1;
    }
    for (uint32_t i = 0; i < bindingCount; ++i)
        m_bindings[i] = bindings[i];
    m_bindingCount = bindingCount;
    m_deviceCount = deviceCount;
    // New entries must not take an id a loaded one already has.
    m_nextDeviceId = nextId;
    return true;
}

// Gives a table position, which is good only until an entry is removed. When entries share an id,
// the first one wins.
int32_t ControllerConfiguration::DeviceIndexById(uint32_t id) const
{
    for (uint32_t i = 0; i < m_deviceCount; ++i)
    {
        if (m_devices[i].id == id)
            return int32_t(i);
    }
    return -1;
}

// Only proposes an id; nothing is reserved until AddDevice stores the entry and moves the counter.
int32_t ControllerConfiguration::NewDeviceId() const
{
    if (m_nextDeviceId <= kMaxDeviceId)
        return int32_t(m_nextDeviceId);
    // Ids run past what a binding can name after many devices came and went: take a free one.
    for (uint32_t id = 0; id <= kMaxDeviceId; ++id)
    {
        if (DeviceIndexById(id) < 0)
            return int32_t(id);
    }
    return -1;
}

int32_t ControllerConfiguration::AddDevice(const ControllerDeviceEntry& device)
{
    if (m_deviceCount >= kMaxDevices)
        return -1;
    const int32_t id = NewDeviceId();
    if (id < 0)
        return -1;
    ControllerDeviceEntry& entry = m_devices[m_deviceCount++];
    entry = device;
    // Replaces whatever id the caller's record carried.
    entry.id = uint32_t(id);
    // A reused id lies below the counter and must not pull it back: with the counter at 256 and id
    // 1 taken again, the counter stays 256 and the next call searches for a free id as well.
    if (uint32_t(id) >= m_nextDeviceId)
        m_nextDeviceId = uint32_t(id) + 1;
    return id;
}

int32_t ControllerConfiguration::FindOrAddDevice(const ControllerDeviceEntry& device)
{
    const ControllerDeviceEntry* found = nullptr;
    // A known instance decides alone. With product 1, instance 11 held, a record of product 1,
    // instance 12 does not fall back to the product but gets an entry of its own, which keeps two
    // devices of the same model apart. With both identities null nothing is searched and a new
    // entry is made.
    if (!GuidIsNull(device.instance))
        found = FindDeviceByInstance(device.instance);
    else if (!GuidIsNull(device.product))
        found = FindDeviceByProduct(device.product);
    // A match returns before AddDevice checks for room, so it succeeds even with four entries
    // held.
    if (found != nullptr)
        return int32_t(found->id);
    return AddDevice(device);
}

ControllerBinding* ControllerConfiguration::AddBinding(uint32_t action, const DeviceGuid& product,
                                                       const DeviceGuid& instance, uint32_t deviceKind,
                                                       uint32_t element, float minimum, float maximum)
{
    // Refused before an entry is made, so a full configuration gains no unused entry.
    if (m_bindingCount >= kMaxBindings)
        return nullptr;
    // The 0 is a placeholder id; AddDevice assigns the real one.
    ControllerDeviceEntry device = {0, deviceKind, product, instance};
    const int32_t id = FindOrAddDevice(device);
    if (id < 0)
        return nullptr;
    ControllerBinding& binding = m_bindings[m_bindingCount++];
    binding.action = uint16_t(action);
    binding.deviceId = uint8_t(id);
    binding.flag = 1;
    binding.element = uint16_t(element);
    binding.minimum = minimum;
    binding.maximum = maximum;
    binding.reciprocalRange = BindingReciprocalRange(minimum, maximum);
    // Points into the table: a later removal of this or an earlier binding shifts the records, and
    // the pointer then names a different slot content.
    return &binding;
}

uint32_t ControllerConfiguration::CountBindings(uint32_t action) const
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_bindingCount; ++i)
    {
        if (m_bindings[i].action == action)
            ++count;
    }
    return count;
}

const ControllerBinding* ControllerConfiguration::FindBinding(uint32_t action, uint32_t deviceId,
                                                              uint32_t n) const
{
    for (uint32_t i = 0; i < m_bindingCount; ++i)
    {
        // The countdown stands last so that short-circuiting lowers n only on a full match. With n
        // = 1 the first match takes it to 0 and the second one is returned.
        if (m_bindings[i].action == action && m_bindings[i].deviceId == deviceId && n-- == 0)
            return &m_bindings[i];
    }
    return nullptr;
}

ControllerBinding* ControllerConfiguration::FindBinding(uint32_t action, uint32_t deviceId, uint32_t n)
{
    // Casting const away is sound because this overload runs on a non-const object; both share one
    // search.
    return const_cast<ControllerBinding*>(
        static_cast<const ControllerConfiguration*>(this)->FindBinding(action, deviceId, n));
}

const ControllerBinding* ControllerConfiguration::FindBinding(uint32_t kind, uint32_t n) const
{
    // The cut to the table size keeps the loop inside the array whatever the counter holds.
    const uint32_t count = m_bindingCount < kMaxBindings ? m_bindingCount : kMaxBindings;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (m_bindings[i].action == kind && n-- == 0)
            return &m_bindings[i];
    }
    return nullptr;
}

const ControllerDeviceEntry* ControllerConfiguration::FindEffect(uint32_t id) const
{
    const uint32_t count = m_deviceCount < kMaxDevices ? m_deviceCount : kMaxDevices;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (m_devices[i].id == id)
            return &m_devices[i];
    }
    return nullptr;
}

// The inverse of the three-argument FindBinding: the rank returned here, passed as n with the same
// action and device id, leads back to this binding. If the first and fourth bindings share action
// and device and those between do not, index 3 has rank 1.
int32_t ControllerConfiguration::GetBindingPosition(uint32_t index) const
{
    if (index >= m_bindingCount)
        return -1;
    const ControllerBinding& b = m_bindings[index];
    int32_t position = 0;
    for (uint32_t i = 0; i < index; ++i)
    {
        if (m_bindings[i].action == b.action && m_bindings[i].deviceId == b.deviceId)
            ++position;
    }
    return position;
}

bool ControllerConfiguration::RemoveBinding(uint32_t index)
{
    if (index >= m_bindingCount)
        return false;
    // Shifts down instead of moving the last binding into the gap, because that would change the
    // ranks of the bindings left.
    for (uint32_t i = index + 1; i < m_bindingCount; ++i)
        m_bindings[i - 1] = m_bindings[i];
    --m_bindingCount;
    return true;
}

bool ControllerConfiguration::RemoveBinding(uint32_t action, uint32_t n)
{
    for (uint32_t i = 0; i < m_bindingCount; ++i)
    {
        // Returns straight after the removal, so the loop never goes on over shifted records.
        if (m_bindings[i].action == action && n-- == 0)
            return RemoveBinding(i);
    }
    return false;
}

uint32_t ControllerConfiguration::RemoveBindingsOfDevice(uint32_t deviceId)
{
    uint32_t removed = 0;
    // Runs backwards because a removal shifts only records already visited; a forward loop would
    // skip the one that moves into the gap. The decrement inside the test lets the unsigned index
    // reach 0 and also ends at once on an empty table.
    for (uint32_t i = m_bindingCount; i-- > 0;)
    {
        if (m_bindings[i].deviceId == deviceId)
        {
            RemoveBinding(i);
            ++removed;
        }
    }
    return removed;
}

uint32_t ControllerConfiguration::RemoveBindingsOfAction(uint32_t action)
{
    uint32_t removed = 0;
    // Backwards for the same reason as above. Entries that lose their last binding here stay until
    // RemoveUnusedDevices is called.
    for (uint32_t i = m_bindingCount; i-- > 0;)
    {
        if (m_bindings[i].action == action)
        {
            RemoveBinding(i);
            ++removed;
        }
    }
    return removed;
}

bool ControllerConfiguration::SetDeviceInstance(const DeviceGuid& product, const DeviceGuid& instance)
{
    for (uint32_t i = 0; i < m_deviceCount; ++i)
    {
        if (GuidEquals(m_devices[i].product, product))
        {
            // Overwrites an instance the entry may already have. Its id is unchanged, so its
            // bindings now follow the new device.
            m_devices[i].instance = instance;
            return true;
        }
    }
    return false;
}

bool ControllerConfiguration::UnbindInstance(const DeviceGuid& instance)
{
    for (uint32_t i = 0; i < m_deviceCount; ++i)
    {
        if (GuidEquals(m_devices[i].instance, instance))
        {
            m_devices[i].instance = DeviceGuid{};
            return true;
        }
    }
    return false;
}

void ControllerConfiguration::UnbindAllInstances()
{
    for (uint32_t i = 0; i < m_deviceCount; ++i)
        m_devices[i].instance = DeviceGuid{};
}

// The index must be below the device count; nothing is checked here, and on an empty table the
// count would wrap.
void ControllerConfiguration::RemoveDeviceAt(uint32_t index)
{
    for (uint32_t i = index + 1; i < m_deviceCount; ++i)
        m_devices[i - 1] = m_devices[i];
    --m_deviceCount;
}

// Takes a table position, not a device id. The two differ once an earlier entry has been removed
// or loaded entries bring their own ids.
bool ControllerConfiguration::RemoveDevice(uint32_t index)
{
    if (index >= m_deviceCount)
        return false;
    RemoveDeviceAt(index);
    return true;
}

bool ControllerConfiguration::RemoveDeviceByProduct(const DeviceGuid& product)
{
    for (uint32_t i = 0; i < m_deviceCount; ++i)
    {
        if (GuidEquals(m_devices[i].product, product))
            return RemoveDevice(i);
    }
    return false;
}

bool ControllerConfiguration::RemoveDeviceByInstance(const DeviceGuid& instance)
{
    for (uint32_t i = 0; i < m_deviceCount; ++i)
    {
        if (GuidEquals(m_devices[i].instance, instance))
            return RemoveDevice(i);
    }
    return false;
}

bool ControllerConfiguration::IsDeviceUsed(uint32_t deviceId) const
{
    for (uint32_t i = 0; i < m_bindingCount; ++i)
    {
        if (m_bindings[i].deviceId == deviceId)
            return true;
    }
    return false;
}

const ControllerDeviceEntry* ControllerConfiguration::FindDeviceById(uint32_t id) const
{
    const int32_t index = DeviceIndexById(id);
    return index >= 0 ? &m_devices[index] : nullptr;
}

const ControllerDeviceEntry* ControllerConfiguration::FindDeviceByInstance(const DeviceGuid& instance) const
{
    for (uint32_t i = 0; i < m_deviceCount; ++i)
    {
        if (GuidEquals(m_devices[i].instance, instance))
            return &m_devices[i];
    }
    return nullptr;
}

const ControllerDeviceEntry* ControllerConfiguration::FindDeviceByProduct(const DeviceGuid& product) const
{
    for (uint32_t i = 0; i < m_deviceCount; ++i)
    {
        if (GuidEquals(m_devices[i].product, product))
            return &m_devices[i];
    }
    return nullptr;
}

uint32_t ControllerConfiguration::RemoveUnusedDevices()
{
    uint32_t removed = 0;
    // Backwards, as each removal shifts the later entries. The id counter is not lowered, so freed
    // ids are not handed out again before it has passed 255.
    for (uint32_t i = m_deviceCount; i-- > 0;)
    {
        if (!IsDeviceUsed(m_devices[i].id))
        {
            RemoveDeviceAt(i);
            ++removed;
        }
    }
    return removed;
}

bool ControllerConfiguration::Validate() const
{
    for (uint32_t i = 0; i < m_bindingCount; ++i)
    {
        if (DeviceIndexById(m_bindings[i].deviceId) < 0)
            return false;
    }
    for (uint32_t i = 0; i < m_deviceCount; ++i)
    {
        // Compares each pair once. A repeated id matters because lookups by id stop at the first
        // holder and would never reach the second.
        for (uint32_t j = i + 1; j < m_deviceCount; ++j)
        {
            if (m_devices[i].id == m_devices[j].id)
                return false;
        }
    }
    return true;
}

void ControllerConfiguration::Repair()
{
    for (uint32_t i = m_bindingCount; i-- > 0;)
    {
        if (DeviceIndexById(m_bindings[i].deviceId) < 0)
            RemoveBinding(i);
    }
    // The first entry cannot repeat an earlier one, so the walk stops at index 1. Ids 7, 3, 7, 3
    // lose index 3, then index 2, and leave 7, 3; each id keeps its first holder, so no binding
    // loses its entry.
    for (uint32_t i = m_deviceCount; i-- > 1;)
    {
        for (uint32_t j = 0; j < i; ++j)
        {
            if (m_devices[j].id == m_devices[i].id)
            {
                RemoveDeviceAt(i);
                // The slot at i no longer holds the entry being compared, so the inner search must
                // end here.
                break;
            }
        }
    }
}

void ControllerConfiguration::Merge(const ControllerConfiguration& other, bool replace)
{
    // Adding to the table that is being walked would move the loop's own end.
    if (&other == this)
        return;
    for (uint32_t i = 0; i < other.m_bindingCount; ++i)
    {
        const ControllerBinding& source = other.m_bindings[i];
        const ControllerDeviceEntry* sourceEntry = other.FindDeviceById(source.deviceId);
        if (sourceEntry == nullptr)
            continue; // a binding without its device says nothing we could add
        // Rank is taken in the other configuration, since table indexes of the two do not
        // correspond.
        const int32_t position = other.GetBindingPosition(i);

        if (replace)
        {
            // A null instance is "any device of the product", not an identity to match on.
            const ControllerDeviceEntry* entry =
                GuidIsNull(sourceEntry->instance) ? nullptr : FindDeviceByInstance(sourceEntry->instance);
            if (entry == nullptr)
                entry = FindDeviceByProduct(sourceEntry->product);
            if (entry != nullptr)
            {
                // Uses this configuration's id for the entry; the source's device id means
                // something only in its own tables.
                ControllerBinding* target = FindBinding(source.action, entry->id, uint32_t(position));
                if (target != nullptr)
                {
                    target->element = source.element;
                    target->minimum = source.minimum;
                    target->maximum = source.maximum;
                    // Has to go along with the limits it was computed from.
                    target->reciprocalRange = source.reciprocalRange;
                    continue;
                }
            }
        }
        // Going through AddBinding gives the binding a device id valid here and puts it behind the
        // existing ones, whose ranks stay as they were.
        AddBinding(source.action, sourceEntry->product, sourceEntry->instance, sourceEntry->kind,
                   source.element, source.minimum, source.maximum);
    }
}

void ControllerConfigurationSet::Initialise(uint32_t count)
{
    if (count > kPlaces)
        count = kPlaces;
    for (uint32_t i = 0; i < count; ++i)
        m_configurations[i].Initialise(u"");
    m_count = count;
    // The next Append starts at place 2 again, even when that place was not among those emptied.
    m_appended = 0;
}

bool ControllerConfigurationSet::CopyInto(uint32_t place, const ControllerConfiguration& configuration)
{
    if (place >= kPlaces)
        return false;
    m_configurations[place].CopyFrom(configuration);
    return true;
}

bool ControllerConfigurationSet::Append(const ControllerConfiguration& configuration)
{
    // The first two appends go to places 2 and 3; the third would be 4 and is refused before the
    // counter moves.
    const uint32_t place = kFirstAppended + m_appended;
    if (place >= kPlaces)
        return false;
    m_configurations[place].CopyFrom(configuration);
    ++m_appended;
    return true;
}

bool ControllerConfigurationSet::Clear(uint32_t place)
{
    if (place >= kPlaces)
        return false;
    m_configurations[place].Clear();
    return true;
}

bool ControllerConfigurationSet::SetDeviceInstance(uint32_t place, const DeviceGuid& product,
                                                   const DeviceGuid& instance)
{
    // The place must be tested first, as the index is used right after it. False means either a
    // bad place or no entry of that product.
    return place < kPlaces && m_configurations[place].SetDeviceInstance(product, instance);
}

bool ControllerConfigurationSet::UnbindAllInstances(uint32_t place)
{
    if (place >= kPlaces)
        return false;
    m_configurations[place].UnbindAllInstances();
    return true;
}
