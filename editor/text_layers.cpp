// Text boxes on the page: adding, typing, selection, and the text branches of the
// canvas gestures (close, handles, move, wheel).
#include <algorithm>

#include "editor/editor_internal.h"
#include "editor/page_editor.h"
#include "output/fonts.h"

namespace tessory {

namespace {

// An empty string counts as blank too, since the search then finds nothing. Only these six ASCII
// characters are skipped, so a non-breaking space counts as text. press_text uses this same test
// to foresee whether select_text_layer will delete a layer; the two must agree, or a deletion
// would go without its undo step.
bool is_blank(const std::string& s) {
    return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

// An empty, negative or too large index fails. The range is checked on each use because a stored
// index can outlive the layer it was taken for.
bool valid_layer(const PageState& page, std::optional<int> idx) {
    return idx && *idx >= 0 && *idx < static_cast<int>(page.text_layers.size());
}

}  // namespace

void PageEditor::add_text_layer() {
    std::vector<TextLayer>& layers = page_.text_layers;
    // Sent before the layer is added, so a directly connected slot still finds the page as it was.
    emit undo_step_needed();
    const double n = static_cast<double>(layers.size());
    // Each new box starts 0.1 higher than the last, so fresh boxes don't cover each other: 0.93
    // for the first, 0.63 for the fourth. With nine layers the sum is 0.03, so from the tenth on
    // they start at 0.1.
    layers.push_back(_init_text_layer("", {0.5, std::max(0.1, 0.93 - 0.1 * n)}));
    s_._sel_layer = static_cast<int>(layers.size()) - 1;
    emit selected_text_layer_changed();
    draw();
    emit text_layer_added();
}

// Emits no undo step itself. Blank text is accepted here and the layer stays while selected;
// select_text_layer removes it later.
void PageEditor::set_selected_text(const std::string& text) {
    if (!valid_layer(page_, s_._sel_layer)) return;
    page_.text_layers[*s_._sel_layer].text = text;
    draw();
}

// Callers must go on with the returned index, not the one they passed, because deleting a blank
// layer may shift it. This neither draws nor asks for an undo step; both are left to the caller.
std::optional<int> PageEditor::select_text_layer(std::optional<int> idx) {
    std::vector<TextLayer>& layers = page_.text_layers;
    const std::optional<int> prev = s_._sel_layer;
    // A layer left without words disappears as soon as it loses the selection.
    if (valid_layer(page_, prev) && prev != idx && is_blank(layers[*prev].text)) {
        layers.erase(layers.begin() + *prev);
        // Layers behind the erased one move down by one. With blank layer 1 selected and 3 asked
        // for, the wanted layer is now at 2.
        if (idx && *idx > *prev) --*idx;
    }
    s_._sel_layer = idx;
    emit selected_text_layer_changed();
    return s_._sel_layer;
}

// The selected layer's close box and handles are tried first, then the layer boxes, then
// deselection. True means the press was used up here.
bool PageEditor::press_text(int x, int y) {
    std::vector<TextLayer>& layers = page_.text_layers;
    State& st = s_;
    if (valid_layer(page_, st._sel_layer)) {
        const int sel = *st._sel_layer;
        // A deletion is complete at the press, so its undo step is asked for at once and not left
        // pending as for the drags below.
        if (box_contains(st._text_close_bbox, x, y)) {
            emit undo_step_needed();
            layers.erase(layers.begin() + sel);
            st._sel_layer.reset();
            emit selected_text_layer_changed();
            draw();
            return true;
        }
        for (const char* name : HANDLE_ORDER) {
            const auto it = st._text_box_handles.find(name);
            if (it == st._text_box_handles.end() || !box_contains(it->second, x, y)) continue;
            // Only marks the step: drag_text_resize records it at the first real change, so a
            // click on a handle adds no step.
            st._undo_step_pending = true;
            const TextLayer& t = layers[sel];
            st._text_resize_idx = sel;
            st._text_resize_handle = name;
            // Holds the pointer, then the box's centre, then its width and height. Each drag event
            // is worked out from these start values, so rounding doesn't add up over a long drag.
            st._text_resize_start = std::array<double, 6>{static_cast<double>(x), static_cast<double>(y),
                                                           t.pos_frac[0],          t.pos_frac[1],
                                                           t.box_frac[0],          t.box_frac[1]};
            set_cursor(HANDLE_CURSORS.at(name));
            return true;
        }
    }
    // The last layer is drawn on top: where boxes overlap, it takes the press.
    for (int i = static_cast<int>(st._text_layer_bboxes.size()) - 1; i >= 0; --i) {
        if (!box_contains(st._text_layer_bboxes[i], x, y)) continue;
        // Selecting is no edit, but it deletes a blank layer that loses the selection;
        // otherwise the step waits for the move.
        if (st._sel_layer != i && valid_layer(page_, st._sel_layer) && is_blank(layers[*st._sel_layer].text))
            emit undo_step_needed();
        else
            st._undo_step_pending = true;
        // Pressing layer 2 while blank layer 0 is selected returns 1. The drag must store that
        // index, and t must be taken after this call, since erasing moves the layers.
        const std::optional<int> idx = select_text_layer(i);
        if (valid_layer(page_, idx)) {
            const TextLayer& t = layers[*idx];
            st._text_dragging_layer = idx;
            st._text_drag_start = std::array<double, 4>{static_cast<double>(x), static_cast<double>(y),
                                                         t.pos_frac[0], t.pos_frac[1]};
            set_cursor("fleur");
        }
        draw();
        return true;
    }
    if (st._sel_layer) {
        // Only a blank layer's deselection changes the page: it deletes the layer.
        if (valid_layer(page_, st._sel_layer) && is_blank(layers[*st._sel_layer].text)) emit undo_step_needed();
        select_text_layer(std::nullopt);
        draw();
    }
    // False even when a layer was just deselected, so the caller can still offer the press
    // elsewhere.
    return false;
}

// False means no resize is under way. Once one is, the answer is true even if nothing changes, so
// the caller doesn't take the movement for another gesture.
bool PageEditor::drag_text_resize(int x, int y) {
    State& st = s_;
    if (!st._text_resize_idx || !st._text_resize_handle || !st._text_resize_start) return false;
    if (!valid_layer(page_, st._text_resize_idx)) return true;
    const auto [w, h] = preview_dims();
    if (w <= 0 || h <= 0) return true;
    int pw, ph;
    page_size(pw, ph);
    const auto& s = *st._text_resize_start;
    const std::string& handle = *st._text_resize_handle;
    // Pointer travel as a share of the preview: 40 pixels on a preview 400 wide give 0.1.
    const double dfx = (x - s[0]) / w, dfy = (y - s[1]) / h;
    const double obw = s[4], obh = s[5];
    // Layers store their centre, but edges are easier to drag, so this turns to the top left
    // corner: centre 0.5 and width 0.4 give a left edge of 0.3.
    const double ox0 = s[2] - obw / 2, oy0 = s[3] - obh / 2;
    constexpr double m = 0.02;
    double fx0 = ox0, fy0 = oy0, fw = obw, fh = obh;
    if (handle.find('w') != std::string::npos) {
        // The right edge stays put. With left 0.3 and width 0.4, a drag of 0.5 to the right stops
        // at 0.68, leaving the minimum width of 0.02.
        const double left = std::max(0.0, std::min(ox0 + obw - m, ox0 + dfx));
        fw = obw - (left - ox0);
        fx0 = left;
    }
    if (handle.find('e') != std::string::npos) {
        // The minimum width is applied last, so it wins over the page's edge.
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
    TextLayer& t = page_.text_layers[*st._text_resize_idx];
    // Back to the centre form: a left edge moved from 0.3 to 0.4 with the right one at 0.7 gives
    // centre 0.55 and width 0.3.
    const std::array<double, 2> pos = {fx0 + fw / 2, fy0 + fh / 2}, box = {fw, fh};
    // Must come before the undo step is recorded, so an event that changes nothing records no step
    // and fits no text.
    if (pos == t.pos_frac && box == t.box_frac) return true;
    record_pending_step();
    t.pos_frac = pos;
    t.box_frac = box;
    // The text fills the new box as it will print.
    t.size_pt = _fit_text_size_to_box(t.text, t.font_family, static_cast<int>(fw * pw), static_cast<int>(fh * ph));
    // The size box shows the new size: left stale, it would write the old one back the
    // next time it loses focus or steps.
    if (st._sel_layer == st._text_resize_idx) emit text_size_fitted(t.size_pt);
    draw();
    return true;
}

bool PageEditor::drag_text_move(int x, int y) {
    State& st = s_;
    if (!st._text_dragging_layer || !st._text_drag_start) return false;
    if (!valid_layer(page_, st._text_dragging_layer)) return true;
    const auto [w, h] = preview_dims();
    if (w <= 0 || h <= 0) return true;
    const auto& s = *st._text_drag_start;
    // The limit is on the centre, not the edges, so part of a box may hang over the page's edge.
    const std::array<double, 2> pos = {editor::clamp01(s[2] + (x - s[0]) / w), editor::clamp01(s[3] + (y - s[1]) / h)};
    std::array<double, 2>& at = page_.text_layers[*st._text_dragging_layer].pos_frac;
    if (pos == at) return true;
    record_pending_step();
    at = pos;
    draw();
    return true;
}

// Acts on the layer under the pointer, whether selected or not, and selects it.
bool PageEditor::scroll_text(int x, int y, int delta) {
    const std::vector<std::optional<Box>>& boxes = s_._text_layer_bboxes;
    for (int i = static_cast<int>(boxes.size()) - 1; i >= 0; --i) {  // the topmost first
        if (!box_contains(boxes[i], x, y) || !valid_layer(page_, i)) continue;
        emit coalesced_undo_step_needed({"text_resize", i});
        // The size is changed before the selection: select_text_layer may erase a blank layer,
        // after which t and i could no longer be relied on.
        TextLayer& t = page_.text_layers[i];
        // Steps of 6 within 20 to 600: 598 goes up to 600, 22 goes down to 20.
        t.size_pt = std::max(20, std::min(600, t.size_pt + (delta > 0 ? 6 : -6)));
        select_text_layer(i);
        draw();
        return true;
    }
    return false;
}

}  // namespace tessory
