#pragma once

#include "ui/twips.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;

// The About box: the program's title and version, a credit, a home-page line
// and a notice, with OK and "&System Info...". It is modeless and exists at
// most once; OK, Enter, Esc and the close box close (delete) it.
class frmAbout : public QDialog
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

    // Starts the system-information tool or says it is unavailable.
    void StartSysInfo();
    // Reads a registry value as text; see ui::GetKeyValue. Errors the
    // registry layer raises pass on to the caller.
    static bool GetKeyValue(std::uint32_t &KeyRoot, QString &KeyName, QString &SubKeyRef, QString &KeyVal);

    // The design's twips to this box's pixels.
    const ui::TwipScale &scale() const { return m_scale; }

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
    ui::TwipScale m_scale;
};

// Help > About: shows the one About box, modeless, creating it (with its
// design-time texts) when it does not exist, and brings it to the front with
// the focus.
void showFrmAbout();

// The About box if it exists (it is discarded when closed), else nullptr.
frmAbout *existingFrmAbout();
