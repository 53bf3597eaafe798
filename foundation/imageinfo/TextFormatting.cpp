/*
 * Lays out markup text inside the box of a drawing target, and draws or only measures it.
 * RenderText walks the normalised text one character at a time: style tags switch the target's
 * font, centre and right blocks go to alignBlock, and other characters collect into a pending
 * portion. Each portion is flushed to PrintPortion, which places it line by line with lines cut by
 * BreakLine. Across one layout these methods share member state: bottomReached_ stops every later
 * drawing, while lastDrawnTop_, lastPortionEnd_, maxWidth_ and textLength_ feed the results.
 * OwnerStyles records the target's own font styles at the start and restores them at the end,
 * including when an error is trapped and passed on.
 */
#include "foundation/imageinfo/TextFormatting.h"

#include "foundation/Grenlow.h"
#include "foundation/imageinfo/ErrorPassing.h"
#include "foundation/utilities/LibraryState.h"
#include "foundation/utilities/ValueRoutines.h"
#include "platform/automation/Error.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Fonts.h"

#include <algorithm>
#include <cmath>

namespace grenlow {

namespace {

// Registers the factory for the ProgID when this unit's statics are initialised; the constructor
// refers to the flag only to mark it used.
const bool registered = [] {
    classTable().add(QStringLiteral("Grenlow.TextFormatting"), [] { return std::make_shared<TextFormatting>(); });
    return true;
}();

constexpr char16_t OpenMark = u'\u00AB';  // «
constexpr char16_t CloseMark = u'\u00BB'; // »
const QString CrLf = QStringLiteral("\r\n");
// A wrapped line may end just after any of these characters: blank, comma, semicolon or hyphen.
const QString BreakCharacters = QStringLiteral(" ,;-");

QString tag(QStringView name) { return QChar(OpenMark) + name.toString() + QChar(CloseMark); }

// Tags are held in lower case, and RenderText lowercases what it finds before comparing, so style
// and block tags match in any case.
const QString TagBr = tag(u"br");
const QString TagBold = tag(u"bold");
const QString TagItalic = tag(u"italic");
const QString TagUl = tag(u"ul");
const QString TagEndBold = tag(u"/bold");
const QString TagEndItalic = tag(u"/italic");
const QString TagEndUl = tag(u"/ul");
const QString TagCenter = tag(u"center");
const QString TagEndCenter = tag(u"/center");
const QString TagRight = tag(u"right");
const QString TagEndRight = tag(u"/right");

// These escapes are turned back into « and » only inside BreakLine, after tag scanning, so an
// escaped mark is never taken for a tag.
const QString EscapedOpen = QStringLiteral(u"\u00B5dlt;");  // µdlt;
const QString EscapedClose = QStringLiteral(u"\u00B5dgt;"); // µdgt;

// Strips only trailing spaces; tabs and other white space stay.
QString trimTrailingBlanks(const QString& s)
{
    qsizetype b = s.size();
    while (b > 0 && s[b - 1] == u' ')
        --b;
    return s.left(b);
}

// Every line end (CR LF, a lone CR, a lone LF) and every "«br»" becomes CR LF. Done in
// one pass over the characters, so no character of the text can be taken for a marker.
QString normalise(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out += CrLf;
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += CrLf;
        } else {
            out += c;
        }
    }
    // Runs after the line-end pass and is case-sensitive, so only the exact lowercase spelling
    // "«br»" becomes a break.
    out.replace(TagBr, CrLf);
    return out;
}

// Only these two type names get the font face and size, and have the line height rounded to whole
// pixels.
bool isPaintTarget(const QString& typeName)
{
    return typeName == QLatin1String("Printer") || typeName == QLatin1String("PictureBox");
}

// The target's own font styles, given back when a layout ends.
struct OwnerStyles {
    std::shared_ptr<TextTarget> target;
    int weight = QFont::Normal;
    bool italic = false;
    bool underline = false;

