#pragma once

#include <map>
#include <string>
#include <vector>

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class TDataLinkField;

// The data-link dialog: completes a connection string. The provider page lists
// the installed providers; the connection page has one field per property the
// chosen provider declares (TDataLinkField) and a line of further properties
// that keeps whatever else the string held, in connection-string syntax.
// "Test připojení" opens a connection with the string the pages describe and
// reports the outcome through MessageDlg, with every password masked.
//
// The dialog starts from an initial string; one that cannot be parsed is named
// on the provider page and the dialog starts empty. Each provider keeps what
// was entered for it while the user switches between providers.
class TDataLinkDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDataLinkDialog(const std::string& initial, QWidget* parent = nullptr);

    // Shows the dialog modally with the ordinary cursor, also under a
    // handler's hourglass; returns resultString().
    static std::string prompt(QWidget* parent, const std::string& initial);

    // The string the pages describe: Provider first, then the provider's
    // properties that are not empty in their declared order, then the further
    // properties. Throws Exception when no provider is chosen or the further
    // properties cannot be parsed.
    std::string connectionString() const;
    // After OK the string built then, otherwise the initial string unchanged.
    std::string resultString() const;

public slots:
    // Closes only when the pages describe a valid string; otherwise shows why.
    void accept() override;

private slots:
    void providerChanged();
    void testConnection();

private:
    struct Entered {
        std::map<std::string, std::string> fields;  // by property name
        std::string further;
    };

    QWidget* makeProviderPage();
    QWidget* makeConnectionPage();
    void startFrom(const std::string& initial);
    std::string selectedProvider() const;
    void keepEntered();
    void buildFields();
    std::string masked(std::string message, const std::string& text) const;

    std::string initial_;
    std::string built_;
    std::string shownProvider_;
    std::map<std::string, Entered> entered_;  // by provider name

    QTabWidget* PCDataLink = nullptr;
    QListWidget* LBProviders = nullptr;
    QLabel* LblError = nullptr;
    QPushButton* BtnNext = nullptr;
    QLabel* LblProvider = nullptr;
    QWidget* PnlFields = nullptr;
    QVBoxLayout* connectionLayout_ = nullptr;
    std::vector<TDataLinkField*> fields_;
    QLineEdit* EdFurther = nullptr;
    QPushButton* BtnTestConnection = nullptr;
};

// Makes the dialog the prompt of PromptDataSource. The parent handed to the
// prompt must be a QWidget* (or null) converted to void*.
void installDataLinkDialog();
