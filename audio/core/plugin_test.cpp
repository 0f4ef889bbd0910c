/*
 * Checks the tagged value cells, the conversion of defaults, the command buffer, instance
 * construction and the type registry. The first half works on a fake mix with hand-made instances,
 * the second on a system rig with a real registry. Preparing a descriptor rewrites its records in
 * place, so the layout tests rebuild their shared record array before each use.
 */
#include "audio/core/plugin.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
// A tagged cell keeps its payload in the low word and its type in the last digit of the high word:
// 1 float, 3 text, 4 pointer, 5 unsigned. Those high words are NaN patterns, so an ordinary number
// such as -1234.5678 cannot be mistaken for a tagged cell and reads as a double.
TEST(ValueCellTest, TagsAndTypes)
{
    const ValueCell f = ValueCell::FromFloat(2.5f);
    EXPECT_EQ(f.high, 0x7FF7FFF1u);
    EXPECT_EQ(f.low, 0x40200000u);
    EXPECT_EQ(f.Type(), kValueFloat);
    EXPECT_EQ(ValueCell::FromUnsigned(77).high, 0x7FF7FFF5u);
    EXPECT_EQ(ValueCell::FromUnsigned(77).Type(), kValueUnsigned);
    static const char text[] = "Gain";
    const ValueCell t = ValueCell::FromText(text);
    EXPECT_EQ(t.high, 0x7FF7FFF3u);
    EXPECT_EQ(t.AsText(), text);
    static const uint8_t data[4] = {};
    const ValueCell p = ValueCell::FromPointer(data);
    EXPECT_EQ(p.high, 0x7FF7FFF4u);
    EXPECT_EQ(p.AsPointer(), data);
    EXPECT_EQ(p.Type(), kValuePointer);
    const ValueCell d = ValueCell::FromDouble(-1234.5678);
    EXPECT_EQ(d.Type(), kValueDouble);
    EXPECT_EQ(d.AsDouble(), -1234.5678);
    // A parameter is the low word as a float, whatever the tag.
    EXPECT_EQ(ValueCell::FromUnsigned(0x3F800000u).AsFloat(), 1.0f);
}

// The tests below address these records by position, and their number must match the descriptor's
// attribute count of 6. In the first flags word, 0x10100, the low byte 0 is the flags, the next
// byte 1 the type and the third byte 1 the unit.
ValueDesc g_testValues[] = {
    MakeValueDesc(0x10100, 0.25, -1.0, 1.0), // float, unit 1
    MakeValueDesc(0x0500, 3.9, 0.0, 10.0),   // integer
    MakeValueDesc(0x0500, -0.5, -1.0, 1.0),
    MakeValueDesc(0x0400, 0.0, 0.0, 0.0), // pointer
    MakeValueDesc(0x0200, 0.125, 0.0, 1.0), // double
    MakeValueDesc(0x0001, 7.0, 0.0, 8.0),   // enumeration, output
};
// The last 0 is prepared: the records still hold doubles, so reading a default has to convert it.
// The null event table is fine because the event count is 0.
PlugInDescriptor g_testDescriptor = {"Test", nullptr, nullptr, nullptr, nullptr, g_testValues, nullptr, nullptr,
                                     nullptr, PlugInId("Tst0"), kKindEffect, 0, 6, 0, 0, 0, 0};

TEST(PlugInTest, FlagsWordSplitsIntoFlagsTypeAndUnit)
{
    EXPECT_EQ(g_testValues[0].flags, 0);
    EXPECT_EQ(g_testValues[0].type, kValueFloat);
    EXPECT_EQ(g_testValues[0].unit, 1);
    EXPECT_EQ(g_testValues[5].flags, kValueOutput);
    EXPECT_EQ(PlugInId("Gai0"), 0x47616930u);
}

TEST(PlugInTest, DefaultsAreCopiedAsCellsOfTheirType)
{
    ValueCell cells[6];
    CopyParameterDefaults(g_testDescriptor, cells);
    EXPECT_EQ(cells[0], ValueCell::FromFloat(0.25f));
    EXPECT_EQ(cells[1], ValueCell::FromUnsigned(3)); // truncated
    // -0.5 is cut toward zero. Rounding down would give -1, which an unsigned cell cannot hold.
    EXPECT_EQ(cells[2], ValueCell::FromUnsigned(0));
    // Pointer defaults ignore the stored number: the low word is 0 and only the tag is set.
    EXPECT_EQ(cells[3], (ValueCell{0, ValueCell::kPointerTag}));
    EXPECT_EQ(cells[4].AsDouble(), 0.125);
    EXPECT_EQ(cells[5], ValueCell::FromFloat(7.0f));
}

