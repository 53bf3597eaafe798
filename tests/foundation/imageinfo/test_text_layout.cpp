// Layout of the markup text renderer on a target with fixed metrics: every character
// 100 units wide, every text 195 high (13 pixels of 15 twips), so positions are exact.

#include "foundation/imageinfo/TextFormatting.h"
#include "tests/common/RecordingServices.h"
#include "tests/foundation/imageinfo/FixedTarget.h"

#include "platform/automation/Error.h"
#include "platform/automation/Object.h"

#include <gtest/gtest.h>
#include <limits>

using grenlow::TextFormatting;
using imageinfotest::Drawn;
using imageinfotest::FixedTarget;

namespace {

// The guillemets and the micro sign, written out so the tables read like markup.
QString m(const char* text) { return QString::fromUtf8(text); }

struct Layout {
    std::shared_ptr<FixedTarget> target;
    TextFormatting tf;

    explicit Layout(const QString& type = QStringLiteral("PictureBox"), double right = 1000,
                    double bottom = 100000)
        : target(std::make_shared<FixedTarget>(type))
    {
        tf.LeftLimit(0);
        tf.TopLimit(0);
        tf.RightLimit(static_cast<float>(right));
        tf.BottomLimit(static_cast<float>(bottom));
        tf.OutputTarget(target);
    }
    void render(const QString& text, bool measure = false)
    {
        target->drawn.clear();
        target->placed.clear();
        tf.OutputText(text);
        tf.GetPrintHeightOnly(measure);
        tf.RenderText();
    }
};

struct Line {
    QString text;
    double x;
    double y;
};

void expectLines(const QList<Drawn>& drawn, const std::vector<Line>& expected, const QString& context)
{
    ASSERT_EQ(drawn.size(), static_cast<qsizetype>(expected.size())) << context.toStdString();
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(drawn[k].text, expected[k].text) << context.toStdString() << " line " << k;
        EXPECT_DOUBLE_EQ(drawn[k].x, expected[k].x) << context.toStdString() << " line " << k;
        EXPECT_DOUBLE_EQ(drawn[k].y, expected[k].y) << context.toStdString() << " line " << k;
    }
}

} // namespace

