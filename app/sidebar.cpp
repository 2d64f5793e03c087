/*
 * Stacks the sidebar's sections into one vertical layout on a host frame and keeps a pointer in w_
 * to each widget that has to be reached later. User actions travel outwards as signals, while the
 * application pushes its own state back in through the setters. These setters block the widget's
 * signals where a change would otherwise be reported as a user's choice. Sections are appended to
 * the same layout, so the order in which they are placed is their order on screen.
 */
#include "app/sidebar.h"

#include <memory>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "output/tray_view.h"
#include "ui/style.h"
#include "ui/text_widgets.h"
#include "upscale/upscale_panel.h"

namespace tessory {

namespace {

QLabel* label(QWidget* parent, const QString& text, const QFont& font, const QString& fg) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setStyleSheet(QString("QLabel { color: %1; background: transparent; }").arg(fg));
    return l;
}

// Adds w to the column with side margins and the space above and below it. The
// margins belong to a nested layout, so a hidden widget takes its space with it.
void place(QVBoxLayout* column, QWidget* w, int left, int right, int above, int below, bool stretch, int grow = 0) {
    // The row layout has no parent until addLayout() below hands it to the column, which then owns
    // it.
    auto* h = new QHBoxLayout;
    h->setContentsMargins(left, above, right, below);
    h->setSpacing(0);
    // With stretch the widget fills the width between the margins; without it, it keeps its
    // preferred width at the left edge.
    if (stretch)
        h->addWidget(w, 1);
    else
        h->addWidget(w, 0, Qt::AlignLeft);
    // grow is the row's share of spare height. The tray's row passes 1 and the others leave it at
    // 0, so extra height goes to the tray.
    column->addLayout(h, grow);
}

// The line has a height but no width of its own, so it has to be placed with stretch set, or it
// would shrink to nothing.
QFrame* divider_line(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFixedHeight(1);
    f->setStyleSheet("QFrame { background: #444444; border: none; }");
    return f;
}

}  // namespace

Sidebar::Sidebar(QObject* parent) : QObject(parent) {}

void Sidebar::build(QFrame* host, TrayView& tray, UpscalePanel& upscale, const Inputs& in) {
    host_ = host;
    w_.sidebar_layout = new QVBoxLayout(host);
    w_.sidebar_layout->setContentsMargins(0, 0, 0, 0);
    w_.sidebar_layout->setSpacing(0);

    // The layout above must exist first, as these steps append to it. Swapping two of the calls
    // that place something swaps the sections on screen.
    build_heading();
    build_tray(tray);
    build_count_buttons();
    build_upscale_tick();
    build_topaz_notice(in);
    build_upscale_frame(upscale, in.engines);
    build_file_rows();
    // Built before the rows, placed below them: the panel opens at the foot.
    place(w_.sidebar_layout, w_.upscale_detail_frame, 12, 12, 0, 8, true);
    w_.upscale_detail_frame->hide();
}

void Sidebar::build_heading() {
    auto* heading = label(host_, "Images", arial(11, true), "white");
    heading->setAlignment(Qt::AlignHCenter);
    place(w_.sidebar_layout, heading, 0, 0, 16, 6, true);
    w_.select_images_btn = flat_button(host_, "+ Select Images", arial(10), "#0C447C", "white", 8, 5);
    place(w_.sidebar_layout, w_.select_images_btn, 12, 12, 0, 0, true);
    // Connected signal to signal: the checked flag that clicked carries is dropped, as
    // selectImages takes no argument.
    connect(w_.select_images_btn, &QPushButton::clicked, this, &Sidebar::selectImages);
}

void Sidebar::build_tray(TrayView& tray) {
    // The tray takes whatever height the rest leaves.
    place(w_.sidebar_layout, tray.build(host_), 0, 0, 6, 0, true, 1);
}

