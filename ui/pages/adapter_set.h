#pragma once
// Adapters: virtual lists for a page's layouts. An element bound to "Adapter.name[n]..." gets
// element n of one of the adapter's data sources (binding paths of lists in game data), moved by
// an offset, limited in count and handed on to a chained adapter, wrapped around, combined with
// an operand, or looked up by key in mapped collections when the list has nothing there.
#include <cstdint>
#include <vector>

#include "resource/binding/binding_path.h"

class MemoryHeap;
class JsonObject;
class JsonValue;
class PageRunner;

namespace DovBinding
{
class BindingManager;
class BindingReader;
} // namespace DovBinding

struct AdapterSource
{
    DovBinding::BindingPath path;
    DovBinding::BindingPath lengthPath;
    uint8_t hasLengthPath = 0;
    int32_t length = -1;
    uint8_t valid = 0;
};

struct MappedSource
{
    DovBinding::BindingPath sourcePath;
    DovBinding::BindingPath keyPath;
    uint8_t expectsHash = 0;
    uint8_t valid = 0;
};

class Adapter
{
public:
    enum Operator : uint32_t
    {
        kAnd = 0,
        kOr = 1,
        kAdd = 2,
        kSubtract = 3,
        kNoOperator = 4,
    };
    static constexpr int32_t kNoOperand = 2147483647;

    // From one definition object; `valid` tells whether every key read well.
    void Build(const JsonObject* definition, const DovBinding::BindingManager* manager);

    // The source in use; null when none.
    const AdapterSource* CurrentSource() const;
    // The source's length less the offset; -1 when there is no source or nothing could be read.
    int32_t Length(bool readIt) const;
    // This adapter's length plus the chain's; -1 when any part is -1.
    int32_t TotalLength() const;
    // Element n of the adapter, with the path's components from p on appended. False when the
    // path does not resolve.
    bool Resolve(const DovBinding::BindingPath& path, uint32_t p, uint32_t n, DovBinding::BindingReader& receiver) const;

    uint8_t valid = 0;
    uint8_t wrap = 0;
    uint8_t expectsHash = 0;
    uint8_t respectLength = 0;
    int32_t offset = 0;
    int32_t numElements = -1;
    const DovBinding::BindingManager* bindings = nullptr;
    DovBinding::BindingPath indexPath;
    uint8_t hasIndexPath = 0;
    uint32_t op = kNoOperator;
    DovBinding::BindingPath operandPath;
    uint8_t hasOperandPath = 0;
    int32_t operandValue = kNoOperand;
    Adapter* next = nullptr;
    std::vector<AdapterSource> sources;
    DovBinding::BindingPath sourceIndexPath;
    uint8_t hasSourceIndexPath = 0;
    int32_t sourceOffset = 0;
    std::vector<MappedSource> mappedSources;

private:
    bool ReadSource(const JsonValue* sourcePath, const JsonValue* length, bool required);
    bool TryMapped(const MappedSource& mapped, const DovBinding::BindingPath& element,
                   const DovBinding::BindingPath& path, uint32_t p, DovBinding::BindingReader& receiver) const;
};

class AdapterSet
{
public:
    void Start(PageRunner* owner, MemoryHeap* heap, const DovBinding::BindingManager* manager);
    // Every adapter freed.
    void Release();
    // The page's adapters from the document's "adapters" object; malformed ones set the page
    // error and are left out.
    void Create(const JsonObject* adapters);
    // The path after "Adapter": the component at p names the adapter and its index the element.
    bool Resolve(const DovBinding::BindingPath& path, uint32_t p, DovBinding::BindingReader& receiver) const;
    const Adapter* Find(uint32_t nameHash) const;

    struct Entry
    {
        std::vector<char> name;
        uint32_t hash = 0;
        Adapter* head = nullptr;
    };
    uint8_t started = 0;
    PageRunner* runner = nullptr;
    MemoryHeap* allocator = nullptr;
    const DovBinding::BindingManager* bindings = nullptr;
    std::vector<Entry> entries;
};