TEST(TextFormattingText, LineEndsAndBreakTagsBecomeCrLfWithoutMarkers)
{
    struct Case {
        QString in;
        QString out;
    };
    const std::vector<Case> cases = {
        {"a\r\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},
        {"a\nb", "a\r\nb"},
        {"a\r\r\nb", "a\r\n\r\nb"},
        {"a\n\r\nb", "a\r\n\r\nb"},
        {m("a«br»b"), "a\r\nb"},
        {m("a«BR»b"), m("a«BR»b")},   // only this spelling is a break
        {m("aþÿb"), m("aþÿb")},       // characters 254 and 255 are text like any other
        {m("þÿ\r\nx"), m("þÿ\r\nx")},
    };
    TextFormatting tf;
    for (const Case& c : cases) {
        tf.OutputText(c.in);
        EXPECT_EQ(tf.text(), c.out) << c.in.toStdString();
    }
}

TEST(TextFormattingLayout, LineHeightIsRoundedUpToWholeDevicePixels)
{
    struct Case {
        QString type;
        double height;
        double pixelTwips;
        float spacing;
        float expected;
    };
    const std::vector<Case> cases = {
        {"PictureBox", 195, 15, 0, 195},
        {"PictureBox", 200, 15, 0, 210},
        {"PictureBox", 195, 15, 0.5f, 300}, // 292.5 -> 300
        {"Printer", 195, 2.4, 0, 196},      // pixel height rounded to 2 twips
        {"Printer", 200, 1.2, 0, 200},
        {"Printer", 200, 0.2, 0, 200},      // a pixel of under half a twip counts as one
        {"LEAD", 13.5, 0, 0.5f, 20.25f},    // the imaging control's line height is not rounded
    };
    for (const Case& c : cases) {
        Layout l(c.type);
        l.target->textHeightValue = c.height;
        l.target->pixelTwips = c.pixelTwips;
        l.tf.InterLinePercent(c.spacing);
        l.render("x");
        EXPECT_FLOAT_EQ(l.tf.LineHeight(), c.expected) << c.type.toStdString() << " " << c.height;
    }
}

TEST(TextFormattingLayout, LineBreakSpacing)
{
    struct Case {
        QString text;
        std::vector<Line> lines;
        float printHeight;
    };
    const std::vector<Case> cases = {
        {m("A«br»B"), {{"A", 0, 0}, {"B", 0, 195}}, 390},
        {"A\r\nB", {{"A", 0, 0}, {"B", 0, 195}}, 390},
        {"A\nB", {{"A", 0, 0}, {"B", 0, 195}}, 390},
        {"A\rB", {{"A", 0, 0}, {"B", 0, 195}}, 390},
        {m("A«br»«br»B"), {{"A", 0, 0}, {"B", 0, 292}}, 487},            // half a line more, rounded down
        {m("A«br»«br»«br»B"), {{"A", 0, 0}, {"B", 0, 292}}, 487},        // the third adds nothing
        {m("A«br»«br»«br»«br»B"), {{"A", 0, 0}, {"B", 0, 292}}, 487},
        {m("«br»B"), {{"B", 0, 195}}, 390},
        {m("«br»«br»B"), {{"B", 0, 292}}, 487},
        {m("A«br»"), {{"A", 0, 0}}, 390},                                // a closing break adds a line
        {m("A«bold»«br»«br»B"), {{"A", 0, 0}, {"B", 0, 292}}, 487},
        {m("A«br»«bold»«br»B"), {{"A", 0, 0}, {"B", 0, 390}}, 585},      // not in a row
        {m("A«BR»B"), {{m("A«BR»B"), 0, 0}}, 195},
    };
    for (const Case& c : cases) {
        Layout l;
        l.render(c.text);
        expectLines(l.target->drawn, c.lines, c.text);
        EXPECT_FLOAT_EQ(l.tf.PrintHeight(), c.printHeight) << c.text.toStdString();
    }
}

TEST(TextFormattingLayout, WrappingAtBreakCharactersAndOverWideWords)
{
    struct Case {
        QString text;
        double right;
        std::vector<Line> lines;
    };
    const std::vector<Case> cases = {
        // Portions end at blanks; a portion that does not fit goes on a new line.
        {"aaaa bbbb cccc", 1000, {{"aaaa ", 0, 0}, {"bbbb ", 500, 0}, {"cccc", 0, 195}}},
        // Inside a word the line breaks after the last comma, semicolon or hyphen that fits.
        {"aaaa,bbbb-cccc;dd", 1000, {{"aaaa,bbbb-", 0, 0}, {"cccc;dd", 0, 195}}},
        {"aaaaaaa;bbbbbbb", 1000, {{"aaaaaaa;", 0, 0}, {"bbbbbbb", 0, 195}}},
        // A word wider than the box is cut after its last fitting character.
        {"abcdefghijklmnop", 1000, {{"abcdefghij", 0, 0}, {"klmnop", 0, 195}}},
        // A text that must be broken starts on a fresh line.
        {"x aaaaaaaaaaaa", 1000, {{"x ", 0, 0}, {"aaaaaaaaaa", 0, 195}, {"aa", 0, 390}}},
        // A trailing blank that would cross the right limit is dropped; the next portion
        // starts on a new line.
        {"aaaaa bbbb cc", 1000, {{"aaaaa ", 0, 0}, {"bbbb", 600, 0}, {"cc", 0, 195}}},
        // A tab moves on by 0.3 cm wherever X stands.
        {"a\tb", 1000, {{"a", 0, 0}, {"b", 100 + 0.3 / 2.54 * 1440, 0}}},
        // A box narrower than one character draws nothing.
        {"abc def", 50, {}},
    };
    for (const Case& c : cases) {
        Layout l(QStringLiteral("PictureBox"), c.right);
        l.render(c.text);
        expectLines(l.target->drawn, c.lines, c.text);
    }
}

TEST(TextFormattingLayout, StyleTagsInAnyLetterCase)
{
    struct Case {
        QString text;
        QStringList lines;
        QList<bool> bold;
        QList<bool> italic;
        QList<bool> underline;
    };
    const std::vector<Case> cases = {
        {m("«bold»a«/bold»b"), {"a", "b"}, {true, false}, {false, false}, {false, false}},
        {m("«BOLD»a«/Bold»b"), {"a", "b"}, {true, false}, {false, false}, {false, false}},
        {m("«Italic»a«/ITALIC»b"), {"a", "b"}, {false, false}, {true, false}, {false, false}},
        {m("«UL»a«/uL»b"), {"a", "b"}, {false, false}, {false, false}, {true, false}},
        {m("«bold»«italic»a«/bold»b"), {"a", "b"}, {true, false}, {true, true}, {false, false}},
        // Not tags: drawn as characters.
        {m("«note»x"), {m("«note»x")}, {false}, {false}, {false}},
        {m("a«b"), {m("a«b")}, {false}, {false}, {false}},
        {m("µdlt;bold»x"), {m("«bold»x")}, {false}, {false}, {false}},
        {m("x µdgt; y"), {"x ", m("» "), "y"}, {false, false, false}, {false, false, false}, {false, false, false}},
        // Closing block tags without their block are skipped, whatever their case.
        {m("a«/center»b"), {"ab"}, {false}, {false}, {false}},
        {m("a«/right»b"), {"ab"}, {false}, {false}, {false}},
        {m("a«/RIGHT»b"), {"ab"}, {false}, {false}, {false}},
    };
    for (const Case& c : cases) {
        Layout l;
        l.render(c.text);
        ASSERT_EQ(l.target->lines(), c.lines) << c.text.toStdString();
        for (qsizetype k = 0; k < c.lines.size(); ++k) {
            EXPECT_EQ(l.target->drawn[k].bold, c.bold[k]) << c.text.toStdString() << " " << k;
            EXPECT_EQ(l.target->drawn[k].italic, c.italic[k]) << c.text.toStdString() << " " << k;
            EXPECT_EQ(l.target->drawn[k].underline, c.underline[k]) << c.text.toStdString() << " " << k;
        }
    }
}

TEST(TextFormattingLayout, AlignmentBlocks)
{
    struct Case {
        QString text;
        std::vector<Line> lines;
    };
    const std::vector<Case> cases = {
        {m("«center»ab«/center»"), {{"ab", 400, 0}}},
        {m("«CENTER»ab«/CENTER»"), {{"ab", 400, 0}}},
        {m("«Center»ab«/center»"), {{"ab", 400, 0}}},
        {m("«right»ab«/right»"), {{"ab", 800, 0}}},
        {m("«RIGHT»ab«/Right»"), {{"ab", 800, 0}}},
        // Markup inside a block is laid out as characters.
        {m("«center»«bold»x«/center»"), {{m("«bold»x"), 150, 0}}},
        // Lines of a block: each aligned on its own line.
        {m("«center»ab«br»cccc«/center»"), {{"ab", 400, 0}, {"cccc", 300, 195}}},
        {m("«center»aaaa bbbb cccc«/center»"), {{"aaaa bbbb", 50, 0}, {"cccc", 300, 195}}},
        {m("«right»aaaa bbbb cccc«/right»"), {{"aaaa bbbb", 100, 0}, {"cccc", 600, 195}}},
        // Blank lines inside a block are spaced as elsewhere and keep the alignment.
        {m("«center»ab«br»«br»cd«/center»"), {{"ab", 400, 0}, {"cd", 400, 292}}},
        {m("«center»«br»ab«/center»"), {{"ab", 400, 195}}},
        {m("«center»ab«br»«/center»x"), {{"ab", 400, 0}, {"x", 0, 195}}},
        // A block that would start left of the current position starts a new line.
        {m("text «center»T«/center»"), {{"text ", 0, 0}, {"T", 450, 195}}},
        // Without its closing tag the opening tag is skipped.
        {m("«center»ab"), {{"ab", 0, 0}}},
        {m("«right»ab«/center»"), {{"ab", 0, 0}}},
    };
    for (const Case& c : cases) {
        Layout l;
        l.render(c.text);
        expectLines(l.target->drawn, c.lines, c.text);
    }
}

TEST(TextFormattingLayout, BottomLimit)
{
    struct Case {
        QString text;
        double bottom;
        QStringList lines;
        float printHeight;
    };
    const std::vector<Case> cases = {
        {m("A«br»B«br»C"), 195, {"A"}, 195},
        // A line needs nine tenths of its height above the bottom limit.
        {m("A«br»B«br»C"), 195 + 0.9 * 195, {"A", "B"}, 390},
        {m("A«br»B«br»C"), 195 + 0.9 * 195 - 1, {"A"}, 195},
        // A line that wraps inside a portion needs its whole height; what was not drawn is
        // not counted.
        {"aaaa bbbb cccc", 195 + 0.9 * 195, {"aaaa ", "bbbb "}, 195},
        // Once the bottom limit stopped the layout, nothing further is drawn.
        {m("aaaa bbbbbbbb«bold»c"), 195 + 0.9 * 195, {"aaaa "}, 195},
        {m("aaaa bbbbbbbb«br»c"), 195 + 0.9 * 195, {"aaaa "}, 195},
        // Line breaks below the bottom limit are not counted either.
        {m("A«br»«br»«br»"), 300, {"A"}, 195},
        {m("A«br»B«br»"), 390, {"A", "B"}, 390},
        // Nothing fits: nothing drawn, one line height.
        {"A", 100, {}, 195},
    };
    for (const Case& c : cases) {
        Layout l(QStringLiteral("PictureBox"), 1000, c.bottom);
        l.render(c.text);
        EXPECT_EQ(l.target->lines(), c.lines) << c.text.toStdString() << " bottom " << c.bottom;
        EXPECT_FLOAT_EQ(l.tf.PrintHeight(), c.printHeight) << c.text.toStdString() << " bottom " << c.bottom;
    }
}

TEST(TextFormattingLayout, Results)
{
    struct Case {
        QString text;
        float maxWidth;
        qint32 length;
        float printHeight;
    };
    const std::vector<Case> cases = {
        {"", 0, 0, 195},
        {"aaaa bbb", 800, 8, 195},
        {m("aaaa bbb«br»cc"), 800, 10, 390},
        {"aaaaa bbbb cc", 1000, 12, 390},          // the second line ends at the right limit
        {m("«center»ab«/center»"), 200, 2, 195},  // an aligned portion counts its own width
        {m("ab«bold»cd"), 400, 4, 195},           // a portion that continues the line counts it all
    };
    for (const Case& c : cases) {
        for (const QString& type : {QStringLiteral("PictureBox"), QStringLiteral("LEAD")}) {
            for (const bool measure : {true, false}) {
                Layout l(type);
                l.render(c.text, measure);
                const std::string what = c.text.toStdString() + " " + type.toStdString() + (measure ? " measured" : " drawn");
                EXPECT_FLOAT_EQ(l.tf.MaxPrintWidth(), c.maxWidth) << what;
                EXPECT_EQ(l.tf.TextLength(), c.length) << what;
                EXPECT_FLOAT_EQ(l.tf.PrintHeight(), c.printHeight) << what;
                if (measure) {
                    EXPECT_TRUE(l.target->drawn.isEmpty()) << what;
                }
            }
        }
    }
}

TEST(TextFormattingLayout, MeasuringLaysOutWhatDrawingDraws)
{
    const QStringList texts = {
        m("«right»ab«/right»"),
        m("«right»aaaa bbbb cccc«/right»tail"),
        m("x «right»ab«/right» y"),
        m("A«br»B«br»C«br»D"),
        "aaaa bbbb cccc dddd eeee ffff",
        m("«center»aaaa«br»«br»bb«/center»«bold»cc dd«/bold»\tee"),
        "aaaaaaaaa ",
    };
    for (const QString& type : {QStringLiteral("PictureBox"), QStringLiteral("LEAD"), QStringLiteral("Printer")}) {
        for (const double bottom : {100000.0, 500.0}) {
            for (const QString& text : texts) {
                Layout l(type, 1000, bottom);
                l.render(text, true);
                const QList<Drawn> measuredPlaces = l.target->placed;
                const float measuredHeight = l.tf.PrintHeight();
                const float measuredWidth = l.tf.MaxPrintWidth();
                const qint32 measuredLength = l.tf.TextLength();
                l.render(text, false);
                const std::string what = text.toStdString() + " " + type.toStdString();
                ASSERT_EQ(l.target->placed.size(), measuredPlaces.size()) << what;
                for (qsizetype k = 0; k < measuredPlaces.size(); ++k) {
                    EXPECT_DOUBLE_EQ(l.target->placed[k].x, measuredPlaces[k].x) << what;
                    EXPECT_DOUBLE_EQ(l.target->placed[k].y, measuredPlaces[k].y) << what;
                }
                EXPECT_FLOAT_EQ(l.tf.PrintHeight(), measuredHeight) << what;
                EXPECT_FLOAT_EQ(l.tf.MaxPrintWidth(), measuredWidth) << what;
                EXPECT_EQ(l.tf.TextLength(), measuredLength) << what;
            }
        }
    }
    // A right-aligned first line is placed against the right limit when measuring too.
    Layout l;
    l.render(m("«right»ab«/right»"), true);
    EXPECT_FLOAT_EQ(l.tf.PrintHeight(), 195);
    ASSERT_FALSE(l.target->placed.isEmpty());
    EXPECT_DOUBLE_EQ(l.target->placed.first().x, 800);
}

TEST(TextFormattingLayout, ReadingPrintHeightEndsMeasuring)
{
    Layout l;
    l.render("ab", true);
    EXPECT_TRUE(l.target->drawn.isEmpty());
    l.tf.OutputText("cd");
    l.tf.RenderText(); // still measuring
    EXPECT_TRUE(l.target->drawn.isEmpty());
    (void)l.tf.PrintHeight();
    l.tf.RenderText();
    EXPECT_EQ(l.target->lines(), QStringList{"cd"});
}

TEST(TextFormattingLayout, NothingCarriesOverFromOneCallerToTheNext)
{
    for (const QString& type : {QStringLiteral("PictureBox"), QStringLiteral("Printer"), QStringLiteral("LEAD")}) {
        const std::string what = type.toStdString();
        Layout l(type);
        QFont own = l.target->font();
        own.setItalic(true);
        l.target->setFont(own);

        // Styles switched on by one text do not reach the next, and the target's own
        // styles come back after each layout.
        l.render(m("«bold»«ul»a"));
        ASSERT_EQ(l.target->drawn.size(), 1) << what;
        EXPECT_TRUE(l.target->drawn[0].bold) << what;
        EXPECT_FALSE(l.target->drawn[0].italic) << what;
        EXPECT_FALSE(l.target->font().bold()) << what;
        EXPECT_FALSE(l.target->font().underline()) << what;
        EXPECT_TRUE(l.target->font().italic()) << what;
        l.render("b");
        ASSERT_EQ(l.target->drawn.size(), 1) << what;
        EXPECT_FALSE(l.target->drawn[0].bold) << what;
        EXPECT_FALSE(l.target->drawn[0].underline) << what;

        // Where the previous layout ended plays no part in the next one's widest line.
        l.render("aaaa");
        l.render(m("«center»ab«/center»"));
        EXPECT_FLOAT_EQ(l.tf.MaxPrintWidth(), 200) << what;
    }

    // The imaging control's text area is set, not widened, by every layout.
    Layout lead(QStringLiteral("LEAD"));
    lead.target->area = 500;
    lead.render("x");
    EXPECT_DOUBLE_EQ(lead.target->area, 1100);
    lead.render("y");
    lead.render("z");
    EXPECT_DOUBLE_EQ(lead.target->area, 1100);
}

TEST(TextFormattingLayout, FontNameAndSizeApplyToPrintersAndPictureBoxesOnly)
{
    struct Case {
        QString type;
        QString name;
        float size;
        QString family;
        double pointSize;
    };
    const std::vector<Case> cases = {
        {"PictureBox", "DejaVu Serif", 14, "DejaVu Serif", 14},
        {"Printer", "DejaVu Serif", 0, "DejaVu Serif", 9},
        {"PictureBox", "<default>", 11, "DejaVu Sans", 11},
        {"PictureBox", "", -1, "DejaVu Sans", 9},
        {"LEAD", "DejaVu Serif", 14, "DejaVu Sans", 9},
    };
    for (const Case& c : cases) {
        Layout l(c.type);
        QFont own(QStringLiteral("DejaVu Sans"));
        own.setPointSizeF(9);
        l.target->setFont(own);
        l.tf.FontName(c.name);
        l.tf.FontSize(c.size);
        l.render("x");
        EXPECT_EQ(l.target->font().family(), c.family) << c.type.toStdString() << " " << c.name.toStdString();
        EXPECT_DOUBLE_EQ(l.target->font().pointSizeF(), c.pointSize) << c.type.toStdString();
    }
}

// ---- errors ----

namespace {

automation::Error renderError(TextFormatting& tf)
{
    try {
        tf.RenderText();
    } catch (const automation::Error& e) {
        return e;
    }
    ADD_FAILURE() << "RenderText raised nothing";
    return {};
}

} // namespace

TEST(TextFormattingErrors, WithoutServicesTheErrorIsRaisedAsItIs)
{
    TextFormatting tf;
    tf.OutputText("ab");
    EXPECT_EQ(renderError(tf).number, automation::ErrObjectNotSet);

    Layout other(QStringLiteral("Screen")); // a kind of target the renderer does not know
    other.tf.OutputText("ab");
    EXPECT_EQ(renderError(other.tf).number, automation::ErrDivisionByZero);

    Layout l;
    l.target->failOnPrint = true;
    l.tf.OutputText("ab");
    const automation::Error e = renderError(l.tf);
    EXPECT_EQ(e.number, 5);
    EXPECT_EQ(e.description, "print failed");
    EXPECT_EQ(e.source, "FixedTarget");
}

TEST(TextFormattingErrors, WithServicesTheErrorIsLoggedAndRaisedWithItsOwnNumber)
{
    testsupport::RecordingServices services;
    {
        TextFormatting tf;
        tf.SetApplicationContext(&services);
        tf.OutputText("ab");
        const automation::Error e = renderError(tf);
        EXPECT_EQ(e.number, automation::ErrObjectNotSet);
        EXPECT_TRUE(e.description.startsWith("91 - ")) << e.description.toStdString();
        EXPECT_TRUE(e.description.endsWith("[ab]")) << e.description.toStdString();
        const auto preserved = services.callsTo("AppErrorPreserve");
        ASSERT_EQ(preserved.size(), 1);
        EXPECT_EQ(preserved[0].args[0], "Grenlow/TextFormatting/RenderText");
        EXPECT_EQ(preserved[0].args[1], "Initialize: ab");
        ASSERT_EQ(services.count("AppErrorLog"), 1);
        EXPECT_EQ(services.callsTo("AppErrorLog")[0].args[0], "False");
        EXPECT_EQ(services.count("AppErrorClear"), 1);
        EXPECT_FALSE(services.hasRecord());
    }

    // An error while drawing is logged where it happened and again by RenderText, which
    // names the loop position; the number stays the caught one at both levels.
    services.clear();
    Layout l;
    l.tf.SetApplicationContext(&services);
    l.target->failOnPrint = true;
    l.target->failNumber = 5;
    l.tf.OutputText("ab");
    const automation::Error e = renderError(l.tf);
    EXPECT_EQ(e.number, 5);
    EXPECT_EQ(e.description, "5 - 5 - print failed[ab]");
    EXPECT_EQ(e.source, "FixedTarget");
    const auto preserved = services.callsTo("AppErrorPreserve");
    ASSERT_EQ(preserved.size(), 2);
    EXPECT_EQ(preserved[0].args[0], "Grenlow/TextFormatting/PrintPortion");
    EXPECT_EQ(preserved[0].args[1], "Initialize");
    EXPECT_EQ(preserved[1].args[0], "Grenlow/TextFormatting/RenderText");
    EXPECT_EQ(preserved[1].args[1], "Process Loop: ab\t[2]");
    EXPECT_EQ(services.count("AppErrorLog"), 2);
    for (const auto& c : services.callsTo("AppErrorLog"))
        EXPECT_EQ(c.args[0], "False");
    EXPECT_EQ(services.count("Msgbox"), 0);

    // After a failure the target's own styles are back.
    EXPECT_FALSE(l.target->font().bold());
}

TEST(TextFormattingObject, CreatedByProgIdAndSharedThroughTheObjectCache)
{
    auto made = automation::createObjectAs<TextFormatting>(QStringLiteral("Grenlow.TextFormatting"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->typeName(), "TextFormatting");

    testsupport::RecordingServices services;
    automation::ObjectPtr first;
    automation::ObjectPtr second;
    QString msg;
    ASSERT_TRUE(services.getObject(first, QStringLiteral("Grenlow.TextFormatting"), msg)) << msg.toStdString();
    ASSERT_TRUE(services.getObject(second, QStringLiteral("Grenlow.TextFormatting"), msg));
    EXPECT_EQ(first.get(), second.get());
    EXPECT_TRUE(std::dynamic_pointer_cast<TextFormatting>(first));
}

TEST(TextFormattingErrors, LimitsThatAreNoFiniteNumbersAreInvalidArguments)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    testsupport::RecordingServices services;
    for (int which = 0; which < 5; ++which) {
        for (const double bad : {nan, inf, -inf}) {
            for (const bool withServices : {false, true}) {
                Layout l(QStringLiteral("LEAD"));
                if (withServices)
                    l.tf.SetApplicationContext(&services);
                const float v = static_cast<float>(bad);
                switch (which) {
                case 0: l.tf.LeftLimit(v); break;
                case 1: l.tf.TopLimit(v); break;
                case 2: l.tf.RightLimit(v); break;
                case 3: l.tf.BottomLimit(v); break;
                default: l.tf.InterLinePercent(v); break;
                }
                l.tf.OutputText("ab cd");
                const automation::Error e = renderError(l.tf);
                EXPECT_EQ(e.number, automation::ErrInvalidCall) << which << " " << bad;
                EXPECT_TRUE(l.target->drawn.isEmpty());
                EXPECT_TRUE(l.target->placed.isEmpty());
            }
        }
    }
}
