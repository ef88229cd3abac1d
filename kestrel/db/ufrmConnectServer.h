#pragma once
// The Connect to Server dialog: host, port, database path or alias, user
// name and password of a catalogue on a Firebird server, with the server
// catalogues connected last offered again (without their passwords).

#include "CatalogueName.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QPushButton;

// A server catalogue connected before: its name and user, never a password.
struct TRecentServer {
    QString catalogue; // HOST[/PORT]:PATH
    QString user;
    bool operator==(const TRecentServer &o) const { return catalogue == o.catalogue && user == o.user; }
};

// At most this many are kept, the last connected first.
inline constexpr int MaxRecentServers = 5;

// `list` with `entry` moved or added to its front, cut to the maximum.
QList<TRecentServer> withRecentServer(QList<TRecentServer> list, const TRecentServer &entry);

// What the dialog hands back on OK.
struct TServerChoice {
    CatalogueName name;
    CatalogueLogin login;
};

class TfrmConnectServer : public QDialog {
    Q_OBJECT
public:
    TfrmConnectServer(const QList<TRecentServer> &recent, QWidget *parent = nullptr);

    QComboBox *Recent_ComboBox;
    QLineEdit *Host_Edit;
    QSpinBox *Port_SpinBox;
    QLineEdit *Path_Edit;
    QLineEdit *User_Edit;
    QLineEdit *Password_Edit;
    QPushButton *OkBtn;
    QPushButton *CancelBtn;

    TServerChoice choice() const;
    // Shows what was typed for an attempt that failed, except the password.
    void keepTyped(const TServerChoice &typed);

private:
    void Recent_ComboBoxChange(int index);
    void updateOk();

    QList<TRecentServer> m_recent;
};

// Shows the dialog modally; true on OK with `choice` filled. With `typed`
// the fields start as typed there (the password empty).
bool ShowConnectServer(const QList<TRecentServer> &recent, TServerChoice &choice, QWidget *parent = nullptr,
                       const TServerChoice *typed = nullptr);
