// A long random editing session through the members the window calls, checking the
// record after every step and that undoing a stretch of edits in poster mode gives
// back the composition it started from.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include "editor/editor_fixture.h"
#include "persist/templates.h"

namespace tessory::test {

namespace {

// A fixed seed makes a failing step number repeatable with the same compiler and standard library.
// The standard leaves the distributions' algorithms and the evaluation order of function arguments
// open, so another toolchain may take a different walk.
constexpr unsigned kSeed = 20240611;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kOperations = 600;  // the same walk, shortened: sanitizers run it 5-10x slower
#else
constexpr int kOperations = 2500;
#endif
// Before raising this, compare it with _UNDO_LIMIT: a round that recorded more steps than the
// stack holds could not be undone back to its start.
constexpr int kRoundLength = 30;  // edits between two undo-everything checks

std::string describe_refs(const std::vector<ImageRef>& refs) {
    std::ostringstream s;
    for (const ImageRef& r : refs) s << (r ? std::to_string(*r) : "null") << ' ';
    return s.str();
}

// Used only for failure messages; the comparison itself is done on the snapshots. Numbers print
// with the stream's default six significant digits, so two compositions can differ and still read
// the same here.
std::string describe(const CompositionSnapshot& c) {
    std::ostringstream s;
    const PageState& p = c.page;
    s << c.size << " count " << p.image_count << " layout " << p.layout_idx << " cells " << describe_refs(p.cell_assignments)
      << "states";
    for (const CellState& st : p.cell_states) s << " (" << st.zoom << ' ' << st.pan_x << ' ' << st.pan_y << ' ' << st.mode << ')';
    s << " texts";
    for (const TextLayer& t : p.text_layers)
        s << " [" << t.text << ' ' << t.pos_frac[0] << ',' << t.pos_frac[1] << ' ' << t.size_pt << ' ' << t.color << ' '
          << t.font_family << ' ' << t.box_frac[0] << ',' << t.box_frac[1] << ']';
    s << " divider " << p.divider_color << ' ' << p.divider_width_px << " zones";
    for (const PhotoZone& z : p.custom_cells)
        s << " [" << z.rect_frac[0] << ',' << z.rect_frac[1] << ',' << z.rect_frac[2] << ',' << z.rect_frac[3] << ' '
          << (z.assignment ? std::to_string(*z.assignment) : "null") << ' ' << z.state.zoom << ']';
    return s.str();
}

// A text layer with blank text shows nothing; the editor drops one unrecorded when it
// loses the selection, so compositions are compared without them.
CompositionSnapshot visible(CompositionSnapshot c) {
    // The snapshot was passed by value, so layers are erased from a copy and the caller's
    // composition keeps its blank ones.
    auto& layers = c.page.text_layers;
    layers.erase(std::remove_if(layers.begin(), layers.end(),
                                [](const TextLayer& t) {
                                    // npos comes back for an empty string as well as for one made
                                    // only of white space, so both count as blank.
                                    return t.text.find_first_not_of(" \t\n\r\f\v") == std::string::npos;
                                }),
                 layers.end());
    return c;
}

}  // namespace

class SoakTest : public EditorFixture {
protected:
    // Every random choice draws from this one generator, so adding, removing or reordering a draw
    // changes the whole walk after it.
    std::mt19937 rng{kSeed};
    QStringList photo_files;
    std::vector<LayoutTemplate> templates;

    // Gives 0 to n - 1. n must be at least 1, since a distribution whose upper bound lies below
    // its lower one is undefined; callers check for empty lists first.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    double frac() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }

    // Stands in for a user's choice: the index wraps to the entries present, so 5 in a box of
    // three picks entry 2, and activated is emitted by hand because setCurrentIndex does not send
    // it.
    static void choose_index(QComboBox* cb, int i) {
        if (!cb || cb->count() == 0) return;
        i %= cb->count();
        cb->setCurrentIndex(i);
        emit cb->activated(i);
    }

    void make_templates() {
        // The last name matches no real page size, so applying the fourth template also tries an
        // unknown size.
        const char* sizes[] = {"Portrait A4", "Landscape A3", "Square", "Nonsense"};
        for (int i = 0; i < 6; ++i) {
            LayoutTemplate t;
            t.name = "T" + std::to_string(i);
            t.size = sizes[i % 4];
            // Over the six templates this gives -1, 0, 1, 2, 3, 4, so two of them lie below the
            // permitted range.
            t.image_count = (i * 7) % 6 - 1;  // -1 .. 4: held to 1..4 on apply
            t.layout_idx = i % 3;
            t.divider_color = i % 2 ? "#000000" : "#ff8800";
            t.divider_width_px = i * 40 - 40;  // -40 .. 160: held to 0..120
            // Odd templates carry one blank text layer; even ones leave the field as it was
            // constructed. Applying them therefore covers both forms, and the blank layer is the
            // kind that visible() filters out.
            if (i % 2) t.text_layers = std::vector<TextLayer>{_init_text_layer("", {0.2, 0.3}, 80)};
            templates.push_back(t);
        }
    }