    // With a null target nothing is recorded, and giveBack later does nothing.
    void take(const std::shared_ptr<TextTarget>& t)
    {
        target = t;
        if (!target)
            return;
        const QFont f = target->font();
        weight = f.weight();
        italic = f.italic();
        underline = f.underline();
    }
    // RenderText calls this in its catch block and again after it; resetting target makes the
    // second call do nothing, and swallowing errors keeps the first from replacing the trapped
    // one.
    void giveBack() noexcept
    {
        if (!target)
            return;
        try {
            QFont f = target->font();
            f.setWeight(static_cast<QFont::Weight>(weight));
            f.setItalic(italic);
            f.setUnderline(underline);
            target->setFont(f);
        } catch (...) {
        }
        target.reset();
    }
};

} // namespace

TextFormatting::TextFormatting() { (void)registered; }

TextFormatting::~TextFormatting() = default;

QString TextFormatting::typeName() const { return QStringLiteral("TextFormatting"); }

void TextFormatting::SetApplicationContext(IAppServices* services)
{
    services_ = services;
    if (services_)
        utilities::library().applicationTitle = services_->ApplicationName();
}

void TextFormatting::OutputText(const QString& text) { text_ = normalise(text); }

void TextFormatting::OutputTarget(std::shared_ptr<TextTarget> target)
{
    target_ = std::move(target);
    targetType_ = target_ ? target_->typeName() : QString();
}

// The result runs from the top limit to the bottom of the last counted line: top 100, lastLineTop
// 400 and line height 50 give 350.
float TextFormatting::PrintHeight()
{
    measureOnly_ = false;
    return static_cast<float>(lastLineTop_ - top_ + lineHeight_);
}

QString TextFormatting::UnescapeMarkup(const QString& text)
{
    QString s = text;
    s.replace(EscapedOpen, QString(QChar(OpenMark)));
    s.replace(EscapedClose, QString(QChar(CloseMark)));
    return s;
}

void TextFormatting::ResetOutputFont()
{
    automation::Trap t(QStringLiteral("Grenlow/TextFormatting/ResetOutputFont"));
    try {
        t.at(10);
        if (!target_)
            return;
        QFont f = target_->font();
        t.at(20);
        if (isPaintTarget(targetType_)) {
            // An empty name, or one starting with "<", leaves the target's face unchanged.
            if (!fontName_.isEmpty() && fontName_[0] != u'<')
                forms::setFace(f, fontName_);
            t.at(30);
            if (fontSize_ > 0)
                f.setPointSizeF(fontSize_);
        }
        // Styles left on by an earlier layout never reach the next one, on any target.
        t.at(40);
        f.setBold(false);
        f.setItalic(false);
        f.setUnderline(false);
        target_->setFont(f);
    } catch (...) {
        t.capture();
        passCaughtError(services_, t);
    }
}

void TextFormatting::setStyle(const QString& tagText, bool on)
{
    // Any tag other than bold or italic counts as underline; RenderText passes only the six style
    // tags.
    QFont f = target_->font();
    if (tagText == TagBold || tagText == TagEndBold)
        f.setBold(on);
    else if (tagText == TagItalic || tagText == TagEndItalic)
        f.setItalic(on);
    else
        f.setUnderline(on);
    target_->setFont(f);
}

