#include "app/tessory.h"

#include <QApplication>
#include <QEventLoop>
#include <QCloseEvent>
#include <QDate>
#include <QLocale>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "editor/canvas_widget.h"
#include "mockup/preview_window.h"
#include "persist/settings.h"
#include "ui/qt_prompter.h"

namespace tessory {

namespace {
// The local files of a drop (a file manager's URLs), folders left out.
QStringList dropped_local_files(const QMimeData* mime) {
    QStringList out;
    if (!mime || !mime->hasUrls()) return out;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isDir()) continue;
        out << path;
    }
    return out;
}
}  // namespace

TessoryV2::TessoryV2(QMainWindow* root_window, Prompter* p, std::function<double()> clock)
    : QObject(root_window), undo_(std::move(clock)), root(root_window), prompter(p) {
    if (!prompter) {
        _owned_prompter = std::make_unique<QtPrompter>();
        prompter = _owned_prompter.get();
    }
    if (SETTINGS_DIR.empty()) init_paths();

    // 1. The window.
    root->setWindowTitle("Tessory");
    root->setStyleSheet(QString("QMainWindow { background: %1; }").arg(BAR_BG));
    root->resize(900, 740);
    root->setMinimumSize(700, 520);
    // 2. Menus.
    _build_menu_bar();
    // 3-4. Variables and plain fields are initialised in the class and the state owners;
    // the calendar's thirteen pages are separate records.
    _last_known_size = size_var.get();
    _cal_strip_photos.assign(CalendarBook::PAGES, QPixmap());
    // A new calendar is for the coming year, in the system's language.
    calendar_.settings.year = QDate::currentDate().year() + 1;
    // The "C" locale names its days and months as US English does.
    const QString system_locale = QLocale::system().name();
    calendar_.settings.locale = system_locale == "C" ? "en_US" : system_locale.toStdString();
    // 5. Output folders.
    for (const std::string& dir : {UPSCALE_DIR, POSTERS_DIR, CALENDARS_DIR, MOCKUP_PREVIEWS_DIR})
        QDir().mkpath(QString::fromStdString(dir));
    // 6-8.
    _ensure_mockups_seeded();
    _settings = _load_settings();
    _refresh_recent_menu();  // the menu was built before the settings were read
    _resolve_topaz_paths();
    // 9-11.
    _build_ui();
    root->showMaximized();
    QApplication::processEvents();
    // 12-13.
    _refresh_layouts();
    _draw_canvas();
    // 14.
    _post_init_timer = new QTimer(this);
    _post_init_timer->setSingleShot(true);
    connect(_post_init_timer, &QTimer::timeout, this, &TessoryV2::_post_init_prompts);
    _post_init_timer->start(300);
    // 15. Tray drags keep the mouse grab on the thumbnail; its moves and release reach
    // the editor through the application's event filter it installed when it was made.
    root->installEventFilter(this);
    // Files from a file manager land anywhere in the window.
    root->setAcceptDrops(true);
    // The blank start is the saved state of an untitled window.
    _mark_saved();
}

// The editor goes first: it reads fields of this object that are about to be destroyed.
TessoryV2::~TessoryV2() {
    // The preview window asks this object for the page; it must not outlive it.
    delete _mockup_window;
    delete editor_;
}

