// The stored values of the game's file layer, each against the number it must have: a changed
// value changes what requests, devices and stored files mean.
#include "app/filesystem/disk_cache.h"
#include "app/filesystem/disk_cache_device.h"
#include "app/filesystem/disk_cache_dov_files.h"
#include "app/filesystem/dov_device.h"
#include "app/filesystem/dov_file_device.h"
#include "app/filesystem/dov_file_system.h"
#include "app/filesystem/dov_prefix_device.h"
#include "app/filesystem/file_stream.h"
#include "app/filesystem/memory_reader.h"
#include "app/filesystem/patch_man.h"

#include <gtest/gtest.h>

namespace
{
// One row of a test table. Both numbers are int64_t so that one type can hold negative results
// such as -2 and unsigned values such as 0xFFFFFFFF without a change of sign.
struct Stored
{
    const char* name;
    int64_t value;
    int64_t expected;
};

void ExpectAll(std::initializer_list<Stored> cases)
{
    // A mismatch does not end the loop, because EXPECT_EQ records the failure and goes on, so one
    // run shows all the wrong rows. The name is streamed because a failure is reported at this
    // shared line, whichever table the row came from.
    for (const Stored& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
}

// Results and error codes are two sets that share a number: 0 is DovResultOk in one and
// DovErrorRead in the other. A value from one set must therefore not be tested against a name from
// the other.
TEST(FileLayerConstants, ResultsAndErrorCodes)
{
    ExpectAll({
        {"DovResultOk", DovResultOk, 0},
        {"DovResultFailed", DovResultFailed, -2},
        {"DovResultClosing", DovResultClosing, -3},
        {"DovErrorRead", DovErrorRead, 0},
        {"DovErrorSeek", DovErrorSeek, 1},
        {"DovErrorOpen", DovErrorOpen, 2},
        {"DovErrorClose", DovErrorClose, 4},
    });
}

// The request kinds run from 0 to 13 without a gap or a repeat. Inserting a kind in the middle
// would renumber those after it and fail here, while one added at the end leaves them alone.
// DovPriorityHighest is the largest int32_t, so no priority of that type can exceed it.
TEST(FileLayerConstants, FileSystemTablesAndRequestKinds)
{
    ExpectAll({
        {"DovMaxDevices", DovMaxDevices, 8},
        {"DovMaxAliases", DovMaxAliases, 32},
        {"DovRequestSlots", DovRequestSlots, 64},
        {"DovDeviceNameSize", int64_t(DovDeviceNameSize), 12},
        {"DovRootSize", int64_t(DovRootSize), 256},
        {"DovRequestPathSize", int64_t(DovRequestPathSize), 524},
        {"DovRenameOldPathSize", int64_t(DovRenameOldPathSize), 261},
        {"DovPriorityHighest", DovPriorityHighest, 0x7FFFFFFF},
        {"DovRequestRead", DovRequestRead, 0},
        {"DovRequestWrite", DovRequestWrite, 1},
        {"DovRequestOpen", DovRequestOpen, 2},
        {"DovRequestClose", DovRequestClose, 3},
        {"DovRequestPathQuery", DovRequestPathQuery, 4},
        {"DovRequestPathOperation", DovRequestPathOperation, 5},
        {"DovRequestPathQueryWithAnswers", DovRequestPathQueryWithAnswers, 6},
        {"DovRequestFileQueryWithAnswer", DovRequestFileQueryWithAnswer, 7},
        {"DovRequestFileOperation", DovRequestFileOperation, 8},
        {"DovRequestMountLayered", DovRequestMountLayered, 9},
        {"DovRequestStop", DovRequestStop, 10},
        {"DovRequestPathOpenOperation", DovRequestPathOpenOperation, 11},
        {"DovRequestDelete", DovRequestDelete, 12},
        {"DovRequestRename", DovRequestRename, 13},
    });
}

// The modes combine bits. Masking with 12 separates the four creation choices 0, 4, 8 and 12 from
// the low bits: 6 & 12 gives 4, DovModeCreateNew, and 6 & 2 gives DovModeReadWrite. DovModeStream,
// 17, is 16 plus the DovModeRead bit. DovNoFileRecord, 255, lies outside the indexes 0 to 15 of a
// 16-entry table.
TEST(FileLayerConstants, FileDeviceModesAndPaths)
{
    ExpectAll({
        {"DovFileRecordCount", DovFileRecordCount, 16},
        {"DovNoFileRecord", DovNoFileRecord, 255},
        {"DovSystemPathSize", int64_t(DovSystemPathSize), 261},
        {"DovPrefixPathSize", int64_t(DovPrefixPathSize), 261},
        {"DovModeReadWrite", DovModeReadWrite, 2},
        {"DovModeCreationMask", DovModeCreationMask, 12},
        {"DovModeOpenExisting", DovModeOpenExisting, 0},
        {"DovModeCreateNew", DovModeCreateNew, 4},
        {"DovModeTruncateExisting", DovModeTruncateExisting, 8},
        {"DovModeCreateAlways", DovModeCreateAlways, 12},
        {"DovModeStream", DovModeStream, 17},
        {"DovModeRead", DovModeRead, 1},
    });
}

// The stream states count from 0 to 4, so a stream state is a single number, while the StreamBlock
// values 1, 2 and 4 are separate bits that can be joined: 2 | 4 is 6. EmptyKey is unsigned before
// it is widened, so it compares as 4294967295 and not as -1.
TEST(FileLayerConstants, StreamsCachesAndPatches)
{
    ExpectAll({
        {"FileStreamMaxBlocks", FileStreamMaxBlocks, 96},
        {"FileStreamNameSize", int64_t(FileStreamNameSize), 255},
        {"FileStreamClosed", FileStreamClosed, 0},
        {"FileStreamClosing", FileStreamClosing, 1},
        {"FileStreamOpening", FileStreamOpening, 2},
        {"FileStreamOpen", FileStreamOpen, 3},
        {"FileStreamFailed", FileStreamFailed, 4},
        {"StreamBlockRequested", StreamBlockRequested, 1},
        {"StreamBlockFilled", StreamBlockFilled, 2},
        {"StreamBlockLast", StreamBlockLast, 4},
        {"MemoryReaderIdle", MemoryReaderIdle, 1},
        {"MemoryReaderOpen", MemoryReaderOpen, 2},
        {"DiskCache::BufferCount", DiskCache::BufferCount, 80},
        {"DiskCacheDevice::DataStart", DiskCacheDevice::DataStart, 0x80000},
        {"DiskCacheDevice::MaxOpenFiles", DiskCacheDevice::MaxOpenFiles, 8},
        {"DiskCacheDevice::EndOfChain", DiskCacheDevice::EndOfChain, 0xFFFF},
        {"DiskCacheDovFiles::Priority", DiskCacheDovFiles::Priority, 50},
        {"DiskCacheDovFiles::CreateMode", DiskCacheDovFiles::CreateMode, 6},
        {"PatchMan::TableSize", PatchMan::TableSize, 4096},
        {"PatchMan::EmptyKey", PatchMan::EmptyKey, 0xFFFFFFFF},
        {"PatchMan::SearchSlots", PatchMan::SearchSlots, 5},
        {"PatchMan::WorkingBufferSize", PatchMan::WorkingBufferSize, 13000},
    });
}
} // namespace
