#include "player/system_module.h"

void SystemModule::Construct(ConfigFile* settings)
{
    Log("Construct");
    m_settings = settings;
    state = 0;
    pauseReasons = 0;
    gameClock = GameClock();
    simClock = GameClock();
    gameClock.Init(1.0f / 60.0f);
    simClock.Init(1.0f / 60.0f);
    gameClock.running = 1;
    simClock.running = 1;
}

bool SystemModule::Initialise()
{
    Log("Initialise");
    if (!IsRunning() && preparePendingCalls >= 0)
    {
        if (preparePendingCalls == 0)
            state = GetRunningValue();
        else
            --preparePendingCalls;
    }
    return IsRunning();
}

void SystemModule::UpdateTime(uint64_t now)
{
    Log("UpdateTime", now);
    gameClock.Tick();
    simClock.Tick();
}

void SystemModule::SendSessionEnd()
{
    ++sessionEndReports;
    Log("SendSessionEnd", gameClock.timeUs / 1000000u);
}

void SystemModule::PauseClock(uint32_t reasonBit)
{
    Log("PauseClock", reasonBit);
    if (reasonBit >= 32)
        return;
    pauseReasons |= 1u << reasonBit;
    simClock.running = 0;
}

void SystemModule::ResumeClock(uint32_t reasonBit)
{
    Log("ResumeClock", reasonBit);
    if (reasonBit >= 32)
        return;
    pauseReasons &= ~(1u << reasonBit);
    if (pauseReasons == 0)
        simClock.running = 1;
}
