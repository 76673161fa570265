// Writes the seed packages of fuzz_package into the folder it is given.
#include "RawArchive.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

const QString kSub = QStringLiteral("FUZZSUB1-0000-0000-0000-000000000001.kvProfile");

QByteArray manifest(const QJsonObject &actions, const QString &name)
{
    return QJsonDocument(QJsonObject{{"Actions", actions},
                                     {"DeviceModel", "20GBA9901"},
                                     {"DeviceUUID", "RASTEL"},
                                     {"Name", name},
                                     {"Pages", QJsonObject{{"Current", ""}, {"Pages", QJsonArray{"", kSub}}}},
                                     {"Version", "1.0"}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject folderAction()
{
    return QJsonObject{{"UUID", "com.brightwell.keyvane.profile.openchild"},
                       {"Settings", QJsonObject{{"ProfileUUID", kSub}}},
                       {"States", QJsonArray{QJsonObject{{"TitleShow", "true"}, {"FSize", "9"}}}}};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_package <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QByteArray main = manifest(QJsonObject{{"0,0", folderAction()}}, "Work");
    const QByteArray sub = manifest(QJsonObject{}, "Sub");
    const QByteArray picture("\x89PNG\r\n\x1a\n", 8);

    const QList<QPair<QString, QList<RawArchive::Entry>>> seeds = {
        {"profile",
         {{"manifest.json", main},
          {"Images/", {}, 040755},
          {"Images/KEY.png", picture},
          {"profiles/" + kSub + "/manifest.json", sub}}},
        {"one-folder", {{"Work.kvProfile/manifest.json", main}}},
        {"no-manifest", {{"Images/KEY.png", picture}}},
        {"parent-entry", {{"manifest.json", main}, {"../outside.txt", "x"}}},
        {"absolute-entry", {{"manifest.json", main}, {"/tmp/keyvane-fuzz-absolute.txt", "x"}}},
        {"symbolic-link", {{"manifest.json", main}, {"Images/link", "/etc/passwd", 0120777}}},
        {"empty", {}},
    };
    int written = 0;
    for (const auto &seed : seeds) {
        if (RawArchive::write(folder + "/" + seed.first + ".zip", seed.second))
            ++written;
        else
            std::fprintf(stderr, "seeds_package: can not write %s\n", qPrintable(seed.first));
    }
    return written == seeds.size() ? 0 : 1;
}
