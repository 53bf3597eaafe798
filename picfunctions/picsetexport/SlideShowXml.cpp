/*
 * Turns a SlideShowDocument into the slide-show control file: an internal DTD, a root element
 * carrying the show's settings as attributes, one image element per picture, a checksum element
 * and the closing tag. Every value is escaped and filtered to characters XML can carry. The
 * finished text is then cut down to ASCII, with numeric references for everything else, and handed
 * in one piece to saveWholeOrRaise.
 */
#include "picfunctions/picsetexport/SlideShowXml.h"

#include "picfunctions/Global.h"
#include "platform/automation/Error.h"
#include "platform/automation/SaveFailure.h"

namespace ombrell {

namespace {

// The file's lines end with CR LF.
const QString CRLF = QStringLiteral("\r\n");

// Makes an already escaped value safe inside the file: CR, LF and tab as character
// references, other characters XML cannot carry left out, a lone surrogate as U+FFFD.
QString keepInValue(const QString& escaped)
{
    QString out;
    out.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped.at(i);
        const char16_t u = c.unicode();
        if (u == u'\r')
            out += QStringLiteral("&#13;");
        else if (u == u'\n')
            out += QStringLiteral("&#10;");
        else if (u == u'\t')
            out += QStringLiteral("&#9;");
        else if (u < 0x20 || u == 0xFFFE || u == 0xFFFF)
            continue;
        else if (c.isHighSurrogate() && i + 1 < escaped.size() && escaped.at(i + 1).isLowSurrogate()) {
            out += c;
            out += escaped.at(++i);
        } else if (c.isSurrogate())
            out += QChar(0xFFFD);
        else
            out += c;
    }
    return out;
}

// Free text goes through XMLFix first and the filter after.
QString freeText(const QString& text) { return keepInValue(XMLFix(text)); }

// Any other value: the five markup characters as entities.
QString plainValue(const QString& value)
{
    QString s = value;
    // & is replaced first so the entities added after it are not escaped again; e.g. a<b & c
    // becomes a&lt;b &amp; c.
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    s.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    s.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return keepInValue(s);
}

QString attribute(const char* name, const QString& escapedValue)
{
    // Builds ' name="value"' with its leading space; the value must already be escaped.
    return u' ' + QLatin1String(name) + QStringLiteral("=\"") + escapedValue + u'"';
}

QString trueFalse(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

QString declarations(bool windowsScheme)
{
    QStringList l = {
        QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\" ?>"),
        QStringLiteral("<!DOCTYPE lumori_slide_show ["),
        QStringLiteral("<!ELEMENT lumori_slide_show (image+ | checksum)>"),
        QStringLiteral("<!ELEMENT image (#PCDATA | subtitle | popupnote)*>"),
        QStringLiteral("<!ATTLIST lumori_slide_show"),
        QStringLiteral("   title ID #REQUIRED"),
        QStringLiteral("   sequence CDATA #IMPLIED"),
        QStringLiteral("   SecondsDisplayTime CDATA #IMPLIED"),
        QStringLiteral("   mMaxMagnification CDATA #IMPLIED"),
        QStringLiteral("   mShowDescription CDATA #IMPLIED"),
        QStringLiteral("   ExportDescription CDATA #IMPLIED"),
        QStringLiteral("   PercentTimeDescription CDATA #IMPLIED"),
        QStringLiteral("   SuppressTransitions CDATA #IMPLIED"),
        QStringLiteral("   ManualAdvance CDATA #IMPLIED"),
        QStringLiteral("   AutoStart CDATA #IMPLIED"),
    };
    // The colour attributes are declared only outside the Windows scheme, as startLine writes
    // them.
    if (!windowsScheme) {
        l << QStringLiteral("   ContrastColor CDATA #IMPLIED") << QStringLiteral("   EdgeColor CDATA #IMPLIED");
    }
    // The loop stops one short of the end of kShowSettingIds; the list then closes with the
    // PanDelay declaration that carries the '>'.
    for (std::size_t i = 0; i + 1 < kShowSettingIds.size(); ++i)
        l << QStringLiteral("   ") + QLatin1String(kShowSettingIds[i]) + QStringLiteral(" CDATA #IMPLIED");
    l << QStringLiteral("   PanDelay CDATA #IMPLIED>") << QStringLiteral("<!ATTLIST image")
      << QStringLiteral("   filename ID  #REQUIRED>") << QStringLiteral("<!ATTLIST subtitle") << QStringLiteral(">")
      << QStringLiteral("<!ATTLIST popupnote") << QStringLiteral("   posn CDATA #REQUIRED>")
      << QStringLiteral("<!ATTLIST checksum") << QStringLiteral(">") << QStringLiteral("]>");
    return l.join(CRLF) + CRLF;
}

QString startLine(const SlideShowDocument& d)
{
    QString s = QStringLiteral("<lumori_slide_show title=\"") + freeText(d.title) + u'"';
    // The title is always written; sequence is left out for the listed order.
    if (d.sequence != ShowSequence::AsListed)
        s += attribute("sequence", d.sequence == ShowSequence::Manual ? QStringLiteral("manual")
                                                                      : QStringLiteral("random"));
    s += attribute("SecondsDisplayTime", plainValue(d.secondsDisplayTime));
    s += attribute("PercentTimeDescription", plainValue(d.percentTimeDescription));
    s += attribute("MaxMagnification", QString::number(d.maxMagnification));
    s += attribute("ShowDescription", trueFalse(d.showDescription));
    s += attribute("ExportDescription", trueFalse(d.exportDescription));
    s += attribute("SuppressTransitions", trueFalse(d.suppressTransitions));
    s += attribute("ManualAdvance", trueFalse(d.manualAdvance));
    s += attribute("AutoStart", trueFalse(d.autoStart));
    if (!d.windowsScheme) {
        s += attribute("ContrastColor", QString::number(d.contrastColor));
        s += attribute("EdgeColor", QString::number(d.edgeColor));
    }
    // Every setting id gets an attribute, empty when the map lacks it.
    for (const char* id : kShowSettingIds) {
        auto it = d.showSettings.find(QLatin1String(id));
        s += attribute(id, it == d.showSettings.end() ? QString() : plainValue(it->second));
    }
    if (d.protectedCopyright) {
        s += attribute("CopyrightFilename", plainValue(d.copyrightFilename));
        s += attribute("TargetResolution", plainValue(d.targetResolution));
    }
    return s + u'>' + CRLF;
}

QString imageLine(const SlideShowImage& image)
{
    // Subtitle and popup note are written only when not empty; the description follows as the
    // element's own text.
    QString s = QStringLiteral("<image filename=\"") + freeText(image.relativePath) + QStringLiteral("\">");
    if (!image.subtitle.isEmpty())
        s += QStringLiteral("<subtitle>") + freeText(image.subtitle) + QStringLiteral("</subtitle>");
    if (!image.popupNote.isEmpty())
        s += QStringLiteral("<popupnote posn=\"") + QString::number(image.popupPosition) + QStringLiteral("\">")
             + freeText(image.popupNote) + QStringLiteral("</popupnote>");
    return s + freeText(image.description) + QStringLiteral("</image>") + CRLF;
}

} // namespace

