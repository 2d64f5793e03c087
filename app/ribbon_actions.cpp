// The application object's side of the ribbon and the canvas buttons: building the panel
// and wiring its signals, and the handlers that change the page from its controls.
#include <QFrame>
#include <QRegularExpression>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "app/tessory.h"

#include "editor/editor_internal.h"
#include "ui/style.h"
#include "ui/text_size_box.h"

namespace tessory {

namespace {

// Guards each use of *_sel_layer in the handlers below: the selection can be empty or hold an
// index past the end. With two layers, 0 and 1 pass while 2 fails.
bool valid_layer(const std::optional<int>& sel, size_t n) { return sel && *sel >= 0 && *sel < static_cast<int>(n); }

// A stored recent colour as the chooser gives it; anything else in the settings file is
// damage and is passed over, since the page compositor knows only this form.
bool is_recent_color(const nlohmann::ordered_json& c) {
    // The type is tested first because get<std::string>() throws on a number, object or null.
    if (!c.is_string()) return false;
    static const QRegularExpression form("^#[0-9A-Fa-f]{6}$");
    return form.match(QString::fromStdString(c.get<std::string>())).hasMatch();
}

}  // namespace

void TessoryV2::_build_bottom_bar() {
    // The order matters here: the ribbon's widgets are built before the bindings and first
    // refreshes that show values in them, and the signals are connected last, so nothing emitted
    // while the first values are filled in reaches the handlers.
    _divider_width_var.set(_divider_width_px);
    ribbon_->build(bottom_bar);
    size_var.bind([this](const std::string& v) { ribbon_->show_size(qs(v)); });
    layout_var.bind([this](const std::string& v) { ribbon_->show_layout(qs(v)); });
    _divider_width_var.bind([this](const int& v) { ribbon_->show_divider_width(v); });
    _text_font_var.bind([this](const std::string& v) { ribbon_->show_font(qs(v)); });
    _text_size_var.bind([this](const int& v) { ribbon_->show_text_size(v); });
    _refresh_recent_color_swatches();
    _sync_divider_controls();

    connect(ribbon_, &Ribbon::modeChosen, this, [this](const QString& mode) { _switch_mode(mode.toStdString()); });
    connect(ribbon_, &Ribbon::sizeChosen, this, [this](const QString& label) {
        // Returns before size_var is assigned, so the list's last entry is not taken for a size
        // label and the former size stays in force while the user is asked.
        if (label == CUSTOM_SIZE_ITEM) return _choose_custom_size();
        size_var.assign(label.toStdString());
        _on_size_changed();
    });
    connect(ribbon_, &Ribbon::layoutChosen, this, [this](const QString& label) {
        layout_var.assign(label.toStdString());
        _on_layout_changed();
    });
    connect(ribbon_, &Ribbon::pickDividerColor, this, &TessoryV2::_pick_divider_color);
    // The drag's one undo step, before the slider moves.
    connect(ribbon_, &Ribbon::dividerWidthPressed, this, [this] { _push_undo(); });
    // No undo step is pushed here, since a drag sends many values; the press before it has already
    // saved the state.
    connect(ribbon_, &Ribbon::dividerWidthChanged, this, [this](const QString& value) {
        _divider_width_var.assign(value.toInt());
        _on_divider_width_changed(value);
    });
    connect(ribbon_, &Ribbon::recentDividerColorChosen, this, &TessoryV2::_apply_recent_divider_color);
    connect(ribbon_, &Ribbon::addText, this, &TessoryV2::_add_text_layer);
    connect(ribbon_, &Ribbon::textEdited, this, [this] { _on_text_entry_changed(); });
    connect(ribbon_, &Ribbon::fontChosen, this, [this](const QString& family) {
        _text_font_var.assign(family.toStdString());
        _on_text_font_changed();
    });
    connect(ribbon_, &Ribbon::textSizeChanged, this, &TessoryV2::_on_text_size_changed);
    connect(ribbon_, &Ribbon::pickTextColor, this, &TessoryV2::_pick_text_color);
    connect(ribbon_, &Ribbon::recentTextColorChosen, this, &TessoryV2::_apply_recent_text_color);
    connect(ribbon_, &Ribbon::undo, this, &TessoryV2::_on_undo);
    connect(ribbon_, &Ribbon::redo, this, &TessoryV2::_on_redo);

    _relayout_ribbon_row();
}

void TessoryV2::_build_canvas_buttons() {
    ribbon_->build_canvas_buttons(canvas_frame);
    _add_export_button();
    connect(ribbon_, &Ribbon::togglePhotoZone, this, &TessoryV2::_toggle_photo_zone_mode);
    connect(ribbon_, &Ribbon::previewMockup, this, &TessoryV2::_preview_mockup);
    connect(ribbon_, &Ribbon::generate, this, &TessoryV2::_generate);
}

void TessoryV2::_place_canvas_buttons() {
    // Can be called before the column or either host exists; there is nothing to measure then.
    if (!_canvas_buttons || !canvas_frame || !bottom_bar) return;
    int pw, ph;
    _page_size(pw, ph);
    // Decided on the area the page would have with the column floating (the ribbon may
    // be a line shorter then), so that docking cannot undo its own reason.
    const int fw = canvas_frame->width();
    // Canvas and bar share one height, so what the bar would give up by floating the buttons is
    // added to the canvas. With a canvas of 600, a bar of 94 and a floating bar height of 54, the
    // page is judged in 640.
    const int fh = canvas_frame->height() + bottom_bar->height() - ribbon_->floating_bar_height(bottom_bar->width());
    const auto [w, h] = editor::preview_dims(fw, fh, pw, ph);
    const int cw = w + 2 * POSTER_OFF + SHADOW_OFF, ch = h + 2 * POSTER_OFF + SHADOW_OFF;
    // The page is centred in the area, or starts at 0 when it is larger. If fw is 1000 (above the
    // minimum) and cw is 700, it covers x 150 to 849. A column 120 wide starts at 866, or 860 with
    // its margin, and clears it; at cw 730 the page reaches 864 and, if they also meet vertically,
    // the buttons dock.
    const QRect page(std::max(0, (std::max(fw, MIN_CANVAS_W) - cw) / 2), std::max(0, (std::max(fh, MIN_CANVAS_H) - ch) / 2),
                     cw, ch);
    const QSize col = ribbon_->floating_buttons_size();
    const QRect column(fw - 14 - col.width(), 12, col.width(), col.height());
    // A few pixels of air between the column and the page's shadow.
    // A zoomed view fills the area: the column would always be on the page.
    const bool docked = _view_zoom > 1.0 || column.adjusted(-6, -6, 6, 6).intersects(page);
    if (_export_menu_btn) {
        // Docked in a bar too narrow for it, the export button gives way: File → Export… stays.
        int row = 0;
        for (QWidget* b : {static_cast<QWidget*>(_photo_zone_btn), static_cast<QWidget*>(_mockup_btn),
                           static_cast<QWidget*>(_generate_btn), static_cast<QWidget*>(_export_menu_btn)})
            row += b->sizeHint().width() + 8;
        // Four buttons of 100 px need 4 * 108 = 432, so the bar must be at least 452 wide to keep
        // the export button while docked. When floating it is shown whatever the width.
        _export_menu_btn->setVisible(!docked || row <= bottom_bar->width() - 20);
    }
    // The state is switched before placing, because the column is positioned only while it floats.
    ribbon_->set_canvas_buttons_docked(docked);
    ribbon_->place_canvas_buttons();
}

void TessoryV2::_on_size_changed() {
    // size_var already holds the new size here, so the former one is handed over for the undo
    // step; _last_known_size is then moved on, ready for the next change.
    _push_undo(_last_known_size);
    _last_known_size = size_var.get();
    // The index belonged to the old size's list of layouts; _refresh_layouts below picks the label
    // for 0 from the new list.
    current_layout_idx = 0;
    const bool calendar = _mode == "calendar";
    if (calendar) {
        // The active page's edits are saved first so that the resize includes them, and the page
        // is loaded again afterwards to work on the resized copy.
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
    // Pushed while current_layout_idx still points at the former layout, although layout_var
    // already holds the new label.
    _push_undo();
    const std::vector<LayoutOption>& options = layout_options(size_var.get(), image_count);
    // Turns the label into its index in the options for this size and image count: the third label
    // gives 2. The first match wins, and a label not in the list falls back to 0.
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
    std::vector<QString> labels;
    for (const LayoutOption& o : options) labels.push_back(qs(o.label));
    ribbon_->set_layouts(labels);
    // Keeps the index if it still fits, else takes the last option: 5 with three options becomes
    // 2. For an empty list the inner min gives -1 and the max brings it to 0, which is why the
    // next line tests for empty before indexing.
    current_layout_idx = std::max(0, std::min(current_layout_idx, static_cast<int>(options.size()) - 1));
    layout_var.set(options.empty() ? std::string() : options[current_layout_idx].label);
}

void TessoryV2::_sync_divider_controls() {
    // A width of 0 means no divider is drawn between cells, so its colour control is disabled.
    ribbon_->show_divider_color(qs(_divider_color), _divider_width_px > 0);
    _divider_width_var.set(_divider_width_px);
}

void TessoryV2::_pick_divider_color() {
    const std::optional<QString> chosen =
        prompter->choose_color(root, "Divider / background colour", qs(_divider_color));
    // A cancelled dialog leaves before the undo step, so it adds nothing to the history.
    if (!chosen) return;
    _push_undo();
    _divider_color = chosen->toStdString();
    _sync_divider_controls();
    // Emptied before the redraw, so that no preview kept from the former colour is used.
    _preview_cache.clear();
    _draw_canvas();
    _remember_recent_color(*chosen);
}

void TessoryV2::_on_divider_width_changed(const QString& value_str) {
    bool ok = false;
    const double v = value_str.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return;
    _divider_width_px = clamp_divider_width(static_cast<long long>(std::trunc(v)));
    ribbon_->set_divider_color_enabled(_divider_width_px > 0);
    _draw_canvas();
}

void TessoryV2::_remember_recent_color(const QString& hexcolor) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    list.push_back(hexcolor.toStdString());
    if (_settings.contains("recent_colors") && _settings["recent_colors"].is_array())
        for (const auto& c : _settings["recent_colors"]) {
            if (!is_recent_color(c)) continue;
            // The same colour in other letter case is a duplicate, and the new spelling at the
            // front replaces it: choosing #ff0000 with #FF0000 and #00ff00 stored gives #ff0000,
            // #00ff00.
            if (QString::fromStdString(c.get<std::string>()).compare(hexcolor, Qt::CaseInsensitive) == 0) continue;
            list.push_back(c);
        }
    while (static_cast<int>(list.size()) > _RECENT_COLORS_LIMIT) list.erase(list.size() - 1);
    // Stored after the loop, which is still reading the old array while the new one is built.
    // Trimming from the end has dropped the least recent colours.
    _settings["recent_colors"] = list;
    _save_settings(_settings);
    _refresh_recent_color_swatches();
}

void TessoryV2::_refresh_recent_color_swatches() {
    std::vector<QString> colors;
    if (_settings.contains("recent_colors") && _settings["recent_colors"].is_array())
        for (const auto& c : _settings["recent_colors"]) {
            // Counts accepted colours, not entries read, so a damaged entry does not use up a
            // swatch. With no stored list the ribbon gets an empty vector.
            if (static_cast<int>(colors.size()) >= _RECENT_SWATCHES_SHOWN) break;
            if (is_recent_color(c)) colors.push_back(QString::fromStdString(c.get<std::string>()));
        }
    ribbon_->show_recent_colors(colors);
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
    // Without a selected layer a swatch click changes nothing, not even the order of the recent
    // colours.
    if (!valid_layer(_sel_layer, _text_layers.size())) return;
    _push_undo();
    _text_layers[*_sel_layer].color = hexcolor.toStdString();
    // Unlike font and size, the text colour has no bound variable, so the ribbon is told directly.
    ribbon_->show_text_color(hexcolor);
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
    ribbon_->show_text_color(*chosen);
    _draw_canvas();
    _remember_recent_color(*chosen);
}

void TessoryV2::_on_text_font_changed() {
    // With no layer selected, the chosen family just stays in _text_font_var.
    if (valid_layer(_sel_layer, _text_layers.size())) {
        _push_undo();
        _text_layers[*_sel_layer].font_family = _text_font_var.get();
    }
    _draw_canvas();
}

void TessoryV2::_on_text_size_changed() {
    if (!valid_layer(_sel_layer, _text_layers.size()) || !_size_sb) return;
    const std::optional<int> parsed = TextSizeBox::parse(ribbon_->typed_text_size());
    // Text that does not parse, such as a half-typed entry, leaves the layer's size and the undo
    // history alone.
    if (!parsed) return;
    const int size = std::clamp(*parsed, TextSizeBox::kMin, TextSizeBox::kMax);
    // The key includes the layer's index, so a run of arrow steps on one layer can share an undo
    // step without merging with changes to another.
    _push_undo_coalesced({"text_size_spinbox", *_sel_layer});
    _text_layers[*_sel_layer].size_pt = size;
    // Puts the clamped size back in the box when the typed one was out of range.
    _text_size_var.set(size);
    _draw_canvas();
}

void TessoryV2::_sync_text_ui_from_layer() {
    const TextLayer* layer = nullptr;
    if (_sel_layer && !_text_layers.empty()) {
        // Brings a selection left over from a longer list back into range: index 4 with three
        // layers becomes 2. This and the reset below happen even when the text controls do not
        // exist yet.
        _sel_layer = std::clamp(*_sel_layer, 0, static_cast<int>(_text_layers.size()) - 1);
        layer = &_text_layers[*_sel_layer];
    } else {
        _sel_layer.reset();
    }
    if (!text_entry) return;
    const bool on = layer != nullptr;
    // With no layer the controls fall back to Arial, 120 and white, and are shown disabled with
    // empty text.
    _text_font_var.assign(on ? layer->font_family : "Arial");
    _text_size_var.assign(on ? layer->size_pt : 120);
    Ribbon::TextLook look;
    look.text = on ? qs(layer->text) : QString();
    look.font = qs(_text_font_var.get());
    look.size = _text_size_var.get();
    look.color = on ? qs(layer->color) : QString("#ffffff");
    look.enabled = on;
    ribbon_->show_text_look(look);
}

}  // namespace tessory
