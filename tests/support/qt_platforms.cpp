// Prints the names of the platforms Qt can start on, one a line, as Qt finds
// them: from the metadata of the platform plugins in its plugin folders. A
// test that needs a platform asks this rather than looking for a file, whose
// name and folder change between Qt versions and architectures.
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QSet>

#include <iostream>

namespace {

constexpr char platformInterface[] = "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QSet<QString> printed;
    for (const QString& folder : QCoreApplication::libraryPaths()) {
        const QDir platforms(folder + QStringLiteral("/platforms"));
        for (const QString& file : platforms.entryList(QDir::Files)) {
            const QJsonObject metaData = QPluginLoader(platforms.filePath(file)).metaData();
            if (!metaData.value(QStringLiteral("IID")).toString().startsWith(QLatin1String(platformInterface)))
                continue;
            const QJsonArray keys =
                metaData.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
            for (const auto& key : keys) {
                const QString name = key.toString().toLower();
                if (!printed.contains(name)) {
                    printed.insert(name);
                    std::cout << name.toStdString() << '\n';
                }
            }
        }
    }
    return 0;
}
