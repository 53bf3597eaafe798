#pragma once
// Shared pieces of the text selector's tests: the recording application services and a
// selector set up as a host sets it up. The preview's sample text comes from Grenlow's
// information-text class, created by its ProgID.

#include "controls/fundamentals/Global.h"
#include "controls/textsel/KvTextSel.h"
#include "foundation/imageinfo/SampleInfoText.h"
#include "foundation/context/ContextCls.h"
#include "platform/automation/Object.h"
#include "platform/scripting/Dictionary.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace textseltest {

// The design face at the size it draws on a 96 dots-per-inch screen (8.25 points make
// 11 pixels there), whatever the text size of the machine the tests run on: the tests
// that check the layout's designed sizes give it to the selector (its headings and rows
// follow it) and to its formatting buttons before the selector is set up.
inline QFont atDesignTextSize(QFont f)
{
    f.setPixelSize(11);
    return f;
}
inline void useDesignTextSize(tessaly::KvTextSel* s)
{
    s->setFont(atDesignTextSize(s->font()));
    for (int i = 0; i < 8; ++i)
        s->button(i)->LabelFont(atDesignTextSize(s->button(i)->LabelFont()));
}

// The captions of the filled rows, in row order.
inline QStringList captions(tessaly::KvTextSel* s)
{
    QStringList out;
    for (int i = 0; i < s->filledRows(); ++i)
        out << s->row(i)->caption();
    return out;
}

class TextSelTest : public ::testing::Test {
protected:
    testsupport::RecordingServices services;
    std::unique_ptr<QWidget> form;
    tessaly::KvTextSel* sel = nullptr;
    grenlow::ContextCls ctx;

    void SetUp() override
    {
        tessaly::setLibraryFoundation(nullptr);
        form = std::make_unique<QWidget>();
        form->setWindowTitle(QStringLiteral("Print"));
        form->resize(420, 260);
        sel = new tessaly::KvTextSel(form.get());
        sel->move(40, 120);
        ctx.SetApplicationContext(&services);
    }
    void TearDown() override
    {
        form.reset();
        tessaly::setLibraryFoundation(nullptr);
    }

    // The offer of the tests: three single-valued items and one multi-valued one.
    static void offer(scripting::Dictionary& d)
    {
        d.Add(QStringLiteral("Caption"), QStringLiteral("\\b[Caption: ]; "));
        d.Add(QStringLiteral("Filename"), QStringLiteral("[File: ]; "));
        d.Add(QStringLiteral("Keywords"), QStringLiteral("[Keys: ], | \\n"));
        d.Add(QStringLiteral("Date Taken"), QStringLiteral("\\i[]; "));
    }
    // app: the application services the selector gets (the recording ones unless given).
    void hostSetUp(grenlow::ContextCls& c, qint32 options = 255, grenlow::IAppServices* app = nullptr)
    {
        sel->SetContext(app ? app : &services, 30800, 0, QStringLiteral("Lumori Test"));
        sel->FormattingOptions(options);
        sel->ContextTag(QStringLiteral("Print"));
        scripting::Dictionary d;
        offer(d);
        sel->DefaultOptions(&d);
        sel->setPreviousSettings(c);
        EXPECT_EQ(d.Count(), 0);
    }
};

} // namespace textseltest
