/*
 * Checks number, which reads text as a double by a locale's rules, and numberText, which writes
 * one. Two tables test each direction alone, with a slot named ..._data filling the rows that the
 * slot of the same name then runs through. A third test feeds what numberText writes back into
 * number, so a change to the notation of one has to be matched in the other.
 */
#include "testenv/testmain.h"

#include "dialog/number.h"

#include <limits>

// Reading a text box's number by the user's locale.
class NumberTest : public QObject
{
    Q_OBJECT

private slots:
    void number_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");

        const auto yes = [](const char *name, const char *locale, const QString &text, double value) {
            QTest::newRow(name) << QString::fromUtf8(locale) << text << true << value;
        };
        // The 0.0 only fills the value column; the test does not compare it when no number is
        // expected.
        const auto no = [](const char *name, const char *locale, const QString &text) {
            QTest::newRow(name) << QString::fromUtf8(locale) << text << false << 0.0;
        };
        yes("design pi", "en_US", "3.14156", 3.14156);
        yes("leading point", "en_US", ".1", 0.1);
        yes("trailing point", "en_US", "1.", 1.0);
        yes("integer", "en_US", "1000", 1000);
        yes("blanks around", "en_US", "  -2.5 \t", -2.5);
        yes("plus sign", "en_US", "+7", 7);
        yes("exponent", "en_US", "1e3", 1000);
        yes("exponent with sign", "en_US", "2.5E-2", 0.025);
        yes("group separator", "en_US", "1,000.5", 1000.5);
        yes("largest", "en_US", "1e308", 1e308);
        yes("smallest negative", "en_US", "-1e308", -1e308);
        // Too small even for the least positive double, about 4.9e-324, yet accepted as zero. The
        // opposite end differs: 1e309 below is refused, not turned into infinity.
        yes("too small rounds to zero", "en_US", "1e-400", 0.0);
        yes("zero", "en_US", "0", 0.0);
        yes("comma decimal", "de_DE", "3,14156", 3.14156);
        yes("dot groups", "de_DE", "1.000,5", 1000.5);
        yes("comma leading", "de_DE", ",1", 0.1);
        // Groups need not have three digits: the point is dropped although five digits follow it,
        // giving 314156 and not 3.14156.
        yes("a point groups digits in German", "de_DE", "3.14156", 314156);
        yes("narrow space groups", "fr_FR", QString::fromUtf8("1\u202f000,5"), 1000.5);
        yes("minus sign U+2212", "sv_SE", QString::fromUtf8("\u22123,5"), -3.5);

        no("empty", "en_US", "");
        no("blanks only", "en_US", "   ");
        no("letters", "en_US", "abc");
        no("trailing letters", "en_US", "12abc");
        no("nan", "en_US", "nan");
        no("inf", "en_US", "inf");
        no("minus infinity", "en_US", "-infinity");
        no("beyond double range", "en_US", "1e309");
        no("beyond double range, negative", "en_US", "-2e308");
        no("hexadecimal", "en_US", "0x10");
        no("two points", "en_US", "1.2.3");
        no("sign alone", "en_US", "-");
        no("point alone", "en_US", ".");
        no("exponent without digits", "en_US", "1e");
        no("exponent alone", "en_US", "e5");
        // A group separator counts only between digits of the whole part, so one at either end,
        // two in a row or one after the decimal point makes the text no number.
        no("leading group separator", "en_US", ",100");
        no("trailing group separator", "en_US", "100,");
        no("doubled group separator", "en_US", "1,,000");
        no("group separator in fraction", "en_US", "1.000,5");
        // A blank is no group separator in this locale, and only blanks around the number are
        // skipped.
        no("blank inside", "en_US", "1 000");
        no("two signs", "en_US", "--1");
    }
    void number()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        // The :: is needed: inside the class, plain number would mean this test slot, which hides
        // the function.
        const std::optional<double> result = ::number(text, QLocale(locale));
        QCOMPARE(result.has_value(), isNumber);
        // In rows that expect no number both sides above are false and the test goes on, so an
        // empty result must not be dereferenced here.
        if (result)
            QCOMPARE(*result, value);
    }

    // How the dialog writes a number into a box, in the user's notation.
    void numberText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *locale, double value, const char *text) {
            // The row's name is made of the locale and the expected text, for example "de_DE ,1",
            // so a failure tells which case it was.
            QTest::addRow("%s %s", locale, text) << QString::fromUtf8(locale) << value << QString::fromUtf8(text);
        };
        row("en_US", 3.14156, "3.14156");
        // The zero before the decimal separator is left out, after a minus sign too, while the
        // value zero keeps its single digit.
        row("en_US", 0.1, ".1");
        row("en_US", 0.01, ".01");
        row("en_US", -0.25, "-.25");
        // Written without group separators, though number would accept them.
        row("en_US", 1000, "1000");
        row("en_US", 1234567, "1234567");
        row("en_US", 0, "0");
        row("en_US", 1e-7, "1E-07");
        row("en_US", 1e300, "1E+300");
        row("de_DE", 3.14156, "3,14156");
        row("de_DE", 0.1, ",1");
        row("de_DE", 0.01, ",01");
        row("de_DE", 1000, "1000");
        row("de_DE", -1.5, "-1,5");
        row("fr_FR", 1234567.5, "1234567,5");
        row("fr_FR", 0.01, ",01");
    }
    void numberText()
    {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(::numberText(value, QLocale(locale)), text);
    }

    // Whatever the dialog writes, it reads back as the same double, in
    // locales with their own separators, signs and digits.
    void numberTextReadsBackAsTheValue_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char *locale : {"en_US", "de_DE", "fr_FR", "sv_SE", "de_CH", "ar_EG", "fa_IR", "hi_IN", "bn_BD"})
            QTest::newRow(locale) << QString::fromUtf8(locale);
    }
    void numberTextReadsBackAsTheValue()
    {
        QFETCH(QString, locale);
        const QLocale notation(locale);
        // The last values are the ends of the double range, where rounding is least forgiving: the
        // largest, about 1.797e308, written as 1.8e308 would be out of range and read as no
        // number.
        for (const double value : {3.14156, 0.1, 0.01, -0.01, 1000.0, 0.0, -2.5e-12, 6.02214076e23, 1.0 / 3, -1e300,
                                   std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()}) {
            const QString text = ::numberText(value, notation);
            const std::optional<double> read = ::number(text, notation);
            // Compares exactly, where QCOMPARE on two doubles would let a small relative
            // difference pass. An empty optional equals no value, so text that cannot be read
            // fails here too. The message prints 17 significant digits, enough to tell any two
            // doubles apart.
            QVERIFY2(read == value,
                     qPrintable(QStringLiteral("%1 written as \"%2\" reads as %3")
                                    .arg(value, 0, 'g', 17)
                                    .arg(text)
                                    .arg(read ? QString::number(*read, 'g', 17) : QStringLiteral("no number"))));
        }
    }

    // The mirror image of the German row in the table above, where the point groups the digits.
    void commaIsAGroupSeparatorWhereThePointIsDecimal()
    {
        // "3,14156" in an English locale reads as the grouped number 314156.
        QCOMPARE(::number(QStringLiteral("3,14156"), QLocale(QLocale::English, QLocale::UnitedStates)),
                 std::optional<double>(314156));
    }
};

QUORLITH_WINDOW_TEST_MAIN(NumberTest)
#include "number_test.moc"
