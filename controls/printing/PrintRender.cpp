// Drawing on a page: a picture with its checks, frame, shadow or error picture; its
// text block through the shared markup renderer; the header and footer texts; the
// banner pictures.

#include "controls/printing/PrintEngine.h"
#include "controls/printing/PrintProtocol.h"

#include "controls/fundamentals/Global.h"
#include "foundation/imageinfo/TextTargets.h"
#include "foundation/utilities/DriveFolderRoutines.h"
#include "foundation/utilities/PictureLoader.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/Runtime.h"
#include "platform/forms/Twips.h"
#include "platform/printing/PrinterSurface.h"
#include "platform/scripting/Drives.h"
#include "platform/forms/Fonts.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace printmanager {

using namespace detail;
using tessaly::FoundationMsgbox;
using tessaly::LibraryFoundation;

namespace {

// Converts the error picture's twip size to pixels at the screen's ratio, whatever surface the
// picture is later painted on.
constexpr double ScreenTwipsPerPixel = forms::TwipsPerPixel;
// Separates the lines of the error picture texts; CreateErrorImage sizes its font on the text
// before the first of these.
const QString crlf = QStringLiteral("\r\n");

// Writes to the session log only when the foundation services are present; otherwise the line is
// dropped.
void sessionLog(const QString& line)
{
    if (grenlow::IAppServices* f = LibraryFoundation())
        f->SessionLogAdd(line);
}

// The picture scaled to exactly the device-pixel rectangle it is painted into.
QImage toDeviceSize(const QImage& picture, int w, int h)
{
    // A null picture or an empty or negative size gives an empty image, so nothing is painted.
    if (picture.isNull() || w <= 0 || h <= 0)
        return {};
    // A picture already at the exact size is returned as it is, with no resampling.
    if (picture.width() == w && picture.height() == h)
        return picture;
    // Aspect is ignored because the callers already chose the rectangle from the picture's own
    // proportions; only a pixel of rounding can differ.
    return picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Rounds both edges instead of the width, so the painted area ends where the unrounded one does;
// for example x 10.4 and w 5.3 give left 10, right 16, width 6. A negative span becomes 0.
QRect deviceRect(double x, double y, double w, double h)
{
    const int left = int(std::lround(x));
    const int top = int(std::lround(y));
    return QRect(left, top, std::max(0, int(std::lround(x + w)) - left), std::max(0, int(std::lround(y + h)) - top));
}

// Only a printer surface can be monochrome; any other surface counts as colour.
bool monochromePrinter(forms::DrawSurface* printer)
{
    auto* surface = dynamic_cast<printing::PrinterSurface*>(printer);
    if (!surface)
        return false;
    try {
        // A colour mode of 1 is the case treated as monochrome.
        return surface->printer().colorMode() == 1;
    } catch (...) {
        // A failed query clears the error and counts as colour, so the grey conversion is simply
        // skipped.
        automation::Err().clear();
        return false;
    }
}

} // namespace

// ---- pictures ----

QString PrintEngine::errorImageText(forms::DrawSurface& target, const QString& path, qint32 code,
                                   bool loadResult) const
{
    QString name = path;
    // The file name after the last slash or backslash, so "C:\pics\a.jpg" shows as "a.jpg"; a path
    // with neither is used whole.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    if (cut >= 0)
        name = path.mid(cut + 1);
    // With loadResult set, the loader's own -1 and -2 become 0 and fall through to the
    // invalid-format text with their code. Any code not listed, 0 included, also falls through.
    switch (loadResult && (code == -1 || code == -2) ? 0 : code) {
    case -1: return QStringLiteral("File exists but") + crlf + QStringLiteral("vol serial no incorrect");
    case -2: return QStringLiteral("File does not exist") + crlf + QStringLiteral("vol serial no incorrect");
    case -3: return QStringLiteral("The required drive was") + crlf + QStringLiteral("not ready");
    case -4: return QStringLiteral("The specified drive") + crlf + QStringLiteral("does not exist");
    case -5: return QStringLiteral("Correct disk/CD available") + crlf + QStringLiteral("but file does not exist");
    case -6:
        // The same code reads differently in a print and in a preview.
        if (isPrinter(target))
            return QStringLiteral("CD load cancelled,") + crlf + QStringLiteral("the file is not available");
        return QStringLiteral("Subsequent CD's not") + crlf + QStringLiteral("requested for preview");
    case 20010:
        return QStringLiteral("Cannot print ") + name + crlf + QStringLiteral("as the file dows not exist");
    default:
        break;
    }
    // Codes below -6 give an empty text, which leaves a plain grey picture.
    if (code < -6)
        return {};
    return QStringLiteral("Cannot print ") + name + crlf + QStringLiteral("has an invalid image format (Error Code: ")
        + QString::number(code) + QStringLiteral(")");
}

void PrintEngine::CreateErrorImage(forms::DrawSurface& target, imaging::ImageControl& lead, const QString& path,
                                   qint32 code, float rw, float rh, bool loadResult)
{
    // A trapped error is captured and passed on by passOn: 482 unchanged, the rest as 60001.
    automation::Trap t(source("CreateErrorImage"));
    try {
        // Pixel size from twips, at least 1 each way; for example, at 15 twips per pixel, 1500
        // twips give 100 pixels.
        const int w = std::max(1, int(rw / ScreenTwipsPerPixel));
        const int h = std::max(1, int(rh / ScreenTwipsPerPixel));
        const QString text = errorImageText(target, path, code, loadResult);
        // A nonzero result from createBitmap is reported as out of memory.
        if (lead.createBitmap(w, h, 24) != 0)
            automation::raise(automation::ErrOutOfMemory, QString(), QStringLiteral("The error picture cannot be made"));
        lead.fill(imaging::rgb(220, 220, 220));
        imaging::TextSettings& s = lead.text();
        s.rect = QRect(0, 0, w, h);
        s.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        s.wordWrap = true;
        s.textColor = imaging::rgb(128, 128, 128);
        s.hiliteColor = imaging::rgb(128, 128, 128);
        s.shadowColor = imaging::rgb(180, 180, 180);
        s.shadowXDepth = 3;
        s.shadowYDepth = 3;
        s.font = forms::designFont(QStringLiteral("Arial"));
        // The size that makes the first line take 80 to 90 per cent of the width, searched
        // in 0.1 steps in one direction, held between 4 and 72 points.
        const qsizetype lineEnd = text.indexOf(crlf);
        const QString first = lineEnd < 0 ? text : text.left(lineEnd);
        // low is 0.8 and high 0.9 of the picture width; for a width of 200 the first line must
        // measure from 160 to 180.
        const double B = w;
        const double low = 0.9 * B - 0.1 * B;
        const double high = 0.9 * B;
        double size = 12;
        double m = 0;
        bool up = true;
        bool down = true;
        // m starts at 0, so the loop always measures once. The first miss fixes the direction: too
        // wide closes growing, too narrow closes shrinking. Crossing the band the other way, or
        // reaching 4 or 72 points, ends the search with the font at the last size tried. For
        // example, at 12 points a width of 190 shrinks the size to 11.9, 11.8 and so on.
        while (!(low <= m && m <= high) && (up || down)) {
            s.font.setPointSizeF(size);
            m = lead.textWidth(first);
            if (m > high) {
                if (!down) {
                    up = down = false;
                } else {
                    up = false;
                    if (size - 0.1 < 4.0)
                        down = false;
                    else
                        size -= 0.1;
                }
            } else if (m < low) {
                if (!up) {
                    up = down = false;
                } else {
                    down = false;
                    if (size + 0.1 > 72.0)
                        up = false;
                    else
                        size += 0.1;
                }
            }
        }
        // An empty text leaves only the grey fill.
        if (!text.isEmpty())
            lead.drawText(text);
    } catch (...) {
        t.capture();
        passOn(t);
    }
}

void PrintEngine::RenderImage(forms::DrawSurface& target, const QString& path, qint32 cellIndex)
{
    automation::Trap t(source("RenderImage"));
    try {
        // The numbered marks tell the trap which step was running when an error is caught.
        t.at(10);
        const bool onPrinter = isPrinter(target);
        const double tx = target.twipsPerPixelX();
        const double ty = target.twipsPerPixelY();
        // The frame width is typed in points; a box with no number raises error 13. In the preview
        // it is scaled like the rest of the page.
        double frame = number(settings.frameWidth);
        if (!onPrinter)
            frame *= previewScale;
        // F is the frame in twips, S the drop shadow at 0.7 of it, E the room both take; for
        // example F 20 gives S 14 and E 54.
        const float F = float(forms::DrawSurface::pointsToTwips(frame));
        const float S = settings.dropShadow ? 0.7f * F : 0.0f;
        const float E = 2 * F + S;

        t.at(20);
        // An index with no cell gives an empty rectangle, which the size check below rejects.
        const LayoutRect cell = innerCells.value(cellIndex);
        const LayoutRect& area = cellLayout.pictureRect;
        const float cx = cell.Left, cy = cell.Top, ax = area.Left, ay = area.Top;
        const float rw = area.Right - area.Left;
        const float rh = area.Bottom - area.Top;
        // Nothing is drawn when the area is not wider and taller than the frame and shadow.
        if (rw <= E || rh <= E)
            return; // no room for a picture inside its frame and shadow

        t.at(30);
        // Availability of the drive, the volume and the file.
        const QString logSource = source("RenderImage");
        // The checks below leave the first fault found: -4 no drive, -3 drive not ready, -1 or -2
        // wrong volume, -5 file missing. 0 means the picture can be loaded.
        qint32 errorCode = 0;
        bool driveReady = false;
        const QString driveName = scripting::GetDriveName(path);
        if (driveName.isEmpty() || !scripting::DriveExists(driveName)) {
            errorCode = -4;
            sessionLog(logSource + QStringLiteral(" Drive does not exist to access file: ") + path);
        } else {
            const scripting::Drive drive = scripting::GetDrive(driveName);
            if (!drive.IsReady()) {
                errorCode = -3;
                sessionLog(logSource + QStringLiteral(" Drive is not ready to access file: ") + path);
            } else {
                driveReady = true;
                // A stored serial number of 0 means no volume was recorded, so any disk is
                // accepted.
                const bool volumeOk = pictureDetails.sn == 0
                    || (utilities::GetDriveSerialNumber(drive) == pictureDetails.sn
                        && utilities::GetDriveVolumeLabel(drive) == pictureDetails.volLab);
                struct stat st {};
                // Only a regular file counts; a folder of that name is treated as missing.
                const bool exists = ::stat(fsname::encode(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
                if (!volumeOk) {
                    errorCode = exists ? -1 : -2;
                    sessionLog(logSource
                               + (exists ? QStringLiteral(" Incorrect disk, a file of this name exists: ")
                                         : QStringLiteral(" Incorrect disk, and file does not exist: "))
                               + path);
                } else if (!exists) {
                    errorCode = -5;
                    sessionLog(logSource + QStringLiteral(" Correct disk but file does not exist: ") + path);
                }
            }
        }

        t.at(40);
        if (errorCode == 0) {
            // Decoded no larger than the area it is painted into (in device pixels).
            lead_.setDecodeBox(QSize(std::max(1, int(std::ceil(rw / tx))), std::max(1, int(std::ceil(rh / ty)))));
            bool cancel = false;
            QString errText;
            const qint32 loaded =
                utilities::GetImageFromFile(LibraryFoundation(), lead_, path, addins_ ? addins_ : &noAddins_, cancel, errText);
            lead_.setDecodeBox({});
            // A failed load still paints an error picture, passing loadResult so that -1 and -2
            // are read as bad pictures.
            if (loaded != 0) {
                sessionLog(logSource + QStringLiteral(" Lead load error ") + QString::number(loaded)
                           + QStringLiteral(" on ") + path);
                // The loader's own failures (-1, -2) are unreadable pictures, not volume faults.
                CreateErrorImage(target, lead_, path, loaded, rw, rh, true);
            } else {
                // The stored rotation is multiplied by 100, the same units as the -9000 quarter
                // turn below.
                if (pictureDetails.rotation > 0)
                    lead_.rotate(pictureDetails.rotation * 100, imaging::RotateResize | imaging::RotateResample,
                                 imaging::rgb(0, 0, 0));
                // Trimming happens only when a source height is stored.
                if (pictureDetails.srcHeight > 0)
                    lead_.trim(pictureDetails.srcLeft, pictureDetails.srcTop, pictureDetails.srcWidth,
                               pictureDetails.srcHeight);
            }
        } else {
            CreateErrorImage(target, lead_, path, errorCode, rw, rh);
        }
        // Gamma applies only in the preview and only after the drive was ready, so error pictures
        // from a ready drive are corrected too.
        if (driveReady && !onPrinter && gamma != 0)
            lead_.gammaCorrect(gamma);

        t.at(50);
        if (!lead_.hasPicture())
            return;
        float bw = float(lead_.bitmapWidth());
        float bh = float(lead_.bitmapHeight());
        // Turns the picture a quarter turn when its orientation differs from the area's; a square
        // area counts as landscape, and the uncovered corners fill white.
        if (settings.rotateImages && ((rw >= rh && bh > bw) || (rw < rh && bw > bh))) {
            lead_.rotate(-9000, imaging::RotateResize | imaging::RotateResample, imaging::rgb(255, 255, 255));
            bw = float(lead_.bitmapWidth());
            bh = float(lead_.bitmapHeight());
        }
        if (bw <= 0 || bh <= 0)
            return;

        t.at(60);
        // Fits the height first, then shrinks to the width if needed. For example, with 1000 by
        // 500 free and a picture of 800 by 200, W would be 2000, so W becomes 1000 and H 250.
        float H = rh - E;
        float W = bw * (H / bh);
        if (rw - E < W) {
            W = rw - E;
            H = bh * (W / bw);
        }
        float ox = F, oy = F;
        // Position 2 centres the picture across the area and sets it on the bottom. Any other
        // value puts it at the top left, inset by the frame.
        if (textPosition == 2) {
            ox = (rw - (W + E)) / 2 + F;
            oy = rh - (H + E) + F;
        }
        // Page position is the cell's corner plus the picture area's corner plus the offset.
        const float px = cx + ax + ox;
        const float py = cy + ay + oy;

        t.at(70);
        // Checks the engine's printer, not the target, so the preview also turns grey for a
        // monochrome printer.
        if (monochromePrinter(printer_))
            lead_.grayScale();
        if (lead_.isGrayscale() || lead_.bitsPerPixel() < 24)
            lead_.convertTo24Bit();

        t.at(80);
        if (F > 0) {
            // The grey shadow box is drawn first and sticks out S past the right and bottom. The
            // black frame box goes over it, and the picture then covers the frame's inside.
            target.box(px, py + S - F, px + W + F + S, py + H + F + S, QColor(200, 200, 200), true);
            target.box(px - F, py - F, px + W + F, py + H + F, QColor(0, 0, 0), true);
        }
        // Twips become device pixels here.
        const QRect rect = deviceRect(px / tx, py / ty, W / tx, H / ty);
        target.paintPicture(toDeviceSize(lead_.picture(), rect.width(), rect.height()), rect);
    } catch (...) {
        t.capture();
        passOn(t);
    }
}

// ---- text block ----

void PrintEngine::PrintText(forms::DrawSurface& target, const QString& text, qint32 cellIndex)
{
    automation::Trap t(source("PrintText"));
    try {
        const bool onPrinter = isPrinter(target);
        // The one shared formatter keeps any setting that this call leaves out.
        grenlow::TextFormatting& f = formatter();
        f.OutputTarget(std::make_shared<grenlow::PaintTextTarget>(
            onPrinter ? grenlow::PaintTextTarget::Printer : grenlow::PaintTextTarget::PictureBox, target.painter()));
        // A font name beginning with '<' is not passed on, so the formatter's current font stays.
        if (!settings.fontName.isEmpty() && !settings.fontName.startsWith(u'<'))
            f.FontName(settings.fontName);
        // The size is read like the frame width: error 13 for a box without a number, scaled in
        // the preview.
        double size = number(settings.fontSize);
        if (!onPrinter)
            size *= previewScale;
        f.FontSize(float(size));
        const LayoutRect cell = innerCells.value(cellIndex);
        const LayoutRect& r = cellLayout.textRect;
        // The limits are the text rectangle moved to the cell's position.
        const float left = cell.Left + r.Left;
        const float top = cell.Top + r.Top;
        f.LeftLimit(left);
        f.TopLimit(top);
        f.RightLimit(left + (r.Right - r.Left));
        f.BottomLimit(top + (r.Bottom - r.Top));
        f.InterLinePercent(0);
        f.OutputText(text);
        f.RenderText();
    } catch (...) {
        t.capture();
        passOn(t);
    }
}

// Created on first use and reused by every later call.
grenlow::TextFormatting& PrintEngine::formatter()
{
    if (!formatter_)
        formatter_ = std::make_shared<grenlow::TextFormatting>();
    return *formatter_;
}

// ---- header and footer ----

QString PrintEngine::expandFields(const QString& text, qint32 page, const QDateTime& now)
{
    QString s = text;
    // Each placeholder is replaced at every place it appears; for example "Page {#}" on page 3
    // becomes "Page 3". The date uses the locale's month names, the time a 24-hour clock.
    s.replace(QStringLiteral("{#}"), QString::number(page));
    s.replace(QStringLiteral("{Date}"), QLocale().toString(now.date(), QStringLiteral("dd MMM, yyyy")));
    s.replace(QStringLiteral("{Time}"), now.time().toString(QStringLiteral("HH:mm:ss")));
    return s;
}

void PrintEngine::DisplayTitle(forms::DrawSurface& target, float left, float width, float top,
                               const QString (&contents)[3], const QString (&fonts)[3], const QString (&sizes)[3],
                               const QString (&styles)[3], bool isHeader, qint32 page)
{
    automation::Trap t(source("DisplayTitle"));
    try {
        const bool onPrinter = isPrinter(target);
        float lineHeight = 0;
        if (isHeader) {
            // The same rule as the header band: only regions with text count.
            double largest = 0;
            for (int i = 0; i < 3; ++i)
                if (!contents[i].isEmpty())
                    largest = std::max(largest, number(sizes[i]));
            // Points times 20 gives twips; for example, regions of 10 and 14 points give a line of
            // 280.
            lineHeight = float(largest * 20.0);
            if (!onPrinter)
                lineHeight = float(lineHeight * previewScale);
        }
        // One time is used for all three regions, so they cannot show different seconds.
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < 3; ++i) {
            if (contents[i].isEmpty())
                continue;
            target.setFontName(fonts[i]);
            double size = number(sizes[i]);
            if (!onPrinter)
                size *= previewScale;
            target.setFontSize(size);
            target.setBold(styles[i].contains(QLatin1String("bold"), Qt::CaseInsensitive));
            target.setItalic(styles[i].contains(QLatin1String("italic"), Qt::CaseInsensitive));
            const QString expanded = expandFields(contents[i], page, now);
            // An unanswered request prints the text it was sent.
            titleText = expanded;
            (events_ ? events_ : &noEvents_)->GetTitleInformation(expanded);
            const QString text = titleText;
            const float tw = float(target.textWidth(text));
            const float th = float(target.textHeight(text));
            float x = left;
            // Region 0 is left-aligned, 1 centred and 2 right-aligned within the given width.
            if (i == 1)
                x = left + (width - tw) / 2;
            else if (i == 2)
                x = left + width - tw;
            // Header texts sit on the bottom of the tallest region's line, so mixed sizes share a
            // bottom edge; footer texts start at the given top.
            float y = isHeader ? top + (lineHeight - th) : top;
            // A text that would run past the bottom of the surface is moved up to end 1 unit above
            // it.
            if (y + th > float(target.scaleHeight()))
                y = float(target.scaleHeight()) - th - 1;
            target.setCurrentX(x);
            target.setCurrentY(y);
            target.print(text);
        }
        // Only bold and italic are reset; the font name and size stay as the last region set them.
        target.setBold(false);
        target.setItalic(false);
    } catch (...) {
        // Error 485 shows its message and ends the routine normally; any other error is passed on.
        if (handledInformationError())
            return;
        t.capture();
        passOn(t);
    }
}

void PrintEngine::DisplayHdrFtrImage(forms::DrawSurface& target, bool isHeader)
{
    automation::Trap t(source("DisplayHdrFtrImage"));
    try {
        const bool onPrinter = isPrinter(target);
        const double pw = target.twipsPerPixelX();
        const double ph = target.twipsPerPixelY();
        const QString path = isHeader ? settings.headerImage : settings.footerImage;
        // The band's own failure record; a path equal to it is skipped until the setting names
        // another file.
        QString& failed = isHeader ? headerBannerFailed_ : footerBannerFailed_;
        if (path.isEmpty() || path == failed)
            return;
        double left, top, width, height;
        // On paper the banner spans the printable area from its origin. In the preview it is
        // offset by the scaled minimum margins. Both are converted from twips to pixels.
        if (onPrinter) {
            left = 0;
            top = 0;
            width = printableWidth / pw;
            height = printableHeight / ph;
        } else {
            left = minMarginLeft * previewScale / pw;
            top = minMarginTop * previewScale / ph;
            width = printableWidth * previewScale / pw;
            height = printableHeight * previewScale / ph;
        }
        lead_.setDecodeBox(QSize(std::max(1, int(std::ceil(width))), std::max(1, int(std::ceil(height)))));
        bool cancel = false;
        QString errText;
        const qint32 loaded = utilities::GetImageFromFile(LibraryFoundation(), lead_, path, addins_ ? addins_ : &noAddins_, cancel, errText);
        lead_.setDecodeBox({});
        // A failed load is recorded so that the message appears once for the run.
        if (loaded != 0 || !lead_.hasPicture()) {
            // Skipped for the rest of this print or preview run with one message; the
            // setting stays.
            failed = path;
            const QString band = isHeader ? QStringLiteral("header") : QStringLiteral("footer");
            FoundationMsgbox(QStringLiteral("Could not open ") + band + QStringLiteral(" image. It is left out of ")
                                 + (onPrinter ? QStringLiteral("this print.") : QStringLiteral("the preview.")),
                             0, QString(), QString(), 0);
            return;
        }
        const double bw = lead_.bitmapWidth();
        const double bh = lead_.bitmapHeight();
        // Fits the width first, then the height; for example, a 1000 by 200 space with a 400 by
        // 100 picture gives a height of 250, which is cut to 200 and a width of 800. The banner
        // stays left-aligned.
        double bannerW = width;
        double bannerH = bannerW * bh / bw;
        if (bannerH > height) {
            bannerH = height;
            bannerW = bw * bannerH / bh;
        }
        // A header banner sits at the top of the area, a footer banner at its bottom.
        const double y = isHeader ? top : top + height - bannerH;
        const QRect rect = deviceRect(left, y, bannerW, bannerH);
        target.paintPicture(toDeviceSize(lead_.picture(), rect.width(), rect.height()), rect);
    } catch (...) {
        // The decode limit is cleared before an error is handled, so it never holds over to a
        // later load.
        lead_.setDecodeBox({});
        if (handledInformationError())
            return;
        t.capture();
        passOn(t);
    }
}

} // namespace printmanager
