/*
 * Checks that calls posted from a worker thread run on the UI thread, in posting order, and are
 * dropped once their target object is gone.
 */
#include "ui/ui_post.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace tessory {
namespace {

TEST(UiPost, CallsFromAWorkerRunOnTheUiThreadInOrderWhileTheirTargetLives) {
    const std::thread::id ui_thread = std::this_thread::get_id();
    QObject kept;
    auto gone = std::make_unique<QObject>();
    struct Seen {
        std::vector<int> order;
        bool off_the_ui_thread = false;
        bool move_only_arrived = false;
    } seen;
    std::thread worker([&, target = gone.get()] {
        for (int i = 0; i < 50; ++i)
            post_to_ui(&kept, [&seen, i, ui_thread] {
                seen.off_the_ui_thread |= std::this_thread::get_id() != ui_thread;
                seen.order.push_back(i);
            });
        post_to_ui(target, [&seen] { seen.order.push_back(-1); });
        // A result that can only be moved still gets there.
        post_to_ui(&kept, [&seen, p = std::make_unique<int>(7)] { seen.move_only_arrived = *p == 7; });
    });
    // The join blocks the UI thread, so no posted call can run before the target is destroyed on
    // the next line.
    worker.join();
    gone.reset();  // before the UI thread gets to its call
    // This flag is set by the call posted last, so in-order delivery means the others have had
    // their turn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.move_only_arrived; }, 5000));
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[size_t(i)] = i;
    EXPECT_EQ(seen.order, expected);
    EXPECT_FALSE(seen.off_the_ui_thread);
}

}  // namespace
}  // namespace tessory
