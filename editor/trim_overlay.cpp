// The trim line and the safe area over the page, with a warning on every text and photo
// zone that reaches past the safe area (a cutter's tolerance may take it off).
#include <QFont>
#include <QFontMetrics>

#include <algorithm>

#include "editor/canvas_widget.h"
#include "editor/editor_internal.h"
#include "editor/page_editor.h"
#include "model/layouts.h"
#include "ui/style.h"

namespace tessory {

namespace {

constexpr const char* TRIM_COLOR = "#ff3b3b";
constexpr const char* SAFE_COLOR = "#00c8ff";

CanvasItem outline_item(double x0, double y0, double x1, double y1, const char* color, const char* tag) {
    CanvasItem it;
    it.kind = CanvasItem::Kind::Rect;
    it.points = {{x0, y0}, {x1, y1}};
    it.outline = color;
    it.tag = tag;
    return it;
}

CanvasItem label_item(double x, double y, const QString& text, const QString& color, const char* anchor,
                      const char* tag) {
    CanvasItem it;
    it.kind = CanvasItem::Kind::Text;
    it.points = {{x, y}};
    it.text = text;
    it.font = arial(7, false);
    it.text_color = color;
    it.anchor = anchor;
    it.tag = tag;
    return it;
}

// The warning as the low-resolution one looks: a dark shadow under amber text.
void add_safe_warning(CanvasWidget& cv, int x, int y, const char* anchor) {
    const QString msg = QString::fromUtf8("\u26a0 Outside safe area");
    cv.add(label_item(x + 1, y + 1, msg, "#000000", anchor, "safe_warning_shadow"));
    cv.add(label_item(x, y, msg, WARN_FG, anchor, "safe_warning"));
}

bool outside(const Box& b, const Box& safe) {
    return b[0] < safe[0] || b[1] < safe[1] || b[2] > safe[2] || b[3] > safe[3];
}

}  // namespace

void PageEditor::draw_trim_overlay(int w, int h, int pw, int ph) {
    CanvasWidget& cv = *w_.canvas;
    const int O = POSTER_OFF;
    const double sx = static_cast<double>(w) / pw, sy = static_cast<double>(h) / ph;
    const int inset = mm_to_px(SAFE_AREA_MM);
    const Box safe{O + static_cast<int>(inset * sx), O + static_cast<int>(inset * sy),
                   O + static_cast<int>((pw - inset) * sx), O + static_cast<int>((ph - inset) * sy)};
    cv.add(outline_item(O, O, O + w, O + h, TRIM_COLOR, "trim_line"));
    CanvasItem dashed = outline_item(safe[0], safe[1], safe[2], safe[3], SAFE_COLOR, "safe_area");
    dashed.dash = {4, 3};
    cv.add(std::move(dashed));

    for (const PhotoZone& z : page_.custom_cells) {
        const Box b = editor::zone_box(z.rect_frac, w, h);
        if (outside(b, safe)) add_safe_warning(cv, (b[0] + b[2]) / 2, std::min(b[3], O + h) - 5, "s");
    }
    // The words as the canvas draws them (draw(), step 6), in canvas pixels.
    for (const TextLayer& t : page_.text_layers) {
        const auto first = t.text.find_first_not_of(" \t\r\n\f\v");
        if (first == std::string::npos) continue;
        const auto last = t.text.find_last_not_of(" \t\r\n\f\v");
        const QString words = QString::fromStdString(t.text.substr(first, last - first + 1));
        QFont font(QString::fromStdString(t.font_family));
        font.setBold(true);
        font.setPixelSize(std::max(8, static_cast<int>(static_cast<double>(t.size_pt) * h / ph)));
        const QFontMetrics fm(font);
        const int tw = fm.horizontalAdvance(words), th = fm.lineSpacing();
        const int left = std::max(0, std::min(w - tw, static_cast<int>(t.pos_frac[0] * w) - tw / 2));
        const int top = std::max(0, std::min(h - th, static_cast<int>(t.pos_frac[1] * h) - th / 2));
        const Box b{O + left, O + top, O + left + tw, O + top + th};
        if (!outside(b, safe)) continue;
        // Under the words, or over them when they sit at the page's foot.
        if (b[3] + 14 <= O + h) add_safe_warning(cv, (b[0] + b[2]) / 2, b[3] + 2, "n");
        else add_safe_warning(cv, (b[0] + b[2]) / 2, b[1] - 2, "s");
    }
}

}  // namespace tessory
