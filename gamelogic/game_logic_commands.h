#pragma once
// The commands other modules post into the game-logic inbox, one struct for poster and receiver.
// Every one starts with the shared command head; the payload follows it.
#include <cstddef>
#include <cstdint>

#include "app/modules/module_command_header.h"

enum EGameLogicCommand : uint32_t
{
    kSetTimeScaleCommand = 0,
    kAddCompetitorCommand = 1,
    kRemoveCompetitorCommand = 2,
    kSetWorldScriptRunningCommand = 3,
    kChangeCompetitorCarCommand = 4,
    // The runner's frame-count report while an online game runs; passed on unread.
    kFrameCountReportCommand = 5,
    kPlaySpeechCommand = 6,
};

struct SetTimeScaleCommand
{
    ModuleCommandHeader head;
    uint32_t channel;
    float target;
    float rate;
};

// The head's status record, when given, receives the new competitor's index and state 3.
struct AddCompetitorCommand
{
    ModuleCommandHeader head;
    uint32_t type;
    uint32_t player;
    uint32_t grid;
    uint8_t isCop;
};

struct RemoveCompetitorCommand
{
    ModuleCommandHeader head;
    uint32_t competitor;
    uint32_t reason;
};

struct SetWorldScriptRunningCommand
{
    ModuleCommandHeader head;
    uint32_t scriptId;
    uint8_t run;
};

// Posted by the race cars when a competitor's car is ready, and by the game modes.
struct ChangeCompetitorCarCommand
{
    ModuleCommandHeader head;
    int32_t competitor; // -1 none
    uint32_t car;
};

struct PlaySpeechCommand
{
    ModuleCommandHeader head;
    uint32_t speaker;
    uint32_t secondCompetitor;
    uint32_t speechEvent;
};

static_assert(offsetof(SetTimeScaleCommand, channel) == 16 && offsetof(SetTimeScaleCommand, rate) == 24);
static_assert(offsetof(AddCompetitorCommand, type) == 16 && offsetof(AddCompetitorCommand, isCop) == 28);
static_assert(offsetof(RemoveCompetitorCommand, reason) == 20);
static_assert(offsetof(SetWorldScriptRunningCommand, run) == 20);
static_assert(offsetof(ChangeCompetitorCarCommand, competitor) == 16 &&
              offsetof(ChangeCompetitorCarCommand, car) == 20);
static_assert(offsetof(PlaySpeechCommand, speechEvent) == 24);
