#include "platform/widgets/DataLinkDialog.h"

#include <algorithm>
#include <exception>
#include <optional>

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QToolButton>

#include "platform/adodb/ADOConnection.h"
#include "platform/adodb/Providers.h"
#include "platform/sysutils/Exception.h"
#include "platform/widgets/DataLinkField.h"
#include "platform/widgets/MessageDlg.h"
#include "platform/widgets/PropertyHelp.h"
#include "ui_DataLinkDialog.h"

using adodb::GetProviderNames;
using adodb::TADOConnection;

namespace {

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// A cursor of its own on top of whatever the application shows, taken off
// again on leaving: the dialog may run inside a handler's hourglass.
class TScopedCursor {
public:
    explicit TScopedCursor(Qt::CursorShape shape)
    {
        QGuiApplication::setOverrideCursor(QCursor(shape));
    }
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

constexpr int AdvancedRowsShown = 8;

// A button of the button box under the name and text the dialog gives it.
void nameButton(QPushButton* button, const char* name, const QString& text)
{
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
}

}  // namespace

// The page that opens is the provider page, or the connection page when the
// initial string names an installed provider.
TDataLinkDialog::TDataLinkDialog(const std::string& initial, QWidget* parent,
                                 const std::string& proposal)
    : QDialog(parent), ui_(std::make_unique<Ui::DataLinkDialog>()), initial_(initial),
      model_(proposal.empty() ? initial : proposal)
{
    ui_->setupUi(this);
    // The advanced part takes the height the dialog gains, the spacer below
    // it only what is left while the part is closed.
    ui_->TSConnectionLayout->setStretchFactor(ui_->SAAdvanced, 1);
    nameButton(ui_->BBButtons->button(QDialogButtonBox::Ok), "BtnOK", QStringLiteral("OK"));
    nameButton(ui_->BBButtons->button(QDialogButtonBox::Cancel), "BtnCancel",
               QStringLiteral("Storno"));
    ui_->BBButtons->button(QDialogButtonBox::Ok)->setDefault(true);
    for (const auto& name : installedProviders())
        ui_->LBProviders->addItem(qs(name));

    QStringList problems;
    for (const auto& problem : model_.problems())
        problems << qs(problem);
    ui_->LblError->setText(problems.join('\n'));
    ui_->LblError->setVisible(!problems.isEmpty());
    const auto chosen = ui_->LBProviders->findItems(qs(model_.provider()), Qt::MatchExactly);
    if (!model_.provider().empty() && !chosen.isEmpty()) {
        ui_->LBProviders->setCurrentItem(chosen.front());
        ui_->PCDataLink->setCurrentIndex(1);
    }
    showProvider();

    const auto next = [this] { ui_->PCDataLink->setCurrentIndex(1); };
    connect(ui_->BtnNext, &QPushButton::clicked, this, next);
    connect(ui_->LBProviders, &QListWidget::itemActivated, this, next);
    connect(ui_->LBProviders, &QListWidget::currentTextChanged, this,
            &TDataLinkDialog::providerChanged);
    connect(ui_->EdFurther, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_.setFurther(text.toStdString()); });
    connect(ui_->BtnAdvanced, &QToolButton::toggled, this, &TDataLinkDialog::showAdvanced);
    connect(ui_->BtnTestConnection, &QPushButton::clicked, this, &TDataLinkDialog::testConnection);
    connect(ui_->BBButtons, &QDialogButtonBox::accepted, this, &TDataLinkDialog::accept);
    connect(ui_->BBButtons, &QDialogButtonBox::rejected, this, &TDataLinkDialog::reject);
}

TDataLinkDialog::~TDataLinkDialog() = default;

void TDataLinkDialog::providerChanged()
{
    const QListWidgetItem* item = ui_->LBProviders->currentItem();
    model_.choose(item ? item->text().toStdString() : std::string());
    showProvider();
}

