#include "vehicle/handling_record.h"

void HandlingRecord::Reset()
{
    hasDrivingComponents = 0;
    ++resets;
    // The fixed order of the member resets; the block at 2948 is not one of them.
    HandlingBlock* const order[] = {&brake,    &steeringA,    &engineTuning,    &steeringB,
                                    &block2124, &block1568,    &block2688,       &aerodynamics,
                                    &secondComponent, &block2928, &thirdComponent};
    uint32_t stamp = 0;
    for (HandlingBlock* block : order)
    {
        block->Reset();
        block->resetStamp = ++stamp;
    }
}