void TessoryV2::_build_ui() {
    auto* central = new QWidget(root);
    central->setObjectName("central");
    central->setStyleSheet(QString("#central { background: %1; }").arg(BAR_BG));
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    root->setCentralWidget(central);

    paned = new QSplitter(Qt::Horizontal, central);
    paned->setObjectName("paned");
    paned->setHandleWidth(5);
    paned->setOpaqueResize(true);
    paned->setChildrenCollapsible(false);
    paned->setStyleSheet(QString("QSplitter { background: %1; } QSplitter::handle { background: %1; border: none; }")
                             .arg(BAR_BG));
    outer->addWidget(paned);

    sidebar = new QFrame(paned);
    sidebar->setObjectName("sidebar");
    sidebar->setStyleSheet(QString("#sidebar { background: %1; }").arg(SIDEBAR_BG));
    sidebar->setMinimumWidth(150);
    paned->addWidget(sidebar);
    _build_sidebar();

    right_pane = new QFrame(paned);
    right_pane->setObjectName("right_pane");
    right_pane->setStyleSheet(QString("#right_pane { background: %1; }").arg(BAR_BG));
    right_pane->setMinimumWidth(400);
    paned->addWidget(right_pane);
    paned->setStretchFactor(0, 0);
    paned->setStretchFactor(1, 1);
    paned->setSizes({300, 600});

    auto* right = new QVBoxLayout(right_pane);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);

    bottom_bar = new QFrame(right_pane);
    bottom_bar->setObjectName("bottom_bar");
    bottom_bar->setStyleSheet(QString("#bottom_bar { background: %1; }").arg(BAR_BG));
    bottom_bar->setFixedHeight(54);
    right->addWidget(bottom_bar);
    _build_bottom_bar();

    // The canvas area scrolls once the page view is zoomed past the area's size.
    _canvas_scroll = new QScrollArea(right_pane);
    _canvas_scroll->setObjectName("canvas_scroll");
    _canvas_scroll->setFrameShape(QFrame::NoFrame);
    _canvas_scroll->setWidgetResizable(false);
    _canvas_scroll->setFocusPolicy(Qt::NoFocus);
    _canvas_scroll->setStyleSheet(QString("#canvas_scroll { background: %1; }").arg(CANVAS_BG));
    _canvas_scroll->viewport()->setStyleSheet(QString("background: %1;").arg(CANVAS_BG));
    canvas_frame = new QFrame;
    canvas_frame->setObjectName("canvas_frame");
    canvas_frame->setStyleSheet(QString("#canvas_frame { background: %1; }").arg(CANVAS_BG));
    canvas_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _canvas_scroll->setWidget(canvas_frame);
    canvas_frame->installEventFilter(this);
    _canvas_scroll->viewport()->installEventFilter(this);

    cal_strip_outer = new QFrame(right_pane);
    cal_strip_outer->setObjectName("cal_strip_outer");
    cal_strip_outer->setStyleSheet("#cal_strip_outer { background: #1a1a1a; }");
    cal_strip_outer->setFixedHeight(88);
    cal_strip_outer->hide();
    _build_cal_strip();

    right->addWidget(_canvas_scroll, 1);
    right->addWidget(_build_cal_settings_bar());
    right->addWidget(cal_strip_outer);
    _build_canvas();
}

void TessoryV2::_build_canvas() {
    _build_canvas_widget();
    _build_canvas_buttons();
    _place_canvas_buttons();
}

void TessoryV2::_build_canvas_widget() {
    editor_->build(canvas_frame, root);
    // Reached with Tab or a click; the arrow keys then move the selected box or zone.
    canvas->setFocusPolicy(Qt::StrongFocus);
    canvas->setAccessibleName("Page");
    canvas->setAccessibleDescription("The page being edited: drop photos on its cells, drag to pan, scroll to zoom");
    canvas->installEventFilter(this);
}

PageEditor* TessoryV2::_make_page_editor() {
    // Runs while this object is being built: the fields named here are bound, not read.
    auto* ed = new PageEditor({composition_, size_var, images, _mode}, this);
    connect(ed, &PageEditor::undo_step_needed, this, [this] { _push_undo(); });
    connect(ed, &PageEditor::coalesced_undo_step_needed, this,
            [this](const GestureId& gesture) { _push_undo_coalesced(gesture); });
    connect(ed, &PageEditor::selected_text_layer_changed, this, [this] { _sync_text_ui_from_layer(); });
    connect(ed, &PageEditor::text_layer_added, this, [this] {
        if (text_entry) text_entry->setFocus();
    });
    connect(ed, &PageEditor::text_size_fitted, this, [this](int size_pt) { _text_size_var.set(size_pt); });
    connect(ed, &PageEditor::photo_zone_mode_changed, this, [this](bool on) {
        if (!_photo_zone_btn) return;
        _photo_zone_btn->setText(on ? QString::fromUtf8("Add Photo Zone  \u2715") : QString("Add Photo Zone"));
        _photo_zone_btn->setStyleSheet(
            QString("QPushButton { background: %1; color: %2; border: none; padding: 3px 7px; }"
                    "QPushButton:disabled { background: %1; color: %2; }")
                .arg(on ? "#ff8800" : "#444444", on ? "#ffffff" : "#cccccc"));
        // The longer label widens the column, which keeps its right edge in place.
        _place_canvas_buttons();
    });
    connect(ed, &PageEditor::canvas_placed, this, [this] {
        // A new page shape may leave the column room or take it away.
        _place_canvas_buttons();
        // Every change of the page repaints it: the title's modified mark follows.
        _note_possible_change();
    });
    connect(ed, &PageEditor::grid_box_changed, this, [this](const std::array<double, 4>& r) {
        calendar_.settings.grid.rect_frac = r;
        _draw_canvas();
    });
    connect(ed, &PageEditor::calendar_page_drawn, this, [this] {
        // The page being edited is kept in its record as it changes.
        if (!_cal_strip_canvas) return;
        _cal_save_active_page();
        _update_cal_strip_thumb(_cal_active);
    });
    return ed;
}

