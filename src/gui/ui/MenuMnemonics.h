#pragma once

#include <QObject>

class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QShortcutEvent;

namespace marvex
{

// Alt+letter on a menu bar where several menus share that letter ("&Вид"
// and "С&вязь"): the first press opens the first of them, each further
// press the next one, round and round, also while one of them is open.
// The menus are read from the bar at each press, so that a bar whose menus
// are swapped keeps working.
class CMenuMnemonics : public QObject
{
    Q_OBJECT

public:
    // Watches bar and its menus; goes with the bar.
    explicit CMenuMnemonics(QMenuBar* bar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Watch(QAction* action);
    bool IsBarMenu(const QMenu* menu) const;
    // The bar's menus that can be opened now and whose mnemonic is letter,
    // in bar order.
    QList<QAction*> MenusFor(QChar letter) const;
    // Opens the one after the active menu, or the first; false for none.
    bool OpenNext(const QList<QAction*>& menus);
    bool OnBarShortcut(const QShortcutEvent& shortcut);
    bool OnBarKey(QKeyEvent& key);
    bool OnMenuKey(QMenu& menu, const QKeyEvent& key);

    QMenuBar* m_pBar = nullptr;
    // Alt went down over an open menu and has not come up yet; whether a
    // letter came meanwhile.
    bool m_bAltHeld = false;
    bool m_bAltUsed = false;
    bool m_bReplaying = false;
};

} // namespace marvex
