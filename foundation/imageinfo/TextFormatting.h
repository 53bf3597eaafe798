#pragma once
// The markup text renderer: lays out a text written in the system's text markup inside
// a box of a drawing target (printer, picture box or imaging control, see TextTargets.h)
// and draws it, or only measures it.
//
// Markup: "«bold»", "«italic»", "«ul»" and their closing tags switch the font style;
// "«center»...«/center»" and "«right»...«/right»" lay out a block centred or against
// the right limit (markup inside a block is laid out as characters); "«br»" (this
// spelling only), CR LF, a lone CR and a lone LF are line breaks; a tab moves on by
// 0.3 cm; "µdlt;" and "µdgt;" stand for the characters « and ». Style and block tags
// are matched in any letter case. A line break advances one line height, a second one
// in a row half a line height more, further ones in that row nothing. Lines wrap after
// a blank, comma, semicolon or hyphen; a word wider than the box is cut. A line is
// drawn only when nine tenths of it fit above the bottom limit (a line that wraps
// inside a portion must fit whole); once the bottom limit stops the layout nothing
// further is drawn.
//
// One instance is shared by the display controls (ProgID "Grenlow.TextFormatting",
// through the application-services object's object cache), so every caller sets the
// inputs it relies on before each RenderText and reads the results right after. No
// layout depends on an earlier caller's layout: the font styles are switched off at
// the start of every layout on every kind of target (and the target's own styles come
// back afterwards), and the imaging control's text area is set afresh each time.
// Measuring (GetPrintHeightOnly) lays out exactly what drawing draws.
//
// Line ends: every kind a text may carry ends a line, a lone LF included. The
// renderer's texts come from picture information (IPTC and EXIF texts, album fields,
// captions) that other programs write, most of them on this platform with LF alone;
// kept as a character, a lone LF would be drawn as a box or nothing and run two lines
// together. For the same reason the line ends are found in one pass over the
// characters, so that no character of the text (the characters 254 and 255 included)
// can be taken for a line break.
//
// A limit or the line spacing that is not a finite number is refused as an invalid
// argument (5) before anything is laid out.
//
// Errors: each procedure traps; with an application-services object the error is
// logged without a message and raised again with its own number and the description
// "<number> - <description>" (RenderText appends "[<text>]"); without one it is raised
// at once, unchanged.

#include "foundation/imageinfo/TextTargets.h"
#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace grenlow {

class ContextCls;

class LUMORI_EXPORT TextFormatting : public automation::Object {
public:
    TextFormatting();
    ~TextFormatting() override;
    TextFormatting(const TextFormatting&) = delete;
    TextFormatting& operator=(const TextFormatting&) = delete;

    QString typeName() const override;

    // ---- inputs ----
    // Keeps the application-services object (not owned; used to report errors) and sets
    // the library's application title to its ApplicationName.
    void SetApplicationContext(IAppServices* services);
    // The markup text; line ends and "«br»" become CR LF.
    void OutputText(const QString& text);
    // The layout box, in the target's units.
    void LeftLimit(float value) { left_ = value; }
    void TopLimit(float value) { top_ = value; }
    void RightLimit(float value) { right_ = value; }
    void BottomLimit(float value) { bottom_ = value; }
    // The drawing target (shared; its type name is taken now).
    void OutputTarget(std::shared_ptr<TextTarget> target);
    // Font name and size for printers and picture boxes: a name starting with "<" is
    // not applied, a size only when above 0.
    void FontName(const QString& name) { fontName_ = name; }
    void FontSize(float size) { fontSize_ = size; }
    // Extra line spacing as a fraction of the text height (0.5 adds half of it).
    void InterLinePercent(float fraction) { lineSpacing_ = fraction; }
    // True: lay out and measure, draw nothing.
    void GetPrintHeightOnly(bool measureOnly) { measureOnly_ = measureOnly; }

    // ---- results of the last layout ----
    // From the top limit to the bottom of the last line laid out; reading it turns
    // measuring off.
    float PrintHeight();
    float LineHeight() const { return static_cast<float>(lineHeight_); }
    float MaxPrintWidth() const { return static_cast<float>(maxWidth_); }
    qint32 TextLength() const { return textLength_; }

    // Lays out the text and draws or measures it.
    void RenderText();

    // The text-selection arrays stored under Tag in a settings context: one element per
    // shown row of "ShowTextDesc", "ShowTextInd", "ShowTextPrefix" and "ShowTextSep", with
    // the descriptor as a field name; the single element (False, "Description", "", "; ")
    // when no row is shown. A missing prefix or separator counts as empty.
    void GetRequiredTextArrays(ContextCls* ctxObj, const QString& Tag, QList<bool>& mInfoRequiredInd,
                               QStringList& mInfoDescriptor, QStringList& mInfoPrefix,
                               QStringList& mInfoSeparator);

    // The text as stored (normalised).
    const QString& text() const { return text_; }

private:
    QString BreakLine(QString& text, double& X, double& Y, double left, double right);
    bool PrintPortion(QString& text, double& X, double& Y, double left, double right, double bottom);
    static QString UnescapeMarkup(const QString& text);
    void ResetOutputFont();

    void alignBlock(QString& pending, bool centred, double& X, double& Y);
    double lineAdvance(const QString& text, qsizetype i) const;
    void setStyle(const QString& tag, bool on);

    IAppServices* services_ = nullptr;
    QString text_;
    double left_ = 0;
    double top_ = 0;
    double right_ = 0;
    double bottom_ = 0;
    double lastLineTop_ = 0;
    double lineHeight_ = 0;
    double maxWidth_ = 0;
    std::shared_ptr<TextTarget> target_;
    QString targetType_;
    QString fontName_;
    double fontSize_ = 0;
    double lineSpacing_ = 0;
    bool measureOnly_ = false;
    qint32 textLength_ = 0;
    double lastPortionEnd_ = 0;

    // Working state of one layout.
    bool bottomReached_ = false;
    double lastDrawnTop_ = 0;
};

} // namespace grenlow
