#include "render/resources/gpu_pool_configuration.h"

const BufferClass kStartupVertexClasses[23] = {
    {512, 990},     {1024, 646},    {2048, 756},    {3072, 542},     {4096, 366},     {6144, 562},
    {8192, 398},    {12288, 795},   {16384, 734},   {24576, 749},    {32768, 262},    {49152, 272},
    {65536, 69},    {98304, 69},    {131072, 23},   {196608, 25},    {262144, 10},    {393216, 7},
    {524288, 1},    {786432, 3},    {1048576, 0},   {2097152, 1},    {2621440, 0},
};

const BufferClass kStartupIndexClasses[11] = {
    {512, 3958}, {1024, 1117}, {2048, 1512}, {4096, 435}, {8192, 164},  {16384, 45},
    {32768, 12}, {65536, 8},   {131072, 2},  {262144, 0}, {524288, 0},
};

bool InitializeStartupGpuResourcePool(const TextureConfigRow* rows, uint32_t wordCount)
{
    return GetGpuResourcePool().Initialize({23, kStartupVertexClasses}, {11, kStartupIndexClasses}, rows, wordCount);
}