// Returns the next line and removes it from text. If everything up to the first CR LF fits the
// room, that part is returned and the CR LF is dropped. Otherwise the line is cut after the last
// break character that still fits, or after the last character that fits. If not even the first
// character fits, the line is empty and the text is left as it was, apart from trimming.
QString TextFormatting::BreakLine(QString& text, double& X, double& Y, double left, double right)
{
    automation::Trap t(QStringLiteral("Grenlow/TextFormatting/BreakLine"));
    try {
        t.at(10);
        text = UnescapeMarkup(text);

        t.at(20);
        const qsizetype lineEnd = text.indexOf(CrLf);
        const qsizetype n = lineEnd < 0 ? text.size() : lineEnd;
        const double room = right - left;

        t.at(30);
        if (target_->textWidth(text.left(n)) <= room) {
            QString line;
            if (lineEnd < 0) {
                line = text;
                text.clear();
            } else {
                line = text.left(n);
                // The n characters plus the two of CR LF are removed.
                text.remove(0, n + 2);
            }
            return line;
        }

        // The text must be broken; it starts on a fresh line.
        t.at(40);
        if (X > left) {
            X = left;
            Y += lineHeight_;
        }

        t.at(50);
        // b counts the characters up to and including the latest break character within the room;
        // -1 means no break character was seen.
        qsizetype b = -1;
        qsizetype k = 1;
        for (; k <= text.size(); ++k) {
            if (target_->textWidth(text.left(k)) > room)
                break;
            if (BreakCharacters.contains(text[k - 1]))
                b = k;
        }
        if (b < 0)
            b = k - 1;

        t.at(60);
        const QString line = utilities::TrimBlanks(text.left(b));
        text = utilities::TrimBlanks(text.mid(b));
        return line;
    } catch (...) {
        t.capture();
        passCaughtError(services_, t);
    }
}

// Draws a portion line by line from X, Y, moving X along. It returns false when the portion is
// empty or the bottom limit stops it. In that case stop clears the rest of the text and sets
// bottomReached_, so no later portion is drawn.
bool TextFormatting::PrintPortion(QString& text, double& X, double& Y, double left, double right, double bottom)
{
    automation::Trap t(QStringLiteral("Grenlow/TextFormatting/PrintPortion"));
    try {
        t.at(10);
        if (text.isEmpty())
            return false;
        const auto stop = [&] {
            text.clear();
            bottomReached_ = true;
            return false;
        };
        if (bottomReached_)
            return stop();

        t.at(20);
        const double startX = X;
        QString line = BreakLine(text, X, Y, left, right);

        while (!line.isEmpty()) {
            t.at(30);
            double w = target_->textWidth(line);
            bool endsAtRight = false;
            // A line that overflows is first retried without its trailing blanks. Only if it still
            // overflows does it move to a new line, and that needs two line heights of room: Y
            // 900, line height 50 and bottom 990 stop, because 1000 is above 990.
            if (X + w > right) {
                const QString trimmed = trimTrailingBlanks(line);
                const double wTrimmed = target_->textWidth(trimmed);
                if (X + wTrimmed > right) {
                    // On a new line, which must fit whole above the bottom limit.
                    if (Y + lineHeight_ + lineHeight_ > bottom)
                        return stop();
                    X = left;
                    Y += lineHeight_;
                } else {
                    line = trimmed;
                    w = wTrimmed;
                    endsAtRight = true;
                }
            }

            t.at(40);
            target_->place(X, Y);
            // Nine tenths of the line must fit: Y 950, line height 50 and bottom 990 give 995, so
            // the line is not drawn.
            if (Y + 0.9 * lineHeight_ > bottom)
                return stop();

            t.at(50);
            if (!measureOnly_)
                target_->print(line);
            lastDrawnTop_ = Y;
            textLength_ += static_cast<qint32>(line.size());

            t.at(60);
            // A trimmed line that ends at the right limit puts X there, so the next portion starts
            // on a new line.
            X = endsAtRight ? right : X + w;
            // If this portion began where the previous one ended, the line is measured from the
            // left limit, so several words on one line count together; otherwise the line's own
            // width counts.
            const double candidate = startX == lastPortionEnd_ ? X - left : w;
            if (candidate > maxWidth_)
                maxWidth_ = candidate;

            t.at(70);
            line = BreakLine(text, X, Y, left, right);
        }

        t.at(80);
        lastPortionEnd_ = X;
        return true;
    } catch (...) {
        t.capture();
        passCaughtError(services_, t);
    }
}

