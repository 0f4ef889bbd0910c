/*
 * Builds the process-wide set of decodable sample report classes as one static table, in which
 * each entry ties a fully qualified class name to the address of that class's createTdf and to its
 * TDF_ID. Control enters through a single function, and its first call constructs the entries from
 * top to bottom. The entries take their ids from the classes in the header, so the numbers are
 * written in one place only. Nothing is returned or kept elsewhere: the table's own lifetime is
 * what keeps the classes registered.
 */
#include "online/components/gamereporting/sample_report_types.h"

#include "online/client/tdf/tdf_registration.h"

namespace Fenra::GameReporting
{
// The first call does the work. Initialisation of a function-local static runs once even when
// threads race to it, so later calls find the table built and add nothing. Entries are destroyed
// in reverse order of construction, QuilletCTF_Custom's before GameHistoryBasic's for example. A
// class added to the header stays undecodable by id until it has a row here or in another
// registration table. SampleBase::Report has no row because its registration is made elsewhere,
// and a row here would enter the same id from a second place.
void RegisterSampleReportTypes()
{
// Writing the name once for both the string and the symbol keeps them in step: (GameHistoryBasic,
// Report) gives "Fenra::GameReporting::GameHistoryBasic::Report" together with
// GameHistoryBasic::Report::createTdf and its TDF_ID. A misspelt family or class therefore fails
// to compile instead of registering a wrong name. Each braced TdfRegistration initialises its
// array element in place under C++17, so no temporary is built and destroyed along the way. Macros
// ignore function scope, which is why the name is undefined again after the table.
#define FENRA_SAMPLE_REGISTRATION(Family, Class) \
    TdfRegistration{"Fenra::GameReporting::" #Family "::" #Class, &Family::Class::createTdf, Family::Class::TDF_ID}
    // Function-local statics: made once, destroyed (unregistered) at exit.
    static TdfRegistration registrations[] = {
        FENRA_SAMPLE_REGISTRATION(GameHistoryBasic, GameAttributes),
        FENRA_SAMPLE_REGISTRATION(GameHistoryBasic, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(GameHistoryBasic, Report),
        FENRA_SAMPLE_REGISTRATION(GameHistoryClubs_NonDerived, ClubReport),
        FENRA_SAMPLE_REGISTRATION(GameHistoryClubs_NonDerived, OffensiveAthlete),
        FENRA_SAMPLE_REGISTRATION(GameHistoryClubs_NonDerived, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(GameHistoryClubs_NonDerived, Report),
        FENRA_SAMPLE_REGISTRATION(IntegratedSample, GameAttributes),
        FENRA_SAMPLE_REGISTRATION(IntegratedSample, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(IntegratedSample, Report),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_Common, GameAttributes),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_Common, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_Common, Report),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_Custom, GameAttributes),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_Custom, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_Custom, Report),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_Custom, ResultNotification),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_Derived, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_EndGame, GameAttributes),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_EndGame, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_EndGame, Report),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_GSA_Common, GameAttributes),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_GSA_Common, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_GSA_Common, Report),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_GSA_Derived, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_GSA_NonDerived, GameAttributes),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_GSA_NonDerived, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_GSA_NonDerived, Report),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_KS_Common, GameAttributes),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_KS_Common, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_KS_Common, Report),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_KS_Derived, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_KS_NonDerived, GameAttributes),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_KS_NonDerived, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_KS_NonDerived, Report),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_MidGame, GameAttributes),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_MidGame, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_MidGame, Report),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_NonDerived, GameAttributes),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_NonDerived, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletCTF_NonDerived, Report),
        FENRA_SAMPLE_REGISTRATION(QuilletClub, ClubReport),
        FENRA_SAMPLE_REGISTRATION(QuilletClub, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletClub, Report),
        FENRA_SAMPLE_REGISTRATION(QuilletClubGameKeyscopes_NonDerived, ClubReport),
        FENRA_SAMPLE_REGISTRATION(QuilletClubGameKeyscopes_NonDerived, OffensiveAthlete),
        FENRA_SAMPLE_REGISTRATION(QuilletClubGameKeyscopes_NonDerived, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletClubGameKeyscopes_NonDerived, Report),
        FENRA_SAMPLE_REGISTRATION(QuilletLeague, OffensiveStats),
        FENRA_SAMPLE_REGISTRATION(QuilletLeague, DefensiveStats),
        FENRA_SAMPLE_REGISTRATION(QuilletLeague, GameAttributes),
        FENRA_SAMPLE_REGISTRATION(QuilletLeague, AthleteReport),
        FENRA_SAMPLE_REGISTRATION(QuilletLeague, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletLeague, Report),
        FENRA_SAMPLE_REGISTRATION(QuilletLeagueGameKeyscopes, GameAttributes),
        FENRA_SAMPLE_REGISTRATION(QuilletLeagueGameKeyscopes, OffensiveAthlete),
        FENRA_SAMPLE_REGISTRATION(QuilletLeagueGameKeyscopes, DefensiveAthlete),
        FENRA_SAMPLE_REGISTRATION(QuilletLeagueGameKeyscopes, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletLeagueGameKeyscopes, Report),
        FENRA_SAMPLE_REGISTRATION(QuilletMultiKeyscopes, Weapon),
        FENRA_SAMPLE_REGISTRATION(QuilletMultiKeyscopes, GameAttributes),
        FENRA_SAMPLE_REGISTRATION(QuilletMultiKeyscopes, PlayerReport),
        FENRA_SAMPLE_REGISTRATION(QuilletMultiKeyscopes, Report),
        FENRA_SAMPLE_REGISTRATION(SampleBase, GameAttributes),
        FENRA_SAMPLE_REGISTRATION(SampleBase, PlayerReport),
    };
#undef FENRA_SAMPLE_REGISTRATION
    (void)registrations;
}
} // namespace Fenra::GameReporting
