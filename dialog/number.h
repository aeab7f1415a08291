#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// The number a text box holds, read by the locale's rules: optional blanks
// around it, an optional sign, digits with the locale's group separators
// between them, the locale's decimal separator, an optional exponent. Text
// that is not a number gives nothing: empty text, letters, "nan" or "inf",
// and values beyond the range of a double. Values too small for a double are
// rounded (to 0 at the least), as any arithmetic would.
std::optional<double> number(const QString &text, const QLocale &locale = QLocale());

// The text the dialog writes for a number, in the locale's notation: the
// fewest digits that read back as the same double, the locale's own digits,
// decimal separator and exponent, no group separators, and a fraction
// without the zero before its decimal separator, as the design writes ".1"
// (",1" in German). number() reads it back as the value.
QString numberText(double value, const QLocale &locale = QLocale());