    // ---- the record's invariants ------------------------------------------------------

    void check_refs(const std::vector<ImageRef>& refs, const std::vector<PhotoZone>& zones,
                    const std::string& where) {
        // References are checked against the photo list as it is now. A page or history entry that
        // kept an index past the end after a photo was removed fails here.
        const int n = static_cast<int>(app->images.size());
        for (const ImageRef& r : refs)
            ASSERT_TRUE(!r || (*r >= 0 && *r < n)) << where << ": cells " << describe_refs(refs) << "with " << n << " photos";
        for (const PhotoZone& z : zones) {
            ASSERT_TRUE(!z.assignment || (*z.assignment >= 0 && *z.assignment < n)) << where << ": zone photo";
            const auto& r = z.rect_frac;
            // Width and height must be strictly positive, while the far edges get a tolerance of
            // 1e-9 because adding two fractions can land just above 1.
            ASSERT_TRUE(r[0] >= 0.0 && r[1] >= 0.0 && r[2] > 0.0 && r[3] > 0.0 && r[0] + r[2] <= 1.0 + 1e-9 &&
                        r[1] + r[3] <= 1.0 + 1e-9)
                << where << ": zone " << r[0] << ',' << r[1] << ',' << r[2] << ',' << r[3];
        }
    }

    void check_page(const PageState& p, const std::string& where) {
        ASSERT_EQ(p.cell_assignments.size(), p.cell_states.size()) << where;
        // A fatal assertion leaves only the function it stands in, so a failure in here still
        // returns to this method. The ASSERT_NO_FATAL_FAILURE around each check_page call is what
        // stops the test.
        check_refs(p.cell_assignments, p.custom_cells, where);
        for (const CellState& s : p.cell_states) ASSERT_TRUE(s.zoom >= 1.0 && s.zoom <= 4.0) << where;
    }

    // Run after every operation, so a failure names the step that broke the record rather than a
    // later one that tripped over it. It covers the live page, the selections, the calendar pages,
    // the stashed poster and both history stacks.
    void check_invariants(const std::string& step) {
        const size_t cells = app->_current_cells().size();
        ASSERT_EQ(app->cell_assignments.size(), cells) << step;
        ASSERT_EQ(app->cell_states.size(), cells) << step;
        ASSERT_GE(app->image_count, 1) << step;
        ASSERT_LE(app->image_count, 4) << step;
        // The index is valid exactly when clamping it for the current size and photo count leaves
        // it unchanged.
        ASSERT_EQ(app->current_layout_idx, clamp_layout_idx(app->size_var.get(), app->image_count, app->current_layout_idx))
            << step;
        ASSERT_NO_FATAL_FAILURE(check_page(app->_current_page(), step + " (live page)"));
        if (app->_sel_layer) {
            // Selections are indices into lists that undo, redo and templates can shorten, so they
            // have to be dropped or adjusted along with the list.
            ASSERT_LT(*app->_sel_layer, static_cast<int>(app->_text_layers.size())) << step;
        }
        if (app->_sel_custom_cell) {
            ASSERT_LT(*app->_sel_custom_cell, static_cast<int>(app->_custom_cells.size())) << step;
        }
        if (!app->_cal_pages.empty()) {
            ASSERT_EQ(app->_cal_pages.size(), 13u) << step;
            for (size_t i = 0; i < app->_cal_pages.size(); ++i)
                ASSERT_NO_FATAL_FAILURE(check_page(app->_cal_pages[i], step + " (calendar page " + std::to_string(i) + ")"));
            ASSERT_GE(app->_cal_active, 0);
            ASSERT_LT(app->_cal_active, 13);
        }
        if (app->_poster_state) {
            ASSERT_NO_FATAL_FAILURE(check_page(app->_poster_state->page, step + " (stashed poster)"));
        }
        // Snapshots in the history hold photo indices too, so removing a photo has to keep them
        // valid as well as the visible page.
        for (const CompositionSnapshot& s : app->_undo_stack) ASSERT_NO_FATAL_FAILURE(check_page(s.page, step + " (undo)"));
        for (const CompositionSnapshot& s : app->_redo_stack) ASSERT_NO_FATAL_FAILURE(check_page(s.page, step + " (redo)"));
        ASSERT_LE(app->_undo_stack.size(), static_cast<size_t>(TessoryV2::_UNDO_LIMIT)) << step;
    }

