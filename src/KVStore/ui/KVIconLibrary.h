#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

// The icon library window (least form): the icon packs it lists, by
// folder, and the requests the main window relays to it.
class KVIconLibrary : public QWidget
{
    Q_OBJECT
public:
    explicit KVIconLibrary(QWidget *parent = nullptr);

    // "<folder>/<name>" of every pack listed, in loading order.
    QStringList iconPacks() const { return packs; }

public slots:
    void loadIconPack(QString iconPackName, QString iconPackPath, bool isNew);
    void requestUpadteIconPack(QString iconPackName, QString iconPackPath);
    // Drops the pack from the list and deletes its folder; a name that is
    // not one path component deletes nothing.
    void requestUninstallIconPack(QString iconPackName, QString iconPackPath);

signals:
    void sigUninstallIconLibrary(QString module, QString iconPackName);

private:
    QStringList packs;
};
