/*
 * Applies the commands waiting in the AI inbox to two fixed tables, drivers and race records, and
 * answers through the status pointer in a command's head. Update fetches the inbox and
 * ProcessCommands drains it through one switch. A table entry is free while its inUse is 0, and
 * its index is the number the poster gets back and names it by in later commands.
 */
#include "traffic/ai_module.h"

#include <cstring>

#include "app/modules/module_directory.h"

namespace
{
// A command posted without a status record gets no answer, but its effect on the tables stands.
void Answer(RequestStatus* status, int64_t result)
{
    if (status == nullptr)
        return;
    status->result = result;
    status->state = RequestStatus::kDone;
}
} // namespace

void AIModule::Update()
{
    Log("Update");
    if (auto* input = static_cast<AIModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::AIInput)))
        ProcessCommands(*input);
}

void AIModule::ProcessCommands(AIModuleInput& input)
{
    // Drain wants a flag byte to work on. This local is dropped afterwards, so the input's own
    // flags are not the ones passed.
    uint8_t handleFlags = 0;
    input.commands.Drain(handleFlags, [this](uint32_t id, const void* data, uint32_t size) {
        switch (id)
        {
        case kAIResetStatistics:
        case kAIResetStatisticsOnStop:
            std::memset(statistics, 0, sizeof statistics);
            break;
        case kAICreateDriver:
            if (const auto* c = CommandAs<AICreateDriverCommand>(data, size))
            {
                // The first free entry wins, as the loop ends once taken is set: with 0, 1 and 3
                // in use it becomes 2. With all eight in use it stays -1.
                int32_t taken = -1;
                for (int32_t d = 0; d < kDrivers && taken < 0; ++d)
                    if (drivers[d].inUse == 0)
                        taken = d;
                if (taken >= 0)
                {
                    drivers[taken] = AIDriverRecord();
                    drivers[taken].inUse = 1;
                    drivers[taken].competitor = int32_t(c->competitor);
                    drivers[taken].request = c->request;
                    drivers[taken].driveMode = c->driveMode;
                }
                // Reached with -1 too when no entry was free. A command too short for its record
                // does not get here, so its status keeps its old state.
                Answer(c->header.status, taken);
            }
            break;
        case kAIRemoveDriver:
            // Frees every driver of the competitor, since creation does not stop one competitor
            // from holding several.
            if (const auto* c = CommandAs<AICompetitorCommand>(data, size))
                for (AIDriverRecord& d : drivers)
                    if (d.inUse != 0 && d.competitor == int32_t(c->competitor))
                        d = AIDriverRecord();
            break;
        case kAIPushDriveRequest:
            // The unsigned compare also turns away a poster that passes on the -1 of a refused
            // create, which reads as 4294967295.
            if (const auto* c = CommandAs<AIPushDriveRequestCommand>(data, size))
                if (c->driver < uint32_t(kDrivers))
                {
                    drivers[c->driver].request = c->request;
                    drivers[c->driver].driveMode = c->driveMode;
                }
            break;
        case kAISetDriveRequest:
            if (const auto* c = CommandAs<AISetDriveRequestCommand>(data, size))
                if (c->driver < uint32_t(kDrivers))
                    drivers[c->driver].request = c->request;
            break;
        case kAIRequestRecord:
            if (const auto* c = CommandAs<AICompetitorCommand>(data, size))
            {
                // The same first-free search over a separate table, so a competitor's record
                // number and driver number can differ.
                int32_t taken = -1;
                for (int32_t r = 0; r < kRecords && taken < 0; ++r)
                    if (records[r].inUse == 0)
                        taken = r;
                if (taken >= 0)
                {
                    records[taken] = AIRecord();
                    records[taken].inUse = 1;
                    records[taken].competitor = int32_t(c->competitor);
                }
                Answer(c->header.status, taken);
            }
            break;
        case kAIReleaseRecord:
            if (const auto* c = CommandAs<AICompetitorCommand>(data, size))
                for (AIRecord& r : records)
                    if (r.inUse != 0 && r.competitor == int32_t(c->competitor))
                        r = AIRecord();
            break;
        case kAISetRaceTarget:
            if (const auto* c = CommandAs<AISetRaceTargetCommand>(data, size))
                if (c->record < uint32_t(kRecords))
                {
                    AIRecord& r = records[c->record];
                    r.target = KoMathVPU::Vector4{c->x, c->y, c->z, 1.0f};
                    r.targetSet = 1;
                    // A distance or route state belonging to the previous target must not be read
                    // as the new one's.
                    r.distance = AIRecord::kNoDistance;
                    r.routeState = 0;
                }
            break;
        case kAIInvalidateRaceTarget:
            if (const auto* c = CommandAs<AIRecordCommand>(data, size))
                if (c->record < uint32_t(kRecords))
                {
                    // The entry stays in use and keeps its competitor; kAIReleaseRecord is what
                    // frees it.
                    AIRecord& r = records[c->record];
                    r.target = {};
                    r.targetSet = 0;
                    r.distance = AIRecord::kNoDistance;
                    r.routeState = 0;
                }
            break;
        case kAIRequestRoute:
            // No route planner yet: every query finds the empty route.
            if (const auto* c = CommandAs<AIRequestRouteCommand>(data, size))
                if (c->header.status != nullptr)
                {
                    // The status is the block's first member, so both share one address. The
                    // poster must have passed the status of a whole AIRouteBlock, because the 268
                    // bytes behind it are cleared here.
                    auto* block = reinterpret_cast<AIRouteBlock*>(c->header.status);
                    std::memset(block->route, 0, sizeof block->route);
                    Answer(c->header.status, 0);
                }
            break;
        default:
            break;
        }
    });
}
