// What the address-demangling service answers: a success with the peer's address, probe blocks
// to send, or a failure, read from a body of any bytes exactly as long as it arrived.
#include "fuzz/fuzz_harness.h"
#include "netsdk/proto/proto_demangler.h"

#include <cstring>
#include <memory>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    // The body has no terminator after it, so the parser has to go by the length alone. An empty
    // body still gets one byte, to have a real address to pass.
    auto exact = std::make_unique<char[]>(size == 0 ? 1 : size);
    if (size > 0)
        std::memcpy(exact.get(), data, size);
    ProtoDemanglerAnswerT answer;
    ProtoDemanglerParseAnswer(exact.get(), int32_t(size), &answer);
    DOV_FUZZ_CHECK(answer.kind == kDemanglerAnswerSuccess || answer.kind == kDemanglerAnswerProbe ||
                   answer.kind == kDemanglerAnswerFailure);
    // A success without a usable address and port must be reported as another kind.
    if (answer.kind == kDemanglerAnswerSuccess)
        DOV_FUZZ_CHECK(answer.peerAddress != 0 && answer.peerPort >= 1 && answer.peerPort <= 65535);
    // Checked before the loop, which uses the count to index the probes.
    DOV_FUZZ_CHECK(answer.probeCount >= 0 && answer.probeCount <= kDemanglerMaxProbes);
    for (int32_t i = 0; i < answer.probeCount; ++i)
    {
        const ProtoDemanglerProbeT& probe = answer.probes[i];
        DOV_FUZZ_CHECK(probe.targetAddress != 0);
        DOV_FUZZ_CHECK(probe.targetPort >= 1 && probe.targetPort <= 65535);
        // -1 stands for a probe that names no source port, as the first probe of the third seed
        // does.
        DOV_FUZZ_CHECK(probe.sourcePort == -1 || (probe.sourcePort >= 1 && probe.sourcePort <= 65535));
        DOV_FUZZ_CHECK(probe.sendCount >= 2 && probe.sendCount <= 31);
        // The tag must end inside its own array, so that it can be read as a string.
        DOV_FUZZ_CHECK(std::memchr(probe.tag, '\0', sizeof probe.tag) != nullptr);
    }
}

std::vector<std::string> Seeds()
{
    // The seeds include carriage returns, keys out of order, a probe whose port carries another
    // index, a send count of 32, just over the limit, and lines with empty keys or values.
    return {
        "status=success\npeerIP=10.20.30.40\npeerPort=45678\n",
        "status=success\r\npeerPort=1\r\npeerIP=1.2.3.4\r\n",
        "status=probe\ntargetIP-0=1.2.3.4\ntargetPort-0=99\ntag-0=a\nsendCount-0=2\n\n"
        "targetIP-1=1.2.3.5\ntargetPort-1=98\ntag-1=b\nsendCount-1=31\nsourcePort-1=7000\n",
        "status=probe\ntargetIP-0=1.2.3.4\ntargetPort-1=99\ntag-0=a\nsendCount-0=32\n",
        "status=failure\n",
        "status=\n\n\n=\n-0=\nx-9=",
    };
}
} // namespace

DOV_FUZZ_HARNESS(demangler_answer, Run, Seeds)
