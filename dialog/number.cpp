#include "dialog/number.h"

#include <cerrno>
#include <clocale>
#include <locale.h>
#include <cmath>
#include <cstdlib>
#include <string>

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
    return !what.isEmpty() && QStringView(text).mid(at).startsWith(what);
}

} // namespace

std::optional<double> number(const QString &text, const QLocale &locale)
{
    const QString body = text.trimmed();
    const QString zeroText = locale.zeroDigit();
    const QChar zero = zeroText.size() == 1 ? zeroText.at(0) : QChar(u'0');
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    const QString exponent = locale.exponential();

    // Rebuilt in the C locale's syntax for strtod.
    std::string plain;
    qsizetype i = 0;
    const auto readSign = [&] {
        if (startsWithAt(body, i, locale.negativeSign()) || startsWithAt(body, i, QStringLiteral("-"))) {
            i += startsWithAt(body, i, locale.negativeSign()) ? locale.negativeSign().size() : 1;
            plain += '-';
        } else if (startsWithAt(body, i, locale.positiveSign()) || startsWithAt(body, i, QStringLiteral("+"))) {
            i += startsWithAt(body, i, locale.positiveSign()) ? locale.positiveSign().size() : 1;
        }
    };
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
    if (digits == 0)
        return std::nullopt;
    if (i < body.size() && (startsWithAt(body, i, exponent) || body.at(i) == u'e' || body.at(i) == u'E')) {
        i += startsWithAt(body, i, exponent) ? exponent.size() : 1;
        plain += 'e';
        readSign();
        if (readDigits(false) == 0)
            return std::nullopt;
    }
    if (i != body.size())
        return std::nullopt;

    // The rebuilt text uses '.', so strtod reads it in the "C" numeric
    // locale, whatever locale the program runs in (Qt sets the user's).
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    const locale_t previous = uselocale(cLocale);
    errno = 0;
    char *end = nullptr;
    const double value = std::strtod(plain.c_str(), &end);
    const int error = errno;
    uselocale(previous);
    if (end != plain.c_str() + plain.size())
        return std::nullopt;
    if (error == ERANGE && std::isinf(value))
        return std::nullopt; // beyond the double range
    return value;
}
