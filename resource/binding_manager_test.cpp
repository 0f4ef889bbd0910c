/*
 * Checks the binding registry with a small local struct and two getters, one that adds its index
 * to the stored value and one that reports no value. The first test registers, provokes refusals
 * and then reads on one manager, so its reads depend on the properties registered before them. The
 * second fills the type table and tries one entry more.
 */
#include "resource/binding_manager.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace
{
struct Sample
{
    int32_t value;
};
// Adding the index makes the element number that Read passes on visible in the result.
bool GetValue(void* object, void* out, uint32_t index)
{
    *static_cast<int32_t*>(out) = static_cast<Sample*>(object)->value + int32_t(index);
    return true;
}
bool GetNothing(void*, void*, uint32_t)
{
    return false;
}
} // namespace

TEST(BindingManager, TypesRegisterOnceAndGettersReadLiveObjects)
{
    DovBinding::BindingManager manager;
    EXPECT_STREQ(manager.OwnerName(), "Game Logic Module");
    EXPECT_TRUE(manager.RegisterType("Sample", sizeof(Sample), "first"));
    // Answers true yet changes nothing: the size 99 and the second text are dropped, as the checks
    // below show.
    EXPECT_TRUE(manager.RegisterType("Sample", 99, "second"));
    EXPECT_EQ(manager.TypeCount(), 1u);
    EXPECT_FALSE(manager.RegisterType(nullptr, 4, "nameless"));
    EXPECT_EQ(manager.TypeCount(), 1u);
    EXPECT_EQ(manager.FindType("Sample")->size, sizeof(Sample));
    EXPECT_STREQ(manager.FindType("Sample")->description, "first");
    EXPECT_EQ(manager.FindType("sample"), nullptr); // names are case-sensitive

    EXPECT_TRUE(manager.RegisterMethod("Sample", "Value", nullptr, GetValue, 1, DovBinding::kInt32, 1, "v"));
    EXPECT_TRUE(
        manager.RegisterMethod("Sample", "Indexed", nullptr, GetValue, 3, DovBinding::kInt32, 2, "i"));
    EXPECT_TRUE(manager.RegisterMethod("Sample", "None", nullptr, GetNothing, 1, DovBinding::kInt32, 1, "n"));
    EXPECT_FALSE(manager.RegisterMethod("Missing", "Value", nullptr, GetValue, 1, DovBinding::kInt32, 1, ""));
    EXPECT_FALSE(manager.RegisterMethod("Sample", "Bad", nullptr, GetValue, 1, DovBinding::kInt32, 0, ""));
    EXPECT_FALSE(manager.RegisterMethod("Sample", "Null", nullptr, nullptr, 1, DovBinding::kInt32, 1, ""));

    Sample sample{40};
    int32_t out = 0;
    EXPECT_TRUE(manager.Read("Sample", "Value", &sample, &out));
    EXPECT_EQ(out, 40);
    EXPECT_TRUE(manager.Read("Sample", "Indexed", &sample, &out, 3));
    EXPECT_EQ(out, 42); // element 3 is index 2
    EXPECT_FALSE(manager.Read("Sample", "Indexed", &sample, &out, 4));
    EXPECT_FALSE(manager.Read("Sample", "Indexed", &sample, &out, 0));
    // The property is found and in range here, so the false is the getter's own.
    EXPECT_FALSE(manager.Read("Sample", "None", &sample, &out));
    EXPECT_FALSE(manager.Read("Sample", "Unknown", &sample, &out));
    EXPECT_FALSE(manager.Read("Sample", "Value", nullptr, &out));
}

TEST(BindingManager, AFullTypeTableRefuses)
{
    static DovBinding::BindingManager manager;
    // Each name needs its own buffer, since the manager keeps the pointer and not a copy.
    static char names[DovBinding::BindingManager::kMaxTypes + 1][8];
    for (uint32_t i = 0; i <= DovBinding::BindingManager::kMaxTypes; ++i)
    {
        // For i = 149 the last slot is filled; i = 150 must be refused.
        std::snprintf(names[i], sizeof(names[i]), "T%u", i);
        EXPECT_EQ(manager.RegisterType(names[i], 4, ""), i < DovBinding::BindingManager::kMaxTypes) << i;
    }
    EXPECT_EQ(manager.TypeCount(), DovBinding::BindingManager::kMaxTypes);
}
