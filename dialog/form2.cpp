#include "dialog/form2.h"

#include "about/frmabout.h"
#include "canvas/form1.h"
#include "desktop/desktop.h"
#include "desktop/singlewindow.h"
#include "dialog/number.h"
#include "messagebox/messagebox.h"
#include "twips/twips.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>

namespace {

// Design of the window, in twips.
constexpr int clientWidth = 5490;
constexpr int clientHeight = 3975;

// The rule along the top edge is a separator to assistive technology, not
// the nameless frame a plain QFrame is announced as.
QAccessibleInterface *ruleAccessible(const QString &className, QObject *object)
{
    auto *frame = qobject_cast<QFrame *>(object);
    if (className != QLatin1String("QFrame") || !frame
        || (frame->frameShape() != QFrame::HLine && frame->frameShape() != QFrame::VLine))
        return nullptr;
    return new QAccessibleWidget(frame, QAccessible::Separator);
}

QPointer<Form2> &theForm2()
{
    static QPointer<Form2> form;
    return form;
}

// A focused button takes Enter as well as Space, as buttons do on the
// design's home platform; the dialog still has no default button, so Enter
// elsewhere presses nothing.
class EnterPressesFocusedButton : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        static_cast<QPushButton *>(watched)->click();
        return true;
    }
};

} // namespace

Form2::Form2(Form1 &canvas)
    // A sizable window of its own, with minimise and maximise, that belongs
    // to the canvas: a dialog of the canvas (WM_TRANSIENT_FOR and the dialog
    // type on X11, xdg_toplevel's parent on Wayland). Window managers keep
    // a dialog over the window it belongs to, also over a full-screen one,
    // and while the canvas is full screen many show no other window over it
    // (docs/desktops.md).
    : QMainWindow(&canvas,
                  Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                      | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
    , m_canvas(canvas)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Pattern Maker"));
    // Asked before the toolkit's own factory, which was installed earlier.
    static const bool rulesAreSeparators = [] {
        QAccessible::installFactory(ruleAccessible);
        return true;
    }();
    Q_UNUSED(rulesAreSeparators);
    setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    m_zoom = twips::designZoom();

    createMenus();
    desktop::trackPlacement(this);
    desktop::keepPlacement(this);
    desktop::passKeysWhileHidden(this, &m_canvas);
    auto *client = new QWidget(this);
    createControls(client);
    setCentralWidget(client);
    arrangeTabOrder();
    // The design-time settings, written once in PatternSettings: the boxes
    // show them in the user's notation ("3,14156" in German), so "Ready!"
    // reads them back as the same values in every locale.
    setSettings(PatternSettings());

    const twips::TwipScale scale(twips::twipsPerPixel(QGuiApplication::primaryScreen()), m_zoom);
    client->setMinimumSize(scale.size(clientWidth, clientHeight));
    resize(scale.pixels(clientWidth), scale.pixels(clientHeight) + menuBar()->sizeHint().height());
    Command1->setFocus();
}

void Form2::createMenus()
{
    file = menuBar()->addMenu(QStringLiteral("File"));
    exit = file->addAction(QStringLiteral("Exit"));
    help = menuBar()->addMenu(QStringLiteral("Help"));
    about = help->addAction(QStringLiteral("About"));
    connect(exit, &QAction::triggered, this, &Form2::exit_Click);
    connect(about, &QAction::triggered, this, &Form2::about_Click);
}

// Makes the design's controls on the client area, at their places in
// twips. The toolkit stacks children in the order they are made, so the
// design's order stands: a frame made later lies in front.
class Form2::Design
{
public:
    Design(QWidget *client, double zoom)
        : m_client(client)
        , m_scale(twips::twipsPerPixel(QGuiApplication::primaryScreen()), zoom)
    {
    }

    QWidget *client() const { return m_client; }
    const twips::TwipScale &scale() const { return m_scale; }

