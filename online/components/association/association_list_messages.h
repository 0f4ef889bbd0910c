#pragma once
#include <cstdint>

#include "online/client/messages/network_info.h"
#include "online/client/tdf/tdf_class.h"
#include "online/client/tdf/tdf_collections.h"
#include "online/client/tdf/tdf_value_types.h"
#include "online/components/component_enums.h"

// The association lists' messages: who is on a user's friends, recent-player, mute, block and
// custom lists, the requests that change and fetch them, and the membership notification. None
// is registered: each answers TDF id 0.
namespace Fenra::Association
{
#define FENRA_ASSOCIATION_LIST_TYPES(X)                                                                          \
    X(LIST_TYPE_UNKNOWN, 0)                                                                                      \
    X(LIST_TYPE_FRIEND, 1) X(LIST_TYPE_RECENTPLAYER, 2) X(LIST_TYPE_MUTE, 3) X(LIST_TYPE_BLOCK, 4)               \
        X(LIST_TYPE_FIRST_CUSTOM, 32)
#define FENRA_ASSOCIATION_LIST_UPDATE_TYPES(X) X(LISTUPDATETYPE_ADD, 1) X(LISTUPDATETYPE_REMOVE, 2)

FENRA_COMPONENT_DECLARE_ENUM(ListType, FENRA_ASSOCIATION_LIST_TYPES)
FENRA_COMPONENT_DECLARE_ENUM(ListUpdateType, FENRA_ASSOCIATION_LIST_UPDATE_TYPES)

// The list type's own conversions: the name of a value ("" when none has it), and the value of a
// name with ASCII case ignored: a null name or "LIST_TYPE_UNKNOWN" is 0, every other unknown name
// a custom list (32).
const char* GetListTypeName(ListType value);
ListType GetListTypeFromName(const char* name);

// Bit 0: the user is subscribed to the list's changes.
class ListStatusFlags : public TdfBitfield
{
public:
    bool getSubscribed() const { return getBit(0); }
    void setSubscribed(bool on) { setBits(on ? getBits() | 1u : getBits() & ~1u); }
};

#define FENRA_ASSOCIATION_CLASS(Class, MEMBERS)                                                                  \
    class Class : public Tdf                                                                                     \
    {                                                                                                            \
        FENRA_TDF_CLASS(Class, "Fenra::Association::" #Class, MEMBERS)                                           \
    };

#define FENRA_ASSOCIATION_LIST_MEMBER_ID_MEMBERS(M)                                                              \
    M(0x8ACA6400u, int64_t, UserId, int64_t(0))                                                                  \
    M(0xC2E86D00u, TdfString, PersonaName, "", 257)                                                              \
    M(0xE3296600u, uint64_t, ExternalId, uint64_t(0))                                                            \
    M(0xE34E7000u, ExternalSystemType, ExternalSystem, ExternalSystemType(0))
FENRA_ASSOCIATION_CLASS(ListMemberId, FENRA_ASSOCIATION_LIST_MEMBER_ID_MEMBERS)
using ListMemberIdVector = TdfStructVectorOf<ListMemberId>;

#define FENRA_ASSOCIATION_LIST_MEMBER_INFO_MEMBERS(M)                                                            \
    M(0xB2DA6400u, ListMemberId, ListMemberId)                                                                   \
    M(0xD29B6500u, int64_t, ExtraValue, int64_t(0))
FENRA_ASSOCIATION_CLASS(ListMemberInfo, FENRA_ASSOCIATION_LIST_MEMBER_INFO_MEMBERS)
using ListMemberInfoVector = TdfStructVectorOf<ListMemberInfo>;

#define FENRA_ASSOCIATION_LIST_IDENTIFICATION_MEMBERS(M)                                                         \
    M(0xB2EB4000u, TdfString, ListName, "", 33)                                                                  \
    M(0xD39C2500u, uint32_t, ListType, 0u)
FENRA_ASSOCIATION_CLASS(ListIdentification, FENRA_ASSOCIATION_LIST_IDENTIFICATION_MEMBERS)
using ListIdentificationVector = TdfStructVectorOf<ListIdentification>;

#define FENRA_ASSOCIATION_LIST_INFO_MEMBERS(M)                                                                   \
    M(0x8AFA6400u, FenraObjectId, ObjectId)                                                                      \
    M(0x9AC9F300u, ListStatusFlags, StatusFlags)                                                                 \
    M(0xB2990000u, ListIdentification, ListIdentification)                                                       \
    M(0xB2DCC000u, uint32_t, ListValue, 0u)
FENRA_ASSOCIATION_CLASS(ListInfo, FENRA_ASSOCIATION_LIST_INFO_MEMBERS)
using ListInfoVector = TdfStructVectorOf<ListInfo>;

#define FENRA_ASSOCIATION_GET_LIST_FOR_USER_REQUEST_MEMBERS(M)                                                   \
    M(0x8A990000u, int64_t, UserId, int64_t(0))                                                                  \
    M(0xB2990000u, ListIdentification, ListIdentification)
FENRA_ASSOCIATION_CLASS(GetListForUserRequest, FENRA_ASSOCIATION_GET_LIST_FOR_USER_REQUEST_MEMBERS)

#define FENRA_ASSOCIATION_LIST_MEMBER_INFO_UPDATE_MEMBERS(M)                                                     \
    M(0xB2DA6400u, ListMemberInfo, ListMemberInfo)                                                               \
    M(0xB35C3400u, ListUpdateType, UpdateType, LISTUPDATETYPE_ADD)
FENRA_ASSOCIATION_CLASS(ListMemberInfoUpdate, FENRA_ASSOCIATION_LIST_MEMBER_INFO_UPDATE_MEMBERS)

#define FENRA_ASSOCIATION_LIST_MEMBERS_MEMBERS(M)                                                                \
    M(0xA6E9AF00u, ListInfo, ListInfo)                                                                           \
    M(0xB65B6C00u, ListMemberInfoVector, ListMemberInfoVector)
FENRA_ASSOCIATION_CLASS(ListMembers, FENRA_ASSOCIATION_LIST_MEMBERS_MEMBERS)

#define FENRA_ASSOCIATION_LISTS_MEMBERS(M) M(0xB2D87000u, TdfStructVectorOf<ListMembers>, ListMembersVector)
FENRA_ASSOCIATION_CLASS(Lists, FENRA_ASSOCIATION_LISTS_MEMBERS)

#define FENRA_ASSOCIATION_UPDATE_LISTS_REQUEST_MEMBERS(M)                                                        \
    M(0xB2993300u, ListIdentificationVector, ListIdentificationVector)                                           \
    M(0xB75D2100u, bool, MutualAction, false)
FENRA_ASSOCIATION_CLASS(UpdateListsRequest, FENRA_ASSOCIATION_UPDATE_LISTS_REQUEST_MEMBERS)

#define FENRA_ASSOCIATION_UPDATE_LIST_MEMBERS_REQUEST_MEMBERS(M)                                                 \
    M(0x8A992C00u, ListMemberIdVector, ListMemberIdVector)                                                       \
    M(0xB2990000u, ListIdentification, ListIdentification)                                                       \
    M(0xB75D2100u, bool, MutualAction, false)
FENRA_ASSOCIATION_CLASS(UpdateListMembersRequest, FENRA_ASSOCIATION_UPDATE_LIST_MEMBERS_REQUEST_MEMBERS)

#define FENRA_ASSOCIATION_UPDATE_LIST_MEMBERS_RESPONSE_MEMBERS(M)                                                \
    M(0xB2DA6400u, ListMemberInfoVector, ListMemberInfoVector)                                                   \
    M(0xCA5B4000u, ListMemberIdVector, RemovedListMemberIdVector)
FENRA_ASSOCIATION_CLASS(UpdateListMembersResponse, FENRA_ASSOCIATION_UPDATE_LIST_MEMBERS_RESPONSE_MEMBERS)

#define FENRA_ASSOCIATION_GET_LISTS_REQUEST_MEMBERS(M) M(0x86CCF400u, ListInfoVector, ListInfoVector)
FENRA_ASSOCIATION_CLASS(GetListsRequest, FENRA_ASSOCIATION_GET_LISTS_REQUEST_MEMBERS)

// The membership notification: the changes of one list.
#define FENRA_ASSOCIATION_UPDATE_LIST_WITH_MEMBERS_REQUEST_MEMBERS(M)                                            \
    M(0x8A992C00u, TdfStructVectorOf<ListMemberInfoUpdate>, ListMemberInfoVector)                                \
    M(0xB2990000u, ListIdentification, ListIdentification)
FENRA_ASSOCIATION_CLASS(UpdateListWithMembersRequest, FENRA_ASSOCIATION_UPDATE_LIST_WITH_MEMBERS_REQUEST_MEMBERS)
} // namespace Fenra::Association
