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
    MessageOpenMemoryStream = 12,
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
// The fix-up unit's status when every handler agreed but an import named a resource that is not
// loaded; the load fails as with LoadStatusFailed.
constexpr uint32_t FixUpStatusImportMissing = 8;
// The read unit's statuses for a compressed block that did not inflate and a file that ended
// before its last block.
constexpr uint32_t ReadStatusInflateFailed = 9;
constexpr uint32_t ReadStatusFileEnded = 10;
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
    // A bundle already in memory: its bytes are read instead of the file of that name.
    const void* data;
    uint32_t dataSize;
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

class BundleStream;
struct BundleReadRecord;

// Status word of the allocation answer.
constexpr uint32_t AllocateStatusDone = 0;
constexpr uint32_t AllocateStatusFailed = 7;

constexpr uint32_t StreamNameField = 103;

// Type 5: open a bundle's stream.
struct OpenStreamMessage
{
    uint32_t type;
    int32_t sender;
    uint8_t withoutDiskCache;
    char name[StreamNameField];
};
static_assert(offsetof(OpenStreamMessage, name) == 9 && sizeof(OpenStreamMessage) == 112);

// Type 12: open a stream over bytes already in memory; answered as type 5 is.
struct OpenMemoryStreamMessage
{
    uint32_t type;
    int32_t sender;
    const void* data;
    uint32_t size;
};

// Type 6: open the pair stream of a bundle and its header bundle.
struct OpenStreamPairMessage
{
    uint32_t type;
    int32_t sender;
    uint8_t withoutDiskCache;
    uint8_t hasHeader;
    uint32_t headerWords[2];
    char name[BundleNameField];
    char headerName[HeaderNameField];
};
static_assert(offsetof(OpenStreamPairMessage, headerWords) == 12 &&
              offsetof(OpenStreamPairMessage, name) == 20 &&
              offsetof(OpenStreamPairMessage, headerName) == 120 && sizeof(OpenStreamPairMessage) == 156);

// Type 7. A null stream: the open failed.
struct StreamOpenedMessage
{
    uint32_t type;
    int32_t sender;
    BundleStream* stream;
    uint32_t slot;
};

// Type 8.
struct CloseStreamMessage
{
    uint32_t type;
    int32_t sender;
    uint32_t slot;
};

// Types 9 and 15: nothing but the header.
using StreamClosedMessage = UnitMessage;
using DefragmentFinishedMessage = UnitMessage;

// The first resource of a load that its handler refused, or whose import found nothing; the
// load's failure names it. `set` is 0 when none was.
struct RefusedResource
{
    uint32_t idLow;
    uint32_t idHigh;
    uint32_t typeId;
    uint32_t set;
};

// Type 17. status: 0, or 7 when the data could not be read or fixed up.
struct ReadFinishedMessage
{
    uint32_t type;
    int32_t sender;
    uint32_t status;
    RefusedResource refused;
};

// Mode bits of the allocate message.
constexpr uint8_t AllocateModeNoBundleList = 1;
constexpr uint8_t AllocateModeAllOrNothing = 2;
constexpr uint8_t AllocateModeHeaderQueue = 4;

// Type 10.
struct AllocateMessage
{
    uint32_t type;
    int32_t sender;
    const uint32_t* tableList;
    uint32_t tableCount;
    uint32_t nameId;
    uint32_t part;
    const uint8_t* toc;
    uint32_t zero[2];
    uint32_t entryCount;
    uint8_t* needsLoading;
    // Four per entry: the block of each memory type, 0 without one.
    uint32_t* blockAddresses;
    uint8_t mode;
};

// Type 11.
struct AllocateFinishedMessage
{
    uint32_t type;
    int32_t sender;
    uint32_t nameId;
    uint32_t part;
    uint32_t status;
};
static_assert(sizeof(AllocateFinishedMessage) == 20);

// Type 14. results: one word per memory type, 1 where the allocation failed.
struct DefragmentMessage
{
    uint32_t type;
    int32_t sender;
    uint32_t tableKey;
    uint32_t unused;
    uint32_t ticket[2];
    const uint32_t* results;
};

// Mode bits of the read message.
constexpr uint8_t ReadModePlain = 1;
constexpr uint8_t ReadModeCompressed = 2;
constexpr uint8_t ReadModeFixUpWhileReading = 4;
constexpr uint8_t ReadModeLoaderFixesUp = 8;
constexpr uint8_t ReadModeHeaderQueue = 16;

// Type 16.
struct ReadBundleMessage
{
    uint32_t type;
    int32_t sender;
    const uint32_t* tableList;
    uint32_t tableCount;
    uint32_t nameId;
    uint32_t part;
    BundleStream* stream;
    uint32_t recordCount;
    const BundleReadRecord* records;
    uint8_t mode;
};

// Mode bits of the fix-up message.
constexpr uint8_t FixUpModeFinish = 1;
constexpr uint8_t FixUpModeAnswer = 2;
constexpr uint8_t FixUpModeAll = 7;

// Type 19. first and last index the bundle's EntryList; -1 for no range.
struct FixUpMessage
{
    uint32_t type;
    int32_t sender;
    uint32_t listTable;
    const uint32_t* tableList;
    int32_t first;
    int32_t last;
    uint8_t mode;
    uint32_t spare;
    uint32_t nameId;
    uint32_t part;
};

// Type 20. status: 0, or 7 when a resource could not be fixed up.
struct FixUpFinishedMessage
{
    uint32_t type;
    int32_t sender;
    uint32_t nameId;
    uint32_t part;
    uint32_t status;
    RefusedResource refused;
};

// Type 27: only its word is kept.
struct LoadExtraMessage
{
    uint32_t type;
    int32_t sender;
    uint32_t word;
};
