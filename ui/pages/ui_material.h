#pragma once
// The UI managers' materials as the UI elements read them: per technique (10 to 12) the shader
// parameters the material lists, each a constant (90 to 96), the components it fills and their
// default values; and the shader parameter records of an element's description, which the
// element keeps as 32-byte blocks.
#include <cstdint>

#include "core/math/vector.h"

struct UIMaterialParameter
{
    uint32_t constantId;
    uint32_t firstComponent;
    uint32_t componentCount;
    KoMathVPU::Vector4 defaults;
};

struct UIMaterial
{
    static constexpr uint32_t kFirstTechnique = 10;
    static constexpr uint32_t kTechniques = 3;

    struct Technique
    {
        const UIMaterialParameter* parameters = nullptr;
        uint32_t count = 0;
    };
    // The parameters of technique t, or null past the three.
    const Technique* ForTechnique(uint32_t technique) const
    {
        return technique >= kFirstTechnique && technique - kFirstTechnique < kTechniques
                   ? &techniques[technique - kFirstTechnique]
                   : nullptr;
    }

    Technique techniques[kTechniques];
};

// A UI material as its resource carries it: the render material record (48 bytes), then at 48
// the parameter table: the tag "UIMP", per technique 10 to 12 {count, offset of its first entry
// in the resource}, and entries of 32 bytes {constant id, first component, component count, 0,
// four f32 defaults}. Each constant is listed once per technique.
struct UIMaterialRecord
{
    static constexpr uint32_t kTableOffset = 48;
    static constexpr uint32_t kTag = 0x504D4955u; // "UIMP"
    static constexpr uint32_t kHeaderBytes = 4 + 8 * UIMaterial::kTechniques;
    static constexpr uint32_t kEntryBytes = 32;
    static constexpr uint32_t kFirstConstant = 90;
    static constexpr uint32_t kConstants = 7;

    // Reads the table of a material resource's bytes into `material`, whose technique lists then
    // point into this record. False, with the record emptied, when the bytes hold no table or a
    // spoiled one: a count past seven, an entry outside the bytes, a constant outside 90 to 96
    // or listed twice, or components past the fourth.
    bool Read(const uint8_t* data, uint32_t bytes);
    void Clear();

    UIMaterial material;
    UIMaterialParameter parameters[UIMaterial::kTechniques][kConstants] = {};

    UIMaterialRecord() = default;
    // The technique lists point into the record itself.
    UIMaterialRecord(const UIMaterialRecord&) = delete;
    UIMaterialRecord& operator=(const UIMaterialRecord&) = delete;
};

// Lookup of a UI material by its id; null when the id has none.
class UIMaterialTable
{
public:
    virtual const UIMaterial* Find(uint32_t materialId) const = 0;

protected:
    ~UIMaterialTable() = default;
};

// One shader parameter as an element keeps it: the value, then the component count, the
// constant (90 to 96), the first component and the technique (less 10) it applies to.
struct alignas(16) UIShaderParameterBlock
{
    KoMathVPU::Vector4 value;
    uint8_t componentCount;
    uint8_t constantTag;
    uint8_t firstComponent;
    uint8_t techniqueIndex;
    uint8_t reserved[12];
};
static_assert(sizeof(UIShaderParameterBlock) == 32);

// The description's form: the four bytes first, the value in bytes 16 to 31.
struct alignas(16) UIShaderParameterRecord
{
    uint8_t componentCount;
    uint8_t constantTag;
    uint8_t firstComponent;
    uint8_t techniqueIndex;
    uint8_t reserved[12];
    KoMathVPU::Vector4 value;
};
static_assert(sizeof(UIShaderParameterRecord) == 32);
