#include "ui/managers/ui_colour_cube_selector.h"

#include "core/text/bounded_print.h"
#include "resource/loader/resource_manager.h"
#include "ui/managers/ui_record_reader.h"

namespace
{
// A cube record holds its number, its id and its settings handle (to 48); the settings hold the
// bundle number and its flag (to 37).
constexpr uint32_t kCubeRecordBytes = 48;
constexpr uint32_t kSettingsBytes = 37;
} // namespace

void UIColourCubeSelector::Initialise()
{
    ColourCubeNumber = 0;
    record = DovResource::THandle();
    texture = DovResource::THandle();
    currentBundle = 0;
}

void UIColourCubeSelector::ResetSlot()
{
    slot.RequestUnload();
}

void UIColourCubeSelector::Release()
{
    Initialise();
    ResetSlot();
}

uint64_t UIColourCubeSelector::GetColourCubeRecordId() const
{
    return UIRecord::U64(UIRecord::Holding(record, kCubeRecordBytes), kRecordIdOffset);
}

// The record follows the number; a cube whose settings ask for a bundle gets its texture from
// the slot once the slot has loaded that bundle, and a change of bundle lets the old one go
// first.
void UIColourCubeSelector::Update(const DovResource::THandle& cubeList)
{
    const uint8_t* held = UIRecord::Holding(record, kCubeRecordBytes);
    const uint32_t heldNumber = held != nullptr ? UIRecord::U32(held, kNumberOffset) : 0;
    if (heldNumber != ColourCubeNumber)
    {
        record = DovResource::THandle();
        // Outside data: the list lies in its resource and an entry is taken only where an import
        // filled its handle.
        const UIRecord::List list = UIRecord::ListIn(cubeList, cubeList.GetData(), kListOffset, 8);
        for (uint32_t i = 0; i < list.count && ColourCubeNumber != 0; ++i)
        {
            const DovResource::THandle entry =
                ImportedHandleAt(cubeList.entry.Get(), uint64_t(list.items - cubeList.entry->Main()) + 8u * i);
            if (UIRecord::Holding(entry, kCubeRecordBytes) != nullptr &&
                UIRecord::U32(entry.GetData(), kNumberOffset) == ColourCubeNumber)
            {
                record = entry;
                break;
            }
        }
    }
    if (ColourCubeNumber == 0)
    {
        record = DovResource::THandle();
        texture = DovResource::THandle();
        currentBundle = 0;
        ResetSlot();
    }
    else
    {
        const uint8_t* settings = UIRecord::Holding(ImportedHandleAt(record, kSettingsOffset), kSettingsBytes);
        if (UIRecord::U8(settings, kUseBundleOffset) != 0)
        {
            const uint32_t bundle = UIRecord::U32(settings, kBundleNumberOffset);
            if (bundle == currentBundle)
            {
                if (slot.state == UIBundleSlot::Idle)
                {
                    char name[12];
                    FormatToBuffer(name, sizeof name, "%u", bundle);
                    slot.name.Truncate(0);
                    slot.name.Append(name);
                    slot.state = UIBundleSlot::LoadRequested;
                }
                texture = slot.handle;
            }
            else
            {
                if (slot.state == UIBundleSlot::Loaded)
                    slot.RequestUnload();
                texture = DovResource::THandle();
                if (bundle != 0)
                    currentBundle = bundle;
            }
        }
    }
    slot.Update();
}
