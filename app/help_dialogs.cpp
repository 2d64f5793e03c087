/*
 * Builds the shortcuts table and the explanation page as windows that do not block the caller, and
 * hands the About text to the Prompter. Both windows go the same way: new_help_window() makes a
 * top-level window that deletes itself, the caller fills its layout, and show_modal() comes last,
 * since centring needs the final size. The explanation page takes its words from
 * how_it_works_sections() and puts them in a NotchScrollArea, which also filters wheel events from
 * the labels inside it. The returned pointers are valid only until the window is closed.
 */
#include "app/help_dialogs.h"

#include <algorithm>

#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/constants.h"
#include "ui/prompter.h"
#include "ui/style.h"
#include "ui/text_widgets.h"

namespace tessory {

namespace {

// The format is set so that QLabel does not guess: a string that looks like HTML is shown as
// typed, tags and all.
QLabel* plain_label(const QString& text, const QFont& font, const char* fg, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font);
    set_colors(l, fg, nullptr);
    return l;
}

WrapLabel* wrap_label(const QString& text, int wrap_px, const QFont& font, const char* fg,
                      QWidget* parent) {
    auto* l = new WrapLabel(text, wrap_px, Qt::AlignLeft, parent);
    l->setFont(font);
    set_colors(l, fg, nullptr);
    return l;
}

QWidget* new_help_window(QWidget* parent, const QString& title) {
    // A window with a parent stays above it (transient).
    auto* win = new QWidget(parent, Qt::Window);
    // Closing destroys the window and its children, so the pointer must not be used afterwards.
    // Without this a closed window would stay as a hidden child until its parent goes.
    win->setAttribute(Qt::WA_DeleteOnClose);
    win->setWindowTitle(title);
    set_colors(win, nullptr, BAR_BG);
    return win;
}

QPushButton* close_button(QWidget* win) {
    auto* b = new QPushButton(QStringLiteral("Close"), win);
    set_button_width_chars(b, 12);
    QObject::connect(b, &QPushButton::clicked, win, &QWidget::close);
    return b;
}

// Over the middle of the parent's window, moved onto its screen where that would leave it.
void centre_on_parent(QWidget* win) {
    QWidget* parent = win->parentWidget();
    if (!parent) return;
    QWidget* host = parent->window();
    if (QLayout* l = win->layout()) l->activate();
    // Its frame is not known before it is shown: taken to be the main window's.
    const QSize frame = host->frameGeometry().size() - host->geometry().size();
    // The rectangle includes the frame because move() on a window places the frame's corner, not
    // that of the contents. The size is right only after the layout has been activated above: a
    // SetFixedSize layout gives its window its size at that point.
    QRect r(QPoint(), win->size() + frame);
    r.moveCenter(host->frameGeometry().center());
    if (const QScreen* screen = host->screen()) {
        const QRect avail = screen->availableGeometry();
        // QRect::right() is left + width - 1, hence the + 1. On a screen from 0 to 1919 a window
        // 600 wide may start at 1320 at most, so one starting at 1500 is pulled back to there. The
        // outer max has the last word, so a window wider than the screen keeps its left edge in
        // view, and a taller one its top.
        r.moveLeft(std::max(avail.left(), std::min(r.left(), avail.right() - r.width() + 1)));
        r.moveTop(std::max(avail.top(), std::min(r.top(), avail.bottom() - r.height() + 1)));
    }
    win->move(r.topLeft());
}

// Call it when the window is filled. Modality has to be set before show(), because Qt does not
// apply it to a window that is already visible.
void show_modal(QWidget* win) {
    win->setWindowModality(Qt::ApplicationModal);
    centre_on_parent(win);
    // Transient for the main window: kept above it and going with it, whatever the
    // window system makes of a parented top-level window.
    win->winId();
    // winId() has forced the native window into being; before that windowHandle() is null and this
    // step would be skipped.
    if (QWidget* parent = win->parentWidget())
        if (QWindow* handle = win->windowHandle()) handle->setTransientParent(parent->window()->windowHandle());
    win->show();
}

}  // namespace

QString about_text(const QString& app_version) { return QStringLiteral("Tessory v") + app_version; }

void show_about_dialog(QWidget* parent, Prompter& prompter, const QString& app_version) {
    prompter.info(parent, QStringLiteral("About"), about_text(app_version));
}

