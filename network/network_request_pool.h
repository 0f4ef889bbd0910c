#pragma once
// The door of the picture code to the network module: the records of the content-locker and HTTP
// requests it sends and the pool that starts them. The program's pool (Instance) hands every
// record to the network module as a NetworkRequest; a pool made on its own (tests) keeps a copy
// of each instead (state 1, or state 2 with error 7 when it is full) for whoever stands for the
// module to complete. The login, its session key and the web-service addresses are the online
// session's (NetworkModuleState).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/text/fixed_string.h"
#include "network/http_request_messages.h"
#include "network/network_request.h"

enum NetworkRequestKind : uint32_t
{
    kHttpDownloadRequest = kHttpGetRequest,
    kHttpSizeQueryRequest = kHttpContentLengthRequest,
    kHttpUploadRequest = kHttpPostRequest,
    kLockerListRequest = 59,
    kLockerCreateRequest = 60,
    kLockerConfirmRequest = 61,
    kLockerUpdateRequest = 62,
    kLockerDeleteRequest = 63,
    kLockerPetitionRequest = 64,
    kProfanityFilterRequest = 55,
};


// The content locker's requests. The FixedString buffers named stay valid until the request has
// finished.
// 59: the caller's stored content of the type; the addresses of its first record, preview and
// thumbnail are written into the buffers (all three or none).
struct LockerListRequest
{
    NetworkRequestHead head;
    const char* typeName;
    FixedString* urls[3];
};
// 60: a new record of the type; the content, preview and thumbnail upload addresses are appended
// to the buffers.
struct LockerCreateRequest
{
    NetworkRequestHead head;
    FixedString* urls[3];
    // Who is in the picture and the local competitor, for the photo requests' own use; the
    // locker does not read them.
    const void* subjects;
    uint32_t competitorWord;
    const char* typeName;
};
// 61: confirms the upload of the created record (success 0: it failed); the record's three
// addresses are written into the buffers.
struct LockerConfirmRequest
{
    NetworkRequestHead head;
    uint8_t success;
    uint8_t padding[3];
    FixedString* urls[3];
};
// 62: one attribute of a record.
struct LockerUpdateRequest
{
    NetworkRequestHead head;
    uint32_t contentId;
    const char* typeName;
    const char* attributeName;
    const char* attributeValue;
};
// 63: deletes one record.
struct LockerDeleteRequest
{
    NetworkRequestHead head;
    uint32_t contentId;
    const char* typeName;
};
// 64: a petition against another player's record, found among the owner's content of the type;
// the texts travel inside the message.
struct LockerPetitionRequest
{
    NetworkRequestHead head;
    uint32_t contentId;
    int64_t ownerId;
    FixedStringN<64> typeName;
    FixedStringN<256> firstText;
    FixedStringN<64> secondText;
};
// Passes a UTF-8 text (length -1: up to its terminator) through the online profanity filter; the
// filtered text comes back in the answer buffer. An error means the text was refused.
struct ProfanityFilterRequest
{
    static constexpr uint32_t kAnswerBytes = 2048;
    NetworkRequestHead head;
    const char* text;
    int32_t length;
    uint32_t answerBytes;
    char* answer;
};
// The HTTP records by the names their senders use.
using HttpDownloadRequest = OnlineHttpRequest;
using HttpSizeQueryRequest = OnlineHttpSizeRequest;
using HttpUploadRequest = OnlineHttpPostRequest;

// Where a completed request's reply values are: words 3, 4 and 5 of its result area.
namespace RequestReply
{
constexpr uint32_t kCount = 3;     // list: item count; download: received bytes
constexpr uint32_t kContentId = 4; // list: the first item's content id
constexpr uint32_t kConfirmedId = 3; // confirm: the confirmed record's content id (word 4 holds 1)
constexpr uint32_t kSavedFlag = 5; // list: the item's saved-on-client attribute
inline uint32_t Word(const NetworkRequest& request, uint32_t word)
{
    uint32_t value = 0;
    std::memcpy(&value, request.result + word * 4, 4);
    return value;
}
inline void SetWord(NetworkRequest& request, uint32_t word, uint32_t value)
{
    std::memcpy(request.result + word * 4, &value, 4);
}
} // namespace RequestReply

class NetworkRequestPool
{
public:
    static constexpr uint32_t kCapacity = 8;
    // The error a request gets when the pool has no room.
    static constexpr uint32_t kPoolFull = 7;

    struct Entry
    {
        NetworkRequest* request;
        uint32_t kind;
        uint32_t requestId;
        std::vector<uint8_t> record;
    };

    // The program's pool: its requests go to the network module.
    static NetworkRequestPool& Instance();

    // Copies the record in and marks the request pending with the record's id; a full pool
    // marks it done with error 7 instead. False then. The record must start with a head.
    bool Start(NetworkRequest& request, const void* record, uint32_t size);
    // Ends the held request at index with the error; it leaves the pool.
    void Complete(uint32_t index, uint32_t error);
    // Drops every held request of that request slot (its owner cleared it).
    void Forget(const NetworkRequest& request);
    const std::vector<Entry>& Entries() const { return m_entries; }
    void Clear();

private:
    std::vector<Entry> m_entries;
    bool m_toNetwork = false;
};

// Appends name and value to the URL text (capacity bytes, kept terminated) through the SDK's
// ProtoHttpUrlEncodeParam: letters and digits as they are, every other byte as '%' and two
// upper-case hex digits. False when it did not all fit (the text is then left as it was).
// Characters the value takes once ProtoHttpUrlEncodeParam has encoded it.
size_t UrlEncodedLength(const char* value);
bool UrlAppendEncoded(char* url, uint32_t capacity, const char* name, const char* value);
// The value as a signed decimal, through ProtoHttpUrlEncodeIntParam.
bool UrlAppendInt(char* url, uint32_t capacity, const char* name, int32_t value);
