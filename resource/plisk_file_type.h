#pragma once
#include <cstdint>
#include <vector>

#include "resource/plisk_file.h"
#include "resource/resource_type.h"

constexpr uint32_t PliskFileTypeId = 0x116;

// The Plisk movie file's handler (of the older family, "PliskFileResourceType"). Fix-up adds the
// file's address to every offset of the image and un-fix takes it off again, so a fix-up and an
// un-fix give back the stored bytes. A file is checked before anything is moved: every count,
// offset and table must lie inside the resource, aligned for what it holds, every name must end
// inside it, and no word may be moved twice. A file that fails is left unmoved (its header
// cleared) and its fix-up fails the load.
class PliskFileResourceType : public WrappedResourceType
{
public:
    uint32_t GetTypeId() const override { return PliskFileTypeId; }
    // The main block is the resource's own size at alignment 16; the record alone does not say
    // its size, so this form gives {0, 16} and the sized form the whole requirement.
    void GetMemoryRequirements(ko::core::MemoryRequirements* out, const void* record) const override;
    static void GetMemoryRequirementsOfSize(ko::core::MemoryRequirements* out, uint32_t size);
    uint32_t GetMemoryCategory() const override { return 7; }

    // The unchecked forms: nothing is moved without the resource's size.
    void Resolve(void* record, const ResourceDeltas& deltas) override;
    void Unresolve(void* record, const ResourceDeltas& deltas) override;
    bool FixUp(void* record) override;

    void ResolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size) override;
    void UnresolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size) override;
    // True when the fixed-up image is sound; it becomes the most recently fixed-up movie.
    bool FixUpWithin(void* record, uint32_t size) override;
    // A move of the main block: the image, read as addresses of its old place, follows it.
    void RelocateWithin(void* record, const uint32_t oldBases[ko::core::MemoryKindCount],
                        const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, uint32_t kind,
                        const uint32_t sizes[ko::core::MemoryKindCount]) override;
    // Forgets the movie when it was the most recently fixed-up one.
    void Release(void* record) override;

    // The imports the resource system resolves: N - M + 1 (the unnamed ones and the geometry
    // import); 0 for a header that names more named imports than imports.
    uint32_t GetCount(const void* record) const override;
    // Where import `index` is written, as a byte offset from the file's start: imports[index]
    // below N - M, the geometry import at 0x1C for N - M. False past the count. `base` is what
    // the image's references count from (0 stored, its address once fixed up).
    static bool GetImportSite(const void* record, uint32_t size, uint32_t base, uint32_t index,
                              uint32_t* offset);

    // Stores value in the named import of that name of the most recently fixed-up movie. False
    // when there is no such movie or name.
    bool AssignNamedImport(const char* name, uint32_t value);
    const PliskFileImage* GetLastMovie() const
    {
        return reinterpret_cast<const PliskFileImage*>(uintptr_t(m_lastMovie));
    }

    // Every word the fix-up moves, as byte offsets from the file's start, in fix-up order; false
    // when the image of `size` bytes is not sound. `base` as for GetImportSite.
    static bool CollectRelocations(const void* record, uint32_t size, uint32_t base, std::vector<uint32_t>* sites);
    // The Crc32Raw key of a label, child or text name.
    static uint32_t NameHash(const char* text);

private:
    // Adds delta to every site of an image read from `base`; false (nothing moved) when unsound.
    static bool Move(void* record, uint32_t size, uint32_t base, uint32_t delta);
    static void Apply(void* record, const std::vector<uint32_t>& sites, uint32_t delta);

    uint32_t m_lastMovie = 0;
    uint32_t m_lastMovieSize = 0;
};
