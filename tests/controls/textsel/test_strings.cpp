// Default strings, stored separators and the separator rules as case tables.
#include "controls/textsel/TextStrings.h"
#include "tests/common/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace tessaly::textsel;

// Each case splits a default string into the caption prefix, the string with the bracket part
// removed, the separator and the formatting codes. The prefix runs from the first "[" to the last
// "]", so "[a[b]c]; " gives "a[b]c". When there is no "[" … "]" pair, the first three parts return
// the whole text and the formatting is empty.
TEST(TextStrings, DefaultStringParts)
{
    struct Case {
        const char* text;
        const char* prefix;
        const char* stripped;
        const char* separator;
        const char* formatting;
    };
    // Formatting lists each code once in a fixed order, whatever order the input uses: "\\r\\b"
    // gives "\\b\\r". The separator drops the codes from wherever they stand, so "\\b;\\b" leaves
    // ";".
    const Case cases[] = {
        {"\\i[Taken: ]; ", "Taken: ", "\\i; ", "; ", "\\i"},
        {"Taken: ]; ", "Taken: ]; ", "Taken: ]; ", "Taken: ]; ", ""},   // no "["
        {"[Taken: ; ", "[Taken: ; ", "[Taken: ; ", "[Taken: ; ", ""},   // no "]"
        {"[a[b]c]; ", "a[b]c", "; ", "; ", ""},                         // two bracket pairs
        {"x]y[z; ", "x]y[z; ", "x]y[z; ", "x]y[z; ", ""},               // "]" first: no bracket part
        {"\\r\\b[]; ", "", "\\r\\b; ", "; ", "\\b\\r"},                 // fixed order
        {"\\b;\\b[]", "", "\\b;\\b", ";", "\\b"},                       // a code twice
        {"\\C\\N[Keys: ], | ", "Keys: ", "\\C\\N, | ", ", | ", "\\C\\N"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        // Labels any failure with the input text, so a failing row of the table can be found.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Prefix(t), QString::fromUtf8(c.prefix));
        EXPECT_EQ(StripPrefix(t), QString::fromUtf8(c.stripped));
        EXPECT_EQ(Separator(t), QString::fromUtf8(c.separator));
        EXPECT_EQ(Formatting(t), QString::fromUtf8(c.formatting));
    }
}

// Turns typed separator text plus chosen codes into its saved form. With codes "\\b\\N\\C" and
// text "; ", the saved form is "\\C\\N; \\b". If the default is multi-valued and the text lacks
// "|", one "|" is appended before the codes: ", " with "\\n" gives ", |\\n".
TEST(TextStrings, StoredSeparator)
{
    struct Case {
        const char* def;
        const char* text;
        const char* codes;
        const char* stored; // in the settings
        const char* array;  // in the separator array: the default is not cut at a "["
    };
    const Case cases[] = {
        {"[P]; ", "; ", "\\b\\N\\C", "\\C\\N; \\b", "\\C\\N; \\b"}, // the example
        {"[P]; ", "; ", "", "; ", "; "},
        {"[Keys: ], | ", ", ", "\\n", ", |\\n", ", |\\n"}, // multi-valued without "|": one appended
        {"[Keys: ], | ", ",|;", "", ",|;", ",|;"},
        {"[P]x[y", "-", "\\r", "-\\r", "-\\r"},
        {"[P]; [|", "-", "", "-", "-|"}, // the "|" after a "[": only the array's test sees it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.def);
        const QString def = QString::fromUtf8(c.def), text = QString::fromUtf8(c.text), codes = QString::fromUtf8(c.codes);
        EXPECT_EQ(storedSeparator(def, text, codes), QString::fromUtf8(c.stored));
        // The extra false argument asks for the separator-array form, which differs only when the
        // default's "|" follows a "[".
        EXPECT_EQ(storedSeparator(def, text, codes, false), QString::fromUtf8(c.array));
    }
}

// The accepted length is 1 to 5 characters. An empty value passes only when the codes hold "\\n",
// "\\N" or "\\r"; "\\b" alone does not count. A multi-valued item needs a "|". Any "[", "]" or
// code typed into the value is refused.
TEST(TextStrings, SeparatorRules)
{
    const QString tooLong = QStringLiteral("The separator between items can only be a maximum of 5 characters,\r\n"
                                           "the input here is 6 characters long.");
    const QString empty = QStringLiteral("The separator between items must be between 1 and 5 characters long.");
    const QString multi = QStringLiteral("This is a multi-valued item. A separator between entries\r\n"
                                         "must be provided before a vertical bar | and be followed\r\n"
                                         "after the bar by the separator to go after the complete entry.");
    const QString unstorable =
        QStringLiteral("The separator cannot hold \"[\", \"]\" or a formatting code such as \\b.");
    struct Case {
        const char* val;
        const char* codes;
        bool multi;
        bool valid;
        QString msg;
    };
    const Case cases[] = {
        {"; ; ;", "", false, true, {}},      // 5 characters
        {"; ; ; ", "", false, false, tooLong}, // 6 characters
        {"", "\\n", false, true, {}},
        {"", "\\N", false, true, {}},
        {"", "\\r", false, true, {}},
        {"", "\\b", false, false, empty},
        {"", "", false, false, empty},
        {", ", "", true, false, multi},
        {", |; ", "", true, true, {}},
        {"[", "", false, false, unstorable},
        {"a]", "", false, false, unstorable},
        {"\\b", "", false, false, unstorable},
        {"x\\N", "", false, false, unstorable},
        {"ø", "", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.val);
        // The message starts filled, so each case shows that the function overwrites it and leaves
        // it empty when it accepts.
        QString msg = QStringLiteral("left over");
        EXPECT_EQ(separatorAccepted(QString::fromUtf8(c.val), QString::fromUtf8(c.codes), c.multi, msg), c.valid);
        EXPECT_EQ(msg, c.msg);
    }
}
