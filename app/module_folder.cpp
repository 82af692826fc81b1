/*
 * Finds the folder of the running executable and picks a place for the error log, trying the
 * program's folder before the user's state folder.
 */
#include "module_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

QString GetModuleFolder() {
    // applicationDirPath needs the application object; before one exists the /proc link is read,
    // and the working directory stands in when that fails.
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return QDir::currentPath();
    }
    return QString::fromStdString(exe.parent_path().string());
}

QString ChooseLogFolder(const QString& programFolder, const QString& xdgStateHome,
                        const QString& homeFolder) {
    const QFileInfo program(programFolder);
    if (!programFolder.isEmpty() && program.isDir() && program.isWritable()) {
        return programFolder;
    }
    // Relative values of the variable are ignored, as the base directory rules ask.
    const QString stateHome = QDir::isAbsolutePath(xdgStateHome)
                                  ? xdgStateHome
                                  : homeFolder + QStringLiteral("/.local/state");
    // With no usable variable and the home folder /home/u this gives /home/u/.local/state/zr_tool;
    // mkpath also succeeds when the folder is already there.
    const QString folder = QDir::cleanPath(stateHome + QStringLiteral("/zr_tool"));
    if (!QDir().mkpath(folder)) {
        return QString();
    }
    return folder;
}

QString ChooseLogFolder(const QString& programFolder) {
    return ChooseLogFolder(programFolder, qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath());
}
