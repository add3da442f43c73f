// Posted and sent messages, timers and modal loops on the GLib main loop.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/ui/message_loop.h"
#include "platform/ui/timers.h"
#include "ui_test_support.h"

namespace {

using namespace platform;
using uitest::RecordingWindow;
using uitest::WaitFor;

// A message number in the WM_USER range, so each handler below can tell the test's own messages
// from those the window gets anyway.
constexpr UINT kMsgTest = WM_USER + 7;

TEST(MessageLoopTest, PostedFromAnotherThreadArriveOnTheUiThreadInOrder) {
  RecordingWindow window(0, 0, 50, 50, false);
  ASSERT_NE(window.hwnd, nullptr);
  const std::thread::id uiThread = std::this_thread::get_id();
  std::vector<WPARAM> seen;
  bool allOnUiThread = true;
  // The handler notes the order of wParam values and whether each call ran on the thread that made
  // the window.
  SetWindowHandler(window.hwnd, [&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    if (message != kMsgTest) return 0;
    allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
    seen.push_back(wParam);
    return 0;
  });
  std::thread poster([&] {
    for (WPARAM i = 0; i < 300; ++i) ASSERT_TRUE(PostMessage(window.hwnd, kMsgTest, i, 0));
  });
  // Joining first means all 300 posts are queued before the wait, so a missing or reordered value
  // comes from delivery, not from a late post.
  poster.join();
  ASSERT_TRUE(WaitFor([&] { return seen.size() == 300; }));
  EXPECT_TRUE(allOnUiThread);
  for (WPARAM i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], i);
}

TEST(MessageLoopTest, AHandlerThatPumpsDeliversOlderMessagesFirst) {
  RecordingWindow window(0, 0, 50, 50, false);
  std::vector<WPARAM> order;
  SetWindowHandler(window.hwnd, [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    if (message != kMsgTest) return 0;
    order.push_back(wParam);
    // Handling 1 posts 3 and pumps inside the handler. Because 2 was queued before 3, the nested
    // pump must deliver 2 first, which gives 1, 2, 3.
    if (wParam == 1) {
      PostMessage(hwnd, kMsgTest, 3, 0);
      ui::PumpMessages(2, 1);  // a designed wait inside a handler
    }
    return 0;
  });
  PostMessage(window.hwnd, kMsgTest, 1, 0);
  PostMessage(window.hwnd, kMsgTest, 2, 0);
  ASSERT_TRUE(WaitFor([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<WPARAM>{1, 2, 3}));
}

// A designed wait keeps the windows alive: a message posted while it waits
// is handled then, not when the wait is over.
TEST(MessageLoopTest, AWaitHandlesWhatArrivesMeanwhile) {
  using Clock = std::chrono::steady_clock;
  RecordingWindow window(0, 0, 50, 50, false);
  // A zero time point means the message was never handled.
  Clock::time_point handled{};
  SetWindowHandler(window.hwnd, [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == kMsgTest) handled = Clock::now();
    return 0;
  });
  const Clock::time_point start = Clock::now();
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessage(window.hwnd, kMsgTest, 0, 0);
  });
  // The message is posted about 20 ms into this 1500 ms wait. Handling it more than 500 ms before
  // the end shows that the wait dispatched it instead of leaving it queued.
  ui::PumpMessages(1, 1500);
  poster.join();
  const Clock::time_point end = Clock::now();
  ASSERT_NE(handled, Clock::time_point{}) << "the posted message was not handled";
  EXPECT_LT(handled, end - std::chrono::milliseconds(500)) << "handled only after the wait";
  EXPECT_GE(end - start, std::chrono::milliseconds(1500)) << "the wait was cut short";
}

TEST(MessageLoopTest, SendFromAnotherThreadWaitsForTheUiThreadsAnswer) {
  RecordingWindow window(0, 0, 50, 50, false);
  SetWindowHandler(window.hwnd, [](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    return message == kMsgTest ? static_cast<LRESULT>(wParam * 2) : 0;
  });
  LRESULT answer = 0;
  bool done = false;
  std::thread sender([&] {
    // SendMessage blocks this thread until the handler has run on the UI thread and doubled 21
    // into 42. The UI thread's WaitFor must keep messages flowing for the send to be answered.
    answer = SendMessage(window.hwnd, kMsgTest, 21, 0);
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return done; }));
  sender.join();
  EXPECT_EQ(answer, 42);
}

