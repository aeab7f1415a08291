// A small window of the tests' own, standing for another program the user
// works in: a plain blue area that prints every character typed into it
// ("key a") and every change of its keyboard focus ("focus in", "focus
// out") on its standard output, one line each, as they happen.

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class KeyProbe : public QWidget
{
public:
    KeyProbe()
    {
        setWindowTitle(QStringLiteral("Key probe"));
        setFixedSize(480, 400);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 255)); }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!event->text().isEmpty())
            say(QStringLiteral("key ") + event->text());
    }
    void focusInEvent(QFocusEvent *) override { say(QStringLiteral("focus in")); }
    void focusOutEvent(QFocusEvent *) override { say(QStringLiteral("focus out")); }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    KeyProbe probe;
    // --full-screen: a program whose window goes full screen, as a player
    // or a slide show does.
    if (QApplication::arguments().contains(QStringLiteral("--full-screen")))
        probe.showFullScreen();
    else
        probe.show();
    return QApplication::exec();
}
