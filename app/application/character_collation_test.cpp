/*
 * Checks the argument block CharacterViewFor fills for a view, the cases in which it refuses, and
 * the installed callback. The fixture builds real modules but never draws: it fills their public
 * fields, asks for a view and compares the block with them. The arguments, levels and scales are
 * fixture members, so their values carry over between calls within one test, and a check for an
 * absent value needs a cleared block first.
 */
#include "app/application/character_collation.h"

#include <gtest/gtest.h>

#include <memory>

#include "animation/character/character_module.h"
#include "graphics/graphics_module.h"
#include "graphics/visible_entities.h"
#include "racecar/race_car_module.h"
#include "render/packets/render_camera.h"

namespace character_collation_tests
{
using KoMathVPU::Vector4;

// A plain function, because the race car links take a function pointer; 3 is a car that the view
// does not list, which shows that the local car is found independently of the list.
int32_t LocalCar()
{
    return 3;
}

class CharacterCollationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        graphics = std::make_unique<GraphicsModule>();
        raceCars = std::make_unique<RaceCarModule>();
        characters = std::make_unique<CharacterModule>();
        entities = std::make_unique<FilteredEntityData>();
        links.graphics = graphics.get();
        links.raceCars = raceCars.get();
        links.characters = characters.get();
        // The eye is taken from the translation row of this matrix, so the three different numbers
        // would reveal swapped components.
        camera.cameraToWorld.rows[3] = Vector4{7, 8, 9, 1};
        // The ids are deliberately out of order, which shows that the view's own order is kept.
        entities->characters[0] = 905;
        entities->characters[1] = 902;
        entities->characterCount = 2;
        lists.slotCount = 20;
    }
    // The view borrows the fixture's camera, entities and lists, and the last member, the lighting
    // records, stays null because characters do not use it.
    CollationView View(uint32_t kind) { return {kind, 0, &camera, entities.get(), &lists, nullptr}; }

    std::unique_ptr<GraphicsModule> graphics;
    std::unique_ptr<RaceCarModule> raceCars;
    std::unique_ptr<CharacterModule> characters;
    std::unique_ptr<FilteredEntityData> entities;
    WorldCollationLinks links;
    RenderCamera camera{};
    RenderListSet lists{};
    CharacterDrawArgs args;
    uint32_t lods[8] = {};
    float scales[8] = {};
};

TEST_F(CharacterCollationTest, TheMainViewHandsItsVisibleDriversToTheCharacterModule)
{
    graphics->characterDetailLevels.levels[2] = 1;
    graphics->characterDetailLevels.levels[5] = 3;
    graphics->environmentValues.keyLightColour = {0.5f, 0.25f, 0.125f, 1.0f};
    // The base id makes entity 604 car 4 and entity 601 car 1.
    raceCars->baseEntityId = 600;
    raceCars->links.getLocalPlayerRaceCar = LocalCar;
    // Cars 4 and 1 are listed, with their light values in the list's order.
    entities->raceCars[0] = 604;
    entities->raceCars[1] = 601;
    entities->raceCarCount = 2;
    // The first value goes with the first listed car, car 4, and the second with car 1.
    links.carLightValues[0] = 0.25f;
    links.carLightValues[1] = 0.75f;
    links.carLightCount = 2;
    ASSERT_TRUE(CharacterViewFor(links, View(kCollationMainView), CollationSlots{13, {49, 50}}, args, lods, scales));
    EXPECT_EQ(args.list, 13u);
    EXPECT_EQ(args.slots[0], 49u);
    EXPECT_EQ(args.slots[1], 50u);
    EXPECT_EQ(args.lists, &lists);
    EXPECT_EQ(args.commands, &lists.commands);
    EXPECT_EQ(args.context, &graphics->renderer.frame.globalContext);
    EXPECT_EQ(args.count, 2u);
    EXPECT_EQ(args.ids[0], 905u);
    EXPECT_EQ(args.ids[1], 902u);
    EXPECT_EQ(args.lods[2], 1u);
    EXPECT_EQ(args.lods[5], 3u);
    // Level 0 was not set above, so this is the module's starting value, copied like the others.
    EXPECT_EQ(args.lods[0], 4u);
    EXPECT_EQ(args.carLightScales[4], 0.25f);
    EXPECT_EQ(args.carLightScales[1], 0.75f);
    // Car 0 is not in the view's list and keeps the neutral scale of 1.
    EXPECT_EQ(args.carLightScales[0], 1.0f);
    EXPECT_EQ(args.lightColour.y, 0.25f);
    EXPECT_EQ(args.eye.x, 7.0f);
    EXPECT_EQ(args.eye.z, 9.0f);
    EXPECT_EQ(args.localCar, 3);
    EXPECT_FALSE(args.envmapPass);
    // The cars' frame lighting lights the drivers and gives their fog.
    ASSERT_NE(links.carLighting, nullptr);
    EXPECT_EQ(args.carLighting, links.carLighting->setups);
    EXPECT_EQ(args.fog, &links.carLighting->fog);
}

