// Lays out any markup text in a box taken from the input's first bytes (any float,
// not-a-number and the infinities included) on each kind of target. The renderer may
// refuse the input with an error, but never crashes, and measuring lays out exactly
// what drawing draws.

#include "foundation/imageinfo/TextFormatting.h"
#include "platform/automation/Error.h"
#include "platform/imaging/ImageControl.h"
#include "tests/foundation/imageinfo/FixedTarget.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "text renderer: %s\n", why);
    std::abort();
}

float takeFloat(const uint8_t*& data, size_t& size)
{
    float v = 0;
    if (size >= sizeof v) {
        std::memcpy(&v, data, sizeof v);
        data += sizeof v;
        size -= sizeof v;
    }
    return v;
}

struct Outcome {
    bool raised = false;
    qint32 number = 0;
    float height = 0, width = 0;
    qint32 length = 0;
};

Outcome render(grenlow::TextFormatting& tf, bool measure)
{
    Outcome o;
    tf.GetPrintHeightOnly(measure);
    try {
        tf.RenderText();
        o.length = tf.TextLength();
        o.width = tf.MaxPrintWidth();
        o.height = tf.PrintHeight();
    } catch (const automation::Error& e) {
        automation::Err().clear();
        o.raised = true;
        o.number = e.number;
    }
    return o;
}

bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t kind = data[0];
    ++data;
    --size;
    const float left = takeFloat(data, size), top = takeFloat(data, size), right = takeFloat(data, size),
                bottom = takeFloat(data, size), spacing = takeFloat(data, size);
    // Picture texts are short; a long word in a wide box makes line breaking measure
    // every prefix, which only spends the run's time.
    if (size > 2048)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    grenlow::TextFormatting tf;
    tf.LeftLimit(left);
    tf.TopLimit(top);
    tf.RightLimit(right);
    tf.BottomLimit(bottom);
    tf.InterLinePercent(spacing);
    tf.OutputText(text);

    static const char* const types[] = {"PictureBox", "Printer", "LEAD"};
    std::unique_ptr<imaging::ImageControl> control;
    if ((kind & 7) == 7) {
        // The imaging control itself, drawing into a small picture.
        control = std::make_unique<imaging::ImageControl>();
        if (control->createBitmap(64, 64, 24) != 0)
            fail("no picture to draw on");
        tf.OutputTarget(std::make_shared<grenlow::ImagingTextTarget>(*control));
        render(tf, (kind & 8) != 0);
        return 0;
    }
    auto target = std::make_shared<imageinfotest::FixedTarget>(QString::fromLatin1(types[kind % 3]));
    tf.OutputTarget(target);
    const Outcome measured = render(tf, true);
    if (!target->drawn.isEmpty())
        fail("measuring drew");
    const Outcome drawn = render(tf, false);
    if (measured.raised != drawn.raised || measured.number != drawn.number || measured.length != drawn.length
        || !same(measured.width, drawn.width) || !same(measured.height, drawn.height))
        fail("measuring and drawing lay out differently");
    return 0;
}
