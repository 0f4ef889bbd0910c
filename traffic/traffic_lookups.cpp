/*
 * Reads matrices, choice weights and vehicle placements from tables, with a fallback for an index
 * out of range: the identity, weight 0, or world matrix 0 without model offsets. Choose takes one
 * generator step and holds the same byte against both results of GetChoiceWeight. The two vehicle
 * matrix methods take the model's offsets from ModelOffsets and carry them through the world
 * matrix, whose row 3 is the position.
 */
#include "traffic/traffic_lookups.h"

#include "traffic/traffic_system.h"

#include <cstring>

void MatrixTable::GetMatrix(KoMathVPU::Matrix44& out, uint32_t entry) const
{
    if (entries == nullptr || entry >= count || !entries[entry])
    {
        out.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        out.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        out.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        out.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
        return;
    }
    // Copied as bytes, so the matrix in the record needs no particular alignment.
    std::memcpy(&out, entries[entry].Get() + kMatrixOffset, sizeof out);
}

int32_t TrafficChoice::GetChoiceWeight(const TrafficChoiceWeights* table, uint32_t tableCount,
                                       const TrafficChoiceRecord& record, uint32_t choice)
{
    // The choice is tested first because it indexes the three targets; choice 0 has no weight,
    // hence choice - 1 below.
    if ((choice != 1 && choice != 2) || record.targets[choice] == TrafficChoiceRecord::kNotOffered ||
        table == nullptr || record.table >= tableCount)
        return 0;
    return int32_t(table[record.table].weights[choice - 1] * 256.0f);
}

uint32_t TrafficChoice::Choose(const TrafficChoiceWeights* table, uint32_t tableCount,
                               const TrafficChoiceRecord& record, ShakeRandom& random, uint8_t* target,
                               uint16_t* value)
{
    const int32_t r = int32_t(random.Step() & 0xFF);
    uint32_t choice = 0;
    // The weights are not added up: with 64 and 255, r = 100 gives choice 2, which is left 191 of
    // the 256 values. With equal weights choice 2 is never picked.
    if (r < GetChoiceWeight(table, tableCount, record, 1))
        choice = 1;
    else if (r < GetChoiceWeight(table, tableCount, record, 2))
        choice = 2;
    *target = record.targets[choice];
    *value = record.values[choice];
    return choice;
}

namespace
{
// p's x, y and z along the orientation rows of w.
KoMathVPU::Vector4 AlongRows(const KoMathVPU::Vector4& p, const KoMathVPU::Matrix44& w)
{
    // p.w and the position row r[3] take no part, so a caller placing a point adds the position
    // itself.
    const KoMathVPU::Vector4* r = w.rows;
    return {p.x * r[0].x + p.y * r[1].x + p.z * r[2].x, p.x * r[0].y + p.y * r[1].y + p.z * r[2].y,
            p.x * r[0].z + p.y * r[1].z + p.z * r[2].z, p.x * r[0].w + p.y * r[1].w + p.z * r[2].w};
}

KoMathVPU::Vector4 Plus(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

// A record's model's local matrix and geometry centre; the identity and zero for a record whose
// model is not loaded.
void ModelOffsets(const TrafficSystem& s, uint32_t record, const KoMathVPU::Matrix44** local,
                  KoMathVPU::Vector4* centre)
{
    // Static, since the caller uses the pointer after the return.
    static const KoMathVPU::Matrix44 kIdentity = {
        {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
    const uint32_t model = record < TrafficLimits::kRecords ? s.vehicles[record].model : TrafficVehicle::kNoModel;
    if (model < s.modelCount && model < TrafficLimits::kModels)
    {
        *local = &s.modelLocalMatrices[model];
        *centre = s.models[model].bounds[0];
        return;
    }
    *local = &kIdentity;
    *centre = {0.0f, 0.0f, 0.0f, 0.0f};
}
} // namespace

KoMathVPU::Matrix44* TrafficSystem::GetVehicleMatrix(KoMathVPU::Matrix44* out, uint32_t record) const
{
    const KoMathVPU::Matrix44* local = nullptr;
    KoMathVPU::Vector4 centre;
    ModelOffsets(*this, record, &local, &centre);
    const KoMathVPU::Matrix44& w = worldMatrices[record < TrafficLimits::kRecords ? record : 0];
    // Filled completely before out is written, so out may be the very world matrix being read.
    KoMathVPU::Matrix44 m;
    for (uint32_t r = 0; r < 3; ++r)
        m.rows[r] = AlongRows(local->rows[r], w);
    m.rows[3] = Plus(w.rows[3], AlongRows(local->rows[3], w));
    *out = m;
    return out;
}

KoMathVPU::Matrix44* TrafficSystem::GetVehicleBodyMatrix(KoMathVPU::Matrix44* out, uint32_t record) const
{
    const KoMathVPU::Matrix44* local = nullptr;
    KoMathVPU::Vector4 centre;
    ModelOffsets(*this, record, &local, &centre);
    const KoMathVPU::Matrix44& w = worldMatrices[record < TrafficLimits::kRecords ? record : 0];
    KoMathVPU::Matrix44 m;
    for (uint32_t r = 0; r < 3; ++r)
        m.rows[r] = AlongRows(local->rows[r], w);
    // The centre joins the local position before the turn into world axes; local's own rows do not
    // turn it.
    m.rows[3] = Plus(AlongRows(Plus(local->rows[3], centre), w), w.rows[3]);
    *out = m;
    return out;
}
