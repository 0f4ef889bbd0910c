#pragma once
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"

struct VisibleEntityList;

// Least version of the traffic module. Its lifecycle is reached through four virtual slots, in
// this order: initialise, prepare, shutdown, release; the update steps are plain calls.
class TrafficModule : public ModuleStandIn
{
public:
    TrafficModule() : ModuleStandIn("Traffic", 6) {}
    virtual ~TrafficModule() = default;

    virtual void Initialise() { Log("Initialise"); }
    virtual bool Prepare() { return StandInPrepare(); }
    virtual bool Shutdown() { return StandInShutdown(); }
    virtual void Release() { Log("Release"); }

    void UpdateEarly() { Log("UpdateEarly"); }
    void UpdateCamera() { Log("UpdateCamera"); }
    void UpdatePhysics() { Log("UpdatePhysics"); }
    void UpdateLate() { Log("UpdateLate"); }
    // Given the ids the graphics module collated as visible.
    void MarkVisibleModels(const VisibleEntityList* list) { Log("MarkVisibleModels", list != nullptr); }
};

using TrafficInbox = ModuleCommandBufferStorage<32, 3072>;
