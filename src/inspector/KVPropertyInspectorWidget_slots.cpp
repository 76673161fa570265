/*
 * Takes edits made in the inspector's fields and carries them into the key that is bound to the
 * preview. A handler asks for that key, gives up when there is none, compares the new value with
 * the stored one, and writes a difference back into the key's JSON settings. Handlers that change
 * what the key looks like also redraw it and send the picture on. File choosers end by putting the
 * chosen path into a text field, and the handler for that field does the storing. The key is
 * looked up afresh in every handler rather than kept, so an edit goes to whichever key the preview
 * holds at that moment.
 */
#include "inspector/KVPropertyInspectorWidget.h"

#include "editors/KVBaseSelectButton.h"
#include "editors/MouseEventPluginWidget.h"
#include "inspector/KVActionSettings.h"
#include "inspector/KVDropTextEdit.h"
#include "inspector/KVInspectorText.h"
#include "inspector/KVProfileTarget.h"
#include "inspector/KVWebsiteImages.h"
#include "inspector/kvactionpropertyinspectorlabel.h"
#include "keys/KVActionCanvasLabel.h"
#include "keys/KVKeyInteraction.h"
#include "KVCommon/src/Utilities.h"
#include "profiles/KVProfileManager.h"
#include "settings/KVTextEdit.h"
#include "youtube/ui/YouTubePluginWidget.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSlider>
#include <QTextEdit>
#include <QUrl>

using namespace KVInspectorText;
namespace S = KVActionSettings;

