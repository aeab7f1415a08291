/*
 * Converts between doubles and the text a person types or reads in a given locale. Reading goes
 * through an intermediate string: number() walks the trimmed text once from left to right, copies
 * what it recognises into plain ASCII notation, and gives that to std::from_chars. Each step
 * resumes where the last one stopped, so sign, digits, fraction and exponent must be read in that
 * order. Writing lets QLocale format the value and then drops a leading zero.
 */
#include "dialog/number.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

namespace {

// A digit 0..9, ASCII or in the locale's own script, or -1.
int digitValue(QChar c, QChar localeZero)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (localeZero != u'0' && c.unicode() >= localeZero.unicode() && c.unicode() <= localeZero.unicode() + 9)
        return c.unicode() - localeZero.unicode();
    return -1;
}

bool startsWithAt(const QString &text, qsizetype at, const QString &what)
{
    // Every text starts with an empty string, so a locale symbol that is empty must count as
    // absent.
    return !what.isEmpty() && QStringView(text).mid(at).startsWith(what);
}

// For a number in plain form ("-12.5e-3") that a double cannot hold: true
// when it is too large, false when it is too small. Its leading digit's
// place, 10^e, decides.
bool beyondTheLargest(std::string_view plain)
{
    // The sign of the power is enough, because only values far from 1 fail to fit. For "0.001e400"
    // the point is at 1 and the first nonzero digit at 4, giving place -3; -3 + 400 = 397, so it
    // is too large.
    const std::size_t e = plain.find('e');
    const std::string_view mantissa = plain.substr(0, e);
    long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = plain.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (negative)
            digits.remove_prefix(1);
        for (const char c : digits)
            exponent = std::min(exponent * 10 + (c - '0'), 1'000'000L); // far beyond any double
        if (negative)
            exponent = -exponent;
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return false; // zero
    const long place = first < point ? long(point - first - 1) : -long(first - point);
    return place + exponent > 0;
}

} // namespace

std::optional<double> number(const QString &text, const QLocale &locale)
{
    const QString body = text.trimmed();
    const QString zeroText = locale.zeroDigit();
    // A zero that takes more than one UTF-16 unit cannot be compared as a QChar; then only ASCII
    // digits are read.
    const QChar zero = zeroText.size() == 1 ? zeroText.at(0) : QChar(u'0');
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    const QString exponent = locale.exponential();

    // Rebuilt in plain form: '-', ASCII digits, '.', 'e'.
    std::string plain;
    qsizetype i = 0;
    const auto readSign = [&] {
        // The locale's own sign is tried first since it may be longer than one character. A plus
        // is skipped but not copied, because from_chars rejects a leading one.
        if (startsWithAt(body, i, locale.negativeSign()) || startsWithAt(body, i, QStringLiteral("-"))) {
            i += startsWithAt(body, i, locale.negativeSign()) ? locale.negativeSign().size() : 1;
            plain += '-';
        } else if (startsWithAt(body, i, locale.positiveSign()) || startsWithAt(body, i, QStringLiteral("+"))) {
            i += startsWithAt(body, i, locale.positiveSign()) ? locale.positiveSign().size() : 1;
        }
    };
    // Returns the digits copied, not counting separators. Group widths are not checked: with a
    // comma as separator, "1,2,3" gives 123, while "1,,2" stops at the first comma.
    const auto readDigits = [&](bool allowGroups) {
        int count = 0;
        while (i < body.size()) {
            const int d = digitValue(body.at(i), zero);
            if (d >= 0) {
                plain += char('0' + d);
                ++count;
                ++i;
            } else if (allowGroups && count > 0 && startsWithAt(body, i, group) && i + group.size() < body.size()
                       && digitValue(body.at(i + group.size()), zero) >= 0) {
                // A group separator only between two digits.
                i += group.size();
            } else {
                break;
            }
        }
        return count;
    };

    readSign();
    int digits = readDigits(true);
    if (startsWithAt(body, i, decimal)) {
        i += decimal.size();
        plain += '.';
        digits += readDigits(false);
    }
    // Digits on either side of the separator suffice, so "5." and ".5" pass and "." does not.
    if (digits == 0)
        return std::nullopt;
    if (i < body.size() && (startsWithAt(body, i, exponent) || body.at(i) == u'e' || body.at(i) == u'E')) {
        i += startsWithAt(body, i, exponent) ? exponent.size() : 1;
        plain += 'e';
        readSign();
        if (readDigits(false) == 0)
            return std::nullopt;
    }
    // Leftover characters make the whole text invalid; no prefix is accepted.
    if (i != body.size())
        return std::nullopt;

    // The rebuilt text uses '.', and from_chars reads it the same in every
    // locale.
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (end != plain.data() + plain.size())
        return std::nullopt;
    // from_chars reports too large and too small alike and leaves value unchanged.
    if (error == std::errc::result_out_of_range) {
        if (beyondTheLargest(plain))
            return std::nullopt;                  // beyond the double range
        return plain.front() == '-' ? -0.0 : 0.0; // too small: rounds to 0
    }
    if (error != std::errc())
        return std::nullopt;
    return value;
}

QString numberText(double value, const QLocale &locale)
{
    QLocale notation = locale;
    notation.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = notation.toString(value, 'g', QLocale::FloatingPointShortest);
    // "0.1" -> ".1", "-0.1" -> "-.1".
    const QString sign = notation.negativeSign();
    const qsizetype at = text.startsWith(sign) ? sign.size() : 0;
    const QString zeroPoint = notation.zeroDigit() + notation.decimalPoint();
    // A plain "0" stays, as no decimal separator follows it.
    if (QStringView(text).mid(at).startsWith(zeroPoint))
        text.remove(at, notation.zeroDigit().size());
    return text;
}
