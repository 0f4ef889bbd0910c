/*
 * A function-local static makes concurrent first calls construct just one allocator.
 */
#include "core/memory/static_general_allocator.h"

GeneralAllocator& GetStaticGeneralAllocator()
{
    static GeneralAllocator allocator(nullptr, 0, true, false, nullptr, nullptr);
    return allocator;
}
