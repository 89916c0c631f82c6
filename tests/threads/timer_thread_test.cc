/*
 * Tests pin down TimerThread, which calls one callback every interval, timed from when the
 * previous call returned. They cover stop, restart, tick_now, fire and destruction. The callback
 * tick reaches the current TickLog through the global ticks and records when and on which thread
 * it ran. It can also block on a gate, sleep or stop the timer from inside. Its return value is
 * the running call count, which fire passes back.
 */
#include "threads/timer_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "threads/pool_test_util.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// What the callbacks of one test see and do; each test installs a fresh one.
struct TickLog {
  TimerThread* timer = nullptr;
  Mutex mutex;
  std::vector<Clock::time_point> starts GUARDED_BY(mutex);
  std::atomic<int> calls{0};
  // Calls under way right now; most_inside keeps the highest value seen, to catch two loops
  // running at once.
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  std::atomic<uint32_t> thread_id{0};
  // How long each call sleeps, so tests can set the gap between a call's start and its return.
  std::atomic<int> sleep_ms{0};
  std::atomic<bool> stop_inside{false};
  Gate gate;
  std::atomic<bool> gated{false};
};
TickLog* ticks = nullptr;

int32_t tick() {
  // Counts this call as under way and raises the high-water mark if this is the highest yet.
  const int now_inside = ++ticks->inside;
  if (now_inside > ticks->most_inside) ticks->most_inside = now_inside;
  {
    MutexLock lock(ticks->mutex);
    ticks->starts.push_back(Clock::now());
  }
  ticks->thread_id = current_thread_id();
  if (ticks->gated) ticks->gate.pass();
  std::this_thread::sleep_for(milliseconds(ticks->sleep_ms));
  if (ticks->stop_inside) ticks->timer->stop();
  ticks->inside--;
  // Returns the count after this call, so the first call gives 1 and the second gives 2.
  return ++ticks->calls;
}

class TimerThreadTest : public ::testing::Test {
 protected:
  TimerThreadTest() {
    log_ = std::make_unique<TickLog>();
    ticks = log_.get();
    ticks->timer = &timer_;
  }
  // The body runs before timer_ is destroyed, so a callback blocked on the gate can return while
  // the timer ends.
  ~TimerThreadTest() override { log_->gate.open(); }

  std::vector<Clock::time_point> starts() {
    MutexLock lock(ticks->mutex);
    return ticks->starts;
  }

  std::unique_ptr<TickLog> log_;  // outlives the timer, whose thread may still call
  TimerThread timer_;
};

TEST_F(TimerThreadTest, FirstCallComesOneIntervalAfterStartAndEachAfterThePreviousReturned) {
  ticks->sleep_ms = 60;
  const auto started = Clock::now();
  ASSERT_TRUE(timer_.start(100, tick));
  ASSERT_TRUE(eventually([&] { return ticks->calls >= 4; }));
  // Taken before the stop, whose extra call comes at once.
  const auto at = starts();
  timer_.stop();
  // The first call waits one full interval; the 2000 ms ceiling only allows for scheduling delay.
  EXPECT_GE(at[0] - started, milliseconds(100));
  EXPECT_LT(at[0] - started, milliseconds(2000));
  for (size_t i = 1; i < at.size(); ++i) {
    EXPECT_GE(at[i] - at[i - 1], milliseconds(160)) << i;  // 100 ms after a 60 ms call
  }
  EXPECT_NE(ticks->thread_id.load(), current_thread_id());
}

TEST_F(TimerThreadTest, SecondStartIsRefusedAndKeepsTheFirstSettings) {
  ASSERT_TRUE(timer_.start(5000, tick));
  EXPECT_FALSE(timer_.start(20, tick));
  EXPECT_EQ(timer_.interval(), 5000);
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(ticks->calls.load(), 0);
}

TEST_F(TimerThreadTest, NegativeIntervalMakesNoCallsUntilAnIntervalIsSet) {
  ASSERT_TRUE(timer_.start(-5, tick));
  // A negative interval is stored as 0, which makes no calls.
  EXPECT_EQ(timer_.interval(), 0);
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(ticks->calls.load(), 0);
  timer_.set_interval(30);
  EXPECT_TRUE(eventually([&] { return ticks->calls >= 2; }));
}

