// The drop side of drags: the effect word offered and answered, positional drags of
// this process, the played drag delivered to real widgets, and the word a drag source
// gets back from a target of this process.

#include "platform/forms/DragDrop.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A drop target that answers every drag event with a fixed effect word and writes
// down what it was offered.
class Target : public QWidget {
public:
    explicit Target(QWidget* parent = nullptr) : QWidget(parent) { setAcceptDrops(true); }
    quint32 answer = 0;
    QStringList seen; // "enter 3", "move 0x23", "leave", "drop 2"

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { note("enter", e); }
    void dragMoveEvent(QDragMoveEvent* e) override { note("move", e); }
    void dragLeaveEvent(QDragLeaveEvent*) override { seen.append("leave"); }
    void dropEvent(QDropEvent* e) override { note("drop", e); }

private:
    void note(const char* what, QDropEvent* e)
    {
        seen.append(QStringLiteral("%1 0x%2").arg(what).arg(forms::offeredEffects(e), 0, 16));
        forms::answerDrag(e, answer);
    }
};

struct Window {
    QWidget top;
    Target* left;
    Target* right;
    QWidget* plain; // takes no drops: its parent gets them
    Window()
    {
        top.resize(200, 100);
        left = new Target(&top);
        left->setGeometry(0, 0, 100, 100);
        right = new Target(&top);
        right->setGeometry(100, 0, 100, 100);
        plain = new QWidget(right);
        plain->setGeometry(10, 10, 50, 50);
        top.show();
    }
};

} // namespace

TEST(DragPlay, EventsReachTheWidgetUnderThePointerWithTheEffectWord)
{
    Window w;
    std::unique_ptr<QMimeData> data(forms::fileDropData({"/tmp"}));
    w.left->answer = 1;
    w.right->answer = forms::DropEffectScroll;
    {
        forms::DragPlay play(data.get(), 3);
        EXPECT_EQ(play.moveTo(&w.top, {10, 10}), 1u);
        EXPECT_EQ(play.moveTo(&w.top, {20, 10}), 1u);
        EXPECT_EQ(play.target(), w.left);
        // Over a child that takes no drops: its parent answers; the scroll bit alone
        // refuses the drop but stays in the word.
        EXPECT_EQ(play.moveTo(&w.top, {120, 20}), forms::DropEffectScroll);
        EXPECT_EQ(play.target(), w.right);
        w.right->answer = 2;
        EXPECT_EQ(play.drop(), 2u);
        EXPECT_EQ(play.target(), nullptr);
    }
    EXPECT_EQ(w.left->seen, QStringList({"enter 0x3", "move 0x3", "move 0x3", "leave"}));
    EXPECT_EQ(w.right->seen, QStringList({"enter 0x3", "move 0x3", "drop 0x3"}));

    // A refused drop is delivered all the same, and answers 0.
    w.right->answer = 0;
    forms::DragPlay again(data.get(), 1);
    EXPECT_EQ(again.moveTo(&w.top, {150, 50}), 0u);
    EXPECT_EQ(again.drop(), 0u);
    EXPECT_EQ(w.right->seen.last(), "drop 0x1");
}

TEST(DragPlay, OnlyThisProcessesPositionalDragsOfferThePositionalBit)
{
    Window w;
    w.left->answer = 0x20;
    std::unique_ptr<QMimeData> own(forms::fileDropData({"/tmp"}));
    forms::markPositional(own.get());
    EXPECT_TRUE(forms::isOwnPositionalDrag(own.get()));
    std::unique_ptr<QMimeData> foreign(forms::fileDropData({"/tmp"}));
    foreign->setData("application/x-lumori-positional-drag", "1");
    EXPECT_FALSE(forms::isOwnPositionalDrag(foreign.get()));

    {
        forms::DragPlay play(own.get(), 0x23);
        EXPECT_EQ(play.moveTo(&w.top, {10, 10}), 0x20u); // the bit alone still takes the drop
        EXPECT_EQ(play.drop(), 0x20u);
    }
    {
        // A positional drag without copy or move is offered to Qt as a link only.
        forms::DragPlay play(own.get(), 0x20);
        EXPECT_EQ(play.moveTo(&w.top, {10, 10}), 0x20u);
        play.leave();
    }
    {
        forms::DragPlay play(foreign.get(), 3);
        play.moveTo(&w.top, {10, 10});
        play.leave();
    }
    EXPECT_EQ(w.left->seen, QStringList({"enter 0x23", "move 0x23", "drop 0x23", "enter 0x20", "move 0x20", "leave",
                                         "enter 0x3", "move 0x3", "leave"}));
}

TEST(DragPlay, TheSourceGetsTheWordOfATargetOfThisProcessAndItsFeedback)
{
    Window w;
    w.left->answer = 0x22;
    QList<quint32> feedback;
    forms::clearDragOutcomes();
    forms::queueDragOutcome([&](const QMimeData& data, quint32 allowed) {
        EXPECT_TRUE(forms::isOwnPositionalDrag(&data));
        forms::DragPlay play(&data, allowed);
        play.moveTo(&w.top, {10, 10});
        play.drop();
        return 2u; // what Qt would have said
    });
    const quint32 done = forms::startFileDrag(&w.top, forms::fileDropData({"/tmp"}), 0x23, [&](quint32 e) {
        feedback.append(e);
        return QPixmap();
    });
    EXPECT_EQ(done, 0x22u);
    EXPECT_EQ(feedback, QList<quint32>({0x22u, 0x22u})); // the enter and the move

    // Without a target of this process: the outcome's word, given to the feedback too.
    feedback.clear();
    forms::queueDragOutcome([](const QMimeData& data, quint32) {
        EXPECT_FALSE(forms::isOwnPositionalDrag(&data)); // not a positional drag
        return 2u;
    });
    EXPECT_EQ(forms::startFileDrag(&w.top, forms::fileDropData({"/tmp"}), 3, [&](quint32 e) {
        feedback.append(e);
        return QPixmap();
    }), 2u);
    EXPECT_EQ(feedback, QList<quint32>({2u}));
}
