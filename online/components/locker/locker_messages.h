/*
 * Builds the locker's enums and message classes from macro tables, so that each value or member is
 * written once. An X table lists enumerators for FENRA_COMPONENT_DECLARE_ENUM; an M table lists
 * members for FENRA_LOCKER_CLASS, which passes it to FENRA_TDF_CLASS inside a class derived from
 * Tdf. Small records such as Attribute, Tag and SubContentInfo come first, then ContentInfo, which
 * gathers them, then the requests and answers that carry it. That order matters, because a type
 * must be declared before a class that uses it is generated.
 */
#pragma once
#include <cstdint>

#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/components/component_enums.h"

// The content locker's messages: a user's content records (the game's pictures), each with its
// sub-contents, and the requests that create, confirm, list, change and delete them. None is
// registered: each answers TDF id 0.
namespace Fenra::Locker
{
// The permission stored with a record and sent in the create and update requests. PUBLIC is 0 and
// is also the default in those tables, so a caller who wants PRIVATE or FRIENDS_ONLY has to set
// it; an untouched request asks for public content.
#define FENRA_LOCKER_PERMISSION_TYPES(X) X(PUBLIC, 0) X(PRIVATE, 1) X(FRIENDS_ONLY, 2)
// The permission filter of ListContentRequest, a different numbering from PermissionType: each
// shared name is one higher, PUBLIC 0 against PUBLICFLAG 1, because 0 is taken by NOFLAG, the
// default. A PermissionType must therefore not be cast to it. In spite of the name the values are
// no bit mask: PUBLICFLAG | PRIVATEFLAG is 1 | 2 = 3, which is FRIENDSONLYFLAG. PUBLICFRIENDSFLAG
// has a value of its own for that reason.
#define FENRA_LOCKER_PERMISSION_FLAGS(X)                                                                         \
    X(NOFLAG, 0) X(PUBLICFLAG, 1) X(PRIVATEFLAG, 2) X(FRIENDSONLYFLAG, 3) X(PUBLICFRIENDSFLAG, 4)
// The reference filter of ListContentRequest. The values for owner, copy and bookmark equal 1
// shifted left by the matching ReferenceType: OWNER 0 gives 1, COPY 1 gives 2, BOOKMARK 2 gives 4.
// LOCKERFLAG is 3, the same number as OWNERFLAG | COPYFLAG. ALLFLAG is 8, not the union of the
// others, which would be 7, so code that tests single bits does not find OWNERFLAG in it. There is
// no entry for 0, and the request starts at OWNERFLAG.
#define FENRA_LOCKER_REFERENCE_TYPE_FLAGS(X)                                                                     \
    X(OWNERFLAG, 1) X(COPYFLAG, 2) X(LOCKERFLAG, 3) X(BOOKMARKFLAG, 4) X(ALLFLAG, 8)
// Plain consecutive values, not flags: BOOKMARK is 2 here but 4 as BOOKMARKFLAG, and 2 read as a
// ReferenceTypeFlag would mean COPYFLAG.
#define FENRA_LOCKER_REFERENCE_TYPES(X) X(OWNER, 0) X(COPY, 1) X(BOOKMARK, 2)
// The values jump from 1 to 4, so a status cannot serve as an index into a three-entry array, and
// a loop from ACTIVE to SHAREABLE would pass through 2 and 3, which have no name. ContentInfo and
// SubContentInfo both start as ACTIVE, so a status that was never filled in cannot be told from a
// real ACTIVE.
#define FENRA_LOCKER_CONTENT_STATUSES(X) X(ACTIVE, 0) X(PENDING, 1) X(SHAREABLE, 4)
// Chooses the ordering in the leaderboard view and top-N requests, and comes back in the view
// response. MOST_RECENT is 0 and is the default in each of those tables.
#define FENRA_LOCKER_LEADERBOARD_TYPES(X) X(MOST_RECENT, 0) X(HIGHEST_RATED, 1) X(MOST_USED, 2)
// What ConfirmationRequest says about an upload. SUCCESS is 0 and the default, so a confirmation
// sent without touching this member reports that the upload worked.
#define FENRA_LOCKER_UPLOAD_STATUSES(X) X(SUCCESS, 0) X(FAILURE, 1)

// The enums stand above the classes because the member tables use both their type names and their
// enumerators, the latter without a qualifier, as in PUBLIC, NOFLAG or ACTIVE. Enumerator names
// are distinct across the seven lists; keep a new one distinct too, so that such a bare default
// stays unambiguous.
FENRA_COMPONENT_DECLARE_ENUM(PermissionType, FENRA_LOCKER_PERMISSION_TYPES)
FENRA_COMPONENT_DECLARE_ENUM(PermissionFlag, FENRA_LOCKER_PERMISSION_FLAGS)
FENRA_COMPONENT_DECLARE_ENUM(ReferenceTypeFlag, FENRA_LOCKER_REFERENCE_TYPE_FLAGS)
// No member carries it; only its table is used.
FENRA_COMPONENT_DECLARE_ENUM(ReferenceType, FENRA_LOCKER_REFERENCE_TYPES)
FENRA_COMPONENT_DECLARE_ENUM(ContentStatus, FENRA_LOCKER_CONTENT_STATUSES)
FENRA_COMPONENT_DECLARE_ENUM(LeaderboardType, FENRA_LOCKER_LEADERBOARD_TYPES)
FENRA_COMPONENT_DECLARE_ENUM(UploadStatus, FENRA_LOCKER_UPLOAD_STATUSES)

// A generated class over its member table, unregistered.
#define FENRA_LOCKER_CLASS(Class, MEMBERS)                                                                       \
    class Class : public Tdf                                                                                     \
    {                                                                                                            \
        FENRA_TDF_CLASS(Class, "Fenra::Locker::" #Class, MEMBERS)                                                \
    };

#define FENRA_LOCKER_ATTRIBUTE_MEMBERS(M)                                                                        \
    M(0xBA1B6500u, TdfString, Name, "", 33)                                                                      \
    M(0xDA1B3500u, TdfString, Value, "", 257)
FENRA_LOCKER_CLASS(Attribute, FENRA_LOCKER_ATTRIBUTE_MEMBERS)
using AttributeList = TdfStructVectorOf<Attribute>;

// An M row gives the tag, the type, the member name and the default; a TdfString has a size after
// its default. Collections, nested records, object ids and object types have no default column.
// Within each table the rows stand in ascending order of tag, 0xD219C000 before 0xD27A6400 here,
// so put a new member where its tag belongs and not at the end. Tags have a zero low byte
// throughout. This record pairs a text with a number, and either can be left at its default.
#define FENRA_LOCKER_TAG_MEMBERS(M)                                                                              \
    M(0xD219C000u, TdfString, Text, "", 33)                                                                      \
    M(0xD27A6400u, int32_t, Number, 0)
// The table's name is passed on unexpanded in effect: it is a function-like macro and is not
// replaced until FENRA_TDF_CLASS applies it to a row macro. The class name is also turned into
// text and joined to the namespace, giving "Fenra::Locker::Tag" here. Renaming a class therefore
// changes the name it reports as well.
FENRA_LOCKER_CLASS(Tag, FENRA_LOCKER_TAG_MEMBERS)
using TagList = TdfStructVectorOf<Tag>;

// One part of a record ("thumbnail", "preview"): the address the game hands back is Url.
#define FENRA_LOCKER_SUB_CONTENT_INFO_MEMBERS(M)                                                                 \
    M(0x9F5CAC00u, TdfString, UploadUrl, "", 257)                                                                \
    M(0xCF4D3300u, ContentStatus, Status, ACTIVE)                                                                \
    M(0xD75CAC00u, TdfString, Url, "", 257)                                                                      \
    M(0xE2990000u, TdfString, Reference, "", 65)
// The record has no member for its own name: in SubContentInfoMap the name is the key, so code
// that takes a record out of the map must carry the key along. SubContentNameList holds names
// alone and is what the create requests send. UploadUrl and Url are separate members with the same
// size of 257, and Status and Reference belong to this one part, apart from the members of the
// same names in ContentInfo.
FENRA_LOCKER_CLASS(SubContentInfo, FENRA_LOCKER_SUB_CONTENT_INFO_MEMBERS)
// Sub-contents by name.
using SubContentInfoMap = TdfPrimitiveMap<TdfString, SubContentInfo>;
using SubContentNameList = TdfCollection<TdfString>;

// The content record. ContentObjectId is the id under which the content is reported.
#define FENRA_LOCKER_CONTENT_INFO_MEMBERS(M)                                                                     \
    M(0x874D3200u, AttributeList, Attributes)                                                                    \
    M(0x8AFA6400u, FenraObjectId, ContentObjectId)                                                               \
    M(0x8E387400u, TdfString, ContentType, "", 33)                                                               \
    M(0x8E487400u, int32_t, Category, 0)                                                                         \
    M(0x8E990000u, int32_t, ContentId, 0)                                                                        \
    M(0x8EFA6400u, int64_t, ClientReference, int64_t(0))                                                         \
    M(0x925CE300u, TdfString, Description, "", 101)                                                              \
    M(0x926B7400u, TdfString, CreatedText, "", 46)                                                               \
    M(0x96990000u, int64_t, UserId, int64_t(0))                                                                  \
    M(0x96E86D00u, TdfString, OwnerName, "", 65)                                                                 \
    M(0x9F0A6400u, FenraObjectId, OwnerGroup)                                                                    \
    M(0x9F5CAC00u, TdfString, UploadUrl, "", 257)                                                                \
    M(0xBA1B6500u, TdfString, Name, "", 33)                                                                      \
    M(0xC25CAD00u, PermissionType, Permission, PUBLIC)                                                           \
    M(0xCA1D2500u, uint32_t, Rating, 0u)                                                                         \
    M(0xCA3BB400u, uint32_t, RatingCount, 0u)                                                                    \
    M(0xCE9EA500u, int32_t, Size, 0)                                                                             \
    M(0xCF4D3300u, ContentStatus, Status, ACTIVE)                                                                \
    M(0xCF58AC00u, SubContentInfoMap, SubContentInfos)                                                           \
    M(0xD219F300u, TagList, Tags)                                                                                \
    M(0xD63BB400u, int32_t, UseCount, 0)                                                                         \
    M(0xD6487400u, int32_t, UpdateCount, 0)                                                                      \
    M(0xD7287400u, uint32_t, Version, 0xFFFFFFFFu)                                                               \
    M(0xD75CAC00u, TdfString, Url, "", 257)                                                                      \
    M(0xE2990000u, TdfString, Reference, "", 65)
// The numbers start at 0 except Version, which starts at 0xFFFFFFFF, so a record that was never
// given a version differs from one at version 0. The record has its own UploadUrl, Url, Status and
// Reference beside those of each entry in SubContentInfos. Later tables embed it under a member
// also called ContentInfo: the confirmation request, the one-record answers and the top-N row. A
// change to this table therefore reaches all of those messages and the list answer.
FENRA_LOCKER_CLASS(ContentInfo, FENRA_LOCKER_CONTENT_INFO_MEMBERS)
using ContentInfoList = TdfStructVectorOf<ContentInfo>;

// The part of ContentInfo that the creator chooses. There is no ContentId; the caller finds it in
// the ContentInfo of the answer. SubContentInfos has the same tag as in the record, 0xCF58AC00,
// but here it is a list of names and there a map from name to record, so the two cannot be copied
// across directly. The text sizes match the record's, 33 for Name and 101 for Description; change
// them together.
#define FENRA_LOCKER_CREATE_CONTENT_INFO_REQUEST_MEMBERS(M)                                                      \
    M(0x874D3200u, AttributeList, Attributes)                                                                    \
    M(0x8E387400u, TdfString, ContentType, "", 33)                                                               \
    M(0x8EFA6400u, int64_t, ClientReference, int64_t(0))                                                         \
    M(0x925CE300u, TdfString, Description, "", 101)                                                              \
    M(0xBA1B6500u, TdfString, Name, "", 33)                                                                      \
    M(0xC25CAD00u, PermissionType, Permission, PUBLIC)                                                           \
    M(0xCF58AC00u, SubContentNameList, SubContentInfos)                                                          \
    M(0xD219F300u, TagList, Tags)
// UpdateContentInfoRequest, below, has the same members except that it adds ContentId and drops
// SubContentInfos, so sub-contents cannot be changed through it. ContentId starts at -1 in the
// update, reference, rating and sub-content requests, but at 0 in ContentInfo and the owner group
// requests, so a test for an unset id depends on the class. Delete takes a list, ContentIds, under
// another tag. Classes that share one table, such as the one-record answers, are still separate
// types and cannot stand in for each other.
FENRA_LOCKER_CLASS(CreateContentInfoRequest, FENRA_LOCKER_CREATE_CONTENT_INFO_REQUEST_MEMBERS)

#define FENRA_LOCKER_UPDATE_CONTENT_INFO_REQUEST_MEMBERS(M)                                                      \
    M(0x874D3200u, AttributeList, Attributes)                                                                    \
    M(0x8E387400u, TdfString, ContentType, "", 33)                                                               \
    M(0x8E990000u, int32_t, ContentId, -1)                                                                       \
    M(0x8EFA6400u, int64_t, ClientReference, int64_t(0))                                                         \
    M(0x925CE300u, TdfString, Description, "", 101)                                                              \
    M(0xBA1B6500u, TdfString, Name, "", 33)                                                                      \
    M(0xC25CAD00u, PermissionType, Permission, PUBLIC)                                                           \
    M(0xD219F300u, TagList, Tags)
FENRA_LOCKER_CLASS(UpdateContentInfoRequest, FENRA_LOCKER_UPDATE_CONTENT_INFO_REQUEST_MEMBERS)

#define FENRA_LOCKER_LIST_CONTENT_REQUEST_MEMBERS(M)                                                             \
    M(0x874D3200u, AttributeList, Attributes)                                                                    \
    M(0x8E387400u, TdfString, ContentType, "", 33)                                                               \
    M(0x96990000u, int64_t, UserId, int64_t(0))                                                                  \
    M(0x9F0A6400u, FenraObjectId, OwnerGroup)                                                                    \
    M(0xC25CAD00u, PermissionFlag, Permission, NOFLAG)                                                           \
    M(0xCA59A600u, ReferenceTypeFlag, ReferenceTypeFlag, OWNERFLAG)                                              \
    M(0xD219F300u, TagList, Tags)
FENRA_LOCKER_CLASS(ListContentRequest, FENRA_LOCKER_LIST_CONTENT_REQUEST_MEMBERS)

#define FENRA_LOCKER_LIST_CONTENT_RESPONSE_MEMBERS(M)                                                            \
    M(0xB2BCB300u, ContentInfoList, ContentInfo)                                                                 \
    M(0xB73A7A00u, int32_t, TotalCount, 0)
FENRA_LOCKER_CLASS(ListContentResponse, FENRA_LOCKER_LIST_CONTENT_RESPONSE_MEMBERS)

#define FENRA_LOCKER_CONFIRMATION_REQUEST_MEMBERS(M)                                                             \
    M(0xA6E9AF00u, ContentInfo, ContentInfo)                                                                     \
    M(0xCF4CF400u, UploadStatus, UploadStatus, SUCCESS)
FENRA_LOCKER_CLASS(ConfirmationRequest, FENRA_LOCKER_CONFIRMATION_REQUEST_MEMBERS)

// The answers that carry one record.
#define FENRA_LOCKER_CONTENT_INFO_RESPONSE_MEMBERS(M) M(0xA6E9AF00u, ContentInfo, ContentInfo)
FENRA_LOCKER_CLASS(CreateContentInfoResponse, FENRA_LOCKER_CONTENT_INFO_RESPONSE_MEMBERS)
FENRA_LOCKER_CLASS(ConfirmationResponse, FENRA_LOCKER_CONTENT_INFO_RESPONSE_MEMBERS)
FENRA_LOCKER_CLASS(UpdateContentInfoResponse, FENRA_LOCKER_CONTENT_INFO_RESPONSE_MEMBERS)
FENRA_LOCKER_CLASS(GetContentInfoResponse, FENRA_LOCKER_CONTENT_INFO_RESPONSE_MEMBERS)

#define FENRA_LOCKER_DELETE_CONTENT_REQUEST_MEMBERS(M)                                                           \
    M(0x8E387400u, TdfString, ContentType, "", 33)                                                               \
    M(0x8E993300u, TdfCollection<int32_t>, ContentIds)
FENRA_LOCKER_CLASS(DeleteContentRequest, FENRA_LOCKER_DELETE_CONTENT_REQUEST_MEMBERS)

// The classes of the commands the game never sends.
#define FENRA_LOCKER_CONTENT_REFERENCE_MEMBERS(M)                                                                \
    M(0x8E387400u, TdfString, ContentType, "", 33)                                                               \
    M(0x8E990000u, int32_t, ContentId, -1)
FENRA_LOCKER_CLASS(ContentReferenceRequest, FENRA_LOCKER_CONTENT_REFERENCE_MEMBERS)
FENRA_LOCKER_CLASS(GetContentInfoRequest, FENRA_LOCKER_CONTENT_REFERENCE_MEMBERS)
FENRA_LOCKER_CLASS(IncrementUseCountRequest, FENRA_LOCKER_CONTENT_REFERENCE_MEMBERS)

#define FENRA_LOCKER_UPDATE_RATING_REQUEST_MEMBERS(M)                                                            \
    M(0x8E387400u, TdfString, ContentType, "", 33)                                                               \
    M(0x8E990000u, int32_t, ContentId, -1)                                                                       \
    M(0xCA1D2500u, uint32_t, Rating, 0u)
FENRA_LOCKER_CLASS(UpdateRatingRequest, FENRA_LOCKER_UPDATE_RATING_REQUEST_MEMBERS)

#define FENRA_LOCKER_LEADERBOARD_FILTER_MEMBERS(M)                                                               \
    M(0xBA1B6500u, TdfString, Name, "", 33)                                                                      \
    M(0xBF000000u, TdfString, Operator, "", 11)                                                                  \
    M(0xDA1B3500u, TdfString, Value, "", 257)
FENRA_LOCKER_CLASS(LeaderboardFilter, FENRA_LOCKER_LEADERBOARD_FILTER_MEMBERS)

#define FENRA_LOCKER_LEADERBOARD_VIEW_REQUEST_MEMBERS(M)                                                         \
    M(0x8E387400u, TdfString, ContentType, "", 33)                                                               \
    M(0xB2200000u, LeaderboardType, LeaderboardType, MOST_RECENT)                                                \
    M(0xDA997700u, TdfString, ViewName, "", 33)
FENRA_LOCKER_CLASS(LeaderboardViewRequest, FENRA_LOCKER_LEADERBOARD_VIEW_REQUEST_MEMBERS)

#define FENRA_LOCKER_LEADERBOARD_VIEW_COLUMN_MEMBERS(M)                                                          \
    M(0x929CF000u, int32_t, DataType, 0)                                                                         \
    M(0x9B2B7400u, TdfString, Format, "", 33)                                                                    \
    M(0xB24CE300u, TdfString, LongDescription, "", 129)                                                          \
    M(0xBA1B6500u, TdfString, Name, "", 33)                                                                      \
    M(0xCE4CE300u, TdfString, ShortDescription, "", 33)                                                          \
    M(0xD39C2500u, TdfString, StatName, "", 33)
FENRA_LOCKER_CLASS(LeaderboardViewColumn, FENRA_LOCKER_LEADERBOARD_VIEW_COLUMN_MEMBERS)

#define FENRA_LOCKER_CACHE_DELETE_MEMBERS(M)                                                                     \
    M(0x8E1D0000u, TdfString, CacheName, "", 33)                                                                 \
    M(0x8E990000u, int32_t, ContentId, 0)                                                                        \
    M(0x8F4E7000u, FenraObjectType, EntityType)                                                                  \
    M(0x974E7000u, FenraObjectType, GroupType)
FENRA_LOCKER_CLASS(CacheDelete, FENRA_LOCKER_CACHE_DELETE_MEMBERS)

#define FENRA_LOCKER_SET_OWNER_GROUP_REQUEST_MEMBERS(M)                                                          \
    M(0x8E387400u, TdfString, ContentType, "", 33)                                                               \
    M(0x8E990000u, int32_t, ContentId, 0)                                                                        \
    M(0x9F0A6400u, FenraObjectId, OwnerGroup)
FENRA_LOCKER_CLASS(SetOwnerGroupRequest, FENRA_LOCKER_SET_OWNER_GROUP_REQUEST_MEMBERS)

#define FENRA_LOCKER_REMOVE_OWNER_GROUP_REQUEST_MEMBERS(M)                                                       \
    M(0x8E387400u, TdfString, ContentType, "", 33)                                                               \
    M(0x8E990000u, int32_t, ContentId, 0)
FENRA_LOCKER_CLASS(RemoveOwnerGroupRequest, FENRA_LOCKER_REMOVE_OWNER_GROUP_REQUEST_MEMBERS)

#define FENRA_LOCKER_GET_CONTENT_TOP_N_REQUEST_MEMBERS(M)                                                        \
    M(0x8E387400u, TdfString, ContentType, "", 33)                                                               \
    M(0x8EFD6E00u, int32_t, Count, 0)                                                                            \
    M(0x9ACD3200u, TdfStructVectorOf<LeaderboardFilter>, Filters)                                                \
    M(0xB2200000u, LeaderboardType, LeaderboardType, MOST_RECENT)                                                \
    M(0xCF4CB400u, int32_t, Start, 0)                                                                            \
    M(0xD219C000u, TdfString, TagText, "", 33)                                                                   \
    M(0xDA997700u, TdfString, ViewName, "", 33)
FENRA_LOCKER_CLASS(GetContentTopNRequest, FENRA_LOCKER_GET_CONTENT_TOP_N_REQUEST_MEMBERS)

#define FENRA_LOCKER_TOP_N_CONTENT_VALUES_ROW_MEMBERS(M)                                                         \
    M(0xA6E9AF00u, ContentInfo, ContentInfo)                                                                     \
    M(0xCA1BAB00u, int32_t, Rank, 0)
FENRA_LOCKER_CLASS(TopNContentValuesRow, FENRA_LOCKER_TOP_N_CONTENT_VALUES_ROW_MEMBERS)

#define FENRA_LOCKER_GET_CONTENT_TOP_N_RESPONSE_MEMBERS(M)                                                       \
    M(0xB22CB700u, TdfStructVectorOf<TopNContentValuesRow>, TopNList)                                            \
    M(0xCE9EA500u, int32_t, Size, 0)
FENRA_LOCKER_CLASS(GetContentTopNResponse, FENRA_LOCKER_GET_CONTENT_TOP_N_RESPONSE_MEMBERS)

#define FENRA_LOCKER_LEADERBOARD_VIEW_RESPONSE_MEMBERS(M)                                                        \
    M(0x8E387400u, TdfString, ContentType, "", 33)                                                               \
    M(0x8F4E7000u, FenraObjectType, EntityType)                                                                  \
    M(0x925CE300u, TdfString, Description, "", 129)                                                              \
    M(0x974E7000u, FenraObjectType, GroupType)                                                                   \
    M(0xB2200000u, LeaderboardType, LeaderboardType, MOST_RECENT)                                                \
    M(0xB29CF400u, TdfStructVectorOf<LeaderboardViewColumn>, ViewColumns)                                        \
    M(0xCE9EA500u, int32_t, Size, 0)                                                                             \
    M(0xD219F300u, int32_t, TagCount, 0)                                                                         \
    M(0xDA997700u, TdfString, ViewName, "", 33)
FENRA_LOCKER_CLASS(LeaderboardViewResponse, FENRA_LOCKER_LEADERBOARD_VIEW_RESPONSE_MEMBERS)

#define FENRA_LOCKER_CACHE_ROW_UPDATE_MEMBERS(M)                                                                 \
    M(0x8E1D0000u, TdfString, CacheName, "", 33)                                                                 \
    M(0x8E990000u, int32_t, ContentId, 0)                                                                        \
    M(0x8F4E7000u, FenraObjectType, EntityType)                                                                  \
    M(0x974E7000u, FenraObjectType, GroupType)                                                                   \
    M(0xA2992500u, bool, Added, false)                                                                           \
    M(0xD219F300u, TagList, Tags)                                                                                \
    M(0xD7093400u, AttributeList, Attributes)
FENRA_LOCKER_CLASS(CacheRowUpdate, FENRA_LOCKER_CACHE_ROW_UPDATE_MEMBERS)

#define FENRA_LOCKER_CONTENT_UPDATE_BROADCAST_MEMBERS(M)                                                         \
    M(0xD7093400u, TdfStructVectorOf<CacheRowUpdate>, CacheUpdates)
FENRA_LOCKER_CLASS(ContentUpdateBroadcast, FENRA_LOCKER_CONTENT_UPDATE_BROADCAST_MEMBERS)

#define FENRA_LOCKER_CONTENT_DELETE_BROADCAST_MEMBERS(M)                                                         \
    M(0x925B2500u, TdfStructVectorOf<CacheDelete>, CacheDeletes)
FENRA_LOCKER_CLASS(ContentDeleteBroadcast, FENRA_LOCKER_CONTENT_DELETE_BROADCAST_MEMBERS)

#define FENRA_LOCKER_CREATE_SUB_CONTENT_INFO_REQUEST_MEMBERS(M)                                                  \
    M(0x8E387400u, TdfString, ContentType, "", 33)                                                               \
    M(0x8E990000u, int32_t, ContentId, -1)                                                                       \
    M(0xCF58AC00u, SubContentNameList, SubContentInfos)
FENRA_LOCKER_CLASS(CreateSubContentInfoRequest, FENRA_LOCKER_CREATE_SUB_CONTENT_INFO_REQUEST_MEMBERS)

#define FENRA_LOCKER_LEADERBOARD_VALUES_ROW_MEMBERS(M)                                                           \
    M(0x874D3200u, AttributeList, Attrs)                                                                         \
    M(0x8E990000u, int32_t, ContentId, 0)                                                                        \
    M(0x96990000u, int64_t, UserId, int64_t(0))                                                                  \
    M(0x96E86D00u, TdfString, OwnerName, "", 65)                                                                 \
    M(0xCA1BAB00u, int32_t, Rank, 0)                                                                             \
    M(0xD219F300u, TagList, Tags)
FENRA_LOCKER_CLASS(LeaderboardValuesRow, FENRA_LOCKER_LEADERBOARD_VALUES_ROW_MEMBERS)
} // namespace Fenra::Locker
