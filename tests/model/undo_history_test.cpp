/*
 * Exercises the undo and redo stacks with whole-snapshot comparisons, and the rule that merges a
 * quick run of edits into one step. The caller hands undo or redo its current snapshot, which goes
 * onto the opposite stack when there is something to return. starts_step only answers whether an
 * edit opens a new step; pushing the snapshot is left to the caller and must happen before the
 * edit is applied. Time comes from a clock function given to the history, so most timing tests set
 * it by hand, and only the last one reads the real clock.
 */
#include "model/undo_history.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

using namespace tessory;

namespace {

// A snapshot that differs from every other tag in its layout index.
CompositionSnapshot uh_tagged(int tag) {
    CompositionSnapshot s;
    s.page.layout_idx = tag;
    return s;
}

// Every field away from its default, so a lost or mixed-up field shows.
CompositionSnapshot uh_rich() {
    // Includes an empty cell, a default framing between two changed ones, and a divider width of
    // 0, values that a careless copy could mistake for missing.
    CompositionSnapshot s;
    s.size = "Landscape A3";
    s.page.image_count = 3;
    s.page.layout_idx = 1;
    s.page.cell_assignments = {2, std::nullopt, 0};
    s.page.cell_states = {{2.5, -14.25, 3.5, "fill"}, {}, {1.0, 0.0, 0.0, "fit"}};
    s.page.text_layers = {_init_text_layer("Summer", {0.25, 0.1}, 300, "#112233", "Georgia", {0.6, 0.2})};
    s.page.divider_color = "#0c447c";
    s.page.divider_width_px = 0;
    s.page.custom_cells = {PhotoZone{{0.1, 0.2, 0.3, 0.4}, 1, {3.0, 7.0, -2.0, "fill"}}};
    return s;
}

// Seconds that a test sets by hand.
struct UhFakeClock {
    double now = 0.0;
    std::function<double()> fn() {
        // The function reads now through this, so the clock object must stay in place and outlive
        // the history that uses it. The tests declare it before the history for that reason.
        return [this] { return now; };
    }
};

}  // namespace

// Each call passes the state the caller is in and gets back the one to show. From c, undo gives b
// and then a, which leaves {c, b} for redo; the back of either stack is the next to come out.
TEST(UndoHistory, UndoAndRedoHandBackExactSnapshotsInStackOrder) {
    UndoHistory h;
    const CompositionSnapshot a = uh_rich();
    CompositionSnapshot b = uh_rich();
    // b differs from a only in its size and one pan value, so a snapshot that lost either field
    // would be taken for the other.
    b.size = "Square";
    b.page.cell_states[0].pan_x = 99.0;
    const CompositionSnapshot c = uh_tagged(7);

    h.push(a);
    h.push(b);
    EXPECT_TRUE(h.can_undo());
    EXPECT_FALSE(h.can_redo());

    EXPECT_EQ(h.undo(c), b);
    EXPECT_EQ(h.undo(b), a);
    EXPECT_FALSE(h.can_undo());
    EXPECT_EQ(h.redo_stack, (std::vector<CompositionSnapshot>{c, b}));

    EXPECT_EQ(h.redo(a), b);
    EXPECT_EQ(h.redo(b), c);
    EXPECT_FALSE(h.can_redo());
    EXPECT_EQ(h.undo_stack, (std::vector<CompositionSnapshot>{a, b}));
}

// After an undo from 3, the stacks hold 1 and 3. Pushing 4 opens a new branch, so 3 can no longer
// be reached and undo holds 1 and 4.
TEST(UndoHistory, NewStepEmptiesRedo) {
    UndoHistory h;
    h.push(uh_tagged(1));
    h.push(uh_tagged(2));
    ASSERT_TRUE(h.undo(uh_tagged(3)));
    ASSERT_TRUE(h.can_redo());

    h.push(uh_tagged(4));
    EXPECT_FALSE(h.can_redo());
    EXPECT_FALSE(h.redo(uh_tagged(5)).has_value());
    EXPECT_EQ(h.undo_stack, (std::vector<CompositionSnapshot>{uh_tagged(1), uh_tagged(4)}));
}

// The loop pushes 51 snapshots, tags 0 to 50, so tag 0 falls off the front and 1 to 50 remain.
TEST(UndoHistory, KeepsFiftyStepsDroppingTheOldest) {
    UndoHistory h;
    for (int i = 0; i <= UndoHistory::LIMIT; ++i) h.push(uh_tagged(i));
    ASSERT_EQ(h.undo_stack.size(), 50u);
    EXPECT_EQ(h.undo_stack.front(), uh_tagged(1));
    EXPECT_EQ(h.undo_stack.back(), uh_tagged(50));

    // Undoing from 50 down to 1 stores 150 down to 101 for redo, with 101 on top.
    for (int i = 50; i >= 1; --i) EXPECT_EQ(h.undo(uh_tagged(100 + i)), uh_tagged(i));
    // This failed undo must not store tag 0; otherwise the first redo below would return it
    // instead of 101.
    EXPECT_FALSE(h.undo(uh_tagged(0)).has_value());

    // Redoing everything refills the undo stack to the limit, never past it.
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(h.redo(uh_tagged(i)), uh_tagged(100 + i));
    EXPECT_EQ(h.undo_stack.size(), 50u);
    EXPECT_FALSE(h.can_redo());
}

