/*
 * Keeps one table of name, create function and TDF id for each report family, and a pair of
 * functions per family that pass it to the two shared loops. Registering enters each class of the
 * table; deregistering first asks the registry who holds the id. The last table stands apart from
 * the registry and links the text of a report kind to the id of its report class.
 */
#include "online/components/gamereporting/gamereporting_report_types.h"

#include <cstring>
#include <iterator>

#include "online/client/tdf/tdf_registration.h"

namespace Fenra::GameReporting::PRV
{
// Expands the same list as the declaration in the header, so names and values cannot drift apart:
// cop is 1, racer is 2, and 0 is neither.
FENRA_COMPONENT_DEFINE_ENUM(PlayerType, FENRA_PRV_PLAYER_TYPES)

namespace
{
struct FamilyEntry
{
    const char* name;
    TdfCreateFunction create;
    uint32_t tdfId;
};

void registerFamily(const FamilyEntry* entries, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        registerTdf(entries[i].name, entries[i].create, entries[i].tdfId);
}

// Ids are shared by the whole registry, so each is removed only if its holder has this entry's
// name. If 0x78546963 is held under a name other than "Fenra::GameReporting::PRV::Race::Race", the
// Race family leaves it there.
void deregisterFamily(const FamilyEntry* entries, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Null means that nobody holds the id; it has to be ruled out before strcmp, which needs
        // two real strings. The text is compared, not the pointer.
        const char* held = findRegisteredClassName(entries[i].tdfId);
        if (held != nullptr && std::strcmp(held, entries[i].name) == 0)
            unregisterTdf(entries[i].tdfId);
    }
}

// The path starts at the global scope because inside namespace Race the plain name Race finds the
// class Race, not the family. The text must match the one FENRA_PRV_CLASS builds, or
// deregisterFamily would not recognise its own entries.
#define FENRA_PRV_ENTRY(Family, Class) {"Fenra::GameReporting::PRV::" #Family "::" #Class, &::Fenra::GameReporting::PRV::Family::Class::createTdf, ::Fenra::GameReporting::PRV::Family::Class::TDF_ID}
} // namespace

namespace Interceptor
{
namespace
{
// Stat records first, then reports.
const FamilyEntry kEntries[] = {
    FENRA_PRV_ENTRY(Interceptor, CopInterceptor),
    FENRA_PRV_ENTRY(Interceptor, CopInterceptorTime),
    FENRA_PRV_ENTRY(Interceptor, RacerInterceptor),
    FENRA_PRV_ENTRY(Interceptor, SinglePlayerReport),
    FENRA_PRV_ENTRY(Interceptor, SinglePlayerReportTime),
    FENRA_PRV_ENTRY(Interceptor, MultiPlayerReport),
};
} // namespace

void registerTdfs()
{
    registerFamily(kEntries, std::size(kEntries));
}

void deregisterTdfs()
{
    deregisterFamily(kEntries, std::size(kEntries));
}
} // namespace Interceptor

namespace PursuitRace
{
namespace
{
// Stat records first, then reports.
const FamilyEntry kEntries[] = {
    FENRA_PRV_ENTRY(PursuitRace, CopPursuitRace),
    FENRA_PRV_ENTRY(PursuitRace, CopPursuitTime),
    FENRA_PRV_ENTRY(PursuitRace, RacerPursuitRace),
    FENRA_PRV_ENTRY(PursuitRace, SinglePlayerCopReport),
    FENRA_PRV_ENTRY(PursuitRace, SingleCopReportTime),
    FENRA_PRV_ENTRY(PursuitRace, SinglePlayerRacerReport),
    FENRA_PRV_ENTRY(PursuitRace, MultiPlayerReport),
};
} // namespace

void registerTdfs()
{
    registerFamily(kEntries, std::size(kEntries));
}

void deregisterTdfs()
{
    deregisterFamily(kEntries, std::size(kEntries));
}
} // namespace PursuitRace

