/*
 * Pins down the byte layout of the command header and the values a request status goes through,
 * from fresh to answered.
 */
#include "app/modules/module_command_header.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ModuleCommand, TheHeaderIsTheIdAZeroWordAndTheStatusReference)
{
    RequestStatus status{};
    const ModuleCommandHeader head{7, &status};
    uint8_t bytes[sizeof head];
    std::memcpy(bytes, &head, sizeof head);
    uint32_t words[2];
    // On a 64-bit build the id takes bytes 0 to 3, the reserved word 4 to 7 and the pointer starts
    // at 8.
    std::memcpy(words, bytes, sizeof words);
    EXPECT_EQ(words[0], 7u);
    EXPECT_EQ(words[1], 0u) << "no stray bytes travel with a copied command";
    RequestStatus* reference = nullptr;
    std::memcpy(&reference, bytes + 8, sizeof reference);
    EXPECT_EQ(reference, &status);
    EXPECT_EQ(ModuleCommandHeader{3}.status, nullptr);
    const ModuleCommandHeader blank;
    EXPECT_EQ(blank.id, 0u);
    EXPECT_EQ(blank.reserved, 0u);
    EXPECT_EQ(blank.status, nullptr);
}

TEST(ModuleCommand, PostersMarkOneAndReceiversThree)
{
    EXPECT_EQ(RequestStatus::kPending, 1u);
    EXPECT_EQ(RequestStatus::kDone, 3u);
    const RequestStatus fresh;
    EXPECT_EQ(fresh.state, 0u);
    EXPECT_EQ(fresh.result, 0);
}

TEST(ModuleCommand, AnAnswerWritesTheResultAndThenStateThree)
{
    // Starts with a result of 99, so the -1 below proves that the old value is overwritten.
    RequestStatus status{RequestStatus::kPending, 99};
    AnswerModuleRequest(&status, -1);
    EXPECT_EQ(status.state, 3u);
    EXPECT_EQ(status.result, -1);
    // Bit 40 lies above the low 32 bits; an answer cut to 32 bits would read 0.
    AnswerModuleRequest(&status, int64_t(1) << 40);
    EXPECT_EQ(status.result, int64_t(1) << 40) << "the whole 64-bit result";
    AnswerModuleRequest(nullptr, 5); // a command without a reference is answered by nobody
}