TEST_F(CharacterCollationTest, NoModuleListsOrSlotDrawsNothing)
{
    // Each refusal removes one requirement from an otherwise complete view, so a failure points to
    // a single condition.
    links.characters = nullptr;
    EXPECT_FALSE(CharacterViewFor(links, View(kCollationMainView), CollationSlots{13, {49, 50}}, args, lods, scales));
    links.characters = characters.get();
    EXPECT_FALSE(CharacterViewFor(links, View(kCollationMainView), CollationSlots{kNoCollationSlot, {49, 50}}, args,
                                  lods, scales));
    CollationView view = View(kCollationMainView);
    view.objectLists = nullptr;
    EXPECT_FALSE(CharacterViewFor(links, view, CollationSlots{13, {49, 50}}, args, lods, scales));
    // With no local player the drivers all count as others'.
    ASSERT_TRUE(CharacterViewFor(links, View(kCollationMainView), CollationSlots{13, {49, 50}}, args, lods, scales));
    EXPECT_EQ(args.localCar, -1);
    // The fog is set from the frame's values; without the cars' lighting there is neither.
    graphics->environmentValues.fog.distance = {0.01f, 0.0f, 1.0f, 0.25f};
    // An environment map face is accepted like the main view; the only difference in the block is
    // the flag checked below.
    ASSERT_TRUE(CharacterViewFor(links, View(kCollationEnvmapFace), CollationSlots{13, {49, 50}}, args, lods, scales));
    ASSERT_NE(args.fog, nullptr);
    EXPECT_EQ(args.fog->distance.x, 0.01f);
    EXPECT_TRUE(args.envmapPass);
    links.carLighting.reset();
    // CharacterViewFor leaves the fog and the car lighting alone when the links have none, so
    // without this reset the pointers from the previous call, now dangling, would still be there.
    args = CharacterDrawArgs{};
    ASSERT_TRUE(CharacterViewFor(links, View(kCollationMainView), CollationSlots{13, {49, 50}}, args, lods, scales));
    EXPECT_EQ(args.fog, nullptr);
    EXPECT_EQ(args.carLighting, nullptr);
    // A view without a second slot names none in its packets.
    ASSERT_TRUE(CharacterViewFor(links, View(kCollationMainView), CollationSlots{13, {51, kNoCollationSlot}}, args,
                                 lods, scales));
    EXPECT_EQ(args.slots[0], 51u);
    // The missing slot is narrowed to a byte for the packets, where 255 marks it.
    EXPECT_EQ(args.slots[1], 255u);
}

TEST(CharacterCollationInstall, TheCharactersEntryIsInstalledAndTheOthersLeftAlone)
{
    CollationSubmitters submitters;
    WorldCollationLinks links;
    InstallCharacterSubmitter(submitters, links);
    EXPECT_NE(submitters.characters, nullptr);
    EXPECT_EQ(submitters.context, &links);
    EXPECT_EQ(submitters.raceCars, nullptr);
    // With nothing to draw the entry does nothing.
    FilteredEntityData entities{};
    // The null object lists alone make CharacterViewFor refuse, so the callback returns before it
    // reaches a character module.
    CollationView view{kCollationMainView, 0, nullptr, &entities, nullptr, nullptr};
    submitters.characters(submitters.context, view, CollationSlots{13, {49, 50}});
}
} // namespace character_collation_tests
