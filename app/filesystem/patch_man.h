#pragma once

class IAllocator;

// The patch table. Until the disk caches and patch search are built, Initialise only keeps the
// allocator it will take its two tables from.
class PatchMan
{
public:
    bool Initialise(IAllocator* allocator)
    {
        m_allocator = allocator;
        return true;
    }
    IAllocator* Allocator() const { return m_allocator; }

private:
    IAllocator* m_allocator = nullptr;
};
