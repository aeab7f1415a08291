#pragma once

#include <QApplication>
#include <QMessageBox>

// The message box that is open now, or nullptr.
inline QMessageBox *openMessageBox()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            return box;
    }
    return nullptr;
}
