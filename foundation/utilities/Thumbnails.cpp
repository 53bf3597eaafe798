/*
 * Builds thumbnails on an imaging control. CreateThumbFromLEAD rejects a control without a picture
 * and pre-shrinks a large picture by a whole factor. It then rotates the picture and resamples it
 * to fit the box. CreateErrorThumbnail draws a black, box-sized picture carrying a message chosen
 * by the load code, using the layout from errorThumbnailLayout. Each routine marks its steps on a
 * Trap, turns a failing control code into a raised error through check, and in its catch block
 * reports the failure and returns false.
 */
#include "foundation/utilities/Thumbnails.h"

#include "platform/automation/FileNames.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Twips.h"

#include <cmath>

namespace utilities {

namespace {

// A failing operation of the control is a failure of the step, whatever its
// method-error switch says.
void check(qint32 code)
{
    // Raising lets every control failure leave through the routine's single catch block, which
    // reports it with the Trap's step.
    if (code != imaging::Ok)
        automation::raise(code, QStringLiteral("imaging"), imaging::codeDescription(code));
}

qint32 roundToLong(double v) { return automation::toInt32(v); }

} // namespace

bool CreateThumbFromLEAD(grenlow::IAppServices* services, imaging::ImageControl& leadCtrl, qint32 rotation,
                         float boxWidth, float boxHeight, Reporting reporting, QString* failure)
{
    automation::Trap t(QStringLiteral("Utilities/CreateThumbFromLEAD"));
    QString info;
    try {
        t.at(10, QStringLiteral("Thumbnail"));
        // The format and page count are gathered before any step can fail, so the report in the
        // catch block can include them.
        info = QStringLiteral("\tInfoFormat ") + QString::number(leadCtrl.infoFormat()) + QStringLiteral("\r\n")
             + QStringLiteral("\tInfoTotalPages ") + QString::number(leadCtrl.infoTotalPages()) + QStringLiteral("\r\n");
        if (!leadCtrl.hasPicture())
            check(imaging::ErrNoBitmap);

        t.at(20, QStringLiteral("ResizeBig"));
        const double w = leadCtrl.picture().width(), h = leadCtrl.picture().height();
        const double bpp = imaging::logicalBitsPerPixel(leadCtrl.picture());
        // The size is estimated in megabytes: w*h*bpp/8 bytes divided by 1048576. For example,
        // 4000x3000 at 24 bpp gives about 34.3, which rounds to 34. The square root 5.83 then
        // rounds to a factor of 6, giving 667x500.
        const double size = automation::roundHalfEven(w * h * bpp / 8388608.0);
        // An estimate of 2.4 rounds to 2 and is not reduced.
        if (size > 2) {
            t.at(30, QStringLiteral("Resizing"));
            const double factor = automation::roundHalfEven(std::sqrt(size));
            check(leadCtrl.resize(qMax(1, roundToLong(w / factor)), qMax(1, roundToLong(h / factor)),
                                  imaging::ResizeFast));
        }

        t.at(40, QStringLiteral("Rotation"));
        if (rotation > 0) {
            t.at(50, QStringLiteral("Rotating"));
            // Rotation is passed in hundredths of a degree, with whole turns folded away. For
            // example, 450 becomes 45000 % 36000 = 9000, which is 90 degrees. The 64-bit product
            // keeps rotation*100 from overflowing.
            check(leadCtrl.rotate(qint32((qint64(rotation) * 100) % 36000), 3, imaging::rgb(0, 0, 0)));
        }

        t.at(60, QStringLiteral("SizeCheck"));
        const double cw = leadCtrl.picture().width(), ch = leadCtrl.picture().height();
        const double W = boxWidth, H = boxHeight;
        // A picture that already fits is left as it is and never enlarged.
        if (ch <= H && cw <= W)
            return true;
        t.at(70, ch <= H ? QStringLiteral("Resize1") : QStringLiteral("Resize2"));
        // The picture is fitted to the box width first. For example, 400x400 in a 120x90 box first
        // gives 120x120; the height is too large, so it is refitted to 90x90.
        qint32 nw = roundToLong(W);
        qint32 nh = roundToLong(ch * W / cw);
        if (nh < 1)
            nh = 1;
        if (nh > H) {
            nh = roundToLong(H);
            nw = roundToLong(cw * (H / ch));
            if (nw < 1)
                nw = 1;
        }
        t.at(80);
        check(leadCtrl.resize(nw, nh, imaging::ResizeResample));
        return true;
    } catch (...) {
        const automation::Error e = t.capture();
        if (failure)
            *failure = e.description;
        // The report carries the format and page lines gathered at the start.
        reportTrapped(services, t, reporting, info);
        return false;
    }
}

QString errorThumbnailMessage(const QString& fileName, qint32 loadCode, const QString& errText)
{
    if (loadCode == LoadCodeFileMissing)
        return fsname::display(fileName) + QStringLiteral(" no longer exists!");
    if (loadCode == LoadUnexpectedError)
        return fsname::display(fileName) + QStringLiteral(" ") + errText + QStringLiteral("!");
    // Every load code other than these two, LoadCodeErrorDuringLoad included, is shown as an
    // invalid format.
    return QStringLiteral("Error invalid image format (Error Code: ") + QString::number(loadCode) + QStringLiteral(")");
}

ErrorThumbnailLayout errorThumbnailLayout(float boxWidth, float boxHeight)
{
    ErrorThumbnailLayout l;
    const double W = boxWidth, H = boxHeight;
    // The text area is the middle eight tenths of the box. For example, a 100x80 box gives the
    // rectangle (10, 8, 80, 64).
    l.textRect = QRect(roundToLong(0.1 * W), roundToLong(0.1 * H), roundToLong(0.8 * W), roundToLong(0.8 * H));
    // The rectangle's height is converted to twips and then to points (20 twips per point), and a
    // seventh of that becomes the font size.
    l.fontPoints = double(l.textRect.height()) * forms::TwipsPerPixel / 20.0 / 7.0;
    l.bold = l.fontPoints >= 7.8;
    return l;
}

bool CreateErrorThumbnail(grenlow::IAppServices* services, imaging::ImageControl& leadCtrl, const QString& fileName,
                          qint32 loadCode, float boxWidth, float boxHeight, const QString& errText,
                          Reporting reporting)
{
    automation::Trap t(QStringLiteral("Utilities/CreateErrorThumbnail"));
    try {
        t.at(10);
        check(leadCtrl.createBitmap(roundToLong(boxWidth), roundToLong(boxHeight), 24));
        t.at(20);
        check(leadCtrl.fill(imaging::rgb(0, 0, 0)));
        t.at(30);
        const ErrorThumbnailLayout l = errorThumbnailLayout(boxWidth, boxHeight);
        imaging::TextSettings& text = leadCtrl.text();
        text.rect = l.textRect;
        t.at(40);
        QFont font(QStringLiteral("DejaVu Sans"));
        // A zero size, from an empty box, keeps the font's default size.
        if (l.fontPoints > 0)
            font.setPointSizeF(l.fontPoints);
        font.setBold(l.bold);
        text.font = font;
        t.at(50);
        text.textColor = imaging::rgb(255, 255, 255);
        text.hiliteColor = imaging::rgb(100, 100, 100);
        text.shadowXDepth = 0;
        text.shadowYDepth = 0;
        text.wordWrap = true;
        text.alignment = Qt::AlignLeft | Qt::AlignTop;
        t.at(60);
        const QString message = errorThumbnailMessage(fileName, loadCode, errText);
        t.at(70);
        check(leadCtrl.drawText(message));
        return true;
    } catch (...) {
        t.capture();
        reportTrapped(services, t, reporting);
        return false;
    }
}

} // namespace utilities
