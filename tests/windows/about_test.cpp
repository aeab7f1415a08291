/*
 * Opens the About box the way the program does, through showFrmAbout, and checks its texts, keys,
 * focus, geometry, drawing and System Info button. The registry, the message box and the program
 * starter are replaced for the whole class, so a press on System Info reads a fake registry and
 * leaves its message in m_boxes; one test puts the real message box back. A closed box is deleted
 * by a posted event, so cleanup() closes what is still open and settle() runs the deletion before
 * the next test. Design positions are given in twips and converted with the same scale classes
 * that the box uses.
 */
#include "messageboxes.h"
#include "testenv/testmain.h"

#include "../registry/fakeregistry.h"
#include "about/frmabout.h"
#include "about/process.h"
#include "messagebox/messagebox.h"
#include "twips/twips.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include <memory>

// The About box: its texts, keys, tab order, layout and the one box that
// Help > About shows.
class AboutTest : public QObject
{
    Q_OBJECT

private:
    // The replacements below capture this, so the members they use are declared before them and
    // outlive them.
    FakeRegistry m_registry;
    QList<messagebox::MessageRequest> m_boxes;
    const hook::Replacement<registry::Registry &()> m_useRegistry{
        registry::current, [this]() -> registry::Registry & { return m_registry; }};
    const hook::Replacement<messagebox::Answer(const messagebox::MessageRequest &)> m_messageBox{
        messagebox::messageBox, [this](const messagebox::MessageRequest &request) {
            // Answering at once also keeps a test from blocking in a modal box that nobody closes.
            m_boxes << request;
            return messagebox::Answer::Ok;
        }};
    // Refuses each start, so no program can be launched from these tests.
    const hook::Replacement<bool(const QString &)> m_startProgram{about::startProgram,
                                                                  [](const QString &) { return false; }};

    // Gives the open box, or a new one if there is none. The reference dangles once the box is
    // closed and settle() has run.
    static frmAbout &openBox()
    {
        showFrmAbout(nullptr);
        frmAbout *box = existingFrmAbout();
        Q_ASSERT(box);
        return *box;
    }

    // Runs the deletions that closing a box schedules.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private slots:
    void init()
    {
        m_registry = FakeRegistry();
        m_boxes.clear();
    }

    void cleanup()
    {
        // Null when the test has already closed its box.
        if (frmAbout *box = existingFrmAbout())
            box->close();
        // Closing only posts the deletion. Without this step the next test could be given the old
        // box with its changed texts.
        settle();
    }

    void loadFillsInTheIdentity()
    {
        frmAbout &box = openBox();
        QCOMPARE(box.windowTitle(), QStringLiteral("About Quorlith"));
        QCOMPARE(box.lblVersion->text(), QStringLiteral("Version 1.0.0"));
        QCOMPARE(box.lblTitle->text(), QStringLiteral("Quorlith"));
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("pressesOK");

        QTest::newRow("Enter") << "Return" << true;
        QTest::newRow("keypad Enter") << "Enter" << true;
        QTest::newRow("Esc") << "Escape" << true;
        QTest::newRow("Esc while System Info has the focus") << "EscapeFromSysInfo" << true;
        QTest::newRow("OK clicked") << "click" << true;
        // The one way out that does not go through the OK button.
        QTest::newRow("close box") << "close" << false;
    }

    void closing()
    {
        QFETCH(QString, how);
        QFETCH(bool, pressesOK);

        frmAbout &box = openBox();
        // Until the window is active there may be no focus widget, and the keys below are sent to
        // that widget.
        QVERIFY(QTest::qWaitForWindowActive(&box));
        // The spy keeps its count after the button is gone, so it can still be read once the box
        // is deleted.
        QSignalSpy okPressed(box.cmdOK, &QPushButton::clicked);
        // Turns null when the object is destroyed, which tells a deleted box from one that is
        // merely hidden.
        QPointer<frmAbout> watched(&box);

        if (how == "Return")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else if (how == "Enter")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        else if (how == "Escape")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (how == "EscapeFromSysInfo") {
            box.cmdSysInfo->setFocus();
            QCOMPARE(QApplication::focusWidget(), box.cmdSysInfo);
            // Esc has to press OK even when the other button has the focus, so the key is sent to
            // that one.
            QTest::keyClick(box.cmdSysInfo, Qt::Key_Escape);
        } else if (how == "click")
            QTest::mouseClick(box.cmdOK, Qt::LeftButton);
        else
            box.close();
        settle();

        QVERIFY(watched.isNull());
        QVERIFY(!existingFrmAbout());
        if (pressesOK)
            QCOMPARE(okPressed.size(), 1);
        // Closing the box must not bring up a message.
        QVERIFY(m_boxes.isEmpty());
    }

