/*
 * Checks the configuration and the set of configurations through their public members, using small
 * numbered identities and kNone for a null one. Most cases build a configuration with AddBinding
 * and then rely on the device ids it hands out, which run 0, 1, 2 in the order new entries are
 * needed; changing the order of those calls changes the expected ids. Loaded arrays are used where
 * ids must repeat or leave gaps, which AddBinding alone would not produce. Several tests run in
 * stages, each starting from the state the previous checks left behind.
 */
#include "app/input/controller_configuration.h"

#include "app/input/input_test_support.h"

#include <gtest/gtest.h>
#include <vector>

using input_test::Guid;
using input_test::kNone;

namespace
{
ControllerConfiguration Named(const char16_t* name)
{
    ControllerConfiguration c;
    c.Initialise(name);
    return c;
}
} // namespace

TEST(ControllerConfiguration, BindingsFindOrAddTheirDeviceEntry)
{
    ControllerConfiguration c = Named(u"Test");
    EXPECT_TRUE(c.GetName().Equals(u"Test"));

    // Creates entry 0 with product 1 and instance 11, which the following calls match or miss.
    ControllerBinding* b = c.AddBinding(5, Guid(1), Guid(11), 0, 24, 0.0f, 1.0f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->action, 5);
    EXPECT_EQ(b->deviceId, 0);
    EXPECT_EQ(b->flag, 1);
    EXPECT_EQ(b->element, 24);
    EXPECT_EQ(b->reciprocalRange, 1.0f);
    // Same instance: same entry. Product only: the first entry of the product.
    EXPECT_EQ(c.AddBinding(6, Guid(99), Guid(11), 0, 0, 0.0f, 1.0f)->deviceId, 0);
    EXPECT_EQ(c.AddBinding(7, Guid(1), kNone, 0, 0, 0.0f, 1.0f)->deviceId, 0);
    // Another instance of the same product gets its own entry.
    EXPECT_EQ(c.AddBinding(8, Guid(1), Guid(12), 0, 0, 0.0f, 1.0f)->deviceId, 1);
    // Neither identity: always a new entry.
    EXPECT_EQ(c.AddBinding(9, kNone, kNone, 2, 65, 0.0f, 1.0f)->deviceId, 2);
    // Uses up the last of the four entries: ids 0 and 1 belong to product 1, ids 2 and 3 to the
    // two records without identity.
    EXPECT_EQ(c.AddBinding(9, kNone, kNone, 2, 66, 0.0f, 1.0f)->deviceId, 3);
    EXPECT_EQ(c.GetDeviceCount(), 4u);
    const ControllerDeviceEntry* entry = c.FindDeviceById(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(GuidEquals(entry->instance, Guid(12)));
    EXPECT_EQ(entry->kind, 0u);

    // A fifth entry fails and its binding is not added.
    const uint32_t bindings = c.GetBindingCount();
    // The binding table still has plenty of room; the refusal comes from the device table, before
    // a binding slot is taken.
    EXPECT_EQ(c.AddBinding(10, Guid(3), kNone, 1, 0, 0.0f, 1.0f), nullptr);
    EXPECT_EQ(c.GetBindingCount(), bindings);
    EXPECT_EQ(c.GetDeviceCount(), 4u);
    EXPECT_EQ(c.FindOrAddDevice({0, 1, Guid(3), kNone}), -1);
    EXPECT_EQ(c.AddDevice({0, 1, Guid(3), kNone}), -1);
    EXPECT_EQ(c.FindOrAddDevice({0, 0, Guid(1), kNone}), 0) << "a match needs no room";
}

TEST(ControllerConfiguration, ReciprocalRange)
{
    // The cases cover a reversed range that keeps its sign, two ranges small enough to give 1
    // (equal limits and 1e-7), and plain divisions: 0.2 to 0.7 gives 2, -1 to 1 gives 0.5.
    struct Case
    {
        float minimum, maximum, expected;
    } cases[] = {{0.0f, 1.0f, 1.0f}, {0.0f, -1.0f, -1.0f}, {0.5f, 0.5f, 1.0f},
                 {0.2f, 0.7f, 2.0f}, {0.0f, 1e-7f, 1.0f},  {-1.0f, 1.0f, 0.5f}};
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(BindingReciprocalRange(c.minimum, c.maximum), c.expected)
            << c.minimum << " " << c.maximum;
        // A fresh configuration for each case; the check shows that AddBinding stores the same
        // value the free function returns.
        ControllerConfiguration config;
        EXPECT_FLOAT_EQ(config.AddBinding(1, Guid(1), kNone, 0, 0, c.minimum, c.maximum)->reciprocalRange,
                        c.expected);
    }
}

