#include "online/components/component_startup_tables.h"

#include "online/client/tdf/tdf_registration.h"

namespace Fenra::GameReporting
{
FENRA_COMPONENT_DEFINE_ENUM(GameReportFinishedStatus, FENRA_GAMEREPORT_FINISHED_STATUSES)
} // namespace Fenra::GameReporting

namespace Fenra::Messaging
{
FENRA_TDF_ENUM_MAP_OF(FetchOrder, {"ORDER_DEFAULT", 0}, {"ORDER_TIME_ASC", 1}, {"ORDER_TIME_DESC", 2})
} // namespace Fenra::Messaging

namespace Fenra
{
void RegisterComponentStartupClasses()
{
    // A function-local static: made once, destroyed (unregistered) at exit.
    static TdfRegistration sampleReport("Fenra::GameReporting::SampleBase::Report",
                                        &GameReporting::SampleBase::Report::createTdf,
                                        GameReporting::SampleBase::Report::TDF_ID);
    (void)sampleReport;
    GameReporting::RegisterSampleReportTypes();
}
} // namespace Fenra
