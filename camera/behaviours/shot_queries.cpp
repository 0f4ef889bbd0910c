// The shot checks' queries and answers.
#include "camera/behaviours/shot_queries.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "collision/volumes/scene_queries.h"

using KoMathVPU::Vector4;

void ShotQueries::Post(VX::Scene::SceneQueryBuffer& buffer, uint32_t owner, bool sight, const Vector4& start,
                       const Vector4& end, const Vector4& eye, bool clearance)
{
    using VX::Scene::SceneQueryList::AddSegment;
    // The low 16 bits number the query: owner 3 gives 0x30000 for the sight line and the sphere,
    // and 0x30001 for the ground probe. The shared number 0 is no clash, since the two are
    // answered by different kinds of record.
    const uint32_t tag = owner << 16;
    VX::Scene::SetBusy(&buffer.state);
    if (sight)
        AddSegment(buffer.segmentContacts, tag, VX::Scene::kFilterWorld, 0xFF, start, end, VX::Scene::kNoObject, 0);
    AddSegment(buffer.segmentNearest, tag | 1, VX::Scene::kFilterWorld, 0xFF,
               Vector4{eye.x, eye.y + 10.0f, eye.z, eye.w}, Vector4{eye.x, eye.y - 100.0f, eye.z, eye.w},
               VX::Scene::kNoObject, 0);
    if (clearance)
    {
        // When Append gives no slot the clearance check is left out and the other queries still
        // stand.
        if (VX::Scene::SphereRequest* q = buffer.sphereOverlap.Append())
        {
            *q = VX::Scene::SphereRequest{};
            q->sphere = {eye.x, eye.y, eye.z, 0.5f};
            q->tag = tag;
            q->filter = 12;
            q->ignoredObject = VX::Scene::kNoObject;
            q->mode = 0;
            q->extra = 0xFF;
        }
    }
    VX::Scene::ClearBusy(&buffer.state);
}

uint64_t ShotQueries::FirstSpoiler(const VX::Scene::SceneOutput& output, uint32_t owner, const Vector4& start,
                                   const Vector4& end, bool clearance)
{
    // The answer's owner is cut to 8 bits before it is compared, so an owner above 0xFF would
    // never match its own answers.
    const auto ownerOf = [](uint32_t tag) { return (tag >> 16) & 0xFF; };
    const auto& stream = output.results;
    // The stream's order decides which flag is returned when several answers spoil the shot, as
    // the walk ends at the first.
    for (int32_t at = stream.First(); at >= 0; at = stream.Next(at))
    {
        const uint8_t* p = stream.Payload(at);
        const uint32_t size = stream.Size(at);
        const uint32_t kind = stream.Kind(at);
        if (kind == VX::Scene::kResultContacts && size >= 16)
        {
            // A contacts record starts with 16 bytes, the tag and the contact count first, and the
            // contacts follow. Fields are copied out with memcpy, so the payload needs no
            // particular alignment.
            uint32_t tag, n;
            std::memcpy(&tag, p, 4);
            std::memcpy(&n, p + 4, 4);
            if (ownerOf(tag) != owner || (tag & 0xFFFF) != 0 || n == 0)
                continue;
            // Never past the record, whatever count it states.
            n = std::min<uint32_t>(n, (size - 16) / sizeof(VX::Scene::ResultContact));
            const Vector4 d{end.x - start.x, end.y - start.y, end.z - start.z, 0.0f};
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            for (uint32_t i = 0; i < n; ++i)
            {
                VX::Scene::ResultContact c;
                std::memcpy(&c, p + 16 + i * sizeof c, sizeof c);
                const float facing = c.normal.x * d.x + c.normal.y * d.y + c.normal.z * d.z;
                // depth is a fraction of the segment, so the left side is the distance still to go
                // to the end. On a segment of length 10, a hit at depth 0.85 leaves 1.5 and
                // blocks, while one at 0.95 leaves 0.5 and is ignored. A zero-length segment is
                // never blocked.
                if ((c.word & 0x8) == 0 && length - c.depth * length > 1.0f && facing <= 0.0f)
                    return kSightBlockedFlag;
            }
        }
        else if (kind == VX::Scene::kResultHit && size >= sizeof(VX::Scene::ResultHit))
        {
            VX::Scene::ResultHit h;
            std::memcpy(&h, p, sizeof h);
            if (ownerOf(h.tag) == owner && (h.tag & 0xFFFF) == 1 && h.hit != 0 && (h.word & kGroundSurfaceFlag) != 0)
                return kGroundFlag;
        }
        else if (clearance && kind == VX::Scene::kResultOverlapping && size >= 5)
        {
            // The tag takes four bytes and the overlap byte follows, hence the minimum size of 5.
            uint32_t tag;
            std::memcpy(&tag, p, 4);
            if (ownerOf(tag) == owner && p[4] != 0)
                return kOverlapFlag;
        }
    }
    return 0;
}
