#pragma once

#include <memory>
#include <string>

#include <QDialog>

#include "platform/datalink/DataLinkModel.h"

namespace Ui {
class DataLinkDialog;
}

// The data-link dialog: completes a connection string. The provider page lists
// the installed providers; the connection page has one field per property the
// chosen provider declares (TDataLinkField), each with a tool tip saying what
// it does, the advanced ones (tuning, TLS) in a part that opens on demand and
// grows with the dialog, scrolling only what it cannot show, and a line of further properties
// that keeps whatever else the string held, in connection-string syntax.
// "Test připojení" opens a connection with the string the pages describe and
// reports the outcome through MessageDlg, with every password masked. What the
// pages hold is a TDataLinkModel; the fixed parts of the pages are laid out in
// DataLinkDialog.ui.
class TDataLinkDialog : public QDialog {
    Q_OBJECT
public:
    // The pages start from proposal where one is given (the values last used
    // with the provider), else from initial; Storno gives initial back.
    explicit TDataLinkDialog(const std::string& initial, QWidget* parent = nullptr,
                             const std::string& proposal = {});
    ~TDataLinkDialog() override;

    // Shows the dialog modally with the ordinary cursor, also under a
    // handler's hourglass; returns resultString().
    static std::string prompt(QWidget* parent, const std::string& initial,
                              const std::string& proposal = {});

    // After OK the string built then, otherwise the initial string unchanged.
    std::string resultString() const;

    QSize sizeHint() const override;

public slots:
    // Closes only when the pages describe a valid string; otherwise shows why.
    void accept() override;

private slots:
    void providerChanged();
    void testConnection();
    void showAdvanced(bool shown);

private:
    void showProvider();

    std::unique_ptr<Ui::DataLinkDialog> ui_;
    std::string initial_;
    std::string built_;
    TDataLinkModel model_;
};
