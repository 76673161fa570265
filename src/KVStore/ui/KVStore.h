#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

// The store window (least form): the signals through which the store page
// installs and removes items, and the messages the window sends the page,
// kept until a page is there to take them.
class KVStore : public QWidget
{
    Q_OBJECT
public:
    explicit KVStore(QWidget *parent = nullptr);

    // Messages sent to the page, oldest first.
    QList<QJsonObject> pendingMessages() const { return messages; }
    // How often the page was asked to reload.
    int reloadCount() const { return reloads; }

public slots:
    void sendMessage(const QJsonObject &message);
    void reloadStore();

signals:
    void sigPrintLog(QString message);
    void sigShowKeyvane();
    void sigLoadPlugin(QString pluginName, QString pluginPath);
    void sigUninstallPlugin(QString pluginName, QString pluginPath);
    void sigLoadIconPack(QString iconName, QString iconPath);
    void sigUninstallIconPack(QString iconName, QString iconPath);
    void sigUninstallScenes(QString scenesName, QString scenesPath);
    void sigShowRedownloadedPlugin(QString pluginName, QString pluginPath);
    void sigHideRedownloadedPlugin(QString pluginName, QString pluginPath);

private:
    QList<QJsonObject> messages;
    int reloads = 0;
};
