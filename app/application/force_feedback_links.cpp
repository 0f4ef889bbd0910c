/*
 * Plain functions act as the output's callbacks, each casting its context back to the application.
 */
#include "app/application/force_feedback_links.h"

#include "app/application/game_application.h"
#include "player/peripherals/force_feedback_output.h"

namespace
{
ForceFeedbackPlayer* GetPlayer(void* context, uint32_t n)
{
    auto* app = static_cast<GameApplication*>(context);
    if (n == 0)
        return &app->ui.rumble;
    // Zero has already returned, so the unsigned subtraction cannot wrap; n = 3 asks for index 2.
    return app->raceCar.GetForceFeedbackPlayer(n - 1);
}

void CopyCarFeedback(void* context, ForceFeedbackRecord& record)
{
    static_cast<GameApplication*>(context)->raceCar.CopyCarFeedback(record);
}
} // namespace

void InstallForceFeedbackLinks(ForceFeedbackSources& sources, GameApplication& app)
{
    sources.getPlayer = GetPlayer;
    sources.copyCarFeedback = CopyCarFeedback;
    // Only the address is kept, so app must outlive calls through these sources.
    sources.context = &app;
}
