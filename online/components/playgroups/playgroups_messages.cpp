/*
 * Holds the definitions behind the message header: the enum code generated from its value lists,
 * and the start-up registration that ties three class names and TDF ids to the functions that
 * create the objects.
 */
#include "online/components/playgroups/playgroups_messages.h"

#include "online/client/tdf/tdf_registration.h"

namespace Fenra::Playgroups
{
// Expands the same list as the declaration in the header, so a value added there reaches both
// sides without an edit here.
FENRA_COMPONENT_DEFINE_ENUM(PlaygroupMemberRemoveReason, FENRA_PLAYGROUP_MEMBER_REMOVE_REASONS)
FENRA_COMPONENT_DEFINE_ENUM(PlaygroupDestroyReason, FENRA_PLAYGROUP_DESTROY_REASONS)
FENRA_COMPONENT_DEFINE_ENUM(PlaygroupJoinControls, FENRA_PLAYGROUP_JOIN_CONTROLS)
FENRA_COMPONENT_DEFINE_ENUM(PlaygroupCensusDataType, FENRA_PLAYGROUP_CENSUS_DATA_TYPES)

void RegisterPlaygroupsStartupClasses()
{
    // Function-local statics: made once, in this order, and destroyed (unregistered) at exit in
    // the reverse order.
    static TdfRegistration info("Fenra::Playgroups::PlaygroupInfo", &PlaygroupInfo::createTdf, PlaygroupInfo::TDF_ID);
    static TdfRegistration memberInfo("Fenra::Playgroups::PlaygroupMemberInfo", &PlaygroupMemberInfo::createTdf,
                                      PlaygroupMemberInfo::TDF_ID);
    static TdfRegistration censusData("Fenra::Playgroups::PlaygroupCensusData", &PlaygroupCensusData::createTdf,
                                      PlaygroupCensusData::TDF_ID);
    (void)info;
    (void)memberInfo;
    (void)censusData;
}
} // namespace Fenra::Playgroups