TEST(ControllerConfiguration, BindingCapacityIsKept)
{
    ControllerConfiguration c;
    // The remainders merely vary action and element. The product is the same throughout, so all
    // 324 bindings share one device entry.
    for (uint32_t i = 0; i < ControllerConfiguration::kMaxBindings; ++i)
        ASSERT_NE(c.AddBinding(i % 68, Guid(1), kNone, 0, i % 152, 0.0f, 1.0f), nullptr) << i;
    EXPECT_EQ(c.AddBinding(3, Guid(1), kNone, 0, 0, 0.0f, 1.0f), nullptr);
    // Refused before an entry for a new device would be made.
    EXPECT_EQ(c.AddBinding(3, Guid(2), kNone, 0, 0, 0.0f, 1.0f), nullptr);
    EXPECT_EQ(c.GetBindingCount(), 324u);
    // Still one entry: had the device been resolved before the capacity check, product 2 would
    // have left a second one.
    EXPECT_EQ(c.GetDeviceCount(), 1u);
}

TEST(ControllerConfiguration, FindCountAndRemoveBindings)
{
    ControllerConfiguration c;
    c.AddBinding(1, Guid(1), kNone, 0, 10, 0.0f, 1.0f); // 0: device 0
    c.AddBinding(2, Guid(1), kNone, 0, 11, 0.0f, 1.0f); // 1
    c.AddBinding(1, Guid(2), kNone, 0, 12, 0.0f, 1.0f); // 2: device 1
    c.AddBinding(1, Guid(1), kNone, 0, 13, 0.0f, 1.0f); // 3: device 0
    c.AddBinding(1, Guid(2), kNone, 0, 14, 0.0f, 1.0f); // 4: device 1
    EXPECT_EQ(c.CountBindings(1), 4u);
    EXPECT_EQ(c.CountBindings(3), 0u);
    // Action 1 on device 0 stands at indexes 0 and 3, so rank 1 is element 13.
    EXPECT_EQ(c.FindBinding(1, 0, 1)->element, 13);
    EXPECT_EQ(c.FindBinding(1, 1, 1)->element, 14);
    EXPECT_EQ(c.FindBinding(1, 1, 2), nullptr);
    // Action 2 exists, but only on device 0; both parts of the key have to match.
    EXPECT_EQ(c.FindBinding(2, 1, 0), nullptr);
    // Index 2 has rank 0 despite the earlier action 1 binding, because that one is on device 0.
    // Indexes 3 and 4 each have one predecessor with the same action and device.
    const int32_t positions[] = {0, 0, 0, 1, 1};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(c.GetBindingPosition(i), positions[i]) << i;
    EXPECT_EQ(c.GetBindingPosition(5), -1);
    EXPECT_TRUE(c.IsDeviceUsed(1));

    // This overload counts across devices: action 1 holds elements 10, 12, 13, 14 in that order,
    // so n = 1 is the 12.
    EXPECT_TRUE(c.RemoveBinding(1, 1)); // the second binding of action 1: element 12
    // With 12 gone, 14 moves up to rank 0 on device 1.
    EXPECT_EQ(c.FindBinding(1, 1, 0)->element, 14);
    // Three bindings of action 1 are left, so the valid ranks are 0 to 2.
    EXPECT_FALSE(c.RemoveBinding(1, 3));
    EXPECT_FALSE(c.RemoveBinding(99));
    // Element 14 was the only binding left on device 1.
    EXPECT_EQ(c.RemoveBindingsOfDevice(1), 1u);
    EXPECT_FALSE(c.IsDeviceUsed(1));
    // Takes elements 10 and 13, which leaves just the binding of action 2.
    EXPECT_EQ(c.RemoveBindingsOfAction(1), 2u);
    ASSERT_EQ(c.GetBindingCount(), 1u);
    EXPECT_EQ(c.GetBinding(0).element, 11);
    EXPECT_TRUE(c.RemoveBinding(0));
    EXPECT_EQ(c.GetBindingCount(), 0u);
}