    void opensWithTheFocusOnOK()
    {
        frmAbout &box = openBox();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        QCOMPARE(QApplication::focusWidget(), box.cmdOK);
        // The default button is the one that Enter presses in a dialog.
        QVERIFY(box.cmdOK->isDefault());
    }

    void tabOrder()
    {
        frmAbout &box = openBox();
        QVERIFY(QTest::qWaitForWindowActive(&box));

        // Labels, lines and the picture take no focus.
        const QList<QLabel *> labels = box.findChildren<QLabel *>();
        // The count keeps the loop from passing over an empty list; a label added to the box has
        // to be counted here as well.
        QCOMPARE(labels.size(), 6);
        for (QLabel *label : labels)
            QVERIFY2(label->focusPolicy() == Qt::NoFocus, qPrintable(label->objectName()));

        // OK, then System Info, and round again.
        QTest::keyClick(box.cmdOK, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box.cmdSysInfo);
        QTest::keyClick(box.cmdSysInfo, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box.cmdOK);
        // Backwards from the first control wraps round to the last.
        QTest::keyClick(box.cmdOK, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), box.cmdSysInfo);
    }

    void oneBoxBroughtToTheFront()
    {
        frmAbout &first = openBox();
        QVERIFY(QTest::qWaitForWindowActive(&first));
        // Marks this instance, so a rebuilt box or reset texts would show up below.
        first.lblVersion->setText(QStringLiteral("changed"));

        // Another window comes to the front; Help > About brings the same
        // box back, texts and all.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // Compares addresses: the very same object has to come back.
        QCOMPARE(&openBox(), &first);
        QVERIFY(QTest::qWaitForWindowActive(&first));
        QCOMPARE(first.lblVersion->text(), QStringLiteral("changed"));

        // Once closed, the next one is new, with its texts from the start.
        first.cmdOK->click();
        // From here on first refers to a deleted object and must not be used.
        settle();
        QVERIFY(!existingFrmAbout());
        frmAbout &second = openBox();
        QVERIFY(second.isVisible());
        // The text is the proof of a new box. Its address would prove nothing, since memory can be
        // reused.
        QCOMPARE(second.lblVersion->text(), QStringLiteral("Version 1.0.0"));
    }

    void fixedFrameAtItsPlace()
    {
        frmAbout &box = openBox();
        // The runs at other DPIs say which DPI their screen has.
        if (qEnvironmentVariableIsSet("QUORLITH_TEST_DPI"))
            QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchX(),
                     double(qEnvironmentVariableIntValue("QUORLITH_TEST_DPI")));
        const double twipsPerPixel = twips::twipsPerPixel(QGuiApplication::primaryScreen());
        // The box's size follows the design zoom, while its place on the screen does not, hence
        // two scales.
        const twips::TwipScale zoomed(twipsPerPixel, twips::designZoom());
        const twips::TwipScale unzoomed(twipsPerPixel);

        // At 96 DPI a pixel is 15 twips, so without zoom this is 382 by 239 pixels.
        QCOMPARE(box.size(), zoomed.size(5730, 3585));
        // Equal limits are what keep the user from resizing the box.
        QCOMPARE(box.minimumSize(), box.maximumSize());
        const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
        // The box's place is relative to the primary screen, whose corner need not be at 0,0 on a
        // desktop with several screens. At 15 twips per pixel the offset is 156 and 129.
        QCOMPARE(box.geometry().topLeft() - origin, QPoint(unzoomed.pixels(2340), unzoomed.pixels(1935)));

        const Qt::WindowFlags flags = box.windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // The deletion that settle() waits for, and the null pointer in closing(), depend on this
        // attribute.
        QVERIFY(box.testAttribute(Qt::WA_DeleteOnClose));
    }

    // The title, the credit and the notice are black; the version and the
    // home-page line keep the toolkit's text colour. Under a dark theme's
    // light text the two differ.
    void labelColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("black");
        QTest::newRow("lblTitle") << "lblTitle" << true;
        QTest::newRow("lblDescription") << "lblDescription" << true;
        QTest::newRow("lblDisclaimer") << "lblDisclaimer" << true;
        QTest::newRow("lblVersion") << "lblVersion" << false;
        QTest::newRow("Label1") << "Label1" << false;
    }
    void labelColours()
    {
        QFETCH(QString, name);
        QFETCH(bool, black);
        const QPalette original = QApplication::palette();
        QPalette dark = original;
        // White text makes the two groups differ: a label with its own black stays black, one that
        // follows the palette turns white.
        dark.setColor(QPalette::WindowText, Qt::white);
        QApplication::setPalette(dark);
        frmAbout &box = openBox();
        auto *label = box.findChild<QLabel *>(name);
        // Read while the dark palette still holds; a missing label gives an invalid colour here
        // and is reported below.
        const QColor shown = label ? label->palette().color(QPalette::WindowText) : QColor();
        // Put back before the checks, because a failing check returns at once and would leave the
        // white text to later tests.
        QApplication::setPalette(original);
        QVERIFY2(label, "no such label");
        QCOMPARE(shown, black ? QColor(Qt::black) : QColor(Qt::white));
    }

    // No control sets a font of its own: every text is in the toolkit's
    // default dialog font, the title no larger than the rest.
    void everyTextIsInTheDefaultFont()
    {
        frmAbout &box = openBox();
        QList<QWidget *> widgets = box.findChildren<QWidget *>();
        // findChildren leaves out the box itself, so it is added by hand.
        widgets.prepend(&box);
        // Qt sets WA_SetFont when a widget is given a font of its own. std::as_const keeps the
        // loop from detaching the list.
        for (QWidget *w : std::as_const(widgets))
            QVERIFY2(!w->testAttribute(Qt::WA_SetFont), qPrintable(w->objectName() + QStringLiteral(" sets a font")));
    }

    // Where each control sits and how large it is: the design's twips
    // through the box's one conversion. The picture box takes the size of
    // its picture, so only its place is the design's (see pictures()).
    void everyControlHasItsDesignPlaceAndSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips"); // left, top, width, height
        const auto row = [](const char *name, int left, int top, int width, int height) {
            QTest::newRow(name) << QString::fromUtf8(name) << QRect(left, top, width, height);
        };
        // As an example, at 15 twips per pixel and without zoom this label sits at 70,16 and
        // measures 259 by 32 pixels.
        row("lblTitle", 1050, 240, 3885, 480);
        row("lblVersion", 1050, 780, 3885, 225);
        row("lblDescription", 1050, 1125, 3885, 330);
        row("Label1", 1080, 2160, 3855, 255);
        row("lblDisclaimer", 255, 2625, 3870, 825);
        row("cmdOK", 4245, 2625, 1260, 345);
        row("cmdSysInfo", 4260, 3075, 1245, 345);
    }
    void everyControlHasItsDesignPlaceAndSize()
    {
        QFETCH(QString, name);
        // Shares its name with the namespace. In front of "::" only namespaces and types are
        // looked up, so twips::TwipScale below still means the namespace.
        QFETCH(QRect, twips);
        frmAbout &box = openBox();
        auto *control = box.findChild<QWidget *>(name);
        QVERIFY2(control, "no such control");
        const twips::TwipScale scale(twips::twipsPerPixel(QGuiApplication::primaryScreen()), twips::designZoom());
        // Place and size are compared in one step, relative to the control's parent.
        QCOMPARE(control->geometry(), scale.rect(twips.x(), twips.y(), twips.width(), twips.height()));
    }

    void captionsFit()
    {
        frmAbout &box = openBox();
        for (QLabel *label : {box.lblTitle, box.lblVersion, box.lblDescription, box.Label1}) {
            const QFontMetrics metrics(label->font());
            // These captions stay on one line, so the full advance of the text has to fit the
            // width.
            QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(), qPrintable(label->objectName()));
            QVERIFY2(metrics.height() <= label->height(), qPrintable(label->objectName()));
        }
        // The notice wraps within its label.
        const QFontMetrics metrics(box.lblDisclaimer->font());
        // The width is the label's own, so the text breaks where it will on screen. The generous
        // height leaves room to measure what the text really needs.
        const QRect needed = metrics.boundingRect(QRect(0, 0, box.lblDisclaimer->width(), 10000), Qt::TextWordWrap,
                                                  box.lblDisclaimer->text());
        QVERIFY2(needed.height() <= box.lblDisclaimer->height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(needed.height()).arg(box.lblDisclaimer->height())));

        for (QPushButton *button : {box.cmdOK, box.cmdSysInfo}) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            // With TextShowMnemonic the "&" that marks the access key is not measured as a
            // character.
            const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
            // Asks the style for the width with its margins and frame. Only the width is held
            // against this result; for the height the bare text must fit.
            const QSize needed = button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button);
            const QString detail
                = QStringLiteral("%1: %2 > %3").arg(button->objectName()).arg(needed.width()).arg(button->width());
            QVERIFY2(needed.width() <= button->width(), qPrintable(detail));
            QVERIFY2(text.height() <= button->height(), qPrintable(button->objectName()));
        }
    }

    void etchedRule()
    {
        frmAbout &box = openBox();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QImage image = box.grab().toImage();
        // The grab is in device pixels; positions below are logical ones.
        const qreal dpr = image.devicePixelRatio();
        // On a screen with a ratio of 2, logical 100 becomes device pixel 200; fractions are cut
        // off.
        const auto device = [dpr](int logical) { return int(logical * dpr); };
        const auto colourAt = [&](int x, int y) { return QColor(image.pixel(device(x), device(y))); };
        const twips::TwipScale &scale = box.scale();
        const int x = scale.pixels(3000);
        // The rule is a grey line with a white one under it. At 15 twips per pixel, without zoom,
        // grey is in row 163 and white in rows 164 and 165.
        QCOMPARE(colourAt(x, scale.pixels(2445)), QColor(0x80, 0x80, 0x80));
        QCOMPARE(colourAt(x, scale.pixels(2460)), QColor(Qt::white));
        QCOMPARE(colourAt(x, scale.pixels(2460) + 1), QColor(Qt::white));
        // The rule starts at its left end, the grey line first.
        QCOMPARE(colourAt(scale.pixels(90), scale.pixels(2445)), QColor(0x80, 0x80, 0x80));
        // One device pixel to the left there must be no grey, which pins the rule's left end
        // exactly.
        QVERIFY(QColor(image.pixel(device(scale.pixels(90)) - 1, device(scale.pixels(2445))))
                != QColor(0x80, 0x80, 0x80));
    }

    void pictures()
    {
        // Checked first, so that pictures missing from the build are reported as such and not as a
        // puzzling null icon or wrong size.
        QVERIFY2(QFile::exists(QStringLiteral(":/about.png")) && QFile::exists(QStringLiteral(":/icon.png")),
                 "the program's pictures are not built in (:/about.png, :/icon.png)");
        frmAbout &box = openBox();
        QVERIFY(!box.windowIcon().isNull());
        const QPixmap picture = box.picIcon->pixmap();
        QCOMPARE(picture.size(), QSize(32, 32));
        // The frame adds its width on both sides: with a frame of 1 the control is 34 by 34 for a
        // picture of 32 by 32. This size does not follow the zoom.
        const int border = 2 * box.picIcon->frameWidth();
        QCOMPARE(box.picIcon->size(), QSize(32 + border, 32 + border));
        // Whole inside the box, at its place in the design.
        QVERIFY(box.rect().contains(box.picIcon->geometry()));
        QCOMPARE(box.picIcon->pos(), QPoint(box.scale().pixels(240), box.scale().pixels(240)));
    }

    void systemInfoButton_data()
    {
        QTest::addColumn<bool>("accessKey");
        QTest::newRow("clicked") << false;
        QTest::newRow("Alt+S") << true;
    }

    void systemInfoButton()
    {
        QFETCH(bool, accessKey);
        frmAbout &box = openBox();
        // Alt+S goes to the focus widget, so the window has to be active first.
        QVERIFY(QTest::qWaitForWindowActive(&box));
        if (accessKey)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        else
            QTest::mouseClick(box.cmdSysInfo, Qt::LeftButton);

        // The access key presses the button as an animated click.
        QTRY_COMPARE(m_boxes.size(), 1);
        // Neither registry key exists here.
        QCOMPARE(m_registry.openedKeys(),
                 (std::vector<std::string>{"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
                                           "SOFTWARE\\Microsoft\\Shared Tools Location"}));
        QCOMPARE(m_boxes[0].text, QStringLiteral("System Information Is Unavailable At This Time"));
        // The About box stays open behind the message.
        QVERIFY(existingFrmAbout());
    }

    // With neither registry value there, "&System Info..." shows the
    // toolkit's box itself: the fixed text, an OK button and no icon; it is
    // given no title, so it bears the program's.
    void theUnavailableBoxIsAPlainMessage()
    {
        frmAbout &box = openBox();
        struct Seen
        {
            // Tells "no box appeared" from a box with unexpected contents. The icon likewise
            // starts as a value other than the expected one, so it cannot pass unset.
            bool shown = false;
            QMessageBox::Icon icon = QMessageBox::Information;
            QString text;
            QString title;
            QMessageBox::StandardButtons buttons;
            bool okIsDefault = false;
        } seen;
        // The real box for this test, not the one that records requests.
        const hook::Replacement<messagebox::Answer(const messagebox::MessageRequest &)> realBox(messagebox::messageBox,
                                                                                                {});
        // Looks for the box while it is open, presses OK and lets it close.
        QTimer answer;
        // The real box is modal and holds up the click below until it is answered. The timer still
        // fires inside its event loop and looks every 10 ms.
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, this, [&seen, &answer] {
            auto *message = openMessageBox();
            if (!message)
                return;
            // Stopped before the answer, so no later tick can overwrite what was seen or press a
            // button again.
            answer.stop();
            // Everything is copied now, because the message box may be gone once its button is
            // pressed.
            seen = {true,
                    message->icon(),
                    message->text(),
                    message->windowTitle(),
                    message->standardButtons(),
                    message->defaultButton() == message->button(QMessageBox::Ok)};
            message->button(QMessageBox::Ok)->click();
        });
        // Must come before the click, which returns only when the message has been dealt with.
        answer.start();
        box.cmdSysInfo->click();
        // Matters when no box came up: the timer would otherwise go on looking after the click.
        answer.stop();
        QVERIFY2(seen.shown, "no message box was open");
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QCOMPARE(seen.text, QStringLiteral("System Information Is Unavailable At This Time"));
        QCOMPARE(seen.title, QStringLiteral("Quorlith"));
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY2(seen.okIsDefault, "OK is not the default button");
        QVERIFY(existingFrmAbout());
    }

    void getKeyValueReadsTheRegistry()
    {
        // The length of 9 takes in the NUL after the 8 characters, and the text read below must
        // come back without it.
        m_registry.values = {{"SOFTWARE\\Quorlith", "Name", 1, std::string("C:\\x.exe\0", 9)}};
        std::uint32_t root = registry::Registry::localMachine;
        std::string key = "SOFTWARE\\Quorlith";
        std::string value = "Name";
        std::string text = "before";
        // No registry is passed here; the lookup reaches m_registry through the replaced
        // registry::current.
        QVERIFY(frmAbout::GetKeyValue(root, key, value, text));
        QCOMPARE(text, std::string("C:\\x.exe"));

        value = "Missing";
        text = "before";
        QVERIFY(!frmAbout::GetKeyValue(root, key, value, text));
        // A failed lookup empties the caller's text, so "before" must not survive.
        QCOMPARE(text, std::string());
    }
};

QUORLITH_WINDOW_TEST_MAIN(AboutTest)
#include "about_test.moc"