TEST_F(TimerThreadTest, StopFromTheCallbackEndsTheThreadAndALaterStartWorks) {
  ticks->stop_inside = true;
  ASSERT_TRUE(timer_.start(20, tick));
  ASSERT_TRUE(eventually([&] { return ticks->calls == 1; }));
  std::this_thread::sleep_for(milliseconds(200));
  // Stopping from inside the callback gives no extra call afterwards.
  EXPECT_EQ(ticks->calls.load(), 1);

  ticks->stop_inside = false;
  ASSERT_TRUE(timer_.start(20, tick));
  EXPECT_TRUE(eventually([&] { return ticks->calls >= 3; }));
}

TEST_F(TimerThreadTest, StopNeverWaitsAndOnAnIdleTimerDoesNothing) {
  timer_.stop();
  ticks->gated = true;
  ASSERT_TRUE(timer_.start(10, tick));
  ASSERT_TRUE(eventually([&] { return ticks->inside == 1; }));
  const auto before = Clock::now();
  timer_.stop();  // the callback is still blocked
  EXPECT_LT(Clock::now() - before, milliseconds(1000));
  ticks->gate.open();
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(ticks->calls.load(), 1);  // it saw the stop when the callback returned
}

TEST_F(TimerThreadTest, StopFromAnotherThreadWhileWaitingGivesOneMoreCall) {
  ASSERT_TRUE(timer_.start(10000, tick));
  std::this_thread::sleep_for(milliseconds(50));
  timer_.stop();
  // A stop during the wait cuts the 10000 ms interval short with one final call, not none.
  EXPECT_TRUE(eventually([&] { return ticks->calls == 1; }, milliseconds(3000)));
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(ticks->calls.load(), 1);
}

TEST_F(TimerThreadTest, StartAfterAnUnseenStopWaitsForTheOldThread) {
  ticks->gated = true;
  ASSERT_TRUE(timer_.start(10, tick));
  ASSERT_TRUE(eventually([&] { return ticks->inside == 1; }));
  timer_.stop();
  std::atomic<bool> restarted{false};
  // start blocks until the old callback returns and its thread ends.
  std::thread starter([&] { restarted = timer_.start(10, tick); });
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(restarted);  // the old callback still runs
  ticks->gate.open();
  starter.join();
  EXPECT_TRUE(restarted);
  ASSERT_TRUE(eventually([&] { return ticks->calls >= 5; }));
  timer_.stop();
  EXPECT_EQ(ticks->most_inside.load(), 1);  // never two loops at once
}

TEST_F(TimerThreadTest, TickNowBringsTheNextCallForwardAndTheTimerGoesOn) {
  timer_.tick_now();  // asked before start: the first wait ends at once
  ASSERT_TRUE(timer_.start(600000, tick));
  ASSERT_TRUE(eventually([&] { return ticks->calls == 1; }));
  timer_.tick_now();
  ASSERT_TRUE(eventually([&] { return ticks->calls == 2; }));
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(ticks->calls.load(), 2);  // each request gives one call
  // Shortening the interval and calling tick_now start regular calls every 20 ms.
  timer_.set_interval(20);
  timer_.tick_now();
  EXPECT_TRUE(eventually([&] { return ticks->calls >= 5; }));
  EXPECT_NE(ticks->thread_id.load(), current_thread_id());
}

TEST_F(TimerThreadTest, FireCallsAtOnceOnTheCallersThread) {
  EXPECT_EQ(timer_.fire(), 0);  // no callback
  // The test expects set_callback to answer routine_handle of the callback given.
  EXPECT_EQ(timer_.set_callback(tick), routine_handle(tick));
  EXPECT_EQ(timer_.fire(), 1);
  EXPECT_EQ(ticks->thread_id.load(), current_thread_id());
  ASSERT_TRUE(timer_.start(10000, tick));
  // fire runs the callback at once on the caller's thread, even while the timer thread waits out
  // its interval.
  EXPECT_EQ(timer_.fire(), 2);
}

// A stop during the wait makes one more call, but destroying the timer makes none.
TEST(TimerThreadLifetime, DestructionMakesNoFurtherCallAndWaitsForTheThread) {
  TickLog log;
  ticks = &log;
  {
    TimerThread timer;
    log.timer = &timer;
    ASSERT_TRUE(timer.start(10000, tick));
    std::this_thread::sleep_for(milliseconds(50));
  }
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(log.calls.load(), 0);
}

}  // namespace
