/*
 * Runs test work as the unprivileged kUser. run forks, and the child sheds its groups and rights
 * before calling the work while the parent waits for its exit code. whyNot gates this on root, and
 * giveToUser and shutToUser prepare the files and folders beforehand.
 */
#include "support/Unprivileged.h"

#include <QFile>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace unprivileged {

QString whyNot()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root to drop to an unprivileged user, and permissions stop this user anyway");
    return QString();
}

std::optional<int> run(const std::function<int()> &work)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        // Groups go first and the user last, because once setuid drops root the other calls would
        // fail.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser) != 0)
            ::_exit(254);
        const int r = work();
        ::_exit(r & 0xFF);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 254)
        return std::nullopt;
    return WEXITSTATUS(status);
}

bool giveToUser(const QString &path)
{
    return ::chown(QFile::encodeName(path).constData(), kUser, kGroup) == 0;
}

bool shutToUser(const QString &folder)
{
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

} // namespace unprivileged