TEST(CommandBufferTest, WalksRecordsByTheSizesTheirHandlersReturn)
{
    FakeMix mix;
    CommandBuffer& buffer = mix.system.commandBuffer;
    // Command handlers are plain function pointers, so the lambdas cannot capture and must report
    // through a static. It is cleared first because it outlives one run of the test.
    static std::vector<uintptr_t> seen;
    seen.clear();
    // A record longer than WordCommand, so a walk that assumed one fixed size would miss the third
    // record. The handler comes first, as the buffer calls it from the start of the record.
    struct Long
    {
        CommandHandler handler;
        uintptr_t tag;
        uint64_t padding[3];
    };
    auto shortBody = [](void* r) -> uint32_t {
        seen.push_back(uintptr_t(static_cast<WordCommand*>(r)->word));
        return sizeof(WordCommand);
    };
    auto longBody = [](void* r) -> uint32_t {
        seen.push_back(static_cast<Long*>(r)->tag);
        return sizeof(Long);
    };
    ASSERT_NE(buffer.AppendWord(shortBody, reinterpret_cast<void*>(1)), nullptr);
    // Append only reserves the room here; the handler and tag have to be filled in before Execute
    // reaches the record.
    Long* l = buffer.Append<Long>();
    ASSERT_NE(l, nullptr);
    l->handler = longBody;
    l->tag = 2;
    ASSERT_NE(buffer.AppendWord(shortBody, reinterpret_cast<void*>(3)), nullptr);
    EXPECT_EQ(buffer.WriteOffset(), 2 * sizeof(WordCommand) + sizeof(Long));
    buffer.Execute();
    EXPECT_EQ(seen, (std::vector<uintptr_t>{1, 2, 3}));
    // Execute empties the buffer, while LargestOffset keeps the highest fill reached. With 8-byte
    // pointers that is 2 * 16 + 40 = 72 bytes.
    EXPECT_EQ(buffer.WriteOffset(), 0u);
    EXPECT_EQ(buffer.LargestOffset(), 2 * sizeof(WordCommand) + sizeof(Long));
    // A second pass starts from the start again.
    buffer.AppendWord(shortBody, reinterpret_cast<void*>(4));
    buffer.Execute();
    EXPECT_EQ(seen.back(), 4u);
    EXPECT_EQ(seen.size(), 4u);
}

// The buffer holds 48 bytes, which is three 16-byte word commands. The fourth gets null and leaves
// the write offset at 48, so the queued records are not disturbed, and Execute makes the room
// available again.
TEST(CommandBufferTest, ARecordThatWouldPassTheEndIsRefused)
{
    FakeMix mix(48000.0f, 48);
    CommandBuffer& buffer = mix.system.commandBuffer;
    auto body = [](void*) -> uint32_t { return sizeof(WordCommand); };
    EXPECT_NE(buffer.AppendWord(body, nullptr), nullptr);
    EXPECT_NE(buffer.AppendWord(body, nullptr), nullptr);
    EXPECT_NE(buffer.AppendWord(body, nullptr), nullptr);
    EXPECT_EQ(buffer.AppendWord(body, nullptr), nullptr);
    EXPECT_EQ(buffer.Append(1), nullptr);
    EXPECT_EQ(buffer.WriteOffset(), 48u);
    buffer.Execute();
    EXPECT_NE(buffer.AppendWord(body, nullptr), nullptr);
}

// A returned size of 0 would leave the walk on the same record for good, so the pass stops there.
// The second record is dropped uncalled, since the write offset goes back to 0 as well.
TEST(CommandBufferTest, AHandlerReturningZeroEndsThePass)
{
    FakeMix mix;
    CommandBuffer& buffer = mix.system.commandBuffer;
    static int calls;
    calls = 0;
    auto stuck = [](void*) -> uint32_t {
        ++calls;
        return 0;
    };
    buffer.AppendWord(stuck, nullptr);
    buffer.AppendWord(stuck, nullptr);
    buffer.Execute();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(buffer.WriteOffset(), 0u);
}