// A failed undo or redo has to leave both stacks as they were. If it stored the state passed in, a
// later call would offer a step that never happened.
TEST(UndoHistory, UndoAndRedoOnEmptyStacksKeepNothing) {
    UndoHistory h;
    EXPECT_FALSE(h.undo(uh_rich()).has_value());
    EXPECT_FALSE(h.redo(uh_rich()).has_value());
    // The current state is not kept when there was nothing to go to.
    EXPECT_TRUE(h.undo_stack.empty());
    EXPECT_TRUE(h.redo_stack.empty());

    h.push(uh_tagged(1));
    EXPECT_FALSE(h.redo(uh_tagged(2)).has_value());
    EXPECT_EQ(h.undo_stack, std::vector<CompositionSnapshot>{uh_tagged(1)});
}

TEST(UndoHistory, ClearForgetsBothStacks) {
    UndoHistory h;
    h.push(uh_tagged(1));
    h.push(uh_tagged(2));
    ASSERT_TRUE(h.undo(uh_tagged(3)));
    h.clear();
    EXPECT_FALSE(h.can_undo());
    EXPECT_FALSE(h.can_redo());
    EXPECT_FALSE(h.undo(uh_tagged(4)).has_value());
    EXPECT_FALSE(h.redo(uh_tagged(4)).has_value());
}

// A gesture is a kind plus a cell index. An edit continues the current step when both match the
// previous edit and the pause since that edit is no longer than the window, so the limit is on
// each pause and not on the whole burst.
TEST(UndoHistory, GestureStepsCoalesceWithinThePause) {
    const double window = UndoHistory::COALESCE_SEC;
    const GestureId zoom0{"zoom", 0}, zoom1{"zoom", 1}, width0{"divider_width", 0};
    struct Step {
        double t;
        GestureId id;
        bool starts;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // In the second case the pauses are 0.5, 0.5, 0.7 and 0.7 seconds, 2.4 in total, and still
    // form one step. Returning to zoom0 after zoom1 starts a step again, since only the latest
    // gesture is remembered. The exact-window cases begin at time zero so that the subtraction
    // brings in no rounding.
    const Case cases[] = {
        {"the first step starts one, even at time zero", {{0.0, zoom0, true}}},
        {"a burst lasts while the pauses stay short, however long it runs",
         {{10.0, zoom0, true}, {10.5, zoom0, false}, {11.0, zoom0, false}, {11.7, zoom0, false},
          {12.4, zoom0, false}}},
        {"a longer pause starts a new step", {{10.0, zoom0, true}, {10.9, zoom0, true}, {12.0, zoom0, true}}},
        {"another cell or another kind starts a new step",
         {{10.0, zoom0, true}, {10.1, zoom1, true}, {10.2, zoom0, true}, {10.3, width0, true},
          {10.4, zoom0, true}, {10.5, zoom0, false}}},
        {"a pause of exactly the window still continues",
         {{0.0, zoom0, true}, {window, zoom0, false}, {2 * window, zoom0, false}}},
        {"the least pause past the window starts a new step",
         {{0.0, zoom0, true}, {std::nextafter(window, 1.0), zoom0, true}}},
    };
    for (const Case& c : cases) {
        UhFakeClock clock;
        UndoHistory h(clock.fn());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            clock.now = c.steps[i].t;
            EXPECT_EQ(h.starts_step(c.steps[i].id), c.steps[i].starts) << c.what << ", step " << i;
        }
        EXPECT_TRUE(h.undo_stack.empty()) << c.what << ": noting a step records nothing";
    }
}

// A push at 0.3 between two zoom edits 0.6 seconds apart leaves the remembered gesture alone, so
// the second edit still belongs to the first.
TEST(UndoHistory, OrdinaryStepInsideABurstDoesNotBreakIt) {
    UhFakeClock clock;
    UndoHistory h(clock.fn());
    ASSERT_TRUE(h.starts_step({"zoom", 2}));
    clock.now = 0.3;
    h.push(uh_tagged(1));
    clock.now = 0.6;
    EXPECT_FALSE(h.starts_step({"zoom", 2}));
}

TEST(UndoHistory, BurstUndoesToTheStateBeforeItsFirstStep) {
    UhFakeClock clock;
    UndoHistory h(clock.fn());
    // As the application records a coalesced edit: a step only when one starts.
    CompositionSnapshot live = uh_tagged(0);
    auto wheel = [&](double t, int cell) {
        clock.now = t;
        // The snapshot is pushed before the zoom changes, so undo returns to the state ahead of
        // the burst. Pushing afterwards would keep the first change.
        if (h.starts_step({"zoom", cell})) h.push(live);
        live.page.cell_states[0].zoom *= ZOOM_STEP;
    };
    // Twelve edits half a second apart last 5.5 seconds, far longer than one window, and still
    // record a single step.
    for (int i = 0; i < 12; ++i) wheel(100.0 + 0.5 * i, 0);
    ASSERT_EQ(h.undo_stack.size(), 1u);
    EXPECT_EQ(h.undo_stack.back(), uh_tagged(0));

    const CompositionSnapshot before_second = live;
    // The last edit of the burst was at 105.5, so this one comes 4.5 seconds later and opens a
    // second step.
    wheel(110.0, 0);
    EXPECT_EQ(h.undo(live), before_second);
}

TEST(UndoHistory, DefaultClockIsTheWallClock) {
    using namespace std::chrono;
    const auto wall = [] { return duration<double>(system_clock::now().time_since_epoch()).count(); };
    UndoHistory h;
    ASSERT_TRUE(h.clock);
    const double before = wall();
    const double got = h.clock();
    const double after = wall();
    // Rounding the bounds outward to whole seconds also accepts a clock that counts in full
    // seconds.
    EXPECT_GE(got, std::floor(before));
    EXPECT_LE(got, std::ceil(after));
}
