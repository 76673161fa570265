#pragma once

#include <QMainWindow>
#include <QString>

class QTextEdit;

// The log window: shows the lines components send while it is on screen,
// each with a time stamp, and keeps the last 1000 of them.
class KVDebugger : public QMainWindow
{
    Q_OBJECT
public:
    explicit KVDebugger(QWidget *parent = nullptr);

    static constexpr int kMaximumLines = 1000;

public slots:
    void onPrintLog(QString text);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTextEdit *textEdit = nullptr;
    bool ignoreLog = true;
};