    void place(QWidget *widget, int left, int top, int width, int height) const
    {
        widget->setGeometry(m_scale.rect(left, top, width, height));
    }
    QGroupBox *frame(const char *caption, int left, int top, int width, int height) const
    {
        auto *box = new QGroupBox(QString::fromUtf8(caption), m_client);
        place(box, left, top, width, height);
        // Opaque, so a frame placed later covers the one behind it.
        box->setAutoFillBackground(true);
        return box;
    }
    QRadioButton *option(QGroupBox *box, const char *caption, int top, int width) const
    {
        auto *button = new QRadioButton(QString::fromUtf8(caption), box);
        place(button, 120, top, width, 255);
        return button;
    }
    QLabel *label(QWidget *parent, const char *caption, int left, int top, int width, int height) const
    {
        auto *text = new QLabel(QString::fromUtf8(caption), parent);
        place(text, left, top, width, height);
        return text;
    }
    // Its text comes from the design-time settings (setSettings).
    QLineEdit *textBox(QWidget *parent, int left, int top, int width) const
    {
        auto *edit = new QLineEdit(parent);
        place(edit, left, top, width, 285);
        return edit;
    }
    // A track bar from min to max, ticks apart: small change 1, large change 5.
    QSlider *slider(Qt::Orientation orientation, int min, int max, int ticks) const
    {
        auto *slider = new QSlider(orientation, m_client);
        slider->setRange(min, max);
        slider->setSingleStep(1);
        slider->setPageStep(5);
        slider->setTickInterval(ticks);
        slider->setTickPosition(orientation == Qt::Vertical ? QSlider::TicksRight : QSlider::TicksBelow);
        return slider;
    }

private:
    QWidget *m_client;
    twips::TwipScale m_scale;
};

void Form2::createControls(QWidget *client)
{
    const Design design(client, m_zoom);
    createXFunctions(design);
    createYFunctions(design);
    createType(design);
    createRightColumn(design);
    createValues(design);
    createIncrements(design);
    createBottomRow(design);
    nameControls();
    describeControls();
    // Labels and frames take no focus.
    for (QWidget *w : std::initializer_list<QWidget *>{Frame1, Frame2, Frame3, Frame4, Frame5, Label1, Label2, Label3,
                                                       Label4, Label5, Label6, RadiusPro, Line1})
        w->setFocusPolicy(Qt::NoFocus);
}

void Form2::createXFunctions(const Design &design)
{
    Frame1 = design.frame("X Functions", 0, 120, 1455, 1335);
    Sine = design.option(Frame1, "Sine", 360, 735);
    Cosine = design.option(Frame1, "Cosine", 600, 855);
    Tangent = design.option(Frame1, "Tangent", 840, 975);
}

void Form2::createYFunctions(const Design &design)
{
    // Placed after Frame1 and in front of it: Frame1's right part is hidden.
    Frame2 = design.frame("Y Functions", 1080, 120, 1215, 1335);
    Ysine = design.option(Frame2, "Sine", 360, 735);
    ycosine = design.option(Frame2, "Cosine", 600, 855);
    ytangent = design.option(Frame2, "Tangent", 840, 975);
}

void Form2::createType(const Design &design)
{
    Frame4 = design.frame("Type", 2520, 120, 1215, 1335);
    Points = design.option(Frame4, "Points", 360, 975);
    Lines = design.option(Frame4, "Lines", 600, 855);
    Circles = design.option(Frame4, "Circles", 840, 855);
}

