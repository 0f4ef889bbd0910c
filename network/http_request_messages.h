#pragma once
// The request messages of the network module's HTTP requests, as game code fills them and the
// HTTP request manager reads them: every one starts with {kind, 0, request id} and the address
// (at most 1,500 bytes with its terminator), then the fields of its kind. Senders take the
// sizes from sizeof; the buffers named stay valid until the request has finished.
#include <cstddef>
#include <cstdint>

#include <cstring>

#include "core/text/fixed_string.h"

// Every request record starts with this.
struct NetworkRequestHead
{
    uint32_t kind;
    uint32_t zero;
    uint32_t requestId;
};

constexpr uint32_t kRequestUrlCapacity = 1500;

enum HttpRequestKind : uint32_t
{
    kHttpGetRequest = 29,
    kHttpPostRequest = 30,
    kHttpFormRequest = 31,
    kHttpStreamRequest = 32,
    kHttpContentLengthRequest = 33,
};

// The content-type line of a POST by index; 5 or more sends none.
enum HttpContentType : uint32_t
{
    kHttpTextPlain = 0,
    kHttpImagePng = 1,
    kHttpImageJpeg = 2,
    kHttpFormUrlEncoded = 3,
    kHttpTextXml = 4,
    kHttpNoContentType = 5,
};
// The content type word of an HTTP upload that means "image/jpeg".
constexpr uint32_t kUploadContentTypeJpeg = kHttpImageJpeg;

// 29: a GET into the caller's buffer; the received byte count is the answer's value.
struct OnlineHttpRequest
{
    NetworkRequestHead head;
    char url[kRequestUrlCapacity];
    void* destination;
    uint32_t capacity;
    // Sends "Content-Type: text/plain" with the request.
    uint8_t textPlain;

    // A fresh message for the URL (cut to 1,499 characters) and the answer buffer; the request id
    // -1, which the sender replaces.
    static void Init(OnlineHttpRequest& message, const char* url, void* answer, uint32_t answerBytes)
    {
        message = OnlineHttpRequest{};
        message.head.kind = kHttpGetRequest;
        message.head.requestId = 0xFFFFFFFFu;
        if (url != nullptr)
            std::memcpy(message.url, url, strnlen(url, kRequestUrlCapacity - 1));
        message.destination = answer;
        message.capacity = answerBytes;
    }
};

// 30: a POST of the body; the answer goes into the response buffer when one is given (the
// value is the bytes received, 0 without a buffer).
struct OnlineHttpPostRequest
{
    NetworkRequestHead head;
    char url[kRequestUrlCapacity];
    const void* data;
    uint32_t byteCount;
    uint32_t contentType = kHttpNoContentType;
    void* response;
    uint32_t responseCapacity;
};

// 31: a form POST, with extra header lines (each with its own "\r\n"; empty for none) and the
// body's capacity, which its builder uses.
struct OnlineHttpFormRequest
{
    NetworkRequestHead head;
    char url[kRequestUrlCapacity];
    const char* body;
    uint32_t bodyLength;
    uint32_t contentType = kHttpNoContentType;
    char* response;
    uint32_t responseCapacity;
    FixedStringN<32> headerLines;
    uint32_t bodyCapacity;
};

// 32: a GET streamed into the caller's memory block: the stream's control block at its start,
// the ring after it. The request's one event carries the reader; the value is the bytes read.
struct OnlineHttpStreamRequest
{
    NetworkRequestHead head;
    char url[kRequestUrlCapacity];
    void* block;
    uint32_t blockSize;
};

// 33: the length the server reports for the address, as the answer's value.
struct OnlineHttpSizeRequest
{
    NetworkRequestHead head;
    char url[kRequestUrlCapacity];
};

static_assert(offsetof(OnlineHttpRequest, url) == 12 && offsetof(OnlineHttpPostRequest, url) == 12 &&
              offsetof(OnlineHttpFormRequest, url) == 12 && offsetof(OnlineHttpStreamRequest, url) == 12);
static_assert(sizeof(OnlineHttpSizeRequest) == 1512, "kind, zero word, request id and the URL");
static_assert(offsetof(OnlineHttpFormRequest, bodyLength) == offsetof(OnlineHttpPostRequest, byteCount) &&
                  offsetof(OnlineHttpFormRequest, responseCapacity) == offsetof(OnlineHttpPostRequest, responseCapacity),
              "a form request begins as a POST does");
static_assert(sizeof(FixedStringN<32>) == 40);
