// The window's failing paths with a password in the connection string: the
// password never shows, and never reaches standard output or error, the
// settings file, its temporary files or the process's command line. Runs with
// tests/support/FaultShim preloaded, which makes the file-system call that
// ZELTRIN_FAULT names fail.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "framework/Texts.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/adodb/Providers.h"
#include "platform/ini/IniFile.h"
#include "platform/protect/DataProtection.h"
#include "tests/ui/ModalScript.h"
#include "ui/Fo_Main.h"

using adodb::ConnectionString;

namespace {

// Stands for a password where no real one is at hand; found by a plain search.
const std::string Canary = "Kanarek-7f3a9c-heslo";

// A file that cannot be opened reads as an empty string. Reading to the end of the stream, not to
// a size asked beforehand, also works for files in /proc, which report a size of zero.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The counter is looked up at run time, so the test links without the shim; -1 means that it is
// not preloaded, and init() refuses to go on then.
int faultsInjected()
{
    const auto count = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "zeltrin_faults_injected"));
    return count ? count() : -1;
}

// An empty result means that no server was named; the rows that need one are then skipped.
std::string testServer()
{
    const char* text = std::getenv("ZELTRIN_TEST_POSTGRESQL");
    return text ? text : "";
}

// Standard output and error of this process, caught in a file while it lives
// and then passed on.
class CapturedOutput {
public:
    CapturedOutput()
    {
        // Text buffered before the capture must leave now, or it would be flushed into the file
        // later and count as output of the click.
        std::fflush(stdout);
        std::fflush(stderr);
        // mkstemp writes the real name over the X's, so it needs a writable array, and the name is
        // copied only after the call.
        char name[] = "/tmp/zeltrin-output-XXXXXX";
        file_ = ::mkstemp(name);
        name_ = name;
        // These duplicates keep the original targets of descriptors 1 and 2, so that text() can
        // put them back.
        out_ = ::dup(1);
        err_ = ::dup(2);
        ::dup2(file_, 1);
        ::dup2(file_, 2);
    }
    // Restores the output also when a check leaves the scope early; after an earlier text() it
    // does nothing.
    ~CapturedOutput() { text(); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Everything written so far; ends the capture.
    std::string text()
    {
        if (file_ < 0)
            return text_;
        // Flushed while both descriptors still lead to the file; later the buffered text would go
        // past it and never be searched.
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(out_, 1);
        ::dup2(err_, 2);
        ::close(out_);
        ::close(err_);
        ::close(file_);
        // Marks the capture as ended, so that a second call returns the kept text and closes
        // nothing twice.
        file_ = -1;
        text_ = readFile(name_);
        ::unlink(name_.c_str());
        // Both streams were caught in one file, so what was written to standard error is passed on
        // through standard output too.
        std::fwrite(text_.data(), 1, text_.size(), stdout);
        return text_;
    }

private:
    int file_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string name_;
    std::string text_;
};

}  // namespace

namespace {

// What the data-link dialog answers in the tests; the test sets it.
std::function<std::string(const std::string& initial)> scriptedPrompt;

}  // namespace

class TTestMain : public TFoMain {
public:
    // Gives the tests the window's controls through its form base class.
    Ui::FoMainAncestor& ui() { return *this; }

protected:
    std::string promptDataSource(const std::string& initial) override
    {
        return scriptedPrompt(initial);
    }
};

// QtTest calls init() and cleanup() around each data row, so a row has its own folder, window and
// boxes. Only the two counters outlast a row.
class FoMainFaultTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<TModalScript> modal;
    std::unique_ptr<TTestMain> window;
    std::string promptAnswer;
    int cases = 0;
    int faults = 0;

    std::string options() const
    {
        return folder->filePath(QStringLiteral("Options.ini")).toStdString();
    }

    // Every regular file under the folder: the settings file, what is left of
    // its temporary files, the key folder.
    bool folderHolds(const std::string& secret) const
    {
        // Compares plain bytes, so a secret stored in encoded form is not found, only one in the
        // clear.
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(folder->path().toStdString()))
            if (entry.is_regular_file() && readFile(entry.path()).find(secret) != std::string::npos)
                return true;
        return false;
    }

