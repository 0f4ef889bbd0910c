#pragma once
// What the car-select showroom asks the loader for, and what it handed back: the screen's data
// record, the tier picture bundle, the tier's pictures and the showroom car's colour pictures.
// Game logic holds it beside the showroom; its links (car_select_showroom_links.h) fill it.
#include <cstdint>
#include <vector>

#include "resource/loader/request_lists.h"

// The showroom's requests and what they handed back. Main thread only.
struct CarSelectShowroomRequests
{
    // The table the data record is looked up in (the gameplay bundle's) and the one the tier
    // picture bundles load into and their pictures are looked up in.
    static constexpr uint32_t kDataTable = 13;
    static constexpr uint32_t kPictureTable = 1;
    static constexpr uint32_t kColours = 20;

    ResourceAcquireList dataRequest;
    DovResource::THandle data;
    BundleLoadList tierLoad;
    BundleUnloadList tierUnload;
    uint32_t tierLoadCompletion = 0;
    uint32_t tierUnloadCompletion = 0;
    // The tier's pictures: their numbers (sorted, as the showroom gathered them) and handles.
    ResourceAcquireList pictureRequest;
    std::vector<uint32_t> pictureNumbers;
    std::vector<DovResource::THandle> pictures;
    ResourceAcquireList colourRequest;
    uint32_t colourNumbers[kColours] = {};
    DovResource::THandle colours[kColours];
    uint32_t colourCount = 0;

    // The number of the record the data request handed back, 0 while it holds none.
    uint32_t DataNumber() const;
    // A loaded tier picture by number, null when it is not in the table or did not load.
    const uint8_t* TierPicture(uint32_t number) const;
    // Colour n's loaded picture, null when it has none.
    const uint8_t* ColourPicture(uint32_t n) const;
};