void Form2::createRightColumn(const Design &design)
{
    QWidget *client = design.client();
    Label2 = design.label(client, "Drawing Width", 3840, 120, 1335, 255);
    DrawSize = design.slider(Qt::Horizontal, 1, 10, 1);
    design.place(DrawSize, 3840, 360, 1575, 375);

    Label6 = design.label(client, "Pi", 3960, 960, 255, 255);
    PiBox = design.textBox(client, 4320, 960, 975);

    Label5 = design.label(client, "Red  Green  Blue", 3960, 1440, 1335, 255);
    RedSlider = design.slider(Qt::Vertical, 0, 255, 38);
    design.place(RedSlider, 3960, 1680, 375, 1335);
    GreenSlider = design.slider(Qt::Vertical, 0, 255, 38);
    design.place(GreenSlider, 4440, 1680, 375, 1335);
    BlueSlider = design.slider(Qt::Vertical, 0, 255, 38);
    design.place(BlueSlider, 4920, 1680, 375, 1335);
}

void Form2::createValues(const Design &design)
{
    Frame3 = design.frame("Values", 0, 1560, 1815, 1695);
    Label1 = design.label(Frame3, "Radius from center", 240, 360, 1335, 255);
    centerRadius = design.textBox(Frame3, 240, 600, 1335);
    Label3 = design.label(Frame3, "Circle Radius", 240, 960, 1335, 255);
    RadiusOfCircle = design.textBox(Frame3, 240, 1200, 1335);
}

void Form2::createIncrements(const Design &design)
{
    Frame5 = design.frame("Increments", 1920, 1560, 1815, 1695);
    Label4 = design.label(Frame5, "Frequency", 240, 360, 855, 255);
    Freq = design.textBox(Frame5, 240, 600, 975);
    RadiusPro = design.label(Frame5, "Radius from Center", 240, 960, 1455, 255);
    RadCenter = design.textBox(Frame5, 240, 1200, 1215);
}

void Form2::createBottomRow(const Design &design)
{
    QWidget *client = design.client();
    Check1 = new QCheckBox(QStringLiteral("Line Type is bound"), client);
    design.place(Check1, 120, 3360, 1815, 375);

    Command1 = new QPushButton(QStringLiteral("Ready!"), client);
    design.place(Command1, 3000, 3360, 2055, 495);
    // Enter in a text box must not press it: the dialog has no default button.
    Command1->setAutoDefault(false);
    Command1->installEventFilter(new EnterPressesFocusedButton(Command1));
    connect(Command1, &QPushButton::clicked, this, &Form2::Command1_Click);

    // A solid one-pixel rule along the top edge.
    Line1 = new QFrame(client);
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Plain);
    Line1->setLineWidth(1);
    Line1->setGeometry(0, 0, design.scale().pixels(5400), 1);
}

void Form2::nameControls()
{
    const std::initializer_list<std::pair<QWidget *, const char *>> names{{Frame1, "Frame1"},
                                                                          {Sine, "Sine"},
                                                                          {Cosine, "Cosine"},
                                                                          {Tangent, "Tangent"},
                                                                          {Frame2, "Frame2"},
                                                                          {Ysine, "Ysine"},
                                                                          {ycosine, "ycosine"},
                                                                          {ytangent, "ytangent"},
                                                                          {Frame4, "Frame4"},
                                                                          {Points, "Points"},
                                                                          {Lines, "Lines"},
                                                                          {Circles, "Circles"},
                                                                          {Label2, "Label2"},
                                                                          {DrawSize, "DrawSize"},
                                                                          {Label6, "Label6"},
                                                                          {PiBox, "PiBox"},
                                                                          {Label5, "Label5"},
                                                                          {RedSlider, "RedSlider"},
                                                                          {GreenSlider, "GreenSlider"},
                                                                          {BlueSlider, "BlueSlider"},
                                                                          {Frame3, "Frame3"},
                                                                          {Label1, "Label1"},
                                                                          {centerRadius, "centerRadius"},
                                                                          {Label3, "Label3"},
                                                                          {RadiusOfCircle, "RadiusOfCircle"},
                                                                          {Frame5, "Frame5"},
                                                                          {Label4, "Label4"},
                                                                          {Freq, "Freq"},
                                                                          {RadiusPro, "RadiusPro"},
                                                                          {RadCenter, "RadCenter"},
                                                                          {Check1, "Check1"},
                                                                          {Command1, "Command1"},
                                                                          {Line1, "Line1"}};
    for (const auto &[widget, name] : names)
        widget->setObjectName(QString::fromUtf8(name));
}

