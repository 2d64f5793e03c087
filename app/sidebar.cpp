// The sidebar: the image tray, the image-count buttons, the upscale controls and the
// project and template rows; and the deferred redraw after the canvas area resizes.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/style.h"
#include "app/tessory.h"
#include "ui/text_widgets.h"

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
void place(QVBoxLayout* column, QWidget* w, int left, int right, int above, int below, bool stretch,
           int grow = 0) {
    auto* h = new QHBoxLayout;
    h->setContentsMargins(left, above, right, below);
    h->setSpacing(0);
    if (stretch)
        h->addWidget(w, 1);
    else
        h->addWidget(w, 0, Qt::AlignLeft);
    column->addLayout(h, grow);
}

QFrame* divider_line(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFixedHeight(1);
    f->setStyleSheet("QFrame { background: #444444; border: none; }");
    return f;
}

QComboBox* drop_down(QWidget* parent, int chars, const QFont& font) {
    auto* cb = new QComboBox(parent);
    cb->setFont(font);
    cb->setEditable(false);
    cb->setFocusPolicy(Qt::NoFocus);
    QStyleOptionComboBox opt;
    opt.initFrom(cb);
    const QSize content(chars * cb->fontMetrics().averageCharWidth(), cb->fontMetrics().height());
    cb->setMinimumWidth(cb->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, content, cb).width());
    return cb;
}

// The wheel anywhere over the tray scrolls it by whole notches.
class TrayWheelFilter : public QObject {
public:
    TrayWheelFilter(TessoryV2* app) : QObject(app), app_(app) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            app_->_on_tray_scroll(static_cast<QWheelEvent*>(event)->angleDelta().y());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TessoryV2* app_;
};

}  // namespace