// i is the position of a CR in s. A CR LF directly before it makes this the second break in a row,
// and one more before that makes it the third. With line height 45 the advances are 45, then 22,
// then 0.
double TextFormatting::lineAdvance(const QString& s, qsizetype i) const
{
    const auto crLfAt = [&](qsizetype at) { return at >= 0 && s[at] == u'\r' && s[at + 1] == u'\n'; };
    if (!crLfAt(i - 2))
        return lineHeight_;
    if (!crLfAt(i - 4))
        return std::floor(lineHeight_ / 2);
    return 0;
}

// Takes the block one segment at a time, splitting at CR LF. Each line from BreakLine is placed at
// its centred or right-aligned x, and PrintPortion then draws it. A line whose x lies left of the
// current X starts a line lower.
void TextFormatting::alignBlock(QString& pending, bool centred, double& X, double& Y)
{
    int breaksInRow = 0;
    while (!bottomReached_ && !pending.isEmpty()) {
        if (pending.startsWith(CrLf)) {
            // A line break inside the block, spaced as line breaks elsewhere.
            pending.remove(0, 2);
            Y += breaksInRow == 0 ? lineHeight_ : breaksInRow == 1 ? std::floor(lineHeight_ / 2) : 0.0;
            X = left_;
            ++breaksInRow;
            continue;
        }
        breaksInRow = 0;

        const qsizetype lineEnd = pending.indexOf(CrLf);
        QString segment = lineEnd < 0 ? pending : pending.left(lineEnd);
        const QString rest = lineEnd < 0 ? QString() : pending.mid(lineEnd);
        bool stuck = false;
        while (!bottomReached_) {
            const QString line = BreakLine(segment, X, Y, left_, right_);
            if (line.isEmpty()) {
                stuck = !segment.isEmpty();
                break;
            }
            const double w = target_->textWidth(line);
            const double x = centred ? left_ + ((right_ - left_) - w) / 2 : right_ - w;
            if (x < X)
                Y += lineHeight_;
            X = x;
            QString portion = line;
            PrintPortion(portion, X, Y, left_, right_, bottom_);
        }
        pending = segment + rest;
        if (stuck)
            break; // a first character wider than the box: nothing of it can be laid out
    }
}