void Form2::describeControls()
{
    // What assistive technology announces: each box and slider by the caption
    // beside it (a label's buddy; the labels have no '&', so nothing visible
    // changes and no shortcut appears). One caption, "Red  Green  Blue",
    // stands over three sliders: each takes its word of it. Inside a frame
    // the frame's title describes a control, so the two captions that read
    // alike ("Radius from center" and "Radius from Center") and the two of
    // each of "Sine", "Cosine" and "Tangent" say which group they are in.
    Label2->setBuddy(DrawSize);
    Label6->setBuddy(PiBox);
    Label1->setBuddy(centerRadius);
    Label3->setBuddy(RadiusOfCircle);
    Label4->setBuddy(Freq);
    RadiusPro->setBuddy(RadCenter);
    const QStringList colours = Label5->text().split(u' ', Qt::SkipEmptyParts);
    const QList<QSlider *> colourSliders{RedSlider, GreenSlider, BlueSlider};
    for (qsizetype i = 0; i < colourSliders.size() && i < colours.size(); ++i)
        colourSliders[i]->setAccessibleName(colours[i]);
    for (QGroupBox *group : {Frame1, Frame2, Frame3, Frame4, Frame5}) {
        for (QWidget *control : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!qobject_cast<QLabel *>(control))
                control->setAccessibleDescription(group->title());
        }
    }
}

