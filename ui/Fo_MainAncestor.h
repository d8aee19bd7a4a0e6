#pragma once

#include <memory>

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>

#include "framework/Communicator.h"
#include "platform/ini/IniFile.h"
#include "ui/MemoLines.h"
#include "ui_Fo_MainAncestor.h"

class TPageEnterWatcher;

// The main window without a database layer: the navigation bar, the five
// pages, the duration log, the one communicator and its lifetime, and the
// handlers of the database pages. A layer derives its window from this one and
// supplies the four abstract operations; its constructor runs its own creation
// handler, which calls FormCreate of this class first.
class TFoMainAncestor : public QMainWindow, protected Ui::FoMainAncestor {
    Q_OBJECT
public:
    explicit TFoMainAncestor(QWidget* parent = nullptr);
    ~TFoMainAncestor() override;

protected:
    // A new communicator of the layer, not connected, built from the current
    // data-source settings and writing its duration lines into MeOpDuration.
    virtual std::unique_ptr<TCommunicator> createCommunicator() = 0;
    virtual void loadSettings() = 0;
    virtual void saveSettings() = 0;
    // Takes over a connection string the communicator built while connecting.
    virtual void adoptConnectionString(TCommunicator* connected) = 0;

    void FormCreate(QObject* sender);
    void FormDestroy(QObject* sender);

    void InBMainItemClick(QObject* sender, int panel, int item);
    void InBMainKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void TSMainEnter(QObject* sender);
    void TSCommunicatorEnter(QObject* sender);

    void BtnTestConnectivityClick(QObject* sender);
    void TSDataEnter(QObject* sender);
    void updateDataButtons();
    void BtnCreateTablesClick(QObject* sender);
    void BtnGenDataClick(QObject* sender);
    void BtnClearDataClick(QObject* sender);
    void BtnDropTablesClick(QObject* sender);
    void TCTablesChanging(QObject* sender, bool& allowChange);
    void TCTablesChange(QObject* sender);
    // The text of a grid cell; the grid asks for every cell it paints.
    QString SGDataDrawCell(int column, int row);
    void TSRecordLockEnter(QObject* sender);
    void CBTypeChange(QObject* sender);
    void TSInfoEnter(QObject* sender);

    // The bar's pictures; the bar shows them again after a change.
    void setImages(const QList<QIcon>& images);

    std::unique_ptr<TCommunicator> communicator;
    std::unique_ptr<TIniFile> settings;
    QList<QIcon> ILInB;
    TMemoLines MeOpDurationLines;
    TMemoLines MeCRProgressLines;
    TMemoLines MeInfoLines;

private:
    void disposeCommunicator();
    void runDataOperation(QObject* sender, bool (TCommunicator::*operation)(),
                          const char* successText);

    TPageEnterWatcher* pageEnterWatcher;
};
