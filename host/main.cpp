// lumori-host: places the components on a window and answers their events.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel l(QStringLiteral("Lumori host"));
    l.show();
    return 0;
}
