/*
 * Builds a modal list of template names with three buttons and records what the user picked. Load
 * and Delete go through one path that stores the choice and row and accepts; Cancel rejects. The
 * dialog itself loads or deletes nothing: the caller reads choice() and selected_row() after it
 * closes.
 */
#include "persist/template_dialog_ui.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tessory {

TemplateDialog::TemplateDialog(QWidget* parent, const QStringList& names) : QDialog(parent) {
    setWindowTitle("Load Template");
    setModal(true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(0);

    auto* label = new QLabel("Choose a template:", this);
    label->setFont(QFont("Arial", 10));
    v->addWidget(label);
    v->addSpacing(6 + 4);

    list = new QListWidget(this);
    list->setFont(QFont("Arial", 10));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->addItems(names);
    if (!names.isEmpty()) list->setCurrentRow(0);
    const QFontMetrics fm(list->font());
    // Up to eight rows are shown: 3 names give 3 rows, 20 names give 8 and a scroll bar.
    const int lines = std::min<int>(8, static_cast<int>(names.size()));
    list->setFixedWidth(fm.averageCharWidth() * 32 + 2 * list->frameWidth() + 4);
    // Exactly that many rows: any spare height shows a sliver of the next name.
    const int row_h = names.isEmpty() ? fm.lineSpacing() : std::max(1, list->sizeHintForRow(0));
    list->setFixedHeight(std::max(1, lines) * row_h + 2 * list->frameWidth());
    v->addWidget(list);
    v->addSpacing(4 + 6);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    const int bw = QFontMetrics(font()).averageCharWidth() * 10 + 16;
    load_btn = new QPushButton("Load", this);
    delete_btn = new QPushButton("Delete", this);
    cancel_btn = new QPushButton("Cancel", this);
    for (QPushButton* b : {load_btn, delete_btn, cancel_btn}) {
        b->setMinimumWidth(bw);
        // Without autoDefault, Enter in the list does not press one of these buttons.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    row->addStretch(1);
    v->addLayout(row);

    connect(load_btn, &QPushButton::clicked, this, [this] { finish(Choice::Load); });
    connect(delete_btn, &QPushButton::clicked, this, [this] { finish(Choice::Delete); });
    connect(cancel_btn, &QPushButton::clicked, this, [this] {
        choice_ = Choice::Cancel;
        reject();
    });
    // Ties the dialog to its size hint, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Both results are stored before accept() closes the dialog. Escape skips this function, so
// choice_ stays Cancel and row_ stays -1.
void TemplateDialog::finish(Choice c) {
    const int row = list->currentRow();
    if (row < 0 || list->selectedItems().isEmpty()) return;  // nothing selected: nothing happens
    choice_ = c;
    row_ = row;
    accept();
}

}  // namespace tessory
