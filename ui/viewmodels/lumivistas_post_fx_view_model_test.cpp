/*
 * Exercises the photo camera's picture settings through a live binding registry, so values are
 * checked both in the model's own array and as a screen would read them by path. The fixture
 * registers an unloaded model; tests call Load themselves, then change items directly or by
 * command and read the result back. Positions differ by one between the two views: path index 1
 * and selected index 1 both mean items[0]. The model holds the address of the fixture's
 * saturation, so a test that wants another default must set it before Load or ResetToDefaults
 * reads it.
 */
#include "ui/viewmodels/lumivistas_post_fx_view_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "core/text/crc.h"
#include "resource/binding/binding_test_fixture.h"
#include "resource/binding/text_binding_readers.h"
#include "resource/binding/typed_binding_readers.h"

namespace lumivistas_post_fx_view_model_test
{
using namespace DovViewModels;
using DovBinding::BindingPath;
using DovBinding::FloatBindingReader;
using DovBinding::IntBindingReader;

struct PostFxFixture : BindingTest::Registry
{
    // Leaves the list unloaded so that the state before Load can be tested. The pointer to
    // saturation is set here because Load derives the worldSaturation default from it.
    PostFxFixture()
    {
        model.Initialise(&owner);
        model.worldSaturation = &saturation;
        EXPECT_TRUE(LumivistasPostFxViewModel::RegisterBindingType(manager, &model));
    }
    // Returns what the integer reader wrote, including its codes such as kNull and
    // kIndexOutOfRange. Starting from -100 keeps a reader that writes nothing from passing for an
    // expected 0.
    int32_t Read(const char* text)
    {
        BindingPath path;
        path.Parse(text, &manager);
        IntBindingReader reader(&path, &manager);
        int32_t out = -100;
        reader.Read(&out);
        return out;
    }
    float ReadFloat(const char* text)
    {
        BindingPath path;
        path.Parse(text, &manager);
        FloatBindingReader reader(&path, &manager);
        float out = -100.0f;
        reader.Read(&out);
        return out;
    }
    std::string ReadText(const char* text)
    {
        BindingPath path;
        path.Parse(text, &manager);
        DovBinding::BufferTextBindingReader reader(&path, &manager);
        char buffer[64] = "untouched";
        reader.Read(buffer, sizeof(buffer));
        return reader.HasFailed() ? std::string("<none>") : std::string(buffer);
    }
    bool Send(const char* routing, const char* command, const char* argument)
    {
        return model.HandleCommand(routing, command, argument);
    }
    std::array<float, 6> Parameters() const
    {
        std::array<float, 6> out{};
        model.GetPostFxParameters(out.data());
        return out;
    }
    // Only the address matters: Initialise must hand it on to the model's module pointer
    // unchanged.
    int owner = 0;
    // 0.87 is not a whole tenth, so the usual default of 8 also shows the truncation (8.7 becomes
    // 8).
    float saturation = 0.87f;
    LumivistasPostFxViewModel model;
};

// 32 key bytes plus four 4-byte integers make 48. A pointer or another field would change the size
// and break screens that copy items whole.
TEST(LumivistasPostFxViewModelTest, ItemIsPointerFree)
{
    EXPECT_EQ(sizeof(LumivistasPostFxItemViewModel), 48u);
}

// Eight is one past the seven items that Load makes, so before loading the selection points at no
// item.
TEST(LumivistasPostFxViewModelTest, BeforeLoadNothingAndEightSelected)
{
    PostFxFixture f;
    EXPECT_EQ(f.model.module, &f.owner);
    EXPECT_EQ(f.Read("LumivistasPostFxViewModel.ItemCount"), 0);
    EXPECT_EQ(f.Read("LumivistasPostFxViewModel.SelectedIndex"), 8);
    EXPECT_EQ(f.ReadText("LumivistasPostFxViewModel.RoutingId"), "LUMIVISTASPOSTFX");
}

TEST(LumivistasPostFxViewModelTest, RegistersItemTypeThenModel)
{
    PostFxFixture f;
    const auto* item = f.manager.FindType(StringCrc32("LumivistasPostFxItemViewModel"));
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->description, "Lumivistas PostFx Item");
    // These names and type codes are what paths and readers resolve against, so renaming a
    // property or changing its type breaks the screens that bind to it.
    const struct
    {
        const char* name;
        DovBinding::EBindingValueType code;
        const char* description;
    } itemRows[] = {
        {"Name", DovBinding::EBindingValueType::StringId, "Name"},
        {"MinValue", DovBinding::EBindingValueType::UInt32, "MinValue"},
        {"MaxValue", DovBinding::EBindingValueType::UInt32, "Max Value"},
        {"CurrentValue", DovBinding::EBindingValueType::UInt32, "Current Value"},
        {"Fraction", DovBinding::EBindingValueType::Float, "Fraction between min & max"},
    };
    for (const auto& r : itemRows)
    {
        const auto* p = DovBinding::BindingManager::FindProperty(item, StringCrc32(r.name));
        ASSERT_NE(p, nullptr) << r.name;
        EXPECT_EQ(p->valueCode, r.code) << r.name;
        EXPECT_STREQ(p->description, r.description) << r.name;
    }
    const auto* type = f.manager.FindType(StringCrc32("LumivistasPostFxViewModel"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "LumivistasPostFxViewModel");
    // GetItem has count 10, the capacity of the list and not the seven loaded items, and arity 2
    // where the plain properties have 1.
    const struct
    {
        const char* name;
        DovBinding::EBindingValueType code;
        uint32_t count;
        uint32_t arity;
        const char* description;
    } rows[] = {
        {"RoutingId", DovBinding::EBindingValueType::TextPointer, 1, 1, "ID used to send commands from LUA to VMs"},
        {"ItemCount", DovBinding::EBindingValueType::Int32, 1, 1, "Selected GetItemCount index"},
        {"SelectedIndex", DovBinding::EBindingValueType::Int32, 1, 1, "Selected post effect index"},
        {"GetItem", DovBinding::EBindingValueType::ObjectReference, 10, 2, "GetItem"},
    };
    for (const auto& r : rows)
    {
        const auto* p = DovBinding::BindingManager::FindProperty(type, StringCrc32(r.name));
        ASSERT_NE(p, nullptr) << r.name;
        EXPECT_EQ(p->valueCode, r.code) << r.name;
        EXPECT_EQ(p->count, r.count) << r.name;
        EXPECT_EQ(p->arity, r.arity) << r.name;
        EXPECT_STREQ(p->description, r.description) << r.name;
    }
    const auto* root = f.manager.FindObject(StringCrc32("LumivistasPostFxViewModel"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, &f.model);
}

// Checks the same seven items three ways: by array position, by key and by binding path.
TEST(LumivistasPostFxViewModelTest, LoadGivesTheSevenItemsWithDefaults)
{
    PostFxFixture f;
    EXPECT_TRUE(f.model.Load());
    EXPECT_EQ(f.Read("LumivistasPostFxViewModel.ItemCount"), 7);
    EXPECT_EQ(f.Read("LumivistasPostFxViewModel.SelectedIndex"), 1);
    const struct
    {
        const char* key;
        uint32_t name;
        uint32_t minimum;
        uint32_t maximum;
        uint32_t current;
    } expected[] = {
        {"brightness", 729390, 0, 10, 5},     {"contrast", 729391, 0, 10, 5},     {"motionBlur", 729397, 0, 10, 5},
        {"worldSaturation", 729396, 0, 10, 8}, {"depthOfField", 729398, 0, 10, 0}, {"focalLength", 729466, 0, 10, 5},
        {"showDamage", 729399, 0, 1, 1},
    };
    for (uint32_t i = 0; i < 7; ++i)
    {
        const LumivistasPostFxItemViewModel* item = f.model.GetItem(i);
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->key, expected[i].key);
        EXPECT_EQ(item->name, expected[i].name) << i;
        EXPECT_EQ(item->minimum, expected[i].minimum) << i;
        EXPECT_EQ(item->maximum, expected[i].maximum) << i;
        EXPECT_EQ(item->current, expected[i].current) << i;
        // FindItem must return the address inside the model's own array, not a copy, because
        // callers may change the item through it.
        EXPECT_EQ(f.model.FindItem(expected[i].key), item);
    }
    // Path indices start at 1, so GetItem[7] is showDamage with maximum 1 and GetItem[4] is
    // worldSaturation.
    EXPECT_EQ(f.Read("LumivistasPostFxViewModel.GetItem[1].CurrentValue"), 5);
    EXPECT_EQ(f.Read("LumivistasPostFxViewModel.GetItem[7].MaxValue"), 1);
    EXPECT_EQ(f.Read("LumivistasPostFxViewModel.GetItem[4].CurrentValue"), 8);
    EXPECT_EQ(f.Read("LumivistasPostFxViewModel.GetItem[6].MaxValue"), 10);
    // Index 8 is inside the capacity of ten but past the seven items, so it reads as null. Indices
    // 0 and 11 lie outside 1 to 10 and are refused as out of range.
    EXPECT_EQ(f.Read("LumivistasPostFxViewModel.GetItem[8].CurrentValue"), IntBindingReader::kNull);
    EXPECT_EQ(f.Read("LumivistasPostFxViewModel.GetItem[11]"), IntBindingReader::kIndexOutOfRange);
    EXPECT_EQ(f.Read("LumivistasPostFxViewModel.GetItem[0]"), IntBindingReader::kIndexOutOfRange);
    // A key must match whole and in the same case.
    EXPECT_EQ(f.model.FindItem("brightnes"), nullptr);
    EXPECT_EQ(f.model.FindItem("Brightness"), nullptr);
}

TEST(LumivistasPostFxViewModelTest, DefaultsGiveTheParameters)
{
    PostFxFixture f;
    // Set before Load, since 0.5 x 10 gives a current value of 5 and so a parameter of 0.5.
    f.saturation = 0.5f;
    f.model.Load();
    const auto p = f.Parameters();
    // Brightness, contrast, depth of field and focal length map 0 to 10 onto -1 to 1, so 5 gives 0
    // and 0 gives -1. Motion blur and world saturation map onto 0 to 1.
    EXPECT_FLOAT_EQ(p[0], 0.0f);
    EXPECT_FLOAT_EQ(p[1], 0.0f);
    EXPECT_FLOAT_EQ(p[2], 0.5f);
    EXPECT_FLOAT_EQ(p[3], 0.5f);
    EXPECT_FLOAT_EQ(p[4], -1.0f);
    EXPECT_FLOAT_EQ(p[5], 0.0f);
    EXPECT_FALSE(f.model.IsDamageHidden());
}

TEST(LumivistasPostFxViewModelTest, ParametersFollowEachItem)
{
    PostFxFixture f;
    f.model.Load();
    // Seven different values, so two parameters read from swapped items would show. Brightness 8
    // gives 2 x 0.8 - 1 = 0.6, while motion blur 7 gives plain 0.7.
    const uint32_t values[7] = {8, 3, 7, 2, 9, 1, 0};
    for (uint32_t i = 0; i < 7; ++i)
        f.model.items[i].current = values[i];
    const auto p = f.Parameters();
    EXPECT_FLOAT_EQ(p[0], 0.6f);
    EXPECT_FLOAT_EQ(p[1], -0.4f);
    EXPECT_FLOAT_EQ(p[2], 0.7f);
    EXPECT_FLOAT_EQ(p[3], 0.2f);
    EXPECT_FLOAT_EQ(p[4], 0.8f);
    EXPECT_FLOAT_EQ(p[5], -0.8f);
    EXPECT_TRUE(f.model.IsDamageHidden());
    // The minimum takes no part.
    f.model.items[0].minimum = 4;
    EXPECT_FLOAT_EQ(f.Parameters()[0], 0.6f);
    // Fraction does subtract the minimum: (8 - 4) / (10 - 4). The parameters and the screen's bar
    // thus part ways once a minimum is not 0.
    EXPECT_FLOAT_EQ(f.model.items[0].Fraction(), 4.0f / 6.0f);
}

TEST(LumivistasPostFxViewModelTest, WorldSaturationDefaultIsTruncated)
{
    const struct
    {
        float saturation;
        // The default is not held to the item's maximum: 1.35 gives 13 although the maximum is 10.
        // A negative saturation gives 0 instead of wrapping to a huge unsigned value.
        uint32_t value;
    } cases[] = {{0.87f, 8}, {0.99f, 9}, {1.0f, 10}, {0.0f, 0}, {1.35f, 13}, {-0.5f, 0}};
    for (const auto& c : cases)
    {
        PostFxFixture f;
        f.saturation = c.saturation;
        f.model.Load();
        EXPECT_EQ(f.model.FindItem("worldSaturation")->current, c.value) << c.saturation;
    }
    PostFxFixture none;
    // Without a renderer value the saturation counts as 1, which gives 10.
    none.model.worldSaturation = nullptr;
    none.model.Load();
    EXPECT_EQ(none.model.FindItem("worldSaturation")->current, 10u);
}

TEST(LumivistasPostFxViewModelTest, CommandsSelectAndSetUnclamped)
{
    PostFxFixture f;
    f.model.Load();
    EXPECT_TRUE(f.Send("LUMIVISTASPOSTFX", "SetSelectedIndex", "3"));
    EXPECT_EQ(f.Read("LumivistasPostFxViewModel.SelectedIndex"), 3);
    EXPECT_TRUE(f.Send("LUMIVISTASPOSTFX", "SetCurrentValue", "12"));
    EXPECT_EQ(f.model.items[2].current, 12u);
    // 12 of 10 passes straight through as 1.2, to the renderer parameter and to the bound fraction
    // alike.
    EXPECT_FLOAT_EQ(f.Parameters()[2], 1.2f);
    EXPECT_FLOAT_EQ(f.ReadFloat("LumivistasPostFxViewModel.GetItem[3].Fraction"), 1.2f);
    // The other items keep their values.
    EXPECT_EQ(f.model.items[1].current, 5u);
    EXPECT_EQ(f.model.items[3].current, 8u);
    // Unknown commands are consumed; text arguments read as 0.
    EXPECT_TRUE(f.Send("LUMIVISTASPOSTFX", "Nonsense", "4"));
    EXPECT_EQ(f.model.items[2].current, 12u);
    EXPECT_TRUE(f.Send("LUMIVISTASPOSTFX", "SetCurrentValue", "abc"));
    EXPECT_EQ(f.model.items[2].current, 0u);
    // Another routing id passes on.
    EXPECT_FALSE(f.Send("PLAYERS", "SetSelectedIndex", "5"));
    EXPECT_FALSE(f.Send(nullptr, "SetSelectedIndex", "5"));
    // The selection still reads 3, so the two refused commands had no effect before they returned
    // false.
    EXPECT_EQ(f.model.selectedIndex, 3);
}

TEST(LumivistasPostFxViewModelTest, SetCurrentValueOutsideTheListChangesNothing)
{
    PostFxFixture f;
    f.model.Load();
    // With seven items the valid selections are 1 to 7. Here 8 names a free slot in the array, 11
    // lies past the array, and 0 and -2 lie before it.
    for (const char* selection : {"0", "8", "11", "-2"})
    {
        EXPECT_TRUE(f.Send("LUMIVISTASPOSTFX", "SetSelectedIndex", selection));
        EXPECT_TRUE(f.Send("LUMIVISTASPOSTFX", "SetCurrentValue", "9"));
        // Looks at all ten slots, so a write into a free one is caught as well. No default is 9,
        // so a 9 could only come from the command.
        for (uint32_t i = 0; i < LumivistasPostFxViewModel::kMostItems; ++i)
            EXPECT_NE(f.model.items[i].current, 9u) << selection << " " << i;
    }
    // The last valid selection does write, which shows that the upper bound is not one too low.
    EXPECT_TRUE(f.Send("LUMIVISTASPOSTFX", "SetSelectedIndex", "7"));
    EXPECT_TRUE(f.Send("LUMIVISTASPOSTFX", "SetCurrentValue", "0"));
    EXPECT_TRUE(f.model.IsDamageHidden());
}

TEST(LumivistasPostFxViewModelTest, ResetRestoresDefaultsAndKeepsSelection)
{
    PostFxFixture f;
    f.model.Load();
    for (uint32_t i = 0; i < 7; ++i)
        f.model.items[i].current = 3;
    f.model.selectedIndex = 5;
    // 0.42 x 10 truncates to 4, so the expected 4 proves that the reset asks the renderer again
    // and does not restore the 8 from Load.
    f.saturation = 0.42f; // read again
    f.model.ResetToDefaults();
    const uint32_t expected[7] = {5, 5, 5, 4, 0, 5, 1};
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(f.model.items[i].current, expected[i]) << i;
    EXPECT_EQ(f.model.selectedIndex, 5);
    EXPECT_EQ(f.model.itemCount, 7);
}

TEST(LumivistasPostFxViewModelTest, LoadAgainDoesNotGrowAndListIsBounded)
{
    PostFxFixture f;
    f.model.Load();
    f.model.Load();
    EXPECT_EQ(f.model.itemCount, 7);
    // Seven loaded items leave three free slots; the fourth addition is refused and the count
    // stays at 10.
    EXPECT_TRUE(f.model.AddItem("a", 1, 0, 1, 0));
    EXPECT_TRUE(f.model.AddItem("b", 2, 0, 1, 0));
    EXPECT_TRUE(f.model.AddItem("a-very-long-key-that-does-not-fit-in-the-item", 3, 0, 1, 0));
    EXPECT_FALSE(f.model.AddItem("d", 4, 0, 1, 0));
    EXPECT_EQ(f.model.itemCount, 10);
    // The 32-byte key field keeps 31 characters and the terminator, so a longer key is cut and the
    // item is still added.
    EXPECT_EQ(std::strlen(f.model.items[9].key), 31u);
    EXPECT_EQ(f.model.items[9].name, 3u);
    EXPECT_EQ(f.Read("LumivistasPostFxViewModel.GetItem[10].MaxValue"), 1);
}
} // namespace lumivistas_post_fx_view_model_test
