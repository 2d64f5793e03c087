// The live page preview: placement, the display list, the hit-test registers, and the
// two caches (preview images per photo, rendered cells).
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "editor/canvas_widget.h"
#include "editor/editor_internal.h"
#include "editor/page_editor.h"
#include "output/compositor.h"
#include "ui/style.h"

namespace tessory {

namespace {

using editor::zone_box;

constexpr const char* ZONE_COLOR = "#ff8800";
constexpr const char* TEXT_SEL_COLOR = "#44aaff";

// The two points are opposite corners in canvas pixels, and oval_item() builds on this helper, so
// a change to how the corners are stored reaches the ovals too.
CanvasItem rect_item(double x0, double y0, double x1, double y1, const QString& fill,
                     const QString& outline, double width, const char* tag) {
    CanvasItem it;
    it.kind = CanvasItem::Kind::Rect;
    it.points = {{x0, y0}, {x1, y1}};
    it.fill = fill;
    it.outline = outline;
    it.width = width;
    it.tag = tag;
    return it;
}

CanvasItem oval_item(double x0, double y0, double x1, double y1, const QString& fill,
                     const QString& outline, const char* tag) {
    // An oval is a rectangle item with its kind switched, so its two points are the corners of its
    // bounding box rather than a centre and radii.
    CanvasItem it = rect_item(x0, y0, x1, y1, fill, outline, 1.0, tag);
    it.kind = CanvasItem::Kind::Oval;
    return it;
}

// What the single point means depends on the anchor: with "center" it is the middle of the text,
// with "s" the middle of its bottom edge, with "ne" its top-right corner. The colour goes into
// text_color, not fill.
CanvasItem text_item(double x, double y, const QString& text, const QFont& font,
                     const QString& color, const char* anchor, const char* tag) {
    CanvasItem it;
    it.kind = CanvasItem::Kind::Text;
    it.points = {{x, y}};
    it.text = text;
    it.font = font;
    it.text_color = color;
    it.anchor = anchor;
    it.tag = tag;
    return it;
}

CanvasItem line_item(double x0, double y0, double x1, double y1, const QString& color, const char* tag) {
    CanvasItem it;
    it.kind = CanvasItem::Kind::Line;
    it.points = {{x0, y0}, {x1, y1}};
    // A line takes its colour from outline, and its width stays at the CanvasItem default.
    it.outline = color;
    it.tag = tag;
    return it;
}

// Text that is nothing but whitespace comes back empty, which is how draw() decides that a text
// layer has nothing to show. For "  Hi \n", first is 2 and last is 3, so two characters are kept.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(first, last - first + 1);
}

constexpr int HANDLE_HALF = 5;
constexpr int CLOSE_RADIUS = 8;
constexpr int CLOSE_OFFSET = 12;  // outside the box's top-right corner
constexpr int CLOSE_INSET = 14;   // inside it, clear of the corner handle

// Shifts [lo, hi] into [0, limit - 1] without changing its length, as far as it fits.
void keep_inside(int& lo, int& hi, int limit) {
    // The high end is corrected first and the low end second, so a span longer than the limit ends
    // up starting at 0 and overruns at the high end. With limit 100, [95, 105] becomes [89, 99].
    if (hi > limit - 1) {
        lo -= hi - (limit - 1);
        hi = limit - 1;
    }
    if (lo < 0) {
        // lo is still negative here, so this moves hi up by the same amount; it has to run before
        // lo is zeroed or the length would change. [-5, 5] becomes [0, 10].
        hi -= lo;
        lo = 0;
    }
}

// Where the close button sits on a canvas of canvas_w x canvas_h, from the centre (hx, hy)
// of the top-right handle as placed: beyond that corner, or, on an axis where that spot
// leaves the canvas (a box touching the page's top or right edge), inside it, below the
// top handles or left of the right ones.
std::array<int, 2> close_centre(int hx, int hy, int canvas_w, int canvas_h) {
    int cx = hx + CLOSE_OFFSET, cy = hy - CLOSE_OFFSET;
    // The two axes are decided separately. On a canvas 400 wide, hx = 394 would put the button's
    // right side at 414, past 399, so cx becomes 380; hx = 200 simply gives 212.
    if (cx + CLOSE_RADIUS > canvas_w - 1) cx = hx - CLOSE_INSET;
    if (cy - CLOSE_RADIUS < 0) cy = hy + CLOSE_INSET;
    // The inner max keeps the upper bound from dropping below the lower one on a canvas narrower
    // than 17 pixels, since std::clamp is undefined for crossed bounds.
    cx = std::clamp(cx, CLOSE_RADIUS, std::max(CLOSE_RADIUS, canvas_w - 1 - CLOSE_RADIUS));
    cy = std::clamp(cy, CLOSE_RADIUS, std::max(CLOSE_RADIUS, canvas_h - 1 - CLOSE_RADIUS));
    return {cx, cy};
}

// The eight handles and the close button of a selected zone or text box, all kept on the
// canvas so that each can be seen and pressed.
void add_selection_decor(CanvasWidget& cv, const Box& b, const QString& handle_outline,
                         std::map<std::string, Box>& handles, std::optional<Box>& close_box,
                         const char* handle_tag, const char* close_tag) {
    const auto [x0, y0, x1, y1] = b;
    const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    const std::array<std::pair<const char*, std::array<int, 2>>, 8> spots = {{
        {"nw", {x0, y0}}, {"n", {mx, y0}}, {"ne", {x1, y0}}, {"w", {x0, my}},
        {"e", {x1, my}}, {"sw", {x0, y1}}, {"s", {mx, y1}}, {"se", {x1, y1}}}};
    // The box is shifted before it is both drawn and registered, so the area that reacts to the
    // mouse is the handle as seen. At a page corner that may no longer be centred on the box's own
    // corner.
    for (const auto& [name, p] : spots) {
        Box hb{p[0] - HANDLE_HALF, p[1] - HANDLE_HALF, p[0] + HANDLE_HALF, p[1] + HANDLE_HALF};
        keep_inside(hb[0], hb[2], cv.width());
        keep_inside(hb[1], hb[3], cv.height());
        cv.add(rect_item(hb[0], hb[1], hb[2], hb[3], "#ffffff", handle_outline, 1.0, handle_tag));
        handles[name] = hb;
    }
    // The handle is read back after the loop has shifted it, so the close button is placed from
    // where the handle really is, not from the raw corner of b.
    const Box& ne = handles["ne"];
    const auto [cx, cy] = close_centre((ne[0] + ne[2]) / 2, (ne[1] + ne[3]) / 2, cv.width(), cv.height());
    const int r = CLOSE_RADIUS;
    cv.add(oval_item(cx - r, cy - r, cx + r, cy + r, "#cc3333", "#ffffff", close_tag));
    cv.add(text_item(cx, cy, QString::fromUtf8("\u00d7"), arial(10, true), "#ffffff", "center",
                     close_tag));
    // The hit area is the square around the circle, so a press just off the round edge, in a
    // corner of that square, still falls within it.
    close_box = Box{cx - r, cy - r, cx + r, cy + r};
}

// The last branch relies on the caller asking only for values under 300, as its wording says. 120
// gives bold red, 180 gives WARN_FG and 250 gives grey; color and bold are set on each path.
QString dpi_warning_text(int eff_dpi, QString& color, bool& bold) {
    QString ending;
    bold = false;
    if (eff_dpi < 150) {
        ending = QString::fromUtf8(" DPI \u2014 too pixelated");
        color = "#ff4444";
        bold = true;
    } else if (eff_dpi < 200) {
        ending = QString::fromUtf8(" DPI \u2014 may be soft");
        color = WARN_FG;
    } else {
        ending = QString::fromUtf8(" DPI \u2014 below 300");
        color = "#aaaaaa";
    }
    return QString::fromUtf8("\u26a0 ~") + QString::number(eff_dpi) + ending;
}

// The print resolution of a photo framed in a cell. Fill crops the photo to the cell, so
// the side with fewer photo pixels per cell pixel sets the scale, and zoom enlarges it
// further; fit shows the whole photo, so the other side sets it, and zoom is not applied.
int effective_dpi(const ImageEntry& e, const CellRect& c, const CellState& st) {
    // The cell is measured in page pixels, counted at 300 to the inch. A 3000 x 2000 photo in a
    // 1500 x 1500 cell has rx = 2 and ry = 1.33: fill gives 400, fill at zoom 2 gives 200, and fit
    // gives 600.
    const double rx = static_cast<double>(e.orig_w) / c.w(), ry = static_cast<double>(e.orig_h) / c.h();
    double ppi;
    if (st.mode == "fit") {
        ppi = 300.0 * std::max(rx, ry);
    } else {
        // A zero or negative zoom counts as 1, which keeps the division below meaningful.
        const double zoom = st.zoom > 0.0 ? st.zoom : 1.0;
        ppi = 300.0 * std::min(rx, ry) / zoom;
    }
    // The cap keeps the conversion to int in range when a cell is extremely small. The fraction is
    // dropped, so 299.9 becomes 299 and still falls under the warning limit of 300.
    return static_cast<int>(std::min(1e6, ppi));
}

// Cached renders are kept in the painter's native format so repaints blit them directly.
QImage drawable(const RgbImage& img) {
    return to_qimage(img).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

std::pair<int, int> PageEditor::preview_dims() const {
    int pw, ph;
    page_size(pw, ph);
    return editor::preview_dims(host_ ? host_->width() : 0, host_ ? host_->height() : 0, pw, ph);
}

// The photo is loaded on first request and then served from the cache. The pointer refers to the
// cached entry, so it must not be kept past that entry's removal. Null means a bad index or a
// failed load, and callers have to check for it.
const RgbImage* PageEditor::preview_image(int image_idx) {
    const std::vector<ImageEntry>& images = in_.images;
    if (image_idx < 0 || image_idx >= static_cast<int>(images.size())) return nullptr;
    if (auto it = s_._preview_pil.find(image_idx); it != s_._preview_pil.end()) return &it->second;
    try {
        RgbImage pil = load_preview(images[image_idx].source_path(), PREVIEW_MAX_SIZE);
        return &s_._preview_pil.emplace(image_idx, std::move(pil)).first->second;
    } catch (const std::exception&) {
        // Nothing is stored, so the next repaint tries again; load errors were shown
        // when the photo was added.
        return nullptr;
    }
}

// An explicit framing wins over the cell's stored state, and with neither, or with a cell that has
// no state, the default CellState applies. The size is in pixels of the finished image, which
// draw() passes as device pixels. A null QImage is returned whenever nothing can be rendered.
QImage PageEditor::render_cell(int image_idx, int cw, int ch, std::optional<int> cell,
                               std::optional<CellState> framing) {
    const std::vector<CellState>& cell_states = page_.cell_states;
    std::map<PreviewKey, QImage>& cache = s_._preview_cache;
    CellState st;
    if (framing) st = *framing;
    else if (cell && *cell >= 0 && *cell < static_cast<int>(cell_states.size())) st = cell_states[*cell];
    if (cw < 1 || ch < 1) return {};
    const RgbImage* pil = preview_image(image_idx);
    if (!pil || pil->empty()) return {};
    try {
        if (st.mode == "fit") {
            // The last key field separates fit from fill renders of the same photo and size. Zoom
            // and pan are not needed in a fit key, because fit_region() is not given them.
            const PreviewKey key{image_idx, cw, ch, true};
            if (auto it = cache.find(key); it != cache.end()) return it->second;
            QImage q = drawable(fit_region(*pil, cw, ch));
            cache[key] = q;
            return q;
        }
        // Only unzoomed, unpanned fills are cached, because the key has no room for zoom or pan.
        // Storing a zoomed render would hand it to another cell that shows the same photo at the
        // same size with default framing.
        const bool is_default = st.zoom == 1.0 && st.pan_x == 0.0 && st.pan_y == 0.0;
        const PreviewKey key{image_idx, cw, ch, false};
        if (is_default) {
            if (auto it = cache.find(key); it != cache.end()) return it->second;
        }
        // Pans are stored in preview-image pixels, so the pan factor is 1 here.
        QImage q = drawable(fill_region(*pil, cw, ch, st.zoom, st.pan_x, st.pan_y, 1.0, 1.0));
        if (is_default) cache[key] = q;
        return q;
    } catch (const std::exception&) {
        return {};
    }
}

// Gives the largest pan on each axis, in preview-image pixels, for the cell's current zoom. A cell
// with no photo or no usable preview yields {0, 0}, and clamp_pan() then sets its pan to zero.
std::pair<double, double> PageEditor::pan_bounds(int cell) {
    const std::vector<ImageRef>& cell_assignments = page_.cell_assignments;
    const std::vector<CellState>& cell_states = page_.cell_states;
    const auto cells = current_cells();
    if (cell < 0 || cell >= static_cast<int>(cells.size())) return {0.0, 0.0};
    if (cell >= static_cast<int>(cell_assignments.size()) || !cell_assignments[cell]) return {0.0, 0.0};
    const RgbImage* pil = preview_image(*cell_assignments[cell]);
    if (!pil || pil->empty()) return {0.0, 0.0};
    const CellState st = cell < static_cast<int>(cell_states.size()) ? cell_states[cell] : CellState{};
    return editor::pan_bounds(pil->width, pil->height, cells[cell], st.zoom);
}

// The limits depend on the zoom and on the cell's size, so a pan that was valid before either
// changed may need clamping again. With mx = 40, a pan_x of 55 becomes 40 and -70 becomes -40.
void PageEditor::clamp_pan(int cell) {
    std::vector<CellState>& cell_states = page_.cell_states;
    if (cell < 0 || cell >= static_cast<int>(cell_states.size())) return;
    const auto [mx, my] = pan_bounds(cell);
    CellState& st = cell_states[cell];
    st.pan_x = std::max(-mx, std::min(mx, st.pan_x));
    st.pan_y = std::max(-my, std::min(my, st.pan_y));
}

// Drops the rendered images of a photo at each size and in both modes, but leaves its loaded
// preview in place, so the next render need not read the file again.
void PageEditor::evict_image_cache(int image_idx) {
    std::map<PreviewKey, QImage>& cache = s_._preview_cache;
    for (auto it = cache.begin(); it != cache.end();) {
        // erase() returns the next valid iterator, so the loop advances only when nothing was
        // removed; incrementing an erased iterator would be undefined.
        if (it->first.image == image_idx) it = cache.erase(it);
        else ++it;
    }
}

// Eviction goes by the photo now assigned, so other cells showing it are rendered afresh as well.
// To drop the renders of a photo that is being replaced, this has to run before the assignment
// changes.
void PageEditor::evict_cell_cache(int cell) {
    const std::vector<ImageRef>& cell_assignments = page_.cell_assignments;
    if (cell < 0 || cell >= static_cast<int>(cell_assignments.size()) || !cell_assignments[cell]) return;
    evict_image_cache(*cell_assignments[cell]);
}

void PageEditor::draw() {
    // Without a canvas nothing happens at all: the hit-test registers keep their contents and
    // neither signal is emitted.
    if (!w_.canvas) return;
    CanvasWidget& cv = *w_.canvas;
    const std::vector<ImageEntry>& images = in_.images;
    const std::vector<ImageRef>& cell_assignments = page_.cell_assignments;
    const std::vector<CellState>& cell_states = page_.cell_states;
    const std::vector<PhotoZone>& zones = page_.custom_cells;
    const std::vector<TextLayer>& layers = page_.text_layers;
    const int divider_px = page_.divider_width_px;
    State& s = s_;
    const auto [w, h] = preview_dims();
    int pw, ph;
    page_size(pw, ph);
    // These factors turn page pixels into preview pixels: a page 3000 wide shown 600 wide gives sx
    // = 0.2. Grid cells, dividers and grid marks use them, while zones and text layers are stored
    // as fractions and scale by w and h directly.
    const double sx = static_cast<double>(w) / pw, sy = static_cast<double>(h) / ph;

    // 1. Size and place the canvas; forget everything of the last repaint.
    const int canvas_w = w + 2 * POSTER_OFF + SHADOW_OFF, canvas_h = h + 2 * POSTER_OFF + SHADOW_OFF;
    const int area_w = std::max(host_ ? host_->width() : 0, MIN_CANVAS_W);
    const int area_h = std::max(host_ ? host_->height() : 0, MIN_CANVAS_H);
    // The canvas is centred in the area, and one larger than the area starts at 0 rather than at a
    // negative offset.
    cv.setGeometry(std::max(0, (area_w - canvas_w) / 2), std::max(0, (area_h - canvas_h) / 2), canvas_w,
                   canvas_h);
    emit canvas_placed();
    cv.clear_items();
    // Photos are rendered in the display's own pixels: on a high-density screen a canvas
    // pixel is several of them.
    const qreal ratio = cv.devicePixelRatioF();
    cv.items_ratio = ratio;
    const auto device_px = [ratio](int canvas_px) {
        // The minimum of 1 matters because render_cell() returns a null image for a smaller size.
        // At a ratio of 1.5, 101 canvas pixels become 152.
        return std::max(1, static_cast<int>(std::lround(canvas_px * ratio)));
    };
    // Several of these registers are filled further down only for a hovered cell or a selected
    // item, so without the reset a button that is no longer drawn would still react. The hover and
    // selection indices are inputs to the repaint and are left alone.
    s._photo_zone_rb_id.reset();
    s._cell_tk_images.clear();
    s._cell_fitfill_bboxes.clear();
    s._cell_remove_bboxes.clear();
    s._custom_cell_bboxes.clear();
    s._custom_zone_close_bbox.reset();
    s._custom_zone_handles.clear();
    s._text_layer_bboxes.clear();
    s._text_close_bbox.reset();
    s._text_box_handles.clear();

    const QString divider = QString::fromStdString(page_.divider_color);
    const int O = POSTER_OFF;

    // 2. Shadow and page.
    cv.add(rect_item(O + SHADOW_OFF, O + SHADOW_OFF, O + SHADOW_OFF + w, O + SHADOW_OFF + h, "#222222", "",
                     1.0, "shadow"));
    // The page is filled with the divider colour, so whatever no cell covers reads as divider.
    // That includes the crossings between gaps, which the strips of step 4 do not paint.
    cv.add(rect_item(O, O, O + w, O + h, divider, "#bbbbbb", 1.0, "page"));

    // 3. Grid cells.
    const std::vector<CellRect> cells = current_cells(pw, ph);
    const int n_images = static_cast<int>(images.size());
    for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
        const CellRect& c = cells[i];
        // Both edges are scaled from page coordinates and truncated, instead of scaling the width,
        // so cells that share a page edge land on the same pixel. At sx = 0.2, an edge at 1003
        // becomes 200 for the cell on either side.
        const int x0 = O + static_cast<int>(c.x() * sx), y0 = O + static_cast<int>(c.y() * sy);
        const int x1 = O + static_cast<int>((c.x() + c.w()) * sx);
        const int y1 = O + static_cast<int>((c.y() + c.h()) * sy);
        const ImageRef ref = i < static_cast<int>(cell_assignments.size()) ? cell_assignments[i] : std::nullopt;
        // An unassigned cell and an index beyond the photo list both become -1, so neither reaches
        // images[photo] below.
        const int photo = ref && *ref >= 0 && *ref < n_images ? *ref : -1;
        QImage img;
        const int cw = std::max(1, x1 - x0), ch = std::max(1, y1 - y0);
        if (photo >= 0) img = render_cell(photo, device_px(cw), device_px(ch), i);
        // This tests the render and not the assignment, so a cell whose photo could not be loaded
        // or rendered is drawn as empty too.
        if (!img.isNull()) {
            s._cell_tk_images.push_back(img);
            CanvasItem pic;
            pic.kind = CanvasItem::Kind::Image;
            pic.points = {{static_cast<double>(x0), static_cast<double>(y0)}};
            pic.image = img;
            // The image holds device pixels while this size is in canvas pixels. At a ratio of 2,
            // a 200 x 150 cell carries a 400 x 300 image shown at 200 x 150.
            pic.image_size = QSizeF(cw, ch);
            pic.anchor = "nw";
            pic.tag = "cell_image";
            cv.add(std::move(pic));
            if (divider_px > 0) {
                // Lines are drawn only on sides that lie inside the page; a side on the page's own
                // border gets none.
                if (c.y() > 0) cv.add(line_item(x0, y0, x1, y0, "#ffffff", "cell_edge"));
                if (c.y() + c.h() < ph) cv.add(line_item(x0, y1, x1, y1, "#ffffff", "cell_edge"));
                if (c.x() > 0) cv.add(line_item(x0, y0, x0, y1, "#ffffff", "cell_edge"));
                if (c.x() + c.w() < pw) cv.add(line_item(x1, y0, x1, y1, "#ffffff", "cell_edge"));
            }
            const CellState st = i < static_cast<int>(cell_states.size()) ? cell_states[i] : CellState{};
            const Box rb{x1 - 20, y0 + 4, x1 - 4, y0 + 20};
            // The badge and the remove button are drawn and registered together, so they can be
            // hit only while they are visible.
            if (s._hover_cell_idx && *s._hover_cell_idx == i) {
                const Box bb{x0 + 4, y0 + 4, x0 + 34, y0 + 20};
                cv.add(rect_item(bb[0], bb[1], bb[2], bb[3], "#000000", "#cccccc", 1.0, "badge"));
                cv.add(text_item((bb[0] + bb[2]) / 2, (bb[1] + bb[3]) / 2, st.mode == "fit" ? "Fit" : "Fill",
                                 arial(7, true), "#ffffff", "center", "badge_text"));
                s._cell_fitfill_bboxes[i] = bb;
                cv.add(oval_item(rb[0], rb[1], rb[2], rb[3], "#dd3333", "#ffffff", "remove"));
                cv.add(text_item((rb[0] + rb[2]) / 2, (rb[1] + rb[3]) / 2, QString::fromUtf8("\u00d7"),
                                 arial(9, true), "#ffffff", "center", "remove_text"));
                s._cell_remove_bboxes[i] = rb;
            }
            // Fit ignores zoom, so only fill cells show the figure. It is placed at y0 + 23 to
            // stay below the remove button, which ends at y0 + 20.
            if (st.mode != "fit" && st.zoom > 1.01) {
                // to_chars: printf's rounding (1.25 -> "1.2") without the user's decimal comma.
                char buf[32];
                const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, st.zoom, std::chars_format::fixed, 1);
                // to_chars writes no terminating zero, so the length has to come from the end
                // pointer.
                const QString zoom = ec == std::errc{} ? QString::fromLatin1(buf, end - buf) : QString();
                cv.add(text_item(x1 - 4, y0 + 23, zoom + QChar(0x00d7), arial(7, false), "#ffffff", "ne",
                                 "zoom_badge"));
            }
            // This uses the photo's original size and the cell's page size, so the warning
            // describes the print and does not change with the size of the preview.
            const int eff_dpi = effective_dpi(images[photo], c, st);
            if (eff_dpi < 300) {
                QString color;
                bool bold;
                const QString msg = dpi_warning_text(eff_dpi, color, bold);
                const int mx = (x0 + x1) / 2;
                cv.add(text_item(mx + 1, y1 - 5 + 1, msg, arial(7, bold), "#000000", "s", "warning_shadow"));
                cv.add(text_item(mx, y1 - 5, msg, arial(7, bold), color, "s", "warning"));
            }
        } else {
            CanvasItem r = rect_item(x0, y0, x1, y1, CELL_BG, CELL_BORDER, 1.0, "empty_cell");
            r.dash = {5, 4};
            cv.add(std::move(r));
            cv.add(text_item((x0 + x1) / 2, (y0 + y1) / 2, "+", arial(18, false), "#aaaaaa", "center",
                             "empty_plus"));
        }
    }