TEST(ControllerConfiguration, DeviceInstances)
{
    ControllerConfiguration c;
    // Entry 0 starts without an instance, entry 1 with one, so that setting and clearing can both
    // be seen.
    c.AddBinding(1, Guid(1), kNone, 0, 0, 0.0f, 1.0f);
    c.AddBinding(1, Guid(2), Guid(22), 0, 0, 0.0f, 1.0f);
    EXPECT_TRUE(c.SetDeviceInstance(Guid(1), Guid(11)));
    EXPECT_FALSE(c.SetDeviceInstance(Guid(3), Guid(33)));
    EXPECT_EQ(c.FindDeviceByInstance(Guid(11))->id, 0u);
    EXPECT_EQ(c.FindDeviceByProduct(Guid(2))->id, 1u);
    EXPECT_EQ(c.FindDeviceByProduct(Guid(3)), nullptr);
    EXPECT_TRUE(c.UnbindInstance(Guid(11)));
    // The first call cleared the instance, so there is nothing left to match.
    EXPECT_FALSE(c.UnbindInstance(Guid(11)));
    EXPECT_TRUE(GuidIsNull(c.FindDeviceById(0)->instance));
    c.UnbindAllInstances();
    EXPECT_TRUE(GuidIsNull(c.FindDeviceById(1)->instance));
    // Only the instance is cleared; the product must survive, as the entry is found by it from
    // then on.
    EXPECT_TRUE(GuidEquals(c.FindDeviceById(1)->product, Guid(2)));

    EXPECT_TRUE(c.RemoveDeviceByProduct(Guid(2)));
    // Instance 22 cannot match: it was cleared above, and its entry has just been removed as well.
    EXPECT_FALSE(c.RemoveDeviceByInstance(Guid(22)));
    // One entry is left, so index 1 is the first position out of range.
    EXPECT_FALSE(c.RemoveDevice(1));
    EXPECT_TRUE(c.RemoveDevice(0));
    EXPECT_EQ(c.GetDeviceCount(), 0u);
}

TEST(ControllerConfiguration, ValidateRepairAndUnusedDevices)
{
    ControllerConfiguration c;
    c.AddBinding(1, Guid(1), kNone, 0, 0, 0.0f, 1.0f);
    c.AddBinding(2, Guid(2), kNone, 0, 0, 0.0f, 1.0f);
    // Shares the entry of the binding before it, so there are three bindings but two entries.
    c.AddBinding(3, Guid(2), kNone, 0, 1, 0.0f, 1.0f);
    EXPECT_TRUE(c.Validate());
    // Removing an entry a binding still uses breaks the configuration; Repair drops the binding.
    EXPECT_TRUE(c.RemoveDeviceByProduct(Guid(1)));
    // The binding of action 1 still names id 0, which no entry holds any more.
    EXPECT_FALSE(c.Validate());
    c.Repair();
    EXPECT_TRUE(c.Validate());
    EXPECT_EQ(c.GetBindingCount(), 2u);
    EXPECT_EQ(c.CountBindings(1), 0u);

    // Loaded entries that share an id: the later ones go, from the back.
    const ControllerBinding bindings[] = {{1, 7, 1, 0, 0.0f, 1.0f, 1.0f}};
    // The ids run 7, 3, 7, 3. Repair drops index 3, which repeats index 1, then index 2, which
    // repeats index 0, so products 1 and 2 remain. The only binding names id 7 and keeps its entry
    // throughout.
    const ControllerDeviceEntry devices[] = {
        {7, 0, Guid(1), kNone}, {3, 0, Guid(2), kNone}, {7, 0, Guid(3), kNone}, {3, 0, Guid(4), kNone}};
    ASSERT_TRUE(c.CopyFrom(u"Loaded", bindings, 1, devices, 4));
    EXPECT_FALSE(c.Validate());
    c.Repair();
    EXPECT_TRUE(c.Validate());
    ASSERT_EQ(c.GetDeviceCount(), 2u);
    EXPECT_TRUE(GuidEquals(c.GetDevice(0).product, Guid(1)));
    EXPECT_TRUE(GuidEquals(c.GetDevice(1).product, Guid(2)));

    // Id 3 is named by no binding and goes; id 7 is still in use.
    EXPECT_EQ(c.RemoveUnusedDevices(), 1u);
    ASSERT_EQ(c.GetDeviceCount(), 1u);
    EXPECT_EQ(c.GetDevice(0).id, 7u);
    EXPECT_EQ(c.RemoveUnusedDevices(), 0u);
}

