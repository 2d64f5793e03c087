/*
 * Builds the photo tray as Qt widgets and turns what the user does there into signals carrying a
 * photo's index. build() must come first: until it has made the scroll area, the frame and its
 * layout, which the other methods reach through w_, refresh() and scroll() return without effect.
 * refresh() then empties the layout and makes one card per image, so no card is ever updated in
 * place. Wheel events take another path, from a filter on the viewport into scroll(), which moves
 * the scroll bar directly.
 */
#include "output/tray_view.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "ui/style.h"
#include "ui/text_widgets.h"

namespace tessory {

namespace {

constexpr const char* CARD_BG = "#363636";

QLabel* card_label(QWidget* parent, const QString& text, const QFont& font, const QString& fg,
                   const QString& bg = CARD_BG) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);  // a file may be named "<b>…"
    l->setFont(font);
    l->setStyleSheet(QString("QLabel { color: %1; background: %2; }").arg(fg, bg));
    return l;
}

// The thumbnail starts a drag on a left press; Qt keeps the mouse grab on it, and the
// application's event filter forwards the moves and the release.
class ThumbLabel : public QLabel {
public:
    ThumbLabel(QWidget* parent, std::function<void(const QPoint&)> on_press)
        : QLabel(parent), on_press_(std::move(on_press)) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // The position goes out in screen coordinates, so the receiver can map it into whichever
        // widget the pointer reaches later.
        if (e->button() == Qt::LeftButton && on_press_) on_press_(e->globalPosition().toPoint());
        QLabel::mousePressEvent(e);
    }

private:
    std::function<void(const QPoint&)> on_press_;
};

// The badge takes its own clicks, so that pressing it does not start a drag.
class BadgeLabel : public QLabel {
public:
    BadgeLabel(QWidget* parent, std::function<void()> on_click) : QLabel(parent), on_click_(std::move(on_click)) {}

protected:
    // The badge is a child of the thumbnail, and an ignored press would travel up to it. Accepting
    // also makes Qt deliver the matching release here.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        // Acts on release, and only inside the badge, so a user can cancel by sliding off before
        // letting go.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && on_click_) on_click_();
    }

private:
    std::function<void()> on_click_;
};

// The wheel anywhere over the tray scrolls it by whole notches.
class TrayWheelFilter : public QObject {
public:
    // The tray is the QObject parent, so it deletes the filter with itself.
    explicit TrayWheelFilter(TrayView* tray) : QObject(tray), tray_(tray) {}

protected:
    // Returning true keeps the scroll area from also scrolling by its own step. Everything but
    // wheel events goes on untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            tray_->scroll(static_cast<QWheelEvent*>(event)->angleDelta().y());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TrayView* tray_;
};

// Counted in characters, not UTF-16 units: a name with emoji is cut where it would be
// counted by eye, and never inside a surrogate pair.
QString shown_name(const QString& name) {
    const QList<uint> chars = name.toUcs4();
    // The limit and the cut differ: 21 characters are shown whole, while 22 become the first 18
    // plus an ellipsis, 19 in all.
    if (chars.size() <= 21) return name;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), 18) + QChar(0x2026);
}

}  // namespace

TrayView::TrayView(QObject* parent) : QObject(parent) {}

// The host owns the returned scroll area, and placing it in a layout is left to the caller.
QScrollArea* TrayView::build(QWidget* host) {
    w_.tray_canvas = new QScrollArea(host);
    w_.tray_canvas->setObjectName("tray_canvas");
    w_.tray_canvas->setFrameShape(QFrame::NoFrame);
    w_.tray_canvas->setFocusPolicy(Qt::NoFocus);
    // Lets the frame follow the viewport's width, while its cards can still make it taller than
    // the viewport.
    w_.tray_canvas->setWidgetResizable(true);
    w_.tray_canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that is always present keeps the viewport's width the same whether the cards
    // fit or not.
    w_.tray_canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    w_.tray_canvas->setStyleSheet(QString("#tray_canvas, #tray_canvas > QWidget { background: %1; }").arg(SIDEBAR_BG));
    w_.tray_scrollbar = w_.tray_canvas->verticalScrollBar();
    // Made without a parent, because setWidget() below takes ownership of it.
    w_.tray_frame = new QWidget;
    w_.tray_frame->setObjectName("tray_frame");
    w_.tray_frame->setStyleSheet(QString("#tray_frame { background: %1; }").arg(SIDEBAR_BG));
    w_.tray_layout = new QVBoxLayout(w_.tray_frame);
    w_.tray_layout->setContentsMargins(0, 0, 0, 0);
    w_.tray_layout->setSpacing(0);
    // Without this, a few cards would be spread over the whole height of the tray.
    w_.tray_layout->setAlignment(Qt::AlignTop);
    w_.tray_canvas->setWidget(w_.tray_frame);
    // Wheel events that the cards leave unhandled travel up through their parents to the viewport,
    // so one filter here serves them too.
    w_.tray_canvas->viewport()->installEventFilter(new TrayWheelFilter(this));
    return w_.tray_canvas;
}