void Sidebar::build_count_buttons() {
    place(w_.sidebar_layout, divider_line(host_), 8, 8, 4, 6, true);
    w_.count_preview_frame = new QFrame(host_);
    w_.count_preview_frame->setStyleSheet(QString("QFrame { background: %1; }").arg(SIDEBAR_BG));
    auto* cpl = new QVBoxLayout(w_.count_preview_frame);
    cpl->setContentsMargins(0, 0, 0, 0);
    cpl->setSpacing(0);
    place(cpl, label(w_.count_preview_frame, "Image count:", arial(9), "#888888"), 12, 12, 0, 0, false);
    auto* count_row = new QWidget(w_.count_preview_frame);
    auto* crl = new QHBoxLayout(count_row);
    crl->setContentsMargins(0, 0, 0, 0);
    crl->setSpacing(2);
    w_.count_group = new QButtonGroup(this);
    // Checking one button unchecks the previous one, and a click on the checked button cannot
    // uncheck it, so a chosen count never turns into no count.
    w_.count_group->setExclusive(true);
    // Position i must end up holding the button for i + 1, because set_count() works out the count
    // from the position.
    w_.count_btns.clear();
    for (int n = 1; n <= 4; ++n) {
        auto* b = new QPushButton(QString::number(n), count_row);
        b->setCheckable(true);
        b->setFont(arial(10, true));
        b->setCursor(Qt::PointingHandCursor);
        keyboard_button(b);
        // A bare digit says little when read aloud, so assistive tools get a full phrase, with the
        // singular for 1.
        b->setAccessibleName(n == 1 ? QString("1 photo on the page") : QString("%1 photos on the page").arg(n));
        // The last rule is needed because focus and checked weigh the same: without it a chosen
        // button with the focus would take the plain focus grey and look unchosen.
        b->setStyleSheet(QString("QPushButton { background: %1; color: white; border: none; padding: 2px 2px; }"
                                 "QPushButton:checked { background: #0C447C; }"
                                 "QPushButton:focus { background: #4a4a4a; }"
                                 "QPushButton:focus:checked { background: #1f63a8; }")
                             .arg(SIDEBAR_BG));
        // Two characters of text plus the button's small inner spacing.
        b->setFixedWidth(chars_to_px(b, 2) + 8);
        w_.count_group->addButton(b, n);
        crl->addWidget(b);
        w_.count_btns.push_back(b);
        // The count follows the button's state however it changes (a click, Space, an
        // assistive tool's toggle); a click on the count already chosen still counts.
        auto was_checked = std::make_shared<bool>(false);
        // The state is noted at the press, before the click can change it. With 2 chosen, a click
        // on 3 notes false, toggled reports 3 and clicked stays quiet. A second click on 3 notes
        // true, no toggle follows, and clicked reports 3. Either way the count is emitted once.
        connect(b, &QPushButton::pressed, this, [b, was_checked] { *was_checked = b->isChecked(); });
        // The button that loses its check also emits toggled, with false; passing that on would
        // report the old count as a choice.
        connect(b, &QPushButton::toggled, this, [this, n](bool on) {
            if (on) emit countChosen(n);
        });
        connect(b, &QPushButton::clicked, this, [this, n, was_checked] {
            if (*was_checked) emit countChosen(n);
            *was_checked = false;
        });
    }
    place(cpl, count_row, 12, 12, 3, 6, false);
    place(w_.sidebar_layout, w_.count_preview_frame, 0, 0, 0, 0, true);
}

void Sidebar::build_upscale_tick() {
    place(w_.sidebar_layout, divider_line(host_), 8, 8, 0, 4, true);
    w_.upscale_chk = new QCheckBox("AI Upscale", host_);
    w_.upscale_chk->setFont(arial(10));
    // Tab reaches the tick, but a mouse click leaves the keyboard focus where it was.
    w_.upscale_chk->setFocusPolicy(Qt::TabFocus);
    QPalette pal = w_.upscale_chk->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::Base, QColor("#555555"));
    pal.setColor(QPalette::Window, QColor(SIDEBAR_BG));
    w_.upscale_chk->setPalette(pal);
    // toggled also fires when code changes the tick, which is why set_upscale_checked() blocks
    // signals.
    connect(w_.upscale_chk, &QCheckBox::toggled, this, &Sidebar::upscaleToggled);
    place(w_.sidebar_layout, w_.upscale_chk, 12, 12, 4, 0, false);
}

void Sidebar::build_topaz_notice(const Inputs& in) {
    // The text and the button share one frame, so hiding that frame removes the whole notice and
    // its spacing.
    w_.topaz_info_row = new QFrame(host_);
    w_.topaz_info_row->setStyleSheet(QString("QFrame { background: %1; }").arg(SIDEBAR_BG));
    auto* til = new QVBoxLayout(w_.topaz_info_row);
    til->setContentsMargins(0, 0, 0, 0);
    til->setSpacing(0);
    w_.topaz_info_label = new WrapLabel(in.topaz_status, 150, Qt::AlignLeft, w_.topaz_info_row);
    w_.topaz_info_label->setFont(arial(8));
    w_.topaz_info_label->setStyleSheet("QLabel { color: #888888; background: transparent; }");
    til->addWidget(w_.topaz_info_label, 0, Qt::AlignLeft);
    w_.locate_topaz_btn =
        flat_button(w_.topaz_info_row, "\U0001F50D Locate Topaz\u2026", arial(8), SIDEBAR_BG, "#6aa9ff", 0, 0);
    til->addSpacing(2);
    til->addWidget(w_.locate_topaz_btn, 0, Qt::AlignLeft);
    connect(w_.locate_topaz_btn, &QPushButton::clicked, this, &Sidebar::locateTopaz);
    place(w_.sidebar_layout, w_.topaz_info_row, 14, 14, 0, 0, false);
    w_.topaz_info_row->setVisible(in.topaz_notice_visible);
}