QWidget* show_shortcuts_dialog(QWidget* parent) {
    static const char* const kRows[][2] = {
        {"Scroll over a photo", "Zoom in / out"},
        {"Drag inside a photo", "Pan / reposition"},
        {"Drag a thumbnail onto a cell", "Place that photo"},
        {"Drag one filled cell onto another", "Swap photos"},
        {"Hover over a filled cell", "Show Fill/Fit toggle and ✕ remove"},
        {"Add Photo Zone, then drag on canvas", "Draw a custom photo cell"},
        {"Drag a text box", "Move it"},
        {"Scroll over a text box", "Resize it"},
    };

    // Keys as this platform writes them, from the same standard bindings the menus use.
    auto key = [](QKeySequence::StandardKey k) {
        // Takes the first of the platform's bindings and spells it natively, so Undo reads Ctrl+Z
        // on Windows and uses the Command symbol on macOS.
        return QKeySequence(k).toString(QKeySequence::NativeText);
    };
    const QString keys[][2] = {
        {key(QKeySequence::Undo) + " / " + key(QKeySequence::Redo), QStringLiteral("Undo / redo")},
        {key(QKeySequence::Save) + " / " + key(QKeySequence::SaveAs), QStringLiteral("Save / save as")},
        {key(QKeySequence::Open) + " / " + key(QKeySequence::New), QStringLiteral("Open / new project")},
        {QStringLiteral("Delete or Backspace"), QStringLiteral("Remove the selected text box or zone")},
        {QStringLiteral("Arrow keys"), QStringLiteral("Nudge the selected text box or zone")},
        {QStringLiteral("Escape"), QStringLiteral("Select nothing; stop drawing a zone")},
        {key(QKeySequence::ZoomIn) + " / " + key(QKeySequence::ZoomOut), QStringLiteral("Zoom the page view")},
    };

    QWidget* win = new_help_window(parent, QStringLiteral("Shortcuts"));
    auto* col = new QVBoxLayout(win);
    col->setSizeConstraint(QLayout::SetFixedSize);  // not resizable; follows its contents
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(0);

    col->addWidget(plain_label(QStringLiteral("Shortcuts & Gestures"), arial(12, true), "#ffffff",
                               win),
                   0, Qt::AlignLeft);
    col->addSpacing(2);
    col->addWidget(plain_label(QStringLiteral("Mouse gestures first, then the keys of the\n"
                                              "File, Edit and View menus."),
                               arial(8), "#999999", win),
                   0, Qt::AlignLeft);
    col->addSpacing(12);

    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 3, 0, 3);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(6);
    // One counter runs through both loops, so the eight gestures fill rows 0 to 7 and the seven
    // key rows go on from 8 to 14 in the same two columns.
    int row = 0;
    for (const auto& r : kRows) {
        grid->addWidget(wrap_label(QString::fromUtf8(r[0]), 190, arial(9, true), "#dddddd", win),
                        row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(wrap_label(QString::fromUtf8(r[1]), 160, arial(9), "#aaaaaa", win), row,
                        1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    }
    for (const auto& r : keys) {
        grid->addWidget(wrap_label(r[0], 190, arial(9, true), "#dddddd", win), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(wrap_label(r[1], 160, arial(9), "#aaaaaa", win), row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    }
    col->addLayout(grid);
    col->addSpacing(16);
    col->addWidget(close_button(win), 0, Qt::AlignHCenter);

    show_modal(win);
    return win;
}

// Builds the text afresh on each call and needs no window. Paths go in as given: a posters path of
// /data/posters makes the line "Generated posters: /data/posters".
std::vector<HelpSection> how_it_works_sections(const HelpFolders& f) {
    return {
        {QStringLiteral("Ribbon controls"),
         {QStringLiteral("Divider swatch — pick the divider line / poster background colour."),
          QStringLiteral(
              "Small colour square next to it — reapplies your last-picked colour in one click."),
          QStringLiteral(
              "Width slider — divider thickness; drag to 0 for cells flush against each other."),
          QStringLiteral("Add Text — creates a new text box on the poster."),
          QStringLiteral(
              "Text field / font / colour — edit whichever text box is currently selected."),
          QStringLiteral("Add Photo Zone — draw a custom rectangular photo cell anywhere, "
                         "independent of the grid."),
          QStringLiteral("↶ / ↷ — undo / redo.")}},
        {QStringLiteral("Where files land"),
         {QStringLiteral("Generated posters: ") + f.posters,
          QStringLiteral("Upscaled photos: saved directly in ") + f.upscale +
              QStringLiteral(" (not a subfolder)"),
          QStringLiteral("Calendars: ") + f.calendars,
          QStringLiteral("Mockup previews: ") + f.mockup_previews,
          QStringLiteral("Custom mockup photos you add: ") + f.mockups +
              QStringLiteral(" — normally you'll never need to open this folder directly, "
                             "everything's managed through Preview Mockup.")}},
        {QStringLiteral("AI Upscale"),
         {QStringLiteral("A bundled Real-ESRGAN model is always available — no install needed."),
          QStringLiteral("Topaz Photo AI / Gigapixel AI are used instead if detected on this PC."),
          QStringLiteral(
              "A 2× or 4× badge appears on a photo's thumbnail once it's been upscaled.")}},
        {QStringLiteral("Layout templates vs. Save Project"),
         {QStringLiteral("Save Template: style only — size, layout, divider, and text "
                         "position/size/font/colour, with blank text. No images."),
          QStringLiteral("Save Project (.tsr): the whole poster, including your actual photos "
                         "and their placement, zoom, and pan.")}},
        {QStringLiteral("Calendar mode"),
         {QStringLiteral("One calendar project is 13 pages — a cover plus 12 months. Each page "
                         "works exactly like its own independent poster: own images, layout, "
                         "and text.")}},
    };
}

// Turning the wheel up gives a positive delta and must lower the scroll value, hence the minus: a
// delta of 240 gives -2 units, -120 gives 1. A delta of 119 gives 0, and nothing is carried over
// to the next event. The scroll bar itself clamps the new value to its range.
void NotchScrollArea::scroll_by_notches(QWheelEvent* event) {
    // Integer division truncates toward zero, so less than a notch scrolls nothing.
    const int units = -event->angleDelta().y() / 120;
    if (units != 0) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + units * bar->singleStep());
    }
    // Accepted even when nothing moved, so the turn is not passed on to a parent widget.
    event->accept();
}

void NotchScrollArea::wheelEvent(QWheelEvent* event) { scroll_by_notches(event); }

bool NotchScrollArea::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the wheel event from the watched widget. Other events have to reach
    // QScrollArea's own filter, which follows size changes of the content to keep the scroll bars
    // right.
    if (event->type() == QEvent::Wheel) {
        scroll_by_notches(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

// Covers the children that exist now, at any depth, so call it once the content is complete; a
// widget added later needs another call.
void NotchScrollArea::take_wheel_from(QWidget* w) {
    w->installEventFilter(this);
    for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(this);
}

// The step follows the height: a viewport 500 pixels high scrolls 50 a notch. The floor of 1 keeps
// the wheel working in an area under 10 pixels high.
void NotchScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    verticalScrollBar()->setSingleStep(std::max(1, viewport()->height() / 10));
}

QWidget* show_how_it_works_dialog(QWidget* parent, const HelpFolders& folders) {
    QWidget* win = new_help_window(parent, QStringLiteral("How This App Works"));
    win->resize(560, 600);
    win->setMinimumSize(360, 240);

    auto* col = new QVBoxLayout(win);
    col->setContentsMargins(0, 0, 0, 12);
    col->setSpacing(0);

    auto* scroll = new NotchScrollArea(win);
    scroll->setObjectName(QStringLiteral("how_it_works_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // With the bar always there, the viewport's width does not depend on the content's height, so
    // wrapping the text cannot make the bar come and go.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content is laid out to exactly the viewport's width; its height is its own.
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    set_colors(scroll->viewport(), nullptr, BAR_BG);

    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("how_it_works_content"));
    set_colors(content, nullptr, BAR_BG);
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    for (const HelpSection& section : how_it_works_sections(folders)) {
        QLabel* heading = plain_label(section.heading, arial(11, true), "#ffffff", content);
        heading->setContentsMargins(20, 14, 20, 4);
        heading->setMinimumWidth(0);
        // Ignored lets the layout make the heading narrower than its text, so a long one cannot
        // force the content wider than the viewport, which has no horizontal scroll bar.
        heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        lines->addWidget(heading);
        for (const QString& line : section.lines) {
            WrapLabel* l =
                wrap_label(QStringLiteral("•  ") + line, 480, arial(9), "#bbbbbb", content);
            l->setContentsMargins(28, 1, 28, 1);
            lines->addWidget(l);
        }
    }
    // Takes up the spare height when the window is taller than the text, so the lines stay packed
    // at the top.
    lines->addStretch(1);
    scroll->setWidget(content);
    scroll->take_wheel_from(content);
    col->addWidget(scroll, 1);

    col->addSpacing(10);
    col->addWidget(close_button(win), 0, Qt::AlignHCenter);

    show_modal(win);
    return win;
}

}  // namespace tessory