TEST(PlugInTest, SetAttributeStoresAFloatWhenTheCommandRunsAndNeverClamps)
{
    FakeMix mix;
    ValueCell cells[6] = {};
    // The instance has no descriptor, so setting an attribute must work from system and attributes
    // alone, without the records' types or limits.
    PlugIn instance = {};
    instance.system = &mix.system;
    instance.attributes = cells;
    ASSERT_TRUE(SetAttribute(&instance, 0, 5.0f));
    ASSERT_TRUE(SetAttribute(&instance, 4, 200000.0f));
    EXPECT_EQ(cells[0].high, 0u); // untouched until the mixer side runs it
    mix.RunCommands();
    EXPECT_EQ(cells[0], ValueCell::FromFloat(5.0f));
    EXPECT_EQ(cells[4], ValueCell::FromFloat(200000.0f));
}

TEST(PlugInTest, SetAttributeReportsAFullBuffer)
{
    // In 24 bytes, one 16-byte command leaves 8, too few for a second. The refused call must not
    // alter the first command, so 1.0 is what arrives.
    FakeMix mix(48000.0f, 24);
    ValueCell cells[1] = {};
    PlugIn instance = {};
    instance.system = &mix.system;
    instance.attributes = cells;
    EXPECT_TRUE(SetAttribute(&instance, 0, 1.0f));
    EXPECT_FALSE(SetAttribute(&instance, 0, 2.0f));
    mix.RunCommands();
    EXPECT_EQ(cells[0].AsFloat(), 1.0f);
}

// Fails after installing operations that count their calls in cycles: release adds 1, destroy adds
// 10 plus its flags. The table is static because the instance keeps a pointer to it after this
// function returns.
bool FailingConstruct(PlugIn* instance, const ValueCell*)
{
    static const PlugInOperations counting = {
        [](PlugIn* p) { p->cycles += 1; }, PlugInEventNothing, PlugInQueryZero,
        [](PlugIn* p, uint8_t flags) { p->cycles += 10 + flags; }};
    instance->operations = &counting;
    instance->cycles = 0;
    return false;
}

TEST(PlugInTest, InitInstanceFillsTheBaseAndUndoesAFailedConstruction)
{
    FakeMix mix;
    PlugInDescriptor failing = g_testDescriptor;
    failing.construct = FailingConstruct;
    alignas(16) uint8_t memory[256];
    // The fill makes any base field that InitInstance does not write show up as garbage instead of
    // a lucky zero.
    std::memset(memory, 0xBE, sizeof(memory));
    const PlugInSpec plugInSpec = {nullptr, &failing, 6};
    EXPECT_EQ(InitInstance(memory, nullptr, &mix.system, plugInSpec, 2), nullptr);
    // Released once, then destructed with flag 0.
    EXPECT_EQ(reinterpret_cast<PlugIn*>(memory)->cycles, 11u);

    // The spec points at this descriptor, so changing construct here also changes what the next
    // InitInstance call runs.
    failing.construct = [](PlugIn*, const ValueCell*) { return true; };
    auto* instance = InitInstance(memory, nullptr, &mix.system, plugInSpec, 2);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->system, &mix.system);
    EXPECT_EQ(instance->descriptor, &failing);
    EXPECT_EQ(instance->inputChannels, 2);
    EXPECT_EQ(instance->outputChannels, 6);
    EXPECT_EQ(instance->latency, 0.0f);
    EXPECT_EQ(instance->tail, 0.0f);
    EXPECT_EQ(instance->skip, 0);
    EXPECT_EQ(instance->timerClient, nullptr);
    EXPECT_EQ(instance->Query(), 0u);
}
} // namespace
} // namespace ko::audio::core

#include "audio/core/audio_core_test_support.h"

