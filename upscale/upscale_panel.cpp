/*
 * Lays out the upscale controls in a frame supplied by the caller and relays in both directions
 * between them and the panel's owner. User picks and clicks leave as the panel's own signals,
 * while the setters write text, colour and visibility back into the controls. The pointers in w_
 * are the only state: build() fills them, and the setters work through them afterwards. No job is
 * started or stopped here; a click changes nothing on screen until the owner answers with a
 * setter.
 */
#include "upscale/upscale_panel.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include "ui/job_ui.h"
#include "ui/style.h"
#include "ui/text_widgets.h"
#include "ui/wheel_guard.h"

namespace tessory {

namespace {

// Adds w to the panel's column 4 px in from either side, with the space above and below
// it in a nested layout.
void add_row(QVBoxLayout* column, QWidget* w, int above, int below, bool stretch) {
    auto* h = new QHBoxLayout;
    h->setContentsMargins(4, above, 4, below);
    h->setSpacing(0);
    // With stretch the widget takes the full row width; otherwise it keeps its own width at the
    // left edge.
    if (stretch)
        h->addWidget(w, 1);
    else
        h->addWidget(w, 0, Qt::AlignLeft);
    column->addLayout(h);
}

// A read-only drop-down list at least n characters wide in its own font.
QComboBox* drop_down(QWidget* parent, int chars, const QFont& font) {
    auto* cb = new QComboBox(parent);
    cb->setFont(font);
    cb->setEditable(false);
    cb->setFocusPolicy(Qt::StrongFocus);
    // In the scrolled sidebar a wheel turn is meant for the sidebar, not the list under it.
    wheel_only_with_focus(cb);
    // The style adds its frame and arrow to the text area, so the minimum width is asked of the
    // style instead of being set to the bare text width. With an average character of 7 px, 6
    // characters make a 42 px text area before those extras.
    QStyleOptionComboBox opt;
    opt.initFrom(cb);
    const QSize content(chars * cb->fontMetrics().averageCharWidth(), cb->fontMetrics().height());
    cb->setMinimumWidth(cb->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, content, cb).width());
    return cb;
}

QString label_style(const QString& color) {
    return QString("QLabel { color: %1; background: transparent; }").arg(color);
}

}  // namespace

UpscalePanel::UpscalePanel(QObject* parent) : QObject(parent) {}

// The widgets become children of host, which deletes them; w_ merely points at them, so host has
// to outlive later setter calls.
void UpscalePanel::build(QFrame* host, const std::vector<std::string>& engines) {
    auto* upl = new QVBoxLayout(host);
    upl->setContentsMargins(0, 0, 0, 0);
    upl->setSpacing(0);

    w_.engine_cb = drop_down(host, 17, arial(9));
    // Stretched across: a narrow sidebar shrinks it rather than the other way round.
    w_.engine_cb->setMinimumWidth(0);
    // Ignored makes the layout disregard the list's width hint, so a long engine name can't widen
    // the sidebar.
    w_.engine_cb->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    for (const std::string& e : engines) w_.engine_cb->addItem(qs(e));
    // activated fires for a user's pick, even of the entry already selected, and not for changes
    // made in code.
    connect(w_.engine_cb, &QComboBox::activated, this, [this](int i) { emit engineChosen(w_.engine_cb->itemText(i)); });
    add_row(upl, w_.engine_cb, 4, 2, true);

    auto* scale_row = new QWidget(host);
    auto* srl = new QHBoxLayout(scale_row);
    srl->setContentsMargins(0, 0, 0, 0);
    srl->setSpacing(4);
    auto* scale_label = new QLabel("Scale:", scale_row);
    scale_label->setFont(arial(9));
    scale_label->setStyleSheet(label_style("#cccccc"));
    srl->addWidget(scale_label);
    w_.scale_cb = drop_down(scale_row, 6, arial(9));
    w_.scale_cb->setFixedWidth(w_.scale_cb->minimumWidth());
    // These texts double as keys: scaleChosen sends them as shown, and set_scale() has to be given
    // the same spelling. "2×" selects the first entry, while a bare "2", the form UpscaleJob uses,
    // matches none.
    w_.scale_cb->addItem("2\u00d7");
    w_.scale_cb->addItem("4\u00d7");
    // Each photo by the smallest scale that brings it to 300 dpi where it sits.
    w_.scale_cb->addItem("Auto");
    connect(w_.scale_cb, &QComboBox::activated, this, [this](int i) { emit scaleChosen(w_.scale_cb->itemText(i)); });
    srl->addWidget(w_.scale_cb);
    add_row(upl, scale_row, 0, 4, false);

    w_.upscale_btn = flat_button(host, "Run Upscale", arial(9, true), "#0C447C", "white", 6, 4);
    connect(w_.upscale_btn, &QPushButton::clicked, this, [this] { emit runClicked(); });
    add_row(upl, w_.upscale_btn, 2, 4, true);
    w_.cancel_btn = flat_button(host, "Cancel", arial(9), "#5a2a2a", "white", 6, 2);
    connect(w_.cancel_btn, &QPushButton::clicked, this, [this] { emit cancelClicked(); });
    add_row(upl, w_.cancel_btn, 0, 4, true);
    w_.cancel_btn->hide();

    w_.upscale_progress = new WrapLabel("", 155, Qt::AlignLeft, host);
    w_.upscale_progress->setFont(arial(8));
    w_.upscale_progress->setStyleSheet(label_style("#aaaaaa"));
    add_row(upl, w_.upscale_progress, 0, 2, false);
    w_.scale_recommend_lbl = new WrapLabel("", 155, Qt::AlignLeft, host);
    w_.scale_recommend_lbl->setFont(arial(8));
    w_.scale_recommend_lbl->setStyleSheet(label_style("#aaaaaa"));
    add_row(upl, w_.scale_recommend_lbl, 0, 4, false);

    w_.open_upscale_btn = flat_button(host, "\U0001F4C1 Open upscaled folder", arial(8), SIDEBAR_BG, "#aaaaaa", 1, 1);
    connect(w_.open_upscale_btn, &QPushButton::clicked, this, [this] { emit openFolderClicked(); });
    add_row(upl, w_.open_upscale_btn, 0, 6, false);
    w_.open_upscale_btn->hide();
}

