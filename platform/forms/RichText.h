#pragma once
// The rich-text box and the text prompt of the forms layer.
//
// RichTextBox is a read-only text box that shows rich-text-format text (TextRTF)
// converted to Qt rich text, and any other text as plain text (never as HTML). Its
// plain text (Text) has CR LF line breaks, and SelStart is the caret position counted
// in that text (each line break two characters), as the link detection of its users
// expects. A click raises clicked() after the caret has moved.
//
// rtfToRichText is the converter: text runs, paragraphs and line breaks, bold, italic,
// underline, tabs, the character escapes (\'hh in Windows-1252, \uN with its
// replacement characters, \~ \- \_ \{ \} \\). Font, colour and style tables, pictures,
// objects, fields, "\*" destinations and the other destinations are dropped with
// everything inside them. Every piece of text is HTML-escaped: nothing in the input
// becomes markup. Groups nested deeper than 200 levels are dropped.
//
// textPrompt asks for one line of text (the original InputBox) through the modal
// answer queue: OK gives the text, Cancel or closing gives an empty text.

#include "platform/automation/Export.h"

#include <QString>
#include <QTextEdit>

namespace forms {

LUMORI_EXPORT bool looksLikeRtf(const QString& text);
LUMORI_EXPORT QString rtfToRichText(const QString& rtf);

class LUMORI_EXPORT RichTextBox : public QTextEdit {
    Q_OBJECT
public:
    explicit RichTextBox(QWidget* parent = nullptr);

    void setTextRTF(const QString& text);
    // The plain text with CR LF line breaks.
    QString Text() const;
    // The caret position in Text().
    int SelStart() const;
    void setSelStart(int position);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The prompt's window has the title and the message, a line edit holding the proposed
// text, OK and Cancel.
LUMORI_EXPORT QString textPrompt(const QString& message, const QString& title, const QString& proposed);
// Tests: answers the next modal display (a text prompt) with text and OK.
LUMORI_EXPORT void queueTextAnswer(const QString& text);

} // namespace forms
