// Long mixed editing sessions from fixed seeds: after every user step the references stay
// inside the photo list; at checkpoints undoing everything gives back the first state and
// redoing gives back the last, and the page saved (and autosaved) comes back the same in a
// fresh window, down to the poster's pixels for some seeds.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "editor/editor_fixture.h"
#include "output/compositor.h"
#include "output/imaging.h"
#include "persist/project.h"
#include "persist/templates.h"
#include "support/test_paths.h"

namespace tessory::test {

namespace {

// Seventeen significant digits tell any two different doubles apart, so comparing the text is as
// strict as comparing the values: 0.1 comes out as 0.10000000000000001. The longest result fits
// well inside the buffer.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// A page written out with photos named by file, so that two states compare equal when
// they show the same photos, whatever their indices.
std::string named(const std::string& size, const PageState& p, const std::vector<std::string>& paths,
                  bool blank_texts = false) {
    // An empty reference prints "-". An index outside the list prints as "BAD" with its number, so
    // a broken reference makes the comparison fail with a readable text and does not read past the
    // list. With paths ending in photo1.png and photo3.png, reference 1 prints photo3.png.
    auto ref = [&](const ImageRef& r) -> std::string {
        if (!r) return "-";
        if (*r < 0 || *r >= static_cast<int>(paths.size())) return "BAD" + std::to_string(*r);
        return QFileInfo(QString::fromStdString(paths[*r])).fileName().toStdString();
    };
    auto state = [](const CellState& s) {
        return "(" + num(s.zoom) + " " + num(s.pan_x) + " " + num(s.pan_y) + " " + s.mode + ")";
    };
    std::ostringstream o;
    o << size << " count " << p.image_count << " layout " << p.layout_idx << "\n  cells";
    for (size_t i = 0; i < p.cell_assignments.size(); ++i)
        o << " " << ref(p.cell_assignments[i]) << (i < p.cell_states.size() ? state(p.cell_states[i]) : "(none)");
    // Surplus states are counted here and missing ones print "(none)" above, so two pages whose
    // cell and state lists differ in length do not compare equal.
    if (p.cell_states.size() > p.cell_assignments.size()) o << " +" << p.cell_states.size() - p.cell_assignments.size();
    o << "\n  texts";
    for (const TextLayer& t : p.text_layers) {
        // Layers that are empty or hold just spaces and tabs are skipped by default, because a
        // page without texts reads back from a file with one blank layer. Passing blank_texts
        // keeps them, for comparisons where no file is involved.
        if (!blank_texts && t.text.find_first_not_of(" \t") == std::string::npos) continue;
        o << " [" << t.text << " " << num(t.pos_frac[0]) << "," << num(t.pos_frac[1]) << " " << t.size_pt << " "
          << t.color << " " << t.font_family << " " << num(t.box_frac[0]) << "," << num(t.box_frac[1]) << "]";
    }
    o << "\n  divider " << p.divider_color << " " << p.divider_width_px << "\n  zones";
    for (const PhotoZone& z : p.custom_cells)
        o << " [" << num(z.rect_frac[0]) << "," << num(z.rect_frac[1]) << "," << num(z.rect_frac[2]) << ","
          << num(z.rect_frac[3]) << " " << ref(z.assignment) << state(z.state) << "]";
    return o.str();
}

// What removing the photo at `path` must do to a stored page: its cells and zones empty
// with a default framing, every other photo kept.
void forget_photo(PageState& p, const std::vector<std::string>& paths, const std::string& path) {
    // Matches by path and not by index, so it works with whichever list the page's references
    // belong to. The framing is reset with the reference, since an emptied cell must not keep the
    // zoom or pan of the photo that left.
    auto drop = [&](ImageRef& r, CellState& s) {
        if (r && *r < static_cast<int>(paths.size()) && paths[*r] == path) {
            r.reset();
            s = CellState{};
        }
    };
    for (size_t i = 0; i < p.cell_assignments.size() && i < p.cell_states.size(); ++i)
        drop(p.cell_assignments[i], p.cell_states[i]);
    for (PhotoZone& z : p.custom_cells) drop(z.assignment, z.state);
}

// Boxes hold left, top, right and bottom, so a box {10, 20, 30, 60} gives the point (20, 40).
QPoint box_centre(const Box& b) { return {(b[0] + b[2]) / 2, (b[1] + b[3]) / 2}; }

// The cli flag is looked at only within the pixel comparison, so setting it without pixels has no
// effect.
struct Seed {
    unsigned seed;
    bool pixels;  // compose the poster in both windows at the last checkpoint
    bool cli;     // and render the saved project with tessory-cli
};

// Drives one editor window through random steps and keeps its own record of what the history must
// lead back to. Helpers that check something use fatal assertions, which leave only the helper
// itself, so callers wrap them in ASSERT_NO_FATAL_FAILURE to stop as well.
class LongSessionTest : public EditorFixture, public ::testing::WithParamInterface<Seed> {
protected:
    static constexpr int kSteps = 160;
    // Eight checkpoints in 160 steps, at 20, 40 and so on; the one at 160 is the last and does the
    // pixel work for seeds that ask for it.
    static constexpr int kCheckpointEvery = 20;

