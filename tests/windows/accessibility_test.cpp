/*
 * Opens the program's real windows and checks what Qt's accessibility interfaces report for their
 * controls. Both table-driven tests get their window from windowOf, and the tests read controls
 * through announcement, which gathers the four parts to compare. The canvas is the shared state:
 * init builds it before each test or data row, the dialog opens from it and the About box from the
 * dialog, and cleanup takes them down in the reverse direction. The quit confirmation blocks its
 * caller, so that test reads and answers it from a timer.
 */
#include "messageboxes.h"
#include "testenv/testmain.h"

#include "about/frmabout.h"
#include "canvas/form1.h"
#include "dialog/form2.h"
#include "messagebox/messagebox.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include <memory>

// QFETCH and addColumn carry the role through Qt's meta-type system, which needs this declaration,
// at global scope and ahead of its first use.
Q_DECLARE_METATYPE(QAccessible::Role)

namespace {

// What a control shows: a slider its value, a box its text, an option or
// check box whether it is ticked; other controls nothing.
QString shownValue(QAccessibleInterface *control)
{
    // Asked first, so a control with a numeric value reports that whatever its role is.
    if (QAccessibleValueInterface *value = control->valueInterface())
        return value->currentValue().toString();
    if (control->role() == QAccessible::EditableText)
        return control->text(QAccessible::Value);
    // An option that is off still yields text, so it differs from a plain push button, which is
    // not checkable and falls through to the empty string.
    if (control->state().checkable)
        return control->state().checked ? QStringLiteral("checked") : QStringLiteral("not checked");
    return QString();
}

// Name, role, description and value, as assistive technology reads them.
struct Announcement
{
    QString name;
    QAccessible::Role role;
    QString description;
    QString value;
};

Announcement announcement(QObject *object)
{
    QAccessibleInterface *control = QAccessible::queryAccessibleInterface(object);
    // A control without an interface gives a recognisable name and no role, so a comparison fails
    // with a readable message instead of dereferencing null.
    if (!control)
        return {QStringLiteral("(no accessible interface)"), QAccessible::NoRole, {}, {}};
    return {control->text(QAccessible::Name), control->role(), control->text(QAccessible::Description),
            shownValue(control)};
}

QString describe(const Announcement &a)
{
    // The role is printed in hexadecimal, a button as 0x2b. Description and value go in through
    // one arg call, so a "%4" inside a description is not taken for a placeholder.
    return QStringLiteral("name \"%1\", role 0x%2, description \"%3\", value \"%4\"")
        .arg(a.name)
        .arg(int(a.role), 0, 16)
        .arg(a.description, a.value);
}

} // namespace

// The windows as assistive technology (a screen reader, an accessibility
// checker) meets them through Qt's accessibility interfaces: every control
// named by the caption a sighted user reads beside it, with its role and the
// value it shows.
class AccessibilityTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Form1> m_canvas;
    // QFAIL returns only from this lambda: the failure is recorded, and the code that called
    // endProgram carries on.
    const hook::Replacement<void(int)> m_endProgram{messagebox::endProgram,
                                                    [](int) { QFAIL("the program must not end"); }};

    // Needs the canvas from init. The form is looked up after showing and belongs to the program,
    // so the reference must not be kept beyond cleanup.
    Form2 &dialog()
    {
        showForm2(*m_canvas);
        Form2 *form = existingForm2();
        Q_ASSERT(form);
        return *form;
    }

    static void addRow(const char *window, const char *control, const char *name, QAccessible::Role role,
                       const char *description, const char *value)
    {
        // The tag joins window and control, as in "dialog Sine". The values are streamed in the
        // order in which the data function adds its columns; change both together.
        QTest::addRow("%s %s", window, control)
            << QString::fromUtf8(window) << QString::fromUtf8(control) << QString::fromUtf8(name) << role
            << QString::fromUtf8(description) << QString::fromUtf8(value);
    }

    // The window of a row: "dialog", "about" or "canvas".
    QWidget *windowOf(const QString &which)
    {
        if (which == QLatin1String("dialog"))
            return &dialog();
        if (which == QLatin1String("about")) {
            // The About box is shown over the dialog, so asking for it opens the dialog too.
            showFrmAbout(&dialog());
            return existingFrmAbout();
        }
        // Every other name gives the canvas, which init has loaded but not shown.
        return m_canvas.get();
    }

