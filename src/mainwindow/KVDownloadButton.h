#pragma once

#include <QPushButton>
#include <QString>

// The download progress button of the right toolbar; one for the program,
// reached through interfaceDownloadButton once made.
class KVDownloadButton : public QPushButton
{
    Q_OBJECT
public:
    explicit KVDownloadButton(QWidget *parent = nullptr);
    ~KVDownloadButton() override;

    static KVDownloadButton *interfaceDownloadButton;

    // Fixes the size and makes the button round.
    void setSize(int w, int h);

public slots:
    void updateDownloadProgress(QString productID, int current, int max);
    void removeDownloadItem(QString productID);
};
