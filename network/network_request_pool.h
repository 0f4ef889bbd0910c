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

#include "network/http_request_messages.h"
#include "network/network_request.h"

class FixedString;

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
    kProfanityFilterRequest = 55,
};


struct LockerListRequest
{
    NetworkRequestHead head;
    const char* typeName;
    FixedString* urls[3]; // full, preview, thumbnail: filled from the reply
};
struct LockerCreateRequest
{
    NetworkRequestHead head;
    FixedString* urls[3]; // filled with the upload URLs
    uint32_t zero0;
    uint32_t zero1;
    const char* typeName;
};
struct LockerConfirmRequest
{
    NetworkRequestHead head;
    uint8_t success;
    uint8_t padding[3];
    FixedString* imageIds[3]; // filled from the reply
};
struct LockerUpdateRequest
{
    NetworkRequestHead head;
    uint32_t contentId;
    const char* typeName;
    const char* attributeName;
    const char* attributeValue;
};
struct LockerDeleteRequest
{
    NetworkRequestHead head;
    uint32_t contentId;
    const char* typeName;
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
constexpr uint32_t kContentId = 4; // list and confirm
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
