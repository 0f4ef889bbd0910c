#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/ptr32.h"
#include "resource/loader/resource_handle.h"

// A primary entry of a vehicle's colour list: its colour record and two optional alternates.
struct PaintColourEntry
{
    DovResource::THandle colour;
    DovResource::THandle alternates[2];
};
static_assert(sizeof(PaintColourEntry) == 24);

// A vehicle's colour list: the primary entries (pointers to entries) and the secondary colour
// records (handles), each with its count.
struct PaintColourList
{
    Ptr32<const Ptr32<const PaintColourEntry>> primary;
    uint32_t primaryCount;
    Ptr32<const DovResource::THandle> secondary;
    uint32_t secondaryCount;
};
static_assert(sizeof(PaintColourList) == 16);

// Where the race cars read a vehicle's graphics record and its colour records.
namespace PaintColourLayout
{
// Graphics record: its colour list reference, the value GetColourSpecValue answers, and the
// vector the car's model bounds come from.
constexpr size_t kGraphicsColourList = 24;
constexpr size_t kGraphicsValue = 136;
constexpr size_t kGraphicsModelBounds = 32;
// Colour record: id, the two paint vectors, the material record reference and the word.
constexpr size_t kColourId = 16;
constexpr size_t kPaintVectors = 32;
constexpr size_t kMaterial = 68;
constexpr size_t kColourWord = 72;
} // namespace PaintColourLayout
