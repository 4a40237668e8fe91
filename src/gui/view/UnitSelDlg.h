#pragma once

#include <QDialog>

#include <cstdint>

class QRadioButton;

namespace marvex
{

// Asks once per table whether typed lengths are metres or millimetres.
class CUnitSelDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CUnitSelDlg(QWidget* parent = nullptr);

    // 1 metres, 0 millimetres; read after the dialog was accepted.
    std::uint8_t m_nUnit = 0;

    QRadioButton* MetresButton() const { return m_pMetres; }
    QRadioButton* MillimetresButton() const { return m_pMillimetres; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRadioButton* m_pMetres = nullptr;
    QRadioButton* m_pMillimetres = nullptr;
};

} // namespace marvex