void TessoryV2::_build_sidebar() {
    _sidebar_layout = new QVBoxLayout(sidebar);
    _sidebar_layout->setContentsMargins(0, 0, 0, 0);
    _sidebar_layout->setSpacing(0);
    QVBoxLayout* col = _sidebar_layout;

    // 1-2.
    auto* heading = label(sidebar, "Images", arial(11, true), "white");
    heading->setAlignment(Qt::AlignHCenter);
    place(col, heading, 0, 0, 16, 6, true);
    _select_images_btn = flat_button(sidebar, "+ Select Images", arial(10), "#0C447C", "white", 8, 5);
    place(col, _select_images_btn, 12, 12, 0, 0, true);

    // 3. The tray.
    _tray_canvas = new QScrollArea(sidebar);
    _tray_canvas->setObjectName("tray_canvas");
    _tray_canvas->setFrameShape(QFrame::NoFrame);
    _tray_canvas->setFocusPolicy(Qt::NoFocus);
    _tray_canvas->setWidgetResizable(true);
    _tray_canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _tray_canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _tray_canvas->setStyleSheet(QString("#tray_canvas, #tray_canvas > QWidget { background: %1; }").arg(SIDEBAR_BG));
    _tray_scrollbar = _tray_canvas->verticalScrollBar();
    tray_frame = new QWidget;
    tray_frame->setObjectName("tray_frame");
    tray_frame->setStyleSheet(QString("#tray_frame { background: %1; }").arg(SIDEBAR_BG));
    _tray_layout = new QVBoxLayout(tray_frame);
    _tray_layout->setContentsMargins(0, 0, 0, 0);
    _tray_layout->setSpacing(0);
    _tray_layout->setAlignment(Qt::AlignTop);
    _tray_canvas->setWidget(tray_frame);
    _tray_canvas->viewport()->installEventFilter(new TrayWheelFilter(this));
    place(col, _tray_canvas, 0, 0, 6, 0, true, 1);
    _refresh_tray();

    // 4-5. Image count.
    place(col, divider_line(sidebar), 8, 8, 4, 6, true);
    count_preview_frame = new QFrame(sidebar);
    count_preview_frame->setStyleSheet(QString("QFrame { background: %1; }").arg(SIDEBAR_BG));
    auto* cpl = new QVBoxLayout(count_preview_frame);
    cpl->setContentsMargins(0, 0, 0, 0);
    cpl->setSpacing(0);
    place(cpl, label(count_preview_frame, "Image count:", arial(9), "#888888"), 12, 12, 0, 0, false);
    auto* count_row = new QWidget(count_preview_frame);
    auto* crl = new QHBoxLayout(count_row);
    crl->setContentsMargins(0, 0, 0, 0);
    crl->setSpacing(2);
    _count_group = new QButtonGroup(this);
    _count_group->setExclusive(true);
    _count_btns.clear();
    for (int n = 1; n <= 4; ++n) {
        auto* b = new QPushButton(QString::number(n), count_row);
        b->setCheckable(true);
        b->setFont(arial(10, true));
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QString("QPushButton { background: %1; color: white; border: none; padding: 2px 2px; }"
                                 "QPushButton:checked { background: #0C447C; }")
                             .arg(SIDEBAR_BG));
        // Two characters of text plus the button's small inner spacing.
        b->setFixedWidth(chars_to_px(b, 2) + 8);
        _count_group->addButton(b, n);
        crl->addWidget(b);
        _count_btns.push_back(b);
        connect(b, &QPushButton::clicked, this, [this, n] {
            count_var.assign(n);
            _on_count_changed();
        });
    }
    count_var.bind([this](const int& v) {
        for (size_t i = 0; i < _count_btns.size(); ++i) {
            const QSignalBlocker block(_count_btns[i]);
            _count_btns[i]->setChecked(static_cast<int>(i) + 1 == v);
        }
    });
    place(cpl, count_row, 12, 12, 3, 6, false);
    place(col, count_preview_frame, 0, 0, 0, 0, true);

    // 6-7. AI Upscale.
    place(col, divider_line(sidebar), 8, 8, 0, 4, true);
    _upscale_chk = new QCheckBox("AI Upscale", sidebar);
    _upscale_chk->setFont(arial(10));
    _upscale_chk->setFocusPolicy(Qt::NoFocus);
    {
        QPalette pal = _upscale_chk->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        pal.setColor(QPalette::Text, Qt::white);
        pal.setColor(QPalette::Base, QColor("#555555"));
        pal.setColor(QPalette::Window, QColor(SIDEBAR_BG));
        _upscale_chk->setPalette(pal);
    }
    upscale_var.bind([this](const bool& v) {
        const QSignalBlocker block(_upscale_chk);
        _upscale_chk->setChecked(v);
    });
    connect(_upscale_chk, &QCheckBox::clicked, this, [this](bool on) {
        upscale_var.assign(on);
        _on_upscale_toggled();
    });
    place(col, _upscale_chk, 12, 12, 4, 0, false);

    // 8. Topaz notice.
    _topaz_info_row = new QFrame(sidebar);
    _topaz_info_row->setStyleSheet(QString("QFrame { background: %1; }").arg(SIDEBAR_BG));
    auto* til = new QVBoxLayout(_topaz_info_row);
    til->setContentsMargins(0, 0, 0, 0);
    til->setSpacing(0);
    _topaz_info_label = new WrapLabel(_topaz_status_text(), 150, Qt::AlignLeft, _topaz_info_row);
    _topaz_info_label->setFont(arial(8));
    _topaz_info_label->setStyleSheet("QLabel { color: #888888; background: transparent; }");
    til->addWidget(_topaz_info_label, 0, Qt::AlignLeft);
    _locate_topaz_btn = flat_button(_topaz_info_row, "\U0001F50D Locate Topaz\u2026", arial(8), SIDEBAR_BG,
                                    "#6aa9ff", 0, 0);
    til->addSpacing(2);
    til->addWidget(_locate_topaz_btn, 0, Qt::AlignLeft);
    connect(_locate_topaz_btn, &QPushButton::clicked, this, [this] { _locate_topaz(); });
    place(col, _topaz_info_row, 14, 14, 0, 0, false);
    _topaz_info_row->setVisible(!_topaz_photo_ai_path || !_topaz_gigapixel_path);

    // 9. The upscale panel, built now and shown at the foot of the sidebar when ticked.
    upscale_detail_frame = new QFrame(sidebar);
    upscale_detail_frame->setObjectName("upscale_detail_frame");
    upscale_detail_frame->setStyleSheet(QString("#upscale_detail_frame { background: %1; }").arg(SIDEBAR_BG));
    auto* upl = new QVBoxLayout(upscale_detail_frame);
    upl->setContentsMargins(0, 0, 0, 0);
    upl->setSpacing(0);
    _engine_cb = drop_down(upscale_detail_frame, 17, arial(9));
    // Stretched across: a narrow sidebar shrinks it rather than the other way round.
    _engine_cb->setMinimumWidth(0);
    _engine_cb->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    for (const std::string& e : _available_engines()) _engine_cb->addItem(qs(e));
    engine_var.bind([this](const std::string& v) {
        const QSignalBlocker block(_engine_cb);
        _engine_cb->setCurrentText(qs(v));
    });
    connect(_engine_cb, &QComboBox::activated, this,
            [this](int i) { engine_var.assign(_engine_cb->itemText(i).toStdString()); });
    place(upl, _engine_cb, 4, 4, 4, 2, true);
    auto* scale_row = new QWidget(upscale_detail_frame);
    auto* srl = new QHBoxLayout(scale_row);
    srl->setContentsMargins(0, 0, 0, 0);
    srl->setSpacing(4);
    srl->addWidget(label(scale_row, "Scale:", arial(9), "#cccccc"));
    _scale_cb = drop_down(scale_row, 5, arial(9));
    _scale_cb->setFixedWidth(_scale_cb->minimumWidth());
    _scale_cb->addItem("2\u00d7");
    _scale_cb->addItem("4\u00d7");
    scale_var.bind([this](const std::string& v) {
        const QSignalBlocker block(_scale_cb);
        _scale_cb->setCurrentText(qs(v));
    });
    connect(_scale_cb, &QComboBox::activated, this, [this](int i) {
        scale_var.assign(_scale_cb->itemText(i).toStdString());
    });
    srl->addWidget(_scale_cb);
    place(upl, scale_row, 4, 4, 0, 4, false);
    _upscale_btn = flat_button(upscale_detail_frame, "Run Upscale", arial(9, true), "#0C447C", "white", 6, 4);
    connect(_upscale_btn, &QPushButton::clicked, this, [this] { _start_upscale(); });
    place(upl, _upscale_btn, 4, 4, 2, 4, true);
    _upscale_progress = new WrapLabel("", 155, Qt::AlignLeft, upscale_detail_frame);
    _upscale_progress->setFont(arial(8));
    _upscale_progress->setStyleSheet("QLabel { color: #aaaaaa; background: transparent; }");
    place(upl, _upscale_progress, 4, 4, 0, 2, false);
    _scale_recommend_lbl = new WrapLabel("", 155, Qt::AlignLeft, upscale_detail_frame);
    _scale_recommend_lbl->setFont(arial(8));
    _scale_recommend_lbl->setStyleSheet("QLabel { color: #aaaaaa; background: transparent; }");
    place(upl, _scale_recommend_lbl, 4, 4, 0, 4, false);
    _open_upscale_btn = flat_button(upscale_detail_frame, "\U0001F4C1 Open upscaled folder", arial(8), SIDEBAR_BG,
                                    "#aaaaaa", 1, 1);
    connect(_open_upscale_btn, &QPushButton::clicked, this,
            [this] { prompter->open_folder(qs(UPSCALE_DIR)); });
    place(upl, _open_upscale_btn, 4, 4, 0, 6, false);
    _open_upscale_btn->hide();

    // 10-12. Projects and templates.
    place(col, divider_line(sidebar), 8, 8, 8, 6, true);
    auto button_row = [this, col](const QString& a, const QString& b, QPushButton*& first, QPushButton*& second) {
        auto* row = new QWidget(sidebar);
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(3);
        first = flat_button(row, a, arial(9), "#444444", "white", 6, 4);
        second = flat_button(row, b, arial(9), "#444444", "white", 6, 4);
        for (QPushButton* btn : {first, second}) {
            btn->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            rl->addWidget(btn, 1);
        }
        place(col, row, 8, 8, 0, 10, true);
    };
    button_row("\U0001F4BE Save project", "\U0001F4C2 Load project", _save_project_btn, _load_project_btn);
    button_row("\U0001F4D0 Save template", "\U0001F4D0 Load template", _save_template_btn, _load_template_btn);
    connect(_save_project_btn, &QPushButton::clicked, this, [this] { _save_project(); });
    connect(_load_project_btn, &QPushButton::clicked, this, [this] { _load_project(); });
    connect(_save_template_btn, &QPushButton::clicked, this, [this] { _save_layout_as_template(); });
    connect(_load_template_btn, &QPushButton::clicked, this, [this] { _load_layout_template(); });

    place(col, upscale_detail_frame, 12, 12, 0, 8, true);
    upscale_detail_frame->hide();

    connect(_select_images_btn, &QPushButton::clicked, this, [this] { _select_images(); });
}

void TessoryV2::_on_count_changed() {
    _push_undo();
    image_count = count_var.get();
    current_layout_idx = 0;
    _refresh_layouts();
    _refresh_cell_assignments();
    _refresh_tray();
    _draw_canvas();
}

void TessoryV2::_on_upscale_toggled() {
    if (!upscale_detail_frame) return;
    if (upscale_var.get()) {
        _update_scale_recommendation();
        upscale_detail_frame->show();
    } else {
        upscale_detail_frame->hide();
    }
}

void TessoryV2::_on_canvas_frame_resize() {
    if (!_resize_job) {
        _resize_job = new QTimer(this);
        _resize_job->setSingleShot(true);
        connect(_resize_job, &QTimer::timeout, this, [this] { _draw_canvas(); });
    }
    // Restarting drops the pending redraw: a burst of resizes ends in one.
    _resize_job->start(60);
}

}  // namespace tessory
