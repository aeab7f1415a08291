#pragma once

#include <QObject>

#include <cstdint>

class QWidget;

namespace bench {

// Counts the paint events a widget gets while it lives, so a figure can
// show that the canvas really reached the screen while a run drew.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget);
    ~PaintCounter() override;

    std::uint64_t paints() const { return m_paints; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    std::uint64_t m_paints = 0;
};

} // namespace bench
