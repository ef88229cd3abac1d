#pragma once
// Permission cases: the tests run as root, whom permissions do not stop, so
// the work runs in a child process that has dropped to an unprivileged user.

#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace unprivileged {

constexpr uid_t kUser = 65534; // "nobody"
constexpr gid_t kGroup = 65534;

// Empty when the current user can run work unprivileged (that is, it is
// root); otherwise why it cannot, for a skip message.
QString whyNot();

// Runs `work` in a forked child as kUser/kGroup and returns its result
// (0..255). nullopt when the child could not drop its rights or died.
std::optional<int> run(const std::function<int()> &work);

// Gives `path` to kUser (files the child shall be able to write).
bool giveToUser(const QString &path);

// Leaves `folder` open to kUser for reading and entering but not for
// writing: new files cannot be made there, while files given to kUser can
// still be written in place.
bool shutToUser(const QString &folder);

} // namespace unprivileged
