/*
 * Drives the dialog and the drawing run with inputs far outside normal use and checks that a run
 * is still going afterwards. A seeded generator pairs texts with the number each must give; a text
 * is typed into a box, Command1 is clicked, and the canvas's variable is compared with that number
 * or, for a refused text, with the value set just before. The other tests take the same path with
 * extreme settings and with thousands of clicks, then watch the canvas's stepper, the stack depth
 * and the resident memory. A click hides the dialog, so showForm2() has to come before the next
 * entry. init() gives each test a new canvas, and cleanup() removes the dialog before the canvas.
 */
#include "testenv/testmain.h"

#include "canvas/form1.h"
#include "dialog/form2.h"
#include "messagebox/messagebox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSlider>

#include <cmath>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace {

// Resident memory of this process in bytes.
long residentBytes()
{
    // The first two fields of statm are the total and the resident size, both counted in pages,
    // hence the multiplication by the page size. If the file can't be read, the result is 0.
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

#if defined(__SANITIZE_ADDRESS__)
// Switches off only the memory growth check; the stack depth is checked in either build.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// A text box input and what it must give: a number, or nothing.
struct Sample
{
    QString text;
    // Empty means the text is refused and the variable must keep its former value. That differs
    // from 0.0, which is a number and must be stored.
    std::optional<double> value;
};

// Texts made so that whether they are numbers is known by construction.
QList<Sample> generatedTexts(const QLocale &locale, int count)
{
    QRandomGenerator random(20261212); // fixed, so a failure repeats
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // Near misses that must all be refused, although some number parsers take a few of them:
    // strtod, for one, reads "nan", "inf" and "0x1A".
    const QStringList words{"nan", "NaN",  "inf", "-inf", "Infinity", "abc", "pi", "e", "0x1A", "1e",  "--1",
                            "+-2", "1..2", "٣",   "١٢٣",  "١.٥",      "Ⅻ",   "½",  "²", "１２", "−−3", "e10"};
    QList<Sample> samples;
    // Each pass appends exactly one sample, so the list ends with exactly count entries.
    while (samples.size() < count) {
        // The exponent runs from -320 up to just below 308, so the smallest magnitudes are
        // subnormal.
        const double magnitude = std::pow(10.0, (random.bounded(628.0) - 320.0));
        // The factor stays below 1.7, so the largest result is under 1.7e308 and still below the
        // double limit of about 1.8e308; the value is never infinite.
        const double value = (random.bounded(2) ? -1 : 1) * magnitude * (1.0 + random.bounded(0.7));
        switch (random.bounded(9)) {
        case 0: // the locale's own way of writing a number
            // The expected number is read back from the same text, so the box is held to what
            // QLocale itself makes of it.
            samples.append({locale.toString(value, 'g', 17), locale.toDouble(locale.toString(value, 'g', 17))});
            break;
        case 1: // with blanks around
            samples.append({QStringLiteral("  %1 ").arg(locale.toString(value, 'e', 16)),
                            locale.toDouble(locale.toString(value, 'e', 16))});
            break;
        case 2: { // huge exponents: beyond the double range
            // Exponents start at 309 because 1e309 is the first power of ten that a double can't
            // hold.
            const int exponent = 309 + random.bounded(100000);
            samples.append({QStringLiteral("1%1e%2").arg(decimal).arg(exponent), std::nullopt});
            break;
        }
        case 3: { // tiny exponents: rounded to zero
            // The smallest positive double is about 4.9e-324, so 7e-400 and anything smaller
            // rounds to zero. Such a text still counts as a number, so 0.0 is expected and not a
            // refusal.
            const int exponent = 400 + random.bounded(100000);
            samples.append({QStringLiteral("7e-%1").arg(exponent), 0.0});
            break;
        }
        case 4: // words and digits from other scripts
            samples.append({words[random.bounded(words.size())], std::nullopt});
            break;
        case 5: { // very long text: digits followed by a letter
            QString text(1000 + random.bounded(20000), QLatin1Char('7'));
            text.append(QLatin1Char('x'));
            samples.append({text, std::nullopt});
            break;
        }
        case 6: { // very long digit runs that are numbers
            // Lengths run from 10 to 309. 308 nines are just under 1e308 and fit; 309 nines are
            // just under 1e309 and don't, so only that length expects a refusal. The condition
            // also keeps std::stod from throwing out_of_range there.
            const int length = 10 + random.bounded(300);
            const QString text(length, QLatin1Char('9'));
            samples.append({text, length > 308 ? std::nullopt : std::optional<double>(std::stod(text.toStdString()))});
            break;
        }
        case 7: { // separators in odd places
            // With English separators these are "..5", "1.2,3", "1,,2", "." and "1e.5".
            QStringList odd{decimal + decimal + QStringLiteral("5"),
                            QStringLiteral("1") + decimal + QStringLiteral("2") + group + QStringLiteral("3"),
                            QStringLiteral("1") + group + group + QStringLiteral("2"), decimal,
                            QStringLiteral("1e") + decimal + QStringLiteral("5")};
            // A group separator at an edge, unless it is a blank (French
            // groups with a narrow space), which surrounds a number freely.
            if (!group.at(0).isSpace())
                odd << QStringLiteral("5") + group << group + QStringLiteral("5");
            samples.append({odd[random.bounded(odd.size())], std::nullopt});
            break;
        }
        default: { // a valid number with a character spliced in
            QString text = locale.toString(value, 'g', 10);
            // The position may equal the text's length, so the ideograph can also land before the
            // first or after the last character.
            text.insert(random.bounded(text.size() + 1), QChar(0x4e00 + random.bounded(200)));
            samples.append({text, std::nullopt});
            break;
        }
        }
    }
    return samples;
}

} // namespace

