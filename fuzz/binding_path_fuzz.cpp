// Binding paths come from UI movies and scripts: parse any text, then read it through the tree
// and the text readers against a small published object.
#include "core/memory/memory_heap.h"
#include "core/text/fixed_string.h"
#include "fuzz/fuzz_harness.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_tree.h"
#include "resource/binding/text_binding_readers.h"
#include "resource/binding/typed_binding_readers.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Publishes one fixed Root object under the name "Root" and runs each input against it as a
// binding path. A single World holds the heap, manager, tree and object for the whole process, so
// each run adds its path to the shared tree and takes it out again before returning. The seeds use
// the registered names to reach plain fields, array elements, the self reference and the indexed
// method.
struct Inner
{
    int32_t a;
    float b;
};
struct Root
{
    int32_t value = 5;
    char text[16] = "abc";
    Inner inner[2] = {{1, 2.0f}, {3, 4.0f}};
    // Points back at the same object, so a path can repeat Self to any depth; a copied Root would
    // still point at the original.
    Root* self = this;
};
// Adds the index to value, which makes Get[3] give 5 + 3 = 8, the number the EQUALS:8 seed
// compares with.
bool GetIndexed(void* object, void* out, uint32_t index)
{
    const int32_t v = static_cast<Root*>(object)->value + int32_t(index);
    std::memcpy(out, &v, sizeof(v));
    return true;
}

struct World
{
    // The manager takes the heap's address here, so heap must stay declared before it; Init then
    // has to run before the registrations.
    World() : manager("Fuzz", &heap)
    {
        heap.Init(block, sizeof(block));
        manager.RegisterType("Inner", sizeof(Inner), "");
        manager.RegisterType("Root", sizeof(Root), "");
        manager.RegisterField("Inner", "A", nullptr, offsetof(Inner, a), 1,
                              DovBinding::EBindingValueType::Int32, 0, "");
        manager.RegisterField("Inner", "B", nullptr, offsetof(Inner, b), 1,
                              DovBinding::EBindingValueType::Float, 0, "");
        manager.RegisterField("Root", "Value", nullptr, offsetof(Root, value), 1,
                              DovBinding::EBindingValueType::Int32, 0, "");
        manager.RegisterField("Root", "Text", nullptr, offsetof(Root, text), 16,
                              DovBinding::EBindingValueType::InlineText, 0, "");
        // The count matches the inner array's two elements and must change with it.
        manager.RegisterField("Root", "Inner", "Inner", offsetof(Root, inner), 2,
                              DovBinding::EBindingValueType::Record, 0, "");
        manager.RegisterField("Root", "Self", "Root", offsetof(Root, self), 1,
                              DovBinding::EBindingValueType::ObjectReference, 0, "");
        manager.RegisterMethod("Root", "Get", nullptr, GetIndexed, -1, DovBinding::EBindingValueType::Int32,
                               2, "");
        manager.RegisterObject("Root", "Root", &root, "");
        tree.Init(&heap);
    }
    alignas(4096) static inline char block[256 * 1024];
    MemoryHeap heap;
    DovBinding::BindingManager manager;
    DovBinding::BindingTree tree{&manager};
    Root root;
};

void Run(const uint8_t* data, size_t size)
{
    static World world;
    // The text up to its first NUL, in a buffer of just that size, so a read past it is seen.
    size_t length = 0;
    const std::unique_ptr<char[]> text = dovfuzz::ExactText(data, size, &length);
    DovBinding::BindingPath path;
    path.Parse(text.get(), &world.manager);

    FixedStringN<64> out;
    DovBinding::ValueTextBindingReader value(&path, &world.manager);
    value.Read(out);
    world.tree.AddBinding(path);
    DovBinding::FloatBindingReader number(&path, &world.manager);
    // The node is read from the path only after AddBinding has been given that path.
    number.SetNode(path.resolvedNode);
    float f = 0;
    number.Read(&f);
    world.tree.Update();
    // The path is a local while the tree outlives the call, so the binding must leave before
    // return.
    world.tree.RemoveBinding(path);
    world.tree.Update();
}

std::vector<std::string> Seeds()
{
    // The last seed joins an unregistered name, an index beyond 32 bits and a zero divisor.
    return {"Root.Value",
            "Root.Text",
            "Root.Inner[1].B(ADD:0.5, MULT:2)",
            "Root.Self.Self.Inner[0].A(NOT)",
            "Root.Get[3](EQUALS:8)",
            "Root.Missing[99999999999].X(DIV:0)"};
}
} // namespace

DOV_FUZZ_HARNESS(binding_path, Run, Seeds)
