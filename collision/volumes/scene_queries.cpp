/*
 * Prepares and empties the scene's query buffer and its output, and packs results into the
 * output's record stream. The variable-length writers reserve the whole record with one Append,
 * then fill in header and entries; the fixed-size ones hand over a finished payload. Contacts
 * added with AppendContact go to a separate list and not to the stream.
 */
#include "collision/volumes/scene_queries.h"

#include <cstring>

namespace VX::Scene
{
void SceneQueryBuffer::Construct()
{
    state = 1;
    requests.Construct();
    extra.Construct();
    segmentContacts.Construct();
    segmentNearest.Construct();
    segmentBlocked.Construct();
    sphereOverlap.Construct();
    volumeValue.Construct();
    volumeObjects.Construct();
    worldContacts.Construct();
    worldNearest.Construct();
    copied.Construct();
    // The order here is the list number that GetListHeader takes, so it must match the numbers
    // noted beside the members. The pointers refer to this object's own lists, and extra has no
    // number.
    void* headers[kListCount] = {&segmentContacts, &segmentNearest, &segmentBlocked,
                                 &sphereOverlap,   &volumeValue,    &volumeObjects,
                                 &worldContacts,   &worldNearest,   &copied};
    for (uint32_t k = 0; k < kListCount; ++k)
        lists[k] = headers[k];
}

// The request stream is left as it is; Reset is the call that empties both.
void SceneQueryBuffer::ClearRequestLists()
{
    segmentContacts.Clear();
    segmentNearest.Clear();
    segmentBlocked.Clear();
    sphereOverlap.Clear();
    volumeValue.Clear();
    volumeObjects.Clear();
    worldContacts.Clear();
    worldNearest.Clear();
    copied.Clear();
    extra.Clear();
}

void SceneQueryBuffer::Reset()
{
    ClearRequestLists();
    requests.Reset();
}

void SceneOutput::Construct()
{
    state = 1;
    results.Construct();
    contacts.Construct();
    pairs.Construct();
    triangleCache = nullptr;
}

// The state word and triangleCache keep their values; only Construct sets them.
void SceneOutput::Reset()
{
    results.Reset();
    contacts.Clear();
    pairs.Clear();
}

namespace
{
void Put(uint8_t* at, uint32_t word)
{
    std::memcpy(at, &word, 4);
}
} // namespace

// The count is already in the header on return, so the caller must fill all n slots. For n = 3 the
// payload is 18 bytes: tag at 0, count at 4, run word at 8, entities from 12.
uint16_t* SceneOutput::ReserveEntities(uint32_t tag, uint32_t runWord, uint32_t n)
{
    uint8_t* p = results.Append(kResultEntities, 12 + 2 * n);
    if (p == nullptr)
        return nullptr;
    Put(p, tag);
    Put(p + 4, n);
    Put(p + 8, runWord);
    return reinterpret_cast<uint16_t*>(p + 12);
}

bool SceneOutput::WriteEntities(uint32_t tag, uint32_t runWord, const uint16_t* entities, uint32_t n)
{
    uint16_t* out = ReserveEntities(tag, runWord, n);
    if (out == nullptr)
        return false;
    // With n = 0 the source may be null, which memcpy does not allow even for zero bytes.
    if (n != 0)
        std::memcpy(out, entities, 2ull * n);
    return true;
}

bool SceneOutput::WriteContacts(uint32_t tag, const ResultContact* list, uint32_t n)
{
    uint8_t* p = results.Append(kResultContacts, 16 + 48 * n);
    if (p == nullptr)
        return false;
    Put(p, tag);
    Put(p + 4, n);
    // Pads the header to 16 bytes, with the entries following from there.
    std::memset(p + 8, 0, 8);
    if (n != 0)
        std::memcpy(p + 16, list, 48ull * n);
    return true;
}

// The struct goes in as it lies in memory, so its unused bytes are stored too.
bool SceneOutput::WriteHit(const ResultHit& hit)
{
    return results.Append(kResultHit, &hit, sizeof(hit));
}

bool SceneOutput::WriteFlag(uint32_t kind, uint32_t tag, bool flag)
{
    // Clearing the payload first gives the three bytes after the flag a fixed value.
    uint8_t payload[8] = {};
    Put(payload, tag);
    payload[4] = flag ? 1 : 0;
    return WriteSmall(kind, payload, 8);
}

bool SceneOutput::WriteVolumeValue(uint32_t tag, float value, bool hit)
{
    uint8_t payload[12] = {};
    Put(payload, tag);
    // The float's bits are stored unchanged: 1.5f reads back as the word 0x3FC00000.
    std::memcpy(payload + 4, &value, 4);
    payload[8] = hit ? 1 : 0;
    return WriteSmall(kResultVolumeValue, payload, 12);
}

bool SceneOutput::WriteObjects(uint32_t tag, const uint16_t* objects, uint32_t n)
{
    uint8_t* p = results.Append(kResultObjects, 8 + 2 * n);
    if (p == nullptr)
        return false;
    Put(p, tag);
    Put(p + 4, n);
    if (n != 0)
        std::memcpy(p + 8, objects, 2ull * n);
    return true;
}

bool SceneOutput::WriteSmall(uint32_t kind, const void* payload, uint32_t size)
{
    return results.Append(kind, payload, size);
}

// `vectors` must point at three vectors. Every field of the 64-byte entry is assigned, so nothing
// depends on what the slot held before.
bool SceneOutput::AppendContact(const Vector4* vectors, uint16_t objectA, uint16_t objectB, uint32_t word0,
                                uint32_t word1)
{
    OutputContact* c = contacts.Append();
    if (c == nullptr)
        return false;
    CopyVector4Triple(c->vectors, vectors);
    c->objectA = objectA;
    c->objectB = objectB;
    c->word0 = word0;
    c->word1 = word1;
    c->tail[0] = 0;
    c->tail[1] = 0;
    return true;
}
} // namespace VX::Scene
