#include <set>
#include <stdexcept>
#include <utility>

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/widgets/Application.h"
#include "platform/widgets/HourGlass.h"
#include "platform/widgets/MessageDlg.h"
#include "platform/widgets/NavigationBar.h"
#include "platform/widgets/PageEnterWatcher.h"
#include "platform/widgets/StringGrid.h"
#include "platform/widgets/TabControl.h"
#include "platform/widgets/WheelGuard.h"

namespace {

int cursorShape()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? static_cast<int>(cursor->shape()) : -1;
}

// An object whose event handler fails, as a window's handler may.
class TFailingObject : public QObject {
public:
    bool standard = true;

    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (standard)
            throw std::runtime_error("handler failed");
        throw 42;
    }
};

}  // namespace

class WidgetsTest : public QObject {
    Q_OBJECT

    QList<std::pair<TMsgDlgType, QString>> boxes;

private slots:
    void init()
    {
        boxes.clear();
        SetMessageBoxHandler([this](QWidget*, TMsgDlgType type, const QString& text) {
            boxes.append({type, text});
        });
    }

    void cleanup() { SetMessageBoxHandler(nullptr); }

    void theHourglassEndsWithTheDefaultCursorAlsoAfterANestedOne()
    {
        QCOMPARE(cursorShape(), -1);
        {
            const THourGlass outer;
            QCOMPARE(cursorShape(), static_cast<int>(Qt::WaitCursor));
            {
                const THourGlass inner;
                QCOMPARE(cursorShape(), static_cast<int>(Qt::WaitCursor));
            }
            QCOMPARE(cursorShape(), -1);
        }
        QCOMPARE(cursorShape(), -1);
        QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
        try {
            const THourGlass failing;
            QCOMPARE(cursorShape(), static_cast<int>(Qt::WaitCursor));
            throw std::runtime_error("passes");
        } catch (const std::runtime_error&) {
        }
        QCOMPARE(cursorShape(), -1);
    }

