#pragma once
#include <cstdint>

#include "resource/loader/loader_unit.h"

// The eight units the manager holds. Until bundle streaming lands, the load and unload units
// answer every request at once (a load as failed: nothing can be read yet, an unload as done)
// and the other units wait for work that nobody sends them yet.

// Hands out handles to fixed-up resources: every waiting request is answered in one update.
class AcquireUnit : public LoaderUnit
{
public:
    AcquireUnit() { SetName("AcquireUnit"); }
    void Update() override;
};

class BundleUnloadUnit : public LoaderUnit
{
public:
    BundleUnloadUnit() { SetName("BundleUnloadUnit"); }
    void Update() override;
};

class BundleLoadUnit : public LoaderUnit
{
public:
    BundleLoadUnit() { SetName("BundleLoadUnit"); }
    void Update() override;
};

class AllocateUnit : public LoaderUnit
{
public:
    AllocateUnit() { SetName("AllocateUnit"); }
    // Per-entry scratch words, sized by the largest table.
    void SetScratch(uint16_t* words, uint32_t count)
    {
        scratch = words;
        scratchCount = count;
    }

    uint16_t* scratch = nullptr;
    uint32_t scratchCount = 0;
};

class DefragUnit : public LoaderUnit
{
public:
    DefragUnit() { SetName("DefragUnit"); }
};

class StreamUnit : public LoaderUnit
{
public:
    StreamUnit() { SetName("StreamUnit"); }
    // Bundles are read without the disk cache unless this is set.
    uint8_t useDiskCache = 0;
};

class BundleReadUnit : public LoaderUnit
{
public:
    BundleReadUnit() { SetName("BundleReadUnit"); }
};

class FixUpUnit : public LoaderUnit
{
public:
    FixUpUnit() { SetName("FixUpUnit"); }
};
