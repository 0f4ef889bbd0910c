#include "ui/managers/ui_colour_cube_selector.h"

#include "core/text/bounded_print.h"
#include "ui/managers/ui_record_reader.h"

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
    return UIRecord::U64(record.GetData(), kRecordIdOffset);
}

// The record follows the number; a cube whose settings ask for a bundle gets its texture from
// the slot once the slot has loaded that bundle, and a change of bundle lets the old one go
// first.
void UIColourCubeSelector::Update(const uint8_t* cubeList)
{
    const uint8_t* held = record.GetData();
    const uint32_t heldNumber = held != nullptr ? UIRecord::U32(held, kNumberOffset) : 0;
    if (heldNumber != ColourCubeNumber)
    {
        record = DovResource::THandle();
        const UIRecord::List list = UIRecord::ListAt(cubeList, kListOffset);
        for (uint32_t i = 0; i < list.count && ColourCubeNumber != 0; ++i)
        {
            const DovResource::THandle entry = UIRecord::Handle(list.items, i * 8);
            if (UIRecord::U32(entry.GetData(), kNumberOffset) == ColourCubeNumber)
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
        const uint8_t* settings = UIRecord::Handle(record.GetData(), kSettingsOffset).GetData();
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