// Card i stands for images[i] and its signals report that i, so after photos are added, removed or
// reordered the indices match again only once this has run.
void TrayView::refresh(const std::vector<ImageEntry>& images, const std::vector<CellRect>& cells,
                       const QString& badge_text, const std::vector<UpscaleMark>& marks) {
    if (!w_.tray_layout) return;
    while (QLayoutItem* item = w_.tray_layout->takeAt(0)) {
        // Later: the rebuild can run inside an event of one of the cards (a drop
        // released over the thumbnail that started it).
        if (QWidget* w = item->widget()) {
            // Detached at once, though deletion waits for the event loop, so an old card neither
            // shows beside the new ones nor turns up among the frame's children.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt() hands the item to the caller. Deleting it does not delete the widget it held.
        delete item;
    }
    if (images.empty()) {
        auto* placeholder = new QLabel("No images\nselected", w_.tray_frame);
        placeholder->setObjectName("tray_placeholder");
        placeholder->setFont(arial(9));
        placeholder->setAlignment(Qt::AlignHCenter);
        placeholder->setStyleSheet(
            QString("QLabel { color: #888888; background: %1; margin-top: 20px; margin-bottom: 20px; }")
                .arg(SIDEBAR_BG));
        w_.tray_layout->addWidget(placeholder);
        update_scroll();
        return;
    }
    // marks may be shorter than images; a photo past its end gets a default UpscaleMark.
    for (int i = 0; i < static_cast<int>(images.size()); ++i)
        w_.tray_layout->addWidget(
            build_card(i, images[i], cells, badge_text, i < static_cast<int>(marks.size()) ? marks[i] : UpscaleMark{}));
    update_scroll();
}

// The handlers connected here keep only the tray and idx, never the entry, so the references need
// to last only for this call.
QWidget* TrayView::build_card(int idx, const ImageEntry& img, const std::vector<CellRect>& cells,
                              const QString& badge_text, const UpscaleMark& mark) {
    // The outer widget carries the card's margins (6 left and right, 3 above and below).
    auto* outer = new QWidget(w_.tray_frame);
    outer->setObjectName("card_outer");
    outer->setStyleSheet(QString("#card_outer { background: %1; }").arg(SIDEBAR_BG));
    auto* ol = new QVBoxLayout(outer);
    ol->setContentsMargins(6, 3, 6, 3);
    ol->setSpacing(0);
    auto* card = new QFrame(outer);
    card->setObjectName("card");
    card->setStyleSheet(QString("#card { background: %1; }").arg(CARD_BG));
    ol->addWidget(card);
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(0, 3, 0, 3);
    cl->setSpacing(0);

    // Thumbnail and upscale badge.
    auto* thumb = new ThumbLabel(card, [this, idx](const QPoint& global) { emit cardPressed(idx, global); });
    thumb->setObjectName("thumb");
    thumb->setPixmap(QPixmap::fromImage(img.tk_thumb));
    // Fixes the width now, before any layout has run, because the badge is placed from it below.
    thumb->setFixedSize(img.tk_thumb.size());
    thumb->setCursor(Qt::SizeAllCursor);
    const QString file_name = QFileInfo(QString::fromStdString(img.path)).fileName();
    thumb->setAccessibleName(QString("Photo %1: %2").arg(idx + 1).arg(file_name));
    thumb->setAccessibleDescription("Drag onto a cell of the page to place it");
    thumb->setStyleSheet(QString("QLabel { background: %1; }").arg(CARD_BG));
    cl->addSpacing(4);
    cl->addWidget(thumb, 0, Qt::AlignHCenter);
    cl->addSpacing(2);
    if (img.upscaled_path && !img.upscaled_path->empty()) {
        // The signal is queued, so the badge's mouse handler has returned before a receiver can
        // rebuild the tray.
        auto* badge = new BadgeLabel(thumb, [this, idx] {
            QMetaObject::invokeMethod(
                this, [this, idx] { emit badgeClicked(idx); }, Qt::QueuedConnection);
        });
        // A badge text in the photo's own mark wins over the one shared by the tray.
        badge->setText(" " + (mark.badge.isEmpty() ? badge_text : mark.badge) + " ");
        badge->setTextFormat(Qt::PlainText);
        badge->setFont(arial(7, true));
        badge->setStyleSheet("QLabel { color: white; background: #2ECC71; }");
        badge->setCursor(Qt::PointingHandCursor);
        badge->setToolTip("Compare with the original");
        badge->setObjectName("badge");
        badge->adjustSize();
        // No layout manages the badge, so it is put in the top right corner by hand, after
        // adjustSize() has given it a width: on a 160 pixel thumbnail a 40 pixel badge starts at x
        // = 120.
        badge->move(thumb->width() - badge->width(), 0);
    }

    // Name and remove button.
    auto* info = new QWidget(card);
    info->setStyleSheet(QString("QWidget { background: %1; }").arg(CARD_BG));
    auto* il = new QHBoxLayout(info);
    il->setContentsMargins(4, 0, 4, 0);
    il->setSpacing(0);
    auto* name =
        card_label(info, shown_name(QFileInfo(QString::fromStdString(img.path)).fileName()), arial(8), "#aaaaaa");
    name->setObjectName("name");
    // Ignoring the text's own width keeps a long name from widening the card. The stretch below
    // gives it the space left beside the remove button.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    il->addWidget(name, 1);
    auto* remove = new QPushButton("\u2715", info);
    remove->setObjectName("remove");
    remove->setFont(arial(8));
    remove->setCursor(Qt::PointingHandCursor);
    keyboard_button(remove);
    remove->setAccessibleName(QString("Remove photo %1: %2").arg(idx + 1).arg(file_name));
    remove->setStyleSheet(QString("QPushButton { background: %1; color: #888888; border: none; padding: 0px 2px; }"
                                  "QPushButton:hover, QPushButton:pressed { color: white; }")
                              .arg(CARD_BG));
    il->addWidget(remove);
    // Queued for the same reason as the badge: the button finishes its click first.
    connect(remove, &QPushButton::clicked, this, [this, idx] {
        QMetaObject::invokeMethod(
            this, [this, idx] { emit removeClicked(idx); }, Qt::QueuedConnection);
    });
    cl->addWidget(info);

    // The reverse of the badge's test, with an empty path counting as not upscaled, so a card
    // never shows both badge and tick box.
    if (mark.shown && !(img.upscaled_path && !img.upscaled_path->empty())) {
        auto* tick = new QCheckBox(mark.needs ? QString("Upscale — %1 dpi here").arg(mark.dpi)
                                              : QString("Upscale — %1 dpi here, not needed").arg(mark.dpi),
                                   card);
        tick->setObjectName("upscale_tick");
        tick->setFont(arial(7));
        tick->setFocusPolicy(Qt::NoFocus);
        // Set before the connection below, so that building a card does not report a toggle.
        tick->setChecked(mark.ticked);
        tick->setStyleSheet(QString("QCheckBox { color: %1; background: %2; }")
                                .arg(mark.needs ? QString(WARN_FG) : QString("#888888"), CARD_BG));
        // Emitted directly, so a refresh by the receiver happens while the box is still handling
        // the toggle, and relies on the deferred deletion there.
        connect(tick, &QCheckBox::toggled, this, [this, idx](bool on) { emit upscaleTickToggled(idx, on); });
        auto* h = new QHBoxLayout;
        h->setContentsMargins(6, 1, 6, 1);
        h->addWidget(tick, 0, Qt::AlignLeft);
        cl->addLayout(h);
    }

    // Warnings against the reference cell: the cell of the same index, else the last.
    bool warned = false;
    if (!cells.empty()) {
        // With three cells, the photo at index 4 is measured against cells[2].
        const CellRect& ref = idx < static_cast<int>(cells.size()) ? cells[idx] : cells.back();
        const int cw = ref.w(), ch = ref.h();
        // Both warnings can appear on one card, and either one sets warned, which replaces the
        // size line at the bottom.
        auto add_warning = [&](const QString& text, const QString& color, const char* object_name) {
            auto* w = new WrapLabel(text, 155, Qt::AlignLeft, card);
            w->setObjectName(object_name);
            w->setFont(arial(7));
            w->setStyleSheet(QString("QLabel { color: %1; background: %2; }").arg(color, CARD_BG));
            auto* h = new QHBoxLayout;
            h->setContentsMargins(6, 0, 6, 2);
            h->addWidget(w, 0, Qt::AlignLeft);
            cl->addLayout(h);
            warned = true;
        };
        // Guards the divisions only; the orientation check below still runs for a cell without
        // area.
        if (cw > 0 && ch > 0) {
            // The tighter side decides: a 1500 × 1000 photo in a 2000 × 1250 cell gives min(0.75,
            // 0.8), shown as 75%.
            const double coverage =
                std::min(static_cast<double>(img.orig_w) / cw, static_cast<double>(img.orig_h) / ch);
            if (coverage < 1.0) {
                // Truncated rather than rounded, so a coverage of 0.999 reads 99% and the warning
                // never claims 100%.
                const int pct = static_cast<int>(coverage * 100);
                const bool upscaled = img.upscaled_path && !img.upscaled_path->empty();
                add_warning(upscaled
                                ? QString("\u26a0 %1% coverage \u2014 image too small for this orientation").arg(pct)
                                : QString("\u26a0 Low res (%1%) \u2014 upscale recommended").arg(pct),
                            WARN_FG, "warning_lowres");
            }
        }
        // Squares count as landscape on both sides, so an 800 × 800 photo in a 600 × 900 cell gets
        // the crop warning.
        const bool cell_portrait = ch > cw;
        const bool photo_portrait = img.orig_h > img.orig_w;
        if (cell_portrait != photo_portrait)
            add_warning(QString("\u2194 %1 photo in %2 cell \u2014 heavy crop")
                            .arg(photo_portrait ? "portrait" : "landscape", cell_portrait ? "portrait" : "landscape"),
                        "#ff7755", "warning_orient");
    }
    if (warned) {
        cl->addSpacing(3);
    } else {
        auto* size = card_label(card, QString("%1 \u00d7 %2 px").arg(img.orig_w).arg(img.orig_h), arial(7), "#666666");
        size->setObjectName("size_line");
        auto* h = new QHBoxLayout;
        h->setContentsMargins(6, 0, 6, 4);
        h->addWidget(size, 0, Qt::AlignLeft);
        cl->addLayout(h);
    }
    return outer;
}

// Both ways through refresh() end here. It leaves the scroll bar's value alone.
void TrayView::update_scroll() {
    if (!w_.tray_frame) return;
    // The scroll area follows the frame's size; settle it now so the range is current.
    if (w_.tray_frame->layout()) w_.tray_frame->layout()->activate();
    w_.tray_frame->updateGeometry();
}

void TrayView::scroll(int delta) {
    if (!w_.tray_canvas) return;
    // A wheel notch is 120, and turning it away from the user is positive, hence the minus sign:
    // -240 gives 2 units down, 180 gives 1 unit up.
    const int units = static_cast<int>(std::trunc(-delta / 120.0));
    if (units == 0) return;
    // One unit is a tenth of the visible height, as a canvas scrolls by default.
    const int unit_px = std::max(1, w_.tray_canvas->viewport()->height() / 10);
    QScrollBar* bar = w_.tray_canvas->verticalScrollBar();
    // setValue() clamps to the bar's range, so neither end needs a check here.
    bar->setValue(bar->value() + units * unit_px);
}

}  // namespace tessory
