// Every message box, question, file dialog, colour chooser, one-line input and
// "open this folder" goes through a Prompter, so that tests can script the answers.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace tessory {

// The answers to "save your changes first?".
enum class SaveChoice { Save, DontSave, Cancel };

class Prompter {
public:
    virtual ~Prompter() = default;

    virtual void info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // Save / Don't Save / Cancel. A prompter that cannot ask keeps the work.
    virtual SaveChoice ask_save_changes(QWidget* parent, const QString& title, const QString& text) {
        (void)parent, (void)title, (void)text;
        return SaveChoice::Cancel;
    }

    // filters in Qt's form: "Image files (*.jpg *.png)", one per entry.
    virtual QStringList open_file_names(QWidget* parent, const QString& title,
                                        const QStringList& filters, const QString& dir) = 0;
    virtual QString open_file_name(QWidget* parent, const QString& title,
                                   const QStringList& filters, const QString& dir) = 0;
    virtual QString save_file_name(QWidget* parent, const QString& title,
                                   const QString& default_suffix, const QStringList& filters) = 0;

    // "#rrggbb", or nothing when closed without a choice.
    virtual std::optional<QString> choose_color(QWidget* parent, const QString& title,
                                                const QString& initial) = 0;
    virtual std::optional<QString> get_text(QWidget* parent, const QString& title,
                                            const QString& prompt) = 0;

    virtual void open_folder(const QString& path) = 0;
};

}  // namespace tessory
