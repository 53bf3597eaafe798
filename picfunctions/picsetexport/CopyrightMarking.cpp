#include "picfunctions/picsetexport/CopyrightMarking.h"

#include "platform/automation/Error.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/SaveFailure.h"
#include "platform/forms/Fonts.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrell {

namespace {

// No antialiasing, so glyph pixels are fully white on the masks and the masks stay two-coloured;
// the pixel size is at least 1.
QFont clauseFont(const QString& family, int pixels, bool bold)
{
    QFont f = forms::designFont(family);
    f.setPixelSize(std::max(1, pixels));
    f.setBold(bold);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// The Windows-1252 code of a character of a path; '?' for one beyond Latin-1.
int codeOf(QChar c) { return c.unicode() < 256 ? c.unicode() : '?'; }

// Half-even rounding, 2.5 to 2 and 3.5 to 4, used for every mask coordinate and placement.
int rounded(double v) { return static_cast<int>(automation::roundHalfEven(v)); }

// Exclusive-or of mask onto picture with mask's top-left corner at at.
void xorOnto(QImage& picture, const QImage& mask, QPoint at)
{
    // Both images must be 32 bits per pixel, as scan lines are read as QRgb. Only the overlap is
    // touched; at may be negative. The alpha byte is masked off, so a white mask pixel inverts the
    // colour and a black one leaves it.
    const QRect area = QRect(at, mask.size()).intersected(picture.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* dst = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const auto* src = reinterpret_cast<const QRgb*>(mask.constScanLine(y - at.y()));
        for (int x = area.left(); x <= area.right(); ++x)
            dst[x] ^= (src[x - at.x()] & 0x00FFFFFFu);
    }
}

} // namespace

void PolyPaint(QImage& target, const QPolygon& points, QRgb colour)
{
    if (points.size() < 3 || target.isNull())
        return;
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(colour));
    p.drawPolygon(points, Qt::OddEvenFill);
}

void SetTranslucent(QImage& target, const QRect& rect)
{
    // Parity counts from rect's own corner, not from the clipped area, so clipping never shifts
    // the pattern; the AND keeps alpha and zeroes the colour.
    const QRect area = rect.intersected(target.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            if (((x - rect.left()) + (y - rect.top())) & 1)
                line[x] &= 0xFF000000u;
    }
}

QImage BuildClauseMask(const QString& clause, const QString& fontFamily, QSize target)
{
    // px ends at the first size whose clause is too wide, not the last that fits, so a 1200-high
    // target gives a clause just over 600 pixels wide.
    int px = marking::kMinClausePixels;
    for (; px < marking::kMaxClausePixels; ++px) {
        const QFontMetrics fm(clauseFont(fontFamily, px, true));
        if (fm.horizontalAdvance(clause) > marking::kClauseWidthFraction * target.height())
            break;
    }
    const QFont font = clauseFont(fontFamily, px, true);
    const QFontMetrics fm(font);
    // Exactly the clause's advance by the font height, at least 1 x 1, with the baseline at the
    // ascent so the text's box starts at row 0.
    QImage mask(std::max(1, fm.horizontalAdvance(clause)), std::max(1, fm.height()), QImage::Format_RGB32);
    mask.fill(Qt::black);
    QPainter p(&mask);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(0, fm.ascent(), clause);
    return mask;
}

QImage BuildFrameMask(QSize target)
{
    QImage mask(target, QImage::Format_RGB32);
    mask.fill(Qt::black);
    const int W = target.width(), H = target.height();
    // For a 1200-high target, a = 300, b = 600 and d = 60; all three follow the height only, even
    // for a wide target.
    const int a = rounded(H * marking::kCornerLeg);
    const int b = rounded(H * marking::kBandInner);
    const int d = rounded(H * marking::kDiagonalBand);
    const QRgb white = qRgb(255, 255, 255);
    PolyPaint(mask, QPolygon({QPoint(0, 0), QPoint(a, 0), QPoint(0, a)}), white);
    PolyPaint(mask, QPolygon({QPoint(W, H), QPoint(W - a, H), QPoint(W, H - a)}), white);
    PolyPaint(mask, QPolygon({QPoint(W - b, 0), QPoint(W, 0), QPoint(b, H), QPoint(0, H)}), white);
    PolyPaint(mask, QPolygon({QPoint(0, 0), QPoint(d, 0), QPoint(W, H - d), QPoint(W, H), QPoint(W - d, H), QPoint(0, d)}),
              white);
    return mask;
}

QPoint ClauseMaskOffset(const QString& outputPath)
{
    // The first point anywhere in the path counts, folder names included. For "pic01.png", '1' is
    // 49 and '0' is 48, so dx = -47 and dy = -48.
    const qsizetype point = outputPath.indexOf(QLatin1Char('.'));
    if (point <= 0)
        return {0, 0};
    const int dx = codeOf(outputPath.at(point - 1)) - marking::kOffsetBias;
    const int dy = point >= 2 ? codeOf(outputPath.at(point - 2)) - marking::kOffsetBias : dx;
    return {dx, dy};
}

void ApplyProtection(QImage& picture, const ProtectionMasks& masks, const QString& outputPath)
{
    const QPoint offset = ClauseMaskOffset(outputPath);
    // Centring rounds half to even: a 1001-wide picture and a 200-wide mask give 400.5, placed at
    // 400 before the offset.
    const QPoint at(rounded((picture.width() - masks.clause.width()) / 2.0) + offset.x(),
                    rounded((picture.height() - masks.clause.height()) / 2.0) + offset.y());
    xorOnto(picture, masks.clause, at);
    xorOnto(picture, masks.frame, QPoint(0, 0));
}

void DisplayClause(QImage& picture, const QString& clause, const QString& fontFamily, double points, bool bold)
{
    // Points become pixels at 96 per inch: 9 points give 12. On an 800 x 600 picture a 100 x 15
    // clause starts at 695, 582 and its box, 693, 581, 104 x 18, reaches 2 past the text to hold
    // the shadow, which is drawn first so the white text covers it.
    const QFont font = clauseFont(fontFamily, rounded(points * 96.0 / 72.0), bold);
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(clause), h = fm.height();
    const int x = rounded(picture.width() - w - 5.0), y = rounded(picture.height() - h - 3.0);
    SetTranslucent(picture, QRect(x - 2, y - 1, w + 4, h + 3));
    QPainter p(&picture);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(x + 1, y + 1 + fm.ascent(), clause);
    p.setPen(Qt::white);
    p.drawText(x, y + fm.ascent(), clause);
}

QString SaveClauseMask(const QImage& clause, const QString& root)
{
    // The BMP is built in memory first, so an encoding failure raises before any file exists.
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        if (!clause.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP"))
            automation::raise(automation::ErrPathFileAccess, QString(), QStringLiteral("Path/File access error"));
    }
    const QString base = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    // The numbering has no upper bound; the loop ends only at the first name not taken or by
    // raising on another save failure.
    for (int n = marking::kFirstMaskNumber;; ++n) {
        const QString name = QStringLiteral("Reference") + QString::number(n);
        // Written whole under the first free number; a taken name (a file or a link) is
        // passed over.
        const files::SaveStatus saved = automation::saveWholeNew(base + name, bmp);
        if (saved.error == EEXIST)
            continue;
        if (!saved.ok())
            automation::raiseSaveFailure(saved);
        return name;
    }
}

} // namespace ombrell
