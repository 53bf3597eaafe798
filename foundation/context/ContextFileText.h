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

// A Tag the file can carry as an element name: no blanks or control characters, no
// "<" or ">". (An empty Tag is judged by the caller.)
bool isSafeTag(const QString& tag);
// An Id the file can carry as a quoted attribute: no quotation mark, "<", ">" or
// control characters, and no leading blank (the reader skips it).
bool isSafeId(const QString& id);
// A Tag the writer can write as an element name: not empty, not the root's name
// "context" in any letter case, and safe. The writer leaves out every item without
// one, so that a saved file always loads again; the reader keeps every item it can
// read (files written before Ids were escaped hold Ids with "<" or ">").
bool isWritableTag(const QString& tag);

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