void Form2::arrangeTabOrder()
{
    // The order Tab visits: an option group is one stop, whose selected
    // button takes the focus; Tab from the last control returns to "Ready!".
    m_tabStops = {Command1, Frame1,    Frame2,    centerRadius, Frame4,     DrawSize, RadiusOfCircle,
                  Freq,     RadCenter, RedSlider, GreenSlider,  BlueSlider, Check1,   PiBox};
    // The toolkit's chain in the same order, every button of a group in
    // place, for whatever walks the chain itself (accessibility tools).
    const QList<QWidget *> order{Command1,     Sine,      Cosine,      Tangent,    Ysine,    ycosine,        ytangent,
                                 centerRadius, Points,    Lines,       Circles,    DrawSize, RadiusOfCircle, Freq,
                                 RadCenter,    RedSlider, GreenSlider, BlueSlider, Check1,   PiBox};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

QWidget *Form2::focusTarget(QWidget *stop)
{
    auto *group = qobject_cast<QGroupBox *>(stop);
    if (!group)
        return stop;
    const QList<QRadioButton *> buttons = group->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
    for (QRadioButton *button : buttons) {
        if (button->isChecked())
            return button;
    }
    return buttons.isEmpty() ? nullptr : buttons.first();
}

bool Form2::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab walk these stops rather than the toolkit's chain:
    // that chain holds every option button, and the toolkit moves a group's
    // stop to whichever button last had the focus, so a group entered at its
    // far end would keep the focus or hand it to the wrong button.
    QWidget *current = focusWidget();
    if (current && qobject_cast<QRadioButton *>(current))
        current = current->parentWidget();
    const qsizetype at = m_tabStops.indexOf(current);
    if (at < 0)
        return QMainWindow::focusNextPrevChild(next);
    const qsizetype count = m_tabStops.size();
    for (qsizetype step = 1; step < count; ++step) {
        QWidget *target = focusTarget(m_tabStops[(at + (next ? step : count - step)) % count]);
        if (target && target->isEnabled() && target->isVisibleTo(this)) {
            target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true; // the current control is the only one that can take the focus
}

void Form2::setVisible(bool visible)
{
    // The canvas takes the keyboard while the dialog still has it: once the
    // dialog is gone, some window managers give the focus to no window at
    // all, and Esc on the canvas would do nothing.
    if (!visible && isVisible() && isActiveWindow())
        m_canvas.takeKeyboard();
    QMainWindow::setVisible(visible);
}

void Form2::exit_Click()
{
    messagebox::confirmQuit();
}

void Form2::about_Click()
{
    showFrmAbout(this);
}

void Form2::Command1_Click()
{
    // Statements 1 to 19 write every setting into the canvas, each on its own
    // (applySettings); then the dialog hides (20) and a new run starts (21).
    applySettings(settings(), m_canvas.variablesForReady({}), [this](int pixels) { m_canvas.setPenWidth(pixels); });
    hide();
    m_canvas.Main();
}

PatternSettings Form2::settings() const
{
    // Each option is a statement of its own, so with several selected the
    // last one would win; with none, the variable keeps its value.
    const auto selected = [](const OptionGroup &group) {
        std::string key;
        for (const auto &[button, name] : group) {
            if (button->isChecked())
                key = name;
        }
        return key;
    };
    PatternSettings s;
    s.theDew = selected(xFunctions());
    s.theDewette = selected(yFunctions());
    s.Means = selected(drawingTypes());
    s.circleRadius = number(RadiusOfCircle->text());
    s.penWidth = DrawSize->value();
    s.radius = number(centerRadius->text());
    s.eyeStep = number(Freq->text());
    s.progression = number(RadCenter->text());
    s.redFun = RedSlider->value();
    s.blueFun = BlueSlider->value();
    s.greenFun = GreenSlider->value();
    // A greyed box counts as checked.
    s.circleStationary = Check1->checkState() != Qt::Unchecked;
    s.ice = number(PiBox->text());
    return s;
}

Form2::OptionGroup Form2::xFunctions() const
{
    return {{{Sine, "sin"}, {Cosine, "cos"}, {Tangent, "tan"}}};
}

Form2::OptionGroup Form2::yFunctions() const
{
    return {{{Ysine, "sin"}, {ycosine, "cos"}, {ytangent, "tan"}}};
}

Form2::OptionGroup Form2::drawingTypes() const
{
    return {{{Points, "point"}, {Lines, "line"}, {Circles, "circle"}}};
}

void Form2::setSettings(const PatternSettings &s)
{
    const auto select = [](const std::string &key, const OptionGroup &group) {
        for (const auto &[button, name] : group) {
            if (key == name)
                button->setChecked(true);
        }
    };
    // A box keeps its text when that already reads the value (a user's
    // "0.10" stays); otherwise it shows the value in the user's notation. A
    // missing value empties it.
    const auto write = [](QLineEdit *box, const std::optional<double> &value) {
        if (!value)
            box->clear();
        else if (number(box->text()) != value)
            box->setText(numberText(*value));
    };
    select(s.theDew, xFunctions());
    select(s.theDewette, yFunctions());
    select(s.Means, drawingTypes());
    write(RadiusOfCircle, s.circleRadius);
    DrawSize->setValue(s.penWidth);
    write(centerRadius, s.radius);
    write(Freq, s.eyeStep);
    write(RadCenter, s.progression);
    RedSlider->setValue(s.redFun);
    BlueSlider->setValue(s.blueFun);
    GreenSlider->setValue(s.greenFun);
    Check1->setChecked(s.circleStationary);
    write(PiBox, s.ice);
}

void showForm2(Form1 &canvas)
{
    desktop::showSingleWindow(theForm2(), [&canvas] { return new Form2(canvas); });
}

void showForm2Quietly(Form1 &canvas)
{
    if (!theForm2())
        theForm2() = new Form2(canvas);
    desktop::showQuietly(theForm2());
}

void bringForm2ToFrontIfOpen()
{
    if (Form2 *form = theForm2(); form && form->isVisible())
        desktop::bringToFront(form);
}

Form2 *existingForm2()
{
    return theForm2().data();
}
