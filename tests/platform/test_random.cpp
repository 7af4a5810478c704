/*
 * Tests randomInRange after seedRandom: known outputs after seed 9999, how bounds are clamped,
 * swapped or defaulted, how unseeded seeding behaves under a virtual clock, and that generator
 * state is per thread. Most cases reseed with 9999 first, so firstOutput and secondOutput are the
 * values any call can be compared with. A second call after the one under test shows whether that
 * call advanced the generator.
 */
#include <QTest>

#include <optional>
#include <thread>
#include <vector>

#include "platform/random.h"
#include "support/virtual_clock.h"

// Registers std::optional<std::int32_t> as a metatype so it can serve as a QTest data column and
// carry an omitted bound.
Q_DECLARE_METATYPE(std::optional<std::int32_t>)

namespace {

constexpr std::int32_t firstOutput = 32691;   // first two outputs after the seed 9999
constexpr std::int32_t secondOutput = 1995;

} // namespace

class TestRandom : public QObject {
    Q_OBJECT
private slots:
    void sequencesAfterSeed_data();
    void sequencesAfterSeed();
    void rangeRules_data();
    void rangeRules();
    void unseededCallsInOneStepDiffer();
    void stateIsPerThread();
};

void TestRandom::sequencesAfterSeed_data()
{
    QTest::addColumn<std::optional<std::int32_t>>("low");
    QTest::addColumn<std::optional<std::int32_t>>("high");
    QTest::addColumn<std::vector<std::int32_t>>("expected");

    // With neither bound, each call returns the generator's raw output, which is where firstOutput
    // and secondOutput come from.
    QTest::newRow("bounds omitted give the generator's outputs")
        << std::optional<std::int32_t>() << std::optional<std::int32_t>()
        << std::vector<std::int32_t>{32691, 1995, 26720, 28855, 23388};
    QTest::newRow("the game's bounds 2 and 222")
        << std::optional<std::int32_t>(2) << std::optional<std::int32_t>(222)
        << std::vector<std::int32_t>{206, 8, 202, 127, 185};
}

void TestRandom::sequencesAfterSeed()
{
    QFETCH(std::optional<std::int32_t>, low);
    QFETCH(std::optional<std::int32_t>, high);
    QFETCH(std::vector<std::int32_t>, expected);

    seedRandom(9999);
    std::vector<std::int32_t> got;
    for (std::size_t i = 0; i < expected.size(); ++i)
        got.push_back(randomInRange(low, high));
    QCOMPARE(got, expected);
}

void TestRandom::rangeRules_data()
{
    QTest::addColumn<std::optional<std::int32_t>>("low");
    QTest::addColumn<std::optional<std::int32_t>>("high");
    QTest::addColumn<std::int32_t>("expected");
    QTest::addColumn<bool>("takesStep");

    using Bound = std::optional<std::int32_t>;
    QTest::newRow("equal bounds, no step") << Bound(7) << Bound(7) << 7 << false;
    // The bounds are swapped to 3..10, a span of 8 values: 32691 % 8 = 3, so the result is 6.
    QTest::newRow("swapped bounds act as 3..10") << Bound(10) << Bound(3) << 3 + firstOutput % 8 << true;
    // Both bounds clamp to 0, which leaves a single value, so no step is taken and the next call
    // still returns firstOutput.
    QTest::newRow("both negative become 0, no step") << Bound(-5) << Bound(-1) << 0 << false;
    // Low clamps to 0, giving 0..6 with 7 values: 32691 % 7 = 1.
    QTest::newRow("negative low becomes 0") << Bound(-4) << Bound(6) << firstOutput % 7 << true;
    // 0..10 has 11 values: 32691 % 11 = 10.
    QTest::newRow("low omitted is 0") << Bound() << Bound(10) << firstOutput % 11 << true;
    QTest::newRow("high omitted is the largest") << Bound(100) << Bound() << 100 + firstOutput << true;
    QTest::newRow("full range gives the output itself") << Bound(0) << Bound(2147483647) << firstOutput << true;
    // Two values: 32691 % 2 = 1, so the result is 41.
    QTest::newRow("span of one") << Bound(40) << Bound(41) << 40 + firstOutput % 2 << true;
    QTest::newRow("largest bounds equal") << Bound(2147483647) << Bound(2147483647) << 2147483647 << false;
}

void TestRandom::rangeRules()
{
    QFETCH(std::optional<std::int32_t>, low);
    QFETCH(std::optional<std::int32_t>, high);
    QFETCH(std::int32_t, expected);
    QFETCH(bool, takesStep);

    seedRandom(9999);
    QCOMPARE(randomInRange(low, high), expected);
    // If the first call consumed an output, this call returns the second one; if not, the state is
    // untouched and it repeats the first.
    QCOMPARE(randomInRange(), takesStep ? secondOutput : firstOutput);
}

void TestRandom::unseededCallsInOneStepDiffer()
{
    // The only unseeded calls of this program, so the offset starts at 0.
    const VirtualClock clock(0);
    // Under this clock the two unseeded calls seed differently; the checks below show that their
    // outputs match explicit seeds 0 and 100.
    seedRandom();
    const std::int32_t fromSeed0 = randomInRange();
    seedRandom();
    const std::int32_t fromSeed100 = randomInRange();

    QVERIFY(fromSeed0 != fromSeed100);
    seedRandom(0);
    QCOMPARE(fromSeed0, randomInRange());
    seedRandom(100);
    QCOMPARE(fromSeed100, randomInRange());
}

void TestRandom::stateIsPerThread()
{
    seedRandom(9999);
    std::int32_t otherThreadFirst = -1;
    // A new thread that was never seeded gives the same first output as seed 1, so
    // seedRandom(9999) on this thread does not reach it.
    std::thread([&otherThreadFirst] { otherThreadFirst = randomInRange(); }).join();
    seedRandom(1);
    QCOMPARE(otherThreadFirst, randomInRange());
    seedRandom(9999);
    // Reseeding shows that this thread still follows its own seed after the other thread has run.
    QCOMPARE(randomInRange(), firstOutput);
}

QTEST_GUILESS_MAIN(TestRandom)
#include "test_random.moc"
