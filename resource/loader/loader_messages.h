#pragma once
#include <cstddef>
#include <cstdint>

class Contract;
struct ResourceEntry;

// Messages between the loader's units and from client code. Every message starts with its type
// and its sender; pointers are full width here, the other fields keep their order and widths.
enum LoaderMessageType : uint32_t
{
    MessageLoadBundle = 0,
    MessageLoadBundleWithHeader = 1,
    MessageLoadFinished = 2,
    MessageUnloadBundle = 3,
    MessageUnloadFinished = 4,
    MessageOpenStream = 5,
    MessageOpenStreamPair = 6,
    MessageStreamOpened = 7,
    MessageCloseStream = 8,
    MessageStreamClosed = 9,
    MessageAllocate = 10,
    MessageAllocateFinished = 11,
    MessageDefragment = 14,
    MessageDefragmentFinished = 15,
    MessageReadBundle = 16,
    MessageReadFinished = 17,
    MessageFixUp = 19,
    MessageFixUpFinished = 20,
    MessageAcquire = 23,
    MessageAcquireAnswer = 24,
    MessageLoadExtra = 27,
};

// Sender values: the builder's placeholder, and client code.
constexpr int32_t SenderUnset = -2;
constexpr int32_t SenderClient = -1;

// Load and unload answers.
constexpr uint32_t LoadStatusDone = 0;
constexpr uint32_t LoadStatusFailed = 7;
// Acquire answers.
constexpr uint32_t AcquireStatusFound = 0;
constexpr uint32_t AcquireStatusNotFound = 5;

struct UnitMessage
{
    uint32_t type;
    int32_t sender;
};

constexpr uint32_t BundleNameField = 100;
constexpr uint32_t HeaderNameField = 36;
constexpr uint32_t AcquireNameField = 120;

// Type 0.
struct BundleLoadMessage
{
    uint32_t type;
    int32_t sender;
    char name[BundleNameField];
    const uint32_t* tableList;
    uint32_t tableCount;
    uint32_t flags;
    Contract* contract;
    uint32_t entryIndex;
};

// Type 1.
struct BundleLoadWithHeaderMessage
{
    uint32_t type;
    int32_t sender;
    char name[BundleNameField];
    char headerName[HeaderNameField];
    uint32_t headerWords[2];
    const uint32_t* tableList;
    uint32_t tableCount;
    uint32_t flags;
    Contract* contract;
    uint32_t entryIndex;
};
static_assert(offsetof(BundleLoadWithHeaderMessage, headerName) == 108);
static_assert(offsetof(BundleLoadWithHeaderMessage, headerWords) == 144);

// Types 2 and 4: a load or unload is over.
struct BundleFinishedMessage
{
    uint32_t type;
    int32_t sender;
    char name[BundleNameField];
    uint32_t status;
};
static_assert(sizeof(BundleFinishedMessage) == 112 && offsetof(BundleFinishedMessage, status) == 108);

// Type 3.
struct BundleUnloadMessage
{
    uint32_t type;
    int32_t sender;
    char name[BundleNameField];
    uint8_t withHeader;
    const uint32_t* tableList;
    uint32_t tableCount;
    uint32_t entryIndex;
    Contract* contract;
};
static_assert(offsetof(BundleUnloadMessage, withHeader) == 108);

// Type 23.
struct AcquireMessage
{
    uint32_t type;
    int32_t sender;
    char name[AcquireNameField];
    uint32_t idLow;
    uint32_t idHigh;
    uint32_t table;
    Contract* contract;
    uint32_t entryIndex;
};
static_assert(offsetof(AcquireMessage, idLow) == 128 && offsetof(AcquireMessage, table) == 136);

// Type 24.
struct AcquireAnswerMessage
{
    uint32_t type;
    int32_t sender;
    char name[AcquireNameField];
    uint32_t idLow;
    uint32_t idHigh;
    uint32_t status;
    ResourceEntry* entry;
    uint32_t offset;
    uint32_t entryIndex;
};
static_assert(offsetof(AcquireAnswerMessage, status) == 136);
