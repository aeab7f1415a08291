#pragma once

#include "about/registryreader.h"
#include "twips/twips.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: the program's title and version, a credit, a home-page line
// and a notice, with OK and "&System Info...". It is modeless and exists at
// most once; OK, Enter, Esc and the close box close (delete) it. Its
// registry value reader, GetKeyValue, is plain C++ (RegistryReader).
class frmAbout : public QDialog, public RegistryReader
{
    Q_OBJECT

public:
    explicit frmAbout(QWidget *parent = nullptr);
    ~frmAbout() override;

    // Fills in the caption, the version and the title from the program's
    // identity; runs when the box is created.
    void Form_Load();
    void cmdOK_Click();
    void cmdSysInfo_Click();

    // Finds the system-information tool through the registry and starts it,
    // or says in a message box that it is unavailable:
    //   1. "SOFTWARE\Microsoft\Shared Tools\MSINFO" value "PATH": start it.
    //   2. Else "SOFTWARE\Microsoft\Shared Tools Location" value "MSINFO", a
    //      folder: start "MSINFO32.EXE" in it if that file exists.
    //   3. Else, and on any failure of 1 or 2, the message box.
    // A failed start in 1 does not try 2.
    static void StartSysInfo();

    // The design's twips to this box's pixels.
    const twips::TwipScale &scale() const { return m_scale; }

    QLabel *picIcon = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblDescription = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lblDisclaimer = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdSysInfo = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The constructor's steps: the controls are made, connected, placed
    // (and the box on the screen), and the picture shown in its box.
    void createControls();
    void placeControls();
    void showPicture();

    twips::TwipScale m_scale;
};

// Help > About: shows the one About box, modeless, creating it (with its
// design-time texts) when it does not exist, and brings it to the front with
// the focus. A new box belongs to owner (the Pattern Maker it was opened
// from), which window managers keep it above; it stays open if owner closes.
void showFrmAbout(QWidget *owner);

// The About box if it exists (it is discarded when closed), else nullptr.
frmAbout *existingFrmAbout();