// The dialog and the run under abuse: generated texts, extreme settings,
// and thousands of restarts.
class RobustnessTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Form1> m_canvas;
    const hook::Replacement<messagebox::Answer(const messagebox::MessageRequest &)> m_messageBox{
        messagebox::messageBox, [](const messagebox::MessageRequest &) { return messagebox::Answer::No; }};
    // QFAIL returns only from this lambda: the failure is recorded, but the code that asked for
    // the end carries on.
    const hook::Replacement<void(int)> m_endProgram{messagebox::endProgram,
                                                    [](int) { QFAIL("the program must not end"); }};

    Form2 &dialog()
    {
        // showForm2() must come first, as the pointer from existingForm2() is dereferenced
        // unchecked.
        showForm2(*m_canvas);
        return *existingForm2();
    }

private slots:
    void init()
    {
        m_canvas = std::make_unique<Form1>();
        m_canvas->Form_Load();
    }

    void cleanup()
    {
        if (Form2 *form = existingForm2()) {
            form->close();
            // Carries out pending deleteLater() calls now instead of in a later event loop, so
            // that a dialog deleted that way is gone before its canvas.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        m_canvas.reset();
        // The generated-text test changes the default locale; the other tests type texts such as
        // ".01", which need a decimal point.
        QLocale::setDefault(QLocale::c());
    }

    void generatedTextsSetOrKeepTheirVariable_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("French") << QLocale(QLocale::French, QLocale::France);
    }
    void generatedTextsSetOrKeepTheirVariable()
    {
        QFETCH(QLocale, locale);
        // Set before dialog() so that whatever reads the default locale while the dialog is built
        // already sees this one.
        QLocale::setDefault(locale);
        Form2 &form = dialog();
        Form1 &f = *m_canvas;
        struct Box
        {
            QLineEdit *edit;
            double engine::PatternVariables::*variable;
        };
        using V = engine::PatternVariables;
        const QList<Box> boxes{{form.RadiusOfCircle, &V::circleRadius},
                               {form.centerRadius, &V::radius},
                               {form.Freq, &V::eyeStep},
                               {form.RadCenter, &V::progression},
                               {form.PiBox, &V::ice}};
        const QList<Sample> samples = generatedTexts(locale, 2000);
        int index = 0;
        for (const Sample &sample : samples) {
            // Boxes take turns: sample 0 goes to the first, sample 5 to the first again, so each
            // of the five gets 400 of the 2000 samples.
            const Box &box = boxes[index++ % boxes.size()];
            // A known value first, through "Ready!", so "kept" and "set" can
            // be told apart.
            box.edit->setText(QStringLiteral("12345"));
            form.Command1->click();
            QCOMPARE(f.variables().*box.variable, 12345.0);
            showForm2(f);
            box.edit->setText(sample.text);
            form.Command1->click();
            QVERIFY(!form.isVisible());
            QVERIFY(f.stepper().isRunning());
            // A count of 0 shows that this click began a new run, and that the variables below are
            // read before its first step.
            QCOMPARE(f.stepper().stepCount(), 0u);
            // ice and radius are read by the start of the run, not changed by it.
            const double expected = sample.value.value_or(12345.0);
            const double variable = f.variables().*box.variable;
            // Compared exactly, since QCOMPARE lets doubles differ slightly. The text is cut to 60
            // characters because samples can be over 20000 long.
            if (std::isnan(expected) || variable != expected)
                QFAIL(qPrintable(QStringLiteral("'%1' in %2 gave %3, expected %4")
                                     .arg(sample.text.left(60), box.edit->objectName())
                                     .arg(variable, 0, 'g', 17)
                                     .arg(expected, 0, 'g', 17)));
            // Leaves a plain number here while the next four samples use the other boxes, so an
            // odd text or huge value can't affect their runs.
            box.edit->setText(QStringLiteral("1"));
            showForm2(f);
        }
    }

    void extremeSettingsNeverStopTheRun_data()
    {
        QTest::addColumn<QString>("x");
        QTest::addColumn<QString>("y");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("bound");
        QTest::addColumn<QStringList>("texts"); // circle radius, start radius, step, growth, angle

        const QStringList modes{"Points", "Lines", "Circles"};
        for (const QString &mode : modes) {
            for (bool bound : {false, true}) {
                // Bound is combined with Lines alone, which gives four combinations of twelve rows
                // each, 48 in all.
                if (bound && mode != "Lines")
                    continue;
                const QString m = mode + (bound ? " bound" : "");
                const auto row = [&](const char *name, const char *x, const char *y, const QStringList &texts) {
                    QTest::addRow("%s, %s", qPrintable(m), name)
                        << QString::fromUtf8(x) << QString::fromUtf8(y) << mode << bound << texts;
                };
                row("angle step +1e308", "Sine", "Ysine", {"1000", "1000", "1e308", ".01", "3.14156"});
                row("angle step -1e308", "Sine", "Ysine", {"1000", "1000", "-1e308", ".01", "3.14156"});
                row("growth +1e308", "Cosine", "ycosine", {"1000", "1000", ".1", "1e308", "3.14156"});
                row("growth -1e308", "Cosine", "ycosine", {"1000", "1000", ".1", "-1e308", "3.14156"});
                // Adding this growth to this start radius once gives 2e308, already beyond the
                // double range.
                row("start radius 1e308", "Sine", "ycosine", {"1000", "1e308", ".1", "1e308", "3.14156"});
                row("circle radius 0", "Sine", "Ysine", {"0", "1000", ".1", ".01", "3.14156"});
                row("circle radius negative", "Sine", "Ysine", {"-500", "1000", ".1", ".01", "3.14156"});
                row("circle radius 1e30", "Sine", "Ysine", {"1e30", "1000", ".1", ".01", "3.14156"});
                // 1e30 in the row before fits a float, while 1e39 exceeds the largest float, about
                // 3.4e38.
                row("circle radius 1e39", "Sine", "Ysine", {"1e39", "1000", ".1", ".01", "3.14156"});
                row("tangent on both axes", "Tangent", "ytangent", {"1000", "1000", ".1", ".01", "3.14156"});
                // The step is the double nearest to half of pi, where the tangent is finite but
                // about 1.6e16.
                row("tangent, huge radius", "Tangent", "ytangent", {"1e30", "1e300", "1.5707963267948966", "0", "0"});
                row("angle 1e308", "Sine", "Ysine", {"1000", "1000", ".1", ".01", "1e308"});
            }
        }
    }
    void extremeSettingsNeverStopTheRun()
    {
        QFETCH(QString, x);
        QFETCH(QString, y);
        QFETCH(QString, mode);
        QFETCH(bool, bound);
        QFETCH(QStringList, texts);
        Form2 &form = dialog();
        // The row's strings are looked up as object names, case included; a name without a button
        // would give a null pointer here.
        form.findChild<QRadioButton *>(x)->setChecked(true);
        form.findChild<QRadioButton *>(y)->setChecked(true);
        form.findChild<QRadioButton *>(mode)->setChecked(true);
        form.Check1->setChecked(bound);
        form.DrawSize->setValue(10);
        // Must keep the order of the texts column, since texts[i] goes into edits[i].
        const QList<QLineEdit *> edits{form.RadiusOfCircle, form.centerRadius, form.Freq, form.RadCenter, form.PiBox};
        for (int i = 0; i < edits.size(); ++i)
            edits[i]->setText(texts[i]);
        form.Command1->click();
        // Runs the event loop until the count is reached or the macro's timeout fails the test.
        // The check after it catches a run that got this far and then stopped.
        QTRY_VERIFY(m_canvas->stepper().stepCount() > 2000);
        QVERIFY(m_canvas->stepper().isRunning());
    }

    void tenThousandReadyPressesKeepMemoryAndStackFlat()
    {
        Form2 &form = dialog();
        Form1 &f = *m_canvas;
        form.Lines->setChecked(true);
        form.Command1->click();
        // Presses come from the event loop while the run draws, as a user's do.
        int presses = 0;
        // Starting from the opposite extremes lets the first press set both bounds. If runs
        // nested, each press would sit deeper than the last and the gap would grow with the number
        // of presses.
        quintptr lowest = ~quintptr(0);
        quintptr highest = 0;
        long residentAfterWarmUp = 0;
        // Declared after the variables its lambda captures by reference, so it is destroyed before
        // them.
        QTimer presser;
        QObject::connect(&presser, &QTimer::timeout, &form, [&] {
            // The frame itself, not a local: sanitizers may move locals off the stack.
            const auto depth = reinterpret_cast<quintptr>(__builtin_frame_address(0));
            lowest = std::min(lowest, depth);
            highest = std::max(highest, depth);
            showForm2(f);
            form.Command1->click();
            // The first 1000 presses let one-time allocations settle, so that only growth over the
            // remaining 9000 or so is measured.
            if (++presses == 1000)
                residentAfterWarmUp = residentBytes();
        });
        // An interval of 0 fires whenever the event loop has dealt with its waiting events, so
        // presses and drawing alternate.
        presser.start(0);
        QTRY_VERIFY_WITH_TIMEOUT(presses >= 10000, 120000);
        presser.stop();
        QVERIFY(f.stepper().isRunning());
        // Every press is handled at the same stack depth: runs do not nest.
        QVERIFY2(highest - lowest < 4096, qPrintable(QString::number(highest - lowest)));
        // AddressSanitizer holds back freed memory for a while, so resident size would grow there
        // even without a leak.
        if (!sanitized) {
            const long growth = residentBytes() - residentAfterWarmUp;
            // 2 MiB over about 9000 presses is some 233 bytes each, so even a small leak per press
            // fails the test.
            QVERIFY2(growth < 2L * 1024 * 1024, qPrintable(QStringLiteral("grew by %1 bytes").arg(growth)));
        }
    }
};

QUORLITH_WINDOW_TEST_MAIN(RobustnessTest)
#include "robustness_test.moc"
