// The upscale panel: the engine and scale lists, "Run Upscale", the progress line, the
// scale recommendation and "Open upscaled folder". It shows what it is told and reports
// the user's choices; which engines exist, the job and the recommendation are decided
// by its owner.
#pragma once

#include <QObject>
#include <QString>

#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace tessory {

class UpscalePanel : public QObject {
    Q_OBJECT

public:
    struct Widgets {
        QComboBox* engine_cb = nullptr;
        QComboBox* scale_cb = nullptr;
        QPushButton* upscale_btn = nullptr;
        QPushButton* cancel_btn = nullptr;  // shown while a job runs
        QLabel* upscale_progress = nullptr;
        QLabel* scale_recommend_lbl = nullptr;
        QPushButton* open_upscale_btn = nullptr;
    };

    explicit UpscalePanel(QObject* parent = nullptr);

    const Widgets& widgets() const { return w_; }

    // Fills host, which has no layout yet, with the panel's column; engines: the list's
    // entries, in order.
    void build(QFrame* host, const std::vector<std::string>& engines);

    // The setters below change what is shown without emitting anything, and do nothing
    // before build().
    void set_engine(const QString& engine);
    void set_scale(const QString& scale);
    // Replaces the engine list's entries, keeping `current` selected when it is one of them.
    void set_engines(const std::vector<std::string>& engines, const QString& current);
    // "Run Upscale", or disabled and "Running…" with "Cancel" beside it while a job runs.
    void set_running(bool running);
    // "Cancel" greyed out as "Cancelling…" once pressed, until the run ends.
    void set_cancelling();
    void set_progress(const QString& text, const QString& color);
    void set_recommendation(const QString& text, const QString& color);
    void clear_recommendation();
    // "Open upscaled folder" stays hidden until a run has ended.
    void show_open_folder();

signals:
    void engineChosen(const QString& engine);
    void scaleChosen(const QString& scale);
    void runClicked();
    void cancelClicked();
    void openFolderClicked();

private:
    Widgets w_;
};

}  // namespace tessory
