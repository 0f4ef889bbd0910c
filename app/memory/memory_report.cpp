/*
 * Writes the current memory use of the default allocator, two heap wrappers and two linear
 * wrappers as tagged text to one listener. WriteMemoryReport puts a ReportStream round the
 * listener and passes it to one section writer after another; each reads its allocator's figures
 * and streams them out at once. Nothing is kept between sections, so the figures are those of the
 * moment each section is written.
 */
#include "app/memory/memory_report.h"

#include "app/memory/memory_arenas.h"
#include "core/text/bounded_print.h"
#include "core/text/output_listeners.h"

namespace
{
// The stream's three conversions: text, "%d" and "%u".
class ReportStream
{
public:
    explicit ReportStream(IOutputListener* output) : m_output(output) {}
    ReportStream& operator<<(const char* text)
    {
        m_output->Write(text != nullptr ? text : "<NULLSTRING>");
        return *this;
    }
    ReportStream& operator<<(int32_t value)
    {
        // The longest value, -2147483648, takes 11 characters and a terminator, so 16 bytes hold
        // any int32_t.
        char text[16];
        FormatToBuffer(text, sizeof text, "%d", value);
        m_output->Write(text);
        return *this;
    }
    ReportStream& operator<<(uint32_t value)
    {
        char text[16];
        FormatToBuffer(text, sizeof text, "%u", value);
        m_output->Write(text);
        return *this;
    }

private:
    IOutputListener* m_output;
};

void WriteDefaultAllocator(ReportStream& out)
{
    const DefaultAllocator& allocator = GetDefaultArenaAllocator();
    out << "    <defaultallocator>\n";
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
    {
        // HasArena is tested first so that GetArena is asked only for kinds that have an arena; a
        // kind without a valid one gets no line.
        if (!DefaultAllocator::HasArena(k) || !allocator.GetArena(k).IsValid())
            continue;
        const LinearArena& arena = allocator.GetArena(k);
        out << "        <memtype id=" << int32_t(k) << " size=" << arena.GetCapacity()
            << " used=" << arena.GetUsedSize() << " free=" << arena.GetFreeSize() << "/>\n";
    }
    out << "    </defaultallocator>\n";
}

void WriteMemType(ReportStream& out, uint32_t kind, uint32_t used, uint32_t free)
{
    out << "        <memtype id=" << int32_t(kind) << " used=" << used << " free=" << free << "/>\n";
}

void WriteHeapWrapper(ReportStream& out, const PrimaryHeapAllocator& wrapper)
{
    out << "    <primaryheapallocator name=" << wrapper.GetName() << ">\n";
    uint32_t used = 0;
    uint32_t free = 0;
    // Without a heap, or when the walk does not begin, both totals stay 0 and the lines are still
    // written.
    if (ko::core::HeapAllocator* allocator = wrapper.GetHeapAllocator())
    {
        GeneralAllocator& heap = allocator->GetHeap();
        GeneralAllocator::HeapWalkState state;
        const uint32_t mask = GeneralAllocator::BlockAllocated | GeneralAllocator::BlockFree;
        if (GeneralAllocator::HeapWalkState* walk = heap.ReportBegin(mask, false, &state, sizeof state))
        {
            // Allocated chunks of 64 and 32 and a free one of 128 give used 96 and free 128.
            while (const GeneralAllocator::BlockInfo* info = heap.ReportNext(walk, mask))
            {
                if (info->type == GeneralAllocator::BlockFree)
                    free += info->chunkSize;
                else if (info->type == GeneralAllocator::BlockAllocated)
                    used += info->chunkSize;
            }
            heap.ReportEnd(walk);
        }
    }
    // The walk does not split blocks by kind, so the whole heap is reported under id 0 and the
    // other kinds get zeros.
    WriteMemType(out, 0, used, free);
    for (uint32_t k = 1; k < ko::core::MemoryKindCount; ++k)
        WriteMemType(out, k, 0, 0);
    out << "    </primaryheapallocator>\n";
}

void WriteLinearWrapper(ReportStream& out, const PrimaryLinearAllocator& wrapper)
{
    out << "    <primarylinearallocator name=" << wrapper.GetName() << ">\n";
    // Zeroed so that a wrapper without an allocator reports 0 for every kind.
    ko::core::MemoryRequirements used = {};
    ko::core::MemoryRequirements free = {};
    if (ko::core::LinearAllocator* allocator = wrapper.GetLinearAllocator())
    {
        allocator->GetUsedSizes(&used);
        allocator->GetFreeSizes(&free);
    }
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
        WriteMemType(out, k, used.kinds[k].size, free.kinds[k].size);
    out << "    </primarylinearallocator>\n";
}
} // namespace

void WriteMemoryReport(IOutputListener* output)
{
    if (output == nullptr)
        return;
    ReportStream out(output);
    WriteDefaultAllocator(out);
    WriteHeapWrapper(out, GetSpareHeapArena());
    WriteLinearWrapper(out, GetGlobalGraphicsArena());
    WriteLinearWrapper(out, GetGlobalResourceArena());
    WriteHeapWrapper(out, GetRuntimeArena());
}
