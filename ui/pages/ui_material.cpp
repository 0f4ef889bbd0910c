/*
 * Turns the raw bytes of a UI material resource into a checked parameter list. Read empties the
 * record, matches the tag, then copies each technique's entries into the record's own array and
 * points the technique at its row. A refusal at any entry empties everything again, including
 * techniques already accepted.
 */
#include "ui/pages/ui_material.h"

#include <cstring>

namespace
{
uint32_t MaterialWord(const uint8_t* data, uint32_t at)
{
    uint32_t v;
    // Copied rather than cast, since offsets taken from the table need not be aligned.
    std::memcpy(&v, data + at, sizeof v);
    return v;
}

float MaterialFloat(const uint8_t* data, uint32_t at)
{
    float v;
    std::memcpy(&v, data + at, sizeof v);
    return v;
}
} // namespace

void UIMaterialRecord::Clear()
{
    material = UIMaterial{};
    std::memset(parameters, 0, sizeof parameters);
}

bool UIMaterialRecord::Read(const uint8_t* data, uint32_t bytes)
{
    Clear();
    if (data == nullptr || bytes < kTableOffset + kHeaderBytes || MaterialWord(data, kTableOffset) != kTag)
        return false;
    for (uint32_t t = 0; t < UIMaterial::kTechniques; ++t)
    {
        const uint32_t count = MaterialWord(data, kTableOffset + 4 + 8 * t);
        const uint32_t first = MaterialWord(data, kTableOffset + 8 + 8 * t);
        // Testing first against bytes keeps the subtraction from wrapping, and dividing avoids
        // overflow in count * 32: 176 bytes with first 144 leave room for one entry.
        if (count > kConstants || (count > 0 && (first > bytes || (bytes - first) / kEntryBytes < count)))
        {
            Clear();
            return false;
        }
        bool listed[kConstants] = {};
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t at = first + i * kEntryBytes;
            UIMaterialParameter& p = parameters[t][i];
            p.constantId = MaterialWord(data, at);
            p.firstComponent = MaterialWord(data, at + 4);
            p.componentCount = MaterialWord(data, at + 8);
            p.defaults = {MaterialFloat(data, at + 16), MaterialFloat(data, at + 20), MaterialFloat(data, at + 24),
                          MaterialFloat(data, at + 28)};
            const bool known = p.constantId >= kFirstConstant && p.constantId < kFirstConstant + kConstants;
            // Order matters: known guards the index into listed, and firstComponent is at most 3
            // before 4 - firstComponent is taken.
            if (!known || listed[p.constantId - kFirstConstant] || p.componentCount == 0 || p.firstComponent > 3 ||
                p.componentCount > 4 - p.firstComponent)
            {
                Clear();
                return false;
            }
            listed[p.constantId - kFirstConstant] = true;
        }
        material.techniques[t].parameters = count > 0 ? parameters[t] : nullptr;
        material.techniques[t].count = count;
    }
    return true;
}