    // 4. Divider gaps, over the photos' edge pixels.
    const int d = divider_px;
    if (d > 0) {
        // A thin divider would truncate to nothing: 4 page pixels at 0.2 is 0.8, which becomes 0,
        // so at least one pixel is drawn.
        const int gx = std::max(1, static_cast<int>(d * sx)), gy = std::max(1, static_cast<int>(d * sy));
        for (const CellRect& c : cells) {
            const int x0 = O + static_cast<int>(c.x() * sx), y0 = O + static_cast<int>(c.y() * sy);
            const int x1 = O + static_cast<int>((c.x() + c.w()) * sx);
            const int y1 = O + static_cast<int>((c.y() + c.h()) * sy);
            // Each strip starts at the cell's right or bottom edge and extends away from it. Cells
            // that reach the page border get no strip on that side.
            if (c.x() + c.w() < pw) cv.add(rect_item(x1, y0, x1 + gx, y1, divider, "", 1.0, "divider"));
            if (c.y() + c.h() < ph) cv.add(rect_item(x0, y1, x1, y1 + gy, divider, "", 1.0, "divider"));
        }
    }

    // 5. Photo zones.
    for (int k = 0; k < static_cast<int>(zones.size()); ++k) {
        const PhotoZone& z = zones[k];
        const Box b = zone_box(z.rect_frac, w, h);
        // A box is pushed for each zone, filled or empty, so a position in this list is also the
        // zone's index.
        s._custom_cell_bboxes.push_back(b);
        const bool selected = s._sel_custom_cell && *s._sel_custom_cell == k;
        const double border = selected ? 3.0 : 2.0;
        if (z.assignment && *z.assignment >= 0 && *z.assignment < n_images) {
            // Zones have no fit mode: the output always frames them by the fill rule.
            CellState framing = z.state;
            framing.mode = "fill";
            const int zw = std::max(1, b[2] - b[0]), zh = std::max(1, b[3] - b[1]);
            const QImage img = render_cell(*z.assignment, device_px(zw), device_px(zh), std::nullopt, framing);
            // Unlike a grid cell, an assigned zone whose render fails keeps its solid outline and
            // does not fall back to the empty look.
            if (!img.isNull()) {
                s._cell_tk_images.push_back(img);
                CanvasItem pic;
                pic.kind = CanvasItem::Kind::Image;
                pic.points = {{static_cast<double>(b[0]), static_cast<double>(b[1])}};
                pic.image = img;
                pic.image_size = QSizeF(zw, zh);
                pic.anchor = "nw";
                pic.tag = "zone_image";
                cv.add(std::move(pic));
            }
            cv.add(rect_item(b[0], b[1], b[2], b[3], "", ZONE_COLOR, border, "zone_outline"));
        } else {
            CanvasItem r = rect_item(b[0], b[1], b[2], b[3], CELL_BG, ZONE_COLOR, border, "zone_empty");
            r.dash = {5, 4};
            cv.add(std::move(r));
            cv.add(text_item((b[0] + b[2]) / 2, (b[1] + b[3]) / 2, "+", arial(14, false), ZONE_COLOR, "center",
                             "zone_plus"));
        }
        // The selection is a single optional index, so at most one zone fills the handle and
        // close-button registers.
        if (selected)
            add_selection_decor(cv, b, ZONE_COLOR, s._custom_zone_handles, s._custom_zone_close_bbox,
                                "zone_handle", "zone_close");
    }