    // The one source of chance, reseeded at the start of the test. Adding, removing or reordering
    // a draw anywhere changes all later steps of a seed, and the standard distributions may give
    // other sequences with another standard library.
    std::mt19937 rng;
    int photo_counter = 0;
    int template_counter = 0;
    // Set when a step returns, so during a step where() still names the previous one unless the
    // step sets it first.
    std::string step_name;
    int step = 0;

    // The state at which the history was last empty, with the photo list of that moment.
    CompositionSnapshot start;
    // The indices in start refer to this list and not to the current one. Photos loaded or removed
    // later shift the current indices, so start must always be named through these paths.
    std::vector<std::string> start_paths;

    // Gives 0 to n - 1. For n of 1 or less it returns 0 without drawing a number, so an empty list
    // also gives 0 and callers check for emptiness before indexing.
    int pick(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng); }
    double frac() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }
    std::string where() const { return "seed " + std::to_string(GetParam().seed) + " step " + std::to_string(step) + " " + step_name; }

    // Position i in the result is the photo that a reference with value i means, which is why a
    // page and its list have to be taken at the same moment.
    std::vector<std::string> paths_of(const TessoryV2& a) const {
        std::vector<std::string> out;
        for (const ImageEntry& e : a.images) out.push_back(e.path);
        return out;
    }
    std::string live(const TessoryV2& a, bool blank_texts = false) const {
        return named(a.size_var.get(), a._current_page(), paths_of(a), blank_texts);
    }

    QString new_photo() {
        // Patterned, so that pan and zoom show in the pixels; a new file each time.
        const int w = 40 + pick(5) * 20, h = 40 + pick(5) * 20, k = ++photo_counter;
        QImage img(w, h, QImage::Format_RGB888);
        // The counter k makes each file different: the red ramp starts at 40 for the first photo
        // and at 80 for the second, wrapping at 256, and the blue pattern is scaled by k. Mixing
        // up two photos therefore changes the composed pixels.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixelColor(x, y, QColor((x * 255 / w + 40 * k) % 256, y * 255 / h, ((x / 5 + y / 7) * 37 * k) % 256));
        const QString path = photos_dir() + QString("/photo%1.png").arg(k);
        EXPECT_TRUE(img.save(path));
        return path;
    }

    // Both parts are taken together, since the snapshot's indices make sense only with the photo
    // list of the same moment.
    void reset_history_start() {
        start = app->_snapshot_composition();
        start_paths = paths_of(*app);
    }

    // ---- invariants after every step ------------------------------------------------------

    void check_page(const PageState& p, const std::string& what) {
        // References are positions in the image list, so removing a photo must renumber or clear
        // them in each stored page. An index of n or more is the sign of a copy that was missed.
        const int n = static_cast<int>(app->images.size());
        ASSERT_EQ(p.cell_assignments.size(), p.cell_states.size()) << where() << " " << what;
        for (const ImageRef& r : p.cell_assignments)
            ASSERT_TRUE(!r || (*r >= 0 && *r < n)) << where() << " " << what << ": cell photo " << *r << " of " << n;
        for (const PhotoZone& z : p.custom_cells)
            ASSERT_TRUE(!z.assignment || (*z.assignment >= 0 && *z.assignment < n))
                << where() << " " << what << ": zone photo " << *z.assignment << " of " << n;
    }

