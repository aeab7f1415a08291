/*
 * Builds key press events by hand and compares what keys::keyAscii makes of them with a table of
 * expected characters. Qt Test calls keyAscii_data first to fill the table, then runs keyAscii
 * once for each row, so a new case needs only a new row. The rows pair the same text with
 * different keys, because the result depends on both.
 */
#include "testenv/testmain.h"

#include "keys/keys.h"

// Which key presses type a character, and which character, given the key
// and the text the window system delivers with it (as X11 delivers them:
// Delete comes with DEL, Ctrl+A with character 1).
class KeysTest : public QObject
{
    Q_OBJECT

private slots:
    void keyAscii_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: no character

        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers ctrl(Qt::ControlModifier);
        const Qt::KeyboardModifiers shift(Qt::ShiftModifier);
        // The values must be streamed in the order and with the exact types of the columns. Taking
        // expected as an int turns a literal such as 'q' into 113 first; streamed as a char it
        // would not fit the int column.
        const auto row = [](const char *name, int key, Qt::KeyboardModifiers modifiers, const QString &text,
                            int expected) { QTest::newRow(name) << key << modifiers << text << expected; };

        row("letter", Qt::Key_Q, none, QStringLiteral("q"), 'q');
        row("capital letter", Qt::Key_Q, shift, QStringLiteral("Q"), 'Q');
        row("digit", Qt::Key_7, none, QStringLiteral("7"), '7');
        row("space", Qt::Key_Space, none, QStringLiteral(" "), ' ');
        row("letter with an accent", Qt::Key_Eacute, none, QStringLiteral("\u00e9"), 0xe9);
        // QString holds this as two halves, 0xD83D and 0xDE00, which must be joined: 0x10000 +
        // 0x3D * 0x400 + 0x200 = 0x1F600.
        row("character beyond 16 bits", Qt::Key_unknown, none, QString::fromUcs4(U"\U0001F600", 1), 0x1F600);
        row("half a surrogate pair", Qt::Key_unknown, none, QString(QChar(0xD83D)), -1);

        row("Esc", Qt::Key_Escape, none, QStringLiteral("\x1b"), keys::escapeKeyAscii);
        // With no text to read, the character has to come from the key itself.
        row("Esc without text", Qt::Key_Escape, none, QString(), keys::escapeKeyAscii);
        row("Enter", Qt::Key_Return, none, QStringLiteral("\r"), 13);
        row("keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"), 13);
        row("Backspace", Qt::Key_Backspace, none, QStringLiteral("\b"), 8);
        row("Tab", Qt::Key_Tab, none, QStringLiteral("\t"), 9);
        row("Shift+Tab", Qt::Key_Backtab, shift, QStringLiteral("\t"), 9);
        row("Ctrl+A", Qt::Key_A, ctrl, QStringLiteral("\x01"), 1);
        row("Ctrl+[", Qt::Key_BracketLeft, ctrl, QStringLiteral("\x1b"), 27);

        row("Delete", Qt::Key_Delete, none, QStringLiteral("\x7f"), -1);
        row("keypad Delete", Qt::Key_Delete, Qt::KeypadModifier, QStringLiteral("\x7f"), -1);
        row("Shift+Delete", Qt::Key_Delete, shift, QStringLiteral("\x7f"), -1);
        row("Ctrl+Delete", Qt::Key_Delete, ctrl, QStringLiteral("\x7f"), -1);
        row("DEL with no key", Qt::Key_unknown, none, QStringLiteral("\x7f"), -1);
        // The same text as Ctrl+[ above, which does give 27: the text alone does not decide.
        row("ESC with another key", Qt::Key_unknown, none, QStringLiteral("\x1b"), -1);
        // A string of one NUL character, not an empty one.
        row("NUL with no key", Qt::Key_unknown, none, QString(QChar(0)), -1);
        row("C1 control", Qt::Key_unknown, none, QString(QChar(0x85)), -1);
        row("CR from a key other than Enter", Qt::Key_Insert, none, QStringLiteral("\r"), -1);

        row("up arrow", Qt::Key_Up, none, QString(), -1);
        row("F1", Qt::Key_F1, none, QString(), -1);
        row("Shift alone", Qt::Key_Shift, shift, QString(), -1);
        row("Page Down", Qt::Key_PageDown, none, QString(), -1);
    }
    void keyAscii()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(int, expected);
        const QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        const std::optional<int> typed = keys::keyAscii(event);
        // No character has the code -1, so it can stand for an empty result.
        QCOMPARE(typed.value_or(-1), expected);
    }
};

QUORLITH_WINDOW_TEST_MAIN(KeysTest)
#include "keys_test.moc"
