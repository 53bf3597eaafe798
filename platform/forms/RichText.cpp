/*
 * Turns rich-text-format input into escaped HTML for a read-only text box, and maps caret
 * positions between that box and its CR LF plain text. rtfToRichText scans the input once, keeping
 * the current Style on a stack that grows with each brace group, and hands every visible character
 * to a Writer, which merges characters of equal formatting into runs and renders them as spans.
 * RichTextBox shows converted or plain text, and SelStart and setSelStart translate positions in
 * both directions. textPrompt builds a modal one-line input dialog, and queueTextAnswer lets a
 * queued answer fill and confirm it.
 */
#include "platform/forms/RichText.h"

#include "platform/forms/Modal.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTextBlock>
#include <QVBoxLayout>
#include <vector>

namespace forms {

namespace {

// Brace groups nested past this level are skipped whole, which keeps the Style stack bounded.
constexpr int MaxDepth = 200;

// Code points for bytes 0x80 to 0x9F; every other byte keeps its own value as a code point.
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QChar cp1252(int b)
{
    // A byte below 0x80 or from 0xA0 up is its own code point, so 0x41 gives 'A'.
    return b >= 0x80 && b < 0xA0 ? QChar(Cp1252High[b - 0x80]) : QChar(b);
}

// Destinations whose content is not text of the document.
const QSet<QString>& droppedDestinations()
{
    static const QSet<QString> s = {
        QStringLiteral("fonttbl"),   QStringLiteral("colortbl"),   QStringLiteral("stylesheet"),
        QStringLiteral("info"),      QStringLiteral("pict"),       QStringLiteral("object"),
        QStringLiteral("field"),     QStringLiteral("fldinst"),    QStringLiteral("fldrslt"),
        QStringLiteral("header"),    QStringLiteral("footer"),     QStringLiteral("headerl"),
        QStringLiteral("headerr"),   QStringLiteral("headerf"),    QStringLiteral("footerl"),
        QStringLiteral("footerr"),   QStringLiteral("footerf"),    QStringLiteral("footnote"),
        QStringLiteral("filetbl"),   QStringLiteral("listtable"),  QStringLiteral("listoverridetable"),
        QStringLiteral("revtbl"),    QStringLiteral("rsidtbl"),    QStringLiteral("generator"),
        QStringLiteral("themedata"), QStringLiteral("colorschememapping"), QStringLiteral("datastore"),
        QStringLiteral("latentstyles"), QStringLiteral("xmlnstbl"), QStringLiteral("objdata"),
        QStringLiteral("result"),    QStringLiteral("shp"),        QStringLiteral("shppict"),
        QStringLiteral("nonshppict"), QStringLiteral("bkmkstart"), QStringLiteral("bkmkend"),
        QStringLiteral("author"),    QStringLiteral("title"),      QStringLiteral("comment"),
        QStringLiteral("annotation"), QStringLiteral("atnid"),     QStringLiteral("template")};
    return s;
}

struct Style {
    bool bold = false, italic = false, underline = false;
    bool skip = false;
    int uc = 1;
    // Only the three visible attributes are compared, so a change of skip or uc never starts a new
    // run.
    bool operator==(const Style& o) const { return bold == o.bold && italic == o.italic && underline == o.underline; }
};

class Writer {
public:
    // Appends to the last run when its formatting matches and opens a new run otherwise; "ab" in
    // bold followed by "c" in plain makes two runs.
    void put(QChar c, const Style& s)
    {
        if (runs_.empty() || !(runs_.back().style == s))
            runs_.push_back({s, {}});
        runs_.back().text.append(c);
    }
    QString html() const
    {
        QString out;
        for (const Run& r : runs_) {
            // Escaping comes first, so the markup added below is the only markup in the output.
            QString t = r.text.toHtmlEscaped();
            t.replace(u'\n', QStringLiteral("<br>"));
            // A tab has no HTML form and is shown as four non-breaking spaces.
            t.replace(u'\t', QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
            QString css;
            if (r.style.bold)
                css += QStringLiteral("font-weight:bold;");
            if (r.style.italic)
                css += QStringLiteral("font-style:italic;");
            if (r.style.underline)
                css += QStringLiteral("text-decoration:underline;");
            if (css.isEmpty())
                out += t;
            else
                out += QStringLiteral("<span style=\"") + css + QStringLiteral("\">") + t + QStringLiteral("</span>");
        }
        // pre-wrap keeps runs of spaces from the input visible.
        return QStringLiteral("<html><body style=\"white-space:pre-wrap\">") + out + QStringLiteral("</body></html>");
    }

private:
    struct Run {
        Style style;
        QString text;
    };
    std::vector<Run> runs_;
};

} // namespace

bool looksLikeRtf(const QString& text) { return text.startsWith(QLatin1String("{\\rtf")); }

QString rtfToRichText(const QString& rtf)
{
    Writer w;
    std::vector<Style> stack;
    Style cur;
    // This counter counts braces, so each nested '{' inside a dropped group must be matched by a
    // '}' before output resumes.
    int droppedDepth = 0; // groups opened beyond MaxDepth, ignored as a whole
    int pendingSkip = 0;  // replacement characters still to skip after \uN
    const int n = rtf.size();
    int i = 0;
    auto text = [&](QChar c) {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (!cur.skip && droppedDepth == 0)
            w.put(c, cur);
    };
    while (i < n) {
        const QChar c = rtf.at(i);
        if (c == u'{') {
            ++i;
            // After the limit is reached, nothing is pushed, so the matching '}' only lowers the
            // counter.
            if (droppedDepth > 0 || int(stack.size()) >= MaxDepth) {
                ++droppedDepth;
                continue;
            }
            stack.push_back(cur);
            pendingSkip = 0;
            // "{\*" opens a destination this converter does not know: dropped.
            if (i + 1 < n && rtf.at(i) == u'\\' && rtf.at(i + 1) == u'*')
                cur.skip = true;
            continue;
        }
        if (c == u'}') {
            ++i;
            if (droppedDepth > 0) {
                --droppedDepth;
                continue;
            }
            // A stray '}' with no open group leaves the current style as it is.
            if (!stack.empty()) {
                cur = stack.back();
                stack.pop_back();
            }
            pendingSkip = 0;
            continue;
        }
        // Raw line breaks in RTF source are formatting only; paragraphs come from \par and \line.
        if (c == u'\r' || c == u'\n') {
            ++i;
            continue;
        }
        if (c != u'\\') {
            text(c);
            ++i;
            continue;
        }
        // A control word or symbol.
        ++i;
        if (i >= n)
            break;
        const QChar s = rtf.at(i);
        if (!s.isLetter()) {
            ++i;
            if (s == u'\'') {
                bool ok = false;
                // A \' with fewer than two valid hex digits produces nothing, but i still advances
                // by two.
                const int b = rtf.mid(i, 2).toInt(&ok, 16);
                i += 2;
                if (ok)
                    text(cp1252(b));
            } else if (s == u'~') {
                text(QChar(0x00A0));
            } else if (s == u'_') {
                text(QChar(0x2011));
            } else if (s == u'-' || s == u'*') {
                // optional hyphen: nothing; "\*" is handled at the group's start
            } else if (s == u'\r' || s == u'\n') {
                // A backslash followed by a line break counts as a paragraph break.
                text(u'\n');
            } else if (s == u'{' || s == u'}' || s == u'\\') {
                text(s);
            }
            continue;
        }
        const int start = i;
        // Words are cut at 32 letters, so an overlong word splits and its remainder is read as
        // text.
        while (i < n && rtf.at(i).isLetter() && i - start < 32)
            ++i;
        const QString word = rtf.mid(start, i - start);
        bool hasParam = false;
        qint64 param = 0;
        const int pstart = i;
        if (i < n && (rtf.at(i) == u'-' || rtf.at(i).isDigit())) {
            ++i;
            // The parameter is at most 11 characters including its sign. A lone '-' fails
            // toLongLong and leaves hasParam false.
            while (i < n && rtf.at(i).isDigit() && i - pstart < 11)
                ++i;
            param = rtf.mid(pstart, i - pstart).toLongLong(&hasParam);
        }
        if (i < n && rtf.at(i) == u' ')
            ++i; // the delimiter belongs to the control word
        // Inside dropped content, only \bin matters, because its raw bytes could contain braces
        // that would otherwise be misread.
        if (droppedDepth > 0 || cur.skip) {
            if (word == QLatin1String("bin") && hasParam && param > 0)
                i += int(qMin<qint64>(param, n - i)); // binary data of a dropped picture
            continue;
        }
        if (droppedDestinations().contains(word)) {
            // Dropping takes effect for the rest of the current group, including its subgroups,
            // and the enclosing Style comes back at its '}'.
            cur.skip = true;
            continue;
        }
        // "\b" and "\b1" switch on, "\b0" switches off.
        const bool on = !hasParam || param != 0;
        if (word == QLatin1String("b"))
            cur.bold = on;
        else if (word == QLatin1String("i"))
            cur.italic = on;
        else if (word == QLatin1String("ul"))
            cur.underline = on;
        else if (word == QLatin1String("ulnone"))
            cur.underline = false;
        else if (word == QLatin1String("plain"))
            cur.bold = cur.italic = cur.underline = false;
        else if (word == QLatin1String("par") || word == QLatin1String("line"))
            text(u'\n');
        else if (word == QLatin1String("tab"))
            text(u'\t');
        else if (word == QLatin1String("uc") && hasParam)
            cur.uc = int(qBound(qint64(0), param, qint64(10)));
        else if (word == QLatin1String("u") && hasParam) {
            qint64 v = param < 0 ? param + 65536 : param;
            // Zero and lone surrogate halves are not shown, but their fallback characters are
            // still skipped.
            if (v >= 0 && v <= 0xFFFF && !QChar::isSurrogate(char16_t(v)) && v != 0)
                text(QChar(char16_t(v)));
            pendingSkip = cur.uc;
        } else if (word == QLatin1String("bullet"))
            text(QChar(0x2022));
        else if (word == QLatin1String("emdash"))
            text(QChar(0x2014));
        else if (word == QLatin1String("endash"))
            text(QChar(0x2013));
        else if (word == QLatin1String("lquote"))
            text(QChar(0x2018));
        else if (word == QLatin1String("rquote"))
            text(QChar(0x2019));
        else if (word == QLatin1String("ldblquote"))
            text(QChar(0x201C));
        else if (word == QLatin1String("rdblquote"))
            text(QChar(0x201D));
        else if (word == QLatin1String("bin") && hasParam && param > 0)
            i += int(qMin<qint64>(param, n - i));
    }
    return w.html();
}

RichTextBox::RichTextBox(QWidget* parent) : QTextEdit(parent)
{
    // The box is read-only yet selectable, so SelStart can follow the caret after a click.
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAcceptRichText(true);
}

void RichTextBox::setTextRTF(const QString& text)
{
    // Only input that begins with "{\rtf" is converted. Everything else is set as plain text, so
    // HTML in it is shown literally.
    if (looksLikeRtf(text))
        setHtml(rtfToRichText(text));
    else
        setPlainText(text);
}

QString RichTextBox::Text() const
{
    QString out;
    // Blocks are joined with CR LF, and line separators inside a block, which setHtml makes from
    // <br>, also become CR LF.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b != document()->begin())
            out += QStringLiteral("\r\n");
        QString t = b.text();
        t.replace(QChar(0x2028), QStringLiteral("\r\n"));
        out += t;
    }
    return out;
}

int RichTextBox::SelStart() const
{
    const int pos = textCursor().position();
    // Every block break and line separator before pos is one character in the
    // document and two (CR LF) in Text().
    int extra = 0;
    // Worked example: blocks "ab" and "cd" with the caret before 'c' at 3. The first block adds
    // one for the break, giving 4, which is the index of 'c' in "ab\r\ncd".
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b.position() >= pos)
            break;
        const QString t = b.text();
        const int upto = qMin(int(t.size()), pos - b.position());
        extra += int(t.left(upto).count(QChar(0x2028)));
        // The break after a block counts only when the caret lies beyond it.
        if (b.next().isValid() && b.next().position() <= pos)
            ++extra;
    }
    return pos + extra;
}

