/*
 * Checks the tree through the paths that use it: how counts and shared nodes develop, when cached
 * values change, and what readers get when a path leads nowhere. Most cases follow one cycle: add
 * paths, change the sample object or its registration, call Update, then read again. Reads go
 * through a typed reader that is handed the path's resolved node. The live allocation counter
 * shows whether nodes and caches were given back.
 */
#include "resource/binding/binding_tree.h"

#include <gtest/gtest.h>

#include "resource/binding/binding_test_fixture.h"
#include "resource/binding/typed_binding_readers.h"

namespace
{
using namespace BindingTest;
using DovBinding::BindingPath;
using DovBinding::BindingTree;

// The tree uses the manager and heap of the base class. The destructor body runs before members
// and base are destroyed, so Clear still finds both alive.
struct TreeFixture : Fixture
{
    TreeFixture() { tree.Init(&heap); }
    ~TreeFixture() { tree.Clear(); }

    // Starts from 0, so a result of kNull shows that the reader itself reported a missing value.
    int32_t ReadInt(BindingPath& path)
    {
        DovBinding::IntBindingReader reader(&path, &manager);
        reader.SetNode(path.resolvedNode);
        int32_t out = 0;
        reader.Read(&out);
        return out;
    }

    BindingTree tree{&manager};
};

TEST(BindingTree, SharedNodesAreCountedAndFreedAfterTheLastRemoval)
{
    TreeFixture f;
    BindingPath a = f.Path("Sample.Inner[2].A");
    BindingPath b = f.Path("Sample.Inner[2].B");
    f.tree.AddBinding(a);
    f.tree.AddBinding(a);
    f.tree.AddBinding(b);
    ASSERT_EQ(f.tree.GetRootCount(), 1u);
    const DovBinding::BindingNode* root = f.tree.GetRoot(0);
    // Two adds of a and one of b pass through the root: 2 + 1 = 3.
    EXPECT_EQ(root->referenceCount, 3);
    ASSERT_EQ(root->children.count, 1u); // Inner[2] is shared
    const DovBinding::BindingNode* inner = root->children.items[0];
    EXPECT_EQ(inner->referenceCount, 3);
    // Path index 2 is array element 1.
    EXPECT_EQ(inner->value, &f.sample.inner[1]);
    ASSERT_EQ(inner->children.count, 2u);
    EXPECT_EQ(inner->children.items[0]->referenceCount, 2);
    EXPECT_EQ(a.resolvedNode, inner->children.items[0]);
    EXPECT_EQ(f.ReadInt(a), 2);

    // Leaves the root and Inner[2] at 2 and B at 0, so the update frees B alone and the inner
    // pointer stays valid.
    f.tree.RemoveBinding(b);
    EXPECT_EQ(b.resolvedNode, nullptr);
    f.tree.Update();
    EXPECT_EQ(inner->children.count, 1u);
    f.tree.RemoveBinding(a);
    f.tree.Update();
    ASSERT_EQ(f.tree.GetRootCount(), 1u); // a was added twice
    EXPECT_EQ(f.tree.GetRoot(0)->referenceCount, 1);
    f.tree.RemoveBinding(a);
    EXPECT_EQ(f.tree.GetRootCount(), 1u); // freed by the update, not the removal
    f.tree.Update();
    EXPECT_EQ(f.tree.GetRootCount(), 0u);
    EXPECT_EQ(f.tree.GetLiveAllocations(), 0u);
}

TEST(BindingTree, LeafValuesAreTheSnapshotOfTheLastUpdate)
{
    TreeFixture f;
    BindingPath path = f.Path("Sample.I32");
    BindingPath getter = f.Path("Sample.GetItem[3]");
    f.tree.AddBinding(path);
    f.tree.AddBinding(getter);
    ASSERT_NE(path.resolvedNode, nullptr);
    ASSERT_NE(path.resolvedNode->valueCache, nullptr);
    // Changes the sources behind the caches; GetItem[3] reads list[2]. The old values 5 and 12
    // must survive until Update.
    f.sample.i32 = 9;
    f.sample.list[2] = 99;
    EXPECT_EQ(f.ReadInt(path), 5); // the copy taken at AddBinding
    EXPECT_EQ(f.ReadInt(getter), 12);
    f.tree.Update();
    EXPECT_EQ(f.ReadInt(path), 9);
    EXPECT_EQ(f.ReadInt(getter), 99);
    f.tree.RemoveBinding(path);
    f.tree.RemoveBinding(getter);
}

TEST(BindingTree, AFailingGetterFreesTheCache)
{
    TreeFixture f;
    BindingPath path = f.Path("Sample.GetFloat");
    f.tree.AddBinding(path);
    ASSERT_NE(path.resolvedNode->valueCache, nullptr);
    const uint32_t live = f.tree.GetLiveAllocations();
    f.sample.getterHasValue = false;
    f.tree.Update();
    EXPECT_EQ(path.resolvedNode->valueCache, nullptr);
    // The node stays, as its path still counts it; just the cache block is gone, hence one less.
    EXPECT_EQ(f.tree.GetLiveAllocations(), live - 1);
    DovBinding::FloatBindingReader reader(&path, &f.manager);
    reader.SetNode(path.resolvedNode);
    // A start value other than 0 shows that the failed read writes 0.
    float out = 3.0f;
    reader.Read(&out); // falls back to the getter, which has no value
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_EQ(out, 0.0f);
    f.tree.RemoveBinding(path);
}

TEST(BindingTree, AnUnregisteredObjectIsNoLongerRead)
{
    TreeFixture f;
    BindingPath path = f.Path("Sample.I32");
    f.tree.AddBinding(path);
    f.manager.UnregisterObject("Sample");
    f.tree.Update();
    EXPECT_EQ(path.resolvedNode->value, nullptr);
    EXPECT_EQ(path.resolvedNode->valueCache, nullptr);
    EXPECT_EQ(f.ReadInt(path), DovBinding::IntBindingReader::kNull);

    Sample other;
    other.i32 = 31;
    // The node outlived the missing object, so the path reads the new one after an update without
    // being added again.
    f.manager.RegisterObject("Sample", "Sample", &other, "");
    f.tree.Update();
    EXPECT_EQ(f.ReadInt(path), 31);
    // The variable other is destroyed before f, whose destructor runs one more Update. With its
    // count at 0 the node is freed before its cache would be refreshed from the dead object.
    f.tree.RemoveBinding(path);
}

TEST(BindingTree, UnresolvedPathsTakeNoCountsFromOthers)
{
    TreeFixture f;
    BindingPath early = f.Path("Late.Value");
    f.tree.AddBinding(early); // unknown root: nothing added
    EXPECT_EQ(early.resolvedNode, nullptr);
    EXPECT_EQ(f.tree.GetRootCount(), 0u);

    Sample late;
    f.manager.RegisterObject("Late", "Sample", &late, "");
    BindingPath path = f.Path("Late.I32");
    f.tree.AddBinding(path);
    // The name exists by now, but early never took a count. Without the treeAdds check this would
    // lower the root from 1 to 0, and the update would free the nodes that path uses.
    f.tree.RemoveBinding(early);
    f.tree.Update();
    ASSERT_EQ(f.tree.GetRootCount(), 1u);
    EXPECT_EQ(f.tree.GetRoot(0)->referenceCount, 1);
    EXPECT_EQ(f.ReadInt(path), 5);
    f.tree.RemoveBinding(path);
    f.tree.RemoveBinding(path); // a second removal takes nothing
    f.tree.Update();
    EXPECT_EQ(f.tree.GetRootCount(), 0u);
}

TEST(BindingTree, NodesOfUnknownNamesOrBadIndexesHoldNoValue)
{
    TreeFixture f;
    BindingPath unknown = f.Path("Sample.Nope.Deeper");
    BindingPath index = f.Path("Sample.Inner[0].A");
    BindingPath single = f.Path("Sample");
    f.tree.AddBinding(unknown);
    f.tree.AddBinding(index);
    f.tree.AddBinding(single);
    // Unknown names do get nodes; they just carry no property and no value.
    ASSERT_NE(unknown.resolvedNode, nullptr);
    EXPECT_EQ(unknown.resolvedNode->property, nullptr);
    EXPECT_EQ(unknown.resolvedNode->value, nullptr);
    // Index 0 is below the first element, so Inner[0] has a null value and A inherits it.
    EXPECT_EQ(index.resolvedNode->value, nullptr);
    EXPECT_EQ(f.ReadInt(unknown), DovBinding::IntBindingReader::kNull);
    EXPECT_EQ(f.ReadInt(index), DovBinding::IntBindingReader::kNull);
    EXPECT_EQ(f.ReadInt(single), DovBinding::IntBindingReader::kNull); // the root is no property
    f.tree.RemoveBinding(unknown);
    f.tree.RemoveBinding(index);
    f.tree.RemoveBinding(single);
    f.tree.Update();
    EXPECT_EQ(f.tree.GetLiveAllocations(), 0u);
}

TEST(BindingTree, ANodeInsideALongerPathKeepsItsCacheFresh)
{
    TreeFixture f;
    BindingPath value = f.Path("Sample.I32");
    BindingPath longer = f.Path("Sample.I32.Extra");
    f.tree.AddBinding(value);
    f.tree.AddBinding(longer);
    // I32 now has a child and is no longer a leaf; the update refreshes it because it already owns
    // a cache.
    ASSERT_EQ(value.resolvedNode->children.count, 1u);
    f.sample.i32 = 50;
    f.tree.Update();
    EXPECT_EQ(f.ReadInt(value), 50);
    f.tree.RemoveBinding(value);
    f.tree.RemoveBinding(longer);
}

TEST(BindingTree, ClearFreesEverything)
{
    TreeFixture f;
    BindingPath a = f.Path("Sample.I32");
    BindingPath b = f.Path("Sample.Child.Level");
    f.tree.AddBinding(a);
    f.tree.AddBinding(b);
    EXPECT_GT(f.tree.GetLiveAllocations(), 0u);
    // Nothing was removed first, so Clear has to free nodes that are still counted.
    f.tree.Clear();
    EXPECT_EQ(f.tree.GetLiveAllocations(), 0u);
    EXPECT_EQ(f.tree.GetRootCount(), 0u);
    f.tree.AddBinding(a); // no heap any more: nothing happens
    EXPECT_EQ(f.tree.GetRootCount(), 0u);
    f.tree.Init(&f.heap);
    f.tree.AddBinding(a);
    EXPECT_EQ(f.tree.GetRootCount(), 1u);
}
} // namespace