    void anExceptionEscapingAnEventHandlerIsShownAndTheProgramGoesOn()
    {
        TFailingObject failing;
        QEvent event(QEvent::User);
        QVERIFY(!QCoreApplication::sendEvent(&failing, &event));
        failing.standard = false;
        QVERIFY(!QCoreApplication::sendEvent(&failing, &event));
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].first, TMsgDlgType::mtError);
        QCOMPARE(boxes[0].second, QStringLiteral("handler failed"));
        QCOMPARE(boxes[1].second, QString());
    }

    void aGuardedSlotShowsItsExceptionAndReturns()
    {
        QPushButton button;
        int runs = 0;
        QObject::connect(&button, &QPushButton::clicked, &button, TApplication::Guarded([&runs] {
            ++runs;
            throw std::runtime_error("slot failed");
        }));
        button.click();
        button.click();
        QCOMPARE(runs, 2);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[1].second, QStringLiteral("slot failed"));
    }

    void theTabControlAsksBeforeTheChangeWithTheOldTabSelected()
    {
        TTabControl tabs;
        tabs.setTabs({QStringLiteral("&A"), QStringLiteral("&B"), QStringLiteral("&C")});
        QList<int> seen;
        bool allow = true;
        connect(&tabs, &TTabControl::changing, this, [&](bool& allowChange) {
            seen.append(tabs.tabIndex());
            allowChange = allow;
        });
        QSignalSpy changed(&tabs, &TTabControl::change);
        tabs.tabBar()->setCurrentIndex(2);
        QCOMPARE(seen, QList<int>{0});
        QCOMPARE(tabs.tabIndex(), 2);
        QCOMPARE(changed.count(), 1);

        allow = false;
        tabs.tabBar()->setCurrentIndex(1);
        QCOMPARE(tabs.tabIndex(), 2);
        QCOMPARE(changed.count(), 1);

        tabs.setTabIndex(0);
        QCOMPARE(seen.size(), 2);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(tabs.tabs(),
                 (QStringList{QStringLiteral("&A"), QStringLiteral("&B"), QStringLiteral("&C")}));
    }

    void tabsGivenWhileHiddenGetTheirRow()
    {
        QStackedWidget pages;
        auto* shown = new QWidget;
        auto* hidden = new QWidget;
        pages.addWidget(shown);
        pages.addWidget(hidden);
        auto* tabs = new TTabControl(hidden);
        (new QVBoxLayout(hidden))->addWidget(tabs);
        tabs->setClient(new TStringGrid(tabs));
        pages.resize(400, 300);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        tabs->setTabs({QStringLiteral("Branches"), QStringLiteral("Tellers")});
        pages.setCurrentIndex(1);
        QCoreApplication::processEvents();
        QVERIFY(tabs->tabBar()->height() >= tabs->tabBar()->sizeHint().height());
        QVERIFY(tabs->tabBar()->height() > 0);
    }

    void theGridAsksOnlyForTheCellsItPaints()
    {
        std::set<std::pair<int, int>> asked;
        TStringGrid grid;
        grid.setCellSource([&asked](int column, int row) {
            asked.insert({column, row});
            return QStringLiteral("%1:%2").arg(column).arg(row);
        });
        grid.SetRowCount(100001);
        grid.SetColCount(5);
        grid.resize(500, 400);
        asked.clear();
        QVERIFY(!grid.grab().isNull());
        int dataCells = 0;
        for (const auto& [column, row] : asked) {
            if (column > 0 && row > 0) {
                ++dataCells;
                QVERIFY(row < 30);
            }
        }
        QVERIFY(dataCells > 0);
        QVERIFY(asked.size() < 1000);
        QCOMPARE(grid.model()->rowCount(), 100000);
        QCOMPARE(grid.model()->columnCount(), 4);
        QCOMPARE(grid.model()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("4:0"));
        QCOMPARE(grid.model()->headerData(99999, Qt::Vertical, Qt::DisplayRole).toString(),
                 QStringLiteral("0:100000"));
        QCOMPARE(grid.model()->data(grid.model()->index(99999, 3)).toString(),
                 QStringLiteral("4:100000"));
    }

    void theGridKeepsNoCopyAndShowsAFailingCellAsErrorWithItsMessage()
    {
        QString answer = QStringLiteral("first");
        bool fail = false;
        TStringGrid grid;
        grid.setCellSource([&](int, int) {
            if (fail)
                throw std::runtime_error("no current record");
            return answer;
        });
        grid.SetRowCount(3);
        grid.SetColCount(3);
        const QModelIndex cell = grid.model()->index(1, 1);
        QCOMPARE(grid.model()->data(cell).toString(), QStringLiteral("first"));
        answer = QStringLiteral("second");
        QCOMPARE(grid.model()->data(cell).toString(), QStringLiteral("second"));
        QVERIFY(!grid.model()->data(cell, Qt::ToolTipRole).isValid());
        fail = true;
        QCOMPARE(grid.model()->data(cell).toString(), TStringGridModel::ErrorText);
        QCOMPARE(grid.model()->data(cell, Qt::ToolTipRole).toString(),
                 QStringLiteral("no current record"));
        QVERIFY(!grid.grab().isNull());
    }

    void theBarReportsClicksAndKeysAndTakesTheFocus()
    {
        TNavigationBar bar;
        bar.setPanelCaption(QStringLiteral("Seznam akcí"));
        for (int i = 0; i < 3; ++i)
            bar.addItem(QStringLiteral("Item %1").arg(i), QIcon());
        bar.resize(175, 300);
        bar.show();
        QVERIFY(QTest::qWaitForWindowActive(&bar) || QTest::qWaitForWindowExposed(&bar));
        QSignalSpy clicks(&bar, &TNavigationBar::itemClick);
        QList<int> keys;
        connect(&bar, &TNavigationBar::keyDown, this,
                [&keys](int& key, Qt::KeyboardModifiers) { keys.append(key); });
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.itemRect(2).center());
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks[0][0].toInt(), 0);
        QCOMPARE(clicks[0][1].toInt(), 2);
        QCOMPARE(bar.itemIndex(), 0);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(5, 2));
        QCOMPARE(clicks.count(), 1);
        QTest::keyClick(&bar, Qt::Key_Down);
        QTest::keyClick(&bar, Qt::Key_Return);
        QCOMPARE(keys, (QList<int>{Qt::Key_Down, Qt::Key_Return}));
        QCOMPARE(bar.focusPolicy(), Qt::StrongFocus);
        QVERIFY(!bar.grab().isNull());
    }

    // A click is the release over the item that was pressed, as a button's is.
    void theBarActsOnTheReleaseOverThePressedItem()
    {
        TNavigationBar bar;
        for (int i = 0; i < 3; ++i)
            bar.addItem(QStringLiteral("Item %1").arg(i), QIcon());
        bar.resize(175, 300);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy clicks(&bar, &TNavigationBar::itemClick);
        struct Case {
            int press;
            int release;
            Qt::MouseButton button;
            int clicked;  // -1: none
        };
        const QList<Case> cases = {{1, 1, Qt::LeftButton, 1},
                                   {1, 2, Qt::LeftButton, -1},
                                   {2, 1, Qt::LeftButton, -1},
                                   {0, 0, Qt::RightButton, -1},
                                   {2, 2, Qt::LeftButton, 2}};
        for (const Case& c : cases) {
            clicks.clear();
            QTest::mousePress(&bar, c.button, {}, bar.itemRect(c.press).center());
            QCOMPARE(clicks.count(), 0);
            QTest::mouseRelease(&bar, c.button, {}, bar.itemRect(c.release).center());
            QCOMPARE(clicks.count(), c.clicked < 0 ? 0 : 1);
            if (c.clicked >= 0)
                QCOMPARE(clicks[0][1].toInt(), c.clicked);
        }
    }

    void theWheelChangesOnlyAComboBoxWithTheFocus()
    {
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        auto* combo = new QComboBox(&form);
        auto* other = new QLineEdit(&form);
        layout->addWidget(combo);
        layout->addWidget(other);
        combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        TWheelGuard::install(combo);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QSignalSpy activated(combo, &QComboBox::activated);
        const auto turn = [combo] {
            const QPointF inside = QRectF(combo->rect()).center();
            QWheelEvent wheel(inside, combo->mapToGlobal(inside), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(combo, &wheel);
        };
        turn();
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(activated.count(), 0);
        QVERIFY(other->hasFocus());
        QCOMPARE(combo->focusPolicy(), Qt::StrongFocus);
        combo->setFocus();
        QTRY_VERIFY(combo->hasFocus());
        turn();
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(activated.count(), 1);
    }

    void aPageIsEnteredOnlyWhenTheFocusComesFromOutsideIt()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* outside = new QLineEdit;
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        auto* first = new QLineEdit;
        auto* second = new QLineEdit;
        pageLayout->addWidget(first);
        pageLayout->addWidget(second);
        layout->addWidget(outside);
        layout->addWidget(page);
        int entries = 0;
        auto* watcher = new TPageEnterWatcher(&window);
        watcher->watch(page, [&entries] { ++entries; });
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        outside->setFocus();
        const int atStart = entries;
        first->setFocus();
        QCOMPARE(entries, atStart + 1);
        second->setFocus();
        QCOMPARE(entries, atStart + 1);

        QWidget box;
        auto* boxEdit = new QLineEdit(&box);
        box.show();
        box.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        boxEdit->setFocus();
        box.hide();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        second->setFocus();
        QCOMPARE(entries, atStart + 1);
        outside->setFocus();
        page->setFocus();
        QCOMPARE(entries, atStart + 2);
    }
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    WidgetsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WidgetsTest.moc"
