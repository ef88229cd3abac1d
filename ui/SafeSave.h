#pragma once
// SafeSave: the one way the programs replace the content of a file (logs,
// settings, pin-out files, workbooks). Every save goes through here.
//
// - Normally the new content goes to a temporary file beside the target,
//   every byte of it checked and synced, which then replaces it; a failed
//   save leaves the old file whole.
// - A folder the user may not write, holding a file the user may write, or a
//   shared folder (sticky bit) where another user's file may be written but
//   not replaced: the file is written in place. A copy of its old content is
//   kept in the temporary folder first and put back when the write fails;
//   only when that fails too is the old content lost there, and the error
//   says where the copy is.
// A writer that can only produce a file at a path of its own (a library)
// writes to a temporary file elsewhere and hands it to copyFile().
//
// QtCore only; no widgets.

#include <QByteArray>
#include <QString>
#include <functional>

namespace safesave {

struct Error {
    int code = 0; // the system's error code (errno), EIO when none was given
    QString text; // readable reason, without the file name
};

// Makes `data` the content of `path`. False with `error` filled on failure;
// the old content then stays as it was (see above for the one exception).
bool writeFile(const QString &path, const QByteArray &data, Error *error = nullptr);

// Hands a piece of the new content on; false with the error filled when it
// could not be written.
using Put = std::function<bool(const char *data, qint64 size, Error &e)>;
// Produces the new content through `put`; false (with the error filled)
// abandons the save. It may be run a second time from the start (when the
// first way of saving fails late), so it must give the same content again.
using Body = std::function<bool(const Put &put, Error &e)>;

// Makes what `body` produces the content of `path`, written as it comes
// instead of held whole in memory. As writeFile otherwise.
bool writeStream(const QString &path, const Body &body, Error *error = nullptr);

// Makes the content of the file `source` the content of `path`, read in
// chunks; `source` is left alone.
bool copyFile(const QString &source, const QString &path, Error *error = nullptr);

} // namespace safesave
