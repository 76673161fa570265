#pragma once

#include <QImage>
#include <QJsonArray>
#include <QString>

// Writes a plugin folder declaring the given actions into the plugins
// folder, as the program's own are declared, with the picture as
// "Images/key.png" when one is given. Returns the folder.
QString writeBenchPlugin(const QString &folderName, const QJsonArray &actions, const QImage &keyPicture = QImage());
