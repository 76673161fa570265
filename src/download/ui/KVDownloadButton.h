#pragma once

#include <QHash>
#include <QPair>
#include <QPushButton>
#include <QString>

// The download button of the right toolbar: a ring showing the summed
// progress of all downloads around a round inner button. One for the
// program, reached through interfaceDownloadButton once made; hidden until
// the first progress report.
class KVDownloadButton : public QPushButton
{
    Q_OBJECT
public:
    explicit KVDownloadButton(QWidget *parent = nullptr);
    ~KVDownloadButton() override;

    static KVDownloadButton *interfaceDownloadButton;

    // Fixes the size; the ring width follows it (an eighth, even).
    void setSize(int width, int height);
    void hideThisBtn();

    qint64 currentProgressValue() const { return currentValue; }
    qint64 maximumProgressValue() const { return maxValue; }
    int ringWidth() const { return penWidth; }
    // Degrees of the progress arc, clockwise from 12 o'clock.
    int progressAngle() const;
    QPushButton *getInnerButton() const { return innerButton; }

public slots:
    void updateDownloadProgress(QString productID, int currentProgress, int maxValue);
    void removeDownloadItem(QString productID);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sizeInnerButton();
    void styleInnerButton();

    int minValue = 0;
    qint64 maxValue = 100;
    qint64 currentValue = 40;
    int penWidth = 4;
    QPushButton *innerButton = nullptr;
    QHash<QString, QPair<int, int>> progressTable;
};