namespace Race
{
namespace
{
// Stat records first, then reports.
const FamilyEntry kEntries[] = {
    FENRA_PRV_ENTRY(Race, Race),
    FENRA_PRV_ENTRY(Race, SinglePlayerReport),
    FENRA_PRV_ENTRY(Race, MultiPlayerReport),
};
} // namespace

void registerTdfs()
{
    registerFamily(kEntries, std::size(kEntries));
}

void deregisterTdfs()
{
    deregisterFamily(kEntries, std::size(kEntries));
}
} // namespace Race

namespace RapidResponses
{
namespace
{
// Stat records first, then reports.
const FamilyEntry kEntries[] = {
    FENRA_PRV_ENTRY(RapidResponses, RapidResponse),
    FENRA_PRV_ENTRY(RapidResponses, Report),
    FENRA_PRV_ENTRY(RapidResponses, FreedriveReport),
};
} // namespace

void registerTdfs()
{
    registerFamily(kEntries, std::size(kEntries));
}

void deregisterTdfs()
{
    deregisterFamily(kEntries, std::size(kEntries));
}
} // namespace RapidResponses

namespace RoadRules
{
namespace
{
// Stat records first, then reports.
const FamilyEntry kEntries[] = {
    FENRA_PRV_ENTRY(RoadRules, RoadRule),
    FENRA_PRV_ENTRY(RoadRules, Report),
    FENRA_PRV_ENTRY(RoadRules, FreedriveReport),
};
} // namespace

void registerTdfs()
{
    registerFamily(kEntries, std::size(kEntries));
}

void deregisterTdfs()
{
    deregisterFamily(kEntries, std::size(kEntries));
}
} // namespace RoadRules

namespace OfflineSync
{
namespace
{
// Stat records first, then reports.
const FamilyEntry kEntries[] = {
    FENRA_PRV_ENTRY(OfflineSync, Report),
};
} // namespace

void registerTdfs()
{
    registerFamily(kEntries, std::size(kEntries));
}

void deregisterTdfs()
{
    deregisterFamily(kEntries, std::size(kEntries));
}
} // namespace OfflineSync

namespace OnlineGameMode
{
namespace
{
// Stat records first, then reports.
const FamilyEntry kEntries[] = {
    FENRA_PRV_ENTRY(OnlineGameMode, Report),
};
} // namespace

// Enters the report alone; the OnlineStats and OfflineStats records in its maps have no id to
// register.
void registerTdfs()
{
    registerFamily(kEntries, std::size(kEntries));
}

void deregisterTdfs()
{
    deregisterFamily(kEntries, std::size(kEntries));
}
} // namespace OnlineGameMode

// Eight offline kinds come first, then the three online ones. Not every registered report has a
// kind: Interceptor::SinglePlayerReport, for one, is absent. The size is also fixed in the header,
// so a new kind changes both; a missing row would leave an entry with a null name.
const ReportKind kReportKinds[11] = {
    {"interceptor_time_single", Interceptor::SinglePlayerReportTime::TDF_ID, false},
    {"pursuitrace_cop_time", PursuitRace::SingleCopReportTime::TDF_ID, false},
    {"pursuitrace_racer", PursuitRace::SinglePlayerRacerReport::TDF_ID, false},
    {"race_single", Race::SinglePlayerReport::TDF_ID, false},
    {"roadrules", RoadRules::Report::TDF_ID, false},
    {"freedrive_roadrules", RoadRules::FreedriveReport::TDF_ID, false},
    {"rapidresponse", RapidResponses::Report::TDF_ID, false},
    {"offlinesync", OfflineSync::Report::TDF_ID, false},
    {"interceptor_multiplayer", Interceptor::MultiPlayerReport::TDF_ID, true},
    {"pursuitrace_multiplayer", PursuitRace::MultiPlayerReport::TDF_ID, true},
    {"race_multiplayer", Race::MultiPlayerReport::TDF_ID, true},
};
} // namespace Fenra::GameReporting::PRV
