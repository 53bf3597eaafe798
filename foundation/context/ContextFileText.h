#pragma once
// The text form of a settings context (internal to the library): value escapes,
// names that the file can carry, decoding of the file's bytes and the masking of
// secret values in log lines.

#include <QByteArray>
#include <QString>

namespace grenlow::contextfile {

// "&" "<" ">" "'" and the quotation mark as the five entities, in that order; then
// carriage return and line feed as "&#13;" and "&#10;", so that line breaks in a value
// survive the reader, which drops every line end of the file.
QString EncodeSpecialChrs(const QString& text);
// The exact reverse: the four entities and the two line-break references first,
// "&amp;" last. Any other "&" sequence stays as text.
QString DecodeSpecialChrs(const QString& text);

// A Tag the writer writes as it stands, as an element's name, and the reader reads back
// as it was: one without a blank (U+0020 ends the name where the reader finds it), ">"
// (ends the name before its attributes), a carriage return or line feed (the reader
// drops every line end) or the ending "</context" (the element's end tag would end the
// root element). "<", tabs and other control characters, blanks outside ASCII and the
// empty Tag are read back as written.
bool isElementName(const QString& tag);
// An element name that is not the root's name "context" in any letter case (the reader
// makes no item of it): the Tags the writer writes. It leaves out every other item, so
// that a saved file always loads again.
bool isWritableTag(const QString& tag);
// An Id the writer writes (escaped) and the reader reads back as it was: one that does
// not begin with a blank (the reader skips blanks before an attribute's value).
bool isWritableId(const QString& id);

// The value of an attribute as written: "&", "<", ">", the quotation mark, CR and LF
// as their entities (an Id without them is written as it stands). The reader turns
// the entities back with DecodeSpecialChrs.
QString EncodeAttributeValue(const QString& text);

// Ids whose values never appear in a log line: those that contain "password" in any
// letter case.
bool isSecretId(const QString& id);
inline const QString& maskedValue()
{
    static const QString m = QStringLiteral("********");
    return m;
}
// The text of a context file with the values of secret ids masked.
QString maskSecrets(const QString& text);

// The file's bytes as text: UTF-8 when they are valid UTF-8 (a byte-order mark is
// dropped), otherwise Windows-1252.
QString decodeFileBytes(const QByteArray& bytes);

// Every CR LF pair as "~".
QString crlfToTilde(QString text);

} // namespace grenlow::contextfile
