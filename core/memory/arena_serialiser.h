#pragma once
#include <cstdint>

#include "core/memory/relocatable_arena.h"

namespace ko::core::arena
{
// Writes an object's fields into a zero-filled shadow image of it (or in place) and, when
// finished, copies the written part back over the object. The image comes from the arena's
// allocator and goes back to it on Release.
class ArenaSerialiser
{
public:
    // A null image allocation leaves the serialiser writing in place.
    ArenaSerialiser(void* object, uint32_t size, Arena* arena, bool inPlace, bool report);
    ~ArenaSerialiser() { Release(); }
    ArenaSerialiser(const ArenaSerialiser&) = delete;
    ArenaSerialiser& operator=(const ArenaSerialiser&) = delete;

    // n words at an address of the object.
    void WriteWords(const void* address, const uint32_t* words, uint32_t n);
    void WriteWord(const void* address, uint32_t word) { WriteWords(address, &word, 1); }
    // The word at an address of the object copied to its place in the image.
    void CopyWord(const void* address);
    // Where an address of the object lies in the image (itself when in place).
    void* Translate(const void* address) const;
    void NoteWrite(const void* address, uint32_t bytes);
    void NoteWord(const void* address) { NoteWrite(address, 4); }
    // Runs once: reports the written range to the arena when asked, then copies the written part
    // of the image back over the object. True.
    bool Finish();
    void Release();
    // Forgets the image and takes (address, size) as the new one.
    void ResetImage(void* address, uint32_t size);

    uint8_t* GetImage() const { return m_image; }
    const uint8_t* GetHighestWritten() const { return m_highest; }

private:
    uint8_t* m_base;
    uint32_t m_size;
    Arena* m_arena;
    bool m_inPlace;
    bool m_report;
    bool m_finished = false;
    const uint8_t* m_highest;
    uint8_t* m_image = nullptr;
    uint32_t m_imageSize = 0;
};
} // namespace ko::core::arena
