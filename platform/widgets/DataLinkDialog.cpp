#include "platform/widgets/DataLinkDialog.h"

#include <algorithm>
#include <exception>
#include <optional>

#include <QCursor>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/ConnectionSecrets.h"
#include "platform/adodb/ConnectionString.h"
#include "platform/adodb/Providers.h"
#include "platform/adodb/driver/Driver.h"
#include "platform/sysutils/Exception.h"
#include "platform/widgets/DataLinkField.h"
#include "platform/widgets/MessageDlg.h"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

const char* const PasswordMask = "********";

// A cursor of its own on top of whatever the application shows, taken off
// again on leaving: the dialog may run inside a handler's hourglass.
class TScopedCursor {
public:
    explicit TScopedCursor(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(QCursor(shape)); }
    ~TScopedCursor() { QGuiApplication::restoreOverrideCursor(); }
    TScopedCursor(const TScopedCursor&) = delete;
    TScopedCursor& operator=(const TScopedCursor&) = delete;
};

std::vector<std::string> installedProviders()
{
    std::vector<std::string> names;
    GetProviderNames(names);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return QString::compare(qs(a), qs(b), Qt::CaseInsensitive) < 0;
    });
    return names;
}

// The error of opening a connection with text, or nothing when it opened.
std::optional<std::string> openingError(const std::string& text)
{
    const TScopedCursor hourglass(Qt::WaitCursor);
    try {
        TADOConnection connection;
        connection.SetLoginPrompt(false);
        connection.SetConnectionString(text);
        connection.Open();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

}  // namespace

TDataLinkDialog::TDataLinkDialog(const std::string& initial, QWidget* parent)
    : QDialog(parent), initial_(initial)
{
    setObjectName(QStringLiteral("DataLinkDialog"));
    setWindowTitle(QStringLiteral("Vlastnosti datového propojení"));
    PCDataLink = new QTabWidget(this);
    PCDataLink->setObjectName(QStringLiteral("PCDataLink"));
    PCDataLink->addTab(makeProviderPage(), QStringLiteral("Poskytovatel"));
    PCDataLink->addTab(makeConnectionPage(), QStringLiteral("Připojení"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Storno"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TDataLinkDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TDataLinkDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PCDataLink);
    layout->addWidget(buttons);
    resize(460, 420);

    startFrom(initial);
    connect(LBProviders, &QListWidget::currentTextChanged, this, &TDataLinkDialog::providerChanged);
}

QWidget* TDataLinkDialog::makeProviderPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TSProvider"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Vyberte poskytovatele, ke kterému se chcete připojit:"), page));
    LBProviders = new QListWidget(page);
    LBProviders->setObjectName(QStringLiteral("LBProviders"));
    for (const auto& name : installedProviders()) LBProviders->addItem(qs(name));
    layout->addWidget(LBProviders);
    LblError = new QLabel(page);
    LblError->setObjectName(QStringLiteral("LblError"));
    LblError->setWordWrap(true);
    LblError->setStyleSheet(QStringLiteral("color: red"));
    LblError->setVisible(false);
    layout->addWidget(LblError);
    BtnNext = new QPushButton(QStringLiteral("Další >>"), page);
    BtnNext->setObjectName(QStringLiteral("BtnNext"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(BtnNext);
    layout->addLayout(row);
    const auto next = [this] { PCDataLink->setCurrentIndex(1); };
    connect(BtnNext, &QPushButton::clicked, this, next);
    connect(LBProviders, &QListWidget::itemActivated, this, next);
    return page;
}

QWidget* TDataLinkDialog::makeConnectionPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TSConnection"));
    connectionLayout_ = new QVBoxLayout(page);
    LblProvider = new QLabel(page);
    LblProvider->setObjectName(QStringLiteral("LblProvider"));
    connectionLayout_->addWidget(LblProvider);
    PnlFields = new QWidget(page);
    connectionLayout_->addWidget(PnlFields);
    connectionLayout_->addWidget(new QLabel(QStringLiteral("Další vlastnosti (název=hodnota; ...):"), page));
    EdFurther = new QLineEdit(page);
    EdFurther->setObjectName(QStringLiteral("EdFurther"));
    connectionLayout_->addWidget(EdFurther);
    connectionLayout_->addStretch();
    BtnTestConnection = new QPushButton(QStringLiteral("Test připojení"), page);
    BtnTestConnection->setObjectName(QStringLiteral("BtnTestConnection"));
    connect(BtnTestConnection, &QPushButton::clicked, this, &TDataLinkDialog::testConnection);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(BtnTestConnection);
    connectionLayout_->addLayout(row);
    return page;
}

// Values for the provider the initial string names; every other provider starts empty.
void TDataLinkDialog::startFrom(const std::string& initial)
{
    QStringList problems;
    ConnectionString properties;
    try {
        properties = ConnectionString::parse(initial);
    } catch (const Exception& e) {
        problems << QStringLiteral("Připojovací řetězec nelze přečíst, začíná se s prázdným: ") + qs(e.Message());
    }
    if (LBProviders->count() == 0) problems << QStringLiteral("Není nainstalován žádný poskytovatel.");
    const std::string provider = properties.get("Provider").value_or("");
    const auto found = LBProviders->findItems(qs(provider), Qt::MatchFixedString);
    if (!provider.empty() && found.isEmpty())
        problems << QStringLiteral("Poskytovatel \"%1\" není nainstalován.").arg(qs(provider));
    LblError->setText(problems.join('\n'));
    LblError->setVisible(!problems.isEmpty());
    if (found.isEmpty()) {
        buildFields();
        return;
    }
    const std::string name = found.front()->text().toStdString();
    Entered& entered = entered_[name];
    ConnectionString further = properties;
    further.remove("Provider");
    for (const auto& info : findProvider(name).properties()) {
        if (const auto value = properties.get(info.name)) entered.fields[info.name] = *value;
        further.remove(info.name);
    }
    entered.further = further.toString();
    LBProviders->setCurrentItem(found.front());
    buildFields();
    PCDataLink->setCurrentIndex(1);
}