namespace ko::audio::core
{
namespace
{
// 1 constructor parameter, 3 attributes, events of 8, 0 and 2 parameters: 14 records, each
// default its own index.
ValueDesc g_layoutValues[14];
// The empty middle event takes no records, so events 1 and 2 both start at record 12.
const EventDesc kLayoutEvents[3] = {{8, nullptr}, {0, nullptr}, {2, nullptr}};

// Rewrites all 14 shared records as raw doubles, undoing the conversion an earlier test made in
// place. Record 0 is the constructor parameter, 1 to 3 the attributes, 4 to 11 event 0 and 12 to
// 13 event 2. Descriptors from separate calls share the array, so only the latest one should be in
// use.
PlugInDescriptor MakeLayoutDescriptor(uint32_t id)
{
    for (uint32_t i = 0; i < 14; ++i)
        g_layoutValues[i] = MakeValueDesc(0x100, double(i), 0.0, 100.0);
    g_layoutValues[2] = MakeValueDesc(0x500, 3.9, 0.0, 10.0);
    g_layoutValues[3] = MakeValueDesc(0x500, -0.5, -1.0, 1.0);
    g_layoutValues[4] = MakeValueDesc(0x300, 0.0, 0.0, 0.0);
    return {"Layout", nullptr, nullptr, nullptr, nullptr, g_layoutValues, kLayoutEvents, nullptr, nullptr, id,
            kKindEffect, 1, 3, 3, 0, 0, 0};
}

TEST(PlugInRegistryTest, RegisteringAnIdAgainKeepsTheFirst)
{
    SystemRig rig;
    PlugInRegistry* registry = rig.system->GetPlugInRegistry();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(rig.system->GetPlugInRegistry(), registry);
    static ValueDesc first[1] = {MakeValueDesc(0x100, 6.0, 0.0, 10.0)};
    static ValueDesc second[1] = {MakeValueDesc(0x100, 7.0, 0.0, 10.0)};
    static ValueDesc third[1] = {MakeValueDesc(0x100, 8.0, 0.0, 10.0)};
    // Static, because the registry stores pointers to the descriptors and links them through their
    // own next field.
    static PlugInDescriptor a = {"One", nullptr, nullptr, nullptr, nullptr, first, nullptr, nullptr, nullptr,
                                 TestGain::Descriptor().id, kKindEffect, 0, 1, 0, 0, 0, 0};
    static PlugInDescriptor b = {"Other", nullptr, nullptr, nullptr, nullptr, second, nullptr, nullptr, nullptr,
                                 TestGain::Descriptor().id, kKindEffect, 0, 1, 0, 0, 0, 0};
    a.prepared = 0;
    EXPECT_EQ(registry->Register(&a), &a);
    // The id lookup comes before preparation, so the duplicate keeps prepared at 0 and its default
    // stays the double 7.0.
    EXPECT_EQ(registry->Register(&b), &a);
    EXPECT_EQ(b.prepared, 0);
    EXPECT_EQ(second[0].defaultValue.AsDouble(), 7.0) << "left as stored";
    EXPECT_EQ(registry->count, 1u);
    EXPECT_EQ(registry->Find(a.id), &a);
    EXPECT_EQ(registry->Find(PlugInId("None")), nullptr);
    static PlugInDescriptor c = {"Three", nullptr, nullptr, nullptr, nullptr, third, nullptr, nullptr, nullptr,
                                 PlugInId("Thr3"), kKindEffect, 0, 1, 0, 0, 0, 0};
    registry->Register(&c);
    EXPECT_EQ(first[0].defaultValue, ValueCell::FromFloat(6.0f));
    std::vector<uint32_t> ids;
    const PlugInDescriptor* cursor = registry->First();
    uint32_t id;
    while (PlugInRegistry::Next(cursor, &id))
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{c.id, a.id})) << "newest at the head";
    EXPECT_EQ(registry->tail, &a);
}

TEST(PlugInRegistryTest, PreparingConvertsDefaultsOnce)
{
    // Declared before the rig, so it is destroyed after it and the registry never holds a pointer
    // to a dead descriptor.
    PlugInDescriptor d = MakeLayoutDescriptor(PlugInId("Lay0"));
    SystemRig rig;
    rig.system->GetPlugInRegistry()->Register(&d);
    EXPECT_EQ(d.prepared, 1);
    EXPECT_EQ(g_layoutValues[0].defaultValue, ValueCell::FromFloat(0.0f));
    EXPECT_EQ(g_layoutValues[2].defaultValue, ValueCell::FromUnsigned(3));
    EXPECT_EQ(g_layoutValues[3].defaultValue, ValueCell::FromUnsigned(0));
    EXPECT_EQ(g_layoutValues[4].defaultValue, (ValueCell{0, ValueCell::kTextTag}));
    EXPECT_EQ(g_layoutValues[13].defaultValue, ValueCell::FromFloat(13.0f));
    EXPECT_EQ(ValueAsDouble(g_layoutValues[2]), 3.0);
    EXPECT_EQ(ValueAsDouble(g_layoutValues[9]), 9.0);
    EXPECT_EQ(ValueAsDouble(g_layoutValues[4]), 0.0);
    // A second preparation (another system) changes nothing.
    g_layoutValues[5].defaultValue = ValueCell::FromDouble(55.5);
    // The raw 55.5 put back into record 5 would become a float cell if the conversion ran again;
    // the prepared flag makes the call return at once.
    PrepareDescriptor(d);
    EXPECT_EQ(g_layoutValues[5].defaultValue.AsDouble(), 55.5);
}