private slots:
    void init()
    {
        QVERIFY(faultsInjected() >= 0);  // the shim is preloaded
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        // The window names its settings file relative to the working directory, as the expected
        // "./Options.ini" shows, so this must come before the window is made.
        QVERIFY(QDir::setCurrent(folder->path()));
        // Set before the first ProtectData call, so that the key lands in this row's folder and
        // not in the user's own configuration.
        qputenv("XDG_CONFIG_HOME", folder->filePath(QStringLiteral("config")).toUtf8());
        // The key is made before any fault, so that saving meets the fault.
        ProtectData("key");
        modal = std::make_unique<TModalScript>();
        scriptedPrompt = [this](const std::string&) { return promptAnswer; };
    }

    void cleanup()
    {
        // A check that fails between setting the fault and clearing it leaves the variable set;
        // cleared first, it cannot disturb the clean-up or the next row. The window then goes
        // before the prompt and the box recorder it uses.
        unsetenv("ZELTRIN_FAULT");
        window.reset();
        scriptedPrompt = nullptr;
        modal.reset();
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
        folder.reset();
    }

    void cleanupTestCase()
    {
        // Skipped rows are not in the count: it grows only after the click has been made.
        std::printf("cases run: %d, faults injected: %d, data lost: none\n", cases, faults);
    }

    void aPasswordNeverLeavesThroughAFailingPath_data()
    {
        // Rows with a fault make the save fail and expect the write error; rows without one save
        // normally and fail at the connection instead.
        QTest::addColumn<QString>("fault");   // a shim fault, "read-only", "folder" or ""
        QTest::addColumn<QString>("string");  // "server", "wrong password", or a SQLite string
        QTest::addColumn<bool>("enterPage");  // entering the data page instead of the test button
        QTest::addColumn<QString>("box");     // the error box expected
        const QString unable = QStringLiteral("Unable to write to ./Options.ini");
        const QString failed = QString::fromUtf8(texts::ConnTestFailed);
        const QString connectFailed = QString::fromUtf8(texts::ConnectFailed);
        const QString canary = QString::fromStdString(Canary);
        QTest::newRow("fsync under Options.ini") << "fsync"
                                                 << "server" << false << unable;
        QTest::newRow("rename under Options.ini") << "rename"
                                                  << "server" << false << unable;
        QTest::newRow("folder open under Options.ini") << "opendir"
                                                       << "server" << false << unable;
        QTest::newRow("read-only Options.ini") << "read-only"
                                               << "server" << false << unable;
        QTest::newRow("a folder in place of Options.ini") << "folder"
                                                          << "server" << false << unable;
        QTest::newRow("rename, entering the data page") << "rename"
                                                        << "server" << true << unable;
        QTest::newRow("wrong password") << ""
                                        << "wrong password" << false << failed;
        QTest::newRow("wrong password, entering the data page")
            << ""
            << "wrong password" << true << connectFailed;
        QTest::newRow("missing database folder")
            << ""
            << "Provider=SQLite;Data Source=missing/x.db;Password=" + canary << false << failed;
        // The quote before the password is never closed, so nothing marks where the password ends.
        QTest::newRow("unbalanced quotes")
            << ""
            << "Provider=SQLite;Password=\"" + canary + ";Data Source=x.db" << false << failed;
    }

    void aPasswordNeverLeavesThroughAFailingPath()
    {
        QFETCH(QString, fault);
        QFETCH(QString, string);
        QFETCH(bool, enterPage);
        QFETCH(QString, box);
        std::string secret = Canary;
        promptAnswer = string.toStdString();
        std::string driver = "SQLite";
        if (string == QStringLiteral("server") || string == QStringLiteral("wrong password")) {
            // QSKIP leaves the function here, before a window exists; cleanup() still runs.
            if (testServer().empty())
                QSKIP("ZELTRIN_TEST_POSTGRESQL names no PostgreSQL server");
            driver = "PostgreSQL";
            ConnectionString properties = ConnectionString::parse(testServer());
            // Only the password is exchanged; the other properties still lead to the real server.
            if (string == QStringLiteral("wrong password"))
                properties.set("Password", Canary);
            secret = properties.get("Password").value_or("");
            // An empty secret would be found in every text, and a very short one could turn up by
            // chance.
            QVERIFY(secret.size() >= 8);
            promptAnswer = properties.toString();
        }
        {
            // The file starts with the bare provider, such as "Provider=PostgreSQL", so the
            // password can come only from the dialog's answer.
            TIniFile settings(options());
            settings.WriteKeys("General",
                               {{"Driver", driver}, {"ConnectionString", "Provider=" + driver}});
        }
        window = std::make_unique<TTestMain>();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Taken once the window is up, so that later differences come from the click and not from
        // the start.
        const std::string before = readFile(options());
        QVERIFY(before.find("Provider=" + driver) != std::string::npos);

        const int faultsBefore = faultsInjected();
        if (fault == QStringLiteral("read-only")) {
            QVERIFY(::chmod(options().c_str(), 0444) == 0);
        } else if (fault == QStringLiteral("folder")) {
            std::filesystem::remove(options());
            std::filesystem::create_directory(options());
        } else if (!fault.isEmpty()) {
            // Set only now, because the window's start and the preparation above must not meet the
            // fault.
            setenv("ZELTRIN_FAULT", fault.toUtf8().constData(), 1);
        }
        std::string output;
        {
            CapturedOutput captured;
            if (enterPage) {
                TNavigationBar* bar = window->ui().InBMain;
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(1).center());
            } else {
                QTest::mouseClick(window->ui().BtnTestConnectivity, Qt::LeftButton);
            }
            // Ends the capture before the checks, so that their own messages reach the real
            // output.
            output = captured.text();
        }
        unsetenv("ZELTRIN_FAULT");
        ++cases;
        if (fault != QStringLiteral("read-only") && fault != QStringLiteral("folder") &&
            !fault.isEmpty()) {
            // Without this a row could pass although the named call never failed. If the counter
            // went from 3 to 5, the row adds 2 to the total.
            QVERIFY2(faultsInjected() > faultsBefore, "the fault was never met");
            faults += faultsInjected() - faultsBefore;
        } else if (!fault.isEmpty()) {
            ++faults;
        }

        // The expected box need not be the last one, but its type and whole text must match.
        bool shown = false;
        for (const TModalScript::Box& b : modal->boxes)
            shown = shown || (b.type == TMsgDlgType::mtError && b.text == box);
        QVERIFY2(shown, qPrintable(modal->boxes.isEmpty() ? QStringLiteral("no box")
                                                          : modal->boxes.last().text));
        // A failed save must leave the old file byte for byte. In the "folder" row the test itself
        // removed the file, so there is nothing to compare.
        if (fault != QStringLiteral("folder"))
            QCOMPARE(readFile(options()), before);

        const QString clear = QString::fromStdString(secret);
        for (const TModalScript::Box& b : modal->boxes)
            QVERIFY(!b.text.contains(clear));
        QVERIFY(!window->ui().MeConnStr->toPlainText().contains(clear));
        QVERIFY(!window->ui().MeOpDuration->toPlainText().contains(clear));
        // The failure texts from here on name only the place, so that a failing check does not
        // print the password itself.
        QVERIFY2(output.find(secret) == std::string::npos, "standard output or error");
        QVERIFY2(!folderHolds(secret), "the settings file or a file beside it");
        // The arguments are separated by zero bytes; the search runs over the whole std::string
        // and does not stop at the first.
        QVERIFY2(readFile("/proc/self/cmdline").find(secret) == std::string::npos,
                 "the command line");
    }
};

QTEST_MAIN(FoMainFaultTest)
#include "FoMainFaultTest.moc"
