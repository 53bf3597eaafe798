// Rewrites any text for SQL Server and for the terminated Jet dialects. The rewriting
// may refuse a text (an error raised to the caller) but never crashes, and what it
// writes is always terminated; bracketed names come through unchanged.

#include "foundation/utilities/SqlDialect.h"
#include "platform/automation/Error.h"

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* why, const QString& in, const QString& out)
{
    std::fprintf(stderr, "sql rewriting: %s\nin:  %s\nout: %s\n", why, qPrintable(in), qPrintable(out));
    std::abort();
}

// The bracketed names outside literals, in order, as the rewriting sees them.
QStringList bracketedNames(const QString& text)
{
    QStringList names;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote) {
                if (i + 1 < text.size() && text.at(i + 1) == quote)
                    ++i;
                else
                    quote = QChar();
            }
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'[') {
            const qsizetype close = text.indexOf(u']', i + 1);
            if (close > i) {
                names.append(text.mid(i, close - i + 1));
                i = close;
            }
        }
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Statements are short; longer texts only spend the run's time in the pattern tests.
    if (size > 4096)
        return 0;
    const QString in = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QString out = utilities::TranslateToSqlServer(nullptr, in);
        if (!out.endsWith(u';'))
            fail("SQL Server form not terminated", in, out);
        const QString lower = in.trimmed().toLower();
        const bool primaryKey = lower.startsWith(QLatin1String("create unique index"));
        if (!primaryKey && bracketedNames(out) != bracketedNames(in))
            fail("a bracketed name changed", in, out);
    } catch (const automation::Error&) {
        automation::Err().clear();
    }
    try {
        const QString out = utilities::TranslateForJet(nullptr, in);
        if (!out.endsWith(u';'))
            fail("Jet form not terminated", in, out);
    } catch (const automation::Error&) {
        automation::Err().clear();
    }
    return 0;
}