TEST(ControllerConfiguration, ReadyArraysAreCheckedAndKeepIdsApart)
{
    ControllerConfiguration c;
    // One binding more than fits, each naming id 0, which the loaded entries below do contain.
    std::vector<ControllerBinding> many(ControllerConfiguration::kMaxBindings + 1,
                                        ControllerBinding{1, 0, 1, 0, 0, 1, 1});
    // Ids 0 and 4 leave a gap on purpose. The other three elements are zero-filled and only back
    // the call that passes a count of 5.
    const ControllerDeviceEntry devices[5] = {{0, 0, Guid(1), kNone}, {4, 0, Guid(2), kNone}};
    // Something to lose, so that a refused copy that had changed the tables would show.
    c.AddBinding(9, Guid(9), kNone, 0, 0, 0.0f, 1.0f);
    EXPECT_FALSE(c.CopyFrom(u"Too many", many.data(), uint32_t(many.size()), devices, 2));
    EXPECT_FALSE(c.CopyFrom(u"Too many", many.data(), 1, devices, 5));
    EXPECT_FALSE(c.CopyFrom(u"Missing", nullptr, 3, devices, 2));
    EXPECT_EQ(c.GetBindingCount(), 1u) << "a refused copy changes nothing";

    // Exactly the capacity, so the limit itself is accepted.
    ASSERT_TRUE(c.CopyFrom(u"Loaded", many.data(), 324, devices, 2));
    EXPECT_TRUE(c.GetName().Equals(u"Loaded"));
    EXPECT_EQ(c.GetBindingCount(), 324u);
    // Follows the highest id, 4 + 1, not the number of entries, which would give 2.
    EXPECT_EQ(c.GetNextDeviceId(), 5u);
    // The table is full, and the next AddBinding needs a slot.
    c.RemoveBinding(0);
    // A new entry takes an id no loaded entry has.
    EXPECT_EQ(c.AddBinding(1, Guid(3), kNone, 0, 0, 0.0f, 1.0f)->deviceId, 5);
    EXPECT_TRUE(c.Validate());

    ControllerConfiguration copy(c);
    EXPECT_TRUE(copy.GetName().Equals(u"Loaded"));
    EXPECT_EQ(copy.GetBindingCount(), 324u);
    // Two loaded entries and the one added for product 3.
    EXPECT_EQ(copy.GetDeviceCount(), 3u);
    copy.Clear();
    EXPECT_EQ(copy.GetBindingCount(), 0u);
    // The copy has tables of its own: clearing it leaves the source with 323 kept bindings and the
    // one added.
    EXPECT_EQ(c.GetBindingCount(), 324u);
}

TEST(ControllerConfiguration, DeviceIdsStayWithinWhatABindingHolds)
{
    ControllerConfiguration c;
    c.AddBinding(1, Guid(1), kNone, 0, 0, 0.0f, 1.0f);
    // More rounds than a byte has values. Id 0 stays with product 1, so rounds 0 to 254 take ids 1
    // to 255; from round 255 on the free-id search gives 1 each time.
    for (uint32_t round = 0; round < 300; ++round)
    {
        ControllerBinding* b = c.AddBinding(2, Guid(2), kNone, 0, 0, 0.0f, 1.0f);
        ASSERT_NE(b, nullptr) << round;
        // Looks the entry up by the id as the binding stores it. An id of 257 cut to one byte
        // would read 1 and find no entry.
        ASSERT_NE(c.FindDeviceById(b->deviceId), nullptr) << "round " << round;
        ASSERT_TRUE(c.Validate()) << round;
        // Binding first, then entry, so each round begins with a valid configuration and needs a
        // new entry again.
        c.RemoveBindingsOfDevice(b->deviceId);
        c.RemoveDeviceByProduct(Guid(2));
    }
}