void TessoryV2::_on_text_entry_changed() {
    if (text_entry) editor_->set_selected_text(text_entry->text().toStdString());
}

void TessoryV2::_open_files_at_start(const QStringList& files) {
    if (files.isEmpty() || !_post_init_timer) return;
    // Connected after the start-up questions, so it runs when they have been answered.
    connect(_post_init_timer, &QTimer::timeout, this, [this, files] { _drop_files(files, QPoint(-1, -1)); });
}

void TessoryV2::_post_init_prompts() {
    _check_for_autosave_recovery();
    _maybe_prompt_topaz_locate();
    if (!_autosave_timer) {
        _autosave_timer = new QTimer(this);
        _autosave_timer->setSingleShot(true);
        connect(_autosave_timer, &QTimer::timeout, this, &TessoryV2::_autosave_tick);
    }
    _autosave_timer->start(AUTOSAVE_INTERVAL_MS);
}

nlohmann::ordered_json TessoryV2::_load_settings() { return tessory::_load_settings(SETTINGS_PATH); }

bool TessoryV2::_save_settings(const nlohmann::ordered_json& data) {
    // Another window on the same settings folder may have written since this one read
    // the file: its keys stay, this window's are laid over them.
    nlohmann::ordered_json merged = tessory::_load_settings(SETTINGS_PATH);
    for (auto it = data.begin(); it != data.end(); ++it) merged[it.key()] = it.value();
    std::string error;
    if (tessory::_save_settings(SETTINGS_PATH, merged, &error)) {
        if (&data == &_settings) _settings = std::move(merged);
        return true;
    }
    prompter->error(root, "Settings save failed", QString::fromStdString(error));
    return false;
}

bool TessoryV2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == canvas_frame && event->type() == QEvent::Resize) {
        _place_canvas_buttons();
        _on_canvas_frame_resize();
    }
    if (_canvas_scroll && watched == _canvas_scroll->viewport() && event->type() == QEvent::Resize)
        _fit_canvas_frame();
    if (watched == canvas && event->type() == QEvent::KeyPress && _on_canvas_key(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == root && event->type() == QEvent::Close) {
        // A running upscale is asked about first: keeping it keeps the window, unasked.
        if (!_confirm_stop_upscale() || !_may_close()) {
            event->ignore();
            return true;
        }
    }
    if (watched == root && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto* e = static_cast<QDropEvent*>(event);
        if (!dropped_local_files(e->mimeData()).isEmpty()) {
            e->acceptProposedAction();
            return true;
        }
    }
    if (watched == root && event->type() == QEvent::Drop) {
        auto* e = static_cast<QDropEvent*>(event);
        const QStringList files = dropped_local_files(e->mimeData());
        if (!files.isEmpty()) {
            e->acceptProposedAction();
            const QPoint global = root->mapToGlobal(e->position().toPoint());
            // After the drop has finished: a question box must not run inside the drag.
            QTimer::singleShot(0, this, [this, files, global] { _drop_files(files, global); });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- Zooming the page view ---------------------------------------------------------------

void TessoryV2::_fit_canvas_frame() {
    if (!_canvas_scroll || !canvas_frame) return;
    const QSize view = _canvas_scroll->viewport()->size();
    canvas_frame->resize(QSize(static_cast<int>(view.width() * _view_zoom), static_cast<int>(view.height() * _view_zoom)));
}

void TessoryV2::_set_view_zoom(double zoom) {
    if (!_canvas_scroll || zoom == _view_zoom) return;
    // The point in the middle of the view stays there.
    QScrollBar* hs = _canvas_scroll->horizontalScrollBar();
    QScrollBar* vs = _canvas_scroll->verticalScrollBar();
    const QSize view = _canvas_scroll->viewport()->size();
    const double cx = (hs->value() + view.width() / 2.0) / std::max(1, canvas_frame->width());
    const double cy = (vs->value() + view.height() / 2.0) / std::max(1, canvas_frame->height());
    _view_zoom = zoom;
    _fit_canvas_frame();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    hs->setValue(static_cast<int>(cx * canvas_frame->width() - _canvas_scroll->viewport()->width() / 2.0));
    vs->setValue(static_cast<int>(cy * canvas_frame->height() - _canvas_scroll->viewport()->height() / 2.0));
    _place_canvas_buttons();
    _draw_canvas();
}

void TessoryV2::_zoom_view(int steps) {
    const int n = static_cast<int>(std::size(_VIEW_ZOOMS));
    int i = 0;
    while (i + 1 < n && _VIEW_ZOOMS[i] < _view_zoom) ++i;
    _set_view_zoom(_VIEW_ZOOMS[std::clamp(i + steps, 0, n - 1)]);
}

}  // namespace tessory
