#include "MenuMnemonics.h"

#include <QActionEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcutEvent>

namespace marvex
{

CMenuMnemonics::CMenuMnemonics(QMenuBar* bar) : QObject(bar), m_pBar(bar)
{
    setObjectName(QStringLiteral("MenuMnemonics"));
    bar->installEventFilter(this);
    for (QAction* action : bar->actions())
        Watch(action);
}

void CMenuMnemonics::Watch(QAction* action)
{
    // Installing twice keeps one filter.
    if (QMenu* menu = action->menu())
        menu->installEventFilter(this);
}

bool CMenuMnemonics::IsBarMenu(const QMenu* menu) const
{
    return m_pBar->actions().contains(menu->menuAction());
}

QList<QAction*> CMenuMnemonics::MenusFor(QChar letter) const
{
    const int key = letter.toUpper().unicode();
    QList<QAction*> menus;
    for (QAction* action : m_pBar->actions())
    {
        if (!action->menu() || !action->isVisible() || !action->isEnabled())
            continue;
        const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
        if (!mnemonic.isEmpty() && mnemonic[0].key() == key)
            menus << action;
    }
    return menus;
}

bool CMenuMnemonics::OpenNext(const QList<QAction*>& menus)
{
    if (menus.isEmpty())
        return false;
    const qsizetype current = menus.indexOf(m_pBar->activeAction());
    QAction* next = menus.at((current + 1) % menus.size());
    m_pBar->setActiveAction(next);
    // As a letter of its own would: the menu opens on its first item.
    QMenu* menu = next->menu();
    for (QAction* item : menu->actions())
        if (!item->isSeparator() && item->isVisible() && item->isEnabled())
        {
            menu->setActiveAction(item);
            break;
        }
    return true;
}

bool CMenuMnemonics::OnBarShortcut(const QShortcutEvent& shortcut)
{
    // The bar grabs Alt+letter for each of its menus. Qt hands out a key
    // grabbed twice in turn, by a count of its own that does not know which
    // menu is open: after a menu was closed, the next press may open the
    // second. Which one opens is decided here.
    const QKeySequence key = shortcut.key();
    if (!shortcut.isAmbiguous() || key.count() != 1 ||
        key[0].keyboardModifiers() != Qt::AltModifier)
        return false;
    return OpenNext(MenusFor(QChar(key[0].key())));
}

bool CMenuMnemonics::OnBarKey(QKeyEvent& key)
{
    // An open menu passes on the letters none of its items has; the bar
    // gets letters itself while highlighted by Alt alone.
    if (key.text().size() != 1)
        return false;
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    QAction* active = m_pBar->activeAction();
    const bool menuOpen = active && active->menu() && active->menu()->isVisible();
    const QList<QAction*> menus = MenusFor(key.text().at(0));
    bool opened = false;
    if (modifiers == Qt::AltModifier)
        // Qt's bar takes no letter while a menu is open.
        opened = OpenNext(menus);
    else if (modifiers == Qt::NoModifier && active && !menuOpen && menus.size() > 1)
        // Qt's bar finds no next menu when the highlighted one has another letter.
        opened = OpenNext(menus);
    if (opened)
        key.accept();
    return opened;
}

bool CMenuMnemonics::OnMenuKey(QMenu& menu, const QKeyEvent& key)
{
    // Qt closes an open menu as soon as Alt goes down, so Alt+letter would
    // start from no menu. As on the platform the program comes from, the
    // menu stays while Alt is held and goes when Alt comes up with no key
    // between.
    if (key.key() == Qt::Key_Alt)
    {
        if (key.type() == QEvent::KeyPress && !m_bReplaying && menu.isVisible() && IsBarMenu(&menu))
        {
            m_bAltHeld = true;
            m_bAltUsed = false;
            return true;
        }
        if (key.type() == QEvent::KeyRelease && m_bAltHeld)
        {
            m_bAltHeld = false;
            if (!m_bAltUsed)
            {
                m_bReplaying = true;
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
                QCoreApplication::sendEvent(&menu, &press);
                m_bReplaying = false;
            }
        }
        return false;
    }
    if (key.type() == QEvent::KeyPress && m_bAltHeld)
        m_bAltUsed = true;
    return false;
}

bool CMenuMnemonics::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pBar)
    {
        switch (event->type())
        {
        case QEvent::ActionAdded:
        case QEvent::ActionChanged:
            Watch(static_cast<QActionEvent*>(event)->action());
            return false;
        case QEvent::Shortcut: return OnBarShortcut(*static_cast<QShortcutEvent*>(event));
        case QEvent::KeyPress: return OnBarKey(*static_cast<QKeyEvent*>(event));
        default: return false;
        }
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        if (auto* menu = qobject_cast<QMenu*>(watched))
            return OnMenuKey(*menu, *static_cast<QKeyEvent*>(event));
    return false;
}

} // namespace marvex
