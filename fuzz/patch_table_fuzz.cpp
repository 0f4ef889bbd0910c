// The table of replacement files: the folders and patterns of the searches, and the names the
// file layer asks about (every path the game opens), from the input.
#include "app/filesystem/patch_man.h"
#include "fuzz/fuzz_harness.h"

namespace
{
// Turns the input into up to 4096 operations on a fresh patch table, in whatever order the bytes
// give. Each operation byte is taken modulo 8: 0 starts a search, 1 waits, and the other six
// values look up a name. The table lives in an inner scope so that its destructor has run before
// the closing checks that nothing is published and no allocation is live.
void Run(const uint8_t* data, size_t size)
{
    dovfuzz::MallocAllocator allocator;
    dovfuzz::Input input(data, size);
    {
        PatchMan table;
        if (!table.Initialise(&allocator))
            dovfuzz::Fail("the patch table", __FILE__, __LINE__);
        DOV_FUZZ_CHECK(PatchMan::GetPublished() == &table);
        for (uint32_t step = 0; step < 4096 && !input.Empty(); ++step)
        {
            const uint8_t op = input.U8();
            if (op % 8 == 0)
            {
                const std::string folder = input.Text(80);
                const std::string pattern = input.Text(80);
                const bool started = table.StartSearch(folder.c_str(), pattern.c_str(), input.U8());
                DOV_FUZZ_CHECK(!started || table.SearchesStarted() <= PatchMan::SearchSlots);
            }
            else if (op % 8 == 1)
                table.WaitForSearch();
            else
            {
                const std::string name = input.Text(200);
                uint32_t* value = table.Find(name.c_str());
                // A hit yields a search slot number, so it must stay below the slot count.
                DOV_FUZZ_CHECK(value == nullptr || *value < PatchMan::SearchSlots);
                DOV_FUZZ_CHECK(table.Count() <= PatchMan::TableSize);
            }
        }
    }
    DOV_FUZZ_CHECK(PatchMan::GetPublished() == nullptr);
    DOV_FUZZ_CHECK(allocator.Live() == 0);
}

std::vector<std::string> Seeds()
{
    // Fields go in the order Run reads them: a search, a wait, then lookups of one path in two
    // spellings, a second path and an empty name.
    std::string seed;
    dovfuzz::PutU8(seed, 0);
    dovfuzz::PutText(seed, "p_hdd:/patch/");
    dovfuzz::PutText(seed, "*.bundle");
    dovfuzz::PutU8(seed, 3);
    dovfuzz::PutU8(seed, 1);
    for (const char* name : {"data/a.bin", "DATA\\A.BIN", "data/b.bin", ""})
    {
        dovfuzz::PutU8(seed, 2);
        dovfuzz::PutText(seed, name);
    }
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(patch_table, Run, Seeds)
