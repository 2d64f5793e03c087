// The Prompter that shows the real dialogs.
#pragma once

#include "ui/prompter.h"

namespace tessory {

// Holds no state of its own, so one object can serve several windows; the parent passed to a call
// decides which window the dialog belongs to. It creates widgets, so its dialogs must be called
// for on the UI thread.
class QtPrompter : public Prompter {
public:
    void info(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    // Replaces the base version, which answers Cancel without asking.
    SaveChoice ask_save_changes(QWidget* parent, const QString& title, const QString& text) override;
    QStringList open_file_names(QWidget* parent, const QString& title, const QStringList& filters,
                                const QString& dir) override;
    QString open_file_name(QWidget* parent, const QString& title, const QStringList& filters,
                           const QString& dir) override;
    // The suffix comes before the filters, and unlike the open calls there is no starting folder
    // to pass. Empty when cancelled.
    QString save_file_name(QWidget* parent, const QString& title, const QString& default_suffix,
                           const QStringList& filters) override;
    std::optional<QString> choose_color(QWidget* parent, const QString& title,
                                        const QString& initial) override;
    std::optional<QString> get_text(QWidget* parent, const QString& title,
                                    const QString& prompt) override;
    void open_folder(const QString& path) override;
};

}  // namespace tessory