TEST(ControllerConfiguration, MergeReplacesOrAdds)
{
    ControllerConfiguration mine;
    mine.AddBinding(1, Guid(1), kNone, 0, 10, 0.0f, 1.0f);
    mine.AddBinding(1, Guid(1), kNone, 0, 11, 0.0f, 1.0f);
    mine.AddBinding(2, Guid(2), kNone, 1, 12, 0.0f, 1.0f);

    ControllerConfiguration other;
    // Gives product 7 id 0 and product 1 id 1 here, while product 1 has id 0 in mine. Merging by
    // raw device id would therefore hit the wrong entries.
    other.AddBinding(3, Guid(7), kNone, 1, 77, 0.0f, 1.0f);  // an entry of another product first
    other.AddBinding(1, Guid(1), kNone, 0, 20, 0.5f, 1.0f);  // rank 0 of action 1
    other.AddBinding(1, Guid(1), kNone, 0, 21, 0.0f, -1.0f); // rank 1
    other.AddBinding(1, Guid(1), kNone, 0, 22, 0.0f, 1.0f);  // rank 2: no counterpart

    ControllerConfiguration replaced = mine;
    replaced.Merge(other, true);
    // Ranks 0 and 1 were overwritten in place and rank 2 was appended: 2 + 1.
    EXPECT_EQ(replaced.CountBindings(1), 3u);
    EXPECT_EQ(replaced.FindBinding(1, 0, 0)->element, 20);
    EXPECT_FLOAT_EQ(replaced.FindBinding(1, 0, 0)->minimum, 0.5f);
    // Limits 0.5 and 1.0 give 1 / 0.5; the old value of 1 would show that the limits were copied
    // without it.
    EXPECT_FLOAT_EQ(replaced.FindBinding(1, 0, 0)->reciprocalRange, 2.0f);
    EXPECT_EQ(replaced.FindBinding(1, 0, 1)->element, 21);
    EXPECT_FLOAT_EQ(replaced.FindBinding(1, 0, 1)->reciprocalRange, -1.0f);
    EXPECT_EQ(replaced.FindBinding(1, 0, 2)->element, 22);
    // The product-only entry of product 7 matches nothing here: it is added, and the pad's
    // binding of action 2 is left alone.
    EXPECT_EQ(replaced.CountBindings(3), 1u);
    // Id 1 means product 2 here but product 1 in the other configuration, so this binding shows
    // whether ids were mixed up.
    EXPECT_EQ(replaced.FindBinding(2, 1, 0)->element, 12);
    // Ids 0 and 1 were taken, so the entry added for product 7 has id 2.
    EXPECT_TRUE(
        GuidEquals(replaced.FindDeviceById(replaced.FindBinding(3, 2, 0)->deviceId)->product, Guid(7)));
    EXPECT_TRUE(replaced.Validate());

    ControllerConfiguration added = mine;
    added.Merge(other, false);
    // Without replace nothing is paired: two own bindings plus three from the other.
    EXPECT_EQ(added.CountBindings(1), 5u);
    EXPECT_EQ(added.FindBinding(1, 0, 0)->element, 10);
    // The additions follow the existing ones, giving elements 10, 11, 20, 21, 22 for ranks 0 to 4.
    EXPECT_EQ(added.FindBinding(1, 0, 4)->element, 22);
}

TEST(ControllerConfiguration, MergeMatchesInstancesFirst)
{
    ControllerConfiguration mine;
    mine.AddBinding(1, Guid(1), Guid(11), 0, 10, 0.0f, 1.0f);
    mine.AddBinding(1, Guid(1), Guid(12), 0, 30, 0.0f, 1.0f);
    ControllerConfiguration other;
    // The first entry of product 1 in mine has instance 11. Looking by product first would
    // overwrite element 10 instead of 30.
    other.AddBinding(1, Guid(1), Guid(12), 0, 31, 0.0f, 1.0f);
    mine.Merge(other, true);
    EXPECT_EQ(mine.GetBindingCount(), 2u);
    EXPECT_EQ(mine.FindBinding(1, 0, 0)->element, 10);
    EXPECT_EQ(mine.FindBinding(1, 1, 0)->element, 31);

    // An unknown instance falls back to the product's entry.
    ControllerConfiguration third;
    // Instance 13 is unknown to mine, so the first entry of product 1 is used and its rank 0
    // binding changes from 10 to 40.
    third.AddBinding(1, Guid(1), Guid(13), 0, 40, 0.0f, 1.0f);
    mine.Merge(third, true);
    EXPECT_EQ(mine.FindBinding(1, 0, 0)->element, 40);
}

