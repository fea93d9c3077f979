#include "app/startup.h"

#include <QFileInfo>

namespace quillbox {

bool isDatabaseArgument(const QString& argument) {
    if (!argument.toLower().endsWith(QStringLiteral(".qbxdb"))) {
        return false;
    }
    const QFileInfo info(argument);
    return info.exists() && info.isFile();
}

QString chooseDatabasePath(const QStringList& arguments, const ConfigService& config) {
    if (!arguments.isEmpty() && isDatabaseArgument(arguments.first())) {
        config.saveDatabasePath(arguments.first());
        return arguments.first();
    }
    return config.resolveOrCreateDefault();
}

} // namespace quillbox
