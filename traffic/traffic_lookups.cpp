#include "traffic/traffic_lookups.h"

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
    std::memcpy(&out, entries[entry].Get() + kMatrixOffset, sizeof out);
}

int32_t TrafficChoice::GetChoiceWeight(const TrafficChoiceWeights* table, uint32_t tableCount,
                                       const TrafficChoiceRecord& record, uint32_t choice)
{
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
    if (r < GetChoiceWeight(table, tableCount, record, 1))
        choice = 1;
    else if (r < GetChoiceWeight(table, tableCount, record, 2))
        choice = 2;
    *target = record.targets[choice];
    *value = record.values[choice];
    return choice;
}