namespace {

// A modal file or folder dialog run through the key runners; the chosen
// path, empty when cancelled.
QString runFileDialog(const QString &title, const QString &folder, QFileDialog::FileMode mode,
                      const QStringList &filters)
{
    // The dialog lives on the stack without a parent, so it is destroyed on return and the path
    // has to be copied out before that.
    QFileDialog dialog(nullptr, title, folder);
    dialog.setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    else
        dialog.setViewMode(QFileDialog::Detail);
    // Folder mode is called with an empty list, which leaves the dialog's name filters as they
    // are.
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (KVKeyInteraction::runDialog(&dialog) != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    // The modes used here pick a single entry, so the first one is the whole answer. The check for
    // an empty list keeps first() from being called on nothing.
    return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace

// Null when there is no preview or the preview holds no key. A non-null result therefore also
// proves that previewLabel is set, and callers rely on this when they use previewLabel without a
// check of its own.
KVActionCanvasLabel *KVPropertyInspectorWidget::boundKey() const
{
    return previewLabel ? previewLabel->getActionCanvasLabel() : nullptr;
}

// Changes one member by copying the key's settings, inserting the value and handing the whole
// object back, so the other members survive. With compare set, an equal stored value ends the call
// early, while a member that is missing counts as different and is written. The handlers below
// pass false, in most cases because they have already compared through the typed getter.
void KVPropertyInspectorWidget::writeSetting(const char *member, const QJsonValue &value, bool compare)
{
    KVActionCanvasLabel *key = boundKey();
    if (!key)
        return;
    QJsonObject settings = key->getSettings();
    const QLatin1String name(member);
    if (compare && settings.contains(name) && settings.value(name) == value)
        return;
    settings.insert(name, value);
    key->setSettings(settings);
}

// Needs a key obtained from boundKey(), since previewLabel is used unchecked. The redraw takes one
// of two paths, depending on whether a step of a multi action is being edited.
void KVPropertyInspectorWidget::redrawAndUpload(KVActionCanvasLabel *key)
{
    // Row -1 means that no step is selected. For a selected step just its icon in the preview is
    // renewed; the key's own picture is neither redrawn nor sent.
    if (multiActionConfigShown && multiActionItemRow != -1) {
        previewLabel->setMultiActionItemPixmap(stepIcon(key, multiActionItemRow, true));
        return;
    }
    // The order matters: the picture is rebuilt first, so that both the preview and the upload get
    // the new one.
    key->updateThisPixmap();
    previewLabel->setPixmap(key->getThisPixmap());
    key->sendThisPixmap();
    key->tryToStartMotionGraphMovie();
}

// ---- Header and contents -------------------------------------------------------

void KVPropertyInspectorWidget::deleteCurrentAction()
{
    if (KVActionCanvasLabel *key = boundKey())
        emit key->sigDeleteThisAction();
}

// Opens the contents of a container action by emitting the same signals as a double click on the
// key. Which signal goes out depends on the suffix of the action's UUID; other actions have
// nothing to open and fall through silently.
void KVPropertyInspectorWidget::showDirWidget()
{
    KVActionCanvasLabel *key = boundKey();
    if (!key)
        return;
    const QString suffix = S::suffixOf(key->getActionData().UUID);
    if (suffix == QLatin1String("profile.openchild")) {
        emit key->doubleClickedFolderAction(key->getActionData());
        emit key->sigShowSelectActionTipsWidget();
    } else if (suffix == QLatin1String("multiactions.routine") || suffix == QLatin1String("multiactions.random")) {
        emit key->doubleClickedMultiAction(key);
    } else if (suffix == QLatin1String("system.KnobOperatingGroup")) {
        emit key->doubleClickedKnobOperatingGroupAction(key);
    }
}

// ---- Profile, page and brightness ---------------------------------------------

void KVPropertyInspectorWidget::onSwitchProfileItemChanged(int newItemIndex)
{
    KVActionCanvasLabel *key = boundKey();
    if (!key)
        return;
    const QString stored = KVProfileTarget::storedName(profileSelector->getItemIndexUUID().value(newItemIndex));
    // Rows 0 and 1 are not profiles, so their value is stored without a lookup in the device's
    // list and the page chooser is hidden. Row 2 is the first one that has to match an existing
    // profile.
    if (newItemIndex <= 1) {
        key->setActionProfileUUID(stored);
        pageNumberPage->hide();
        return;
    }
    // A profile row: only a profile the device still has is stored.
    const QList<ProfileInformation> profiles = deviceProfiles();
    const int found = KVProfileTarget::find(profiles, stored);
    // The key keeps its earlier target here, because nothing has been stored yet. The page rows
    // are cleared so that none from another profile remain.
    if (found < 0) {
        pageSelector->clearItems();
        pageNumberPage->hide();
        return;
    }
    key->setActionProfileUUID(stored);
    const int n = KVProfileTarget::pageCount(profiles.at(found));
    // The rows have to exist before row 0 can be made the default.
    setPageRows(n);
    KVProfileManager::instance()->pageIndexCount = n;
    pageSelector->setDefaultItem(0);
    // Called directly so that a new profile starts on its first page and the key is redrawn,
    // without depending on the selector to report the change.
    onPageIndexChanged(0);
    pageNumberPage->show();
}

void KVPropertyInspectorWidget::onPageIndexChanged(int newPageIndex)
{
    KVActionCanvasLabel *key = boundKey();
    if (!key)
        return;
    // Rows count from 0 and stored pages from 1, so row 0 is stored as page 1 and row 4 as page 5.
    key->setPageIndex(newPageIndex + 1);
    redrawAndUpload(key);
}

void KVPropertyInspectorWidget::onDeviceBrightnessActionChanged(int newActionIndex)
{
    KVActionCanvasLabel *key = boundKey();
    if (!key || S::brightnessAction(key->getSettings()) == newActionIndex)
        return;
    writeSetting(S::ActionIdx, newActionIndex, false);
    redrawAndUpload(key);
}

// ---- Website ------------------------------------------------------------------

void KVPropertyInspectorWidget::webUrlChanged(QString newUrl)
{
    KVActionCanvasLabel *key = boundKey();
    if (!key || S::path(key->getSettings()) == newUrl)
        return;
    // Stored before the check below, so half-typed text is kept too. Clearing the field, for
    // instance, stores the empty text, and since an empty QUrl is not valid the picture is left
    // alone.
    writeSetting(S::Path, newUrl, false);
    const QUrl url(newUrl);
    if (!url.isValid())
        return;
    // The icon chain takes the site: scheme, host and port as typed.
    QString site = url.host(QUrl::FullyDecoded).isEmpty()
                       ? newUrl
                       : url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                      | QUrl::RemoveUserInfo)
                             .toString();
    // On this device a picture that KVWebsiteImages has for the address takes precedence, and the
    // icon lookup is skipped. Without such a picture the code goes on to the lookup as on other
    // devices.
    if (Utilities::getCurrentDevice() == QLatin1String("HESTRIC")) {
        const QString image = KVWebsiteImages::imageFor(newUrl);
        if (!image.isEmpty()) {
            key->setImage(image);
            key->updateThisPixmap();
            key->sendThisPixmap();
            return;
        }
    }
    previewLabel->tryToGetWebUrlIconUseLink(site, QString());
}

void KVPropertyInspectorWidget::webCheckStateChanged(int checkState)
{
    KVActionCanvasLabel *key = boundKey();
    if (!key)
        return;
    // The box means the opposite of the setting: unchecked (0) stores true, checked (2) stores
    // false.
    const bool openInBrowser = checkState == 0;
    if (S::openInBrowser(key->getSettings()) != openInBrowser)
        writeSetting(S::OpenInBrowser, openInBrowser, false);
}

// ---- Open ---------------------------------------------------------------------

void KVPropertyInspectorWidget::takeFileIntoOpenPage(KVActionCanvasLabel *key, const QString &path)
{
    const FileInformation info = key->getFileInformation(path);
    key->setFileInformation(info);
    Utilities::saveOpenFilePath(info.dirPath);
    // The stock picture stays in place unless the file has an icon and that icon was saved
    // successfully, so the key is not pointed at an image that failed to be written.
    QString image = QStringLiteral("Images/btn_launch");
    if (!info.icon.isNull()) {
        const QString name = KVProfileManager::instance()->getCustomImagesName(key->getCurrentProfilePath(),
                                                                              QStringLiteral("png"));
        if (info.icon.save(key->getCustomImagesAbsolutePath(name), "PNG", 100))
            image = name;
    }
    key->setImage(image);
    titleEdit->setPlainText(info.baseName);
}

void KVPropertyInspectorWidget::filePathChanged()
{
    // Both path fields share this slot and are told apart by the sender. It therefore has to run
    // from a field's signal; called directly there is no sender and it returns at once.
    auto *edit = qobject_cast<KVDropTextEdit *>(sender());
    KVActionCanvasLabel *key = boundKey();
    if (!edit || !key)
        return;
    const QString path = edit->toPlainText();
    // Text that is already stored ends here, so a field being filled with the key's own path does
    // not replace its title or picture.
    if (path == S::path(key->getSettings()))
        return;
    if (edit == pathEdit) {
        takeFileIntoOpenPage(key, path);
    } else if (edit == audioPathEdit) {
        // Playback is stopped before the sound behind the action changes.
        emit key->sigStopAudioPlay(key->getActionID());
        const FileInformation info = key->getFileInformation(path);
        key->setFileInformation(info);
        // A sound's folder is where the sound chooser opens next.
        Utilities::saveSelectAudioFilePath(info.dirPath);
        titleEdit->setPlainText(info.baseName);
    } else {
        return;
    }
    writeSetting(S::Path, path, false);
}

void KVPropertyInspectorWidget::selectDir()
{
    const QString folder = runFileDialog(text("SelectDir", QStringLiteral("Select Folder")), Utilities::getOpenFilePath(),
                                         QFileDialog::Directory, {});
    // The path field takes it over: picture, title and "path" follow from there.
    if (!folder.isEmpty() && boundKey())
        pathEdit->setPlainText(folder);
}

void KVPropertyInspectorWidget::selectFile()
{
    const QString file = runFileDialog(text("SelectFile", QStringLiteral("Select a document")),
                                       Utilities::getOpenFilePath(), QFileDialog::ExistingFile,
                                       {text("AllFile", QStringLiteral("All files")) + QStringLiteral("(* *.url)"),
                                        text("App", QStringLiteral("App")) + QStringLiteral(" (*.exe)"),
                                        text("Shortcut", QStringLiteral("Shortcut")) + QStringLiteral(" (*.lnk)")});
    if (!file.isEmpty() && boundKey())
        pathEdit->setPlainText(file);
}

void KVPropertyInspectorWidget::openArgumentsLineEditContentChanged(QString newopenArguments)
{
    KVActionCanvasLabel *key = boundKey();
    if (key && S::appArguments(key->getSettings()) != newopenArguments)
        writeSetting(S::AppArguments, newopenArguments, false);
}

// ---- Text and password ----------------------------------------------------------

void KVPropertyInspectorWidget::textEditContentChanged()
{
    // The counter and the setting both use the cut text, while the field itself is not altered.
    // With a limit of 500, a text of 620 characters would show "500 / 500".
    const QString kept = S::cut(textEdit->toPlainText(), maxTextLength);
    textLengthLabel->setText(QStringLiteral("%1 / %2").arg(kept.size()).arg(maxTextLength));
    KVActionCanvasLabel *key = boundKey();
    if (key && S::pastedText(key->getSettings()) != kept)
        writeSetting(S::PastedText, kept, false);
}

void KVPropertyInspectorWidget::passwordLineEditContentChanged(QString newPassword)
{
    KVActionCanvasLabel *key = boundKey();
    if (key && S::pastedText(key->getSettings()) != newPassword)
        writeSetting(S::PastedText, newPassword, false);
}

void KVPropertyInspectorWidget::textCheckStateChanged(int checkState)
{
    KVActionCanvasLabel *key = boundKey();
    // Any state other than 0 counts as checked, so the comparison is between two booleans.
    if (key && S::isSendingEnter(key->getSettings()) != (checkState != 0))
        writeSetting(S::IsSendingEnter, checkState != 0, false);
}

void KVPropertyInspectorWidget::useCopyAndPasteStateChanged(int checkState)
{
    KVActionCanvasLabel *key = boundKey();
    if (key && S::useCopyAndPaste(key->getSettings()) != (checkState != 0))
        writeSetting(S::UseCopyAndPaste, checkState != 0, false);
}

// ---- Mouse event ------------------------------------------------------------------

void KVPropertyInspectorWidget::mouseEventEventChanged(int eventIndex)
{
    KVActionCanvasLabel *key = boundKey();
    if (!key)
        return;
    QJsonObject settings = key->getSettings();
    // Button choices belong to one kind of event, so a new kind resets the button to 0. Both
    // members go in with one setSettings call, and the key never holds the new event with the old
    // button. When the event is unchanged the stored button stays.
    if (S::mouseEventIndex(settings) != eventIndex) {
        settings.insert(QLatin1String(S::MouseEventIndex), eventIndex);
        settings.insert(QLatin1String(S::MouseButtonIndex), 0);
        key->setSettings(settings);
    }
    // Runs even when nothing was written, so the page shown follows the selected event. An index
    // outside 0 to 3 leaves the current page in place.
    switch (eventIndex) {
    case 0: mouseEventWidget->showMouseClickWidget(0); break;
    case 1: mouseEventWidget->showMouseDoubleClickWidget(0); break;
    case 2: mouseEventWidget->showMouseMoveWidget(); break;
    case 3: mouseEventWidget->showMouseWheelRollWidget(0); break;
    default: break;
    }
}

void KVPropertyInspectorWidget::mouseButtonClicked(int radioButtonid)
{
    // Written without a comparison, so clicking the same button again stores the same value once
    // more.
    writeSetting(S::MouseRadioButtonIndex, radioButtonid, false);
}

void KVPropertyInspectorWidget::mouseEventButtonChanged(int buttonIndex)
{
    KVActionCanvasLabel *key = boundKey();
    if (key && S::mouseButtonIndex(key->getSettings()) != buttonIndex)
        writeSetting(S::MouseButtonIndex, buttonIndex, false);
}

void KVPropertyInspectorWidget::mouseEventCoordinateChanged(int xCoordinate, int yCoordinate)
{
    KVActionCanvasLabel *key = boundKey();
    if (!key)
        return;
    QJsonObject settings = key->getSettings();
    // Skipped only when both coordinates match. A move from (10, 20) to (10, 25) writes the pair
    // together in one step.
    if (S::xCoordinate(settings) == xCoordinate && S::yCoordinate(settings) == yCoordinate)
        return;
    settings.insert(QLatin1String(S::XCoordinate), xCoordinate);
    settings.insert(QLatin1String(S::YCoordinate), yCoordinate);
    key->setSettings(settings);
}

void KVPropertyInspectorWidget::amountOfWheelMovementChanged(int amountOfWheelMovement)
{
    KVActionCanvasLabel *key = boundKey();
    if (key && S::amountOfWheelMovement(key->getSettings()) != amountOfWheelMovement)
        writeSetting(S::AmountOfWheelMovement, amountOfWheelMovement, false);
}

void KVPropertyInspectorWidget::getCurrentMouseCoordinate(int x, int y)
{
    // Updates the display alone; the stored coordinates change through
    // mouseEventCoordinateChanged.
    if (mouseEventWidget->isVisible())
        mouseEventWidget->updateCurrentCoordinateDisplay(x, y);
}

// ---- Sound ---------------------------------------------------------------------------

void KVPropertyInspectorWidget::selectAudioFile()
{
    const QString file = runFileDialog(
        text("SelectAudioFile", QStringLiteral("Select Audio File")), Utilities::getSelectAudioFilePath(),
        QFileDialog::ExistingFile,
        {text("Audio", QStringLiteral("Audio"))
         + QStringLiteral(" ( *.mp3 *.wav *.mp4 *.m4a *.m4b *.m4p *.mov *.aiff *.flac )")});
    KVActionCanvasLabel *key = boundKey();
    if (file.isEmpty() || !key)
        return;
    emit key->sigStopAudioPlay(key->getActionID());
    const FileInformation info = key->getFileInformation(file);
    key->setFileInformation(info);
    // The chooser opens next time in the sound's own folder.
    Utilities::saveSelectAudioFilePath(info.dirPath);
    titleEdit->setPlainText(info.baseName);
    // The path setting is not written here. Filling the field leaves that to filePathChanged,
    // which handles this field's edits.
    audioPathEdit->setPlainText(file);
}

void KVPropertyInspectorWidget::audioPlayTypeChanged(int actionType)
{
    KVActionCanvasLabel *key = boundKey();
    if (!key)
        return;
    // Comes before the comparison, so choosing the type that is already stored still stops the
    // sound.
    emit key->sigStopAudioPlay(key->getActionID());
    if (S::audioPlayType(key->getSettings()) != actionType)
        writeSetting(S::ActionType, actionType, false);
}

void KVPropertyInspectorWidget::volumeChanged(int volume)
{
    KVActionCanvasLabel *key = boundKey();
    if (!key)
        return;
    // Playback receives the volume as a fraction of the slider's range, while the setting keeps
    // the raw position: with a maximum of 100, position 25 is sent as 0.25 and stored as 25. It is
    // sent before the comparison, so a running sound follows the slider in any case.
    emit key->sigAdjustAudioPlayVolume(key, key->getActionID(), double(volume) / volumeSlider->maximum());
    if (S::volume(key->getSettings()) != volume)
        writeSetting(S::Volume, volume, false);
}

void KVPropertyInspectorWidget::audioOutputDeviceChanged(QAudioDevice device)
{
    // While a page is filled the chooser may fall back to the default
    // output; that is not the user's choice.
    KVActionCanvasLabel *key = boundKey();
    if (filling || !key)
        return;
    emit key->sigStopAudioPlay(key->getActionID());
    // The device is remembered by its description text, which is also what the comparison uses.
    if (S::outputType(key->getSettings()) != device.description())
        writeSetting(S::OutputType, device.description(), false);
}

// ---- YouTube, network and vMix ---------------------------------------------------------

void KVPropertyInspectorWidget::youtubeChatMessageChanged(QString message)
{
    KVActionCanvasLabel *key = boundKey();
    if (key && S::chatMessage(key->getSettings()) != message)
        writeSetting(S::ChatMessage, message, false);
}

void KVPropertyInspectorWidget::networkIPChanged(QString ip)
{
    KVActionCanvasLabel *key = boundKey();
    if (key && S::networkIP(key->getSettings()) != ip)
        writeSetting(S::NetworkIP, ip, false);
}

void KVPropertyInspectorWidget::networkPortChanged(QString port)
{
    // Only ports from 1 to 65535 are stored; clearing the field stores the
    // empty text. The field shows whether what it holds was taken.
    showPortCheck(port);
    KVActionCanvasLabel *key = boundKey();
    // A rejected entry leaves the last accepted port stored. If 8080 was stored and the field now
    // reads 80800, the field shows the error icon and the setting remains 8080.
    if (!key || (!port.isEmpty() && !S::isPort(port)))
        return;
    if (S::networkPort(key->getSettings()) != port)
        writeSetting(S::NetworkPort, port, false);
}

void KVPropertyInspectorWidget::showPortCheck(const QString &port)
{
    // The icon is optional, and without it port entries are still checked and stored by the
    // caller.
    if (!portCheckAction)
        return;
    const bool taken = S::isPort(port);
    portCheckAction->setIcon(QIcon(taken ? QStringLiteral(":/images/check_ok_icon.png")
                                         : QStringLiteral(":/images/check_error_icon.png")));
    // An empty field shows no icon at all, whichever one was set above, because clearing the port
    // is allowed.
    portCheckAction->setVisible(!port.isEmpty());
}

void KVPropertyInspectorWidget::networkPacketChanged()
{
    // Works as the text page does, with its own limit: what is counted is what gets stored.
    const QString kept = S::cut(dataEdit->toPlainText(), maxDataLength);
    dataLengthLabel->setText(QStringLiteral("%1 / %2").arg(kept.size()).arg(maxDataLength));
    KVActionCanvasLabel *key = boundKey();
    if (key && S::networkPacket(key->getSettings()) != kept)
        writeSetting(S::NetworkPacket, kept, false);
}

void KVPropertyInspectorWidget::vMixShortcutChanged(int vMixShortcutIndex)
{
    KVActionCanvasLabel *key = boundKey();
    if (key && S::vMixShortcut(key->getSettings()) != vMixShortcutIndex)
        writeSetting(S::ShortcutIdx, vMixShortcutIndex, false);
}

void KVPropertyInspectorWidget::sendYouTubeChatMessage(QString message)
{
    // The YouTube widget may be absent, in which case the message is dropped without a log entry.
    // An empty message is logged and not passed on.
    if (!youTubeWidget)
        return;
    if (message.isEmpty()) {
        qCritical() << "无法将空的消息发送到YouTube";
        return;
    }
    youTubeWidget->sendChatMessage(message);
}

void KVPropertyInspectorWidget::getYouTubeViewersCounts()
{
    if (youTubeWidget)
        youTubeWidget->showViewersCounts();
}
