// EmailImages: the preparation of one copy (SavePhoto), the manual-description wait,
// the description and sender blocks (AddImageDescription) and PrintText.

#include "picfunctions/emailimages/EmailImages.h"

#include "foundation/imageinfo/TextFormatting.h"
#include "picfunctions/emailimages/EmailInternal.h"
#include "picfunctions/emailimages/EmailRules.h"
#include "picfunctions/emailimages/StyledText.h"
#include "platform/automation/SaveFailure.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextEdit>

#include <cmath>

namespace ombrell {

namespace {

// Tags that centre a block; typed text, and descriptions without any markup, are wrapped in them.
const QString CentreOpen = QStringLiteral("\u00ABcenter\u00BB");
const QString CentreClose = QStringLiteral("\u00AB/center\u00BB");

// True when a description shows nothing once its markup tags are taken out.
bool blankDescription(const QString& text)
{
    // A tag is an opening angle quote, then a run without either quote, then a closing quote. So
    // "«center» «/center»" counts as blank and adds no description block.
    static const QRegularExpression tag(QStringLiteral("\u00AB[^\u00AB\u00BB]*\u00BB"));
    QString s = text;
    s.remove(tag);
    return s.trimmed().isEmpty();
}

// The room a block keeps above and below its text, so that the text stands clear of the
// picture and of the next block: a quarter of the block's line height, and never less
// than the two pixels the sender block has below its text.
qint32 blockMargin(const imaging::ImageControl& lead)
{
    // With a line height of 20 the margin is 5; a line height of 6 gives qRound(1.5) = 2, and a
    // height of 4 gives 1, which is raised to 2.
    return qMax(2, qRound(lead.textHeight(QStringLiteral("Ag")) / 4.0));
}

bool greyColour(imaging::Color c)
{
    // The colour is grey when its three low bytes are equal; the top byte is ignored.
    return (c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF);
}

} // namespace

// Shows the typing panel and waits in a nested loop. Returns false at once if Cancel was already
// asked for, and true only when Go ended the loop without a cancel; on true it gives the typed
// text, escaped and centred.
bool EmailImages::waitForDescription(QString& description)
{
    lblImageText->show();
    txtDescription->show();
    btnGo->show();
    btnGo->setEnabled(true);
    txtDescription->setEnabled(true);
    txtDescription->setFocus();
    txtDescription->selectAll();
    // Cleared before each wait, so a Go from an earlier picture does not end this one.
    go_ = false;
    if (cancel_)
        return false;
    // Go and Cancel end this loop; the rest of the face is disabled meanwhile.
    QEventLoop loop;
    waitLoop_ = &loop;
    loop.exec();
    // The loop is a local, so the pointer is dropped as soon as the loop returns, and
    // waitingForDescription reports false again.
    waitLoop_ = nullptr;
    if (cancel_ || !go_)
        return false;
    description = CentreOpen + plainForMarkup(txtDescription->toPlainText()) + CentreClose;
    btnGo->setEnabled(false);
    txtDescription->setEnabled(false);
    return true;
}

bool EmailImages::SavePhoto(imaging::ImageControl& lead, const QString& outputPath, QString& description)
{
    automation::Trap t(emailSource("SavePhoto"));
    // Cleared first, so a save that fails or is abandoned leaves no identity from an earlier copy.
    lastWritten_ = {};
    try {
        t.at(10);
        const qint32 w = lead.bitmapWidth(), h = lead.bitmapHeight();
        // Reduces only when the box is checked and the picture exceeds a maximum. With a 1024 x
        // 768 maximum, 4000 x 3000 becomes 1024 x 768 and 3000 x 4000 becomes 576 x 768.
        const ReducedSize r = reducedSize(w, h, maxWidth_, maxHeight_, BoxChecked(chkResize));
        if (r.reduced) {
            t.at(20, QStringLiteral("Dest"));
            const QSize px = wholePixels(r);
            if (const qint32 c = lead.resize(px.width(), px.height(), imaging::ResizeLanczos))
                automation::raise(c, emailSource("SavePhoto"), imaging::codeDescription(c));
        }
        t.at(30);
        // The preview: the largest rectangle of the picture's proportions in the box.
        leadThumb->copyBitmapFrom(lead);
        const QSize box = picBackground->size();
        // A 1024 x 768 copy in a 200 x 200 box gives 200 x 150, placed at (0, 25).
        const QSize fit = QSize(lead.bitmapWidth(), lead.bitmapHeight()).scaled(box, Qt::KeepAspectRatio);
        leadThumb->setGeometry((box.width() - fit.width()) / 2, (box.height() - fit.height()) / 2, fit.width(),
                               fit.height());
        leadThumb->show();
        t.at(40);
        // Choice 1 clears the description and choice 0 waits for typed text; with the third choice
        // the host's description passes through unchanged.
        if (optDescription[1]->isChecked()) {
            description.clear();
        } else if (optDescription[0]->isChecked()) {
            // A false from the wait (Cancel, or the loop ending without Go) returns false before
            // anything is drawn or written.
            if (!waitForDescription(description))
                return false;
        }
        t.at(50);
        AddImageDescription(lead, description);
        t.at(60);
        QByteArray bytes;
        qint32 code = imaging::Ok;
        if (optImageFormat[0]->isChecked()) {
            code = lead.saveMemory(bytes, imaging::FormatPng, 0, -1);
        } else {
            const qint32 q = cmbJpegQual->currentText().toInt();
            // The quality is the combo's number; text that is not a number from 1 to 100 gives 90.
            code = lead.saveMemory(bytes, imaging::FormatJpeg, 0, q >= 1 && q <= 100 ? q : 90);
        }
        if (code != imaging::Ok)
            automation::raise(code, emailSource("SavePhoto"), imaging::codeDescription(code));
        t.at(70);
        // The written file's identity is kept for the record of written copies.
        lastWritten_ =
            automation::saveWholeOrRaise(outputPath, bytes, files::AtLink::Replace, emailSource("SavePhoto"));
        return true;
    } catch (...) {
        passEmail(t);
    }
}

// Measures each block, grows the canvas by both block heights below the picture, then draws the
// blocks into that room. A description that carries no markup is rewritten with centre tags.
void EmailImages::AddImageDescription(imaging::ImageControl& lead, QString& description)
{
    automation::Trap t(emailSource("AddImageDescription"));
    try {
        const qint32 W = lead.bitmapWidth(), H = lead.bitmapHeight();
        // Blankness is judged before the centre tags are added, so an empty description stays
        // blank.
        const bool withDescription = !blankDescription(description);
        if (!description.contains(QChar(0x00AB)))
            description = CentreOpen + description + CentreClose;
        const imaging::Color descBack = leadDescSample->BackColor();
        const imaging::Color sourceBack = leadSourceSample->BackColor();
        const QString senderLine = txtSource->text();
        const bool withSender = !senderLine.trimmed().isEmpty();
        const QString senderText = CentreOpen + plainForMarkup(senderLine) + CentreClose;

        t.at(10);
        // Measuring uses a box inset by a tenth on the left and top, 80% of the width wide and 90%
        // of the height tall. For a picture 1000 pixels wide, the text runs from x 100 across 800
        // pixels.
        const QRect measuring(qRound(0.1 * W), qRound(0.1 * H), qRound(0.8 * W), qRound(0.9 * H));
        lead.text().rect = measuring;
        // Each block: its text's measured height with a margin above and below.
        qint32 D = 0, S = 0, descMargin = 0, sourceMargin = 0, descText = 0, sourceText = 0;
        if (withDescription) {
            ApplyTextOptions(lead, QStringLiteral("Desc"));
            lead.text().rect = measuring;
            // A negative height from the formatter counts as 0.
            descText = qMax(0, PrintText(lead, description, false));
            descMargin = blockMargin(lead);
            // A 40-pixel text with a 10-pixel margin makes a 60-pixel block.
            D = descText + 2 * descMargin;
        }
        if (withSender) {
            ApplyTextOptions(lead, QStringLiteral("Source"));
            lead.text().rect = measuring;
            sourceText = qMax(0, PrintText(lead, senderText, false));
            sourceMargin = blockMargin(lead);
            S = sourceText + 2 * sourceMargin;
        }

        t.at(20);
        // LeadOutput holds the original picture while lead receives the taller canvas.
        LeadOutput.takeBitmapFrom(lead);
        const QImage& picture = LeadOutput.picture();
        const bool alpha = picture.hasAlphaChannel();
        QImage extended(W, H + D + S, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        extended.setDotsPerMeterX(picture.dotsPerMeterX());
        extended.setDotsPerMeterY(picture.dotsPerMeterY());
        {
            QPainter p(&extended);
            // The description colour fills the whole canvas. The picture then covers the top and
            // the sender colour the bottom S rows, so only the description block shows this fill.
            p.fillRect(QRect(0, 0, W, H + D + S), imaging::toQColor(descBack));
            if (S > 0)
                p.fillRect(QRect(0, H + D, W, S), imaging::toQColor(sourceBack));
            // Source mode copies the picture's pixels, alpha included, instead of blending them
            // over the fill.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(0, 0), picture);
        }
        lead.setPicture(extended);

        t.at(30);
        if (withDescription) {
            ApplyTextOptions(lead, QStringLiteral("Desc"));
            // Each block draws its margin below the block above it, and is exactly its measured
            // text height tall.
            lead.text().rect = QRect(qRound(0.1 * W), H + descMargin, qRound(0.8 * W), descText);
            PrintText(lead, description, true);
        }
        if (withSender) {
            ApplyTextOptions(lead, QStringLiteral("Source"));
            lead.text().rect = QRect(qRound(0.1 * W), H + D + sourceMargin, qRound(0.8 * W), sourceText);
            PrintText(lead, senderText, true);
        }
        // A grey picture between grey blocks stays a grey picture.
        if (!alpha && imaging::logicalBitsPerPixel(picture) == 8 && picture.isGrayscale() && greyColour(descBack)
            && (S == 0 || greyColour(sourceBack)) && lead.picture().isGrayscale())
            lead.setPicture(lead.picture().convertToFormat(QImage::Format_Grayscale8));
        t.at(40);
        // Frees the held original once the blocks are drawn.
        LeadOutput.setBitmap(0);
    } catch (...) {
        passEmail(t);
    }
}

// Points the shared formatter at this control with its applied style and bounds it by the
// control's text rectangle, with no extra line spacing. It then only measures, or also draws, and
// returns the text height, rounded. Raises an error when no formatter has been set.
qint32 EmailImages::PrintText(imaging::ImageControl& lead, const QString& text, bool draw)
{
    automation::Trap t(emailSource("PrintText"));
    try {
        const std::shared_ptr<grenlow::TextFormatting> tf = sharedFormatter();
        if (!tf)
            automation::raise(automation::ErrObjectNotSet, emailSource("PrintText"));
        tf->OutputTarget(std::make_shared<StyledTextTarget>(lead, appliedStyle(lead)));
        const QRect r = lead.text().rect;
        tf->LeftLimit(float(r.left()));
        tf->TopLimit(float(r.top()));
        tf->RightLimit(float(r.left() + r.width()));
        tf->BottomLimit(float(r.top() + r.height()));
        tf->InterLinePercent(0);
        tf->OutputText(text);
        tf->GetPrintHeightOnly(!draw);
        tf->RenderText();
        return qint32(std::nearbyint(tf->PrintHeight()));
    } catch (...) {
        passEmail(t);
    }
}

} // namespace ombrell
