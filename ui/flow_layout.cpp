/*
 * Breaks a row of layout items into lines and places them, working from one list of entries that
 * pair an item with its spacing. lines_for decides which entries share a line; arrange walks those
 * lines and either moves the items or only adds up the height, so heightForWidth and setGeometry
 * agree on the breaks. Sizes are not cached: a query reads the items' size hints afresh.
 */
#include "ui/flow_layout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace tessory {

FlowLayout::FlowLayout(QWidget* parent, int line_spacing) : QLayout(parent), line_spacing_(line_spacing) {
    // Margins and the base class spacing play no part in the arithmetic below: arrange fills the
    // whole rect, and the entries carry their own gaps.
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

// The entries own their items; deleting a QWidgetItem leaves its widget alive.
FlowLayout::~FlowLayout() {
    for (Entry& e : entries_) delete e.item;
}

void FlowLayout::add(QWidget* w, int gap, bool glue_to_next, int space_before) {
    addChildWidget(w);
    entries_.push_back({new QWidgetItem(w), gap, glue_to_next, space_before});
    invalidate();
}

bool FlowLayout::remove(QWidget* w) {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].item->widget() == w) {
            delete entries_[i].item;
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            invalidate();
            return true;
        }
    return false;
}

void FlowLayout::addItem(QLayoutItem* item) { entries_.push_back({item, 0, false, 0}); }

int FlowLayout::count() const { return static_cast<int>(entries_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? entries_[static_cast<size_t>(index)].item : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    // The item now belongs to the caller, as the destructor no longer reaches it.
    QLayoutItem* item = entries_[static_cast<size_t>(index)].item;
    entries_.erase(entries_.begin() + index);
    return item;
}

QSize FlowLayout::sizeHint() const { return natural_size(nullptr); }

// Widths 40 and 30, gaps of 5 and a space_before of 3 on the second give 40 + 5 + 3 + 30 + 5 = 83.
// lines_for leaves out the trailing gap, so 78 already holds both on one line.
QSize FlowLayout::natural_size(const QWidget* skip) const {
    int w = 0, h = 0;
    bool first = true;
    for (const Entry& e : entries_) {
        if (left_out(e, skip)) continue;
        const QSize s = e.item->sizeHint();
        w += (first ? 0 : e.space_before) + s.width() + e.gap;
        h = std::max(h, s.height());
        first = false;
    }
    // The last widget's gap is kept: the row ends with the space its last control asks.
    return {w, h};
}

QSize FlowLayout::minimumSize() const {
    // The widest glued run: narrower than that, something would be cut off.
    int widest = 0, run = 0, h = 0;
    for (const Entry& e : entries_) {
        if (e.item->isEmpty()) continue;
        run += e.item->sizeHint().width() + (e.glue ? e.gap : 0);
        h = std::max(h, e.item->sizeHint().height());
        if (!e.glue) {
            widest = std::max(widest, run);
            run = 0;
        }
    }
    // A last entry with glue set leaves its run open, so run is compared once more.
    return {std::max(widest, run), h};
}

std::vector<std::vector<int>> FlowLayout::lines_for(int width, const QWidget* skip) const {
    // When nothing is shown the result stays one empty line, which arrange skips.
    std::vector<std::vector<int>> lines(1);
    int x = 0;
    for (size_t i = 0; i < entries_.size();) {
        // The run: this entry and every one glued after it.
        size_t end = i;
        while (end + 1 < entries_.size() && entries_[end].glue) ++end;
        int run_w = 0;
        std::vector<int> run;
        for (size_t k = i; k <= end; ++k) {
            const Entry& e = entries_[k];
            // A hidden entry drops out with its spacing, but its glue flag still ties its
            // neighbours together.
            if (left_out(e, skip)) continue;
            if (!run.empty()) run_w += entries_[static_cast<size_t>(run.back())].gap + e.space_before;
            run_w += e.item->sizeHint().width();
            run.push_back(static_cast<int>(k));
        }
        if (!run.empty()) {
            const Entry& head = entries_[static_cast<size_t>(run.front())];
            const int before = lines.back().empty() ? 0 : entries_[static_cast<size_t>(lines.back().back())].gap + head.space_before;
            // A run moves as a whole, and only off a line that holds something, so one wider than
            // the width is never split. At width 100, unglued widgets of 40, 30 and 40 with gaps
            // of 5 reach 40, then 75; the third would reach 120 and starts a new line, without the
            // spacing before it.
            if (!lines.back().empty() && x + before + run_w > width) {
                lines.emplace_back();
                x = 0;
            } else {
                x += before;
            }
            x += run_w;
            lines.back().insert(lines.back().end(), run.begin(), run.end());
        }
        i = end + 1;
    }
    if (lines.back().empty() && lines.size() > 1) lines.pop_back();
    return lines;
}

int FlowLayout::arrange(const QRect& rect, bool place, const QWidget* skip) const {
    const std::vector<std::vector<int>> lines = lines_for(rect.width(), skip);
    int y = rect.y();
    bool first_line = true;
    for (const std::vector<int>& line : lines) {
        if (line.empty()) continue;
        int line_h = 0;
        for (int i : line) line_h = std::max(line_h, entries_[static_cast<size_t>(i)].item->sizeHint().height());
        if (!first_line) y += line_spacing_;
        if (place) {
            int x = rect.x();
            for (size_t k = 0; k < line.size(); ++k) {
                const Entry& e = entries_[static_cast<size_t>(line[k])];
                if (k > 0) x += entries_[static_cast<size_t>(line[k - 1])].gap + e.space_before;
                const QSize s = e.item->sizeHint();
                // Centred in its line: a widget 20 high in a line of 30 sits 5 below the top.
                e.item->setGeometry(QRect(QPoint(x, y + (line_h - s.height()) / 2), s));
                x += s.width();
            }
        }
        y += line_h;
        first_line = false;
    }
    return y - rect.y();
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

int FlowLayout::height_for(int width, const QWidget* skip) const {
    return arrange(QRect(0, 0, width, 0), false, skip);
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

}  // namespace tessory
