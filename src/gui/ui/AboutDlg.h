#pragma once

#include <QDialog>

class QPushButton;

namespace marvex
{

// The About box: the application icon, the program's name and version, one
// line on what it is for, where the settings file is (when given), and OK.
class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr, const QString& settingsFile = QString());

    QPushButton* OkButton() const { return m_pOk; }

private:
    QPushButton* m_pOk = nullptr;
};

} // namespace marvex