    // ---- operations ---------------------------------------------------------------------

    QPoint random_cell_point() {
        const int n = static_cast<int>(app->_current_cells().size());
        // Without cells there is nothing to pick from, and pick(0) would be invalid, so the point
        // falls back to the middle.
        return n ? cell_centre(pick(n)) : at(0.5, 0.5);
    }

    // One random edit; returns its name for the failure messages.
    std::string random_edit() {
        // Both counts are taken before the edit and serve as guards for pick(). An edit whose
        // guard fails does nothing but still returns its name, so a name in a failure message does
        // not prove that something changed.
        const int n_images = static_cast<int>(app->images.size());
        const int n_cells = static_cast<int>(app->_current_cells().size());
        switch (pick(16)) {
        case 0:
            if (n_images) {
                const QPoint p = random_cell_point();
                // The drag begins 30 pixels away from the target in both directions, so the drop
                // has to go by the release position and not by where the drag started.
                app->_start_drag(pick(n_images), global(p) + QPoint(30, 30));
                app->_on_drag_release(global(p));
            }
            return "drop";
        case 1:
            // Both ends are drawn independently and may be the same cell, which also tries a drag
            // that ends where it began.
            if (n_cells > 1) drag(cell_centre(pick(n_cells)), cell_centre(pick(n_cells)));
            return "swap";
        case 2:
            // 120 is one notch of an ordinary mouse wheel in Qt's units; the sign gives the
            // direction.
            wheel(random_cell_point(), pick(2) ? 120 : -120);
            now += frac();
            return "zoom";
        case 3: {
            const QPoint p = random_cell_point();
            // Each offset runs from -30 to 30, including no movement at all.
            drag(p, p + QPoint(pick(61) - 30, pick(61) - 30));
            return "pan";
        }
        case 4:
            app->_add_text_layer();
            return "add text";
        case 5:
            click(at(frac(), frac()));  // selects or deselects what is there
            return "click";
        case 6:
            if (const int n = static_cast<int>(app->_text_layers.size()); n > 0) {
                const int k = pick(n + 1);  // n: deselect
                app->_select_text_layer(k < n ? std::optional<int>(k) : std::nullopt);
            }
            return "select text";
        case 7: {
            // Keeps the zones from piling up over a long walk. The separate name shows in the
            // round's list that no zone was drawn.
            if (app->_custom_cells.size() >= 8) return "no more zones";
            app->_set_photo_zone_mode(true);
            const QPoint a = at(frac(), frac());
            // The second corner ranges from -0.1 to 1.1 of the page, so some drags end outside it.
            // check_refs then requires the stored zone to lie within the page all the same.
            const QPoint b = at(frac() * 1.2 - 0.1, frac() * 1.2 - 0.1);
            press(a);
            drag_to(b);
            release(b);
            return "zone";
        }
        case 8:
            app->_count_btns[pick(4)]->click();
            return "count";
        case 9:
            choose_index(app->layout_cb, pick(4));
            return "layout";
        case 10:
            choose_index(app->_size_cb, pick(8));
            return "size";
        case 11:
            app->_apply_template(templates[pick(static_cast<int>(templates.size()))]);
            return "template";
        case 12:
            if (n_cells) app->_toggle_cell_mode(pick(n_cells));
            return "fit/fill";
        case 13:
            if (n_cells) app->_remove_cell_image(pick(n_cells));
            return "empty cell";
        case 14:
            // Undo and redo are mixed in with the edits and may meet an empty stack. What is left
            // on the undo stack must still lead from the current composition back to the round's
            // start.
            app->_on_undo();
            return "undo";
        default:
            app->_on_redo();
            return "redo";
        }
    }

