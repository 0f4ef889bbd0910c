/*
 * Keeps one palette at a time, moved along by Update: it acquires the record for the requested
 * number, then the images that record lists, registers the root object and then answers lookups
 * until the request changes. Both acquires go through the same list, which writes its results into
 * the palette and image handles of this object. Lookups answer only in the Ready state and search
 * the record's entries, whose index is also the index into the image array.
 */
#include "ui/managers/ui_image_palette_manager.h"

#include <cstring>

#include "core/text/bounded_print.h"
#include "resource/binding/binding_manager.h"
#include "resource/loader/contract.h"
#include "ui/managers/ui_config_manager.h"
#include "ui/managers/ui_record_reader.h"

// Outside data: the record's list, and each entry, only where they lie in its resource.
UIRecord::List UIImagePaletteManager::Entries() const
{
    // The list's elements are 32-bit pointers, hence the size of 4.
    return UIRecord::ListIn(palette, palette.GetData(), kImageListOffset, 4);
}

const uint8_t* UIImagePaletteManager::Entry(const UIRecord::List& entries, uint32_t i) const
{
    // An entry has to reach to the end of its number: offset 40 plus 4 bytes makes the 44 required
    // here.
    return UIRecord::RecordIn(palette, UIRecord::PointerAt(entries, i), kImageEntryBytes);
}

// Where the bound array lies in the manager (a polymorphic class, so not through offsetof).
uint32_t UIImagePaletteManager::ImagesOffset() const
{
    return uint32_t(reinterpret_cast<const uint8_t*>(images) - reinterpret_cast<const uint8_t*>(this));
}

void UIImagePaletteManager::Initialise(DovBinding::BindingManager* bindings, const UIConfigManager* colourSource)
{
    bindingManager = bindings;
    colours = colourSource;
    if (bindings != nullptr)
    {
        bindings->RegisterType(kTypeName, sizeof(UIImagePaletteManager),
                               "Manages a set of arbitrary images that the game can use");
        bindings->RegisterField(kTypeName, "Images", nullptr, ImagesOffset(),
                                int32_t(kImages), DovBinding::EBindingValueType::Texture, 0,
                                "The texture at a known index on the current active palette");
    }
    state = Idle;
    statusWords[0] = statusWords[1] = 3;
    palette = DovResource::THandle();
    for (DovResource::THandle& image : images)
        image = DovResource::THandle();
    current = 0;
    RequestedPalette = 0;
}

void UIImagePaletteManager::Drop()
{
    for (DovResource::THandle& image : images)
        image = DovResource::THandle();
    palette = DovResource::THandle();
}

void UIImagePaletteManager::Release()
{
    Drop();
}

uint32_t UIImagePaletteManager::ImageCount() const
{
    // The count comes from the data and may exceed the array: a record with 40 entries gives 32,
    // so an index below this count fits the image array.
    const uint32_t count = Entries().count;
    return count < kImages ? count : kImages;
}

// One pass per frame, falling through each state that is done.
void UIImagePaletteManager::Update()
{
    switch (state)
    {
    case Idle:
        if (RequestedPalette == 0)
            break;
        // The number under way is kept apart from the request. A request that changes during the
        // load is noticed in Ready, after the images have come in.
        current = RequestedPalette;
        acquireList.ResetAndAddByNumber(current, resourceType, &palette, 0, 0);
        acquireList.Submit();
        state = LoadingRecord;
        [[fallthrough]];
    case LoadingRecord:
    {
        // A record that never arrives keeps the palette here.
        if (Contract::IsPending(acquireList.state) || palette.IsNull())
            break;
        const UIRecord::List entries = Entries();
        // With no images to wait for, the state skips past LoadingImages, whose body tests for it,
        // and the same Update ends in Ready without registering the root object.
        if (entries.count == 0)
        {
            state = Loaded;
        }
        else
        {
            // The list still holds the record's own entry and must be emptied before the images
            // are added.
            acquireList.Reset();
            const uint32_t count = ImageCount();
            for (uint32_t i = 0; i < kImages; ++i)
            {
                images[i] = DovResource::THandle();
                if (i >= count)
                    continue;
                char name[12];
                // The largest number, 4294967295, takes ten digits and a terminator, which fits in
                // 12 bytes.
                FormatToBuffer(name, sizeof name, "%u",
                               UIRecord::U32(Entry(entries, i), kImageNumberOffset));
                acquireList.AddResourceByName(name, resourceType, &images[i]);
            }
            acquireList.Submit();
            state = LoadingImages;
        }
    }
        [[fallthrough]];
    case LoadingImages:
        if (state == LoadingImages)
        {
            if (Contract::IsPending(acquireList.state))
                break;
            if (bindingManager != nullptr)
                bindingManager->RegisterObject(kRootObject, kTypeName, this, "The current active image palette");
        }
        [[fallthrough]];
    case Loaded:
        state = Ready;
        [[fallthrough]];
    case Ready:
        // A request of 0 differs from the current number too, so it drops the palette and leaves
        // the manager idle.
        if (RequestedPalette == current)
            break;
        // The root object goes first, so that it is no longer published when the handles behind it
        // are cleared.
        if (bindingManager != nullptr)
            bindingManager->UnregisterObject(kRootObject);
        Drop();
        current = 0;
        state = Idle;
        break;
    default: break;
    }
}

const uint8_t* UIImagePaletteManager::GetImage(uint32_t index) const
{
    if (state != Ready || index >= ImageCount())
        return nullptr;
    return images[index].GetData();
}

uint32_t UIImagePaletteManager::FindEntry(const char* name, uint32_t number, bool byName) const
{
    if (state != Ready || (byName && name == nullptr))
        return kImages;
    const UIRecord::List entries = Entries();
    const uint32_t count = ImageCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* entry = Entry(entries, i);
        if (byName ? std::strcmp(UIRecord::TextInOrEmpty(palette, entry, kImageNameOffset), name) == 0
                   : UIRecord::U32(entry, kImageNumberOffset) == number)
            return i;
    }
    // One past the last valid index, which the callers test for before they touch the array.
    return kImages;
}

const uint8_t* UIImagePaletteManager::FindImageByName(const char* name) const
{
    const uint32_t i = FindEntry(name, 0, true);
    return i < kImages ? images[i].GetData() : nullptr;
}

const uint8_t* UIImagePaletteManager::FindImageByNumber(uint32_t number) const
{
    const uint32_t i = FindEntry(nullptr, number, false);
    return i < kImages ? images[i].GetData() : nullptr;
}

uint32_t UIImagePaletteManager::FindColour(const char* name) const
{
    return colours != nullptr ? colours->FindColour(name) : UIConfigManager::kDefaultColour;
}

const KoRaster* UIImagePaletteManager::GetTextureById(uint32_t stringId)
{
    return reinterpret_cast<const KoRaster*>(FindImageByNumber(stringId));
}

const KoRaster* UIImagePaletteManager::GetTextureByName(const char* name)
{
    return reinterpret_cast<const KoRaster*>(FindImageByName(name));
}
