// A row of widgets that wraps into further lines when its width runs out, instead of
// clipping what does not fit. Each widget keeps its natural size; a widget glued to the
// next one (a label and its list) moves to a new line together with it.
#pragma once

#include <QLayout>

#include <vector>

namespace tessory {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int line_spacing = 6);
    ~FlowLayout() override;

    // gap: the space after the widget when another follows on its line; space_before:
    // the space before it unless it starts a line.
    void add(QWidget* w, int gap, bool glue_to_next = false, int space_before = 0);
    // Removes w (the widget itself stays), false when it is not in the row.
    bool remove(QWidget* w);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    // The whole row on one line.
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

    // The lines the row takes at this width (each a list of item indices), hidden
    // widgets and `skip` left out.
    std::vector<std::vector<int>> lines_for(int width, const QWidget* skip = nullptr) const;
    // One line's size and the height at a width, as if `skip` were not in the row.
    QSize natural_size(const QWidget* skip) const;
    int height_for(int width, const QWidget* skip) const;

private:
    struct Entry {
        QLayoutItem* item;
        int gap;
        bool glue;
        int space_before;
    };
    // Lays out (or only measures, when place is false) at this width; returns the height.
    int arrange(const QRect& rect, bool place, const QWidget* skip = nullptr) const;
    bool left_out(const Entry& e, const QWidget* skip) const {
        return e.item->isEmpty() || (skip && e.item->widget() == skip);
    }

    std::vector<Entry> entries_;
    int line_spacing_;
};

}  // namespace tessory