void RichTextBox::setSelStart(int position)
{
    const QString t = Text();
    position = qBound(0, position, int(t.size()));
    // The inverse of SelStart: position 4 in "ab\r\ncd" has one CR LF before it and maps to 3. A
    // position between CR and LF also maps to 3.
    const int breaks = int(t.left(position).count(QStringLiteral("\r\n")));
    QTextCursor c = textCursor();
    // The last document position holds the final paragraph separator and cannot be reached.
    c.setPosition(qMin(position - breaks, document()->characterCount() - 1));
    setTextCursor(c);
}

void RichTextBox::mouseReleaseEvent(QMouseEvent* e)
{
    // The base handler runs first, so the caret has moved before clicked() is emitted.
    QTextEdit::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton)
        emit clicked();
}

QString textPrompt(const QString& message, const QString& title, const QString& proposed)
{
    // The dialog lives on the stack, so edit, its child, can still be read after execModal
    // returns.
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("TextPrompt"));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(message, &dialog);
    // The message is shown as plain text, so markup in it is displayed literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* edit = new QLineEdit(proposed, &dialog);
    edit->selectAll();
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    layout->addWidget(buttons);
    bool accepted = false;
    // The buttons hide the dialog rather than close it, and accepted is the only record of which
    // button ended it.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        accepted = true;
        dialog.hide();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, [&] { dialog.hide(); });
    // The display is recorded along with whether a queued answer is waiting, before the modal loop
    // starts.
    recordShown({title, message, {QStringLiteral("OK"), QStringLiteral("Cancel")}, pendingAnswers() > 0});
    execModal(dialog);
    // Cancel and closing the window both leave accepted false, so either gives an empty string.
    return accepted ? edit->text() : QString();
}

void queueTextAnswer(const QString& text)
{
    queueAnswer([text](QWidget& w) {
        // Fills the first line edit found in the window. If the window has no OK button, closing
        // it makes textPrompt return an empty text.
        if (auto* edit = w.findChild<QLineEdit*>())
            edit->setText(text);
        if (!clickButton(w, QStringLiteral("OK")))
            w.close();
    });
}

} // namespace forms
