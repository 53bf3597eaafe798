#include "host/TextSelHost.h"

#include "controls/fundamentals/Fundamentals.h"
#include "controls/textsel/KvTextSel.h"
#include "foundation/imageinfo/SampleInfoText.h"
#include "controls/textsel/frmTextSample.h"
#include "foundation/context/ContextCls.h"
#include "platform/automation/Object.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace lumorihost {

namespace {

// Stand-in for the information-text class: the chosen items with fixed sample values.
class SampleInfoTextStandIn : public automation::Object, public grenlow::ISampleInfoText {
public:
    void SetApplicationContext(grenlow::IAppServices*) override {}
    void TextRequired(const QList<bool>& v) override { shown_ = v; }
    void Descriptors(const QStringList& v) override { desc_ = v; }
    void Prefixes(const QStringList& v) override { prefix_ = v; }
    void Separators(const QStringList& v) override { sep_ = v; }
    QString GetSampleImageInfoText() override
    {
        static const QMap<QString, QStringList> samples = {
            {QStringLiteral("Caption"), {QStringLiteral("Harbour at dusk")}},
            {QStringLiteral("Filename"), {QStringLiteral("IMG_0042.jpg")}},
            {QStringLiteral("Date Taken"), {QStringLiteral("12 Jun 26 19:42")}},
            {QStringLiteral("Keywords"), {QStringLiteral("harbour"), QStringLiteral("boats"), QStringLiteral("evening")}},
            {QStringLiteral("Camera Model"), {QStringLiteral("EOS 80D")}},
        };
        QString out;
        for (qsizetype i = 0; i < desc_.size(); ++i) {
            if (!shown_.value(i))
                continue;
            QString sep = sep_.value(i);
            auto take = [&](const char* code) {
                const bool has = sep.contains(QLatin1String(code));
                sep.remove(QLatin1String(code));
                return has;
            };
            const bool bold = take("\\b"), italic = take("\\i"), ul = take("\\u");
            const bool centre = take("\\c") | take("\\C"), right = take("\\r");
            const bool newLine = take("\\n") | take("\\N");
            const QStringList values = samples.value(desc_[i], {QStringLiteral("sample")});
            QString between = sep, after;
            if (sep.contains(QLatin1Char('|'))) {
                between = sep.section(QLatin1Char('|'), 0, 0);
                after = sep.section(QLatin1Char('|'), 1);
            } else {
                after = sep;
            }
            QString item = prefix_.value(i) + values.join(between);
            if (bold)
                item = QStringLiteral("«bold»") + item + QStringLiteral("«/bold»");
            if (italic)
                item = QStringLiteral("«italic»") + item + QStringLiteral("«/italic»");
            if (ul)
                item = QStringLiteral("«ul»") + item + QStringLiteral("«/ul»");
            if (centre)
                item = QStringLiteral("«center»") + item + QStringLiteral("«/center»");
            else if (right)
                item = QStringLiteral("«right»") + item + QStringLiteral("«/right»");
            out += item + (newLine ? QStringLiteral("«br»") : after);
        }
        return out;
    }

private:
    QList<bool> shown_;
    QStringList desc_, prefix_, sep_;
};

automation::ClassTable& standInTable()
{
    static automation::ClassTable table(QStringLiteral("lumori-host"));
    static const bool filled = [] {
        table.add(QString::fromLatin1(grenlow::ImageInfoTextProgId),
                  [] { return std::make_shared<SampleInfoTextStandIn>(); });
        return true;
    }();
    (void)filled;
    return table;
}

// The window and its preview in one picture, at their places on the screen.
QImage windowWithPreview(QWidget* window, QWidget* preview)
{
    QRect area = window->frameGeometry();
    const bool withPreview = preview && preview->isVisible();
    if (withPreview)
        area = area.united(preview->geometry());
    QImage img(area.size(), QImage::Format_ARGB32);
    img.fill(QColor(0x30, 0x30, 0x38));
    QPainter p(&img);
    p.drawPixmap(window->geometry().topLeft() - area.topLeft(), window->grab());
    if (withPreview)
        p.drawPixmap(preview->geometry().topLeft() - area.topLeft(), preview->grab());
    return img;
}

} // namespace

