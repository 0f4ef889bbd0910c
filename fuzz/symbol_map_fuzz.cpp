// A symbol map file, read whole or chunk by chunk: a byte of choices and the stack's ten
// addresses, then the file.
#include "core/debug/call_stack.h"
#include "core/debug/symbol_map.h"
#include "fuzz/fuzz_harness.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// The stack must hold its addresses before Load, which takes it together with the file name; names
// are afterwards asked for by entry index.
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::Input input(data, size);
    const bool incremental = input.Bool();
    CallStack stack;
    stack.count = SymbolMap::kNamedEntries;
    for (int32_t i = 0; i < stack.count; ++i)
        stack.addresses[i] = input.U32();
    const std::string file = input.Rest();
    dovfuzz::ScratchFolder& folder = dovfuzz::ScratchFolder::Get();
    folder.Empty();
    folder.Write("game.map", file.data(), file.size());
    auto map = std::make_unique<SymbolMap>();
    map->SetFolder((folder.Path() + "/").c_str());
    map->SetReadIncrementally(incremental);
    map->Load("game.map", &stack);
    // Each chunk reads something, so the map gets done.
    for (size_t turns = 0; !map->IsDone(); ++turns)
    {
        // Bounds the loop so that a reader making no progress fails here instead of spinning: a
        // 100-byte file may take 103 calls of Continue, an empty one three.
        DOV_FUZZ_CHECK(turns <= file.size() + 2);
        map->Continue();
    }
    // Null is accepted for an entry without a name; a name that is given must end within its
    // capacity.
    for (int32_t i = 0; i < SymbolMap::kNamedEntries; ++i)
        if (const char* name = map->GetName(i))
            DOV_FUZZ_CHECK(std::strlen(name) < SymbolMap::kNameCapacity);
    DOV_FUZZ_CHECK(map->GetName(SymbolMap::kNamedEntries) == nullptr && map->GetName(-1) == nullptr);
    folder.Empty();
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (uint32_t firstRecord : {16u, 144u})
    {
        std::string seed;
        dovfuzz::PutU8(seed, firstRecord == 144 ? 1 : 0);
        // Addresses step by 0x100 and the records below by 0x40, so address i is the start of
        // record 4 * i: 0x1300 is where Function12 begins.
        for (uint32_t i = 0; i < 10; ++i)
            dovfuzz::PutU32(seed, 0x1000 + i * 0x100);
        std::string file(firstRecord, '\0');
        // The word at byte 4 says where the records begin, here directly after the zeroed head.
        std::memcpy(file.data() + 4, &firstRecord, 4);
        for (uint32_t r = 0; r < 40; ++r)
        {
            SymbolMapRecord record = {};
            std::snprintf(record.name, sizeof record.name, "Function%u", r);
            record.start = 0x1000 + r * 0x40;
            record.size = 0x40;
            dovfuzz::PutRaw(file, record);
        }
        seeds.push_back(seed + file);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(symbol_map, Run, Seeds)
