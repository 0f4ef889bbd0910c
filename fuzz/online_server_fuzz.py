#!/usr/bin/env python3
"""Mutation fuzzing of the local online server's request parsing, from the first byte.

    python3 fuzz/online_server_fuzz.py [SECONDS] [SEED]

Takes the encoded requests of every served command and the packet headers in front of them,
flips, inserts, deletes and repeats bytes, and decodes the result as the server does. Any
outcome other than a decoded request or the codec's DecodeError is a fault: the input is written
to build/fuzz/findings/online_server/ and the run fails.
"""

import os
import random
import sys
import time
import traceback

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'tools', 'online_server'))

import components  # noqa: E402
import framing  # noqa: E402
import heat2  # noqa: E402
from components import account_setup, gamereporting, locker, petitions, redirector, usersessions, util, vantix  # noqa: E402
from components.common import ClientInfo  # noqa: E402


def seeds():
    yield util.PreAuthRequest, heat2.encode(util.PreAuthRequest(
        mClientData=util.ClientData(mFlag=True, mLocale=0x656E5553),
        mClientInfo=ClientInfo(mClientName='PRV Blitzhunt', mEnvironment='prod', mPlatform='Windows'),
        mFetchClientConfig=util.FetchClientConfigRequest(mConfigSection='FenraSDK')))
    yield util.FetchClientConfigRequest, heat2.encode(util.FetchClientConfigRequest(mConfigSection='Url'))
    yield util.UserStringList, heat2.encode(util.UserStringList(mTextList=[util.UserText(mText='a'), util.UserText()]))
    yield redirector.ServerInstanceRequest, heat2.encode(redirector.ServerInstanceRequest(
        mName='prv-2011-pc', mConnectionProfile='standardSecure_v3',
        mPlatformIdentity=redirector.PlatformIdentity(0, b'\x01\x02')))
    yield redirector.ServerInfoData, heat2.encode(redirector.ServerInfoData(mInstances=[redirector.ServerInstance()]))
    pair = usersessions.IpPairAddress(mExternalAddress=usersessions.IpAddress(mIp=0x5DB8D822, mPort=3659))
    yield usersessions.NetworkInfo, heat2.encode(usersessions.NetworkInfo(
        mAddress=usersessions.NetworkAddress(usersessions.IP_PAIR_MEMBER, pair),
        mPingSiteLatencyByAliasMap={'ams': 21}, mQosData=usersessions.NetworkQosData(mNatType=1)))
    yield account_setup.CheckAgeReqRequest, heat2.encode(account_setup.CheckAgeReqRequest(
        mCountryCode='GBR', mBirthPart1=14, mBirthPart2=3, mBirthPart3=1990))
    yield vantix.BestScoresRequest, heat2.encode(vantix.BestScoresRequest(mUserId=5005, mScoreRequests=[
        vantix.BestScoreRequest(mEventId=31, mStatName='copTime', mRequestIndex=2, mVehicleType=1)]))
    yield locker.CreateContentInfoRequest, heat2.encode(locker.CreateContentInfoRequest(
        mContentType='PROFILEPIC_1', mName='photo', mSubContentInfos=['thumbnail', 'preview'],
        mAttributes=[locker.Attribute(mName='savedOnClient', mValue='1')]))
    yield locker.ConfirmationRequest, heat2.encode(locker.ConfirmationRequest(
        mContentInfo=locker.ContentInfo(mContentId=9, mSubContentInfos={'preview': locker.SubContentInfo()})))
    yield locker.DeleteContentRequest, heat2.encode(locker.DeleteContentRequest(mContentType='PHOTO',
                                                                                 mContentIds=[9, 10]))
    yield petitions.FilePetitionRequest, heat2.encode(petitions.FilePetitionRequest(
        mAttributes={'a': 'b'}, mContentObjectId=(20, 1, 9), mTimeZone='GMT-8', mTargetUsers=[5005]))
    yield gamereporting.SubmitGameReportRequest, heat2.encode(gamereporting.SubmitGameReportRequest(
        mGameReport=gamereporting.GameReport(mGameTypeName='race_single', mReport=gamereporting.Race_SinglePlayerReport(
            mRaceResults={5005: gamereporting.Race_Race(mScore=5940000)},
            mDriverDetails={5005: gamereporting.DriverDetails(mTopSpeed=251000)}))))


def mutate(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        choice = rng.randrange(6)
        at = rng.randrange(len(data) + 1)
        if choice == 0 and data:
            data[min(at, len(data) - 1)] ^= 1 << rng.randrange(8)
        elif choice == 1:
            data[at:at] = bytes([rng.choice((0x00, 0x7F, 0x80, 0xFF, rng.randrange(256)))])
        elif choice == 2 and data:
            del data[at:at + rng.randint(1, 8)]
        elif choice == 3 and data:
            piece = data[at:at + rng.randint(1, 16)]
            data[at:at] = piece * rng.randint(1, 64)
        elif choice == 4:
            data = data[:at]
        else:
            data[at:at] = bytes([0x84, 0x00, 0x00, rng.randrange(16)])
    return bytes(data)


def classes():
    found = []
    for component in components.load().values():
        for command in component.commands.values():
            for cls in (command.request, command.response, command.error):
                if cls is not None and cls not in found:
                    found.append(cls)
    return found


def one(cls, payload):
    try:
        heat2.decode(cls, payload)
    except heat2.DecodeError:
        pass
    if len(payload) >= framing.FIXED_SIZE:
        header = framing.Header.parse_fixed(payload[:framing.FIXED_SIZE])
        if header.extra_size() and len(payload) >= framing.FIXED_SIZE + header.extra_size():
            header.parse_extra(payload[framing.FIXED_SIZE:framing.FIXED_SIZE + header.extra_size()])


def run(seconds, seed, findings=None):
    """Runs for the time or, with seconds < 0, for -seconds inputs; returns the faults found."""
    rng = random.Random(seed)
    pool = list(seeds())
    targets = classes()
    faults = 0
    done = 0
    deadline = time.monotonic() + seconds
    while (done < -seconds) if seconds < 0 else (time.monotonic() < deadline):
        own, base = rng.choice(pool)
        payload = mutate(base, rng)
        # Mostly the class the bytes were made for, so the decoder gets past the first member.
        cls = own if rng.random() < 0.8 else rng.choice(targets)
        done += 1
        try:
            one(cls, payload)
        except Exception:
            faults += 1
            if findings:
                os.makedirs(findings, exist_ok=True)
                with open(os.path.join(findings, 'crash-%d' % done), 'wb') as out:
                    out.write(payload)
            traceback.print_exc()
            print('decoding %s from %s' % (cls.NAME, payload.hex()), file=sys.stderr)
        if rng.random() < 0.01 and len(pool) < 200:
            pool.append((cls, payload))
    return faults, done


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 60.0
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else int(time.time())
    findings = os.path.join(ROOT, 'build', 'fuzz', 'findings', 'online_server')
    faults, done = run(seconds, seed, findings)
    print('seed %d: %d inputs, %d faults' % (seed, done, faults))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
