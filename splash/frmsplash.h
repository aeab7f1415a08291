#pragma once

#include <QDialog>
#include <QImage>

// The splash window shown while the program starts: the splash picture in a
// thin frame of its own, without a title bar, centred on the screen and kept
// out of the taskbar. It has no controls and takes key presses itself; any key that
// produces a character closes it.
class frmSplash : public QDialog
{
    Q_OBJECT

public:
    explicit frmSplash(QWidget *parent = nullptr);
    ~frmSplash() override;

    // A character key; KeyAscii is its character code. Closes (unloads) the
    // splash, whatever the key.
    void Form_KeyPress(int KeyAscii);

    // The client area: the picture's part of the window, inside its frame.
    QRect clientRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QImage m_picture;
};
