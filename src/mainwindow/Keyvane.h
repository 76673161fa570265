#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

// The main window. For now it prepares the data folders and the cache
// database, restores itself on a second start or a file-open event, and
// minimises instead of closing; the components it wires join as they exist.
class Keyvane : public QWidget
{
    Q_OBJECT
public:
    explicit Keyvane(QWidget *parent = nullptr);
    ~Keyvane() override;

    // Data folders (after a requested data reset), the current device and
    // the tables of "DataCache.db".
    static void checkRuntimeEnvironment();

    // With "--RunInBackground" among the arguments the window closes
    // (minimises) itself 500 ms later.
    void runInBackground(const QList<QString> &arguments);

public slots:
    // "<program>;<item>": an item is a profile package or a store link.
    // Shows the window in every case.
    void restoreWindow(QString arguments);
    // A mouse press anywhere in the application: wakes the current device.
    void pressedWindow();
    // Sets the restart flag and quits; the destructor starts the program again.
    void restartApp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void showKeyvane();

private:
    // Log window line (the log file until the log window exists).
    void printLog(const QString &text);

    bool needRestart = false;
    bool wasMaximized = false;
    QRect savedGeometry;
};