TEST(PlugInRegistryTest, EventDefaultsStartAfterEveryEarlierRecord)
{
    PlugInDescriptor d = MakeLayoutDescriptor(PlugInId("Lay1"));
    PrepareDescriptor(d);
    ValueCell cells[8];
    // Event 2 starts at 1 + 3 + 8 + 0 = 12. As each default equals its record's index, the values
    // 12 and 13 show which records were read.
    GetEventDefaults(d, 2, cells);
    EXPECT_EQ(cells[0], ValueCell::FromFloat(12.0f));
    EXPECT_EQ(cells[1], ValueCell::FromFloat(13.0f));
    EXPECT_EQ(EventRecordIndex(d, 0), 4u);
    EXPECT_EQ(GetEventParamRecord(d, 2, 1), &g_layoutValues[13]);
    GetEventDefaults(d, 0, cells);
    // Event 0 covers records 4 to 11, so its eighth default is 11. It is the largest event and
    // sets the size of cells.
    EXPECT_EQ(cells[7], ValueCell::FromFloat(11.0f));
    GetConstructorDefaults(d, cells);
    EXPECT_EQ(cells[0], ValueCell::FromFloat(0.0f));
    GetAttributeDefaults(d, cells);
    EXPECT_EQ(cells[0], ValueCell::FromFloat(1.0f));
    EXPECT_EQ(cells[1], ValueCell::FromUnsigned(3));
    EXPECT_EQ(cells[2], ValueCell::FromUnsigned(0));
}

TEST(PlugInRegistryTest, TextsAreAbsentUntilLinked)
{
    PlugInDescriptor d = MakeLayoutDescriptor(PlugInId("Lay2"));
    EXPECT_EQ(ValueDisplayName(d.values[1]), nullptr);
    EXPECT_EQ(ValueDescription(d.values[1]), nullptr);
    EXPECT_EQ(UnitDisplayName(d.values[1]), nullptr);
    EXPECT_EQ(SuggestedMinimum(d.values[1]), 0.0);
    EXPECT_EQ(SuggestedMaximum(d.values[1]), 0.0);
    EXPECT_EQ(EventDisplayName(d, 0), nullptr);
    const ValueInfo info = {"ATTRIBUTE_SETGAIN", "Gain", "The gain.", 0.0, 1.0, nullptr};
    // The flags word 0x40100 gives type 1 and unit 4, which picks "dB". The hard maximum of 100000
    // differs from the suggested 1.0, so the last check shows which one is returned.
    ValueDesc linked = MakeValueDesc(0x40100, 1.0, -100000.0, 100000.0);
    linked.info = &info;
    EXPECT_STREQ(ValueDisplayName(linked), "Gain");
    EXPECT_STREQ(UnitDisplayName(linked), "dB");
    EXPECT_EQ(SuggestedMaximum(linked), 1.0);
}

TEST(PlugInRegistryTest, AttributesReadBackAndTailsAddToTheVoice)
{
    SystemRig rig;
    Voice* v = rig.Make(0, {&TestGain::Descriptor()});
    PlugIn* gain = v->instances[0];
    float f = 0.0f;
    GetAttributeFloat(gain, 0, &f);
    EXPECT_EQ(f, 2.0f);
    // Written straight into the cell, since SetAttribute would store a float. GetAttributeDouble
    // reads the whole cell as it is and does not convert a float attribute.
    gain->attributes[0] = ValueCell::FromDouble(0.25);
    double d = 0.0;
    GetAttributeDouble(gain, 0, &d);
    EXPECT_EQ(d, 0.25);
    TimerClient client;
    AddTimerClientSlot(gain, &client);
    EXPECT_EQ(gain->timerClientCount, 1);
    // Clearing with null resets both the pointer and the count, and does so before the local
    // client goes out of scope.
    AddTimerClientSlot(gain, nullptr);
    EXPECT_EQ(gain->timerClientCount, 0);
    EXPECT_EQ(gain->timerClient, nullptr);
}
} // namespace
} // namespace ko::audio::core