private slots:
    void init()
    {
        // A fresh canvas for each test function and each data row, so values changed by one test
        // do not reach the next.
        m_canvas = std::make_unique<Form1>();
        m_canvas->Form_Load();
    }

    void cleanup()
    {
        // Runs after a failed test as well, and either window may never have been opened, hence
        // the null checks.
        if (Form2 *form = existingForm2())
            form->close();
        if (frmAbout *box = existingFrmAbout())
            box->close();
        // Deletions put off with deleteLater would otherwise wait for an event loop. Carrying them
        // out here lets windows that go that way disappear while the canvas still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_canvas.reset();
    }

    void controlsAreAnnouncedByTheirCaptions_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control"); // object name; empty for the window itself
        QTest::addColumn<QString>("name");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("value");
        using R = QAccessible::Role;
        // The values are those of a newly opened dialog. Each option carries its frame's title as
        // description, which tells the two sets of Sine, Cosine and Tangent apart.
        addRow("dialog", "", "Pattern Maker", R::Window, "", "");
        addRow("dialog", "Command1", "Ready!", R::Button, "", "");
        addRow("dialog", "Frame1", "X Functions", R::Grouping, "", "");
        addRow("dialog", "Sine", "Sine", R::RadioButton, "X Functions", "checked");
        addRow("dialog", "Cosine", "Cosine", R::RadioButton, "X Functions", "not checked");
        addRow("dialog", "Tangent", "Tangent", R::RadioButton, "X Functions", "not checked");
        addRow("dialog", "Frame2", "Y Functions", R::Grouping, "", "");
        addRow("dialog", "Ysine", "Sine", R::RadioButton, "Y Functions", "checked");
        addRow("dialog", "ycosine", "Cosine", R::RadioButton, "Y Functions", "not checked");
        addRow("dialog", "ytangent", "Tangent", R::RadioButton, "Y Functions", "not checked");
        addRow("dialog", "Frame4", "Type", R::Grouping, "", "");
        addRow("dialog", "Points", "Points", R::RadioButton, "Type", "checked");
        addRow("dialog", "Lines", "Lines", R::RadioButton, "Type", "not checked");
        addRow("dialog", "Circles", "Circles", R::RadioButton, "Type", "not checked");
        addRow("dialog", "Label2", "Drawing Width", R::StaticText, "", "");
        // The slider has no caption of its own and is expected to take that of Label2, so the same
        // name appears in both rows with different roles.
        addRow("dialog", "DrawSize", "Drawing Width", R::Slider, "", "1");
        addRow("dialog", "Label6", "Pi", R::StaticText, "", "");
        addRow("dialog", "PiBox", "Pi", R::EditableText, "", "3.14156");
        // One label captions three sliders, so each slider is expected to be named by its own
        // colour word and not by the whole text.
        addRow("dialog", "Label5", "Red  Green  Blue", R::StaticText, "", "");
        addRow("dialog", "RedSlider", "Red", R::Slider, "", "255");
        addRow("dialog", "GreenSlider", "Green", R::Slider, "", "0");
        addRow("dialog", "BlueSlider", "Blue", R::Slider, "", "0");
        addRow("dialog", "Frame3", "Values", R::Grouping, "", "");
        addRow("dialog", "Label1", "Radius from center", R::StaticText, "", "");
        addRow("dialog", "centerRadius", "Radius from center", R::EditableText, "Values", "1000");
        addRow("dialog", "Label3", "Circle Radius", R::StaticText, "", "");
        addRow("dialog", "RadiusOfCircle", "Circle Radius", R::EditableText, "Values", "1000");
        addRow("dialog", "Frame5", "Increments", R::Grouping, "", "");
        addRow("dialog", "Label4", "Frequency", R::StaticText, "", "");
        // Box texts are compared as strings, not numbers: "0.1" would not match ".1".
        addRow("dialog", "Freq", "Frequency", R::EditableText, "Increments", ".1");
        addRow("dialog", "RadiusPro", "Radius from Center", R::StaticText, "", "");
        addRow("dialog", "RadCenter", "Radius from Center", R::EditableText, "Increments", ".01");
        addRow("dialog", "Check1", "Line Type is bound", R::CheckBox, "", "not checked");
        addRow("dialog", "Line1", "", R::Separator, "", "");
        addRow("about", "", "About Quorlith", R::Dialog, "", "");
        addRow("about", "picIcon", "Quorlith", R::Graphic, "", "");
        addRow("about", "lblTitle", "Quorlith", R::StaticText, "", "");
        addRow("about", "lblVersion", "Version 1.0.0", R::StaticText, "", "");
        addRow("about", "lblDescription", "by the Quorlith team    quorlith@example.org", R::StaticText, "", "");
        addRow("about", "Label1", "Home page:  https://quorlith.example.org/", R::StaticText, "", "");
        addRow("about", "lblDisclaimer",
               "This program is free to copy and share. It comes with no warranty of any kind.", R::StaticText, "", "");
        addRow("about", "cmdOK", "OK", R::Button, "", "");
        addRow("about", "cmdSysInfo", "System Info...", R::Button, "", "");
        addRow("canvas", "", "Pattern", R::Canvas, "A click shows the Pattern Maker; Esc asks to quit.", "");
    }
    void controlsAreAnnouncedByTheirCaptions()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, description);
        QFETCH(QString, value);
        // The design-time texts in the point's notation.
        QLocale::setDefault(QLocale::c());
        // Opened only after the default locale is set, so that numbers formatted with it while the
        // window is built use a decimal point.
        QWidget *top = windowOf(window);
        QVERIFY(top);
        // The search goes through all descendants and matches object names by exact case, so
        // "Ysine" and "ycosine" must be spelled as they are in the form.
        QObject *object = control.isEmpty() ? top : top->findChild<QObject *>(control);
        QVERIFY2(object, qPrintable(control));
        const Announcement seen = announcement(object);
        const Announcement expected{name, role, description, value};
        // All four parts are checked in one condition, so a mismatch prints both announcements
        // whole rather than the first differing part.
        QVERIFY2(seen.name == expected.name && seen.role == expected.role && seen.description == expected.description
                     && seen.value == expected.value,
                 qPrintable(QStringLiteral("announced as %1; expected %2").arg(describe(seen), describe(expected))));
        QLocale::setDefault(QLocale::system());
    }

    // A name follows the control: what the user changes is what is read.
    void valuesFollowTheControls()
    {
        Form2 &form = dialog();
        form.GreenSlider->setValue(77);
        form.Freq->setText(QStringLiteral("0.25"));
        form.Circles->setChecked(true);
        QCOMPARE(announcement(form.GreenSlider).value, QStringLiteral("77"));
        QCOMPARE(announcement(form.Freq).value, QStringLiteral("0.25"));
        QCOMPARE(announcement(form.Circles).value, QStringLiteral("checked"));
        // Points starts out ticked and is not touched here; ticking Circles in the same group must
        // untick it.
        QCOMPARE(announcement(form.Points).value, QStringLiteral("not checked"));
    }

    // Whatever takes the focus in the dialog and the About box has a name,
    // and each name is said once in its window, its group telling apart
    // the captions that read alike.
    void everyFocusableControlHasAName_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("dialog") << QStringLiteral("dialog");
        QTest::newRow("about") << QStringLiteral("about");
    }
    void everyFocusableControlHasAName()
    {
        QFETCH(QString, window);
        QWidget *top = windowOf(window);
        QStringList faults;
        QHash<QString, QString> said; // name and description -> control
        for (QWidget *control : top->findChildren<QWidget *>()) {
            // isVisibleTo asks whether the control would show if the window did, so the result
            // does not hang on the window being on screen already.
            if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(top) || qobject_cast<QMenu *>(control))
                continue;
            const Announcement a = announcement(control);
            // Faults are collected instead of ending the test, so one run lists every control that
            // needs attention.
            if (a.name.trimmed().isEmpty())
                faults << QStringLiteral("%1 has no name").arg(control->objectName());
            // Case is folded because a listener cannot hear it. "Radius from center" and "Radius
            // from Center" become the same name, and only the descriptions "Values" and
            // "Increments" keep the keys different.
            const QString key = a.name.toCaseFolded() + u'\n' + a.description;
            if (said.contains(key))
                faults << QStringLiteral("%1 and %2 are both \"%3\" (%4)")
                              .arg(said[key], control->objectName(), a.name, describe(a));
            // Replaces an earlier entry with the same key, so a third control alike is reported
            // against the second.
            said.insert(key, control->objectName());
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // The quit confirmation: an alert titled "Exit" whose prompt and buttons
    // are read as they show.
    void theQuitConfirmationIsReadAsItShows()
    {
        Announcement box;
        QStringList texts;
        QStringList buttons;
        QTimer answer;
        answer.setInterval(10);
        // Called from the message box's own event loop while confirmQuit is still waiting. The
        // locals captured by reference stay alive because this function does not return before
        // then.
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *shown = openMessageBox();
            // The box may not be open at the first tick; the timer simply tries again 10 ms later.
            if (!shown)
                return;
            // Stopped before anything is read, so a later tick cannot append the texts a second
            // time.
            answer.stop();
            box = announcement(shown);
            for (QLabel *label : shown->findChildren<QLabel *>()) {
                const Announcement a = announcement(label);
                // Hidden labels and labels without a name are passed over, leaving just the text
                // that is read out.
                if (label->isVisibleTo(shown) && !a.name.isEmpty())
                    texts << a.name + QStringLiteral(" (") + QString::number(int(a.role), 16) + u')';
            }
            for (QAbstractButton *button : shown->buttons()) {
                const Announcement a = announcement(button);
                buttons << a.name + QStringLiteral(" (") + QString::number(int(a.role), 16) + u')';
            }
            // Ends the box's event loop and makes confirmQuit return false, the answer checked
            // below.
            shown->button(QMessageBox::No)->click();
        });
        // Must start before confirmQuit, which does not return until the box is answered.
        answer.start();
        QVERIFY(!messagebox::confirmQuit());
        QCOMPARE(box.name, QStringLiteral("Exit"));
        QCOMPARE(box.role, QAccessible::AlertMessage);
        QCOMPARE(texts, QStringList{QStringLiteral("Sure you wanna quit? (29)")}); // StaticText
        // The order of the buttons depends on the platform's layout, so they are sorted before the
        // comparison: "No (2b)" comes before "Yes (2b)".
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("No (2b)"), QStringLiteral("Yes (2b)")})); // Button
    }
};

QUORLITH_WINDOW_TEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