void UpscalePanel::set_engine(const QString& engine) {
    if (!w_.engine_cb) return;
    const QSignalBlocker block(w_.engine_cb);
    w_.engine_cb->setCurrentText(engine);
}

// A text that is not in the list leaves the selection as it was.
void UpscalePanel::set_scale(const QString& scale) {
    if (!w_.scale_cb) return;
    const QSignalBlocker block(w_.scale_cb);
    w_.scale_cb->setCurrentText(scale);
}

// The blocker spans the whole rebuild, since clearing and refilling also move the selection. If
// `current` is not among the new entries the first one stays selected, and the owner gets no
// signal about it.
void UpscalePanel::set_engines(const std::vector<std::string>& engines, const QString& current) {
    if (!w_.engine_cb) return;
    const QSignalBlocker block(w_.engine_cb);
    w_.engine_cb->clear();
    for (const std::string& e : engines) w_.engine_cb->addItem(qs(e));
    w_.engine_cb->setCurrentText(current);
}

void UpscalePanel::set_running(bool running) {
    set_busy(w_.upscale_btn, running, "Run Upscale", "Running\u2026");
    if (!w_.cancel_btn) return;
    // Text and enabled state are reset on every call, because set_cancelling() may have left the
    // button greyed out; without this the next run would start with a Cancel that can't be
    // pressed.
    w_.cancel_btn->setText("Cancel");
    w_.cancel_btn->setEnabled(true);
    w_.cancel_btn->setVisible(running);
}

// Display only: the owner stops the job itself. Disabling the button also prevents a second
// cancelClicked for the same run.
void UpscalePanel::set_cancelling() {
    if (!w_.cancel_btn) return;
    w_.cancel_btn->setText("Cancelling\u2026");
    w_.cancel_btn->setEnabled(false);
}

void UpscalePanel::set_progress(const QString& text, const QString& color) {
    if (!w_.upscale_progress) return;
    w_.upscale_progress->setText(text);
    // The new style sheet replaces the previous one entirely, so label_style() repeats the
    // transparent background along with the colour.
    w_.upscale_progress->setStyleSheet(label_style(color));
}

void UpscalePanel::set_recommendation(const QString& text, const QString& color) {
    if (!w_.scale_recommend_lbl) return;
    w_.scale_recommend_lbl->setText(text);
    w_.scale_recommend_lbl->setStyleSheet(label_style(color));
}

void UpscalePanel::clear_recommendation() {
    if (w_.scale_recommend_lbl) w_.scale_recommend_lbl->setText(QString());
}

// Nothing in the class hides the button again, so it stays available through later runs.
void UpscalePanel::show_open_folder() {
    if (w_.open_upscale_btn) w_.open_upscale_btn->show();
}

}  // namespace tessory
