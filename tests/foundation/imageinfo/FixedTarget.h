/*
 * A TextTarget for tests whose measurements come straight from its public fields: textWidth adds
 * up the widths entry for each character, falling back to charWidth. place moves a private pen and
 * records the spot in placed. print records the text at that pen with the bold, italic and
 * underline of the font last set, or raises failNumber when failOnPrint is on. centimetres
 * converts at 1440 twips per inch, and the text area width is whatever was last set.
 */
#pragma once
// A drawing target with fixed metrics for exact layout tests: every character is
// charWidth wide (a few may be given other widths), every text textHeightValue high,
// and every drawn line is recorded with its position and font styles.

#include "foundation/imageinfo/TextTargets.h"
#include "platform/automation/Error.h"

#include <QHash>
#include <QList>
#include <QString>

namespace imageinfotest {

// One recorded call; entries in placed have empty text and no styles.
struct Drawn {
    double x = 0;
    double y = 0;
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

class FixedTarget : public grenlow::TextTarget {
public:
    explicit FixedTarget(QString type = QStringLiteral("PictureBox")) : type_(std::move(type)) {}

    QString typeName() const override { return type_; }

    // For "ab" with widths['a'] = 50 and the default charWidth of 100 the width is 150.
    double textWidth(const QString& text) override
    {
        double w = 0;
        for (const QChar c : text)
            w += widths.value(c, charWidth);
        return w;
    }
    double textHeight(const QString&) override { return textHeightValue; }
    void place(double x, double y) override
    {
        x_ = x;
        y_ = y;
        ++placeCount;
        placed.append({x, y, {}, false, false, false});
    }
    void print(const QString& text) override
    {
        // Raising before the append means a failed print records nothing.
        if (failOnPrint)
            automation::raise(failNumber, QStringLiteral("FixedTarget"), QStringLiteral("print failed"));
        drawn.append({x_, y_, text, font_.bold(), font_.italic(), font_.underline()});
    }
    QFont font() const override { return font_; }
    void setFont(const QFont& f) override { font_ = f; }
    // One centimetre gives 1440 / 2.54, about 566.9 twips.
    double centimetres(double cm) const override { return cm / 2.54 * 1440.0; }
    double pixelHeightTwips() const override { return pixelTwips; }
    double textAreaWidth() const override { return area; }
    void setTextAreaWidth(double w) override { area = w; }

    QStringList lines() const
    {
        QStringList out;
        for (const Drawn& d : drawn)
            out << d.text;
        return out;
    }

    double charWidth = 100;
    QHash<QChar, double> widths;
    double textHeightValue = 195;
    double pixelTwips = 15;
    // Zero until setTextAreaWidth is called.
    double area = 0;
    bool failOnPrint = false;
    qint32 failNumber = 5;
    QList<Drawn> drawn;
    QList<Drawn> placed;
    int placeCount = 0;

private:
    QString type_;
    QFont font_;
    double x_ = 0;
    double y_ = 0;
};

} // namespace imageinfotest