void TextFormatting::RenderText()
{
    automation::Trap t(QStringLiteral("Grenlow/TextFormatting/RenderText"), QStringLiteral("Initialize: ") + text_);
    OwnerStyles owner;
    bool looping = false;
    qsizetype i = 0;
    qsizetype roundStart = 0; // the character position at the start of the loop's round
    try {
        t.at(10);
        owner.take(target_);
        ResetOutputFont();
        maxWidth_ = 0;
        textLength_ = 0;
        bottomReached_ = false;
        lastDrawnTop_ = top_;
        lastPortionEnd_ = left_;

        t.at(20);
        if (!target_)
            automation::raise(automation::ErrObjectNotSet);
        // A limit or spacing that is not a number, or infinite, describes no box.
        for (const double v : {left_, top_, right_, bottom_, lineSpacing_})
            if (!std::isfinite(v))
                automation::raise(automation::ErrInvalidCall);
        double p = 0;
        // Pixel height in twips, at least 1, for printers and picture boxes only; any other target
        // except LEAD keeps 0 and is refused below.
        if (isPaintTarget(targetType_))
            p = std::max(1.0, std::round(target_->pixelHeightTwips()));

        t.at(30);
        if (targetType_ == QLatin1String("LEAD")) {
            // The text area holds any line of the box; set afresh for every layout.
            target_->setTextAreaWidth((right_ - left_) + target_->textWidth(QStringLiteral("W")));
            lineHeight_ = target_->textHeight(QStringLiteral("Ag")) * (1.0 + lineSpacing_);
        } else {
            const double h = target_->textHeight(QStringLiteral("Ag")) * (1.0 + lineSpacing_);
            if (p == 0)
                automation::raise(automation::ErrDivisionByZero);
            const double steps = h / p;
            // The line height is rounded up to whole pixels unless it already is one: h 250 with p
            // 15 gives 16.67 steps, so 17 × 15 = 255; h 240 is exactly 16 steps and stays 240.
            lineHeight_ = std::abs(steps - std::round(steps)) < 1e-9 ? h : std::ceil(steps) * p;
        }

        t.at(40);
        double X = left_;
        double Y = top_;
        lastLineTop_ = top_;
        QString pending;
        bool blank = false;
        const QString& s = text_;
        const qsizetype len = s.size();
        const auto flush = [&] { return PrintPortion(pending, X, Y, left_, right_, bottom_); };

        looping = true;
        // The loop ends only through its breaks: at the end of the text, when a flush lays out
        // nothing, or at the bottom limit.
        while (len > 0) {
            t.at(50);
            roundStart = i;
            const QChar c = s[i];
            if (c == OpenMark) {
                const qsizetype j = s.indexOf(QChar(CloseMark), i + 1);
                if (j < 0) {
                    // A mark with no closing mark after it is kept as text; the characters that
                    // follow are read normally.
                    pending += c;
                } else {
                    const QString found = s.mid(i, j - i + 1).toLower();
                    if (found == TagBold || found == TagItalic || found == TagUl) {
                        flush();
                        setStyle(found, true);
                        i = j;
                    } else if (found == TagEndBold || found == TagEndItalic || found == TagEndUl) {
                        flush();
                        setStyle(found, false);
                        i = j;
                    } else if (found == TagEndCenter || found == TagEndRight) {
                        i = j; // a closing tag without its block
                    } else if (found == TagCenter || found == TagRight) {
                        t.at(60);
                        flush();
                        const QString& closing = found == TagCenter ? TagEndCenter : TagEndRight;
                        // Without its closing tag, the opening block tag is dropped and the text
                        // after it is laid out as usual.
                        const qsizetype k = s.indexOf(closing, j + 1, Qt::CaseInsensitive);
                        if (k >= 0) {
                            pending = s.mid(j + 1, k - j - 1);
                            alignBlock(pending, found == TagCenter, X, Y);
                            // i points at the closing tag's last character; the increment below
                            // moves past it.
                            i = k + closing.size() - 1;
                        } else {
                            i = j;
                        }
                    } else {
                        pending += c; // not a tag: its characters follow as text
                    }
                }
            } else if (c == u'\r' && i + 1 < len && s[i + 1] == u'\n') {
                t.at(70);
                flush();
                Y += lineAdvance(s, i);
                X = left_;
                ++i;
            } else if (c == u'\t') {
                t.at(80);
                flush();
                X += target_->centimetres(0.3);
            } else if (c == u' ') {
                pending += c;
                blank = true;
            } else {
                pending += c;
            }

            t.at(90);
            ++i;
            // Each blank ends a portion, so text is flushed word by word with its trailing blank.
            if (i >= len || blank) {
                const bool laidOut = flush();
                if (!laidOut || i >= len)
                    break;
                blank = false;
            }
            if (bottomReached_)
                break; // nothing more is drawn below the bottom limit
        }
        looping = false;

        t.at(100);
        // PrintHeight reads this after the layout.
        lastLineTop_ = Y;
        if (bottomReached_ || Y + 0.9 * lineHeight_ > bottom_)
            lastLineTop_ = lastDrawnTop_; // lines below the bottom limit are not counted
    } catch (...) {
        if (looping)
            t.section(QStringLiteral("Process Loop: ") + text_ + QStringLiteral("\t[") + QString::number(roundStart + 1)
                      + u']');
        t.capture();
        owner.giveBack();
        passCaughtError(services_, t, u'[' + text_ + u']');
    }
    owner.giveBack();
}

} // namespace grenlow
