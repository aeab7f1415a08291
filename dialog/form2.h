#pragma once

#include "engine/patternsettings.h"

#include <QMainWindow>

#include <array>
#include <utility>

class Form1;
class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;

// "Pattern Maker": the settings window. Nothing in it takes effect until
// "Ready!" copies every setting into the canvas's pattern variables and starts
// a new run. Its controls keep the names of the design so handlers and tests
// read like the design does.
class Form2 : public QMainWindow
{
    Q_OBJECT

public:
    explicit Form2(Form1 &canvas);

    // File > Exit: the quit confirmation.
    void exit_Click();
    // Help > About.
    void about_Click();
    // "Ready!": apply the settings, hide the dialog, start a new run.
    void Command1_Click();

    // The settings as the controls hold them now, and the reverse: the
    // controls set to show `settings` (as a user would type and click).
    PatternSettings settings() const;
    void setSettings(const PatternSettings &settings);

    // Hiding ("Ready!") or closing the dialog first hands the keyboard to
    // the canvas.
    void setVisible(bool visible) override;

    QMenu *file = nullptr;
    QAction *exit = nullptr;
    QMenu *help = nullptr;
    QAction *about = nullptr;

    QGroupBox *Frame1 = nullptr;
    QRadioButton *Sine = nullptr;
    QRadioButton *Cosine = nullptr;
    QRadioButton *Tangent = nullptr;
    QGroupBox *Frame2 = nullptr;
    QRadioButton *Ysine = nullptr;
    QRadioButton *ycosine = nullptr;
    QRadioButton *ytangent = nullptr;
    QGroupBox *Frame4 = nullptr;
    QRadioButton *Points = nullptr;
    QRadioButton *Lines = nullptr;
    QRadioButton *Circles = nullptr;
    QLabel *Label2 = nullptr;
    QSlider *DrawSize = nullptr;
    QLabel *Label6 = nullptr;
    QLineEdit *PiBox = nullptr;
    QLabel *Label5 = nullptr;
    QSlider *RedSlider = nullptr;
    QSlider *GreenSlider = nullptr;
    QSlider *BlueSlider = nullptr;
    QGroupBox *Frame3 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *centerRadius = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *RadiusOfCircle = nullptr;
    QGroupBox *Frame5 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *Freq = nullptr;
    QLabel *RadiusPro = nullptr;
    QLineEdit *RadCenter = nullptr;
    QCheckBox *Check1 = nullptr;
    QPushButton *Command1 = nullptr;
    QFrame *Line1 = nullptr;

protected:
    // Tab and Shift+Tab: the next or previous stop of the tab order.
    bool focusNextPrevChild(bool next) override;

private:
    // An option group: each option button with the key it stands for.
    using OptionGroup = std::array<std::pair<QRadioButton *, const char *>, 3>;
    OptionGroup xFunctions() const;
    OptionGroup yFunctions() const;
    OptionGroup drawingTypes() const;

    void createMenus();
    // The controls, a group of the design at a time in its order (each
    // frame, the column right of the frames, the row below them); then their
    // names and what assistive technology says of them.
    class Design;
    void createControls(QWidget *client);
    void createXFunctions(const Design &design);
    void createYFunctions(const Design &design);
    void createType(const Design &design);
    void createRightColumn(const Design &design);
    void createValues(const Design &design);
    void createIncrements(const Design &design);
    void createBottomRow(const Design &design);
    void nameControls();
    void describeControls();
    void arrangeTabOrder();
    // The control a tab stop gives the focus to: an option group's selected
    // button, any other stop itself.
    static QWidget *focusTarget(QWidget *stop);

    Form1 &m_canvas;
    double m_zoom = 1.0;
    // The tab stops in order; an option group is its frame.
    QList<QWidget *> m_tabStops;
};

// Shows the one "Pattern Maker" dialog, creating it (with the design-time
// values) when it does not exist, and brings it to the front with the focus.
void showForm2(Form1 &canvas);
// Shows the dialog without taking the keyboard from where the user is.
void showForm2Quietly(Form1 &canvas);
// Brings the dialog in front again if it is open (shown).
void bringForm2ToFrontIfOpen();

// The dialog if it exists (it is discarded when closed), else nullptr.
Form2 *existingForm2();
