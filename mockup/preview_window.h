// The "Mockup preview" window: the page warped into a frame photograph, shown at once from
// the editor's cached previews and then at full resolution, with a row of the frames that
// fit the page's orientation. It stays open beside the main window and follows the page.
#pragma once

#include "mockup/library.h"
#include "mockup/mockup_pages.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

namespace tessory {

class Prompter;

// What the window asks of the program; every call on the UI thread.
struct MockupPreviewHooks {
    std::function<PageDescription()> page;                           // the page shown now
    std::function<std::shared_ptr<const RgbImage>(int)> preview;     // a photo's cached preview, or null
    std::function<std::string()> size_label;                         // the paper size's label
    std::function<bool()> calendar_mode;
    std::function<std::vector<MockupPageJob>()> calendar_pages;      // every page that holds a photo
    std::function<std::optional<int>()> empty_cell;                  // poster mode: the first empty cell
    std::function<void(bool)> set_busy;                              // a save runs / ended
    std::function<void(const std::string& name)> saved;              // one file written
    std::function<void(const MockupPagesResult&)> pages_saved;       // the calendar's folder written
    std::function<void(QSize)> remember_size;
    // The shading toggle and the format as last chosen, and where a new choice goes.
    bool shading = true;
    MockupFormat format = MockupFormat::png;
    std::function<void(bool shading, MockupFormat format)> remember_choices;
    std::string mockups_dir, mockups_json, previews_dir;
};

// The image area: the latest render scaled to fit, in proportion.
class MockupView : public QWidget {
    Q_OBJECT
public:
    explicit MockupView(QWidget* parent);
    void set_image(const QImage& image);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

class MockupPreviewWindow : public QWidget {
    Q_OBJECT
public:
    // At most this often the page is looked at again, so an edit re-renders at most twice
    // a second however fast the edits come.
    static constexpr int FOLLOW_MS = 500;

    MockupPreviewWindow(QWidget* parent, Prompter& prompter, MockupPreviewHooks hooks,
                        std::vector<MockupEntry> frames, int selected);

    // The frames offered in the row, in library order (the last row is "+ Add new mockup…").
    const std::vector<MockupEntry>& frames() const { return frames_; }
    std::optional<MockupEntry> current_frame() const;
    QListWidget* thumbnail_row() const { return row_; }
    QCheckBox* shading_box() const { return shading_; }
    QComboBox* format_box() const { return format_; }
    QPushButton* save_button() const { return save_btn_; }
    QPushButton* save_all_button() const { return save_all_btn_; }
    QLabel* status_label() const { return status_; }
    MockupView* view() const { return view_; }

    // Looks at the page now, as the follow timer does; re-renders when it changed.
    void check_page();
    // No render or save running and the shown image is the full render of the page and
    // frame as they are now.
    bool settled() const;
    // The number of renders of each kind shown so far.
    int quick_shown() const { return quick_shown_; }
    int full_shown() const { return full_shown_; }
    // The latest full render (what "Save…" writes when it is current); may be null.
    std::shared_ptr<const RgbImage> full_image() const { return full_; }

    void save();
    void save_all_pages();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fill_row(int selected);
    void on_row_changed(int row);
    void add_frame();
    void rerender();
    void start_quick();
    void start_full();
    void show_failure(const QString& message, bool report);
    void set_saving(bool busy);
    MockupFormat format() const;
    std::string frame_path(const MockupEntry& e) const;
    PreviewImages previews_for(const PageDescription& page) const;

    Prompter& prompter_;
    MockupPreviewHooks hooks_;
    std::vector<MockupEntry> frames_;
    std::string orientation_;
    int current_ = -1;  // index into frames_
    PageDescription page_;
    bool saving_ = false;

    // Each change of page, frame or shading starts a new generation; a render reports
    // only into the generation it was started for.
    long long generation_ = 0;
    bool quick_busy_ = false, quick_again_ = false;
    bool full_busy_ = false, full_again_ = false;
    long long full_generation_ = -1;
    std::shared_ptr<const RgbImage> full_;
    std::optional<std::string> reported_frame_;  // the frame whose failure was last shown in a box
    int quick_shown_ = 0, full_shown_ = 0;

    MockupView* view_ = nullptr;
    QListWidget* row_ = nullptr;
    QCheckBox* shading_ = nullptr;
    QComboBox* format_ = nullptr;
    QPushButton* save_btn_ = nullptr;
    QPushButton* save_all_btn_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* follow_ = nullptr;
    QTimer* size_store_ = nullptr;
};

// Whether two descriptions paint the same page.
bool same_page(const PageDescription& a, const PageDescription& b);

}  // namespace tessory
