#include "about/frmabout.h"

#include "about/process.h"
#include "desktop/desktop.h"
#include "desktop/singlewindow.h"
#include "messagebox/messagebox.h"
#include "quorlith/identity.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {

// Client area and its place on the screen, in twips.
constexpr double clientWidth = 5730;
constexpr double clientHeight = 3585;
constexpr double screenLeft = 2340;
constexpr double screenTop = 1935;

// The etched rule under the home-page line: a grey line with a white one
// below it, painted in this order. Coordinates in twips, widths in pixels.
struct RuleLine
{
    double x1;
    double x2;
    double y;
    QRgb colour;
    int widthPixels;
};
constexpr RuleLine etchedRule[] = {
    {90, 5654, 2445, 0x808080, 1},  // Line1(1)
    {105, 5654, 2460, 0xFFFFFF, 2}, // Line1(0)
};

QPointer<frmAbout> &openBox()
{
    static QPointer<frmAbout> box;
    return box;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, bool black)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    if (black) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
    }
    return label;
}

} // namespace

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent)
    , m_scale(twips::twipsPerPixel(QGuiApplication::primaryScreen()), twips::designZoom())
{
    // Fixed dialog frame: a title bar with the close box, no minimise or
    // maximise button, no resizing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    desktop::keepFixedDialogFrame(this);
    desktop::keepOutOfTaskbar(this);
    setAttribute(Qt::WA_DeleteOnClose);
    const QPixmap icon(QStringLiteral(":/icon.png"));
    if (!icon.isNull())
        setWindowIcon(QIcon(icon));

    createControls();
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);
    placeControls();
    showPicture();

    // Tab order: OK, then System Info. The picture, the labels and the lines
    // take no focus; OK has it when the box opens.
    picIcon->setFocusPolicy(Qt::NoFocus);
    QWidget::setTabOrder(cmdOK, cmdSysInfo);
    cmdOK->setFocus();

    Form_Load();
}

void frmAbout::createControls()
{
    const QString title = QString::fromUtf8(quorlith::identity::title);
    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picIcon->setLineWidth(2);
    picIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The program's picture, named for assistive technology by the title
    // it stands beside.
    picIcon->setAccessibleName(title);
    lblTitle = makeLabel(this, "lblTitle", title, true);
    lblVersion = makeLabel(this, "lblVersion", QStringLiteral("Version 1.0"), false);
    lblDescription
        = makeLabel(this, "lblDescription", QStringLiteral("by the Quorlith team    quorlith@example.org"), true);
    Label1 = makeLabel(this, "Label1", QStringLiteral("Home page:  https://quorlith.example.org/"), false);
    lblDisclaimer = makeLabel(this, "lblDisclaimer",
                              QStringLiteral("This program is free to copy and share. It comes with no "
                                             "warranty of any kind."),
                              true);
    lblDisclaimer->setWordWrap(true);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // OK is the default button; Esc presses it too (keyPressEvent).
    cmdOK->setDefault(true);
}

void frmAbout::placeControls()
{
    // The controls, and the box on the screen. The client area's top-left
    // corner is a place on the screen, so it is not zoomed.
    picIcon->setGeometry(m_scale.rect(240, 240, 540, 540));
    lblTitle->setGeometry(m_scale.rect(1050, 240, 3885, 480));
    lblVersion->setGeometry(m_scale.rect(1050, 780, 3885, 225));
    lblDescription->setGeometry(m_scale.rect(1050, 1125, 3885, 330));
    Label1->setGeometry(m_scale.rect(1080, 2160, 3855, 255));
    lblDisclaimer->setGeometry(m_scale.rect(255, 2625, 3870, 825));
    cmdOK->setGeometry(m_scale.rect(4245, 2625, 1260, 345));
    cmdSysInfo->setGeometry(m_scale.rect(4260, 3075, 1245, 345));

    const QScreen *screen = QGuiApplication::primaryScreen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    const twips::TwipScale unzoomed(m_scale.twipsPerPixel());
    const QSize client = m_scale.size(clientWidth, clientHeight);
    setFixedSize(client);
    setGeometry(QRect(origin + QPoint(unzoomed.pixels(screenLeft), unzoomed.pixels(screenTop)), client));
}

void frmAbout::showPicture()
{
    // The picture box takes the size of its 32 x 32 picture and its border.
    const QPixmap picture(QStringLiteral(":/about.png"));
    if (!picture.isNull()) {
        picIcon->setPixmap(picture);
        const int border = 2 * picIcon->frameWidth();
        picIcon->resize(picture.deviceIndependentSize().toSize() + QSize(border, border));
    }
}

frmAbout::~frmAbout() = default;

void frmAbout::Form_Load()
{
    const QString title = QString::fromUtf8(quorlith::identity::title);
    setWindowTitle(QStringLiteral("About ") + title);
    lblVersion->setText(QStringLiteral("Version %1.%2.%3")
                            .arg(quorlith::identity::major)
                            .arg(quorlith::identity::minor)
                            .arg(quorlith::identity::revision));
    lblTitle->setText(title);
}

void frmAbout::cmdOK_Click()
{
    close();
}

void frmAbout::cmdSysInfo_Click()
{
    StartSysInfo();
}

void frmAbout::StartSysInfo()
{
    // The registry's text is in the system's 8-bit encoding.
    const auto local
        = [](const std::string &text) { return QString::fromLocal8Bit(text.data(), qsizetype(text.size())); };
    // Steps 1 and 2: whether the tool started.
    const auto start = [&local] {
        std::uint32_t root = registry::Registry::localMachine;
        std::string path;
        std::string key = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
        std::string value = "PATH";
        if (GetKeyValue(root, key, value, path))
            return about::startProgram(local(path));
        key = "SOFTWARE\\Microsoft\\Shared Tools Location";
        value = "MSINFO";
        const std::string msinfoFile = "\\MSINFO32.EXE";
        if (GetKeyValue(root, key, value, path) && about::plainFileExists(local(path + msinfoFile))) {
            path += msinfoFile;
            return about::startProgram(local(path));
        }
        return false;
    };
    // One handler for every failure: a lookup's error counts as a start
    // that failed, and nothing after it is tried.
    bool started = false;
    try {
        started = start();
    } catch (...) {
        started = false;
    }
    if (!started)
        messagebox::messageBox({QStringLiteral("System Information Is Unavailable At This Time"),
                                QString::fromUtf8(quorlith::identity::title), messagebox::Buttons::Ok});
}

void frmAbout::keyPressEvent(QKeyEvent *event)
{
    // OK is the cancel button as well: Esc presses it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cmdOK->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmAbout::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // Each line covers its width in pixel rows from its y downwards, so the
    // white line lies under the grey one instead of over it.
    QPainter painter(this);
    for (const RuleLine &line : etchedRule) {
        const int x1 = m_scale.pixels(line.x1);
        const int x2 = m_scale.pixels(line.x2);
        painter.fillRect(QRect(x1, m_scale.pixels(line.y), x2 - x1, line.widthPixels), QColor::fromRgb(line.colour));
    }
}

void showFrmAbout(QWidget *owner)
{
    desktop::showSingleWindow(openBox(), [owner] {
        auto *box = new frmAbout;
        desktop::belongTo(box, owner);
        return box;
    });
}

frmAbout *existingFrmAbout()
{
    return openBox();
}