    // Steps that change the photo list or the mode: not undoable, and a mode switch
    // empties the history.
    std::string random_structural() {
        switch (pick(6)) {
        case 0:
            // Stops at seven photos. The file is drawn afresh each time, so the same one can be
            // loaded more than once.
            if (app->images.size() < 7) load_photos({photo_files[pick(photo_files.size())]});
            return "load";
        case 1:
            if (!app->images.empty()) app->_remove_image(pick(static_cast<int>(app->images.size())));
            return "remove photo";
        case 2:
            app->_switch_mode(app->_mode == "poster" ? "calendar" : "poster");
            return "mode";
        case 3:
            if (app->_mode == "calendar") app->_switch_cal_page(pick(13));
            return "page";
        case 4:
            // Typing records no step of its own, so it stays out of the undo rounds.
            if (app->text_entry) {
                // Includes an empty string, a lone space and UTF-8 text with accents. The handler
                // is called directly after setText.
                const char* texts[] = {"", " ", "Summer", "\xc3\xa9t\xc3\xa9 2024", "A very long line of text"};
                app->text_entry->setText(QString::fromUtf8(texts[pick(5)]));
                app->_on_text_entry_changed();
            }
            return "type text";
        default:
            app->_set_photo_zone_mode(false);
            return "zone mode off";
        }
    }
};

TEST_F(SoakTest, RandomEditingKeepsTheRecordConsistentAndUndoReturnsToTheStart) {
    start_editor({360, 300});
    for (int i = 0; i < 6; ++i) {
        const QString colors[] = {"#cc3333", "#33cc33", "#3333cc", "#cccc33", "#33cccc", "#cc33cc"};
        // The two dimensions run from 24 and 40 to 64 and 25, and their ratio turns over between
        // the second photo (32, 37) and the third (40, 34), so both upright and wide shapes occur.
        photo_files << make_photo(QString("s%1.png").arg(i), 24 + 8 * i, 40 - 3 * i, colors[i]);
    }
    make_templates();
    // Only three are loaded at first; the other files come in through the load step.
    load_photos(photo_files.mid(0, 3));
    ASSERT_EQ(app->images.size(), 3u);

    int done = 0, rounds_checked = 0;
    // One pass is a structural step, sometimes a stretch of ten free edits, then a round of up to
    // 30 edits that is undone and redone in full. Every operation adds to done, and the inner
    // loops stop at the limit too.
    while (done < kOperations) {
        // Between rounds: a structural step, then back to poster mode with the history
        // as the application left it.
        const std::string s = random_structural();
        ++done;
        ASSERT_NO_FATAL_FAILURE(check_invariants("step " + std::to_string(done) + " " + s));
        if (app->_mode != "poster" || pick(3) == 0) {
            // Calendar edits do not record steps; keep editing there for a while.
            for (int k = 0; k < kRoundLength / 3 && done < kOperations; ++k) {
                const std::string e = random_edit();
                ++done;
                ASSERT_NO_FATAL_FAILURE(check_invariants("step " + std::to_string(done) + " " + e));
            }
            app->_switch_mode("poster");
            ASSERT_NO_FATAL_FAILURE(check_invariants("back to poster"));
        }
        app->_set_photo_zone_mode(false);

        // A round of edits in poster mode from an empty history.
        app->_undo_stack.clear();
        app->_redo_stack.clear();
        // Taken after the mode switch and the clearing of both stacks, so every step recorded from
        // here on belongs to this round.
        const CompositionSnapshot start = app->_snapshot_composition();
        std::string round_ops;
        for (int k = 0; k < kRoundLength && done < kOperations; ++k) {
            const std::string e = random_edit();
            round_ops += e + ", ";
            ++done;
            ASSERT_NO_FATAL_FAILURE(check_invariants("step " + std::to_string(done) + " " + e));
        }
        app->_set_photo_zone_mode(false);
        const CompositionSnapshot end = app->_snapshot_composition();
        // Counted before undoing, because the round may end with undone steps still waiting on the
        // redo stack. With 10 steps to undo and 2 to redo, undoing everything leaves 12 to redo;
        // only the first 10 lead back to end, and redoing until the stack is empty would
        // overshoot.
        const size_t steps = app->_undo_stack.size();
        while (!app->_undo_stack.empty()) app->_on_undo();
        ASSERT_EQ(visible(app->_snapshot_composition()), visible(start))
            << "undo everything after step " << done << "\n  got  " << describe(app->_snapshot_composition())
            << "\n  want " << describe(start) << "\n  round: " << round_ops;
        ASSERT_NO_FATAL_FAILURE(check_invariants("after undoing everything"));
        for (size_t k = 0; k < steps; ++k) app->_on_redo();
        ASSERT_EQ(visible(app->_snapshot_composition()), visible(end))
            << "redo everything after step " << done << "\n  got  " << describe(app->_snapshot_composition())
            << "\n  want " << describe(end) << "\n  round: " << round_ops;
        ++rounds_checked;
    }
    EXPECT_GE(done, kOperations);
    // A pass uses at most 1 + 10 + 30 = 41 operations, so 2500 give at least 61 rounds against a
    // bound of 41, and 600 give at least 15 against 10. It fails if the loop ever stops reaching
    // the undo check.
    EXPECT_GT(rounds_checked, kOperations / (2 * kRoundLength));
}

}  // namespace tessory::test
