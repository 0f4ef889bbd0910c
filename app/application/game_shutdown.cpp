#include "app/application/game_application.h"

#include "resource/resource_module.h"

void GameApplication::RequestStop()
{
    if (m_stopRequested != 0)
        return;
    system.SendSessionEnd();
    // Requests queued in the last frame still reach the services.
    network.LateUpdate();
    m_stopRequested = 1;
}

bool GameApplication::RunShutdownChain()
{
    RequestStop();
    TrafficModule& trafficSlots = traffic;
    // Stops at the first module that is not done yet; the next frame starts again from the top.
    const bool done = graphics.Shutdown() && renderInterface.Shutdown() && scene.Shutdown() &&
                      raceCar.Shutdown() && character.Shutdown() && world.Shutdown() && camera.Shutdown() &&
                      gameLogic.Shutdown() && ai.Shutdown() && network.Shutdown() && audio.Shutdown() &&
                      scene.Shutdown() && vehicleWorld.Shutdown() && trigger.Shutdown() && ui.Shutdown() &&
                      trafficSlots.Shutdown() && player.Shutdown() && peripherals.Shutdown() &&
                      placeholder.Shutdown();
    if (done)
        m_quit = 1;
    else
        frameTimer.noWait = 1; // nothing is shown any more: no frame of the shutdown waits for its time
    return true;
}

void GameApplication::Shutdown()
{
    // Both spin on the main thread without pumping messages.
    while (!resource.ShutdownStep())
    {
    }
    while (!system.ReleaseStep())
    {
    }
    SetResourceAllocator(nullptr);
    m_quit = 1;
    m_restart = 0;

    TrafficModule& trafficSlots = traffic;
    network.Release();
    vehicleWorld.Release();
    scene.Release();
    player.Release();
    gameLogic.Release();
    ai.Release();
    camera.Release();
    trafficSlots.Release();
    ui.Release();
    raceCar.Release();
    character.Release();
    world.Release();
    peripherals.Release();
    placeholder.Release();
    resource.Release();
    system.Release();
    graphics.Release();
    audio.Release();
    frameTimer.Shutdown();
    ModuleCallLog::Record("FrameTimer", "Shutdown");
    trigger.Release();
}
