/*
 * Checks that the sync text is registered under its published name and that its value appears only
 * after BeginLoad. SyncFixture registers a model, and its Read follows the whole path from the
 * published root to a text buffer, so the tests see what a bound text reader would get.
 */
#include "ui/viewmodels/profile_sync_view_model.h"

#include <gtest/gtest.h>

#include "core/text/crc.h"
#include "resource/binding/binding_test_fixture.h"
#include "resource/binding/text_binding_readers.h"

namespace profile_sync_view_model_test
{
using namespace DovViewModels;

struct SyncFixture : BindingTest::Registry
{
    // The model is a member and so already built when the constructor's body registers its
    // address.
    SyncFixture() { EXPECT_TRUE(ProfileSyncViewModel::RegisterBindingType(manager, &model)); }
    // The text the reader shows, or "<none>" when it failed.
    std::string Read()
    {
        DovBinding::BindingPath path;
        path.Parse("ProfileSync.StageDesc", &manager);
        DovBinding::BufferTextBindingReader reader(&path, &manager);
        // The marker text would show up in a result if the reader reported success without writing
        // to the buffer.
        char buffer[64] = "untouched";
        reader.Read(buffer, sizeof(buffer));
        return reader.HasFailed() ? std::string("<none>") : std::string(buffer);
    }
    ProfileSyncViewModel model;
};

TEST(ProfileSyncViewModelTest, StartsEmptyAndInvalid)
{
    ProfileSyncViewModel model;
    EXPECT_EQ(model.valid, 0);
    EXPECT_EQ(model.stageText.GetCapacity(), 256u);
    EXPECT_EQ(model.stageText.GetLength(), 0u);
}

TEST(ProfileSyncViewModelTest, RegisteredAsPublishedRoot)
{
    SyncFixture f;
    const auto* type = f.manager.FindType(StringCrc32("ProfileSyncViewModel"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "Profile Sync State");
    const auto* stage = DovBinding::BindingManager::FindProperty(type, StringCrc32("StageDesc"));
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->valueCode, DovBinding::EBindingValueType::WideTextPointer);
    EXPECT_EQ(stage->arity, 1u);
    EXPECT_EQ(stage->count, 1u);
    EXPECT_STREQ(stage->description, "The current state of the sync");
    const auto* root = f.manager.FindObject(StringCrc32("ProfileSync"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, &f.model);
    EXPECT_STREQ(root->description, "Profile Sync State");
}

TEST(ProfileSyncViewModelTest, NoValueUntilLoadedThenTheText)
{
    SyncFixture f;
    // Text is written before the load on purpose: a read must fail because of the valid flag, not
    // because the text is empty. BeginLoad then discards it, and the read succeeds with an empty
    // text, which is different from having no value.
    f.model.stageText.AssignNarrow("stale");
    EXPECT_EQ(f.Read(), "<none>");
    f.model.BeginLoad();
    EXPECT_EQ(f.model.valid, 1);
    EXPECT_EQ(f.Read(), "");
    // No further load or registration is needed, since the property leads to the model's own
    // buffer.
    f.model.stageText.AssignNarrow("Saving profile");
    EXPECT_EQ(f.Read(), "Saving profile");
    // A second load empties it again.
    f.model.BeginLoad();
    EXPECT_EQ(f.Read(), "");
}
} // namespace profile_sync_view_model_test
