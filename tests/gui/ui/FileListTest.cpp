#include "ui/FileList.h"
#include "../ShownText.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTextDocument>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace marvex;
using marvex::test::ShownToolTip;

namespace
{

InstrumentDirEntry Entry(const std::string& name, std::uint32_t size = 128)
{
    InstrumentDirEntry entry;
    entry.name = name;
    entry.size = size;
    return entry;
}

// "ПРИМЕР.TXT" and "ДОМ.DAT" in code page 866.
const std::string kExampleName = "\x8F\x90\x88\x8C\x85\x90.TXT";
const std::string kHouseName = "\x84\x8E\x8C.DAT";
const QString kPrefix = QStringLiteral("\\\\?\\tach:0\\");

QPoint RowCentre(QTreeWidget* list, int row)
{
    return list->visualItemRect(list->topLevelItem(row)).center();
}

// What the system sends for a double click: a click, then the second press.
void DoubleClick(QWidget* widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

// A right click as X11 delivers it: the press, then the menu request.
void RightClick(QWidget* widget, QPoint at)
{
    QTest::mousePress(widget, Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &request);
}

QList<int> SelectedRows(QTreeWidget* list)
{
    QList<int> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            rows << i;
    return rows;
}

// The right-click menu that is up, or null.
QMenu* OpenMenu()
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->objectName() == QStringLiteral("FileListMenu") ? menu : nullptr;
}

// Item texts without their mnemonic marks, and which of them can be chosen.
QStringList MenuItems(QMenu* menu)
{
    QStringList items;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            items << QString(action->text()).remove(u'&') +
                         (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
    return items;
}

} // namespace

class CFileListTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_main = std::make_unique<QMainWindow>();
        m_main->setCentralWidget(new QWidget);
        m_pane = new CFileList(CTextLocale(), u'.', m_main.get());
        m_main->addDockWidget(Qt::LeftDockWidgetArea, m_pane);
        m_main->resize(700, 500);
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    }
    void cleanup() { m_main.reset(); }

    // What the frame relies on: the name its saved layout uses, where the
    // pane may go, and a list that starts disabled and empty.
    void startsAsTheFrameExpects()
    {
        QCOMPARE(m_pane->objectName(), QStringLiteral("FileList"));
        QCOMPARE(m_pane->windowTitle(), QStringLiteral("Список файлов"));
        QCOMPARE(m_pane->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
        QTreeWidget* list = m_pane->ListControl();
        QVERIFY(!list->isEnabled());
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(list->headerItem()->text(0), QStringLiteral("Имя"));
        QCOMPARE(list->headerItem()->text(1), QStringLiteral("Размер"));
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    }

    // 200, 100 and 80 pixels, or more where the font is wider than the
    // classic one: the longest name and size texts are never cut, and a
    // long list scrolls only up and down.
    void widthsFitTheTexts()
    {
        QTreeWidget* list = m_pane->ListControl();
        QVERIFY(m_pane->width() >= 200);
        QVERIFY(list->columnWidth(0) >= 100);
        QVERIFY(list->columnWidth(1) >= 80);
        const QFontMetrics metrics(list->font());
        const int margins =
            2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        for (const QString& size : {QStringLiteral("999,9 Кбайт"), QStringLiteral("1024,0 Кбайт"),
                                    QStringLiteral("4096,0 Мбайт")})
            QVERIFY2(metrics.horizontalAdvance(size) + margins <= list->columnWidth(1),
                     qPrintable(size));
        QVERIFY(metrics.horizontalAdvance(QStringLiteral("ПРИМЕРЫ1.TXT")) + margins <=
                list->columnWidth(0));

        for (int i = 0; i < 80; ++i)
            m_pane->AddFileItem(Entry("JOB" + std::to_string(100 + i) + ".TXT", 1048575));
        m_pane->EnableList(true);
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        QVERIFY(!list->horizontalScrollBar()->isVisible());
    }

    void sizeTexts_data()
    {
        QTest::addColumn<quint32>("size");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("text");
        // The thresholds themselves are the size text's own table (core
        // tests); here the pane shows that text with its separator.
        QTest::newRow("bytes") << 1023u << QChar(',') << QStringLiteral("1023 байт");
        QTest::newRow("Kbytes .") << 1536u << QChar('.') << QStringLiteral("1.5 Кбайт");
        QTest::newRow("Mbytes ,") << 4294967295u << QChar(',') << QStringLiteral("4096,0 Мбайт");
    }
    void sizeTexts()
    {
        QFETCH(quint32, size);
        QFETCH(QChar, separator);
        QFETCH(QString, text);
        CFileList pane(CTextLocale(), char16_t(separator.unicode()));
        pane.AddFileItem(Entry("A.TXT", size));
        const QTreeWidgetItem* row = pane.ListControl()->topLevelItem(0);
        QCOMPARE(row->text(0), QStringLiteral("A.TXT"));
        QCOMPARE(row->text(1), text);
        QCOMPARE(row->textAlignment(1) & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
    }

    // Names are shown decoded and given back as the instrument's bytes, in
    // list order whatever the order of selecting.
    void selectedNamesRoundTrip()
    {
        m_pane->AddFileItem(Entry(kExampleName));
        m_pane->AddFileItem(Entry("A.TXT"));
        m_pane->AddFileItem(Entry(kHouseName));
        m_pane->EnableList(true);
        QTreeWidget* list = m_pane->ListControl();
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("ПРИМЕР.TXT"));
        QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("ДОМ.DAT"));
        QCOMPARE(m_pane->GetSelectedCount(), 0);
        QVERIFY(m_pane->GetSelectedNames().empty());

        QSignalSpy changed(m_pane, &CFileList::selectionChanged);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 2));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          RowCentre(list, 0));
        QVERIFY(changed.count() >= 2);
        QCOMPARE(m_pane->GetSelectedCount(), 2);
        QCOMPARE(m_pane->GetSelectedNames(), (std::vector<std::string>{kExampleName, kHouseName}));

        m_pane->DeleteAllItems();
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(m_pane->GetSelectedCount(), 0);
    }

    // No fixed buffer: every selected name comes back.
    void largeSelectionKeepsEveryName()
    {
        std::vector<std::string> expected;
        for (int i = 0; i < 60; ++i)
        {
            expected.push_back("\x94\x80\x89\x8B" + std::to_string(10000 + i).substr(1) + ".TXT");
            m_pane->AddFileItem(Entry(expected.back()));
        }
        m_pane->EnableList(true);
        m_pane->ListControl()->selectAll();
        QCOMPARE(m_pane->GetSelectedCount(), 60);
        QCOMPARE(m_pane->GetSelectedNames(), expected);
    }

    void headingClickDoesNotSort()
    {
        for (const char* name : {"B.TXT", "C.TXT", "A.TXT"})
            m_pane->AddFileItem(Entry(name));
        m_pane->EnableList(true);
        QTreeWidget* list = m_pane->ListControl();
        QHeaderView* header = list->header();
        for (int column : {0, 1, 0})
        {
            const QPoint heading(header->sectionViewportPosition(column) + 10,
                                 header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, heading);
        }
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("B.TXT"));
        QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("C.TXT"));
        QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("A.TXT"));
    }

    // While the link is down the list takes no double click; once enabled
    // a double click opens the row under the mouse.
    void doubleClickOpensOnlyWhenEnabled()
    {
        m_pane->AddFileItem(Entry("A.TXT"));
        m_pane->AddFileItem(Entry(kHouseName));
        QTreeWidget* list = m_pane->ListControl();
        list->topLevelItem(1)->setSelected(true);
        QSignalSpy opened(m_pane, &CFileList::openRequested);

        DoubleClick(list->viewport(), RowCentre(list, 1));
        m_pane->OpenSelectedFiles();
        QCOMPARE(opened.count(), 0);

        m_pane->EnableList(true);
        DoubleClick(list->viewport(), RowCentre(list, 1));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toStringList(),
                 QStringList{kPrefix + QStringLiteral("ДОМ.DAT")});
    }

    void enterOpensEverySelectedRow_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void enterOpensEverySelectedRow()
    {
        QFETCH(int, key);
        m_pane->AddFileItem(Entry(kExampleName));
        m_pane->AddFileItem(Entry("A.TXT"));
        m_pane->AddFileItem(Entry("B.TXT"));
        m_pane->EnableList(true);
        QTreeWidget* list = m_pane->ListControl();
        list->topLevelItem(2)->setSelected(true);
        list->topLevelItem(0)->setSelected(true);
        QSignalSpy opened(m_pane, &CFileList::openRequested);

        QTest::keyClick(list, Qt::Key(key));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toStringList(),
                 (QStringList{kPrefix + QStringLiteral("ПРИМЕР.TXT"),
                              kPrefix + QStringLiteral("B.TXT")}));

        // Nothing selected, nothing asked for.
        list->clearSelection();
        QTest::keyClick(list, Qt::Key(key));
        QCOMPARE(opened.count(), 1);
    }

    // A right click acts on the row under the pointer: it becomes the
    // selection unless it is already part of it; empty space clears it. The
    // menu then offers what applies to that selection.
    void rightClickSelectsAndOffersCommands_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<int>("clickedRow"); // -1: below the last row
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("row, nothing selected") << QList<int>{} << 1 << QList<int>{1};
        QTest::newRow("row outside the selection") << QList<int>{0, 2} << 1 << QList<int>{1};
        QTest::newRow("row inside a multi-selection") << QList<int>{0, 2} << 2 << QList<int>{0, 2};
        QTest::newRow("empty space") << QList<int>{0} << -1 << QList<int>{};
    }
    void rightClickSelectsAndOffersCommands()
    {
        QFETCH(QList<int>, before);
        QFETCH(int, clickedRow);
        QFETCH(QList<int>, after);
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
            m_pane->AddFileItem(Entry(name));
        m_pane->EnableList(true);
        QTreeWidget* list = m_pane->ListControl();
        for (int row : before)
            list->topLevelItem(row)->setSelected(true);

        const QPoint at =
            clickedRow >= 0 ? RowCentre(list, clickedRow)
                            : QPoint(10, list->visualItemRect(list->topLevelItem(2)).bottom() + 20);
        RightClick(list->viewport(), at);
        QTRY_VERIFY(OpenMenu());
        QMenu* menu = OpenMenu();
        QCOMPARE(SelectedRows(list), after);
        const QString off = after.isEmpty() ? QStringLiteral(" (off)") : QString();
        QCOMPARE(MenuItems(menu),
                 (QStringList{QStringLiteral("Открыть") + off, QStringLiteral("Выгрузить...") + off,
                              QStringLiteral("Удалить") + off, QStringLiteral("Обновить")}));
        menu->close();
        QTRY_VERIFY(!OpenMenu());
    }

    // Each item asks the frame for its command, for the selected rows.
    void menuItemsAskForTheirCommands()
    {
        m_pane->AddFileItem(Entry("A.TXT"));
        m_pane->AddFileItem(Entry(kHouseName));
        m_pane->EnableList(true);
        m_pane->ListControl()->topLevelItem(1)->setSelected(true);
        QSignalSpy opened(m_pane, &CFileList::openRequested);
        QSignalSpy download(m_pane, &CFileList::downloadRequested);
        QSignalSpy removal(m_pane, &CFileList::deleteRequested);
        QSignalSpy refresh(m_pane, &CFileList::refreshRequested);
        const QList<QSignalSpy*> spies{&opened, &download, &removal, &refresh};

        for (int item = 0; item < 4; ++item)
        {
            std::unique_ptr<QMenu> menu(m_pane->CreateContextMenu(nullptr));
            QList<QAction*> actions;
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    actions << action;
            QCOMPARE(actions.size(), 4);
            actions[item]->trigger();
            for (int i = 0; i < spies.size(); ++i)
                QCOMPARE(spies[i]->count(), i <= item ? 1 : 0);
        }
        QCOMPARE(opened.at(0).at(0).toStringList(),
                 QStringList{kPrefix + QStringLiteral("ДОМ.DAT")});
        // Open is what a double click does, so it is the default.
        std::unique_ptr<QMenu> menu(m_pane->CreateContextMenu(nullptr));
        QCOMPARE(QString(menu->defaultAction()->text()).remove(u'&'), QStringLiteral("Открыть"));
    }

    // While the link is down nothing applies, and a click gets no menu.
    void noCommandsWhileTheListIsDisabled()
    {
        m_pane->AddFileItem(Entry("A.TXT"));
        QTreeWidget* list = m_pane->ListControl();
        list->topLevelItem(0)->setSelected(true);
        std::unique_ptr<QMenu> menu(m_pane->CreateContextMenu(nullptr));
        QCOMPARE(MenuItems(menu.get()), (QStringList{"Открыть (off)", "Выгрузить... (off)",
                                                     "Удалить (off)", "Обновить (off)"}));
        RightClick(list->viewport(), RowCentre(list, 0));
        QTest::qWait(50);
        QVERIFY(!OpenMenu());
    }

    // The menu key opens the menu for the selection as it is.
    void menuKeyKeepsTheSelection()
    {
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
            m_pane->AddFileItem(Entry(name));
        m_pane->EnableList(true);
        QTreeWidget* list = m_pane->ListControl();
        list->topLevelItem(0)->setSelected(true);
        list->topLevelItem(2)->setSelected(true);
        list->setCurrentItem(list->topLevelItem(1), 0, QItemSelectionModel::NoUpdate);
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5),
                              list->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(list, &key);
        QTRY_VERIFY(OpenMenu());
        QCOMPARE(SelectedRows(list), (QList<int>{0, 2}));
        QVERIFY(OpenMenu()->actions().front()->isEnabled());
        OpenMenu()->close();
    }

    // Names from the instrument are shown as they are, also where markup
    // would be read: "<B>X.TXT" is a name, not bold text.
    void markupInNamesIsShownAsText()
    {
        const std::string names[] = {"<B>X.TXT", "<I>.TXT", "<H1>A&B.DAT"};
        for (const std::string& name : names)
            m_pane->AddFileItem(Entry(name, 1536));
        QTreeWidget* list = m_pane->ListControl();
        for (int i = 0; i < 3; ++i)
        {
            const QString name = QString::fromStdString(names[i]);
            const QTreeWidgetItem* row = list->topLevelItem(i);
            QCOMPARE(row->text(0), name);
            for (int column : {0, 1})
                QCOMPARE(ShownToolTip(row->toolTip(column)), name + QStringLiteral("\n1536 байт"));
        }
        m_pane->EnableList(true);
        list->topLevelItem(0)->setSelected(true);
        QSignalSpy opened(m_pane, &CFileList::openRequested);
        m_pane->OpenSelectedFiles();
        QCOMPARE(opened.at(0).at(0).toStringList(),
                 QStringList{kPrefix + QStringLiteral("<B>X.TXT")});
    }

private:
    std::unique_ptr<QMainWindow> m_main;
    CFileList* m_pane = nullptr;
};

QTEST_MAIN(CFileListTest)
#include "FileListTest.moc"
