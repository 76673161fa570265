/*
 * Checks KVClock and KVTimer, mostly on a ManualClock. While such an object lives it is the
 * current clock, and time moves only through advance(), so deadlines can be tested exactly; once
 * it is destroyed, the real clock serves again.
 */
#include "KVTest.h"
#include "ManualClock.h"

#include "KVCommon/src/KVClock.h"
#include "KVCommon/src/KVTimer.h"

#include <QSignalSpy>

class TestClock : public QObject
{
    Q_OBJECT

private slots:
    void manualClockFiresInDeadlineOrder();
    void repeatingTimerAndStop();
    void singleShotFollowsItsContext();
    void realClockUsesQTimer();
    void clockGoneLeavesTimersInactive();
    void nestedAdvanceKeepsTimeMoving();
};

void TestClock::manualClockFiresInDeadlineOrder()
{
    KVTest::ManualClock clock;
    QStringList fired;
    QObject context;
    // Started first but due last; the two timers due at 100 must fire in the order they were
    // started.
    KVClock::singleShot(300, &context, [&] { fired << "300"; });
    KVClock::singleShot(100, &context, [&] { fired << "100"; });
    KVClock::singleShot(100, &context, [&] { fired << "100b"; });
    QCOMPARE(KVClock::nowMs(), 0);

    clock.advance(99);
    QVERIFY(fired.isEmpty());
    clock.advance(1);
    QCOMPARE(fired, QStringList({"100", "100b"}));
    clock.advance(500);
    QCOMPARE(fired, QStringList({"100", "100b", "300"}));
    QCOMPARE(KVClock::nowMs(), 600);
    QCOMPARE(clock.pendingTimers(), 0);
}

void TestClock::repeatingTimerAndStop()
{
    KVTest::ManualClock clock;
    KVTimer timer;
    QSignalSpy spy(&timer, &KVTimer::timeout);
    const int stopAfter = 3;
    // The spy was connected first, so its count already includes the timeout being handled.
    connect(&timer, &KVTimer::timeout, this, [&] {
        if (spy.count() >= stopAfter)
            timer.stop();
    });
    timer.start(50);
    QVERIFY(timer.isActive());
    // Timeouts fall at 50 and 100, with the next due at 150. The long advance would bring many
    // more, but stop() inside the third must end them.
    clock.advance(120);
    QCOMPARE(spy.count(), 2);
    clock.advance(1000);
    QCOMPARE(spy.count(), 3);
    QVERIFY(!timer.isActive());

    // Restarting moves the deadline.
    timer.setSingleShot(true);
    timer.start(100);
    clock.advance(60);
    // At 60 the deadline moves from 100 to 160, so 120 brings nothing and 160 fires.
    timer.start(100);
    clock.advance(60);
    QCOMPARE(spy.count(), 3);
    clock.advance(40);
    QCOMPARE(spy.count(), 4);
    QVERIFY(!timer.isActive());
}

void TestClock::singleShotFollowsItsContext()
{
    KVTest::ManualClock clock;
    bool fired = false;
    auto *context = new QObject;
    KVClock::singleShot(10, context, [&] { fired = true; });
    delete context;
    clock.advance(100);
    QVERIFY(!fired);
}

void TestClock::realClockUsesQTimer()
{
    QVERIFY(!dynamic_cast<KVTest::ManualClock *>(KVClock::current()));
    bool fired = false;
    KVClock::singleShot(1, this, [&] { fired = true; });
    QTRY_VERIFY_WITH_TIMEOUT(fired, 2000);
}

void TestClock::clockGoneLeavesTimersInactive()
{
    KVTimer timer;
    {
        KVTest::ManualClock clock;
        timer.start(10);
        QVERIFY(timer.isActive());
    }
    // The clock died with its block, leaving the timer inactive; the next start uses the real
    // clock.
    QVERIFY(!timer.isActive());
    timer.start(1);
    QSignalSpy spy(&timer, &KVTimer::timeout);
    QVERIFY(spy.wait(2000));
}

// A handler that advances the clock itself (run from the posted events the
// outer advance delivers) never sends time backwards.
void TestClock::nestedAdvanceKeepsTimeMoving()
{
    KVTest::ManualClock clock;
    QObject context;
    bool fired = false;
    KVClock::singleShot(400, &context, [&] { fired = true; });
    // Runs only when advance(0) delivers posted events. The inner call reaches 500, and the outer
    // one, aiming at 0, must not set the time back.
    QMetaObject::invokeMethod(&context, [&] { clock.advance(500); }, Qt::QueuedConnection);
    clock.advance(0);
    QVERIFY(fired);
    QCOMPARE(KVClock::nowMs(), 500);
}

KV_TEST_MAIN(TestClock)
#include "tst_clock.moc"

