#include "ui/MenuMnemonics.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace marvex;

namespace
{

// Where the keyboard goes now: an open menu, else the focus, else the window.
QWidget* KeyTarget(QWidget* window)
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return window;
}

// A letter as a Russian keyboard sends it.
void Press(QWidget* window, char16_t lower, Qt::KeyboardModifiers modifiers = Qt::AltModifier)
{
    const QChar letter(lower);
    QTest::sendKeyEvent(QTest::Click, KeyTarget(window), Qt::Key(letter.toUpper().unicode()),
                        QString(letter), modifiers);
}

// The title of the open menu, "" for none.
QString OpenTitle()
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu ? menu->title() : QString();
}

} // namespace

class CMenuMnemonicsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QMainWindow> m_window;
    QMenu* m_pView = nullptr;
    QMenu* m_pLink = nullptr;
    QAction* m_pTopDown = nullptr;

    void CloseMenus()
    {
        while (QApplication::activePopupWidget())
            QApplication::activePopupWidget()->close();
        m_window->menuBar()->setActiveAction(nullptr);
    }

private slots:
    void init()
    {
        m_window = std::make_unique<QMainWindow>();
        m_window->setCentralWidget(new QWidget);
        QMenuBar* bar = m_window->menuBar();
        bar->addMenu(QStringLiteral("&Файл"))->addAction(QStringLiteral("&Открыть"));
        m_pView = bar->addMenu(QStringLiteral("&Вид"));
        m_pView->addAction(QStringLiteral("&Панели инструментов"));
        m_pView->addAction(QStringLiteral("&Строка состояния"));
        m_pLink = bar->addMenu(QStringLiteral("С&вязь"));
        m_pLink->addAction(QStringLiteral("&Настройка..."));
        m_pLink->addAction(QStringLiteral("&Установить"));
        QMenu* window = bar->addMenu(QStringLiteral("&Окно"));
        window->addAction(QStringLiteral("&Каскадом"));
        m_pTopDown = window->addAction(QStringLiteral("С&верху вниз"));
        new CMenuMnemonics(bar);
        m_window->resize(500, 300);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    void cleanup()
    {
        CloseMenus();
        m_window.reset();
    }

    // Each press opens the next menu with the letter, round; after the menus
    // close, the first press opens the first one again, however many
    // presses came before.
    void altLetterGoesRoundTheMenusWithIt()
    {
        const QStringList order{QStringLiteral("&Вид"), QStringLiteral("С&вязь")};
        for (int presses = 1; presses <= 4; ++presses)
        {
            for (int press = 0; press < presses; ++press)
            {
                Press(m_window.get(), u'в');
                QTRY_COMPARE(OpenTitle(), order[press % 2]);
                // As a letter of its own opens a menu: on its first item.
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QCOMPARE(menu->activeAction(), menu->actions().front());
            }
            CloseMenus();
            QTRY_COMPARE(OpenTitle(), QString());
        }
    }

    // From a menu with a letter of its own, the shared letter goes to the
    // first menu that has it; a letter that belongs to one menu is the bar's.
    void otherMenusAndTheirOwnLetters()
    {
        Press(m_window.get(), u'ф');
        QTRY_COMPARE(OpenTitle(), QStringLiteral("&Файл"));
        Press(m_window.get(), u'в');
        QTRY_COMPARE(OpenTitle(), QStringLiteral("&Вид"));
        Press(m_window.get(), u'о');
        QTRY_COMPARE(OpenTitle(), QStringLiteral("&Окно"));
        // An open menu's own item with the letter comes first.
        QSignalSpy topDown(m_pTopDown, &QAction::triggered);
        Press(m_window.get(), u'в');
        QTRY_COMPARE(topDown.count(), 1);
        QCOMPARE(OpenTitle(), QString());
    }

    // Alt alone still closes an open menu, when it comes up.
    void altAloneClosesTheMenu()
    {
        Press(m_window.get(), u'в');
        QTRY_COMPARE(OpenTitle(), QStringLiteral("&Вид"));
        QTest::keyPress(KeyTarget(m_window.get()), Qt::Key_Alt);
        QCOMPARE(OpenTitle(), QStringLiteral("&Вид"));
        QTest::keyRelease(KeyTarget(m_window.get()), Qt::Key_Alt, Qt::AltModifier);
        QTRY_COMPARE(OpenTitle(), QString());
        // And the next Alt+В starts from the first menu again.
        Press(m_window.get(), u'в');
        QTRY_COMPARE(OpenTitle(), QStringLiteral("&Вид"));
    }

    // With the bar highlighted by Alt alone, the plain letter picks the menus
    // in turn, starting from the first.
    void plainLetterOnTheHighlightedBar()
    {
        QMenuBar* bar = m_window->menuBar();
        QTest::keyClick(m_window.get(), Qt::Key_Alt, Qt::AltModifier);
        QTRY_VERIFY(bar->activeAction());
        QCOMPARE(OpenTitle(), QString());
        Press(m_window.get(), u'в', Qt::NoModifier);
        QTRY_COMPARE(OpenTitle(), QStringLiteral("&Вид"));
        Press(m_window.get(), u'в');
        QTRY_COMPARE(OpenTitle(), QStringLiteral("С&вязь"));
    }

    // The menus are those of the bar now: swapped, hidden or disabled ones
    // count as they are at the press.
    void followsTheMenusTheBarHasNow()
    {
        QMenuBar* bar = m_window->menuBar();
        const QList<QAction*> menus = bar->actions();
        bar->clear();
        for (QAction* menu : {menus[0], menus[2], menus[1], menus[3]})
            bar->addAction(menu);
        Press(m_window.get(), u'в');
        QTRY_COMPARE(OpenTitle(), QStringLiteral("С&вязь"));
        Press(m_window.get(), u'в');
        QTRY_COMPARE(OpenTitle(), QStringLiteral("&Вид"));
        CloseMenus();

        // One menu left with the letter: it opens at every press.
        m_pLink->menuAction()->setVisible(false);
        for (int press = 0; press < 2; ++press)
        {
            Press(m_window.get(), u'в');
            QTRY_COMPARE(OpenTitle(), QStringLiteral("&Вид"));
            CloseMenus();
        }
        m_pLink->menuAction()->setVisible(true);
        m_pView->menuAction()->setEnabled(false);
        Press(m_window.get(), u'в');
        QTRY_COMPARE(OpenTitle(), QStringLiteral("С&вязь"));
    }
};

QTEST_MAIN(CMenuMnemonicsTest)
#include "MenuMnemonicsTest.moc"
