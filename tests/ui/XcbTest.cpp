// What only a real X server shows: the titles the window system gets, a mouse
// wheel turned over a control, the windows of a first start. The test runs on
// Qt's X11 platform, against the display that scripts/test-env.d/xvfb.sh starts
// (ZELTRIN_TEST_DISPLAY); without that display it is skipped.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/ini/IniFile.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/DataLinkDialog.h"
#include "platform/widgets/MessageDlg.h"
#include "tests/ui/TextFit.h"
#include "tests/ui/XDisplay.h"
#include "ui/Fo_Main.h"

namespace {

// Answers the next modal box the way a user does, once it is on the screen,
// after handing it to look.
void answerNextBox(const std::function<void(QMessageBox*)>& look)
{
    QTimer::singleShot(0, [look] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            answerNextBox(look);
            return;
        }
        if (!QTest::qWaitForWindowExposed(box))
            qWarning("the box was never shown");
        look(box);
        box->accept();
    });
}

}  // namespace

// The ADO window as a test sees it.
class TXcbMain : public TFoMain {
public:
    explicit TXcbMain(ProviderList providers) : TFoMain(std::move(providers), nullptr) {}
    Ui::FoMainAncestor& ui() { return *this; }
};

class XcbTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<TXcbMain> window;
    TXDisplay display;

    static TFoMain::ProviderList threeProviders()
    {
        return [](std::vector<std::string>& list) {
            list.insert(list.end(), {"SQLite", "ODBC", "PostgreSQL"});
            return true;
        };
    }

    QString options() const { return folder->filePath(QStringLiteral("Options.ini")); }

private slots:
    void initTestCase() { QVERIFY2(display.isOpen(), "the test's own connection to the X server"); }

    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(folder->path()));
    }

    void cleanup()
    {
        window.reset();
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
        folder.reset();
    }

    // The application's title must not reach the title of every other window.
    void boxesAndTheDialogCarryTheirTitlesExactly()
    {
        window = std::make_unique<TXcbMain>(threeProviders());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(display.title(window->winId()), QStringLiteral("Zeltrin"));

        const struct {
            TMsgDlgType type;
            QString title;
        } boxes[] = {{TMsgDlgType::mtInformation, QStringLiteral("Information")},
                     {TMsgDlgType::mtError, QStringLiteral("Error")}};
        for (const auto& box : boxes) {
            QString seen;
            answerNextBox([&](QMessageBox* shown) { seen = display.title(shown->winId()); });
            MessageDlg(QStringLiteral("text"), box.type, window.get());
            QCOMPARE(seen, box.title);
        }

        TDataLinkDialog dialog("Provider=SQLite", window.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(display.title(dialog.winId()), QString::fromUtf8("Vlastnosti datového propojení"));
    }

    // A wheel notch over the provider box while another control has the focus
    // changes nothing. A notch over the duration log after it scrolls the log:
    // once it has, the first notch has been delivered too. With the focus in
    // the box, a notch picks the next provider.
    void aWheelNotchOverTheUnfocusedProviderBoxChangesNothing()
    {
        const std::string complete = "Provider=ODBC;DSN=bank";
        {
            TIniFile file(options().toStdString());
            file.WriteString("General", "Driver", "ODBC");
            file.WriteString("General", "ConnectionString", complete);
        }
        window = std::make_unique<TXcbMain>(threeProviders());
        QPlainTextEdit* log = window->ui().MeOpDuration;
        for (int i = 0; i < 200; ++i)
            log->appendPlainText(QStringLiteral("line %1").arg(i));
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        log->verticalScrollBar()->setValue(0);
        QComboBox* drivers = window->ui().CBDrivers;
        window->ui().BtnTestConnectivity->setFocus();
        QTRY_VERIFY(window->ui().BtnTestConnectivity->hasFocus());
        QCOMPARE(drivers->currentText(), QStringLiteral("ODBC"));

        const QPoint overDrivers = drivers->mapToGlobal(drivers->rect().center());
        display.wheelDown(overDrivers);
        display.wheelDown(log->viewport()->mapToGlobal(log->viewport()->rect().center()));
        QTRY_VERIFY(log->verticalScrollBar()->value() > 0);
        QCOMPARE(drivers->currentText(), QStringLiteral("ODBC"));
        QCOMPARE(window->ui().EdConnStr->text().toStdString(), complete);
        QVERIFY(window->ui().BtnTestConnectivity->hasFocus());

        drivers->setFocus();
        QTRY_VERIFY(drivers->hasFocus());
        display.wheelDown(overDrivers);
        QTRY_COMPARE(drivers->currentText(), QStringLiteral("PostgreSQL"));
        QCOMPARE(window->ui().EdConnStr->text(), QStringLiteral("Provider=PostgreSQL"));
    }

    // A window manager is asked to keep the window no smaller than its texts
    // need, and at that size the data page's buttons are whole.
    void theWindowNeverShrinksBelowItsWholeTexts()
    {
        window = std::make_unique<TXcbMain>(threeProviders());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QSize smallest = display.minimumSize(window->winId());
        QVERIFY2(!smallest.isEmpty(), "no minimum size for the window manager");
        QVERIFY2(smallest.width() >= window->minimumSizeHint().width() &&
                     smallest.height() >= window->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1x%2").arg(smallest.width()).arg(smallest.height())));
        window->resize(800, 600);
        window->ui().PCMain->setCurrentWidget(window->ui().TSData);
        QTRY_COMPARE(window->size(), window->size().expandedTo(smallest));
        QCoreApplication::processEvents();
        const QStringList cut = cutTexts(window->ui().TSData);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
    }

    // Nothing can be written in /proc, not even by root. The error box comes
    // first, titled "Error"; once it is answered the window opens on the first
    // provider.
    void aFirstStartWhereTheSettingsCannotBeWrittenOpensTheWindow()
    {
        QVERIFY(QDir::setCurrent(QStringLiteral("/proc")));
        QString title;
        QString text;
        answerNextBox([&](QMessageBox* shown) {
            title = display.title(shown->winId());
            text = shown->text();
        });
        window = std::make_unique<TXcbMain>(threeProviders());
        QCOMPARE(title, QStringLiteral("Error"));
        QCOMPARE(text, QStringLiteral("Unable to write to ./Options.ini"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->ui().CBDrivers->currentText(), QStringLiteral("ODBC"));
        QCOMPARE(window->ui().EdConnStr->text(), QStringLiteral("Provider=ODBC"));
    }
};

// Exit code 77 tells CTest the test was skipped.
int main(int argc, char** argv)
{
    const char* display = std::getenv("ZELTRIN_TEST_DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fputs("xcb_tests: ZELTRIN_TEST_DISPLAY is not set (scripts/test-env.d/xvfb.sh)\n",
                   stderr);
        return 77;
    }
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    TApplication application(argc, argv);
    XcbTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "XcbTest.moc"