std::string TDataLinkDialog::selectedProvider() const
{
    const QListWidgetItem* item = LBProviders->currentItem();
    return item ? item->text().toStdString() : std::string();
}

void TDataLinkDialog::keepEntered()
{
    if (shownProvider_.empty()) return;
    Entered& entered = entered_[shownProvider_];
    for (const TDataLinkField* field : fields_) entered.fields[field->property().name] = field->value();
    entered.further = EdFurther->text().toStdString();
}

void TDataLinkDialog::providerChanged()
{
    keepEntered();
    buildFields();
}

void TDataLinkDialog::buildFields()
{
    shownProvider_ = selectedProvider();
    fields_.clear();
    auto* panel = new QWidget(PnlFields->parentWidget());
    auto* form = new QFormLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);
    const bool chosen = !shownProvider_.empty();
    if (chosen) {
        const Entered& entered = entered_[shownProvider_];
        for (const auto& info : findProvider(shownProvider_).properties()) {
            auto* field = new TDataLinkField(info, panel);
            if (const auto value = entered.fields.find(info.name); value != entered.fields.end())
                field->setValue(value->second);
            form->addRow(qs(info.name) + ':', field);
            fields_.push_back(field);
        }
        EdFurther->setText(qs(entered.further));
    } else {
        EdFurther->clear();
    }
    delete connectionLayout_->replaceWidget(PnlFields, panel);
    delete PnlFields;
    PnlFields = panel;
    PnlFields->setObjectName(QStringLiteral("PnlFields"));
    LblProvider->setText(chosen ? QStringLiteral("Vlastnosti připojení poskytovatele %1:").arg(qs(shownProvider_))
                                : QStringLiteral("Nejprve vyberte poskytovatele na stránce Poskytovatel."));
    EdFurther->setEnabled(chosen);
    BtnTestConnection->setEnabled(chosen);
}

std::string TDataLinkDialog::connectionString() const
{
    if (shownProvider_.empty()) throw Exception("Vyberte poskytovatele na stránce Poskytovatel.");
    ConnectionString result;
    result.set("Provider", shownProvider_);
    for (const TDataLinkField* field : fields_) {
        const std::string value = field->value();
        if (!value.empty()) result.set(field->property().name, value);
    }
    ConnectionString further;
    try {
        further = ConnectionString::parse(EdFurther->text().toStdString());
    } catch (const Exception& e) {
        throw Exception("Další vlastnosti nelze přečíst: " + e.Message());
    }
    if (further.get("Provider"))
        throw Exception("Poskytovatele lze vybrat jen na stránce Poskytovatel, ne v dalších vlastnostech.");
    for (const auto& [name, value] : further.properties()) result.set(name, value);
    return result.toString();
}

std::string TDataLinkDialog::resultString() const
{
    return result() == QDialog::Accepted ? built_ : initial_;
}

void TDataLinkDialog::accept()
{
    try {
        built_ = connectionString();
    } catch (const Exception& e) {
        MessageDlg(qs(e.Message()), TMsgDlgType::mtError, this);
        return;
    }
    QDialog::accept();
}

void TDataLinkDialog::testConnection()
{
    std::string text;
    try {
        text = connectionString();
    } catch (const Exception& e) {
        MessageDlg(qs(e.Message()), TMsgDlgType::mtError, this);
        return;
    }
    if (const auto error = openingError(text))
        MessageDlg(QStringLiteral("Test připojení se nezdařil: ") + qs(masked(*error, text)), TMsgDlgType::mtError, this);
    else
        MessageDlg(QStringLiteral("Test připojení proběhl úspěšně."), TMsgDlgType::mtInformation, this);
}

// A driver may quote what it was given; no password leaves the dialog that way.
std::string TDataLinkDialog::masked(std::string message, const std::string& text) const
{
    std::vector<std::string> secrets;
    for (const TDataLinkField* field : fields_)
        if (field->property().kind == adodb::PropertyKind::Password) secrets.push_back(field->value());
    for (const std::string& secret : secretValues(text)) secrets.push_back(secret);
    const std::string mask = PasswordMask;
    for (const auto& secret : secrets) {
        if (secret.empty()) continue;
        for (auto at = message.find(secret); at != std::string::npos; at = message.find(secret, at + mask.size()))
            message.replace(at, secret.size(), mask);
    }
    return message;
}

std::string TDataLinkDialog::prompt(QWidget* parent, const std::string& initial)
{
    const TScopedCursor arrow(Qt::ArrowCursor);
    TDataLinkDialog dialog(initial, parent);
    dialog.exec();
    return dialog.resultString();
}

void installDataLinkDialog()
{
    SetPromptDataSource([](void* parent, const std::string& initial) {
        return TDataLinkDialog::prompt(static_cast<QWidget*>(parent), initial);
    });
}
