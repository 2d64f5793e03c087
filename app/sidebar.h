// The sidebar: the "Images" heading and "+ Select Images", the tray, the image-count
// buttons, the AI Upscale tick with the Topaz notice, the project and template rows, and
// at its foot the frame of the upscale panel. It owns these widgets and reports clicks as
// signals; the tray and the upscale panel are panels of their own, which it places.
#pragma once

#include <QObject>
#include <QString>

#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tessory {

class TrayView;
class UpscalePanel;

class Sidebar : public QObject {
    Q_OBJECT

public:
    struct Widgets {
        QVBoxLayout* sidebar_layout = nullptr;
        QPushButton* select_images_btn = nullptr;
        QFrame* count_preview_frame = nullptr;
        QButtonGroup* count_group = nullptr;
        std::vector<QPushButton*> count_btns;  // 1 to 4
        QCheckBox* upscale_chk = nullptr;
        QFrame* topaz_info_row = nullptr;
        QLabel* topaz_info_label = nullptr;
        QPushButton* locate_topaz_btn = nullptr;
        QFrame* upscale_detail_frame = nullptr;  // the upscale panel's host
        QPushButton* save_project_btn = nullptr;
        QPushButton* load_project_btn = nullptr;
        QPushButton* save_template_btn = nullptr;
        QPushButton* load_template_btn = nullptr;
    };

    // What the Topaz notice and the engine list start with.
    struct Inputs {
        QString topaz_status;
        bool topaz_notice_visible = true;
        std::vector<std::string> engines;
    };

    explicit Sidebar(QObject* parent = nullptr);

    const Widgets& widgets() const { return w_; }

    // Fills host, which has no layout yet, from top to bottom; the tray and the upscale
    // panel are built into it at their places. The upscale panel starts hidden.
    void build(QFrame* host, TrayView& tray, UpscalePanel& upscale, const Inputs& in);

    // The setters below change what is shown without emitting anything, and do nothing
    // before build().
    void set_count(int n);
    void set_upscale_checked(bool on);
    void set_topaz_notice(const QString& text, bool visible);
    void show_upscale_panel(bool shown);

signals:
    void selectImages();
    void countChosen(int n);
    void upscaleToggled(bool on);
    void locateTopaz();
    void saveProject();
    void loadProject();
    void saveTemplate();
    void loadTemplate();

private:
    void build_heading();
    void build_tray(TrayView& tray);
    void build_count_buttons();
    void build_upscale_tick();
    void build_topaz_notice(const Inputs& in);
    void build_upscale_frame(UpscalePanel& upscale, const std::vector<std::string>& engines);
    void build_file_rows();

    QFrame* host_ = nullptr;
    Widgets w_;
};

}  // namespace tessory
