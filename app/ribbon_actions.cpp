// The ribbon over the canvas area, the canvas with its floating button column, and
// the handlers of the size, layout, divider and text-style controls.
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/style.h"
#include "app/tessory.h"
#include "ui/text_size_box.h"
#include "ui/text_widgets.h"
#include "editor/canvas_widget.h"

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
    cb->setFocusPolicy(Qt::NoFocus);
    QStyleOptionComboBox opt;
    opt.initFrom(cb);
    const QSize content(chars * cb->fontMetrics().averageCharWidth(), cb->fontMetrics().height());
    cb->setFixedWidth(cb->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, content, cb).width());
    return cb;
}

// The style of a swatch-like button: its colour as background, a thin solid border.
QString swatch_style(const QString& color, int pad_x) {
    return QString("QPushButton { background: %1; color: %1; border: 1px solid #000000; padding: 0px %2px; }")
        .arg(color)
        .arg(pad_x);
}

QString color_button_style(const QString& color) {
    return QString("QPushButton, QPushButton:disabled { background: %1; color: %1; border: 1px solid #000000;"
                   " padding: 0px 4px; }")
        .arg(color);
}

// The width slider's value label follows the handle, as the toolkit's scale shows it.
void place_value_label(QSlider* slider, QLabel* label) {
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
    label->adjustSize();
    const int parent_w = label->parentWidget()->width();
    const int x = std::clamp(slider->x() + handle.center().x() - label->width() / 2, 0,
                             std::max(0, parent_w - label->width()));
    label->move(x, 0);
}

