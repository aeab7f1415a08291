#include "messageboxes.h"
#include "testenv/testmain.h"

#include "about/frmabout.h"
#include "canvas/form1.h"
#include "dialog/form2.h"
#include "dialog/opening.h"
#include "messagebox/messagebox.h"
#include "twips/twips.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

// Lets a QTest data table carry whole PatternSettings values in a column, as
// settingsShownAreTheSettingsRead does.
Q_DECLARE_METATYPE(PatternSettings)

// The "Pattern Maker" dialog: design-time values, "Ready!", show, hide and close.
class DialogTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Form1> m_canvas;
    // The locale the tests started in; a test that chooses another restores it.
    const QLocale m_locale;
    QList<messagebox::MessageRequest> m_boxes;
    const hook::Replacement<messagebox::Answer(const messagebox::MessageRequest &)> m_messageBox{
        messagebox::messageBox, [this](const messagebox::MessageRequest &request) {
            m_boxes << request;
            return messagebox::Answer::No;
        }};
    const hook::Replacement<void(int)> m_endProgram{messagebox::endProgram,
                                                    [](int) { QFAIL("the program must not end"); }};

    // The canvas holds the design-time settings, as "Ready!" writes them.
    static void verifyDesignTimeSettings(const Form1 &f)
    {
        const engine::PatternVariables &v = f.variables();
        QCOMPARE(v.theDew, std::string("sin"));
        QCOMPARE(v.theDewette, std::string("sin"));
        QCOMPARE(v.Means, std::string("point"));
        QCOMPARE(v.circleRadius, 1000.0);
        QCOMPARE(f.penWidth(), 1);
        QCOMPARE(v.radius, 1000.0);
        QCOMPARE(v.eyeStep, 0.1);
        QCOMPARE(v.progression, 0.01);
        QCOMPARE(v.redFun, std::int16_t(255));
        QCOMPARE(v.blueFun, std::int16_t(0));
        QCOMPARE(v.greenFun, std::int16_t(0));
        QCOMPARE(v.circleStationary, false);
        QCOMPARE(v.ice, 3.14156);
    }

    // Shows the dialog, making it if there is none, and returns it. The reference stays good while
    // the dialog is merely hidden, as after "Ready!", but not after closeDialog().
    Form2 &dialog()
    {
        showForm2(*m_canvas);
        Form2 *form = existingForm2();
        Q_ASSERT(form);
        return *form;
    }

    // Closing leaves the deletion of the dialog to a posted event. Sending the deferred deletions
    // here makes existingForm2() null on return, so the next dialog() builds a fresh one. Without
    // an open dialog this does nothing.
    static void closeDialog()
    {
        if (Form2 *form = existingForm2()) {
            form->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Finds a box by its object name, which lets a data row choose the box as text. An unknown
    // name gives null.
    QLineEdit *textBox(Form2 &form, const QString &name) { return form.findChild<QLineEdit *>(name); }

private slots:
    void init()
    {
        m_boxes.clear();
        m_canvas = std::make_unique<Form1>();
        m_canvas->Form_Load();
        openPatternMakerFromCanvas(*m_canvas);
    }

    // Runs after a failed test too. That is why the locale is restored here and not at the end of
    // the tests that change it: a failed check leaves those early.
    void cleanup()
    {
        // The dialog was opened with a reference to the canvas, so it has to go first.
        closeDialog();
        m_canvas.reset();
        QLocale::setDefault(m_locale);
    }

    void windowHasTheDesignsProperties()
    {
        Form2 &form = dialog();
        QCOMPARE(form.windowTitle(), QStringLiteral("Pattern Maker"));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(form.windowFlags() & Qt::WindowMaximizeButtonHint);
        // A sizable window of its own, in the taskbar, with the application
        // icon, that belongs to the canvas (the window system keeps it over
        // the canvas; the toolkit does that for dialogs alone).
        QCOMPARE(form.windowType(), Qt::Dialog);
        QVERIFY(form.isWindow());
        QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(form.parentWidget(), m_canvas.get());
        QVERIFY(form.minimumSize() != form.maximumSize());
        QVERIFY(!form.windowIcon().isNull());
        QCOMPARE(form.windowIcon().pixmap(QSize(32, 32)).toImage(),
                 QIcon(QStringLiteral(":/icon.png")).pixmap(QSize(32, 32)).toImage());
        const QList<QAction *> menus = form.menuBar()->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), QStringLiteral("File"));
        QCOMPARE(menus[1]->text(), QStringLiteral("Help"));
        QCOMPARE(form.file->actions().at(0)->text(), QStringLiteral("Exit"));
        QCOMPARE(form.help->actions().at(0)->text(), QStringLiteral("About"));
        // Frame2 lies in front of Frame1 where they overlap.
        QVERIFY(form.Frame1->geometry().intersects(form.Frame2->geometry()));
        const QWidget *parent = form.Frame1->parentWidget();
        QVERIFY(parent->children().indexOf(form.Frame2) > parent->children().indexOf(form.Frame1));
        QCOMPARE(parent->childAt(form.Frame2->geometry().topLeft() + QPoint(2, 20)), form.Frame2);
    }

    // Frame2 lies in front of Frame1 and is opaque: where they overlap the
    // dialog shows Frame2 exactly as it looks alone, with none of Frame1
    // (its right edge) showing through.
    void frame2CoversFrame1WhereTheyOverlap()
    {
        Form2 &form = dialog();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QImage client = form.centralWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage alone = form.Frame2->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(form.Frame1->geometry().right() > form.Frame2->geometry().left());
        const QImage shown = client.copy(form.Frame2->geometry());
        QCOMPARE(shown.size(), alone.size());
        int differing = 0;
        QPoint first;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixel(x, y) != alone.pixel(x, y) && differing++ == 0)
                    first = QPoint(x, y);
            }
        }
        QVERIFY2(differing == 0,
                 qPrintable(QStringLiteral("%1 pixels of Frame2 differ from Frame2 alone, the first at "
                                           "(%2, %3) in it: something behind it shows through")
                                .arg(differing)
                                .arg(first.x())
                                .arg(first.y())));
    }

    void designTimeValuesApplyAsTheyStand()
    {
        Form2 &form = dialog();
        QCOMPARE(form.focusWidget(), form.Command1);
        form.Command1_Click();
        verifyDesignTimeSettings(*m_canvas);
        if (QTest::currentTestFailed())
            return;
        // Hidden, not closed, and a run has started from the centre.
        const Form1 &f = *m_canvas;
        const engine::PatternVariables &v = f.variables();
        QVERIFY(!form.isVisible());
        QCOMPARE(existingForm2(), &form);
        QVERIFY(f.stepper().isRunning());
        QCOMPARE(v.X, double(v.CenterX));
        QCOMPARE(v.j, 3.14156 / 2);
    }

    void everyControlReachesItsVariable()
    {
        Form2 &form = dialog();
        form.Cosine->setChecked(true);
        form.ytangent->setChecked(true);
        form.Circles->setChecked(true);
        form.RadiusOfCircle->setText(QStringLiteral("250"));
        form.DrawSize->setValue(7);
        form.centerRadius->setText(QStringLiteral("-40.5"));
        form.Freq->setText(QStringLiteral("0.25"));
        form.RadCenter->setText(QStringLiteral("-1e-3"));
        form.RedSlider->setValue(10);
        form.GreenSlider->setValue(20);
        form.BlueSlider->setValue(30);
        form.Check1->setChecked(true);
        form.PiBox->setText(QStringLiteral("0"));
        form.Command1_Click();
        const Form1 &f = *m_canvas;
        const engine::PatternVariables &v = f.variables();
        QCOMPARE(v.theDew, std::string("cos"));
        QCOMPARE(v.theDewette, std::string("tan"));
        QCOMPARE(v.Means, std::string("circle"));
        QCOMPARE(v.circleRadius, 250.0);
        QCOMPARE(f.penWidth(), 7);
        QCOMPARE(v.radius, -40.5);
        QCOMPARE(v.eyeStep, 0.25);
        QCOMPARE(v.progression, -1e-3);
        QCOMPARE(v.redFun, std::int16_t(10));
        QCOMPARE(v.greenFun, std::int16_t(20));
        QCOMPARE(v.blueFun, std::int16_t(30));
        QCOMPARE(v.circleStationary, true);
        QCOMPARE(v.ice, 0.0);
    }

    // What setSettings shows, settings() reads back: the benchmark drives the
    // dialog this way.
    void settingsShownAreTheSettingsRead_data()
    {
        QTest::addColumn<PatternSettings>("settings");
        QTest::newRow("design-time") << PatternSettings();
        // Differs from the design-time settings in every member, so a setting that is not shown or
        // not read back cannot pass by holding its default.
        PatternSettings other;
        other.theDew = "cos";
        other.theDewette = "tan";
        other.Means = "line";
        other.circleRadius = -1000;
        other.penWidth = 10;
        other.radius = 1e9;
        other.eyeStep = 0.7;
        other.progression = -1e-3;
        other.redFun = 1;
        other.blueFun = 2;
        other.greenFun = 3;
        other.circleStationary = true;
        other.ice = 0;
        QTest::newRow("every setting changed") << other;
        PatternSettings noNumbers;
        // The five values that come from text boxes can be absent. Pen width and colours come from
        // sliders, which always have a position.
        noNumbers.Means = "circle";
        noNumbers.circleRadius = noNumbers.radius = noNumbers.eyeStep = noNumbers.progression = noNumbers.ice
            = std::nullopt;
        QTest::newRow("no numbers") << noNumbers;
    }
    void settingsShownAreTheSettingsRead()
    {
        QFETCH(PatternSettings, settings);
        Form2 &form = dialog();
        form.setSettings(settings);
        QVERIFY(form.settings() == settings);
    }

    // Each option button, pressed and then "Ready!", writes its own key.
    // The keys are written here, not taken from the dialog, so a wrong key
    // in the dialog's own table fails. Each row first selects another option
    // of the group, so the press itself must change the key.
    void everyOptionReachesItsOwnKeyThroughReady_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("key");
        QTest::newRow("x Sine") << "Sine" << "Tangent" << "theDew" << "sin";
        QTest::newRow("x Cosine") << "Cosine" << "Sine" << "theDew" << "cos";
        QTest::newRow("x Tangent") << "Tangent" << "Sine" << "theDew" << "tan";
        QTest::newRow("y Sine") << "Ysine" << "ytangent" << "theDewette" << "sin";
        QTest::newRow("y Cosine") << "ycosine" << "Ysine" << "theDewette" << "cos";
        QTest::newRow("y Tangent") << "ytangent" << "Ysine" << "theDewette" << "tan";
        QTest::newRow("Points") << "Points" << "Circles" << "Means" << "point";
        QTest::newRow("Lines") << "Lines" << "Points" << "Means" << "line";
        QTest::newRow("Circles") << "Circles" << "Points" << "Means" << "circle";
    }
    void everyOptionReachesItsOwnKeyThroughReady()
    {
        QFETCH(QString, button);
        QFETCH(QString, other);
        QFETCH(QString, variable);
        QFETCH(QString, key);
        Form2 &form = dialog();
        auto *option = form.findChild<QRadioButton *>(button);
        auto *otherOption = form.findChild<QRadioButton *>(other);
        QVERIFY2(option && otherOption, "no such option button");
        const auto keyNow = [&]() -> std::string {
            const engine::PatternVariables &v = m_canvas->variables();
            return variable == "theDew" ? v.theDew : variable == "theDewette" ? v.theDewette : v.Means;
        };
        // The other option through "Ready!" first: the variable then holds
        // some other key, or the same one if the dialog maps both alike.
        QTest::mouseClick(otherOption, Qt::LeftButton);
        QVERIFY(otherOption->isChecked());
        QTest::mouseClick(form.Command1, Qt::LeftButton);
        const std::string before = keyNow();
        showForm2(*m_canvas);
        QTest::mouseClick(option, Qt::LeftButton);
        QVERIFY(option->isChecked());
        QTest::mouseClick(form.Command1, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QCOMPARE(QString::fromStdString(keyNow()), key);
        QVERIFY2(before != key.toStdString(),
                 qPrintable(QStringLiteral("%1 and %2 both give \"%3\"").arg(other, button, key)));
    }

    // Range, steps and tick spacing of each track bar, and its design-time
    // value: small change 1, large change 5; ticks every 38 on the colours,
    // every 1 on the drawing width.
    void slidersHaveTheDesignsRangesStepsAndTicks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Qt::Orientation>("orientation");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("tickFrequency");
        QTest::newRow("DrawSize") << "DrawSize" << Qt::Horizontal << 1 << 10 << 1 << 1;
        QTest::newRow("RedSlider") << "RedSlider" << Qt::Vertical << 0 << 255 << 255 << 38;
        QTest::newRow("GreenSlider") << "GreenSlider" << Qt::Vertical << 0 << 255 << 0 << 38;
        QTest::newRow("BlueSlider") << "BlueSlider" << Qt::Vertical << 0 << 255 << 0 << 38;
    }
    void slidersHaveTheDesignsRangesStepsAndTicks()
    {
        QFETCH(QString, name);
        QFETCH(Qt::Orientation, orientation);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, value);
        QFETCH(int, tickFrequency);
        Form2 &form = dialog();
        auto *slider = form.findChild<QSlider *>(name);
        QVERIFY2(slider, "no such slider");
        QCOMPARE(slider->orientation(), orientation);
        QCOMPARE(slider->minimum(), min);
        QCOMPARE(slider->maximum(), max);
        QCOMPARE(slider->value(), value);
        QCOMPARE(slider->singleStep(), 1);
        QCOMPARE(slider->pageStep(), 5);
        QCOMPARE(slider->tickInterval(), tickFrequency);
        QVERIFY(slider->tickPosition() != QSlider::NoTicks);
    }

    // Where each control sits and how large it is: the design's twips, for
    // an indented row relative to its frame, through the dialog's one
    // conversion (the screen's twips per pixel and the window's zoom).
    void everyControlHasItsDesignPlaceAndSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips"); // left, top, width, height
        const auto row = [](const char *name, int left, int top, int width, int height) {
            QTest::newRow(name) << QString::fromUtf8(name) << QRect(left, top, width, height);
        };
        row("Frame1", 0, 120, 1455, 1335);
        row("Sine", 120, 360, 735, 255);
        row("Cosine", 120, 600, 855, 255);
        row("Tangent", 120, 840, 975, 255);
        row("Frame2", 1080, 120, 1215, 1335);
        row("Ysine", 120, 360, 735, 255);
        row("ycosine", 120, 600, 855, 255);
        row("ytangent", 120, 840, 975, 255);
        row("Frame4", 2520, 120, 1215, 1335);
        row("Points", 120, 360, 975, 255);
        row("Lines", 120, 600, 855, 255);
        row("Circles", 120, 840, 855, 255);
        row("Label2", 3840, 120, 1335, 255);
        row("DrawSize", 3840, 360, 1575, 375);
        row("Label6", 3960, 960, 255, 255);
        row("PiBox", 4320, 960, 975, 285);
        row("Label5", 3960, 1440, 1335, 255);
        row("RedSlider", 3960, 1680, 375, 1335);
        row("GreenSlider", 4440, 1680, 375, 1335);
        row("BlueSlider", 4920, 1680, 375, 1335);
        row("Frame3", 0, 1560, 1815, 1695);
        row("Label1", 240, 360, 1335, 255);
        row("centerRadius", 240, 600, 1335, 285);
        row("Label3", 240, 960, 1335, 255);
        row("RadiusOfCircle", 240, 1200, 1335, 285);
        row("Frame5", 1920, 1560, 1815, 1695);
        row("Label4", 240, 360, 855, 255);
        row("Freq", 240, 600, 975, 285);
        row("RadiusPro", 240, 960, 1455, 255);
        row("RadCenter", 240, 1200, 1215, 285);
        row("Check1", 120, 3360, 1815, 375);
        row("Command1", 3000, 3360, 2055, 495);
    }
    void everyControlHasItsDesignPlaceAndSize()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        Form2 &form = dialog();
        auto *control = form.findChild<QWidget *>(name);
        QVERIFY2(control, "no such control");
        const twips::TwipScale scale(twips::twipsPerPixel(QGuiApplication::primaryScreen()), twips::designZoom());
        QCOMPARE(control->geometry(), scale.rect(twips.x(), twips.y(), twips.width(), twips.height()));
    }

    // The rule from (0, 0) to (5400, 0) twips: one pixel high along the top
    // edge of the client area.
    void theRuleRunsAlongTheTopEdge()
    {
        Form2 &form = dialog();
        const twips::TwipScale scale(twips::twipsPerPixel(QGuiApplication::primaryScreen()), twips::designZoom());
        QCOMPARE(form.Line1->parentWidget(), form.centralWidget());
        QCOMPARE(form.Line1->geometry(), QRect(0, 0, scale.pixels(5400), 1));
    }

    // The client area below the menu bar opens at the design's 5490 x 3975
    // twips, and the window may grow but not shrink below it.
    void theClientAreaHasTheDesignsSize()
    {
        Form2 &form = dialog();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const twips::TwipScale scale(twips::twipsPerPixel(QGuiApplication::primaryScreen()), twips::designZoom());
        QCOMPARE(form.centralWidget()->size(), scale.size(5490, 3975));
        QCOMPARE(form.centralWidget()->minimumSize(), scale.size(5490, 3975));
    }

    void aGreyedBoxCountsAsTicked()
    {
        Form2 &form = dialog();
        form.Check1->setTristate(true);
        form.Check1->setCheckState(Qt::PartiallyChecked);
        form.Command1_Click();
        QCOMPARE(m_canvas->variables().circleStationary, true);
    }

    void aTextThatIsNotANumberKeepsThePreviousValue_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        for (const char *box : {"RadiusOfCircle", "centerRadius", "Freq", "RadCenter", "PiBox"}) {
            for (const char *text : {"", "abc", "nan", "1e999"})
                QTest::addRow("%s '%s'", box, text) << QString::fromUtf8(box) << QString::fromUtf8(text);
        }
    }
    void aTextThatIsNotANumberKeepsThePreviousValue()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        Form2 &form = dialog();
        // A first "Ready!" with numbers everywhere.
        form.RadiusOfCircle->setText(QStringLiteral("11"));
        form.centerRadius->setText(QStringLiteral("22"));
        form.Freq->setText(QStringLiteral("0.33"));
        form.RadCenter->setText(QStringLiteral("0.44"));
        form.PiBox->setText(QStringLiteral("0.55"));
        form.Command1_Click();
        Form1 &f = *m_canvas;
        const engine::PatternVariables &v = f.variables();
        // The run advances ice and radius; the next run continues from there.
        QTRY_VERIFY(f.stepper().stepCount() > 10);
        const double iceLeft = v.ice;
        const double radiusLeft = v.radius;

        showForm2(*m_canvas);
        // Everything else changes, so it shows that it still applies.
        form.RadiusOfCircle->setText(QStringLiteral("111"));
        form.centerRadius->setText(QStringLiteral("222"));
        form.Freq->setText(QStringLiteral("0.333"));
        form.RadCenter->setText(QStringLiteral("0.444"));
        form.PiBox->setText(QStringLiteral("0.555"));
        form.DrawSize->setValue(4);
        form.Lines->setChecked(true);
        textBox(form, box)->setText(text);
        form.Command1_Click();

        QCOMPARE(v.circleRadius, box == "RadiusOfCircle" ? 11.0 : 111.0);
        QCOMPARE(v.radius, box == "centerRadius" ? radiusLeft : 222.0);
        QCOMPARE(v.eyeStep, box == "Freq" ? 0.33 : 0.333);
        QCOMPARE(v.progression, box == "RadCenter" ? 0.44 : 0.444);
        QCOMPARE(v.ice, box == "PiBox" ? iceLeft : 0.555);
        QCOMPARE(f.penWidth(), 4);
        QCOMPARE(v.Means, std::string("line"));
        QVERIFY(!form.isVisible());
        QVERIFY(f.stepper().isRunning());
        QCOMPARE(f.stepper().stepCount(), 0u);
    }

    void theUsersLocaleReadsTheNumbers()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Form2 &form = dialog();
        form.Freq->setText(QStringLiteral("0,25"));
        form.Command1_Click();
        QCOMPARE(m_canvas->variables().eyeStep, 0.25);
    }

    // A freshly opened dialog shows the design-time numbers in the user's
    // notation, and "Ready!" untouched gives the design-time settings in
    // every locale: where the comma is the decimal separator a point groups
    // digits, so "3.14156" would read as 314156.
    void designTimeValuesInTheUsersNotation_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("pi");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("radiusIncrement");
        QTest::addColumn<QString>("radius");
        // The texts keep the design's short form: no zero before the decimal separator (".1") and
        // no group separator in "1000".
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "3.14156"
                               << ".1"
                               << ".01"
                               << "1000";
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "3,14156"
                               << ",1"
                               << ",01"
                               << "1000";
        QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France) << "3,14156"
                               << ",1"
                               << ",01"
                               << "1000";
        // Arabic-Indic digits and the Arabic decimal separator U+066B.
        QTest::newRow("ar_EG") << QLocale(QLocale::Arabic, QLocale::Egypt)
                               << QString::fromUtf8("\u0663\u066b\u0661\u0664\u0661\u0665\u0666")
                               << QString::fromUtf8("\u066b\u0661") << QString::fromUtf8("\u066b\u0660\u0661")
                               << QString::fromUtf8("\u0661\u0660\u0660\u0660");
        // Devanagari digits with the point.
        QTest::newRow("mr_IN") << QLocale(QLocale::Marathi, QLocale::India)
                               << QString::fromUtf8("\u0969.\u0967\u096a\u0967\u096b\u096c")
                               << QString::fromUtf8(".\u0967") << QString::fromUtf8(".\u0966\u0967")
                               << QString::fromUtf8("\u0967\u0966\u0966\u0966");
    }
    void designTimeValuesInTheUsersNotation()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, pi);
        QFETCH(QString, frequency);
        QFETCH(QString, radiusIncrement);
        QFETCH(QString, radius);
        // The dialog fills its boxes when it is made, so the locale has to be in place before
        // dialog().
        QLocale::setDefault(locale);
        Form2 &form = dialog();
        QCOMPARE(form.PiBox->text(), pi);
        QCOMPARE(form.Freq->text(), frequency);
        QCOMPARE(form.RadCenter->text(), radiusIncrement);
        QCOMPARE(form.centerRadius->text(), radius);
        // Both radius boxes start at 1000 and share one column.
        QCOMPARE(form.RadiusOfCircle->text(), radius);

        // Pressed with the boxes untouched: the texts just checked have to read back as the same
        // numbers. In German ",1" has to give 0.1.
        form.Command1_Click();
        verifyDesignTimeSettings(*m_canvas);
        // Ends the test if the helper failed, since its QCOMPARE could only leave the helper. A
        // check added below would otherwise run on after a failure.
        if (QTest::currentTestFailed())
            return;
    }

    void readyTwiceStartsAgainFromTheCentre()
    {
        Form2 &form = dialog();
        form.Command1_Click();
        QTRY_VERIFY(m_canvas->stepper().stepCount() > 10);
        showForm2(*m_canvas);
        form.Command1_Click();
        // The same start as the first time, on a cleared canvas.
        const engine::PatternVariables &v = m_canvas->variables();
        QCOMPARE(v.X, double(v.CenterX));
        QCOMPARE(v.Y, double(v.CenterY));
        QVERIFY(v.firstLine);
        QCOMPARE(v.ice, 3.14156);
        QCOMPARE(v.j, 3.14156 / 2);
        QCOMPARE(v.radius, 1000.0);
        const QImage &image = m_canvas->surface().image();
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                QCOMPARE(image.pixelColor(x, y), QColor(Qt::black));
    }

    void tabVisitsTheControlsInOrder()
    {
        Form2 &form = dialog();
        form.activateWindow();
        // QApplication::focusWidget() is null until one of the program's windows is active, so the
        // key presses below would have no target.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), form.Command1);
        // Starts with the stop after "Ready!" and ends with "Ready!" itself, so the 14 presses go
        // once round. Each option group appears once, by its selected first button.
        const QList<QWidget *> expected{form.Sine,      form.Ysine,          form.centerRadius, form.Points,
                                        form.DrawSize,  form.RadiusOfCircle, form.Freq,         form.RadCenter,
                                        form.RedSlider, form.GreenSlider,    form.BlueSlider,   form.Check1,
                                        form.PiBox,     form.Command1};
        for (QWidget *next : expected) {
            // The key goes to whatever has the focus now, as a real key press would.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void anOptionGroupIsOneTabStopAtItsSelection()
    {
        Form2 &form = dialog();
        // Moves the selection, and with it the group's tab stop, from Sine to Tangent.
        form.Tangent->setChecked(true);
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Command1->setFocus();
        QTest::keyClick(form.Command1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.Tangent);
        // One more Tab has to leave the group and not walk on through its buttons.
        QTest::keyClick(form.Tangent, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.Ysine);
    }

    // Each option group is one tab stop whichever way it is entered: from
    // "Ready!", any number of Shift+Tab and then Tab walk the cycle backwards
    // and forwards, and no stop keeps the focus.
    void tabAndShiftTabWalkTheWholeCycle_data()
    {
        QTest::addColumn<int>("selected"); // the selected button of each group, 0 to 2
        QTest::newRow("first buttons selected") << 0;
        QTest::newRow("middle buttons selected") << 1;
        QTest::newRow("last buttons selected") << 2;
    }
    void tabAndShiftTabWalkTheWholeCycle()
    {
        QFETCH(int, selected);
        // Three option groups, five text boxes, four sliders, the check box and "Ready!".
        constexpr qsizetype n = 14; // tab stops
        // With back = 3 the test goes three stops back from "Ready!" and then a full 14 forward,
        // ending where it turned. Turning at each of the 14 stops tries every group being entered
        // and left in both directions.
        for (qsizetype back = 1; back <= n; ++back) {
            // A fresh dialog each time: which button of a group the toolkit
            // stops at depends on the focus the group had before.
            closeDialog();
            Form2 &form = dialog();
            const QList<QRadioButton *> x{form.Sine, form.Cosine, form.Tangent};
            const QList<QRadioButton *> y{form.Ysine, form.ycosine, form.ytangent};
            const QList<QRadioButton *> type{form.Points, form.Lines, form.Circles};
            x[selected]->setChecked(true);
            y[selected]->setChecked(true);
            type[selected]->setChecked(true);
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QCOMPARE(QApplication::focusWidget(), form.Command1);
            // The expected stops in Tab order, with "Ready!" at index 0 because it has the focus
            // when the dialog opens.
            const QList<QWidget *> cycle{form.Command1,  x[selected],    y[selected],         form.centerRadius,
                                         type[selected], form.DrawSize,  form.RadiusOfCircle, form.Freq,
                                         form.RadCenter, form.RedSlider, form.GreenSlider,    form.BlueSlider,
                                         form.Check1,    form.PiBox};
            QCOMPARE(cycle.size(), n);
            // Returns an empty text when the focus is right and otherwise a message. A QVERIFY in
            // here would leave only the lambda and let the loops go on.
            const auto expectFocus = [&](qsizetype at, const QString &after) {
                QWidget *focus = QApplication::focusWidget();
                return focus == cycle[at]
                    ? QString()
                    : QStringLiteral("after %1 the focus is on %2, not %3")
                          .arg(after, focus ? focus->objectName() : QStringLiteral("nothing"), cycle[at]->objectName());
            };
            qsizetype at = 0;
            for (qsizetype i = 1; i <= back; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
                // One stop back, wrapping round: from 0 it gives (0 + 14 - 1) % 14 = 13, the
                // PiBox. Adding n first keeps the signed remainder from going negative.
                at = (at + n - 1) % n;
                const QString wrong = expectFocus(at, QStringLiteral("%1 Shift+Tab").arg(i));
                QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            }
            for (qsizetype i = 1; i <= n; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                // One stop forward: after 13 it comes back to 0, "Ready!".
                at = (at + 1) % n;
                const QString wrong = expectFocus(at, QStringLiteral("%1 Shift+Tab and %2 Tab").arg(back).arg(i));
                QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            }
        }
    }

    // A button that has the focus without being selected (pressed, and the
    // mouse released elsewhere) leaves its group by Tab and Shift+Tab too,
    // and entering the group again lands on the selected button.
    void anUnselectedButtonWithTheFocusIsStillInItsGroupsStop()
    {
        Form2 &form = dialog();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Pressing gives the button the focus, but a radio button is selected only on release.
        // Between the two, focus and selection are on different buttons of the group.
        QTest::mousePress(form.Circles, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), form.Circles);
        QVERIFY(form.Points->isChecked());
        QTest::keyClick(form.Circles, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.DrawSize);
        // Coming back in has to reach Points, which is selected, and not Circles, which had the
        // focus last.
        QTest::keyClick(form.DrawSize, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), form.Points);
        QTest::keyClick(form.Points, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), form.centerRadius);
        // Released outside the button, so it does not count as a click and Points stays selected.
        // It also ends the press, so no button is left held down.
        QTest::mouseRelease(form.Circles, Qt::LeftButton, {}, QPoint(-5, -5));
    }

    // In a usual dialog Return would press the default button and Esc would close the window. Here
    // neither key may do so from a text box.
    void enterInATextBoxDoesNotPressReady()
    {
        Form2 &form = dialog();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Freq->setFocus();
        QTest::keyClick(form.Freq, Qt::Key_Return);
        QTest::keyClick(form.Freq, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QVERIFY(!m_canvas->stepper().isRunning());
    }

    // The counterpart of the test above: Return works on "Ready!" when the button itself has the
    // focus.
    void enterOnTheFocusedReadyPressesIt()
    {
        Form2 &form = dialog();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), form.Command1);
        QTest::keyClick(form.Command1, Qt::Key_Return);
        QVERIFY(!form.isVisible());
        QVERIFY(m_canvas->stepper().isRunning());
    }

    void theCanvasShowsOneDialogHoweverOftenClicked()
    {
        m_canvas->Form_Activate(); // first activation opens it by itself
        Form2 *first = existingForm2();
        QVERIFY(first && first->isVisible());
        // Hidden so that the second activation would show if it opened the dialog again.
        first->hide();
        m_canvas->Form_Activate(); // later activations do nothing
        QVERIFY(!first->isVisible());
        for (int i = 0; i < 5; ++i)
            m_canvas->Form_Click();
        QCOMPARE(existingForm2(), first);
        QVERIFY(first->isVisible());
        int dialogs = 0;
        // topLevelWidgets() lists hidden windows too, so a surplus dialog would be counted even if
        // it were not visible. Each match adds 1.
        for (QWidget *w : QApplication::topLevelWidgets())
            dialogs += qobject_cast<Form2 *>(w) != nullptr;
        QCOMPARE(dialogs, 1);
    }

    // A click on the canvas while the dialog is open, but behind another
    // window of the program, brings that one dialog to the front with the
    // keyboard; the window in front does not go away.
    void aClickOnTheCanvasBringsTheOpenDialogToTheFront()
    {
        m_canvas->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_canvas.get()));
        m_canvas->Form_Activate();
        Form2 *form = existingForm2();
        QVERIFY(form && form->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->about->trigger();
        frmAbout *about = existingFrmAbout();
        QVERIFY(about);
        QVERIFY(QTest::qWaitForWindowActive(about));

        QTest::mouseClick(m_canvas.get(), Qt::LeftButton, {}, m_canvas->rect().center());
        QTRY_COMPARE(QApplication::activeWindow(), form);
        QCOMPARE(existingForm2(), form);
        QVERIFY(form->isVisible());
        QVERIFY(about->isVisible());
        int dialogs = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            dialogs += qobject_cast<Form2 *>(w) != nullptr;
        QCOMPARE(dialogs, 1);
        about->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void hidingKeepsValuesClosingDiscardsThem()
    {
        Form2 &form = dialog();
        form.Freq->setText(QStringLiteral("0.5"));
        form.Lines->setChecked(true);
        form.Command1_Click();
        // Goes through the callback set in init(), the way a real click on the canvas does.
        m_canvas->Form_Click();
        QCOMPARE(existingForm2(), &form);
        QCOMPARE(form.Freq->text(), QStringLiteral("0.5"));
        QVERIFY(form.Lines->isChecked());

        closeDialog();
        QCOMPARE(existingForm2(), nullptr);
        QVERIFY(m_canvas->stepper().isRunning()); // the run goes on
        m_canvas->Form_Click();
        Form2 *fresh = existingForm2();
        // The new dialog may lie at the address of the deleted one, so comparing pointers would
        // prove nothing. The checks below look at its contents instead.
        QVERIFY(fresh);
        QCOMPARE(fresh->Freq->text(), QStringLiteral(".1"));
        QVERIFY(fresh->Points->isChecked());
        QCOMPARE(fresh->focusWidget(), fresh->Command1);
    }

    // Whenever the dialog goes ("Ready!" or its close box) the canvas is
    // the active window with the keyboard, so Esc reaches it without a click.
    void theCanvasTakesTheKeyboardWhenTheDialogGoes_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Ready!") << false;
        QTest::newRow("close box") << true;
    }
    void theCanvasTakesTheKeyboardWhenTheDialogGoes()
    {
        QFETCH(bool, closeBox);
        m_canvas->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_canvas.get()));
        m_canvas->Form_Activate(); // opens the dialog, active
        Form2 *form = existingForm2();
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowActive(form));

        if (closeBox)
            form->close();
        else
            QTest::mouseClick(form->Command1, Qt::LeftButton);
        // Activation is settled by the window system and arrives as an event, hence the wait.
        // While waiting, a closed dialog may be deleted, so form must not be used from here on.
        QTRY_COMPARE(QApplication::activeWindow(), m_canvas.get());
        QVERIFY(m_canvas->hasFocus());
    }

    // A system may still send keys to the dialog's window for a moment
    // after "Ready!" hid it (weston until its fade-out ends, mutter for a
    // key pressed as it hides): they go on to the canvas, where Esc asks to
    // quit.
    void keysReachingTheHiddenDialogGoToTheCanvas()
    {
        m_canvas->show();
        Form2 &form = dialog();
        // Fetched before the press, while the dialog is still shown.
        QWindow *window = form.windowHandle();
        QVERIFY(window);
        form.Command1_Click();
        QVERIFY(!form.isVisible());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
        // Sent to the native window and not to a widget, because that is where keys from the
        // window system enter Qt.
        QCoreApplication::sendEvent(window, &escape);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text, QStringLiteral("Sure you wanna quit?"));
    }

    // The dialog's native window is made when it first shows, at the size
    // it shows at: a window manager may map a window at the size it was
    // made with, whatever the program asked for since (mutter 48 through
    // XWayland kept the toolkit's default 640 x 480).
    void theDialogsWindowIsMadeAtItsOwnSize()
    {
        struct MadeSizes : QObject
        {
            QHash<QWindow *, QSize> sizes;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                auto *window = qobject_cast<QWindow *>(watched);
                if (window && event->type() == QEvent::PlatformSurface
                    && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                        == QPlatformSurfaceEvent::SurfaceCreated)
                    sizes.insert(window, window->geometry().size());
                return false;
            }
        } made;
        qApp->installEventFilter(&made);
        Form2 &form = dialog();
        qApp->removeEventFilter(&made);
        QVERIFY(made.sizes.contains(form.windowHandle()));
        QCOMPARE(made.sizes.value(form.windowHandle()), form.size());
    }

    void fileExitAsksToQuitAndNoLeavesEverything()
    {
        Form2 &form = dialog();
        // Starts a run, so that the last check can show that No leaves it going.
        form.Command1_Click();
        showForm2(*m_canvas);
        form.exit->trigger();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text, QStringLiteral("Sure you wanna quit?"));
        QCOMPARE(m_boxes[0].title, QStringLiteral("Exit"));
        QVERIFY(form.isVisible());
        QVERIFY(m_canvas->stepper().isRunning());
    }

    // File > Exit shows the quit confirmation itself, as the toolkit shows
    // it: "Sure you wanna quit?" titled "Exit", Yes and No with Yes the
    // default, and no icon. Yes, or Enter on the default, ends the program
    // with 0; No, or Esc, leaves everything as it was.
    void theQuitConfirmationIsAPlainYesNoQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("No clicked") << "No" << false;
        QTest::newRow("Yes clicked") << "Yes" << true;
        QTest::newRow("Enter") << "Enter" << true;
        QTest::newRow("Esc") << "Esc" << false;
    }
    void theQuitConfirmationIsAPlainYesNoQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(bool, ends);
        Form2 &form = dialog();
        struct Seen
        {
            bool shown = false;
            QMessageBox::Icon icon = QMessageBox::Information;
            QString text;
            QString title;
            QMessageBox::StandardButtons buttons;
            bool yesIsDefault = false;
        } seen;
        // The real box for this test, not the one that records requests, and
        // an end of the program that is only noted.
        const hook::Replacement<messagebox::Answer(const messagebox::MessageRequest &)> realBox(messagebox::messageBox,
                                                                                                {});
        QList<int> exitCodes;
        const hook::Replacement<void(int)> noteEnd(messagebox::endProgram,
                                                   [&exitCodes](int code) { exitCodes << code; });
        // Looks for the box while it is open, answers and lets it close.
        QTimer answering;
        answering.setInterval(10);
        connect(&answering, &QTimer::timeout, this, [&seen, &answering, &answer] {
            auto *box = openMessageBox();
            if (!box)
                return;
            answering.stop();
            seen = {true,
                    box->icon(),
                    box->text(),
                    box->windowTitle(),
                    box->standardButtons(),
                    box->defaultButton() == box->button(QMessageBox::Yes)};
            if (answer == "No")
                box->button(QMessageBox::No)->click();
            else if (answer == "Yes")
                box->button(QMessageBox::Yes)->click();
            else
                QTest::keyClick(box, answer == "Enter" ? Qt::Key_Return : Qt::Key_Escape);
        });
        answering.start();
        form.exit->trigger();
        answering.stop();
        QVERIFY2(seen.shown, "no message box was open");
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QCOMPARE(seen.text, QStringLiteral("Sure you wanna quit?"));
        QCOMPARE(seen.title, QStringLiteral("Exit"));
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
        QVERIFY2(seen.yesIsDefault, "Yes is not the default button");
        QCOMPARE(exitCodes, ends ? QList<int>{0} : QList<int>{});
        QVERIFY(form.isVisible());
    }

    // While the quit confirmation is open, the program's other windows take
    // no input: a click on the canvas shows no dialog, typing in the dialog
    // changes nothing, Esc on the canvas opens no second box. Once it has
    // closed, they take it again.
    void theQuitConfirmationHoldsTheOtherWindowsInput()
    {
        Form2 &form = dialog();
        const QString pi = form.PiBox->text();
        const hook::Replacement<messagebox::Answer(const messagebox::MessageRequest &)> realBox(messagebox::messageBox,
                                                                                                {});
        const hook::Replacement<void(int)> noEnd(messagebox::endProgram, [](int) { });
        int dialogShows = 0;
        m_canvas->setHandlers(
            {.activate = {}, .click = [&dialogShows] { ++dialogShows; }, .shownWithoutActivation = {}});
        int boxesOpen = 0;
        bool answered = false;
        QPointer<QMessageBox> first;
        // A box that one of the probes below opens is answered by a timer of
        // its own (a timer does not fire again while its handler runs).
        QTimer second;
        second.setInterval(10);
        connect(&second, &QTimer::timeout, this, [&first] {
            if (!first)
                return;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *other = qobject_cast<QMessageBox *>(w); other && other != first && other->isVisible())
                    other->button(QMessageBox::No)->click();
            }
        });
        second.start();
        QTimer answering;
        answering.setInterval(10);
        connect(&answering, &QTimer::timeout, this, [&] {
            QMessageBox *box = openMessageBox();
            if (!box || answered)
                return;
            answered = true;
            first = box;
            QTest::mouseClick(m_canvas.get(), Qt::LeftButton, {}, QPoint(5, 5));
            form.PiBox->setFocus();
            QTest::keyClicks(form.PiBox, QStringLiteral("9"));
            QTest::keyClick(m_canvas.get(), Qt::Key_Escape);
            const QWidgetList windows = QApplication::topLevelWidgets();
            boxesOpen = int(std::count_if(windows.begin(), windows.end(),
                                          [](QWidget *w) { return qobject_cast<QMessageBox *>(w) && w->isVisible(); }));
            box->button(QMessageBox::No)->click();
        });
        answering.start();
        form.exit->trigger();
        answering.stop();
        QVERIFY2(answered, "no message box was open");
        QCOMPARE(dialogShows, 0);
        QCOMPARE(form.PiBox->text(), pi);
        QCOMPARE(boxesOpen, 1);
        QTest::mouseClick(m_canvas.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(dialogShows, 1);
    }

    void helpAboutShowsOneAboutBoxBesideARunningPattern()
    {
        Form2 &form = dialog();
        form.Command1_Click();
        showForm2(*m_canvas);
        form.about->trigger();
        frmAbout *box = existingFrmAbout();
        if (!box)
            QFAIL("Help > About showed no About box");
        QVERIFY(box->isVisible());
        QVERIFY(!box->isModal());
        form.about->trigger();
        QCOMPARE(existingFrmAbout(), box);
        // The run goes on while the About box is open.
        const auto steps = m_canvas->stepper().stepCount();
        QTRY_VERIFY(m_canvas->stepper().stepCount() > steps);
        box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(existingFrmAbout(), nullptr);
    }

    // The About box belongs to the Pattern Maker it was opened from, which
    // belongs to the canvas, so the window system keeps both over the
    // canvas; closing the Pattern Maker leaves the About box open.
    void theWindowsBelongToTheCanvas()
    {
        Form2 &form = dialog();
        QVERIFY(form.windowHandle());
        QCOMPARE(form.windowHandle()->transientParent(), m_canvas->windowHandle());
        form.about->trigger();
        QPointer<frmAbout> box = existingFrmAbout();
        QVERIFY(box && box->windowHandle());
        QCOMPARE(box->windowHandle()->transientParent(), form.windowHandle());
        form.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!existingForm2());
        QVERIFY(box && box->isVisible());
        box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The dialog measures the same in inches at every DPI (the test runs at
    // 96, 120 and 144): the DPI enlarges fonts and twips alike, so only a
    // default font larger than the design's may zoom the design. That zoom
    // is the default font's average character width over the design font's
    // (4.5 pixels), both taken at 96 DPI.
    void keepsTheDesignsProportionsAtThisDpi()
    {
        Form2 &form = dialog();
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
        // The runs at other DPIs say which DPI their screen has.
        if (qEnvironmentVariableIsSet("QUORLITH_TEST_DPI"))
            QCOMPARE(dpi, double(qEnvironmentVariableIntValue("QUORLITH_TEST_DPI")));
        QImage at96(1, 1, QImage::Format_RGB32);
        constexpr double inchesPerMetre = 1 / 0.0254;
        at96.setDotsPerMeterX(qRound(96 * inchesPerMetre));
        at96.setDotsPerMeterY(qRound(96 * inchesPerMetre));
        const double zoomAt96 = std::max(1.0, QFontMetricsF(QApplication::font(), &at96).averageCharWidth() / 4.5);
        // A font's hinted advances round to whole pixels at each size, so its
        // average width at another DPI can stray from the exact scale by a few
        // per cent (half a pixel of about six); counting the DPI twice is off
        // by 25 % at 120 DPI and by 50 % at 144.
        constexpr double tolerance = 0.06;
        const QString zoomText
            = QStringLiteral("zoom %1 at %2 DPI, %3 at 96 DPI").arg(twips::designZoom()).arg(dpi).arg(zoomAt96);
        QVERIFY2(std::abs(twips::designZoom() / zoomAt96 - 1) < tolerance, qPrintable(zoomText));
        // The client area in inches: the design's 5490 x 3975 twips, zoomed.
        const QWidget *client = form.centralWidget();
        const double widthInches = client->minimumWidth() / dpi;
        const double heightInches = client->minimumHeight() / dpi;
        const QString sizeText = QStringLiteral("client area %1 x %2 in at %3 DPI, design %4 x %5 in zoomed by %6")
                                     .arg(widthInches)
                                     .arg(heightInches)
                                     .arg(dpi)
                                     .arg(5490 / 1440.0)
                                     .arg(3975 / 1440.0)
                                     .arg(zoomAt96);
        QVERIFY2(std::abs(widthInches / (5490 / 1440.0 * zoomAt96) - 1) < tolerance, qPrintable(sizeText));
        QVERIFY2(std::abs(heightInches / (3975 / 1440.0 * zoomAt96) - 1) < tolerance, qPrintable(sizeText));
        // Every control keeps its place in the design, scaled by one factor.
        const double pixelsPerTwip = client->minimumWidth() / 5490.0;
        QVERIFY(std::abs(form.Command1->geometry().left() - 3000 * pixelsPerTwip) <= 1);
        QVERIFY(std::abs(form.Command1->geometry().top() - 3360 * pixelsPerTwip) <= 1);
        QVERIFY(std::abs(form.Frame4->geometry().left() - 2520 * pixelsPerTwip) <= 1);
        QVERIFY(std::abs(form.BlueSlider->geometry().bottom() + 1 - (1680 + 1335) * pixelsPerTwip) <= 1);
    }

    // No window or control sets a font of its own: every caption, label
    // and text is in the toolkit's default dialog font.
    void everyTextIsInTheDefaultFont()
    {
        Form2 &form = dialog();
        QList<QWidget *> widgets = form.findChildren<QWidget *>();
        widgets.prepend(&form);
        for (QWidget *w : std::as_const(widgets))
            QVERIFY2(!w->testAttribute(Qt::WA_SetFont), qPrintable(w->objectName() + QStringLiteral(" sets a font")));
    }

    void everyCaptionIsFullyReadable()
    {
        Form2 &form = dialog();
        // Collects each control that is too small, so that one run reports them all and not just
        // the first.
        QStringList clipped;
        const auto check = [&](QWidget *w, int needed, int available, int neededHeight, int availableHeight) {
            if (needed > available || neededHeight > availableHeight)
                clipped << QStringLiteral("%1: needs %2x%3, has %4x%5")
                               .arg(w->objectName())
                               .arg(needed)
                               .arg(neededHeight)
                               .arg(available)
                               .arg(availableHeight);
        };
        for (QLabel *label : form.findChildren<QLabel *>()) {
            const QFontMetrics fm(label->font());
            check(label, fm.horizontalAdvance(label->text()), label->contentsRect().width(), fm.height(),
                  label->contentsRect().height());
        }
        for (QAbstractButton *button : form.findChildren<QAbstractButton *>()) {
            // The width comes from the size hint, which includes the style's indicator and spacing
            // beside the caption. For the height only the text counts, since the hint also adds
            // margins that may be cut without harm to the caption.
            const QSize hint = button->sizeHint();
            check(button, hint.width(), button->width(), QFontMetrics(button->font()).height(), button->height());
        }
        for (QGroupBox *box : form.findChildren<QGroupBox *>()) {
            // A group box does not tell where its title lies. The style works that out from an
            // option filled as the box would fill it for painting.
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxLabel;
            const QRect title
                = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
            int visible = box->width();
            if (box == form.Frame1) // the rest of it lies behind Frame2
                visible = form.Frame2->x() - form.Frame1->x();
            // right() is the last column inside the title, so the title needs one pixel more than
            // that, counted from the left edge of the box.
            check(box, title.right() + 1, visible, title.height(), box->height());
        }
        for (QLineEdit *edit : form.findChildren<QLineEdit *>()) {
            const QFontMetrics fm(edit->font());
            // The text needs a little room around it inside the box, counted here as 8 pixels
            // across and 2 down.
            check(edit, fm.horizontalAdvance(edit->text()) + 8, edit->width(), fm.height() + 2, edit->height());
        }
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }
};

// The class is declared in this source file, so moc's output for it has to be included after it.
// Without that its Q_OBJECT members would be undefined and the test slots could not be found.
QUORLITH_WINDOW_TEST_MAIN(DialogTest)
#include "dialog_test.moc"