TEST(MessageLoopTest, TimerTicksAtItsPeriodUntilKilled) {
  RecordingWindow window(0, 0, 50, 50, false);
  std::vector<std::chrono::steady_clock::time_point> ticks;
  SetWindowHandler(window.hwnd, [&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    if (message == WM_TIMER && wParam == 7) ticks.push_back(std::chrono::steady_clock::now());
    return 0;
  });
  ASSERT_TRUE(ui::SetTimer(window.hwnd, 7, 100));
  ASSERT_TRUE(WaitFor([&] { return ticks.size() >= 5; }, 10000));
  const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(ticks[4] - ticks[0]).count();
  EXPECT_GE(span, 300);   // four periods of 100 ms, with room for timer slack
  EXPECT_LE(span, 4000);  // and for a loaded machine
  EXPECT_TRUE(ui::KillTimer(window.hwnd, 7));
  const size_t count = ticks.size();
  // After the kill, 400 ms is four periods without a new tick. A second KillTimer of the same id
  // reports that the timer is gone.
  uitest::Settle(400);
  EXPECT_EQ(ticks.size(), count);
  EXPECT_FALSE(ui::KillTimer(window.hwnd, 7));
}

TEST(MessageLoopTest, TimerKilledFromItsOwnHandlerAndTimersEndWithTheWindow) {
  auto window = std::make_unique<RecordingWindow>(0, 0, 50, 50, false);
  int ticks = 0;
  SetWindowHandler(window->hwnd, [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
    // The timer is killed inside its own second tick. The 100 ms settle that follows is ten
    // periods, in which a third tick would show.
    if (message == WM_TIMER && ++ticks == 2) ui::KillTimer(hwnd, 1);
    return 0;
  });
  ui::SetTimer(window->hwnd, 1, 10);
  ASSERT_TRUE(WaitFor([&] { return ticks == 2; }));
  uitest::Settle(100);
  EXPECT_EQ(ticks, 2);

  ui::SetTimer(window->hwnd, 2, 10);
  const HWND hwnd = window->hwnd;
  // Destroying the window ends its timers, so KillTimer on the old handle finds none. The short
  // settle gives a stray tick time to fire after the window is gone.
  window.reset();  // destroys the window
  EXPECT_FALSE(ui::KillTimer(hwnd, 2));
  uitest::Settle(50);
}

TEST(MessageLoopTest, ModalLoopReturnsWhenTheWindowCloses) {
  RecordingWindow window(0, 0, 80, 60, true);
  ui::SetTimer(window.hwnd, 1, 30);
  // On the first tick the handler stores 42 and posts WM_CLOSE, which goes to DefWindowProc like
  // every other message. The loop must return the stored value once the window is gone.
  SetWindowHandler(window.hwnd, [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_TIMER) {
      ui::SetModalResult(hwnd, 42);
      PostMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    }
    return ui::DefWindowProc(hwnd, message, wParam, lParam);
  });
  EXPECT_EQ(ui::RunModalLoop(window.hwnd), 42);
  EXPECT_FALSE(ui::IsNativeWindow(window.hwnd));
}

TEST(MessageLoopTest, EndModalLoopLeavesTheWindowAlive) {
  RecordingWindow window(0, 0, 80, 60, true);
  // The post may arrive before the handler is set. It waits in the queue until RunModalLoop pumps
  // it, and EndModalLoop then returns 5 without destroying the window.
  std::thread ender([&] { PostMessage(window.hwnd, kMsgTest, 0, 0); });
  SetWindowHandler(window.hwnd, [](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == kMsgTest) ui::EndModalLoop(hwnd, 5);
    return 0;
  });
  EXPECT_EQ(ui::RunModalLoop(window.hwnd), 5);
  ender.join();
  EXPECT_TRUE(ui::IsNativeWindow(window.hwnd));
  EXPECT_FALSE(ui::IsInModalLoop(window.hwnd));
}

}  // namespace
