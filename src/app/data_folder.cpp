#include "app/data_folder.h"
#include "install_places.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A folder compared by what it is on disk: /bin and /usr/bin are one folder on a
// merged-/usr system, and a symlinked prefix is still the prefix.
QString folder_identity(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

} // namespace

InstalledPlaces installed_places()
{
    InstalledPlaces p;
    p.bin_folder = QStringLiteral(VELMORA_INSTALLED_BIN_FOLDER);
    p.shared_folder = QStringLiteral(VELMORA_INSTALLED_SHARED_FOLDER);
    // The window's application data location. The command-line tool has another
    // application name, so the folder is named here rather than asked for by name.
    const QString data_home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data_home.isEmpty())
        p.user_data_folder = data_home + QStringLiteral("/Velmora");
    return p;
}

bool runs_installed(const QString& executable_folder, const QString& bin_folder)
{
    if (executable_folder.isEmpty() || bin_folder.isEmpty())
        return false;
    return folder_identity(executable_folder) == folder_identity(bin_folder);
}

SeedResult seed_data_folder(const QString& folder, const QString& shared_folder)
{
    SeedResult r;
    if (!QDir().mkpath(folder)) {
        r.error = QStringLiteral("Cannot create the data folder %1.").arg(folder);
        return r;
    }
    const QDir source(shared_folder);
    const QDir target(folder);
    QStringList files;
    QDirIterator it(shared_folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(source.relativeFilePath(it.next()));
    files.sort();
    for (const QString& name : files) {
        const QString to = target.filePath(name);
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
            continue;
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile from(source.filePath(name));
        if (!from.copy(to)) {
            r.error = QStringLiteral("Cannot copy %1 to %2: %3").arg(from.fileName(), to, from.errorString());
            return r;
        }
        // The shipped copies are read-only; the user's own are to be edited and saved.
        QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
        r.copied.append(name);
    }
    return r;
}