    // 5b. A month page's date grid, over the photos and under the text.
    for (const GridMark& m : grid_marks_) {
        const QColor c(QString::fromStdString(m.color));
        if (m.kind == GridMark::Kind::Rect) {
            QColor fill = c;
            fill.setAlphaF(static_cast<float>(m.alpha));
            // Items carry colours as strings, so the alpha has to be written into the name; the
            // plain form used for the text below has no alpha part.
            cv.add(rect_item(O + m.x * sx, O + m.y * sy, O + (m.x + m.w) * sx, O + (m.y + m.h) * sy,
                             fill.name(QColor::HexArgb), "", 1.0, "grid_backdrop"));
            continue;
        }
        QFont font(QString::fromStdString(grid_font_));
        font.setBold(true);
        // size_px is in page pixels and follows the preview's height: 90 on a page 3600 high,
        // shown 600 high, gives 15. Very small previews stop at 6.
        font.setPixelSize(std::max(6, static_cast<int>(static_cast<double>(m.size_px) * h / ph)));
        cv.add(text_item(O + m.x * sx, O + m.y * sy, QString::fromStdString(m.text), font, c.name(), "center",
                         "grid_text"));
    }
    // These handles are cleared even when no grid is drawn, so those of a previously shown page
    // cannot linger.
    grid_handles_.clear();
    if (grid_overlay_frac_ && !grid_marks_.empty()) {
        const Box b = zone_box(*grid_overlay_frac_, w, h);
        CanvasItem r = rect_item(b[0], b[1], b[2], b[3], "", "#44aaff", 1.0, "grid_box");
        r.dash = {4, 3};
        cv.add(std::move(r));
        const std::array<std::pair<const char*, std::array<int, 2>>, 4> corners = {
            {{"nw", {b[0], b[1]}}, {"ne", {b[2], b[1]}}, {"sw", {b[0], b[3]}}, {"se", {b[2], b[3]}}}};
        for (const auto& [name, p] : corners) {
            const Box hb{p[0] - 5, p[1] - 5, p[0] + 5, p[1] + 5};
            cv.add(rect_item(hb[0], hb[1], hb[2], hb[3], "#ffffff", "#44aaff", 1.0, "grid_handle"));
            grid_handles_[name] = hb;
        }
    }

