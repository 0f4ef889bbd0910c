/*
 * Builds each message as a TDF class from two parts: a member list, giving every member's tag,
 * type, name and, where needed, default, and a class macro that expands that list. On the way out,
 * a SubmitGameReportRequest holds the GameReport envelope, which in turn refers to the report
 * proper, and both submissions of the component take this request. On the way back, a
 * ResultNotification reaches the component's handler and carries GameId under the same tag as the
 * envelope. Larger messages are put together from smaller ones, so parts stand before the messages
 * that contain them, and moving a class up can break the build.
 */
#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/client/tdf/tdf_value_types.h"
#include "online/components/component_startup_tables.h"

// The game reporting component's own messages: the envelope that carries every report the game
// sends, the outcome the service announces later, and the history, query, view, event and metric
// messages the client only names. None is registered: each answers TDF id 0.
namespace Fenra::GameReporting
{
// Takes the name of a member list, not its expansion: MEMBERS is a function-like macro passed
// without parentheses, so it stays unexpanded until FENRA_TDF_CLASS applies it. The class name is
// also turned into text, so GameReport gets the name "Fenra::GameReporting::GameReport", and
// renaming a class changes that text too. The macro closes the class itself, so a use needs no
// semicolon, and a class that wants aliases or a deeper name has to be written by hand. In each
// list the tags ascend, and a tag is unique within its class alone: 0xC7597200 is a list of
// queries in GameReportQueriesList but a single query in GetGameReports.
#define FENRA_GAMEREPORTING_CLASS(Class, MEMBERS)                                                               \
    class Class : public Tdf                                                                                     \
    {                                                                                                            \
        FENRA_TDF_CLASS(Class, "Fenra::GameReporting::" #Class, MEMBERS)                                         \
    };

using StringList = TdfCollection<TdfString>;

// The envelope: the report kind's text next to the report object, and the online game's id (0
// offline). The report member points at the caller's report without owning it.
#define FENRA_GAME_REPORT_MEMBERS(M)                                                                             \
    M(0x9E1B6500u, VariableTdf, Report)                                                                          \
    M(0x9F2A6400u, uint64_t, GameId, uint64_t(0))                                                                \
    M(0x9F4E7000u, TdfString, GameTypeName, "", 33)
// Must come before SubmitGameReportRequest, which has a GameReport as a member. As Report does not
// own its target, the caller keeps the report alive until the submission returns, by which time
// the request has been written out. For a single race, for example, GameTypeName is "race_single",
// Report refers to a PRV::Race::SinglePlayerReport and GameId stays at its default 0; a
// "race_multiplayer" envelope has the game's id there instead. The text and the report's class
// have to agree, and nothing in this class checks that they do.
FENRA_GAMEREPORTING_CLASS(GameReport, FENRA_GAME_REPORT_MEMBERS)

#define FENRA_SUBMIT_GAME_REPORT_REQUEST_MEMBERS(M)                                                              \
    M(0x9AECE800u, GameReportFinishedStatus, FinishedStatus, GAMEREPORT_FINISHED_STATUS_DEFAULT)                 \
    M(0xC32DB400u, VariableTdf, SecondaryReport)                                                                 \
    M(0xCB0CB400u, GameReport, GameReport)
FENRA_GAMEREPORTING_CLASS(SubmitGameReportRequest, FENRA_SUBMIT_GAME_REPORT_REQUEST_MEMBERS)

#define FENRA_RESULT_NOTIFICATION_MEMBERS(M)                                                                     \
    M(0x921D2100u, VariableTdf, Data)                                                                            \
    M(0x972BF200u, int32_t, ResultCode, 0)                                                                       \
    M(0x9AEB0000u, bool, ResultFlag, false)                                                                      \
    M(0x9F2A6400u, uint64_t, GameId, uint64_t(0))
FENRA_GAMEREPORTING_CLASS(ResultNotification, FENRA_RESULT_NOTIFICATION_MEMBERS)

#define FENRA_GAME_EVENT_MEMBERS(M)                                                                              \
    M(0x921D2100u, VariableTdf, Data)                                                                            \
    M(0x9ED97400u, uint32_t, EventType, 0u)
FENRA_GAMEREPORTING_CLASS(GameEvent, FENRA_GAME_EVENT_MEMBERS)

#define FENRA_GAME_EVENTS_MEMBERS(M)                                                                             \
    M(0x9ED97300u, TdfStructVectorOf<GameEvent>, GameEvents)                                                     \
    M(0xC32BE300u, TdfString, Name, "", 33)
FENRA_GAMEREPORTING_CLASS(GameEvents, FENRA_GAME_EVENTS_MEMBERS)

#define FENRA_UPDATE_METRIC_REQUEST_MEMBERS(M)                                                                   \
    M(0xB65D3200u, TdfString, MetricName, "", 49)                                                                \
    M(0xDA1B3500u, int64_t, Value, int64_t(0))
FENRA_GAMEREPORTING_CLASS(UpdateMetricRequest, FENRA_UPDATE_METRIC_REQUEST_MEMBERS)

#define FENRA_GAME_REPORT_FILTER_MEMBERS(M)                                                                      \
    M(0x86993800u, uint16_t, Number, uint16_t(0))                                                                \
    M(0x86E86D00u, TdfString, KeyName, "", 49)                                                                   \
    M(0x974E7000u, FenraObjectType, EntityType)                                                                  \
    M(0x978C3200u, TdfString, FilterText, "", 257)                                                               \
    M(0xA3687200u, bool, Flag, false)                                                                            \
    M(0xD218AE00u, TdfString, KeyScope, "", 65)
FENRA_GAMEREPORTING_CLASS(GameReportFilter, FENRA_GAME_REPORT_FILTER_MEMBERS)

#define FENRA_GAME_REPORT_COLUMN_KEY_MEMBERS(M)                                                                  \
    M(0x86993800u, uint16_t, Number, uint16_t(0))                                                                \
    M(0x86E86D00u, TdfString, KeyName, "", 49)                                                                   \
    M(0xD218AE00u, TdfString, KeyScope, "", 65)
FENRA_GAMEREPORTING_CLASS(GameReportColumnKey, FENRA_GAME_REPORT_COLUMN_KEY_MEMBERS)

#define FENRA_GET_GAME_REPORT_QUERY_MEMBERS(M) M(0xC6E86D00u, TdfString, QueryName, "", 65)
FENRA_GAMEREPORTING_CLASS(GetGameReportQuery, FENRA_GET_GAME_REPORT_QUERY_MEMBERS)

#define FENRA_GAME_REPORT_QUERY_MEMBERS(M)                                                                       \
    M(0x8EFB3300u, TdfStructVectorOf<GameReportColumnKey>, ColumnKeyList)                                        \
    M(0x9A9B3400u, TdfStructVectorOf<GameReportFilter>, FilterList)                                              \
    M(0x9F4E7000u, TdfString, GameTypeName, "", 33)                                                              \
    M(0xB67CB200u, uint32_t, MaxCount, 0u)                                                                       \
    M(0xC6E86D00u, TdfString, QueryName, "", 65)
FENRA_GAMEREPORTING_CLASS(GameReportQuery, FENRA_GAME_REPORT_QUERY_MEMBERS)

#define FENRA_GAME_REPORT_QUERIES_LIST_MEMBERS(M) M(0xC7597200u, TdfStructVectorOf<GameReportQuery>, Queries)
FENRA_GAMEREPORTING_CLASS(GameReportQueriesList, FENRA_GAME_REPORT_QUERIES_LIST_MEMBERS)

#define FENRA_GET_GAME_REPORTS_MEMBERS(M)                                                                        \
    M(0xB67CB200u, uint32_t, MaxCount, 0u)                                                                       \
    M(0xC6E86D00u, TdfString, QueryName, "", 65)                                                                 \
    M(0xC7597200u, GameReportQuery, Query)                                                                       \
    M(0xC7687200u, StringList, QueryVarValues)
FENRA_GAMEREPORTING_CLASS(GetGameReports, FENRA_GET_GAME_REPORTS_MEMBERS)

// One game of the history: its tables by name, each a list of rows of named values.
class GameHistoryReport;
namespace GameHistoryReportRows
{
// A row has no column list: a value is found by its name, not by its position, so two rows of one
// table need not hold the same names.
#define FENRA_GAME_HISTORY_TABLE_ROW_MEMBERS(M) M(0xD32BF700u, TdfStringMap, ValueMap)
// Defined at namespace scope, ahead of GameHistoryReport, because that class's member list already
// names the table map, and the map is built from the rows. The order is therefore row, list of
// rows, map of tables, report. GameHistoryReport brings the name back into its own scope with an
// alias.
class TableRow : public Tdf
{
    // The name is spelled out because the shared class macro would yield
    // "Fenra::GameReporting::TableRow", without the GameHistoryReport part. It follows the alias
    // and not the C++ namespace GameHistoryReportRows, so renaming that namespace leaves the text
    // as it is.
    FENRA_TDF_CLASS(TableRow, "Fenra::GameReporting::GameHistoryReport::TableRow",
                    FENRA_GAME_HISTORY_TABLE_ROW_MEMBERS)
};

// The rows are a list, so their order is kept and a row is addressed by its index; an empty list
// is a table without rows.
#define FENRA_GAME_HISTORY_TABLE_ROWS_MEMBERS(M) M(0xCACA7300u, TdfStructVectorOf<TableRow>, TableRowList)
// Wraps the list in a class of its own, which lets one table be the value of a map entry. Reaching
// a value goes through every level: the table's name in TableRowMap, an index in TableRowList,
// then the value's name in ValueMap. The second row of a table is thus index 1 of the list found
// under that table's name.
class TableRows : public Tdf
{
    // Spelled out for the same reason as the name of TableRow, and likewise independent of the
    // enclosing namespace.
    FENRA_TDF_CLASS(TableRows, "Fenra::GameReporting::GameHistoryReport::TableRows",
                    FENRA_GAME_HISTORY_TABLE_ROWS_MEMBERS)
};
using TableRowMap = TdfPrimitiveMap<TdfString, TableRows>;
} // namespace GameHistoryReportRows

// GameId and GameTypeName have the same tags, types and defaults as in GameReport, so a change to
// either there belongs here as well. The map type is written with its namespace because
// GameHistoryReport has aliases for the row classes but none for the map.
#define FENRA_GAME_HISTORY_REPORT_MEMBERS(M)                                                                     \
    M(0x9F2A6400u, uint64_t, GameId, uint64_t(0))                                                                \
    M(0x9F4E7000u, TdfString, GameTypeName, "", 33)                                                              \
    M(0xD32B4000u, GameHistoryReportRows::TableRowMap, TableRowMap)
// Written by hand since the shared macro closes the class straight after the members and leaves no
// room for the aliases. They let other code write GameHistoryReport::TableRow, in line with the
// name texts of the row classes.
class GameHistoryReport : public Tdf
{
    // The text equals what the shared macro would have produced. The access label after this line
    // is explicit, so the aliases are public whatever access the expansion ends with.
    FENRA_TDF_CLASS(GameHistoryReport, "Fenra::GameReporting::GameHistoryReport", FENRA_GAME_HISTORY_REPORT_MEMBERS)

public:
    using TableRow = GameHistoryReportRows::TableRow;
    using TableRows = GameHistoryReportRows::TableRows;
};

// The list is the sole member: no count or result code travels with it, so the number of games is
// the length of the list.
#define FENRA_GAME_REPORTS_LIST_MEMBERS(M) M(0x9EDCB300u, TdfStructVectorOf<GameHistoryReport>, GameReportList)
// The elements are GameHistoryReport, not GameReport, although the member is called
// GameReportList: a game read from the history has tables of named values, while the envelope
// refers to a report object.
FENRA_GAMEREPORTING_CLASS(GameReportsList, FENRA_GAME_REPORTS_LIST_MEMBERS)

#define FENRA_GAME_REPORT_COLUMN_MEMBERS(M)                                                                      \
    M(0x8EB97900u, GameReportColumnKey, Key)                                                                     \
    M(0x934E7000u, int32_t, IntValue, 0)                                                                         \
    M(0x974E7000u, FenraObjectType, EntityType)                                                                  \
    M(0x9B2B7400u, TdfString, Text3, "", 33)                                                                     \
    M(0xAE9BA400u, TdfString, Text4, "", 9)                                                                      \
    M(0xB24CE300u, TdfString, Text2, "", 129)                                                                    \
    M(0xB65D2100u, TdfString, MetaData, "", 129)                                                                 \
    M(0xCE4CE300u, TdfString, Text1, "", 33)                                                                     \
    M(0xD6EAF600u, TdfString, Text5, "", 257)                                                                    \
    M(0xDA1B3500u, StringList, Values)
FENRA_GAMEREPORTING_CLASS(GameReportColumn, FENRA_GAME_REPORT_COLUMN_MEMBERS)

#define FENRA_GAME_REPORT_VIEW_INFO_MEMBERS(M)                                                                   \
    M(0x925CE300u, TdfString, Description, "", 129)                                                             \
    M(0x9F4E7000u, TdfString, GameTypeName, "", 33)                                                              \
    M(0xB65D2100u, TdfString, MetaData, "", 129)                                                                 \
    M(0xDAE86D00u, TdfString, ViewName, "", 65)
FENRA_GAMEREPORTING_CLASS(GameReportViewInfo, FENRA_GAME_REPORT_VIEW_INFO_MEMBERS)

#define FENRA_GET_GAME_REPORT_VIEW_INFO_MEMBERS(M) M(0xDAE86D00u, TdfString, ViewName, "", 65)
FENRA_GAMEREPORTING_CLASS(GetGameReportViewInfo, FENRA_GET_GAME_REPORT_VIEW_INFO_MEMBERS)

#define FENRA_GAME_REPORT_VIEW_INFOS_LIST_MEMBERS(M) M(0xA6E9AF00u, TdfStructVectorOf<GameReportViewInfo>, ViewInfo)
FENRA_GAMEREPORTING_CLASS(GameReportViewInfosList, FENRA_GAME_REPORT_VIEW_INFOS_LIST_MEMBERS)

#define FENRA_GAME_REPORT_VIEW_MEMBERS(M)                                                                        \
    M(0x9A9B3400u, TdfStructVectorOf<GameReportFilter>, FilterList)                                              \
    M(0xA6E9AF00u, GameReportViewInfo, ViewInfo)                                                                 \
    M(0xB27CA300u, TdfStructVectorOf<GameReportColumn>, Columns)                                                 \
    M(0xB61E2700u, uint32_t, Count, 0u)                                                                          \
    M(0xCB4E7000u, TdfString, Text, "", 33)
FENRA_GAMEREPORTING_CLASS(GameReportView, FENRA_GAME_REPORT_VIEW_MEMBERS)

#define FENRA_GET_GAME_REPORT_VIEW_REQUEST_MEMBERS(M)                                                            \
    M(0xB61E3200u, uint32_t, Limit, 0u)                                                                          \
    M(0xBA1B6500u, TdfString, ViewKey, "", 65)                                                                   \
    M(0xC7687200u, StringList, QueryVarValues)
FENRA_GAMEREPORTING_CLASS(GetGameReportViewRequest, FENRA_GET_GAME_REPORT_VIEW_REQUEST_MEMBERS)

#define FENRA_GET_GAME_REPORT_VIEW_RESPONSE_MEMBERS(M)                                                           \
    M(0x96EA6400u, TdfCollection<int64_t>, Ids)                                                                  \
    M(0xB27CA300u, TdfStructVectorOf<GameReportColumn>, Columns)
FENRA_GAMEREPORTING_CLASS(GetGameReportViewResponse, FENRA_GET_GAME_REPORT_VIEW_RESPONSE_MEMBERS)

#define FENRA_GAME_REPORT_TYPE_MEMBERS(M)                                                                        \
    M(0x874E7000u, StringList, Names)                                                                            \
    M(0x9F4BA100u, TdfString, TypeName, "", 33)
FENRA_GAMEREPORTING_CLASS(GameReportType, FENRA_GAME_REPORT_TYPE_MEMBERS)

#define FENRA_GAME_REPORT_TYPES_MEMBERS(M) M(0x9F2D3300u, TdfStructVectorOf<GameReportType>, GameReportTypes)
FENRA_GAMEREPORTING_CLASS(GameReportTypes, FENRA_GAME_REPORT_TYPES_MEMBERS)

} // namespace Fenra::GameReporting
