#pragma once

#include <QObject>
#include <QSize>
#include <QString>

class KVDevice;
struct ImageStruct;
class KVUploadProgressFollower;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// The form of the windows that upload one picture to a device: a path row
// with its chooser button, one row of the window's own, the progress row and
// the upload button, in the windows' shared dark style.
class KVUploadWindowForm : public QObject
{
    Q_OBJECT
public:
    struct Texts
    {
        QString pathPlaceholder;
        QString selectToolTip;
        QString selectObjectName;
        QString uploadText;
        QString uploadObjectName;
    };

    // Lays the rows out in the window; `ownRow` goes between the path row
    // and the progress row.
    KVUploadWindowForm(QWidget *window, const Texts &texts, QLayout *ownRow);

    // A caption label of the form's first column.
    static QLabel *rowLabel(const QString &caption, QWidget *parent);
    // A row; without margins unless asked.
    static QHBoxLayout *row(bool margins);
    // The picture size the screen of a model shows whole (screensavers,
    // GIF mode); empty for models without one.
    static QSize fullScreenPictureSize(const QString &model);

    // A shown window follows the device's reports (the first device it was
    // shown with, until closed) and starts with an empty form.
    void windowShown(KVDevice *device);
    // Closing cancels an unfinished upload of the device and stops following.
    void windowClosed(KVDevice *device);
    // Lets the user choose an existing file into the path field.
    void choosePath(const QString &title, const QString &filter);
    void setEnabled(bool enabled);

    // Checks, in order, that a path was given (else `missingPathText`), that
    // the device is open on a model with a full-screen picture size, and that
    // the picture has that size. Shows the box of the first failing check.
    bool readyToUpload(KVDevice *device, const QString &missingPathText) const;
    // Queues the picture record followed by the device's finish command;
    // nothing without a device.
    static void queueUpload(KVDevice *device, const ImageStruct &record);

    QLineEdit *pathEdit = nullptr;
    QPushButton *selectButton = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *uploadButton = nullptr;
    KVUploadProgressFollower *progress = nullptr;

private:
    QWidget *window;
    bool following = false;

signals:
    // The rows the form does not own follow these.
    void sigEnabledChanged(bool enabled);
    // The form was emptied for a newly shown window.
    void sigReset();
};