TEST(ControllerConfigurationSet, PlacesAndAppending)
{
    ControllerConfigurationSet set;
    ControllerConfiguration c = Named(u"Active Configuration");
    c.AddBinding(1, Guid(1), kNone, 0, 0, 0.0f, 1.0f);
    // Places can be written before Initialise has been called; only the range of the place counts.
    EXPECT_TRUE(set.CopyInto(0, c));
    EXPECT_TRUE(set.CopyInto(3, c));
    EXPECT_FALSE(set.CopyInto(4, c));
    set.Initialise(2);
    EXPECT_EQ(set.GetCount(), 2u);
    EXPECT_EQ(set.Get(0)->GetBindingCount(), 0u);
    EXPECT_TRUE(set.Get(0)->GetName().Equals(u""));
    EXPECT_EQ(set.Get(3)->GetBindingCount(), 1u) << "only the first n are cleared";
    EXPECT_EQ(set.Get(4), nullptr);

    EXPECT_TRUE(set.Append(c));
    // Goes to place 3 and replaces the copy put there at the start.
    EXPECT_TRUE(set.Append(Named(u"Second")));
    EXPECT_FALSE(set.Append(c)) << "places 2 and 3 are the appended ones";
    EXPECT_EQ(set.GetAppendedCount(), 2u);
    EXPECT_TRUE(set.Get(3)->GetName().Equals(u"Second"));

    EXPECT_TRUE(set.SetDeviceInstance(2, Guid(1), Guid(11)));
    EXPECT_FALSE(set.SetDeviceInstance(9, Guid(1), Guid(11)));
    EXPECT_TRUE(GuidEquals(set.Get(2)->GetDevice(0).instance, Guid(11)));
    EXPECT_TRUE(set.UnbindAllInstances(2));
    EXPECT_TRUE(GuidIsNull(set.Get(2)->GetDevice(0).instance));
    EXPECT_TRUE(set.Clear(2));
    EXPECT_EQ(set.Get(2)->GetBindingCount(), 0u);
    EXPECT_FALSE(set.Clear(4));
    EXPECT_FALSE(set.UnbindAllInstances(4));
}

TEST(ControllerConfiguration, LookupsByKindAndByEffectId)
{
    // Identities differing only in their last byte are different devices.
    DeviceGuid a = Guid(7);
    DeviceGuid b = a;
    // Flips a single bit, so a comparison that stopped short of the end would call the two equal.
    b.data4[7] = uint8_t(b.data4[7] ^ 0x01);
    EXPECT_FALSE(GuidEquals(a, b));
    EXPECT_TRUE(GuidEquals(a, Guid(7)));

    ControllerConfiguration c = Named(u"Pad");
    EXPECT_EQ(c.FindBinding(5u, 0u), nullptr) << "no bindings at all";
    c.AddBinding(5, Guid(1), Guid(11), 0, 24, 0.0f, 1.0f);
    // The only match lowers n from 1 to 0 and the table ends before a second one turns up.
    EXPECT_EQ(c.FindBinding(5u, 1u), nullptr) << "one binding of the kind has no second";
    c.AddBinding(9, Guid(2), Guid(12), 0, 3, 0.0f, 1.0f);
    c.AddBinding(5, Guid(2), Guid(12), 0, 40, 0.0f, 1.0f);
    c.AddBinding(5, Guid(1), Guid(11), 0, 41, 0.0f, 1.0f);
    // Whatever the device, in entry order.
    const uint16_t expected[] = {24, 40, 41};
    // Elements 24 and 41 are on device 0 and 40 is on device 1; the binding of action 9 between
    // them does not use up a rank.
    for (uint32_t n = 0; n < 3; ++n)
    {
        const ControllerBinding* found = c.FindBinding(5u, n);
        ASSERT_NE(found, nullptr) << n;
        EXPECT_EQ(found->element, expected[n]) << n;
        EXPECT_EQ(found->action, 5u);
    }
    EXPECT_EQ(c.FindBinding(5u, 3u), nullptr);
    EXPECT_EQ(c.FindBinding(9u, 0u)->element, 3u);
    EXPECT_EQ(c.FindBinding(6u, 0u), nullptr);

    // Effect entries are found by their leading id.
    const ControllerDeviceEntry* effect = c.FindEffect(1);
    ASSERT_NE(effect, nullptr);
    // Id 1 belongs to the second device added, the one the action 9 binding brought in.
    EXPECT_TRUE(GuidEquals(effect->instance, Guid(12)));
    EXPECT_EQ(c.FindEffect(0)->id, 0u);
    // Two devices were added, so ids 0 and 1 are the only ones held.
    EXPECT_EQ(c.FindEffect(2), nullptr);
    ControllerConfiguration empty = Named(u"None");
    EXPECT_EQ(empty.FindEffect(0), nullptr);
}
