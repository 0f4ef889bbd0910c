#pragma once
// The active image palette: up to 32 textures (car badges, event pictures) that UI movies show
// through the bound array "Images" of the root object "UIImagePalette". A layout group or a
// script names the palette by number; the manager loads its record and then every image named
// in it, publishes the root object once all are in, and drops it all one frame before loading
// another palette. Main thread only.
#include <cstdint>

#include "resource/binding/ui_binding_readers.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "ui/managers/ui_record_reader.h"

class UIConfigManager;
struct KoRaster;

class UIImagePaletteManager : public DovBinding::IImageTable
{
public:
    static constexpr uint32_t kImages = 32;
    static constexpr uint32_t kImageListOffset = 32;
    static constexpr uint32_t kImageNameOffset = 32;
    static constexpr uint32_t kImageNumberOffset = 40;
    // An entry's fields run to its number.
    static constexpr uint32_t kImageEntryBytes = 44;
    static constexpr const char* kRootObject = "UIImagePalette";
    static constexpr const char* kTypeName = "UIImagePaletteManager";

    enum State : uint32_t
    {
        Idle = 0,
        LoadingRecord = 1,
        LoadingImages = 2,
        Loaded = 3,
        Ready = 4,
    };

    // The colours come from the UI configuration, which FindColour reads.
    void Initialise(DovBinding::BindingManager* bindings, const UIConfigManager* colourSource = nullptr);
    void Update();
    void Release();

    // Only while the palette is ready: the texture of image index, of the first entry whose name
    // equals the text byte for byte, or of the first entry with that number; else null.
    const uint8_t* GetImage(uint32_t index) const;
    const uint8_t* FindImageByName(const char* name) const;
    const uint8_t* FindImageByNumber(uint32_t number) const;
    // The packed colour of the named entry of the UI configuration's colour palette
    // (0xFFFF00FF when there is none).
    uint32_t FindColour(const char* name) const;

    const KoRaster* GetTextureById(uint32_t stringId) override;
    const KoRaster* GetTextureByName(const char* name) override;

    ResourceAcquireList acquireList;
    uint32_t resourceType = 0;
    uint32_t statusWords[2] = {3, 3};
    uint32_t state = Idle;
    DovResource::THandle palette;
    DovResource::THandle images[kImages];
    uint32_t current = 0;
    uint32_t RequestedPalette = 0;
    DovBinding::BindingManager* bindingManager = nullptr;
    const UIConfigManager* colours = nullptr;

private:
    // The image count of the record, at most 32.
    uint32_t ImageCount() const;
    UIRecord::List Entries() const;
    const uint8_t* Entry(const UIRecord::List& entries, uint32_t i) const;
    // The entry index of a name or number, or kImages when absent or not ready.
    uint32_t FindEntry(const char* name, uint32_t number, bool byName) const;
    void Drop();
    uint32_t ImagesOffset() const;
};
