/*
 * Computes where the parts of a thumbnail cell go and what they draw, without touching any widget.
 * layout stacks an optional sub-title band, the picture box and the description band, inside a
 * margin taken from the sub-title line height. fitPicture centres a picture in the box and shrinks
 * it only when it overflows. descriptionLines wraps text with QTextLayout and elides whatever does
 * not fit in the reserved lines. albumCornerLines builds the fan of lines for the corner mark.
 * None of the functions keeps state between calls.
 */
#include "controls/thumbgrid/cell/CellGeometry.h"

#include "platform/automation/Runtime.h"

#include <QFont>
#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace tessaly::cellgeometry {

using automation::toInt32;

Layout layout(bool blnSubTitle, qint32 lngTNWidth, qint32 lngTNHeight, qint32 subTitleLine, qint32 descriptionHeight)
{
    Layout l;
    const qint32 t = subTitleLine;
    // The margin is a tenth of the sub-title line, passed through toInt32. A line of 20 gives m =
    // 2, so a shown sub-title pushes the picture box down to y0 = 24.
    const qint32 m = toInt32(0.1 * t);
    l.margin = m;
    qint32 y0 = m;
    l.subTitleShown = blnSubTitle;
    if (blnSubTitle) {
        l.subTitle = QRect(m, m, lngTNWidth, t);
        y0 = t + 2 * m;
    }
    l.pictureBox = QRect(m, y0, lngTNWidth, lngTNHeight);
    // The description is inset by 2% of the thumbnail width plus the margin and is 96% as wide, so
    // it sits centred under the picture.
    l.description = QRect(toInt32(0.02 * lngTNWidth + m), y0 + lngTNHeight + m, toInt32(0.96 * lngTNWidth),
                          descriptionHeight);
    // The height adds, under the picture, one margin before the description and two after it.
    l.cell = QSize(lngTNWidth + 2 * m, y0 + lngTNHeight + m + descriptionHeight + 2 * m);
    return l;
}

bool fitPicture(const QSizeF& picture, const QRect& box, QRectF& placed)
{
    const double pw = picture.width();
    const double ph = picture.height();
    // The negated tests also reject NaN sizes, not only zero or negative ones.
    if (!(pw > 0) || !(ph > 0))
        return false;
    const double bw = box.width();
    const double bh = box.height();
    double dw = pw;
    double dh = ph;
    if (!(pw <= bw && ph <= bh)) {
        // A small picture is never enlarged; a larger one keeps its proportions.
        dw = bw;
        // Example: 400x300 into a 200x200 box gives 200x150, which fits. 300x600 first gives
        // 200x400, too high, so it becomes 100x200.
        dh = ph * (bw / pw);
        if (dh > bh) {
            dh = bh;
            dw = pw * (bh / ph);
        }
    }
    placed = QRectF(box.left() + (bw - dw) / 2.0, box.top() + (bh - dh) / 2.0, dw, std::fabs(dh));
    return true;
}

QStringList descriptionLines(const QString& text, const QFont& font, qint32 width, qint32 lines, bool fileName)
{
    QStringList out;
    if (text.isEmpty())
        return out;
    // Zero or negative counts are raised to one, so there is always at least one line and a
    // positive wrap width.
    lines = std::max<qint32>(1, lines);
    width = std::max<qint32>(1, width);
    QString flow = text;
    // A Unicode line separator breaks the line inside one QTextLayout paragraph, where a plain
    // newline would not.
    flow.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flow, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<int> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Only each line's start offset is kept; the line text is cut from flow afterwards by
        // lineAt.
        starts << line.textStart();
    }
    layout.endLayout();
    const auto lineAt = [&](qsizetype i) {
        const int end = i + 1 < starts.size() ? starts[i + 1] : int(flow.size());
        QString t = flow.mid(starts[i], end - starts[i]);
        while (!t.isEmpty() && (t.back().isSpace() || t.back() == QChar::LineSeparator))
            t.chop(1);
        return t;
    };
    if (starts.size() <= lines) {
        for (qsizetype i = 0; i < starts.size(); ++i)
            out << lineAt(i);
        return out;
    }
    for (qint32 i = 0; i + 1 < lines; ++i)
        out << lineAt(i);
    QString rest = flow.mid(starts[lines - 1]);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    // A file name on one line is cut in its middle; below lines that show its start, the
    // last line keeps its end.
    const Qt::TextElideMode cut = !fileName ? Qt::ElideRight : lines == 1 ? Qt::ElideMiddle : Qt::ElideLeft;
    out << QFontMetrics(font).elidedText(rest.trimmed(), cut, width);
    return out;
}

QList<QLine> albumCornerLines(qint32 cellWidth, qint32 cellHeight)
{
    QList<QLine> lines;
    // The first line ends at half the width, rounded half-even. Each later end is that value times
    // six sevenths, floored: a width of 100 starts at 50, then 42. The loop stops when the end
    // reaches 0 or every row has a line.
    double a = automation::roundHalfEven(std::trunc(double(cellWidth)) / 2.0);
    const qint32 bottom = cellHeight - 1;
    for (qint32 i = 0; i <= bottom; ++i) {
        lines.append(QLine(0, bottom - i, static_cast<int>(a), bottom));
        a = std::floor(a * (1.0 - 1.0 / 7.0));
        if (a == 0)
            break;
    }
    return lines;
}

} // namespace tessaly::cellgeometry