// Records the slider drag's undo step before the slider reacts to the press.
class SliderPressFilter : public QObject {
public:
    SliderPressFilter(QObject* parent, std::function<void()> on_press)
        : QObject(parent), on_press_(std::move(on_press)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only left presses record an undo step, so the wheel and the other buttons
        // (the middle one jumps the handle) must not move the width.
        if (event->type() == QEvent::Wheel) return true;
        // The second press of a double click arrives as a double-click event, and the
        // slider moves on it as on any press.
        const bool press =
            event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        if (press || event->type() == QEvent::MouseButtonRelease) {
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return true;
            if (press && on_press_) on_press_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> on_press_;
};

// Keeps the ribbon row at its natural size whenever its contents ask for another.
class RowSizeFilter : public QObject {
public:
    RowSizeFilter(QObject* parent, std::function<void()> relayout)
        : QObject(parent), relayout_(std::move(relayout)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // After the layout has handled the request: only then are its hints current.
        if (event->type() == QEvent::LayoutRequest && relayout_)
            QMetaObject::invokeMethod(this, relayout_, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> relayout_;
};

bool valid_layer(const std::optional<int>& sel, size_t n) { return sel && *sel >= 0 && *sel < static_cast<int>(n); }

// A stored recent colour as the chooser gives it; anything else in the settings file is
// damage and is passed over, since the page compositor knows only this form.
bool is_recent_color(const nlohmann::ordered_json& c) {
    if (!c.is_string()) return false;
    static const QRegularExpression form("^#[0-9A-Fa-f]{6}$");
    return form.match(QString::fromStdString(c.get<std::string>())).hasMatch();
}

}  // namespace

void TessoryV2::_build_bottom_bar() {
    _ribbon_row = new QWidget(bottom_bar);
    _ribbon_row->setObjectName("ribbon_row");
    _ribbon_row->setStyleSheet(QString("#ribbon_row { background: %1; }").arg(BAR_BG));
    auto* row = new QHBoxLayout(_ribbon_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto add = [row](QWidget* w, int gap) {
        row->addWidget(w, 0, Qt::AlignVCenter);
        if (gap) row->addSpacing(gap);
    };

    // 1. Mode switch.
    auto* mode = new QFrame(_ribbon_row);
    mode->setObjectName("mode_switch");
    mode->setStyleSheet("#mode_switch { background: #333333; border: 1px solid #000000; }");
    auto* mode_l = new QHBoxLayout(mode);
    mode_l->setContentsMargins(1, 1, 1, 1);
    mode_l->setSpacing(0);
    _mode_poster_btn = flat_button(mode, "Poster", arial(9, true), "#0C447C", "white", 9, 3);
    _mode_cal_btn = flat_button(mode, "Calendar", arial(9, true), "#444444", "#888888", 9, 3);
    mode_l->addWidget(_mode_poster_btn);
    mode_l->addWidget(_mode_cal_btn);
    add(mode, 14);

    // 2-3. Size.
    add(ribbon_label(_ribbon_row, "Size:", 10), 4);
    _size_cb = drop_down(_ribbon_row, 14, 10);
    for (const PosterSize& s : POSTER_SIZES()) _size_cb->addItem(qs(s.label));
    size_var.bind([this](const std::string& v) {
        const QSignalBlocker block(_size_cb);
        _size_cb->setCurrentText(qs(v));
    });
    add(_size_cb, 14);

    // 4-5. Layout.
    add(ribbon_label(_ribbon_row, "Layout:", 10), 4);
    layout_cb = drop_down(_ribbon_row, 16, 10);
    layout_var.bind([this](const std::string& v) {
        const QSignalBlocker block(layout_cb);
        layout_cb->setCurrentIndex(layout_cb->findText(qs(v)));
    });
    add(layout_cb, 14);

    // 6-9. Divider.
    add(ribbon_label(_ribbon_row, "Divider:", 10), 4);
    _divider_btn = new QPushButton("   ", _ribbon_row);
    _divider_btn->setFont(arial(10));
    _divider_btn->setCursor(Qt::PointingHandCursor);
    _divider_btn->setFocusPolicy(Qt::NoFocus);
    add(_divider_btn, 4);
    _divider_recent_frame = new QFrame(_ribbon_row);
    _divider_recent_frame->setStyleSheet(QString("QFrame { background: %1; }").arg(BAR_BG));
    auto* drl = new QHBoxLayout(_divider_recent_frame);
    drl->setContentsMargins(0, 0, 0, 0);
    drl->setSpacing(1);
    add(_divider_recent_frame, 6);

    _divider_width_var.set(_divider_width_px);
    _divider_width_box = new QWidget(_ribbon_row);
    _divider_width_box->setObjectName("divider_width_box");
    _divider_width_box->setStyleSheet(QString("#divider_width_box { background: %1; }").arg(BAR_BG));
    _divider_width_value_lbl = new QLabel(_divider_width_box);
    _divider_width_value_lbl->setFont(arial(7));
    _divider_width_value_lbl->setStyleSheet("QLabel { color: #cccccc; background: transparent; }");
    _divider_width_scale = new QSlider(Qt::Horizontal, _divider_width_box);
    _divider_width_scale->setRange(0, MAX_DIVIDER_PX);
    _divider_width_scale->setSingleStep(1);
    _divider_width_scale->setPageStep(1);
    _divider_width_scale->setFocusPolicy(Qt::NoFocus);
    _divider_width_scale->setStyleSheet(
        "QSlider { background: transparent; }"
        "QSlider::groove:horizontal { background: #444444; height: 8px; border: none; }"
        "QSlider::handle:horizontal { background: #cccccc; width: 14px; margin: -3px 0; border: none; }");
    {
        const int label_h = QFontMetrics(arial(7)).height();
        const int slider_h = std::max(16, _divider_width_scale->sizeHint().height());
        _divider_width_box->setFixedSize(90, label_h + slider_h);
        _divider_width_scale->setGeometry(0, label_h, 90, slider_h);
    }
    _divider_width_var.bind([this](const int& v) {
        const QSignalBlocker block(_divider_width_scale);
        _divider_width_scale->setValue(v);
        place_value_label(_divider_width_scale, _divider_width_value_lbl);
    });
    add(_divider_width_box, 14);

    // 10-16. Text controls.
    _add_text_btn = flat_button(_ribbon_row, "Add Text", arial(9, true), "#555555", "white", 6, 2);
    add(_add_text_btn, 8);
    text_entry = new QLineEdit(_ribbon_row);
    text_entry->setFont(arial(10));
    text_entry->setFixedWidth(chars_to_px(text_entry, 14) + 8);
    text_entry->setEnabled(false);
    add(text_entry, 8);
    _font_cb = drop_down(_ribbon_row, 14, 10);
    for (const std::string& f : FONT_FAMILIES) _font_cb->addItem(qs(f));
    _text_font_var.bind([this](const std::string& v) {
        const QSignalBlocker block(_font_cb);
        _font_cb->setCurrentText(qs(v));
    });
    _font_cb->setEnabled(false);
    add(_font_cb, 6);
    add(ribbon_label(_ribbon_row, "Size", 8), 2);
    _size_sb = new TextSizeBox(_ribbon_row);
    _size_sb->setFont(arial(10));
    _size_sb->set_width_chars(5);
    _text_size_var.bind([this](const int& v) { _size_sb->setText(QString::number(v)); });
    _size_sb->setEnabled(false);
    add(_size_sb, 6);
    _color_btn = new QPushButton("  A  ", _ribbon_row);
    _color_btn->setFont(arial(11, true));
    _color_btn->setCursor(Qt::PointingHandCursor);
    _color_btn->setFocusPolicy(Qt::NoFocus);
    _color_btn->setStyleSheet(color_button_style("#ffffff"));
    _color_btn->setEnabled(false);
    add(_color_btn, 4);
    _text_recent_frame = new QFrame(_ribbon_row);
    _text_recent_frame->setStyleSheet(QString("QFrame { background: %1; }").arg(BAR_BG));
    auto* trl = new QHBoxLayout(_text_recent_frame);
    trl->setContentsMargins(0, 0, 0, 0);
    trl->setSpacing(1);
    add(_text_recent_frame, 10);

    // 17.
    _refresh_recent_color_swatches();

    // 18-19. Undo and redo.
    row->addSpacing(8);
    _undo_btn = flat_button(_ribbon_row, "\u21b6", arial(12), "#444444", "#cccccc", 8, 1,
                            "#777777");
    _undo_btn->setEnabled(false);
    add(_undo_btn, 2);
    _redo_btn = flat_button(_ribbon_row, "\u21b7", arial(12), "#444444", "#cccccc", 8, 1,
                            "#777777");
    _redo_btn->setEnabled(false);
    add(_redo_btn, 0);

    _sync_divider_controls();

    // Bindings.
    connect(_mode_poster_btn, &QPushButton::clicked, this, [this] { _switch_mode("poster"); });
    connect(_mode_cal_btn, &QPushButton::clicked, this, [this] { _switch_mode("calendar"); });
    connect(_size_cb, &QComboBox::activated, this, [this](int i) {
        size_var.assign(_size_cb->itemText(i).toStdString());
        _on_size_changed();
    });
    connect(layout_cb, &QComboBox::activated, this, [this](int i) {
        layout_var.assign(layout_cb->itemText(i).toStdString());
        _on_layout_changed();
    });
    connect(_divider_btn, &QPushButton::clicked, this, [this] { _pick_divider_color(); });
    _divider_width_scale->installEventFilter(new SliderPressFilter(this, [this] { _push_undo(); }));
    connect(_divider_width_scale, &QSlider::valueChanged, this, [this](int v) {
        _divider_width_var.assign(v);
        place_value_label(_divider_width_scale, _divider_width_value_lbl);
        _on_divider_width_changed(QString::number(v));
    });
    connect(_add_text_btn, &QPushButton::clicked, this, [this] { _add_text_layer(); });
    connect(text_entry, &QLineEdit::textEdited, this, [this] { _on_text_entry_changed(); });
    connect(_font_cb, &QComboBox::activated, this, [this](int i) {
        _text_font_var.assign(_font_cb->itemText(i).toStdString());
        _on_text_font_changed();
    });
    _size_sb->on_commit = [this] { _on_text_size_changed(); };
    connect(_color_btn, &QPushButton::clicked, this, [this] { _pick_text_color(); });
    connect(_undo_btn, &QPushButton::clicked, this, [this] { _on_undo(); });
    connect(_redo_btn, &QPushButton::clicked, this, [this] { _on_redo(); });

    _relayout_ribbon_row();
    _ribbon_row->installEventFilter(new RowSizeFilter(this, [this] {
        const QSize natural = _ribbon_row->layout()->totalSizeHint();
        if (_ribbon_row->size() != natural) _ribbon_row->setFixedSize(natural);
    }));
}

void TessoryV2::_relayout_ribbon_row() {
    if (!_ribbon_row) return;
    // Swatches come and go inside the holders: drop the cached size hints on the way up
    // before measuring the row, or its fixed size would squeeze the gaps.
    for (QFrame* holder : {_divider_recent_frame, _text_recent_frame})
        if (holder) {
            holder->layout()->invalidate();
            holder->updateGeometry();
        }
    _ribbon_row->layout()->invalidate();
    const QSize natural = _ribbon_row->layout()->totalSizeHint();
    if (_ribbon_row->size() != natural) _ribbon_row->setFixedSize(natural);
    // Activated again, the layout reports later changes of its items to the filter.
    _ribbon_row->layout()->activate();
    _ribbon_row->move(10, std::max(0, (bottom_bar->height() - _ribbon_row->height()) / 2));
    if (_divider_width_scale) place_value_label(_divider_width_scale, _divider_width_value_lbl);
}

void TessoryV2::_build_canvas_buttons() {
    _canvas_buttons = new QFrame(canvas_frame);
    _canvas_buttons->setObjectName("canvas_buttons");
    _canvas_buttons->setStyleSheet(QString("#canvas_buttons { background: %1; }").arg(CANVAS_BG));
    auto* col = new QVBoxLayout(_canvas_buttons);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _photo_zone_btn = flat_button(_canvas_buttons, "Add Photo Zone", arial(9), "#444444", "#cccccc", 7, 3);
    _mockup_btn = flat_button(_canvas_buttons, "Preview Mockup", arial(10), "#444444", "white", 12, 7);
    _generate_btn = flat_button(_canvas_buttons, "Generate Poster", arial(11, true), "#2ECC71", "white", 18, 7);
    col->addWidget(_photo_zone_btn);
    col->addSpacing(8);
    col->addWidget(_mockup_btn);
    col->addSpacing(8);
    col->addWidget(_generate_btn);
    connect(_photo_zone_btn, &QPushButton::clicked, this, [this] { _toggle_photo_zone_mode(); });
    connect(_mockup_btn, &QPushButton::clicked, this, [this] { _preview_mockup(); });
    connect(_generate_btn, &QPushButton::clicked, this, [this] { _generate(); });
}

void TessoryV2::_place_canvas_buttons() {
    if (!_canvas_buttons || !canvas_frame) return;
    // Busy texts change the buttons' widths; the column follows them.
    _canvas_buttons->adjustSize();
    _canvas_buttons->move(canvas_frame->width() - 14 - _canvas_buttons->width(), 12);
    _canvas_buttons->raise();
}

void TessoryV2::_on_size_changed() {
    _push_undo(_last_known_size);
    _last_known_size = size_var.get();
    current_layout_idx = 0;
    const bool calendar = _mode == "calendar";
    if (calendar) {
        _cal_save_active_page();
        _cal_resize_all_pages_for_new_size();
        _cal_load_active_page();
    }
    _refresh_layouts();
    _refresh_cell_assignments();
    _refresh_tray();
    _draw_canvas();
    if (calendar)
        for (int i = 0; i < 13; ++i) _update_cal_strip_thumb(i);
}

void TessoryV2::_on_layout_changed() {
    _push_undo();
    const std::vector<LayoutOption>& options = layout_options(size_var.get(), image_count);
    current_layout_idx = 0;
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].label == layout_var.get()) {
            current_layout_idx = static_cast<int>(i);
            break;
        }
    _refresh_cell_assignments();
    _refresh_tray();
    _draw_canvas();
}

void TessoryV2::_refresh_layouts() {
    const std::vector<LayoutOption>& options = layout_options(size_var.get(), image_count);
    if (layout_cb) {
        const QSignalBlocker block(layout_cb);
        layout_cb->clear();
        for (const LayoutOption& o : options) layout_cb->addItem(qs(o.label));
    }
    current_layout_idx = std::max(0, std::min(current_layout_idx, static_cast<int>(options.size()) - 1));
    layout_var.set(options.empty() ? std::string() : options[current_layout_idx].label);
}

void TessoryV2::_sync_divider_controls() {
    if (_divider_btn) {
        _divider_btn->setStyleSheet(swatch_style(qs(_divider_color), 4));
        _divider_btn->setEnabled(_divider_width_px > 0);
    }
    _divider_width_var.set(_divider_width_px);
}

void TessoryV2::_pick_divider_color() {
    const std::optional<QString> chosen =
        prompter->choose_color(root, "Divider / background colour", qs(_divider_color));
    if (!chosen) return;
    _push_undo();
    _divider_color = chosen->toStdString();
    _sync_divider_controls();
    _preview_cache.clear();
    _draw_canvas();
    _remember_recent_color(*chosen);
}

void TessoryV2::_on_divider_width_changed(const QString& value_str) {
    bool ok = false;
    const double v = value_str.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return;
    _divider_width_px = clamp_divider_width(static_cast<long long>(std::trunc(v)));
    if (_divider_btn) _divider_btn->setEnabled(_divider_width_px > 0);
    _draw_canvas();
}

void TessoryV2::_remember_recent_color(const QString& hexcolor) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    list.push_back(hexcolor.toStdString());
    if (_settings.contains("recent_colors") && _settings["recent_colors"].is_array())
        for (const auto& c : _settings["recent_colors"]) {
            if (!is_recent_color(c)) continue;
            if (QString::fromStdString(c.get<std::string>()).compare(hexcolor, Qt::CaseInsensitive) == 0) continue;
            list.push_back(c);
        }
    while (static_cast<int>(list.size()) > _RECENT_COLORS_LIMIT) list.erase(list.size() - 1);
    _settings["recent_colors"] = list;
    _save_settings(_settings);
    _refresh_recent_color_swatches();
}

void TessoryV2::_refresh_recent_color_swatches() {
    std::vector<QString> colors;
    if (_settings.contains("recent_colors") && _settings["recent_colors"].is_array())
        for (const auto& c : _settings["recent_colors"]) {
            if (static_cast<int>(colors.size()) >= _RECENT_SWATCHES_SHOWN) break;
            if (is_recent_color(c)) colors.push_back(QString::fromStdString(c.get<std::string>()));
        }
    const std::pair<QFrame*, void (TessoryV2::*)(const QString&)> holders[] = {
        {_divider_recent_frame, &TessoryV2::_apply_recent_divider_color},
        {_text_recent_frame, &TessoryV2::_apply_recent_text_color}};
    for (const auto& entry : holders) {
        QFrame* holder = entry.first;
        const auto apply = entry.second;
        if (!holder) continue;
        // The swatch being clicked may be among them: let it finish its click first.
        for (QPushButton* old : holder->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            old->hide();
            holder->layout()->removeWidget(old);
            old->setParent(nullptr);
            old->deleteLater();
        }
        for (const QString& color : colors) {
            auto* sw = new QPushButton(holder);
            sw->setFont(arial(10));
            sw->setCursor(Qt::PointingHandCursor);
            sw->setFocusPolicy(Qt::NoFocus);
            sw->setStyleSheet(swatch_style(color, 0));
            sw->setProperty("color", color);
            const QFontMetrics fm(sw->font());
            sw->setFixedSize(fm.averageCharWidth() + 6, fm.height() + 4);
            holder->layout()->addWidget(sw);
            sw->show();  // counted by the holder's layout at once
            connect(sw, &QPushButton::clicked, this, [this, apply, color] { (this->*apply)(color); });
        }
    }
    _relayout_ribbon_row();
}

void TessoryV2::_apply_recent_divider_color(const QString& hexcolor) {
    _push_undo();
    _divider_color = hexcolor.toStdString();
    _sync_divider_controls();
    _preview_cache.clear();
    _draw_canvas();
    _remember_recent_color(hexcolor);
}

void TessoryV2::_apply_recent_text_color(const QString& hexcolor) {
    if (!valid_layer(_sel_layer, _text_layers.size())) return;
    _push_undo();
    _text_layers[*_sel_layer].color = hexcolor.toStdString();
    if (_color_btn) _color_btn->setStyleSheet(color_button_style(hexcolor));
    _draw_canvas();
    _remember_recent_color(hexcolor);
}

void TessoryV2::_pick_text_color() {
    if (!valid_layer(_sel_layer, _text_layers.size())) return;
    const std::optional<QString> chosen =
        prompter->choose_color(root, "Text colour", qs(_text_layers[*_sel_layer].color));
    if (!chosen) return;
    _push_undo();
    _text_layers[*_sel_layer].color = chosen->toStdString();
    if (_color_btn) _color_btn->setStyleSheet(color_button_style(*chosen));
    _draw_canvas();
    _remember_recent_color(*chosen);
}

void TessoryV2::_on_text_font_changed() {
    if (valid_layer(_sel_layer, _text_layers.size())) {
        _push_undo();
        _text_layers[*_sel_layer].font_family = _text_font_var.get();
    }
    _draw_canvas();
}

void TessoryV2::_on_text_size_changed() {
    if (!valid_layer(_sel_layer, _text_layers.size()) || !_size_sb) return;
    const std::optional<int> parsed = TextSizeBox::parse(_size_sb->text());
    if (!parsed) return;
    const int size = std::clamp(*parsed, TextSizeBox::kMin, TextSizeBox::kMax);
    _push_undo_coalesced({"text_size_spinbox", *_sel_layer});
    _text_layers[*_sel_layer].size_pt = size;
    _text_size_var.set(size);
    _draw_canvas();
}

void TessoryV2::_sync_text_ui_from_layer() {
    const TextLayer* layer = nullptr;
    if (_sel_layer && !_text_layers.empty()) {
        _sel_layer = std::clamp(*_sel_layer, 0, static_cast<int>(_text_layers.size()) - 1);
        layer = &_text_layers[*_sel_layer];
    } else {
        _sel_layer.reset();
    }
    const bool on = layer != nullptr;
    if (text_entry) {
        text_entry->clear();
        text_entry->setText(on ? qs(layer->text) : QString());
        text_entry->setEnabled(on);
    }
    if (_font_cb) {
        _text_font_var.set(on ? layer->font_family : "Arial");
        _font_cb->setEnabled(on);
    }
    if (_size_sb) {
        _text_size_var.set(on ? layer->size_pt : 120);
        _size_sb->setEnabled(on);
    }
    if (_color_btn) {
        _color_btn->setStyleSheet(color_button_style(on ? qs(layer->color) : QString("#ffffff")));
        _color_btn->setEnabled(on);
    }
}

}  // namespace tessory
