#pragma once

#include <QDialog>
#include <QStringList>

#include <vector>

class QListWidget;
class QPushButton;

namespace marvex
{

// The one question before the program ends with several changed tables:
// the tables, each with a check box (all checked), and Сохранить выбранные
// (accepted), Не сохранять (done with kDiscard) or Отмена (rejected).
class CSaveTablesDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kDiscard = 2;

    CSaveTablesDlg(const QStringList& titles, QWidget* parent = nullptr);

    // Which tables are checked, in the order given.
    std::vector<bool> Chosen() const;
    QListWidget* List() const { return m_pList; }
    QPushButton* SaveButton() const { return m_pSave; }
    QPushButton* DiscardButton() const { return m_pDiscard; }

private:
    void UpdateSave();

    QListWidget* m_pList = nullptr;
    QPushButton* m_pSave = nullptr;
    QPushButton* m_pDiscard = nullptr;
};

} // namespace marvex
