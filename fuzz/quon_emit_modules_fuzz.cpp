// The parameter blocks of the particle emitters and initialisers as effect data stores them: the
// first byte picks the module (0 to 18), the next four give the range an initialiser is run over
// (first slot, count) and the serial, the rest is the block. A module that is created runs a few
// frames over shared values and a small block pool.
#include "fuzz/fuzz_harness.h"

#include "effects/quon_images.h"
#include "effects/quon_module_test_support.h"

#include <memory>
#include <vector>

namespace
{
using namespace quon_module_test;

// One module is created from the input's block and run for three frames over a bench that is new
// for each input, so nothing carries over between inputs. The module number decides the path:
// below 5 it goes through Execute, from 5 on through Initialise with the range and serial from the
// head. Seeds writes blocks whose fields refer to the bench's own values and streams, so that
// creation has something valid to find.
constexpr uint32_t kModules = 19;
constexpr uint32_t kHead = 5;

void Run(const uint8_t* data, size_t size)
{
    // Exactly five bytes is allowed and means an empty block, which create receives as a null
    // pointer with size 0.
    if (size < kHead || size > 4096)
        return;
    const uint32_t module = data[0] % kModules;
    // An exact copy, so a read past the block is caught.
    std::vector<uint8_t> block(data + kHead, data + size);
    auto bench = std::make_unique<ModuleBench>();
    // The shared values are filled before create is called, so that both creation and the first
    // frame see them.
    bench->SetSwitch(true);
    bench->SetTransform({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5f, 0, 0, 1});
    bench->SetEffectVector(kVelocityAt, {1, 2, 3, 1});
    // The list lies inside the bench's value memory and is filled in place. The two contacts
    // differ: the first has 30 in its fourth vector, the second only zeros there.
    auto* contacts = reinterpret_cast<QuonWheelContactList*>(bench->Value(kContactListAt));
    contacts->Add({1, 0, 0, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}, {30, 0, 0, 1}, {0, 0, 0, 0});
    contacts->Add({0, 1, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0});
    uint8_t* instance = QuonModuleTable[module].create(
        &bench->instances, block.empty() ? nullptr : block.data(), uint32_t(block.size()), bench->Creation());
    // A refused block ends the input here, as there is no instance to run.
    if (instance == nullptr)
        return;
    for (int frame = 0; frame < 3; ++frame)
    {
        if (module < 5)
            (void)bench->Execute(module, instance);
        else
        {
            // The low byte comes first, so 0x34 and 0x12 give 0x1234. It is set again in each
            // frame, so all three start from the same serial. The first slot and the count are
            // passed on unreduced, up to 255 each.
            bench->context.serial = data[3] | (uint32_t(data[4]) << 8);
            (void)bench->Initialise(module, instance, data[1], data[2]);
        }
        // Moves the transform one unit along x after each frame, from 0.5 to 1.5 and then 2.5, so
        // a module that compares positions sees movement.
        bench->SetTransform({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5f + float(frame + 1), 0, 0, 1});
    }
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    auto add = [&](uint8_t module, uint8_t first, uint8_t count, const Block& b)
    {
        // The five head bytes in the order Run reads them, with a serial of 0.
        std::string s{char(module), char(first), char(count), char(0), char(0)};
        s.append(b.bytes.begin(), b.bytes.end());
        seeds.push_back(s);
    };
    Block cone(112);
    // Each call takes the byte offset in the block first and the value second, and the calls
    // chain. The last field, at offset 108, ends exactly at the block's 112 bytes.
    cone.U32(24, 4).F32(32, 100.0f).F32(40, 1e9f).F32(60, 1.0f).F32(64, 2.0f).F32(72, 1e9f);
    cone.U32(80, kTransformAt).U32(84, kVelocityAt).U32(88, kSwitchAt).U32(92, kBindingsAt).U32(96, kSimAt);
    cone.U32(100, kRandomAt).U32(104, kPositionStream).U32(108, kVelocityStream);
    // The range stays 0, since Run does not use it for modules below 5.
    add(0, 0, 0, cone);
    Block trail(58);
    trail.V4(0, {0.1f, 0.1f, 0.1f, 0}).U32(16, kRandomAt).U32(20, kTableAt).U32(24, kSwitchAt);
    trail.U32(28, kTransformAt).U32(32, kVelocityAt).U32(36, kPositionStream).U32(40, kVelocityStream);
    trail.U32(44, kFloatStream).U32(48, kByteStream).F32(52, 1.0f);
    add(2, 0, 0, trail);
    Block wheels(56);
    wheels.U32(0, kContactListAt).U32(4, kSimAt).U32(8, kRandomAt).U32(12, kPositionStream);
    wheels.U32(16, kVelocityStream).U32(20, kFloatStream).U32(24, kVectorStream).F32(32, 1e9f).F32(36, 3.0f);
    add(3, 0, 0, wheels);
    Block plus(116);
    // Offsets 8 and 12 refer to the same shared value.
    plus.U32(0, kContactAt).U32(8, kValue48At).U32(12, kValue48At).U32(16, kSwitchAt).U32(20, kTableAt);
    plus.U32(24, kSimAt).U32(28, kRandomAt).U32(32, kPositionStream).U32(36, kVelocityStream);
    plus.U32(40, kVectorStream).F32(48, 1e9f).F32(56, 60.0f).F32(64, 1.0f);
    add(4, 0, 0, plus);
    // 29 bytes is no multiple of four: the last float ends at 28 and one more byte follows.
    Block age(29);
    age.U32(0, kRandomAt).U32(4, kSimAt).U32(8, kTableAt).U32(12, kAgeStream).U32(16, kInverseStream);
    age.F32(20, 1.0f).F32(24, 2.0f);
    // Covers slots 1 to 6, so the range does not begin at the first slot.
    add(7, 1, 6, age);
    Block light(92);
    light.F32(0, 1.0f).F32(12, 1.0f).F32(16, 1.0f).U32(56, kRenderInterfaceAt).U32(60, kBindingsAt);
    light.U32(64, kLightManagerAt).U32(68, kPositionStream).U32(72, kAgeStream).U32(76, kInverseStream);
    light.U32(80, kLightStream).U32(88, kTransformAt);
    add(9, 0, 4, light);
    Block local(76);
    local.V4(0, {0, 0, 0, 1}).U32(52, kTableAt).U32(56, kTransformAt).U32(60, kVelocityAt);
    local.U32(64, kAgeStream).U32(68, kPositionStream).U32(72, kVelocityStream);
    add(17, 2, 5, local);
    Block inherit(40);
    inherit.U32(0, kVelocityAt)
        .U32(4, kTableAt)
        .U32(8, kRandomAt)
        .U32(12, kAgeStream)
        .U32(16, kPositionStream);
    inherit.U32(20, kVelocityStream).F32(36, 1.0f);
    add(18, 0, 8, inherit);
    Block radius(20);
    radius.U32(0, kFloatStream).U8(4, 255);
    add(11, 3, 5, radius);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(quon_emit_modules, Run, Seeds)