    // 6. Text layers.
    for (int i = 0; i < static_cast<int>(layers.size()); ++i) {
        const TextLayer& t = layers[i];
        const std::string words = trimmed(t.text);
        if (words.empty()) {
            // A blank layer still takes a slot, so positions in this list keep matching the layer
            // indices.
            s._text_layer_bboxes.push_back(std::nullopt);
            continue;
        }
        const QString qtext = QString::fromStdString(words);
        QFont font(QString::fromStdString(t.font_family));
        font.setBold(true);
        font.setPixelSize(std::max(8, static_cast<int>(static_cast<double>(t.size_pt) * h / ph)));
        const QFontMetrics fm(font);
        const int tw = fm.horizontalAdvance(qtext), th = fm.lineSpacing();
        const double fx = t.pos_frac[0], fy = t.pos_frac[1];
        // The text is moved to stay on the page: with w = 600, tw = 100 and fx = 0.95, the wanted
        // 520 becomes 500. The max is applied last, so text wider than the page starts at the left
        // edge.
        const int left = std::max(0, std::min(w - tw, static_cast<int>(fx * w) - tw / 2));
        const int top = std::max(0, std::min(h - th, static_cast<int>(fy * h) - th / 2));
        // The clamped top-left corner is turned back into a centre, because the items below are
        // anchored by their centre.
        const int cx = O + left + tw / 2, cy = O + top + th / 2;
        const QColor col(QString::fromStdString(t.color));
        const QRgba64 c64 = col.rgba64();
        // rgba64 channels run to 65535, so dividing by 256 brings them to just under 256, the
        // scale that the threshold of 128 expects. #ff8800 comes to about 157 and gets the dark
        // shadow.
        const double brightness = (c64.red() / 256.0) * 0.299 + (c64.green() / 256.0) * 0.587 +
                                  (c64.blue() / 256.0) * 0.114;
        cv.add(text_item(cx + 1, cy + 1, qtext, font, brightness > 128 ? "#111111" : "#dddddd", "center",
                         "text_shadow"));
        cv.add(text_item(cx, cy, qtext, font, QString::fromStdString(t.color), "center", "text"));

        const double bw = t.box_frac[0], bh = t.box_frac[1];
        // The frame comes from box_frac around the layer's position, not from the measured text,
        // and it is also the hit area. With w = 600, fx = 0.5 and bw = 0.5 it runs from O + 150 to
        // O + 450.
        const Box b{O + static_cast<int>((fx - bw / 2) * w), O + static_cast<int>((fy - bh / 2) * h),
                    O + static_cast<int>((fx + bw / 2) * w), O + static_cast<int>((fy + bh / 2) * h)};
        const bool selected = s._sel_layer && *s._sel_layer == i;
        // Unselected layers get a frame too, thinner and grey, so an existing text box can be seen
        // before it is picked.
        CanvasItem frame = rect_item(b[0], b[1], b[2], b[3], "", selected ? TEXT_SEL_COLOR : "#666666",
                                     selected ? 2.0 : 1.0, "text_box");
        frame.dash = {4, 3};
        cv.add(std::move(frame));
        s._text_layer_bboxes.push_back(b);
        if (selected)
            add_selection_decor(cv, b, TEXT_SEL_COLOR, s._text_box_handles, s._text_close_bbox, "text_handle",
                                "text_close");
    }

    if (show_trim_) draw_trim_overlay(w, h, pw, ph);
    // update() only schedules the painting, which takes place later from the item list built here.
    cv.update();

    // 7. The page being edited in calendar mode is kept in its record as it changes.
    if (in_.mode == "calendar") emit calendar_page_drawn();
}

}  // namespace tessory
