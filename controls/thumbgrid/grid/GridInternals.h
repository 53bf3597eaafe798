#pragma once
// Private helpers of the grid shared by its source files.

#include "controls/thumbgrid/cell/KvTNEvents.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"

#include <QString>
#include <QWidget>

namespace tessaly {

namespace thumbgrid {
// The scroll bar's width (17 pixels).
inline constexpr qint32 ScrollBarWidthTwips = 255;
} // namespace thumbgrid

// PicPosition: the position hint shown beside the scroll bar while its thumb is dragged.
class KvTNContainer::HintBox : public QWidget {
public:
    explicit HintBox(QWidget* parent);
    // Clears the box and prints the text 110 twips from its left edge.
    void print(const QString& text);
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString text_;
};

// The listener the grid attaches to each cell: the cell's events reach the grid with
// the cell's index in front of their own parameters.
class KvTNContainer::CellRelay : public KvTNEvents {
public:
    CellRelay(KvTNContainer* grid, qint32 index) : grid_(grid), index_(index) {}
    qint32 index() const { return index_; }

private:
    KvTNContainer* grid_;
    qint32 index_;
};

} // namespace tessaly
