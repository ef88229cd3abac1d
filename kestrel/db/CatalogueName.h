#pragma once
// Which catalogue a name means: a local file, attached in-process, or a
// catalogue on a Firebird server written HOST[/PORT]:PATH, where PATH is the
// server's path of the file or an alias it knows. The credentials of a
// server catalogue: the user name and a password that is only ever held in
// memory.

#include <QString>

struct CatalogueName {
    bool remote = false;
    QString host;     // remote only
    int port = 0;     // remote only; 0 is the server's default
    QString path;     // the file (local) or the path or alias on the server
    // Why a text written as a server name is not one (a port out of range,
    // an IPv6 address without brackets, no path); empty for a usable name.
    // Such a name is neither remote nor a file to look for.
    QString malformed;

    // HOST[/PORT]:PATH for a server catalogue, the file name for a local one.
    static CatalogueName parse(const QString &text);
    static CatalogueName server(const QString &host, int port, const QString &path);

    // What the client library is given.
    QString connectionString() const;
    // What the status bar and the recent list show: host:path, or the bare
    // file name of a local catalogue.
    QString displayName() const;
};

struct CatalogueLogin {
    QString user;
    QString password;
};

// The login for a server catalogue when the caller names none: ISC_USER
// (else SYSDBA) and ISC_PASSWORD, as the Firebird client takes them.
CatalogueLogin environmentLogin();

// The login a batch program uses: `user` when given, else the environment's;
// the password from the first line of `passwordFile` when given, else
// ISC_PASSWORD. False with `error` set when the file cannot be read, is not
// a regular file or its first line is longer than a password can be.
// `warning` is set when others than its owner may read the file.
bool resolveLogin(const QString &user, const QString &passwordFile, CatalogueLogin &login, QString &error,
                  QString *warning = nullptr);
