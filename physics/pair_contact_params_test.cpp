/*
 * Checks how an ordered pair of contact subjects becomes one set of response parameters: shares,
 * friction, restitution, lift cap and ram box. Small helpers make a subject of a given class, a
 * test changes a field or two, and Select chooses the rule from both sides together. Several pairs
 * are also passed in reverse, and what belonged to A is then expected on B. Values are compared
 * with EXPECT_EQ, so a builder must hand its constants through exactly; rounding from added
 * arithmetic would fail here.
 */
#include "physics/pair_contact_params.h"

#include <gtest/gtest.h>

using KoMathVPU::Vector4;

namespace pair_contact_params_test
{
using S = PairContactSubject;

S RaceCar(uint8_t driver = S::kLocalPlayer)
{
    // The car faces +z, so a z velocity is directly its speed along its forward axis. Its angular
    // share of 0.25 differs from the default of 1.0, which shows whether a builder took the share
    // from the car.
    S s;
    s.family = S::kRaceCar;
    s.driver = driver;
    s.forward = Vector4{0, 0, 1, 0};
    s.angularShare = Vector4{0.25f, 0, 0, 0};
    return s;
}
S Special()
{
    // The forward axis and the angular share of 0.25 are inherited, so any difference from a plain
    // race car comes from wreckState alone.
    S s = RaceCar();
    s.wreckState = 2;
    return s;
}
S Traffic(bool flagged = false)
{
    S s;
    s.family = S::kTraffic;
    // The flag alone moves traffic from class 2 to class 3.
    s.trafficFlag = flagged ? 1 : 0;
    return s;
}
S Generic()
{
    S s;
    s.family = S::kGeneric;
    return s;
}
// Ram-capable, closing on the other at the given speed along its own forward axis.
S Ramming(S s, float speed)
{
    // A plain RaceCar() does not count as ram-capable against another race car; these flags change
    // that. The speed is along z, so a car facing -z needs a negative value to be closing.
    s.contactFlagA = 0;
    s.contactFlagB = 1;
    s.velocity = Vector4{0, 0, speed, 0};
    return s;
}

TEST(PairContactParams, ContactClasses)
{
    S knocked = RaceCar();
    // One knocked flag is enough to put a race car in class 1, the class that wreckState 2 also
    // gives.
    knocked.knockedB = 1;
    // With no family assigned the subject lands in class 5, which yields the default parameters
    // against the other classes.
    S other;
    const struct
    {
        S subject;
        uint32_t expected;
    } cases[] = {{RaceCar(), 0},     {Special(), 1}, {knocked, 1}, {Traffic(), 2},
                 {Traffic(true), 3}, {Generic(), 4}, {other, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(c.subject.GetContactClass(), c.expected);
}

TEST(PairContactParams, TheDefaultAndFixedBuilders)
{
    // Two unflagged traffic cars end up with the default values: zero coefficients, shares of 1.0,
    // lift cap 2 for no cap, and a ram that is off.
    const PairContactParams d = PairContactParams::Select(Traffic(), Traffic());
    EXPECT_EQ(d.staticSource.w, 0.0f);
    EXPECT_EQ(d.kineticSource.w, 0.0f);
    EXPECT_EQ(d.restitutionSource.w, 0.0f);
    for (const Vector4& share : {d.linearShareA, d.linearShareB, d.angularShareA, d.angularShareB})
        EXPECT_EQ(share.x, 1.0f);
    EXPECT_EQ(d.liftCap, 2u);
    EXPECT_EQ(d.ramHalfExtents.x, 1.0f);
    EXPECT_EQ(d.ramBoxCentre.x, 0.0f);
    EXPECT_EQ(d.ramWidthScale, 0.0f);
    EXPECT_EQ(d.ramEnabled, 0);
    // Every class against anything else, and a generic object against a generic one, is default.
    for (const S& s : {RaceCar(), Special(), Traffic(), Traffic(true), Generic(), S{}})
    {
        EXPECT_EQ(PairContactParams::Select(s, S{}).restitutionSource.w, 0.0f);
        EXPECT_EQ(PairContactParams::Select(S{}, s).liftCap, 2u);
    }
    EXPECT_EQ(PairContactParams::Select(Generic(), Generic()).linearShareA.x, 1.0f);

    // A fixed object takes none of the impulse, whichever side it is on.
    const PairContactParams f = PairContactParams::Select(RaceCar(), Generic());
    EXPECT_EQ(f.linearShareA.x, 0.0f);
    EXPECT_EQ(f.linearShareB.x, 1.0f);
    EXPECT_EQ(f.angularShareA.x, 0.0f);
    EXPECT_EQ(f.angularShareB.x, 1.0f);
    EXPECT_EQ(f.restitutionSource.w, -0.3f);
    EXPECT_EQ(f.liftCap, 2u);
    const PairContactParams g = PairContactParams::Select(Generic(), Traffic());
    EXPECT_EQ(g.linearShareA.x, 1.0f);
    EXPECT_EQ(g.linearShareB.x, 0.0f);
    EXPECT_EQ(g.angularShareB.x, 0.0f);

    // The angular share of 0.5 needs the flag on both cars. Flagged against unflagged goes back to
    // 1.0.
    const PairContactParams t = PairContactParams::Select(Traffic(true), Traffic(true));
    EXPECT_EQ(t.angularShareA.x, 0.5f);
    EXPECT_EQ(t.angularShareB.x, 0.5f);
    EXPECT_EQ(t.linearShareA.x, 1.0f);
    EXPECT_EQ(PairContactParams::Select(Traffic(true), Traffic()).angularShareA.x, 1.0f);
}

TEST(PairContactParams, RaceCarsRestitutionWidthAndRam)
{
    S a = RaceCar();
    S b = RaceCar();
    // The cars now carry 0.25 and 0.75, so a builder that mixed up the two sides would be caught.
    b.angularShare.x = 0.75f;
    PairContactParams p = PairContactParams::Select(a, b);
    EXPECT_EQ(p.restitutionSource.w, 0.3f);
    EXPECT_EQ(p.angularShareA.x, 0.25f);
    EXPECT_EQ(p.angularShareB.x, 0.75f);
    EXPECT_EQ(p.linearShareA.x, 1.0f);
    EXPECT_EQ(p.staticSource.w, 0.0f);
    EXPECT_EQ(p.liftCap, 2u);
    EXPECT_EQ(p.ramWidthScale, 0.55f);
    EXPECT_EQ(p.ramEnabled, 0);
    // The flag is set on one car only, and that is enough to raise the pair's restitution from 0.3
    // to 0.5.
    b.wreckPending = 1;
    EXPECT_EQ(PairContactParams::Select(a, b).restitutionSource.w, 0.5f);

    // The first two rows swap the drivers and expect the same width, so the rule for a remote
    // player against an AI does not depend on order. An AI against the local player stays at the
    // 0.55 that two local players get.
    const struct
    {
        uint8_t driverA, driverB;
        float width;
    } widths[] = {{S::kRemotePlayer, S::kAI, 0.9f},
                  {S::kAI, S::kRemotePlayer, 0.9f},
                  {S::kAI, S::kAI, 0.7f},
                  {S::kAI, S::kLocalPlayer, 0.55f}};
    for (const auto& w : widths)
        EXPECT_EQ(PairContactParams::Select(RaceCar(w.driverA), RaceCar(w.driverB)).ramWidthScale, w.width);

    // Both ram-capable: a closing speed past 44.704 along the car's own forward axis makes it
    // the subject; at exactly 44.704 it does not.
    p = PairContactParams::Select(Ramming(RaceCar(), 50.0f), Ramming(RaceCar(), 0.0f));
    EXPECT_EQ(p.ramEnabled, 1);
    EXPECT_EQ(p.ramSubjectIsA, 1);
    EXPECT_EQ(PairContactParams::Select(Ramming(RaceCar(), 44.704f), Ramming(RaceCar(), 0.0f)).ramEnabled, 0);
    EXPECT_EQ(PairContactParams::Select(Ramming(RaceCar(), 50.0f), RaceCar()).ramEnabled, 0)
        << "B is not ram-capable";
    // Head to head, both closing fast: the later test wins, which is B when neither is remote...
    S headOn = Ramming(RaceCar(), -50.0f);
    // Closing speed is measured along the car's own forward axis: -50 along an axis of -1 is +50,
    // so this car closes as fast as the one it meets.
    headOn.forward = Vector4{0, 0, -1, 0};
    p = PairContactParams::Select(Ramming(RaceCar(), 50.0f), headOn);
    EXPECT_EQ(p.ramEnabled, 1);
    EXPECT_EQ(p.ramSubjectIsA, 0);
    // ...and the remote car when one is, since the other is tested first.
    S remoteA = Ramming(RaceCar(S::kRemotePlayer), 50.0f);
    p = PairContactParams::Select(remoteA, headOn);
    EXPECT_EQ(p.ramSubjectIsA, 1);
    S remoteB = headOn;
    // With a remote driver on both sides neither car may become the subject, although both close
    // at 50.
    remoteB.driver = S::kRemotePlayer;
    EXPECT_EQ(PairContactParams::Select(remoteA, remoteB).ramEnabled, 0) << "both remote";
}

TEST(PairContactParams, RaceCarAgainstASpecialCar)
{
    // Lift cap 0 names side B and 1 names side A. The special car is the capped one, so the value
    // changes when the arguments are swapped further down.
    PairContactParams p = PairContactParams::Select(RaceCar(), Special());
    EXPECT_EQ(p.restitutionSource.w, 0.0f);
    EXPECT_EQ(p.liftCap, 0u) << "B's upward push is capped";
    EXPECT_EQ(p.ramWidthScale, 0.55f);
    S soft = Special();
    soft.soft = 1;
    EXPECT_EQ(PairContactParams::Select(RaceCar(), soft).restitutionSource.w, -0.5f);
    S aiSpecial = Special();
    aiSpecial.driver = S::kAI;
    EXPECT_EQ(PairContactParams::Select(RaceCar(S::kAI), aiSpecial).ramWidthScale, 0.7f);
    // The AI rams from 8.9408 and then takes the wider box.
    p = PairContactParams::Select(Ramming(RaceCar(S::kAI), 10.0f), Special());
    EXPECT_EQ(p.ramEnabled, 1);
    EXPECT_EQ(p.ramSubjectIsA, 1);
    EXPECT_EQ(p.ramWidthScale, 0.7f);
    // The speed needed depends on the driver: 10 is enough for the AI but not for the local
    // player, who rams at 45, while a remote car does not ram even at 90.
    EXPECT_EQ(PairContactParams::Select(Ramming(RaceCar(), 10.0f), Special()).ramEnabled, 0);
    EXPECT_EQ(PairContactParams::Select(Ramming(RaceCar(), 45.0f), Special()).ramEnabled, 1);
    EXPECT_EQ(PairContactParams::Select(Ramming(RaceCar(S::kRemotePlayer), 90.0f), Special()).ramEnabled, 0);
    // Swapped: the shares and the lift cap follow the race car to side B, and so does the ram.
    S fast = Ramming(RaceCar(), 50.0f);
    // The special car keeps the helper's 0.25, so 0.125 marks the race car and shows which side
    // its share landed on.
    fast.angularShare.x = 0.125f;
    p = PairContactParams::Select(Special(), fast);
    EXPECT_EQ(p.liftCap, 1u);
    EXPECT_EQ(p.angularShareB.x, 0.125f);
    EXPECT_EQ(p.angularShareA.x, 0.25f);
    EXPECT_EQ(p.ramEnabled, 1);
    EXPECT_EQ(p.ramSubjectIsA, 0) << "the race car is the pair's body B";
}

TEST(PairContactParams, RaceCarAgainstTrafficWhicheverComesFirst)
{
    for (const bool swapped : {false, true})
    {
        const S car = RaceCar();
        const S traffic = Traffic();
        const PairContactParams p =
            swapped ? PairContactParams::Select(traffic, car) : PairContactParams::Select(car, traffic);
        // These references follow the same vehicle in both orders, so one set of expectations
        // covers both.
        const Vector4& trafficAngular = swapped ? p.angularShareA : p.angularShareB;
        const Vector4& carAngular = swapped ? p.angularShareB : p.angularShareA;
        EXPECT_EQ(trafficAngular.x, 0.4f);
        // The car takes 1.0 and not its own 0.25: its angularShare plays no part against unflagged
        // traffic.
        EXPECT_EQ(carAngular.x, 1.0f);
        EXPECT_EQ(p.restitutionSource.w, -0.3f);
        EXPECT_EQ(p.liftCap, swapped ? 1u : 0u) << "the traffic car's lift is capped";
        EXPECT_EQ(p.ramWidthScale, 0.55f);
        EXPECT_EQ(p.ramEnabled, 0);
    }
    EXPECT_EQ(PairContactParams::Select(RaceCar(S::kAI), Traffic()).ramWidthScale, 0.7f);
    S knocked = RaceCar();
    knocked.knockedA = 1;
    // A knocked car is special, so it meets traffic through the special builder; the knocked
    // rule of this builder reads the car's own flags.
    EXPECT_EQ(PairContactParams::BuildRaceCarVsTraffic(knocked, Traffic(), false).ramEnabled, 1);
    // For the local player the limit lies between 44 and 45, and the traffic car needs no ram
    // flags of its own.
    EXPECT_EQ(PairContactParams::Select(Ramming(RaceCar(), 45.0f), Traffic()).ramEnabled, 1);
    EXPECT_EQ(PairContactParams::Select(Ramming(RaceCar(), 44.0f), Traffic()).ramEnabled, 0);

    // Flagged traffic: B's angular share 1.0 and the ram needs the state byte clear.
    PairContactParams f = PairContactParams::Select(Ramming(RaceCar(), 45.0f), Traffic(true));
    EXPECT_EQ(f.angularShareB.x, 1.0f);
    EXPECT_EQ(f.ramEnabled, 1);
    // The same car at the same speed is used twice: a nonzero stateAfterFrozen stops the ram
    // against flagged traffic and leaves it on against unflagged traffic.
    S held = Ramming(RaceCar(), 45.0f);
    held.stateAfterFrozen = 1;
    EXPECT_EQ(PairContactParams::Select(held, Traffic(true)).ramEnabled, 0);
    EXPECT_EQ(PairContactParams::Select(held, Traffic()).ramEnabled, 1);
}

TEST(PairContactParams, ASpecialCarAgainstTrafficRamsWithItsChassisBox)
{
    S special = Special();
    // The box values checked below differ from the default half extent of 1.0 and centre of 0.0,
    // so a default box cannot pass for the car's own.
    special.chassisHalfExtents = Vector4{0.9f, 0.5f, 2.2f, 0};
    special.chassisCentre = Vector4{0, -0.1f, 0.2f, 0};
    PairContactParams p = PairContactParams::Select(special, Traffic(true));
    EXPECT_EQ(p.staticSource.w, 1.0f);
    EXPECT_EQ(p.kineticSource.w, 1.0f);
    EXPECT_EQ(p.restitutionSource.w, -0.5f);
    EXPECT_EQ(p.liftCap, 2u);
    EXPECT_EQ(p.ramHalfExtents.z, 2.2f);
    EXPECT_EQ(p.ramBoxCentre.y, -0.1f);
    EXPECT_EQ(p.linearShareB.x, 1.0f);
    // Traffic comes first here, yet the ram box is still the special car's and not that of side A.
    p = PairContactParams::Select(Traffic(), special);
    EXPECT_EQ(p.ramHalfExtents.x, 0.9f);
    EXPECT_EQ(p.restitutionSource.w, -0.5f);
}

TEST(PairContactParams, MirrorExchangesTheSidesAndKeepsNoCap)
{
    PairContactParams p = PairContactParams::BuildDefault();
    // One linear and one angular share differ from 1.0, on opposite sides, so each exchange can be
    // seen on its own.
    p.linearShareA = Vector4{0.1f, 0, 0, 0};
    p.angularShareB = Vector4{0.2f, 0, 0, 0};
    p.liftCap = PairContactParams::kCapNone;
    p.Mirror();
    EXPECT_EQ(p.linearShareB.x, 0.1f);
    EXPECT_EQ(p.linearShareA.x, 1.0f);
    EXPECT_EQ(p.angularShareA.x, 0.2f);
    EXPECT_EQ(p.liftCap, 2u);
    // Caps 0 and 1 trade places, so mirroring twice restores the start. Cap 2 belongs to neither
    // side and stays put.
    p.liftCap = 0;
    p.Mirror();
    EXPECT_EQ(p.liftCap, 1u);
    p.Mirror();
    EXPECT_EQ(p.liftCap, 0u);
}
} // namespace pair_contact_params_test