int runTextSel(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& screenshot,
               bool offscreen)
{
    standInTable();
    auto* central = new QWidget(&main);
    auto* layout = new QVBoxLayout(central);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    layout->addWidget(new QLabel(QStringLiteral("Text beside each printed picture"), central));
    auto* sel = new tessaly::KvTextSel(central);
    sel->setMinimumSize(sel->size());
    layout->addWidget(sel);
    // The services object moves along before the old central widget goes.
    fundamentals.setParent(central);
    fundamentals.hide();
    main.setCentralWidget(central);
    main.resize(460, 300);
    main.move(80, 120);

    const QString file = QDir(fundamentals.ApplicationPath()).filePath(QStringLiteral("textsel.kvx"));
    grenlow::ContextCls ctx;
    ctx.SetApplicationContext(&fundamentals);
    const bool had = ctx.Load(file);
    if (!had) {
        // A first run: a choice as a user would have saved it.
        const QStringList rows[] = {{"Caption", "True", "", "\\b\\n; "},
                                    {"Keywords", "True", "Keys: ", ", |; "},
                                    {"Date Taken", "True", "Taken ", "\\i; "}};
        for (int i = 2; i >= 0; --i) {
            const char* ids[] = {"ShowTextDesc", "ShowTextInd", "ShowTextPrefix", "ShowTextSep"};
            for (int k = 0; k < 4; ++k)
                ctx.Add(QStringLiteral("Print"), QString::fromLatin1(ids[k]), rows[i][k], 3);
        }
    }

    sel->SetContext(&fundamentals, 30800, 0, fundamentals.ApplicationName());
    sel->LeftOffset(0);
    sel->TopOffset(0);
    sel->FormattingOptions(255);
    sel->ContextTag(QStringLiteral("Print"));
    sel->TextInfo(QStringLiteral("Cataloging Information"));
    scripting::Dictionary offer;
    offer.Add(QStringLiteral("Caption"), QStringLiteral("\\b[]; "));
    offer.Add(QStringLiteral("Filename"), QStringLiteral("[File: ]; "));
    offer.Add(QStringLiteral("Date Taken"), QStringLiteral("[Taken ]; "));
    offer.Add(QStringLiteral("Keywords"), QStringLiteral("[Keys: ], |; "));
    offer.Add(QStringLiteral("Camera Model"), QStringLiteral("[Camera: ]; "));
    sel->DefaultOptions(&offer);
    sel->setPreviousSettings(ctx);
    sel->ParentFormAndOffSet(&main, 0, 0);

    QObject::connect(&app, &QApplication::aboutToQuit, [&] {
        sel->RemovePreview();
        sel->setNewSettings(ctx);
        ctx.Save(file);
    });

    main.show();
    if (screenshot.isEmpty() && !offscreen)
        return app.exec();

    main.activateWindow();
    QApplication::setActiveWindow(&main);
    QTimer::singleShot(200, &main, [&] {
        sel->row(0)->txtPrefix->setFocus();
        sel->ShowPreview();
        QTimer::singleShot(400, &main, [&] {
            tessaly::frmTextSample* preview = sel->preview();
            int rc = 0;
            if (!screenshot.isEmpty()) {
                const QImage img = windowWithPreview(&main, preview);
                rc = img.save(screenshot) ? 0 : 1;
                std::printf("lumori-host: text selector with %d rows, preview %s, saved to %s\n", sel->filledRows(),
                            preview && preview->isVisible() ? "open" : "closed", qPrintable(screenshot));
            }
            app.exit(rc);
        });
    });
    return app.exec();
}

} // namespace lumorihost
