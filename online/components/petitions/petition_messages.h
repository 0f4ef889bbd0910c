/*
 * Lays out the petition messages as field lists expanded into Tdf classes, with no logic of their
 * own. FilePetitionRequest names the content record, its owner and the report's texts, and
 * FilePetitionResponse returns the petition's id as text. The fetch and show messages reuse the
 * tags of the fields they share with it, so ContentObjectId is 0x8EFA6400 in each request.
 */
#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"

// The content-petition messages: a complaint about a user's content record, named by the record's
// content object id. None is registered: each answers TDF id 0.
namespace Fenra::GpsContentController
{
// Takes the name of a field-list macro and builds the full class name from #Class, so renaming a
// class also changes the name it reports. The closing "};" is part of the expansion.
#define FENRA_PETITION_CLASS(Class, MEMBERS)                                                                     \
    class Class : public Tdf                                                                                     \
    {                                                                                                            \
        FENRA_TDF_CLASS(Class, "Fenra::GpsContentController::" #Class, MEMBERS)                                  \
    };

// Subject: the report's second text; Description: its first; TargetUsers: the owner of the content.
#define FENRA_PETITION_FILE_PETITION_REQUEST_MEMBERS(M)                                                          \
    M(0x86EDB000u, TdfStringMap, Attributes)                                                                     \
    M(0x8EFA6400u, FenraObjectId, ContentObjectId)                                                               \
    M(0x8EFD3900u, TdfString, Subject, "", 65)                                                                   \
    M(0xC3492500u, TdfString, Details, "", 361)                                                                  \
    M(0xCF58AA00u, TdfString, Description, "", 361)                                                              \
    M(0xD2DEAF00u, TdfString, TimeZone, "", 13)                                                                  \
    M(0xD329F400u, TdfCollection<int64_t>, TargetUsers)
// The fields stand in ascending tag order, which is also their order on the wire; that is why
// Details comes between Subject and Description. TargetUsers is a list even for a single owner.
FENRA_PETITION_CLASS(FilePetitionRequest, FENRA_PETITION_FILE_PETITION_REQUEST_MEMBERS)

#define FENRA_PETITION_FILE_PETITION_RESPONSE_MEMBERS(M) M(0x9F5A6400u, TdfString, PetitionId, "", 37)
FENRA_PETITION_CLASS(FilePetitionResponse, FENRA_PETITION_FILE_PETITION_RESPONSE_MEMBERS)

// The commands the game never sends.
#define FENRA_PETITION_FETCH_CONTENT_REQUEST_MEMBERS(M) M(0x8EFA6400u, FenraObjectId, ContentObjectId)
FENRA_PETITION_CLASS(FetchContentRequest, FENRA_PETITION_FETCH_CONTENT_REQUEST_MEMBERS)

#define FENRA_PETITION_SHOW_CONTENT_REQUEST_MEMBERS(M)                                                           \
    M(0x8EFA6400u, FenraObjectId, ContentObjectId)                                                               \
    M(0xCE8BF700u, bool, Show, false)
FENRA_PETITION_CLASS(ShowContentRequest, FENRA_PETITION_SHOW_CONTENT_REQUEST_MEMBERS)

#define FENRA_PETITION_FETCH_CONTENT_RESPONSE_MEMBERS(M) M(0x86EDB000u, TdfStringMap, Attributes)
FENRA_PETITION_CLASS(FetchContentResponse, FENRA_PETITION_FETCH_CONTENT_RESPONSE_MEMBERS)
} // namespace Fenra::GpsContentController
