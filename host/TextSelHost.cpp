#include "host/TextSelHost.h"
#include "host/HeadlessRun.h"

#include "controls/fundamentals/Fundamentals.h"
#include "controls/textsel/KvTextSel.h"
#include "controls/textsel/frmTextSample.h"
#include "foundation/context/ContextCls.h"
#include "platform/automation/Object.h"
#include "platform/forms/Untrapped.h"
#include "platform/forms/Validation.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace lumorihost {

namespace {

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

// Closing the window takes the rows as they stand (their settings are saved on the way
// out): a check still due runs first, and a refused value keeps the window open.
class CloseAfterChecks : public QObject {
public:
    CloseAfterChecks(QWidget& window, QWidget& checked) : QObject(&checked), checked_(checked)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Close && !forms::checkBeforeAction(&checked_)) {
            e->ignore();
            return true;
        }
        return QObject::eventFilter(o, e);
    }

private:
    QWidget& checked_;
};

} // namespace

int runTextSel(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& screenshot,
               bool offscreen)
{
    auto* central = new QWidget(&main);
    auto* layout = new QVBoxLayout(central);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    layout->addWidget(new QLabel(QStringLiteral("Text beside each printed picture"), central));
    // The layout gives the selector the size it was created with, or the room its text
    // needs in a larger face (its size hints), and the window holds that.
    auto* sel = new tessaly::KvTextSel(central);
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
        const QStringList rows[] = {{"Description", "True", "", "\\b\\n; "},
                                    {"Keywords", "True", "Keys: ", ", |; "},
                                    {"Date Modified", "True", "Changed ", "\\i; "}};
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
    offer.Add(QStringLiteral("Description"), QStringLiteral("\\b[]; "));
    offer.Add(QStringLiteral("Filename"), QStringLiteral("[File: ]; "));
    offer.Add(QStringLiteral("Date Modified"), QStringLiteral("[Changed ]; "));
    offer.Add(QStringLiteral("Keywords"), QStringLiteral("[Keys: ], |; "));
    offer.Add(QStringLiteral("Size"), QStringLiteral("[Size: ]; "));
    sel->DefaultOptions(&offer);
    sel->setPreviousSettings(ctx);
    sel->ParentFormAndOffSet(&main, 0, 0);
    new CloseAfterChecks(main, *sel);

    // Kept for this run only: the run's settings go with it (a later run in the same
    // process has its own).
    // Saving reports its own failures; a report that fails in turn cannot leave the slot.
    const QMetaObject::Connection saving = QObject::connect(&app, &QApplication::aboutToQuit, sel, [&] {
        forms::atTheTop(fundamentals.ApplicationName(), QStringLiteral("lumori-host/runTextSel"), [&] {
            sel->RemovePreview();
            sel->setNewSettings(ctx);
            ctx.Save(file);
        });
    });
    const auto run = [&] {
        const int rc = app.exec();
        QObject::disconnect(saving);
        return rc;
    };

    main.show();
    if (screenshot.isEmpty() && !offscreen)
        return run();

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
                rc = saveScreenshot(img, screenshot) ? 0 : 1;
                if (rc == 0)
                    std::printf("lumori-host: text selector with %d rows, preview %s, saved to %s\n",
                                sel->filledRows(), preview && preview->isVisible() ? "open" : "closed",
                                qPrintable(screenshot));
            }
            app.exit(rc);
        });
    });
    return run();
}

} // namespace lumorihost
