/*
 * Builds the Connect to Server dialog and hands back its fields as a catalogue name and login. The
 * combo holds the "new server catalogue" entry at index 0 and the recent entries after it, so
 * entry i of m_recent sits at index i+1; choosing one fills host, port, path and user from it.
 * updateOk keeps OK enabled only while host, path and user are non-blank. ShowConnectServer builds
 * the dialog, may overwrite its fields with an earlier attempt through keepTyped, and reads
 * choice() only after OK.
 */
#include "ufrmConnectServer.h"

#include "ui/ModalSeam.h"
#include "ui/OkCancelFrame.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

QList<TRecentServer> withRecentServer(QList<TRecentServer> list, const TRecentServer &entry)
{
    // Entries are equal only when catalogue and user match exactly, so one catalogue under another
    // user is a separate entry. Example: with five entries, adding a new one puts it first and
    // drops the last.
    list.removeAll(entry);
    list.prepend(entry);
    while (list.size() > MaxRecentServers)
        list.removeLast();
    return list;
}

TfrmConnectServer::TfrmConnectServer(const QList<TRecentServer> &recent, QWidget *parent)
    : QDialog(parent), m_recent(recent)
{
    setObjectName("frmConnectServer");
    setWindowTitle(tr("Connect to Server"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    form->setContentsMargins(12, 12, 12, 4);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

    Recent_ComboBox = new QComboBox(this);
    Recent_ComboBox->setObjectName("Recent_ComboBox");
    Recent_ComboBox->addItem(tr("(new server catalogue)"));
    for (const TRecentServer &r : recent)
        Recent_ComboBox->addItem(QStringLiteral("%1 (%2)").arg(r.catalogue, r.user));
    // With no recent entries only the index 0 entry exists, so the combo is disabled.
    Recent_ComboBox->setEnabled(!recent.isEmpty());
    Host_Edit = new QLineEdit(QStringLiteral("localhost"), this);
    Host_Edit->setObjectName("Host_Edit");
    Port_SpinBox = new QSpinBox(this);
    Port_SpinBox->setObjectName("Port_SpinBox");
    Port_SpinBox->setRange(0, 65535);
    // 0 leaves the port to the client: the server's usual 3050.
    Port_SpinBox->setSpecialValueText(tr("default (3050)"));
    Path_Edit = new QLineEdit(this);
    Path_Edit->setObjectName("Path_Edit");
    Path_Edit->setPlaceholderText(tr("path on the server or alias"));
    Path_Edit->setMinimumWidth(320);
    const CatalogueLogin env = environmentLogin();
    User_Edit = new QLineEdit(env.user, this);
    User_Edit->setObjectName("User_Edit");
    Password_Edit = new QLineEdit(env.password, this);
    Password_Edit->setObjectName("Password_Edit");
    Password_Edit->setEchoMode(QLineEdit::Password);

    form->addRow(tr("&Recent:"), Recent_ComboBox);
    form->addRow(tr("&Host:"), Host_Edit);
    form->addRow(tr("P&ort:"), Port_SpinBox);
    form->addRow(tr("&Database:"), Path_Edit);
    form->addRow(tr("&User:"), User_Edit);
    form->addRow(tr("&Password:"), Password_Edit);
    outer->addLayout(form);
    auto *buttons = new T_frmOkCancel(this);
    OkBtn = buttons->okButton();
    CancelBtn = buttons->cancelButton();
    outer->addWidget(buttons);

    // These connections come before the preselection below, so setting index 1 runs
    // Recent_ComboBoxChange and fills the fields from the last catalogue.
    connect(Recent_ComboBox, &QComboBox::currentIndexChanged, this, &TfrmConnectServer::Recent_ComboBoxChange);
    for (QLineEdit *e : {Host_Edit, Path_Edit, User_Edit})
        connect(e, &QLineEdit::textChanged, this, &TfrmConnectServer::updateOk);
    // The catalogue connected last is the likeliest next one.
    if (!recent.isEmpty())
        Recent_ComboBox->setCurrentIndex(1);
    // Called directly because the fields may not have changed since they were created, in which
    // case no textChanged signal has set the button.
    updateOk();
    Path_Edit->setFocus();
}

void TfrmConnectServer::Recent_ComboBoxChange(int index)
{
    // Index 0 and indexes past the list leave the fields as they are.
    if (index < 1 || index > m_recent.size())
        return;
    const TRecentServer &r = m_recent[index - 1];
    const CatalogueName n = CatalogueName::parse(r.catalogue);
    Host_Edit->setText(n.host);
    Port_SpinBox->setValue(n.port);
    Path_Edit->setText(n.path);
    User_Edit->setText(r.user);
    // A password of another user must not be sent to this one's login.
    Password_Edit->setText(r.user.compare(environmentLogin().user, Qt::CaseInsensitive) == 0
                               ? environmentLogin().password
                               : QString());
    Password_Edit->setFocus();
}

void TfrmConnectServer::updateOk()
{
    OkBtn->setEnabled(!Host_Edit->text().trimmed().isEmpty() && !Path_Edit->text().trimmed().isEmpty() &&
                      !User_Edit->text().trimmed().isEmpty());
}

TServerChoice TfrmConnectServer::choice() const
{
    TServerChoice c;
    c.name = CatalogueName::server(Host_Edit->text(), Port_SpinBox->value(), Path_Edit->text());
    // The user name is trimmed; the password is kept exactly as typed.
    c.login.user = User_Edit->text().trimmed();
    c.login.password = Password_Edit->text();
    return c;
}

void TfrmConnectServer::keepTyped(const TServerChoice &typed)
{
    // Index 0 makes Recent_ComboBoxChange return without touching the fields, so the typed values
    // set below stay.
    Recent_ComboBox->setCurrentIndex(0);
    Host_Edit->setText(typed.name.host);
    Port_SpinBox->setValue(typed.name.port);
    Path_Edit->setText(typed.name.path);
    User_Edit->setText(typed.login.user);
    Password_Edit->clear();
    Password_Edit->setFocus();
}

bool ShowConnectServer(const QList<TRecentServer> &recent, TServerChoice &choice, QWidget *parent,
                       const TServerChoice *typed)
{
    TfrmConnectServer dialog(recent, parent);
    // keepTyped runs after the constructor's preselection, so the earlier attempt's fields replace
    // those of the last recent catalogue.
    if (typed)
        dialog.keepTyped(*typed);
    if (modal::exec(dialog) != QDialog::Accepted)
        return false;
    choice = dialog.choice();
    return true;
}

#include "moc_ufrmConnectServer.cpp"
