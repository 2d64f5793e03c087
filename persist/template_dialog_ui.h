// The "Load Template" dialog: a list of names with Load, Delete and Cancel.
#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

namespace tessory {

class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { Cancel, Load, Delete };

    TemplateDialog(QWidget* parent, const QStringList& names);

    Choice choice() const { return choice_; }
    int selected_row() const { return row_; }

    QListWidget* list = nullptr;
    QPushButton* load_btn = nullptr;
    QPushButton* delete_btn = nullptr;
    QPushButton* cancel_btn = nullptr;

private:
    void finish(Choice c);
    Choice choice_ = Choice::Cancel;
    int row_ = -1;
};

}  // namespace tessory