// Only creates and fills the frame; build() puts it into the column after the file rows.
void Sidebar::build_upscale_frame(UpscalePanel& upscale, const std::vector<std::string>& engines) {
    w_.upscale_detail_frame = new QFrame(host_);
    w_.upscale_detail_frame->setObjectName("upscale_detail_frame");
    // The selector names this one frame, so the background rule does not spread to the widgets the
    // panel creates inside it.
    w_.upscale_detail_frame->setStyleSheet(QString("#upscale_detail_frame { background: %1; }").arg(SIDEBAR_BG));
    upscale.build(w_.upscale_detail_frame, engines);
}

void Sidebar::build_file_rows() {
    place(w_.sidebar_layout, divider_line(host_), 8, 8, 8, 6, true);
    // first and second are references to the members in w_, so each call stores its two buttons
    // there. The connects below need both calls to have run.
    auto button_row = [this](const QString& a, const QString& b, QPushButton*& first, QPushButton*& second) {
        auto* row = new QWidget(host_);
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(3);
        first = flat_button(row, a, arial(9), "#444444", "white", 6, 4);
        second = flat_button(row, b, arial(9), "#444444", "white", 6, 4);
        for (QPushButton* btn : {first, second}) {
            // Ignoring the preferred width, together with equal stretch, gives both buttons half
            // the row whatever their text, and lets the row shrink with the sidebar.
            btn->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            rl->addWidget(btn, 1);
        }
        place(w_.sidebar_layout, row, 8, 8, 0, 10, true);
    };
    button_row("\U0001F4BE Save project", "\U0001F4C2 Load project", w_.save_project_btn, w_.load_project_btn);
    button_row("\U0001F4D0 Save template", "\U0001F4D0 Load template", w_.save_template_btn, w_.load_template_btn);
    connect(w_.save_project_btn, &QPushButton::clicked, this, &Sidebar::saveProject);
    connect(w_.load_project_btn, &QPushButton::clicked, this, &Sidebar::loadProject);
    connect(w_.save_template_btn, &QPushButton::clicked, this, &Sidebar::saveTemplate);
    connect(w_.load_template_btn, &QPushButton::clicked, this, &Sidebar::loadTemplate);
}

void Sidebar::set_count(int n) {
    for (size_t i = 0; i < w_.count_btns.size(); ++i) {
        // Without the block, showing a count would emit countChosen, and the application would
        // treat it as a new choice and push an undo step.
        const QSignalBlocker block(w_.count_btns[i]);
        // Going from 2 to 4, unchecking 2 is refused because the exclusive group keeps its checked
        // button; checking 4 then makes the group uncheck 2. That late toggled(false) is not
        // blocked, but its handler ignores it. An n outside 1 to 4 leaves the previous button
        // checked.
        w_.count_btns[i]->setChecked(static_cast<int>(i) + 1 == n);
    }
}

// As no signal goes out, the upscale panel does not follow the tick; a caller that wants both must
// also call show_upscale_panel().
void Sidebar::set_upscale_checked(bool on) {
    if (!w_.upscale_chk) return;
    const QSignalBlocker block(w_.upscale_chk);
    w_.upscale_chk->setChecked(on);
}

void Sidebar::set_topaz_notice(const QString& text, bool visible) {
    // The text is replaced even when the notice is being hidden, so it is current the next time
    // the row is shown.
    if (w_.topaz_info_label) w_.topaz_info_label->setText(text);
    if (w_.topaz_info_row) w_.topaz_info_row->setVisible(visible);
}

// Changes only the frame's visibility, leaving the tick as it is. The widgets inside are kept
// while hidden.
void Sidebar::show_upscale_panel(bool shown) {
    if (w_.upscale_detail_frame) w_.upscale_detail_frame->setVisible(shown);
}

}  // namespace tessory