QString slideShowXmlText(const SlideShowDocument& doc)
{
    QString text = declarations(doc.windowsScheme) + startLine(doc);
    for (const SlideShowImage& image : doc.images)
        text += imageLine(image);
    // The checksum is written in upper-case hex, e.g. 255 as FF.
    text += QStringLiteral("<checksum>") + QString::number(doc.checksum, 16).toUpper() + QStringLiteral("</checksum>")
            + CRLF + QStringLiteral("</lumori_slide_show>") + CRLF;
    return text;
}

// Characters below 0x80 stay single bytes; others become decimal references, e.g. é as &#233;, a
// surrogate pair as one reference for its code point (U+1F600 as &#128512;) and a lone half as
// &#65533;.
QByteArray encodeAsciiReferences(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80) {
            out += char(u);
            continue;
        }
        char32_t cp = u;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            cp = QChar::surrogateToUcs4(u, text.at(++i).unicode());
        else if (QChar::isSurrogate(u))
            cp = 0xFFFD;
        out += "&#" + QByteArray::number(quint32(cp)) + ';';
    }
    return out;
}

void writeSlideShowXml(const QString& path, const SlideShowDocument& doc)
{
    // Encoding happens in memory first, and the bytes reach the file in a single call.
    const QByteArray bytes = encodeAsciiReferences(slideShowXmlText(doc));
    automation::saveWholeOrRaise(path, bytes, files::AtLink::Replace);
}

} // namespace ombrell
