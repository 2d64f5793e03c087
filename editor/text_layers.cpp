// Text boxes on the page: adding, typing, selection, and the text branches of the
// canvas gestures (close, handles, move, wheel).
#include <QLineEdit>

#include <algorithm>

#include "app/tessory.h"
#include "editor/editor_internal.h"
#include "output/fonts.h"

namespace tessory {

namespace {

bool is_blank(const std::string& s) {
    return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

bool valid_layer(const TessoryV2& app, std::optional<int> idx) {
    return idx && *idx >= 0 && *idx < static_cast<int>(app._text_layers.size());
}

}  // namespace

void TessoryV2::_add_text_layer() {
    _push_undo();
    const double n = static_cast<double>(_text_layers.size());
    _text_layers.push_back(_init_text_layer("", {0.5, std::max(0.1, 0.93 - 0.1 * n)}));
    _sel_layer = static_cast<int>(_text_layers.size()) - 1;
    _sync_text_ui_from_layer();
    _draw_canvas();
    if (text_entry) text_entry->setFocus();
}

void TessoryV2::_on_text_entry_changed() {
    if (!valid_layer(*this, _sel_layer) || !text_entry) return;
    _text_layers[*_sel_layer].text = text_entry->text().toStdString();
    _draw_canvas();
}

std::optional<int> TessoryV2::_select_text_layer(std::optional<int> idx) {
    const std::optional<int> prev = _sel_layer;
    // A layer left without words disappears as soon as it loses the selection.
    if (valid_layer(*this, prev) && prev != idx && is_blank(_text_layers[*prev].text)) {
        _text_layers.erase(_text_layers.begin() + *prev);
        if (idx && *idx > *prev) --*idx;
    }
    _sel_layer = idx;
    _sync_text_ui_from_layer();
    return _sel_layer;
}

namespace editor {

bool press_text(TessoryV2& app, int x, int y) {
    if (valid_layer(app, app._sel_layer)) {
        const int sel = *app._sel_layer;
        if (box_contains(app._text_close_bbox, x, y)) {
            app._push_undo();
            app._text_layers.erase(app._text_layers.begin() + sel);
            app._sel_layer.reset();
            app._sync_text_ui_from_layer();
            app._draw_canvas();
            return true;
        }
        for (const char* name : HANDLE_ORDER) {
            const auto it = app._text_box_handles.find(name);
            if (it == app._text_box_handles.end() || !box_contains(it->second, x, y)) continue;
            app._push_undo();
            const TextLayer& t = app._text_layers[sel];
            app._text_resize_idx = sel;
            app._text_resize_handle = name;
            app._text_resize_start = std::array<double, 6>{static_cast<double>(x), static_cast<double>(y),
                                                           t.pos_frac[0],          t.pos_frac[1],
                                                           t.box_frac[0],          t.box_frac[1]};
            app._set_canvas_cursor(HANDLE_CURSORS.at(name));
            return true;
        }
    }
    for (int i = 0; i < static_cast<int>(app._text_layer_bboxes.size()); ++i) {
        if (!box_contains(app._text_layer_bboxes[i], x, y)) continue;
        app._push_undo();
        const std::optional<int> idx = app._select_text_layer(i);
        if (valid_layer(app, idx)) {
            const TextLayer& t = app._text_layers[*idx];
            app._text_dragging_layer = idx;
            app._text_drag_start = std::array<double, 4>{static_cast<double>(x), static_cast<double>(y),
                                                         t.pos_frac[0], t.pos_frac[1]};
            app._set_canvas_cursor("fleur");
        }
        app._draw_canvas();
        return true;
    }
    if (app._sel_layer) {
        app._push_undo();
        app._select_text_layer(std::nullopt);
        app._draw_canvas();
    }
    return false;
}

bool drag_text_resize(TessoryV2& app, int x, int y) {
    if (!app._text_resize_idx || !app._text_resize_handle || !app._text_resize_start) return false;
    if (!valid_layer(app, app._text_resize_idx)) return true;
    const auto [w, h] = app._get_preview_dims();
    if (w <= 0 || h <= 0) return true;
    int pw, ph;
    app._page_size(pw, ph);
    const auto& s = *app._text_resize_start;
    const std::string& handle = *app._text_resize_handle;
    const double dfx = (x - s[0]) / w, dfy = (y - s[1]) / h;
    const double obw = s[4], obh = s[5];
    const double ox0 = s[2] - obw / 2, oy0 = s[3] - obh / 2;
    constexpr double m = 0.02;
    double fx0 = ox0, fy0 = oy0, fw = obw, fh = obh;
    if (handle.find('w') != std::string::npos) {
        const double left = std::max(0.0, std::min(ox0 + obw - m, ox0 + dfx));
        fw = obw - (left - ox0);
        fx0 = left;
    }
    if (handle.find('e') != std::string::npos) {
        const double right = std::max(fx0 + m, std::min(1.0, ox0 + obw + dfx));
        fw = right - fx0;
    }
    if (handle.find('n') != std::string::npos) {
        const double top = std::max(0.0, std::min(oy0 + obh - m, oy0 + dfy));
        fh = obh - (top - oy0);
        fy0 = top;
    }
    if (handle.find('s') != std::string::npos) {
        const double bottom = std::max(fy0 + m, std::min(1.0, oy0 + obh + dfy));
        fh = bottom - fy0;
    }
    TextLayer& t = app._text_layers[*app._text_resize_idx];
    t.pos_frac = {fx0 + fw / 2, fy0 + fh / 2};
    t.box_frac = {fw, fh};
    // The text fills the new box as it will print.
    t.size_pt = _fit_text_size_to_box(t.text, t.font_family, static_cast<int>(fw * pw), static_cast<int>(fh * ph));
    // The size box shows the new size: left stale, it would write the old one back the
    // next time it loses focus or steps.
    if (app._sel_layer == app._text_resize_idx) app._text_size_var.set(t.size_pt);
    app._draw_canvas();
    return true;
}

bool drag_text_move(TessoryV2& app, int x, int y) {
    if (!app._text_dragging_layer || !app._text_drag_start) return false;
    if (!valid_layer(app, app._text_dragging_layer)) return true;
    const auto [w, h] = app._get_preview_dims();
    if (w <= 0 || h <= 0) return true;
    const auto& s = *app._text_drag_start;
    app._text_layers[*app._text_dragging_layer].pos_frac = {clamp01(s[2] + (x - s[0]) / w),
                                                            clamp01(s[3] + (y - s[1]) / h)};
    app._draw_canvas();
    return true;
}

bool scroll_text(TessoryV2& app, int x, int y, int delta) {
    for (int i = 0; i < static_cast<int>(app._text_layer_bboxes.size()); ++i) {
        if (!box_contains(app._text_layer_bboxes[i], x, y) || !valid_layer(app, i)) continue;
        app._push_undo_coalesced({"text_resize", i});
        TextLayer& t = app._text_layers[i];
        t.size_pt = std::max(20, std::min(600, t.size_pt + (delta > 0 ? 6 : -6)));
        app._select_text_layer(i);
        app._draw_canvas();
        return true;
    }
    return false;
}

}  // namespace editor
}  // namespace tessory
