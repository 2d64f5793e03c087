/*
 * Builds the toolbar row and the column of canvas buttons, fits them to the width at hand and
 * displays the values the application hands in. User actions leave as signals, and the show and
 * set methods bring the resulting state back, blocking widget signals where a shown value could
 * pass for an edit. Changes of content made here go through relayout_row(), while an event filter
 * calls apply_flow() when the row asks for another size or the host changes width. The canvas
 * buttons either float over the canvas or sit at the end of the row, and docked_ decides which
 * code places them. build() has to come first, since several show methods use their widgets
 * untested.
 */
#include "app/ribbon.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "model/layouts.h"
#include "output/fonts.h"
#include "ui/flow_layout.h"
#include "ui/job_ui.h"
#include "ui/style.h"
#include "ui/text_size_box.h"
#include "ui/text_widgets.h"
#include "ui/wheel_guard.h"

namespace tessory {

namespace {

QLabel* ribbon_label(QWidget* parent, const QString& text, int pt) {
    auto* l = new QLabel(text, parent);
    l->setFont(arial(pt));
    l->setStyleSheet("QLabel { color: #cccccc; background: transparent; }");
    return l;
}

// A read-only drop-down list n characters wide in its own font.
QComboBox* drop_down(QWidget* parent, int chars, int pt) {
    auto* cb = new QComboBox(parent);
    cb->setFont(arial(pt));
    cb->setEditable(false);
    // Focus comes by Tab or click but not by the wheel. Otherwise turning the wheel over the list
    // would give it the focus, and wheel_only_with_focus() would no longer hold it back.
    cb->setFocusPolicy(Qt::StrongFocus);
    QStyleOptionComboBox opt;
    opt.initFrom(cb);
    // Measured in the font set above, so the font has to come first. At an average of 7 px, 14
    // characters make 98 px of content; the style then adds its frame and arrow.
    const QSize content(chars * cb->fontMetrics().averageCharWidth(), cb->fontMetrics().height());
    cb->setFixedWidth(cb->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, content, cb).width());
    return cb;
}

// The style of a swatch-like button: its colour as background, a thin solid border.
QString swatch_style(const QString& color, int pad_x) {
    // Text and background share one colour, so the text is invisible and just gives the button its
    // width.
    return QString("QPushButton { background: %1; color: %1; border: 1px solid #000000; padding: 0px %2px; }"
                   "QPushButton:focus { border-color: #4da3ff; }")
        .arg(color)
        .arg(pad_x);
}

// Names the disabled state as well, so the button goes on showing its colour while it cannot be
// used.
QString color_button_style(const QString& color) {
    return QString("QPushButton, QPushButton:disabled { background: %1; color: %1; border: 1px solid #000000;"
                   " padding: 0px 4px; }"
                   "QPushButton:focus { border-color: #4da3ff; }")
        .arg(color);
}

// The current mode is blue with white text, the other one grey. The disabled rule repeats the same
// colours, so a switched-off button still tells which mode is on. build_mode_row() starts the two
// buttons in matching colours.
QString mode_button_style(bool current) {
    const QString bg = current ? "#0C447C" : "#444444";
    const QString fg = current ? "#ffffff" : "#888888";
    return QString("QPushButton { background: %1; color: %2; border: none; padding: 3px 9px; }"
                   "QPushButton:disabled { background: %1; color: %2; }")
               .arg(bg, fg) +
           focus_rule(bg);
}

// A recent-colour holder: swatches side by side, 1 px apart.
QFrame* swatch_holder(QWidget* parent) {
    auto* holder = new QFrame(parent);
    holder->setStyleSheet(QString("QFrame { background: %1; }").arg(BAR_BG));
    auto* l = new QHBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    return holder;
}

// The width slider's value label follows the handle, as the toolkit's scale shows it.
void place_value_label(QSlider* slider, QLabel* label) {
    // QSlider keeps its own initStyleOption() protected, so the option is filled in by hand. The
    // style works out the handle's place from these values; a wrong range or position here would
    // put the label beside the handle.
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->value();
    opt.sliderValue = slider->value();
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    label->setText(QString::number(slider->value()));
    // The new text may be wider, as from 9 to 10, so the label is resized before its width is used
    // below.
    label->adjustSize();
    const int parent_w = label->parentWidget()->width();
    // The handle's rectangle is relative to the slider, hence slider->x(). In a box 90 px wide, a
    // 16 px label over a handle centred at 7 would start at -1 and is held at 0; at 83 it would
    // start at 75, which is within the limit of 74 plus one and so becomes 74. The inner max keeps
    // the upper bound from falling below 0, which std::clamp does not allow.
    const int x = std::clamp(slider->x() + handle.center().x() - label->width() / 2, 0,
                             std::max(0, parent_w - label->width()));
    label->move(x, 0);
}

// Reports the slider drag's press before the slider reacts to it.
class SliderPressFilter : public QObject {
public:
    // The parent owns the filter. An empty on_press is allowed: the filter then still holds back
    // the wheel and the other buttons, but reports nothing.
    SliderPressFilter(QObject* parent, std::function<void()> on_press)
        : QObject(parent), on_press_(std::move(on_press)) {}

protected:
    // Returning true swallows the event; false from the base class lets the slider have it. As the
    // filter runs first, on_press_ is called while the slider still has its old value, which is
    // what an undo step needs.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only left presses record an undo step, so the wheel and the other buttons
        // (the middle one jumps the handle) must not move the width.
        if (event->type() == QEvent::Wheel) return true;
        // A key that moves the handle is an edit of its own, one undo step each press.
        if (event->type() == QEvent::KeyPress && on_press_) {
            auto* slider = static_cast<QSlider*>(watched);
            const int key = static_cast<QKeyEvent*>(event)->key();
            // A key that cannot move the handle must not leave an empty undo step. At the minimum,
            // Left or Home reports nothing, while Right does.
            const int v = slider->value();
            const bool down = key == Qt::Key_Left || key == Qt::Key_Down || key == Qt::Key_PageDown || key == Qt::Key_Home;
            const bool up = key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_PageUp || key == Qt::Key_End;
            if ((down && v > slider->minimum()) || (up && v < slider->maximum())) on_press_();
        }
        // The second press of a double click arrives as a double-click event, and the
        // slider moves on it as on any press.
        const bool press =
            event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        if (press || event->type() == QEvent::MouseButtonRelease) {
            // Releases of the other buttons are swallowed like their presses, so the slider never
            // gets one half of such a click.
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return true;
            if (press && on_press_) on_press_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> on_press_;
};

// Places the ribbon row again whenever its contents ask for another size or its host
// changes width.
class RowSizeFilter : public QObject {
public:
    // The callback must cope with being called often and with nothing to do; apply_flow() does so
    // by comparing sizes before it sets them.
    RowSizeFilter(QObject* parent, std::function<void()> relayout)
        : QObject(parent), relayout_(std::move(relayout)) {}

protected:
    // The queued call is tied to this filter, so it is dropped if the filter is destroyed first.
    // Only the width is compared on a resize, because the callback itself sets the host's height
    // and would otherwise set itself off again. The filter passes every event on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // After the layout has handled the request: only then are its hints current.
        if (event->type() == QEvent::LayoutRequest && relayout_)
            QMetaObject::invokeMethod(this, relayout_, Qt::QueuedConnection);
        // The host's width decides the lines.
        if (event->type() == QEvent::Resize && relayout_ &&
            static_cast<QResizeEvent*>(event)->oldSize().width() != static_cast<QResizeEvent*>(event)->size().width())
            relayout_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> relayout_;
};

// One control of the row, vertically centred in its line, and the gap after it; glued to
// the next control, the two wrap to a new line together.
void add(FlowLayout* row, QWidget* w, int gap, bool glue = false, int space_before = 0) {
    row->add(w, gap, glue, space_before);
}

}  // namespace

Ribbon::Ribbon(QObject* parent) : QObject(parent) {}

// ---- Building ------------------------------------------------------------------------------

void Ribbon::build(QFrame* host) {
    // Creates the row inside host. Needed before the canvas buttons can be docked, since docking
    // adds them to the flow layout made here.
    host_ = host;
    w_.row = new QWidget(host);
    w_.row->setObjectName("ribbon_row");
    w_.row->setStyleSheet(QString("#ribbon_row { background: %1; }").arg(BAR_BG));
    auto* row = new FlowLayout(w_.row);
    flow_ = row;

    // The groups enter the layout in this order, from the mode switch to undo and redo.
    build_mode_row(row);
    build_page_row(row);
    build_divider_row(row);
    build_text_row(row);
    build_history_row(row);

    relayout_row();
    // Calls apply_flow() and not relayout_row(): the latter invalidates the layout, which asks for
    // a new layout pass and would bring the filter back again and again.
    auto* filter = new RowSizeFilter(this, [this] { apply_flow(); });
    w_.row->installEventFilter(filter);
    host_->installEventFilter(filter);
}

void Ribbon::build_mode_row(FlowLayout* row) {
    // Both mode buttons sit in one frame, which the flow layout treats as a single item, so they
    // cannot be parted by a line break.
    auto* mode = new QFrame(w_.row);
    mode->setObjectName("mode_switch");
    mode->setStyleSheet("#mode_switch { background: #333333; border: 1px solid #000000; }");
    auto* mode_l = new QHBoxLayout(mode);
    mode_l->setContentsMargins(1, 1, 1, 1);
    mode_l->setSpacing(0);
    w_.mode_poster_btn = flat_button(mode, "Poster", arial(9, true), "#0C447C", "white", 9, 3);
    w_.mode_cal_btn = flat_button(mode, "Calendar", arial(9, true), "#444444", "#888888", 9, 3);
    mode_l->addWidget(w_.mode_poster_btn);
    mode_l->addWidget(w_.mode_cal_btn);
    add(row, mode, 14);

    // A click just reports the wish. The buttons change their look in show_mode(), so they stay as
    // they are if the application keeps the old mode.
    connect(w_.mode_poster_btn, &QPushButton::clicked, this, [this] { emit modeChosen("poster"); });
    connect(w_.mode_cal_btn, &QPushButton::clicked, this, [this] { emit modeChosen("calendar"); });
}

void Ribbon::build_page_row(FlowLayout* row) {
    QLabel* size_label = ribbon_label(w_.row, "Size:", 10);
    // Glued, so that the label does not stay behind at the end of a line while its list wraps to
    // the next.
    add(row, size_label, 4, true);
    w_.size_cb = drop_down(w_.row, 14, 10);
    size_label->setBuddy(w_.size_cb);
    w_.size_cb->setAccessibleName("Paper size");
    for (const PosterSize& s : POSTER_SIZES()) w_.size_cb->addItem(qs(s.label));
    // Must stay the last item: show_size() inserts new sizes just above the end of the list.
    w_.size_cb->addItem(CUSTOM_SIZE_ITEM);
    add(row, w_.size_cb, 14);

    QLabel* layout_label = ribbon_label(w_.row, "Layout:", 10);
    add(row, layout_label, 4, true);
    w_.layout_cb = drop_down(w_.row, 16, 10);
    layout_label->setBuddy(w_.layout_cb);
    w_.layout_cb->setAccessibleName("Layout");
    add(row, w_.layout_cb, 14);
    // A pointer passing over the lists must not change the paper or reset the layout.
    wheel_only_with_focus(w_.size_cb);
    wheel_only_with_focus(w_.layout_cb);

    // activated() comes from a choice by the user and not from setCurrentText() or
    // setCurrentIndex(). It also comes when the same item is chosen again.
    connect(w_.size_cb, &QComboBox::activated, this, [this](int i) { emit sizeChosen(w_.size_cb->itemText(i)); });
    connect(w_.layout_cb, &QComboBox::activated, this,
            [this](int i) { emit layoutChosen(w_.layout_cb->itemText(i)); });
}

void Ribbon::build_divider_row(FlowLayout* row) {
    add(row, ribbon_label(w_.row, "Divider:", 10), 4, true);
    w_.divider_btn = new QPushButton("   ", w_.row);
    w_.divider_btn->setFont(arial(10));
    w_.divider_btn->setCursor(Qt::PointingHandCursor);
    keyboard_button(w_.divider_btn);
    w_.divider_btn->setAccessibleName("Divider and background colour");
    add(row, w_.divider_btn, 4, true);
    // Empty at first; show_recent_colors() fills it with swatches.
    w_.divider_recent_frame = swatch_holder(w_.row);
    add(row, w_.divider_recent_frame, 6);

    // Has no layout of its own: the label's place follows the handle and is set by
    // place_value_label(), and the slider's is set once below. For the row the box is one item.
    w_.divider_width_box = new QWidget(w_.row);
    w_.divider_width_box->setObjectName("divider_width_box");
    w_.divider_width_box->setStyleSheet(QString("#divider_width_box { background: %1; }").arg(BAR_BG));
    w_.divider_width_value_lbl = new QLabel(w_.divider_width_box);
    w_.divider_width_value_lbl->setFont(arial(7));
    w_.divider_width_value_lbl->setStyleSheet("QLabel { color: #cccccc; background: transparent; }");
    w_.divider_width_scale = new QSlider(Qt::Horizontal, w_.divider_width_box);
    w_.divider_width_scale->setRange(0, MAX_DIVIDER_PX);
    w_.divider_width_scale->setSingleStep(1);
    w_.divider_width_scale->setPageStep(1);
    w_.divider_width_scale->setFocusPolicy(Qt::StrongFocus);
    w_.divider_width_scale->setAccessibleName("Divider width");
    w_.divider_width_scale->setStyleSheet(
        "QSlider { background: transparent; }"
        "QSlider::groove:horizontal { background: #444444; height: 8px; border: none; }"
        "QSlider::handle:horizontal { background: #cccccc; width: 14px; margin: -3px 0; border: none; }");
    {
        // The label's line lies above the slider. With a text height of 11 and a slider height of
        // 16, the box is 90 by 27 and the slider starts at y 11. The box and the slider share the
        // width of 90, so the handle can reach both ends.
        const int label_h = QFontMetrics(arial(7)).height();
        const int slider_h = std::max(16, w_.divider_width_scale->sizeHint().height());
        w_.divider_width_box->setFixedSize(90, label_h + slider_h);
        w_.divider_width_scale->setGeometry(0, label_h, 90, slider_h);
    }
    add(row, w_.divider_width_box, 14);

    connect(w_.divider_btn, &QPushButton::clicked, this, [this] { emit pickDividerColor(); });
    // The filter sees the event before the slider does, so dividerWidthPressed comes ahead of the
    // dividerWidthChanged it leads to. A listener can store the old width in between.
    w_.divider_width_scale->installEventFilter(new SliderPressFilter(this, [this] { emit dividerWidthPressed(); }));
    // Reached by user changes; show_divider_width() blocks this signal and places the label
    // itself.
    connect(w_.divider_width_scale, &QSlider::valueChanged, this, [this](int v) {
        place_value_label(w_.divider_width_scale, w_.divider_width_value_lbl);
        emit dividerWidthChanged(QString::number(v));
    });
}

void Ribbon::build_text_row(FlowLayout* row) {
    w_.add_text_btn = flat_button(w_.row, "Add Text", arial(9, true), "#555555", "white", 6, 2);
    add(row, w_.add_text_btn, 8);
    w_.text_entry = new QLineEdit(w_.row);
    w_.text_entry->setFont(arial(10));
    w_.text_entry->setFixedWidth(chars_to_px(w_.text_entry, 14) + 8);
    // The entry, font, size and colour controls start disabled, and show_text_look() switches them
    // together.
    w_.text_entry->setEnabled(false);
    w_.text_entry->setAccessibleName("Text of the selected text box");
    add(row, w_.text_entry, 8);
    w_.font_cb = drop_down(w_.row, 14, 10);
    for (const std::string& f : FONT_FAMILIES) w_.font_cb->addItem(qs(f));
    w_.font_cb->setAccessibleName("Font");
    wheel_only_with_focus(w_.font_cb);
    w_.font_cb->setEnabled(false);
    add(row, w_.font_cb, 6);
    add(row, ribbon_label(w_.row, "Size", 8), 2, true);
    w_.size_sb = new TextSizeBox(w_.row);
    w_.size_sb->setFont(arial(10));
    w_.size_sb->set_width_chars(5);
    w_.size_sb->setAccessibleName("Text size");
    w_.size_sb->setEnabled(false);
    add(row, w_.size_sb, 6);
    w_.color_btn = new QPushButton("  A  ", w_.row);
    w_.color_btn->setFont(arial(11, true));
    w_.color_btn->setCursor(Qt::PointingHandCursor);
    keyboard_button(w_.color_btn);
    w_.color_btn->setAccessibleName("Text colour");
    w_.color_btn->setStyleSheet(color_button_style("#ffffff"));
    w_.color_btn->setEnabled(false);
    add(row, w_.color_btn, 4, true);
    w_.text_recent_frame = swatch_holder(w_.row);
    add(row, w_.text_recent_frame, 10);

    connect(w_.add_text_btn, &QPushButton::clicked, this, [this] { emit addText(); });
    // textEdited() comes from typing and not from setText(), so show_text_look() can fill the
    // entry without its text coming back as an edit.
    connect(w_.text_entry, &QLineEdit::textEdited, this, [this](const QString& text) { emit textEdited(text); });
    connect(w_.font_cb, &QComboBox::activated, this, [this](int i) { emit fontChosen(w_.font_cb->itemText(i)); });
    // Carries no value: the listener can fetch the entered text from typed_text_size().
    w_.size_sb->on_commit = [this] { emit textSizeChanged(); };
    connect(w_.color_btn, &QPushButton::clicked, this, [this] { emit pickTextColor(); });
}

void Ribbon::build_history_row(FlowLayout* row) {
    w_.undo_btn = flat_button(w_.row, "\u21b6", arial(12), "#444444", "#cccccc", 8, 1, "#777777");
    w_.undo_btn->setEnabled(false);
    w_.undo_btn->setAccessibleName("Undo");
    w_.undo_btn->setToolTip("Undo");
    // Glued to redo, so the pair wraps as one, and set off from the text controls by 8 px.
    add(row, w_.undo_btn, 2, true, 8);
    w_.redo_btn = flat_button(w_.row, "\u21b7", arial(12), "#444444", "#cccccc", 8, 1, "#777777");
    w_.redo_btn->setEnabled(false);
    w_.redo_btn->setAccessibleName("Redo");
    w_.redo_btn->setToolTip("Redo");
    add(row, w_.redo_btn, 0);

    connect(w_.undo_btn, &QPushButton::clicked, this, [this] { emit undo(); });
    connect(w_.redo_btn, &QPushButton::clicked, this, [this] { emit redo(); });
}

// The column starts as a child of the canvas host, outside the row. set_canvas_buttons_docked()
// can move it into the row and back.
void Ribbon::build_canvas_buttons(QFrame* canvas_host) {
    canvas_host_ = canvas_host;
    w_.canvas_buttons = new QFrame(canvas_host);
    w_.canvas_buttons->setObjectName("canvas_buttons");
    w_.canvas_buttons->setStyleSheet(QString("#canvas_buttons { background: %1; }").arg(CANVAS_BG));
    auto* col = new QVBoxLayout(w_.canvas_buttons);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    w_.photo_zone_btn = flat_button(w_.canvas_buttons, "Add Photo Zone", arial(9), "#444444", "#cccccc", 7, 3);
    w_.mockup_btn = flat_button(w_.canvas_buttons, "Preview Mockup", arial(10), "#444444", "white", 12, 7);
    w_.generate_btn =
        flat_button(w_.canvas_buttons, "Generate Poster", arial(11, true), "#2ECC71", "white", 18, 7);
    // The two gaps of 8 px are counted as 16 in floating_buttons_size(); change both places
    // together.
    col->addWidget(w_.photo_zone_btn);
    col->addSpacing(8);
    col->addWidget(w_.mockup_btn);
    col->addSpacing(8);
    col->addWidget(w_.generate_btn);
    connect(w_.photo_zone_btn, &QPushButton::clicked, this, [this] { emit togglePhotoZone(); });
    connect(w_.mockup_btn, &QPushButton::clicked, this, [this] { emit previewMockup(); });
    connect(w_.generate_btn, &QPushButton::clicked, this, [this] { emit generate(); });
}

// ---- Placing -------------------------------------------------------------------------------

namespace {
constexpr int kRowLeft = 10;     // the row's distance from the host's left edge
constexpr int kBarHeight = 54;   // the host's height while the row is one line
constexpr int kBarPadding = 8;   // above and below a wrapped row
}  // namespace

// Lays the row out anew after a change of its contents made by this class, such as new swatches or
// docking. Does nothing before build().
void Ribbon::relayout_row() {
    if (!w_.row) return;
    // Swatches come and go inside the holders: drop the cached size hints on the way up
    // before measuring the row, or its fixed size would squeeze the gaps.
    for (QFrame* holder : {w_.divider_recent_frame, w_.text_recent_frame})
        if (holder) {
            holder->layout()->invalidate();
            holder->updateGeometry();
        }
    w_.row->layout()->invalidate();
    apply_flow();
    // Activated again, the layout reports later changes of its items to the filter.
    w_.row->layout()->activate();
    // Also gives the label its first text, as no value change has arrived when build() calls this.
    if (w_.divider_width_scale) place_value_label(w_.divider_width_scale, w_.divider_width_value_lbl);
}

// Tells the bar height for a given host width with the canvas buttons floating, without moving a
// widget. It follows the same rule as apply_flow(), so the two must change together. For a width
// of 1000 there are 980 px to use: a natural width of 900 gives 54, while a wrapped row 70 px high
// gives 86.
int Ribbon::floating_bar_height(int host_width) const {
    if (!flow_) return kBarHeight;
    const int avail = std::max(1, host_width - 2 * kRowLeft);
    const QSize natural = flow_->natural_size(w_.canvas_buttons);
    if (natural.width() <= avail) return kBarHeight;
    return std::max(kBarHeight, flow_->height_for(avail, w_.canvas_buttons) + 2 * kBarPadding);
}

void Ribbon::apply_flow() {
    if (!w_.row || !host_ || !flow_) return;
    // Leaves the same margin on both sides. The lower bound of 1 covers a host narrower than 20
    // px, such as one not laid out yet.
    const int avail = std::max(1, host_->width() - 2 * kRowLeft);
    const QSize natural = w_.row->layout()->totalSizeHint();
    const bool one_line = natural.width() <= avail;
    // On one line the row takes its natural size; otherwise it takes the full width and the height
    // its lines need at that width.
    const QSize target = one_line ? natural : QSize(avail, flow_->heightForWidth(avail));
    // Set only on a difference. The filter reacts to layout requests, and setting the same size
    // each time could keep the two calling each other.
    if (w_.row->size() != target) w_.row->setFixedSize(target);
    const int bar_h = one_line ? kBarHeight : std::max(kBarHeight, target.height() + 2 * kBarPadding);
    // setFixedHeight() sets both limits, so both are compared. The change leaves the host's width
    // alone, and the filter ignores it.
    if (host_->minimumHeight() != bar_h || host_->maximumHeight() != bar_h) host_->setFixedHeight(bar_h);
    w_.row->move(kRowLeft, std::max(0, (bar_h - target.height()) / 2));
}

QSize Ribbon::floating_buttons_size() const {
    if (!w_.canvas_buttons) return {};
    // Stacked: as wide as the widest button, the three heights with 8 px between.
    int w = 0, h = 0;
    // Uses size hints and not the present sizes, so the answer holds while the buttons are docked
    // side by side as well.
    for (QPushButton* b : {w_.photo_zone_btn, w_.mockup_btn, w_.generate_btn}) {
        w = std::max(w, b->sizeHint().width());
        h += b->sizeHint().height();
    }
    return {w, h + 16};
}

void Ribbon::arrange_canvas_buttons(bool docked) {
    // build_canvas_buttons() made this a QVBoxLayout, which is a QBoxLayout and can change
    // direction in place. The cast is unchecked, so another kind of layout there would break it.
    auto* col = static_cast<QBoxLayout*>(w_.canvas_buttons->layout());
    col->setDirection(docked ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    w_.canvas_buttons->setStyleSheet(
        QString("#canvas_buttons { background: %1; }").arg(docked ? BAR_BG : CANVAS_BG));
    // Side by side they differ in height: centred on one line, as the row's controls are.
    for (QPushButton* b : {w_.photo_zone_btn, w_.mockup_btn, w_.generate_btn})
        col->setAlignment(b, docked ? Qt::AlignVCenter : Qt::Alignment());
}

void Ribbon::set_canvas_buttons_docked(bool docked) {
    // A repeated call with the same state ends here. Adding the column to the row a second time
    // would be wrong, as would removing it when it is not there.
    if (!w_.canvas_buttons || !flow_ || docked == docked_) return;
    docked_ = docked;
    // Changing the parent can take the keyboard focus from a button in the column, so the focused
    // button is noted here and gets the focus back at the end.
    const bool had_focus = w_.canvas_buttons->isAncestorOf(QApplication::focusWidget());
    QWidget* focused = had_focus ? QApplication::focusWidget() : nullptr;
    if (docked) {
        arrange_canvas_buttons(true);
        // At the row's end, after undo and redo, 14 px from them.
        flow_->add(w_.canvas_buttons, 0, false, 14);
    } else {
        // Taken out of the row's layout before it changes parent, so the layout does not keep an
        // item that now lives elsewhere.
        flow_->remove(w_.canvas_buttons);
        w_.canvas_buttons->setParent(canvas_host_);
        arrange_canvas_buttons(false);
    }
    // setParent() hides a widget, so it has to be shown again.
    w_.canvas_buttons->show();
    // The row gained or lost an item and is measured again in both cases. The placing after it
    // does its work for a floating column and returns at once for a docked one.
    relayout_row();
    place_canvas_buttons();
    if (focused) focused->setFocus();
}

void Ribbon::place_canvas_buttons() {
    // While docked, the flow layout places the column, and moving it here would pull it out of its
    // line.
    if (!w_.canvas_buttons || !canvas_host_ || docked_) return;
    // Busy texts change the buttons' widths; the column follows them.
    w_.canvas_buttons->adjustSize();
    // Keeps 14 px from the right edge and 12 px from the top: on a canvas host 800 px wide, a
    // column of 150 px goes to x 636. The row's filter does not watch the canvas host, so a change
    // of its width needs a call from outside.
    w_.canvas_buttons->move(canvas_host_->width() - 14 - w_.canvas_buttons->width(), 12);
    w_.canvas_buttons->raise();
}

// ---- Showing -------------------------------------------------------------------------------

void Ribbon::show_mode(bool calendar) {
    if (w_.mode_poster_btn) w_.mode_poster_btn->setStyleSheet(mode_button_style(!calendar));
    if (w_.mode_cal_btn) w_.mode_cal_btn->setStyleSheet(mode_button_style(calendar));
    // Remembered for set_generate_busy(), and set before the test below because a busy button
    // skips the new label.
    calendar_ = calendar;
    // A disabled button is showing its busy text, which stays. When the job ends,
    // set_generate_busy() passes the label for the mode then in force.
    if (w_.generate_btn && w_.generate_btn->isEnabled()) {
        w_.generate_btn->setText(calendar ? "Generate Calendar" : "Generate Poster");
        place_canvas_buttons();  // the longer label widens the column
    }
}

void Ribbon::show_size(const QString& label) {
    const QSignalBlocker block(w_.size_cb);
    // A custom size joins the list, just above the entry that makes one.
    if (w_.size_cb->findText(label) < 0 && is_poster_size(label.toStdString()))
        w_.size_cb->insertItem(w_.size_cb->count() - 1, label);
    // Picks the matching item. In a list that is not editable, a label that was not found and not
    // added leaves the former choice standing. With the custom entry at index 4, a new size takes
    // index 4 and the entry moves to 5.
    w_.size_cb->setCurrentText(label);
}

void Ribbon::set_layouts(const std::vector<QString>& labels) {
    if (!w_.layout_cb) return;
    const QSignalBlocker block(w_.layout_cb);
    // After clearing, the first label added becomes the current one by itself. show_layout() has
    // to follow when another one is in use.
    w_.layout_cb->clear();
    for (const QString& label : labels) w_.layout_cb->addItem(label);
}

void Ribbon::show_layout(const QString& label) {
    const QSignalBlocker block(w_.layout_cb);
    // An unknown label gives index -1, which leaves the list with no choice, unlike show_size(),
    // which keeps the former one.
    w_.layout_cb->setCurrentIndex(w_.layout_cb->findText(label));
}

void Ribbon::show_divider_color(const QString& color, bool enabled) {
    if (!w_.divider_btn) return;
    w_.divider_btn->setStyleSheet(swatch_style(color, 4));
    w_.divider_btn->setEnabled(enabled);
}

void Ribbon::set_divider_color_enabled(bool enabled) {
    if (w_.divider_btn) w_.divider_btn->setEnabled(enabled);
}

void Ribbon::show_divider_width(int px) {
    const QSignalBlocker block(w_.divider_width_scale);
    // The slider limits the value to 0 up to MAX_DIVIDER_PX, and the label shows the slider's
    // value, so the two agree even for a px outside that range.
    w_.divider_width_scale->setValue(px);
    place_value_label(w_.divider_width_scale, w_.divider_width_value_lbl);
}

void Ribbon::show_recent_colors(const std::vector<QString>& colors) {
    // Pairs each holder with the signal its swatches send, so one loop builds both sets from the
    // same colours.
    const std::pair<QFrame*, void (Ribbon::*)(const QString&)> holders[] = {
        {w_.divider_recent_frame, &Ribbon::recentDividerColorChosen},
        {w_.text_recent_frame, &Ribbon::recentTextColorChosen}};
    for (const auto& entry : holders) {
        QFrame* holder = entry.first;
        const auto chosen = entry.second;
        if (!holder) continue;
        // The swatch being clicked may be among them: let it finish its click first.
        for (QPushButton* old : holder->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            old->hide();
            holder->layout()->removeWidget(old);
            // Deletion waits for the event loop, but the swatch has to leave the holder now: the
            // Tab order loop below looks through the holder's children and would otherwise find
            // the old ones too.
            old->setParent(nullptr);
            old->deleteLater();
        }
        for (const QString& color : colors) {
            auto* sw = new QPushButton(holder);
            sw->setFont(arial(10));
            sw->setCursor(Qt::PointingHandCursor);
            keyboard_button(sw);
            sw->setAccessibleName(QString("Apply recent colour %1").arg(color));
            sw->setStyleSheet(swatch_style(color, 0));
            sw->setProperty("color", color);
            const QFontMetrics fm(sw->font());
            sw->setFixedSize(fm.averageCharWidth() + 6, fm.height() + 4);
            holder->layout()->addWidget(sw);
            sw->show();  // counted by the holder's layout at once
            // The signal pointer and the colour are captured by value, since both loop variables
            // are gone when the click comes.
            connect(sw, &QPushButton::clicked, this, [this, chosen, color] { emit(this->*chosen)(color); });
        }
    }
    // New swatches would come last in the Tab order: put them after the button they serve.
    const std::pair<QWidget*, QFrame*> chains[] = {{w_.divider_btn, w_.divider_recent_frame},
                                                   {w_.color_btn, w_.text_recent_frame}};
    for (const auto& [before, holder] : chains) {
        if (!before || !holder) continue;
        QWidget* prev = before;
        // Children are found in the order they were added, so Tab goes from the button through the
        // swatches from left to right. Each one is chained to the one before it; with no colours
        // the button's own place stays unchanged.
        for (QPushButton* sw : holder->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            QWidget::setTabOrder(prev, sw);
            prev = sw;
        }
    }
    // The holders now have another width, which can push the row onto another line or bring it
    // back to one.
    relayout_row();
}

// Shows the selected text box's values in the text controls and enables or disables them together.
// Values are filled in even when look.enabled is false, so disabled controls show what look holds.
void Ribbon::show_text_look(const TextLook& look) {
    if (w_.text_entry) {
        w_.text_entry->clear();
        w_.text_entry->setText(look.text);
        w_.text_entry->setEnabled(look.enabled);
    }
    if (w_.font_cb) {
        show_font(look.font);
        w_.font_cb->setEnabled(look.enabled);
    }
    if (w_.size_sb) {
        show_text_size(look.size);
        w_.size_sb->setEnabled(look.enabled);
    }
    if (w_.color_btn) {
        show_text_color(look.color);
        w_.color_btn->setEnabled(look.enabled);
    }
}

void Ribbon::show_font(const QString& family) {
    // A family that is not in the list leaves the shown font as it was.
    const QSignalBlocker block(w_.font_cb);
    w_.font_cb->setCurrentText(family);
}

void Ribbon::show_text_size(int pt) { w_.size_sb->setText(QString::number(pt)); }

void Ribbon::show_text_color(const QString& color) {
    if (w_.color_btn) w_.color_btn->setStyleSheet(color_button_style(color));
}

// Returns the text as it stands in the box, which may be empty or not a number, so the caller has
// to check it. Before build() it is empty.
QString Ribbon::typed_text_size() const { return w_.size_sb ? w_.size_sb->text() : QString(); }

void Ribbon::set_generate_busy(bool busy) {
    // The label is chosen from calendar_ at the time of the call. If the mode changed while the
    // job ran, the button comes back with the label of the new mode.
    set_busy(w_.generate_btn, busy, calendar_ ? "Generate Calendar" : "Generate Poster",
             QString::fromUtf8("Generating\u2026"));
}

void Ribbon::set_mockup_busy(bool busy) {
    // The idle label is the same in both modes, so calendar_ plays no part here.
    set_busy(w_.mockup_btn, busy, "Preview Mockup", QString::fromUtf8("Rendering\u2026"));
}

}  // namespace tessory