// One field per property of the chosen provider, showing what the model holds
// for it; what is typed into a field goes straight into the model. The common
// properties come first; the advanced ones are shown on demand, and at once
// when the string already sets one of them.
void TDataLinkDialog::showProvider()
{
    for (QFormLayout* form : {ui_->PnlFieldsLayout, ui_->PnlAdvancedLayout}) {
        while (form->rowCount() > 0)
            form->removeRow(0);
    }
    const bool chosen = !model_.provider().empty();
    bool anyAdvanced = false;
    bool advancedSet = false;
    int rowHeight = 0;
    for (const auto& info : model_.properties()) {
        QWidget* panel = info.advanced ? ui_->PnlAdvanced : ui_->PnlFields;
        auto* field = new TDataLinkField(info, panel);
        field->setValue(model_.value(info.name));
        connect(field, &TDataLinkField::valueChanged, this,
                [this, field] { model_.setValue(field->property().name, field->value()); });
        // The label and the field tell what the property does.
        auto* label = new QLabel(qs(info.name) + ':', panel);
        const QString help = propertyHelp(model_.provider(), info.name);
        label->setToolTip(help);
        field->setToolTip(help);
        (info.advanced ? ui_->PnlAdvancedLayout : ui_->PnlFieldsLayout)->addRow(label, field);
        if (info.advanced)
            rowHeight = std::max(rowHeight, field->sizeHint().height());
        anyAdvanced = anyAdvanced || info.advanced;
        advancedSet = advancedSet || (info.advanced && !model_.value(info.name).empty());
    }
    // Eight rows at least, so that the dialog fits a small screen; a taller
    // dialog gives the part all it needs, and only what it cannot give scrolls.
    const int spacing = std::max(ui_->PnlAdvancedLayout->verticalSpacing(), 0);
    ui_->SAAdvanced->setMinimumHeight(
        std::min(ui_->PnlAdvancedLayout->rowCount(), AdvancedRowsShown) * (rowHeight + spacing));
    ui_->BtnAdvanced->setVisible(anyAdvanced);
    ui_->BtnAdvanced->setChecked(advancedSet);
    showAdvanced(advancedSet);
    {
        const QSignalBlocker shownNotEntered(ui_->EdFurther);
        ui_->EdFurther->setText(qs(model_.further()));
    }
    ui_->LblProvider->setText(
        chosen ? QStringLiteral("Vlastnosti připojení poskytovatele %1:").arg(qs(model_.provider()))
               : QStringLiteral("Nejprve vyberte poskytovatele na stránce Poskytovatel."));
    ui_->EdFurther->setEnabled(chosen);
    ui_->BtnTestConnection->setEnabled(chosen);
}

// The advanced properties open at their whole height where the screen has
// room for it, and scroll in what it leaves otherwise.
void TDataLinkDialog::showAdvanced(bool shown)
{
    ui_->BtnAdvanced->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    ui_->SAAdvanced->setVisible(shown && ui_->BtnAdvanced->isVisibleTo(this));
    if (isVisible())
        adjustSize();
}

// The dialog opens with the advanced part at its eight rows, so that it fits a
// small screen; made taller, it gives the part the rest of its rows.
QSize TDataLinkDialog::sizeHint() const
{
    QSize hint = QDialog::sizeHint();
    // Opened, the part counts on either page: the pages share one size.
    if (!ui_->SAAdvanced->isHidden())
        hint.rheight() -=
            std::max(ui_->SAAdvanced->sizeHint().height() - ui_->SAAdvanced->minimumHeight(), 0);
    return hint;
}

std::string TDataLinkDialog::resultString() const
{
    return result() == QDialog::Accepted ? built_ : initial_;
}

void TDataLinkDialog::accept()
{
    try {
        built_ = model_.connectionString();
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
        text = model_.connectionString();
    } catch (const Exception& e) {
        MessageDlg(qs(e.Message()), TMsgDlgType::mtError, this);
        return;
    }
    if (const auto error = openingError(text))
        MessageDlg(QStringLiteral("Test připojení se nezdařil: ") + qs(model_.masked(*error)),
                   TMsgDlgType::mtError, this);
    else
        MessageDlg(QStringLiteral("Test připojení proběhl úspěšně."), TMsgDlgType::mtInformation,
                   this);
}

std::string TDataLinkDialog::prompt(QWidget* parent, const std::string& initial,
                                    const std::string& proposal)
{
    const TScopedCursor arrow(Qt::ArrowCursor);
    TDataLinkDialog dialog(initial, parent, proposal);
    dialog.exec();
    return dialog.resultString();
}