    // Visits the places where pages are kept: the live page, the calendar pages, the poster set
    // aside and both history stacks, with the calendar data inside them. A new place that stores
    // pages needs a line here too.
    void check_step() {
        ASSERT_EQ(app->cell_assignments.size(), app->_current_cells().size()) << where();
        ASSERT_NO_FATAL_FAILURE(check_page(app->_current_page(), "live page"));
        for (size_t i = 0; i < app->_cal_pages.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(check_page(app->_cal_pages[i], "calendar page " + std::to_string(i)));
        if (app->_poster_state) {
            ASSERT_NO_FATAL_FAILURE(check_page(app->_poster_state->page, "stashed poster"));
        }
        for (const CompositionSnapshot& s : app->_undo_stack) ASSERT_NO_FATAL_FAILURE(check_page(s.page, "undo entry"));
        for (const CompositionSnapshot& s : app->_redo_stack) ASSERT_NO_FATAL_FAILURE(check_page(s.page, "redo entry"));
        // Calendar steps hold every page and the poster set aside.
        for (const auto* stack : {&app->_undo_stack, &app->_redo_stack})
            for (const CompositionSnapshot& s : *stack) {
                // Steps without calendar data hold one page, and the loops above have already
                // checked it.
                if (!s.calendar) continue;
                for (const PageState& p : s.calendar->pages) ASSERT_NO_FATAL_FAILURE(check_page(p, "calendar step"));
                if (s.calendar->poster_page) {
                    ASSERT_NO_FATAL_FAILURE(check_page(*s.calendar->poster_page, "calendar step's poster"));
                }
            }
        // A selection is optional, but when set it must point at an existing entry; deleting a box
        // or undoing its creation could otherwise leave it past the end.
        if (app->_sel_layer) {
            ASSERT_LT(*app->_sel_layer, static_cast<int>(app->_text_layers.size())) << where();
        }
        if (app->_sel_custom_cell) {
            ASSERT_LT(*app->_sel_custom_cell, static_cast<int>(app->_custom_cells.size())) << where();
        }
    }

    // ---- the steps ------------------------------------------------------------------------

    QPoint random_target() {
        // With zones on the page, one time in three a zone's centre, otherwise the centre of a
        // grid cell. A page without grid cells falls back to its middle, so there is always a
        // point to aim at.
        const int cells = static_cast<int>(app->_current_cells().size());
        if (!app->_custom_cell_bboxes.empty() && pick(3) == 0)
            return box_centre(app->_custom_cell_bboxes[pick(static_cast<int>(app->_custom_cell_bboxes.size()))]);
        return cells ? cell_centre(pick(cells)) : at(0.5, 0.5);
    }

    // Does nothing for a layer that has no box on the canvas. Something lying on top may take the
    // click, so callers look at the resulting selection, handles or close box and do not assume
    // that layer k was selected.
    void select_text(int k) {
        if (k >= static_cast<int>(app->_text_layer_bboxes.size()) || !app->_text_layer_bboxes[k]) return;
        click(box_centre(*app->_text_layer_bboxes[k]));
    }

    void remove_photo(int idx) {
        // Every stored page must come back with the same photos, less the removed one.
        const std::vector<std::string> before = paths_of(*app);
        // Copied out, because the entry is gone from the application's list after the removal and
        // the name is still needed for the comparisons.
        const std::string gone = before[idx];
        // Takes the page by value, so the stored page stays untouched. With photos a, b, c and b
        // removed, a page that held reference 2 is expected to name c; afterwards the same page
        // must hold reference 1, which names c in the shorter list.
        auto expect = [&](PageState p, const std::string& size) {
            forget_photo(p, before, gone);
            return named(size, p, before, true);
        };
        // All expectations are built before the removal, because it rewrites the stored pages in
        // place.
        std::vector<std::string> want_undo, want_redo, want_cal;
        for (const auto& s : app->_undo_stack) want_undo.push_back(expect(s.page, s.size));
        for (const auto& s : app->_redo_stack) want_redo.push_back(expect(s.page, s.size));
        const bool calendar = app->_mode == "calendar";
        // In calendar mode the page being edited gets an empty marker and is skipped later; its
        // live form is compared separately at the end. A real description is never empty, so the
        // marker cannot be mistaken for one.
        for (int i = 0; i < static_cast<int>(app->_cal_pages.size()); ++i)
            want_cal.push_back(calendar && i == app->_cal_active ? "" : expect(app->_cal_pages[i], "cal"));
        std::optional<std::string> want_poster;
        if (app->_poster_state) want_poster = expect(app->_poster_state->page, app->_poster_state->size);
        PageState live_before = app->_current_page();
        forget_photo(live_before, before, gone);

        // The recorded first state loses the photo as well, because undoing everything at the next
        // checkpoint must lead to a page without it. It is looked up in start_paths, not in the
        // list taken above.
        forget_photo(start.page, start_paths, gone);
        app->_remove_image(idx);

        const std::vector<std::string> after = paths_of(*app);
        ASSERT_EQ(after.size() + 1, before.size()) << where();
        // Entries are matched by position, so this also relies on the removal leaving the order of
        // the history alone.
        for (size_t i = 0; i < want_undo.size(); ++i)
            ASSERT_EQ(named(app->_undo_stack[i].size, app->_undo_stack[i].page, after, true), want_undo[i])
                << where() << ": undo entry " << i;
        for (size_t i = 0; i < want_redo.size(); ++i)
            ASSERT_EQ(named(app->_redo_stack[i].size, app->_redo_stack[i].page, after, true), want_redo[i])
                << where() << ": redo entry " << i;
        for (size_t i = 0; i < want_cal.size(); ++i)
            if (!want_cal[i].empty()) {
                ASSERT_EQ(named("cal", app->_cal_pages[i], after, true), want_cal[i]) << where() << ": calendar page " << i;
            }
        if (want_poster) {
            ASSERT_EQ(named(app->_poster_state->size, app->_poster_state->page, after, true), *want_poster)
                << where() << ": stashed poster";
        }
        // The live page keeps its zones' photos and, cell by cell, those that still have a cell.
        const PageState now_page = app->_current_page();
        ASSERT_EQ(now_page.custom_cells.size(), live_before.custom_cells.size()) << where();
        for (size_t i = 0; i < now_page.custom_cells.size(); ++i) {
            const ImageRef a = now_page.custom_cells[i].assignment, b = live_before.custom_cells[i].assignment;
            ASSERT_EQ(a ? after[*a] : "-", b ? before[*b] : "-") << where() << ": zone " << i;
        }
        // Stops at the shorter of the two lists, since the live page may have fewer cells after
        // the removal. Names are compared and not indices, because the indices shift.
        for (size_t i = 0; i < now_page.cell_assignments.size() && i < live_before.cell_assignments.size(); ++i) {
            const ImageRef a = now_page.cell_assignments[i], b = live_before.cell_assignments[i];
            ASSERT_EQ(a ? after[*a] : "-", b ? before[*b] : "-") << where() << ": cell " << i;
        }
    }

    // Picks one of 26 equally likely cases and returns its name for failure messages. A case whose
    // precondition fails does nothing, yet still counts as a step. Two labels on one body double
    // its chance, as for dropping a photo.
    std::string random_step() {
        const int n_images = static_cast<int>(app->images.size());
        const int n_cells = static_cast<int>(app->_current_cells().size());
        const int n_texts = static_cast<int>(app->_text_layers.size());
        const int n_zones = static_cast<int>(app->_custom_cells.size());
        switch (pick(26)) {
        case 0:
            if (n_images < 8) load_photos({new_photo()});
            return "load photo";
        case 1:
        case 2:
            if (n_images) {
                const QPoint p = random_target();
                // Starts 25 pixels away from the target, so the pointer really travels before it
                // is released there.
                app->_start_drag(pick(n_images), global(p) + QPoint(25, 25));
                app->_on_drag_motion(global(p));
                app->_on_drag_release(global(p));
            }
            return "drop photo";
        case 3:
            wheel(random_target(), pick(2) ? 120 : -120);
            // Moves the test clock by a short or a long gap at random, so wheel turns arrive both
            // in quick succession and far apart.
            now += pick(2) ? 0.1 : 2.0;
            return "wheel";
        case 4: {
            const QPoint p = random_target();
            // pick(81) - 40 gives -40 to 40, so pans go either way on each axis and may be zero.
            drag(p, p + QPoint(pick(81) - 40, pick(81) - 40));
            now += 1.0;
            return "pan";
        }
        case 5:
            if (n_cells) app->_toggle_cell_mode(pick(n_cells));
            return "fit/fill";
        case 6:
            // The two picks can be the same cell, so a drag that ends where it began is covered
            // too.
            if (n_cells > 1) drag(cell_centre(pick(n_cells)), cell_centre(pick(n_cells)));
            return "swap";
        case 7:
            // Named ahead of time because the assertions inside remove_photo already print
            // where().
            step_name = "remove photo";
            if (n_images) remove_photo(pick(n_images));  // the caller stops on its failures
            return "remove photo";
        case 8:
            app->_count_btns[pick(4)]->click();
            return "count";
        case 9:
            if (app->layout_cb->count()) {
                const int i = pick(app->layout_cb->count());
                app->layout_cb->setCurrentIndex(i);
                // setCurrentIndex alone does not emit activated, which Qt sends only for a choice
                // made by the user, so it is emitted by hand. The size list below needs the same.
                emit app->layout_cb->activated(i);
            }
            return "layout";
        case 10: {
            const int i = pick(app->_size_cb->count());
            app->_size_cb->setCurrentIndex(i);
            emit app->_size_cb->activated(i);
            return "size";
        }
        case 11:
            // Falls through on purpose, so text is typed straight into the box if adding one has
            // selected it.
            app->_add_text_btn->click();
            [[fallthrough]];
        case 12:
            if (app->_sel_layer && app->text_entry->isEnabled()) {
                const char* words[] = {"Summer", "\xc3\xa9t\xc3\xa9 2024", "x", "A much longer line of text"};
                // With everything selected, the first character replaces the old text and the rest
                // follow it. One key event per character makes the field handle this as typing,
                // not as text set by the program.
                app->text_entry->selectAll();
                for (const QChar ch : QString::fromUtf8(words[pick(4)])) {
                    QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                    QApplication::sendEvent(app->text_entry, &down);
                }
            }
            return "add or type text";
        case 13:
            if (n_texts) {
                select_text(pick(n_texts));
                // The selection is checked again because the click may have selected another layer
                // or none. The drag uses the layer that really is selected.
                if (app->_sel_layer && *app->_sel_layer < static_cast<int>(app->_text_layer_bboxes.size()) &&
                    app->_text_layer_bboxes[*app->_sel_layer]) {
                    const QPoint c = box_centre(*app->_text_layer_bboxes[*app->_sel_layer]);
                    drag(c, c + QPoint(pick(121) - 60, pick(121) - 60));
                }
            }
            return "move text";
        case 14:
            if (n_texts) {
                select_text(pick(n_texts));
                if (!app->_text_box_handles.empty()) {
                    auto it = std::next(app->_text_box_handles.begin(), pick(static_cast<int>(app->_text_box_handles.size())));
                    // The centre is copied out before the drag, since dragging may rebuild the
                    // handles and leave the iterator invalid.
                    const QPoint c = box_centre(it->second);
                    drag(c, c + QPoint(pick(101) - 50, pick(101) - 50));
                }
            }
            return "resize text";
        case 15:
            if (n_texts) {
                select_text(pick(n_texts));
                if (app->_text_close_bbox) click(box_centre(*app->_text_close_bbox));
            }
            return "delete text";
        case 16: {
            // Keeps zones from piling up until they hide the cells that other steps aim at.
            if (n_zones >= 6) return "enough zones";
            app->_photo_zone_btn->click();
            if (!app->_photo_zone_mode) return "zone mode refused";
            // The end point runs from -0.1 to 1.1 of the page, so some drags finish outside it: a
            // draw of 0 gives -0.1 and a draw of 0.95 gives 1.04.
            const QPoint a = at(frac(), frac()), b = at(frac() * 1.2 - 0.1, frac() * 1.2 - 0.1);
            press(a);
            drag_to((a + b) / 2);
            drag_to(b);
            release(b);
            // Leaves drawing mode if the drag did not end it, as the next steps' mouse presses
            // would otherwise draw zones.
            if (app->_photo_zone_mode) app->_photo_zone_btn->click();
            return "draw zone";
        }
        case 17:
            if (!app->_custom_cell_bboxes.empty()) {
                const int k = pick(static_cast<int>(app->_custom_cell_bboxes.size()));
                // Taken before the click, which may redraw the canvas and replace the list of
                // boxes.
                const QPoint c = box_centre(app->_custom_cell_bboxes[k]);
                click(c);
                drag(c, c + QPoint(pick(101) - 50, pick(101) - 50));
            }
            return "move zone";
        case 18:
            if (!app->_custom_cell_bboxes.empty()) {
                click(box_centre(app->_custom_cell_bboxes[pick(static_cast<int>(app->_custom_cell_bboxes.size()))]));
                if (!app->_custom_zone_handles.empty()) {
                    auto it = std::next(app->_custom_zone_handles.begin(), pick(static_cast<int>(app->_custom_zone_handles.size())));
                    const QPoint c = box_centre(it->second);
                    drag(c, c + QPoint(pick(101) - 50, pick(101) - 50));
                }
            }
            return "resize zone";
        case 19:
            if (!app->_custom_cell_bboxes.empty()) {
                click(box_centre(app->_custom_cell_bboxes[pick(static_cast<int>(app->_custom_cell_bboxes.size()))]));
                if (app->_custom_zone_close_bbox) click(box_centre(*app->_custom_zone_close_bbox));
            }
            return "delete zone";
        case 20: {
            const char* colours[] = {"#000000", "#ff8800", "#2040c0", "#ffffff"};
            // The answer is queued first because the question is asked during the click. If the
            // button is disabled no question comes, and the queue is cleared so that no later step
            // picks up this colour.
            prompter.color_answers.push_back(QString(colours[pick(4)]));
            if (app->_divider_btn->isEnabled()) app->_divider_btn->click();
            else prompter.color_answers.clear();
            return "divider colour";
        }
        case 21: {
            QSlider* s = app->_divider_width_scale;
            const QPoint p(s->width() / 2, s->height() / 2);
            // The press and release around setValue make the change look like one drag of the
            // handle. The value set is 0, 30, 60, 90 or 120.
            QMouseEvent down(QEvent::MouseButtonPress, QPointF(p), QPointF(s->mapToGlobal(p)), Qt::LeftButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(s, &down);
            s->setValue(pick(5) * 30);
            QMouseEvent up(QEvent::MouseButtonRelease, QPointF(p), QPointF(s->mapToGlobal(p)), Qt::LeftButton,
                           Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(s, &up);
            return "divider width";
        }
        case 22:
            // In poster mode there is no calendar page to turn, so the case falls through to the
            // mode switch. Leaving poster mode is therefore twice as likely as returning to it.
            if (app->_mode == "calendar") {
                app->_switch_cal_page(pick(13));
                return "calendar page";
            }
            [[fallthrough]];
        case 23:
            // The history runs on across the switch.
            (app->_mode == "poster" ? app->_mode_cal_btn : app->_mode_poster_btn)->click();
            return "mode switch";
        case 24:
            if (pick(2)) {
                // The counter gives each template its own name, t1, t2 and so on, so a save never
                // meets an existing one from this run.
                prompter.text_answers.push_back(QString("t%1").arg(++template_counter));
                app->_save_layout_as_template();
                return "save template";
            } else {
                // Read from the file each time, so templates saved earlier in the session are
                // applied in the form they were stored. With none saved yet the step does nothing.
                const std::vector<LayoutTemplate> list = _load_templates(TEMPLATES_JSON);
                if (!list.empty()) app->_apply_template(list[pick(static_cast<int>(list.size()))]);
                return "apply template";
            }
        default:
            if (pick(2)) app->_undo_btn->click();
            else app->_redo_btn->click();
            return "undo/redo";
        }
    }

    // ---- checkpoints ----------------------------------------------------------------------

    // A second window in the same folders, its canvas the same size as ours.
    struct Fresh {
        QMainWindow* window = nullptr;
        TessoryV2* app = nullptr;
        // Runs when a check returns early too, so a failed comparison leaves no second window
        // open. Pass it by reference, because a copy would delete the same window twice.
        ~Fresh() { delete window; }
    };
    void open_fresh(Fresh& f) {
        f.window = new QMainWindow;
        // Shares the prompter and the clock with the main window, so answers queued by a test
        // reach whichever window asks next and its messages land in the same record.
        f.app = new TessoryV2(f.window, &prompter, [this] { return now; });
        f.app->canvas_frame->setFixedSize(app->canvas_frame->size());
        f.app->_draw_canvas();
    }

    void check_undo_redo() {
        // Does nothing when the checkpoint falls in calendar mode; the references in that history
        // are still covered by check_step.
        if (app->_mode != "poster") return;
        const std::string end = live(*app);
        // Counted before the loop, because the stack shrinks with each undo and the same number is
        // needed again for redoing.
        const size_t steps = app->_undo_stack.size();
        for (size_t k = 0; k < steps; ++k) app->_undo_btn->click();
        ASSERT_TRUE(app->_undo_stack.empty()) << where();
        // Each side is named through its own photo list. Photos loaded since the start stay in the
        // current list, so the raw indices of the two pages need not agree.
        ASSERT_EQ(live(*app), named(start.size, start.page, start_paths)) << where() << ": undoing everything";
        for (size_t k = 0; k < steps; ++k) app->_redo_btn->click();
        ASSERT_EQ(live(*app), end) << where() << ": redoing everything";
    }

    void check_saved_page(bool pixels) {
        // Runs after the undo check, so switching mode and filling cells here cannot disturb it.
        if (pixels && app->_mode == "calendar") app->_mode_poster_btn->click();
        if (pixels && app->_mode == "poster" && !app->images.empty()) {
            // A poster is made only with every cell filled.
            for (int i = 0; i < static_cast<int>(app->_current_cells().size()); ++i)
                for (int k = 0; k < 25 && !app->cell_assignments[i]; ++k) {
                    // Points across the cell, past any zone or text over its centre.
                    int pw, ph;
                    app->_page_size(pw, ph);
                    const CellRect c = app->_current_cells()[i];
                    // k walks a grid of 5 by 5 points at 0.1, 0.3, 0.5, 0.7 and 0.9 of the cell: k
                    // = 7 is column 2 and row 1, so 0.5 across and 0.3 down. The division turns
                    // page units into the page fractions that at() takes. After 25 failed points
                    // the cell stays empty.
                    const QPoint p = at((c.x() + c.w() * (0.1 + 0.2 * (k % 5))) / pw, (c.y() + c.h() * (0.1 + 0.2 * (k / 5))) / ph);
                    app->_start_drag(pick(static_cast<int>(app->images.size())), global(p));
                    app->_on_drag_release(global(p));
                }
        }
        // The step number keeps the files apart and lets checkpoint() find this one again when it
        // reloads the page.
        const QString file = tmp->path() + QString("/step%1.tsr").arg(step);
        prompter.save_file_answers.push_back(file);
        app->_save_project();
        ASSERT_TRUE(prompter.of("error").empty()) << where() << ": " << prompter.of("error")[0].text.toStdString();
        ASSERT_TRUE(QFileInfo::exists(file)) << where();
        // An empty text list reads back as one blank layer, which shows nothing.
        const std::string want = live(*app);

        Fresh f;
        open_fresh(f);
        prompter.open_file_answers.push_back(file);
        f.app->_load_project();
        ASSERT_TRUE(prompter.of("warning").empty()) << where();
        ASSERT_EQ(live(*f.app), want) << where() << ": project loaded into a fresh window";
        // The page descriptions hold bare file names; this compares full paths and their order,
        // including photos that no cell uses.
        ASSERT_EQ(paths_of(*f.app), paths_of(*app)) << where();
        if (pixels && app->_mode == "poster") {
            app->_draw_canvas();
            f.app->_draw_canvas();
            const RgbImage a = _compose_poster_image(app->_page_description());
            const RgbImage b = _compose_poster_image(f.app->_page_description());
            ASSERT_EQ(a.width, b.width) << where();
            ASSERT_EQ(a.height, b.height) << where();
            ASSERT_TRUE(a.pixels == b.pixels) << where() << ": poster pixels differ after the load";
            // Looks at grid cells alone, since an empty zone does not matter here. If a cell could
            // not be filled, the command-line run is left out and a line is printed, so that the
            // gap can be seen in the test output.
            const bool filled = std::all_of(app->cell_assignments.begin(), app->cell_assignments.end(),
                                            [](const ImageRef& r) { return r.has_value(); });
            if (GetParam().cli && !filled) std::cout << where() << ": a zone covers an empty cell, no tessory-cli run\n";
            if (GetParam().cli && filled) {
                const QString out = tmp->path() + "/cli.png";
                QProcess p;
                p.start(cli_path(), {"render", file, out});
                // Also false when the program could not be started. The limit is two minutes.
                ASSERT_TRUE(p.waitForFinished(120000)) << where();
                ASSERT_EQ(p.exitCode(), 0) << where() << " " << p.readAllStandardError().toStdString();
                const RgbImage c = decode_rgb(out.toStdString());
                ASSERT_EQ(c.width, a.width) << where();
                // Exact equality is fair here, because the picture passes through a PNG file and
                // PNG keeps pixels unchanged.
                ASSERT_TRUE(c.pixels == a.pixels) << where() << ": tessory-cli renders the saved project differently";
            }
        }
    }

    void check_autosave() {
        app->_write_autosave_now();
        const nlohmann::ordered_json doc = app->_project_to_dict();
        // A project without meaningful content is not required to be offered back, so there is
        // nothing more to compare.
        if (!_project_is_meaningful(doc)) return;
        // Needs the namespace, because inside this class the plain name finds the method itself.
        const AutosaveRecovery rec = tessory::check_autosave(AUTOSAVE_PATH);
        ASSERT_EQ(rec.action, RecoveryAction::Ask) << where() << ": autosave not offered back";
        Fresh f;
        open_fresh(f);
        // The recovered document is applied directly, without the question the user would see, so
        // this tests the data and not the dialog.
        ASSERT_NO_THROW(f.app->_apply_project_dict(rec.document)) << where();
        ASSERT_EQ(live(*f.app), live(*app)) << where() << ": autosave applied into a fresh window";
    }

    // The order matters: the history is checked while the page is still as the steps left it, then
    // the saved page, which may switch mode and fill cells, then the autosave of that result. The
    // closing check covers whatever the checkpoint itself changed.
    void checkpoint(bool last) {
        step_name = "checkpoint";
        app->_set_photo_zone_mode(false);
        ASSERT_NO_FATAL_FAILURE(check_undo_redo());
        ASSERT_NO_FATAL_FAILURE(check_saved_page(last && GetParam().pixels));
        ASSERT_NO_FATAL_FAILURE(check_autosave());
        ASSERT_NO_FATAL_FAILURE(check_step());
        // Keep the history inside its limit so that its first state stays known.
        if (app->_undo_stack.size() > 30) {
            // Reloads the file that check_saved_page has just written for this step. The load
            // replaces the page and the photo list, so the recorded first state has to be taken
            // anew right after it.
            prompter.open_file_answers.push_back(tmp->path() + QString("/step%1.tsr").arg(step));
            app->_load_project();
            reset_history_start();
        }
    }
};

TEST_P(LongSessionTest, EveryStepKeepsTheRecordAndEveryCheckpointRoundTrips) {
    // Must come before the first new_photo(), which already draws random sizes.
    rng.seed(GetParam().seed);
    start_editor({420, 360});
    load_photos({new_photo(), new_photo(), new_photo()});
    ASSERT_EQ(app->images.size(), 3u);
    // Taken after the loading, so that undoing everything leads back to a page with the three
    // photos and not to an empty one.
    reset_history_start();
    for (step = 1; step <= kSteps; ++step) {
        step_name = random_step();
        // random_step returns a string and so cannot use fatal assertions itself. A failure inside
        // remove_photo leaves just that method, and this check is what ends the test.
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(check_step());
        // Changes that record no step (loads, removals, typing) move the state the
        // history returns to while the history is empty.
        if (app->_undo_stack.empty()) reset_history_start();
        ASSERT_TRUE(prompter.of("error").empty()) << where() << ": " << prompter.of("error")[0].text.toStdString();
        if (step % kCheckpointEvery == 0) {
            ASSERT_NO_FATAL_FAILURE(checkpoint(step == kSteps));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, LongSessionTest,
                         ::testing::Values(Seed{1, true, false}, Seed{7, false, false}, Seed{42, true, true},
                                           Seed{1234, false, false}, Seed{20261221, false, false},
                                           Seed{99991, false, false}, Seed{136, false, false}),
                         [](const ::testing::TestParamInfo<Seed>& i) { return "seed" + std::to_string(i.param.seed); });

}  // namespace
}  // namespace tessory::test
