// A controller configuration as read from a saved file: the name, the binding records and the
// device records come from the input and are taken as they are, then checked, repaired, merged
// and edited as the options pages do.
#include "app/input/controller_configuration.h"
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    std::u16string name;
    // Up to 119 units, any of which may be zero; CopyFrom gets the name through c_str, so it ends
    // at the first zero.
    for (uint32_t n = input.U8() % 120; n > 0; --n)
        name.push_back(char16_t(input.U16()));
    const uint32_t bindingCount = input.U16() % 400;
    const uint32_t deviceCount = input.U8() % 6;
    // The records start value-initialised, so those a short input does not reach still have
    // defined contents.
    std::vector<ControllerBinding> bindings(bindingCount);
    std::vector<ControllerDeviceEntry> devices(deviceCount);
    size_t taken = 0;
    const uint8_t* raw = input.Take(bindingCount * sizeof(ControllerBinding), &taken);
    if (taken != 0)
        std::memcpy(bindings.data(), raw, taken);
    raw = input.Take(deviceCount * sizeof(ControllerDeviceEntry), &taken);
    if (taken != 0)
        std::memcpy(devices.data(), raw, taken);

    auto configuration = std::make_unique<ControllerConfiguration>();
    configuration->Initialise(u"Default");
    const bool taken_ =
        configuration->CopyFrom(name.c_str(), bindings.data(), bindingCount, devices.data(), deviceCount);
    // Only the two counts decide whether it is taken; bad record contents are left to Validate and
    // Repair.
    DOV_FUZZ_CHECK(taken_ == (bindingCount <= ControllerConfiguration::kMaxBindings &&
                              deviceCount <= ControllerConfiguration::kMaxDevices));
    DOV_FUZZ_CHECK(configuration->GetName().GetLength() < ControllerConfiguration::kNameCapacity);
    (void)configuration->Validate();
    // The Validate before this may say no, as the records are raw bytes. After Repair it must say
    // yes, whatever came in, even after a refused CopyFrom.
    configuration->Repair();
    DOV_FUZZ_CHECK(configuration->Validate());

    // What the options pages do with it.
    auto other = std::make_unique<ControllerConfiguration>(*configuration);
    // Each step reads an operation byte, a 16-bit a and an 8-bit b; cases 0 and 5 read more. The
    // end of the input or 32 steps ends the loop.
    for (uint32_t step = 0; step < 32 && !input.Empty(); ++step)
    {
        const uint8_t op = input.U8();
        const uint32_t a = input.U16();
        const uint32_t b = input.U8();
        switch (op % 10)
        {
        case 0:
            (void)configuration->CountBindings(a);
            (void)configuration->FindBinding(a, b, input.U8());
            break;
        case 1:
            (void)configuration->GetBindingPosition(a);
            (void)configuration->RemoveBinding(a);
            break;
        case 2:
            (void)configuration->RemoveBinding(a, b);
            break;
        case 3:
            (void)configuration->RemoveBindingsOfDevice(b);
            break;
        case 4:
            (void)configuration->RemoveDevice(b);
            // Bindings may still name the device that has gone, so they are repaired before the
            // next step.
            configuration->Repair();
            break;
        case 5:
        {
            DeviceGuid product = {};
            product.data1 = input.U32();
            DeviceGuid instance = {};
            instance.data1 = input.U32();
            const uint16_t element = input.U16();
            const float minimum = input.Float();
            const float maximum = input.Float();
            (void)configuration->AddBinding(a, product, instance, b, element, minimum, maximum);
            break;
        }
        case 6:
            // The flag is taken from a bit of the same byte that picks the case: 6 merges with
            // false, while 16 also gives case 6 (16 % 10) but has bit 0x10 set and merges with
            // true.
            configuration->Merge(*other, (op & 0x10) != 0);
            break;
        case 7:
            (void)configuration->RemoveUnusedDevices();
            break;
        case 8:
            configuration->UnbindAllInstances();
            break;
        case 9:
            (void)configuration->RemoveBindingsOfAction(a);
            break;
        }
        // The limits are checked after each step and not only at the end, so a failure points to
        // the operation that caused it.
        DOV_FUZZ_CHECK(configuration->GetBindingCount() <= ControllerConfiguration::kMaxBindings);
        DOV_FUZZ_CHECK(configuration->GetDeviceCount() <= ControllerConfiguration::kMaxDevices);
    }
    auto set = std::make_unique<ControllerConfigurationSet>();
    // CopyInto below is given an index from 0 to 5, so 4 and 5 lie beyond this count.
    set->Initialise(4);
    (void)set->Append(*configuration);
    (void)set->CopyInto(input.U8() % 6, *other);
}

// The bytes must follow the order in which Run reads them: name length, name, the two counts, the
// raw records, then the steps.
std::vector<std::string> Seeds()
{
    std::string seed;
    dovfuzz::PutU8(seed, 4);
    for (char16_t c : u"Pad1")
        if (c)
            dovfuzz::PutU16(seed, c);
    dovfuzz::PutU16(seed, 3);
    dovfuzz::PutU8(seed, 2);
    const ControllerBinding bindings[3] = {{1, 0, 1, 2, 0.0f, 1.0f, 1.0f},
                                           {2, 1, 1, 5, -1.0f, 1.0f, 0.5f},
                                           {3, 7, 1, 1, 0.0f, 0.0f, 1.0f}}; // device 7 is absent
    dovfuzz::PutRaw(seed, bindings);
    // Zeroed first, because whole records are written out and only some fields are set.
    ControllerDeviceEntry devices[2] = {};
    devices[0].id = 0;
    devices[0].kind = 1;
    devices[0].product.data1 = 0x1234;
    devices[1].id = 1;
    devices[1].kind = 2;
    devices[1].product.data1 = 0x5678;
    devices[1].instance.data1 = 9;
    dovfuzz::PutRaw(seed, devices);
    for (uint8_t op : {0, 6, 5, 4, 7, 16})
    {
        dovfuzz::PutU8(seed, op);
        dovfuzz::PutU16(seed, 1);
        dovfuzz::PutU8(seed, 1);
    }
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(controller_configuration, Run, Seeds)
