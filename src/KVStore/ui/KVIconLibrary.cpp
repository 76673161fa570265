/*
 * Fills a scrollable column with one header button and one icon grid for each accepted pack folder
 * found on disk. The lists categories and iconListWidgets run parallel, so one index names both
 * halves of a pack, and adding or removing a pack must change both lists under the mutex. Header
 * clicks, searches and pack changes show, hide or resize grids and then call updateContentHeight
 * to refit the scrolled area. A grid's hidden state doubles as its collapsed state; the first
 * search change saves it and cancelling the search restores it.
 */
#include "KVStore/ui/KVIconLibrary.h"

#include "KVCommon/src/Utilities.h"
#include "KVCommon/src/language/LanguageUtilities.h"
#include "KVStore/ui/KVIconLibraryCategory.h"
#include "KVStore/ui/KVIconListWidget.h"
#include "catalogue-ui/KVSearchWidget.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QListWidgetItem>
#include <QMutexLocker>
#include <QPainter>
#include <QScrollArea>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

// Used both as the fixed height of a header and as the share per pack in getCurrentHeight, so the
// two cannot drift apart.
constexpr int kHeaderHeight = 50;
constexpr int kCellWidth = 66;
constexpr int kCellHeight = 67;

// A resource that cannot be opened gives an empty text, so rules appended by the caller still
// apply.
QString styleSheetOf(const QString &resource)
{
    QFile file(resource);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Accepts a single folder name, without separators, that ends in one of the two suffixes; the
// comparison is case-sensitive.
bool isPackFolderName(const QString &name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    return name.endsWith(QLatin1String(".kvIconPack")) || name.endsWith(QLatin1String(".quavenICON"));
}

// Columns of a grid under a header of the given width: (width - 2) when
// the header was clicked, the whole width after a search.
void fitGridHeight(KVIconListWidget *grid, int width)
{
    // At least one column, so a header narrower than a cell cannot cause a division by zero. A
    // width of 480 gives 7 columns.
    const int columns = qMax(1, width / kCellWidth);
    // Adding just under 1 before the cut rounds up: 15 icons in 7 columns give 3 rows and a height
    // of 3 * 67 + 2 = 203, while 14 icons give exactly 2 rows.
    const int rows = int(double(grid->count()) / columns + 0.999999);
    grid->setFixedHeight(rows * kCellHeight + 2);
}

// Asks isHidden rather than isVisible, because an opened grid is not visible while the window
// itself is not shown, yet still counts as open.
bool isOpen(const QWidget *widget)
{
    return !widget->isHidden();
}

} // namespace

KVIconLibrary::KVIconLibrary(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("KVIconLibrary"));
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setMinimumSize(480, 500);
    setWindowTitle(LanguageUtilities::instance()->getTranslation(QStringLiteral("IconLibrary"),
                                                                  QStringLiteral("图标库")));

    searchWidget = new KVSearchWidget(this);
    searchWidget->setControllerInterfaceHidden(true);
    searchWidget->setFixedHeight(50);
    connect(searchWidget, &KVSearchWidget::sigCancelSearch, this, &KVIconLibrary::onCancelSearch);
    connect(searchWidget, &KVSearchWidget::sigSearchContentChanged, this, &KVIconLibrary::onSearchContentChanged);

    contentWidget = new QWidget;
    contentWidget->setObjectName(QStringLiteral("iconLibraryContent"));
    contentLayout = new QVBoxLayout(contentWidget);
    contentLayout->setAlignment(Qt::AlignTop);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);

    // Both scans add to contentLayout, so it must exist by now. Their order puts the application's
    // packs ahead of the user's.
    initLocalIconsWidget();
    initCustomIconsWidget();
    updateContentHeight();

    scrollArea = new QScrollArea(this);
    scrollArea->setContextMenuPolicy(Qt::NoContextMenu);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scrollArea->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, while its height stays at the value fixed by
    // updateContentHeight.
    scrollArea->setWidgetResizable(true);
    scrollArea->setWidget(contentWidget);
    scrollArea->setStyleSheet(styleSheetOf(QStringLiteral(":/qss/QScrollArea.qss"))
                              + QStringLiteral("QScrollArea { background-color: rgb(45, 45, 45); border: 1px solid black; }"
                                               "QScrollBar::handle { background: rgb(80, 80, 80); border-radius: 3px; }"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(searchWidget);
    column->addWidget(scrollArea);

    setStyleSheet(styleSheetOf(QStringLiteral(":/qss/KVIconLibrary.qss")));
}

void KVIconLibrary::initLocalIconsWidget()
{
    scanIconPacks(QDir::toNativeSeparators(Utilities::getResourcesPath() + "/icons"), true);
}

void KVIconLibrary::initCustomIconsWidget()
{
    scanIconPacks(Utilities::getKeyvaneIconsPath(), false);
}

void KVIconLibrary::scanIconPacks(const QString &location, bool isPrivate)
{
    const QDir folder(location);
    if (!folder.exists())
        return;
    // The name order set here is the tie-breaker for the sort below, which therefore has to be
    // stable.
    QFileInfoList packs = folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // Oldest first; folders with equal or unknown creation times keep name order.
    for (qsizetype pass = 0; pass + 1 < packs.size(); ++pass) {
        for (qsizetype i = 0; i + 1 < packs.size() - pass; ++i) {
            const QDateTime earlier = packs.at(i).birthTime();
            const QDateTime later = packs.at(i + 1).birthTime();
            // Only neighbours with two known times swap, and only when strictly out of order.
            // Packs A, B, C created on days 3, 1, 3 become B, A, C. A folder without a time never
            // moves, so others do not pass it; std::sort could not take this rule, as it is no
            // consistent ordering.
            if (earlier.isValid() && later.isValid() && later < earlier)
                packs.swapItemsAt(i, i + 1);
        }
    }
    for (const QFileInfo &pack : std::as_const(packs))
        loadIconPack(pack.fileName(), location, isPrivate);
}

KVIconListWidget *KVIconLibrary::createIconListWidget(const QString &iconPackName, const QString &iconPackPath,
                                                      bool isPrivate)
{
    auto *grid = new KVIconListWidget(this);
    grid->initIconListWidget(iconPackName, iconPackPath);
    grid->setIsPrivateIconPack(isPrivate);
    // The explicit hide keeps a new grid collapsed; otherwise the layout or the window would show
    // it along with its other children.
    grid->hide();
    connect(grid, &KVIconListWidget::sigSelectIcon, this, &KVIconLibrary::sigUpdateActionIcon);
    connect(grid, &KVIconListWidget::sigUninstallIconPack, this, &KVIconLibrary::uninstallIconPack);
    return grid;
}

void KVIconLibrary::showPackHeader(KVIconLibraryCategory *category, KVIconListWidget *grid) const
{
    // Here arg fills in the literal only, so a "%1" inside a pack name is left alone.
    category->setCategory(grid->getIconPackName() + QStringLiteral(" (%1)").arg(grid->getIconPackIcons().size()));
    const QString iconName = grid->getIconPackIcon();
    const QString picture = QDir::toNativeSeparators(grid->getIconPackFilePath() + "/" + grid->getIconPackFileName()
                                                     + "/" + iconName);
    // The pack's own picture must lie inside the pack folder.
    if (!iconName.isEmpty() && !Utilities::isPathInsideFolder(picture, grid->getIconPackAbsolutePath())) {
        qInfo() << "Icon pack picture skipped, its path leaves the icon pack:" << grid->getIconPackAbsolutePath()
                << iconName;
        // The header may be one that requestUpadteIconPack reuses, so it is handed an empty pixmap
        // instead of being left with its previous picture.
        category->setIcon(QPixmap());
        return;
    }
    category->setIcon(iconName.isEmpty() ? QPixmap() : QPixmap(picture));
}

// Appends grid and header at the same index of their lists and places the header directly above
// its grid. Names that isPackFolderName rejects are dropped without a widget being made. The new
// grid is hidden, so at first a pack adds only its header to the content height.
void KVIconLibrary::loadIconPack(QString iconPackName, QString iconPackPath, bool isPrivate)
{
    qInfo() << "loadIconPack" << iconPackPath << iconPackName;
    QMutexLocker locker(&mutex);
    if (!isPackFolderName(iconPackName))
        return;

    KVIconListWidget *grid = createIconListWidget(iconPackName, iconPackPath, isPrivate);
    iconListWidgets.append(grid);

    auto *category = new KVIconLibraryCategory(contentWidget);
    category->setFixedHeight(kHeaderHeight);
    showPackHeader(category, grid);
    connect(category, &QPushButton::clicked, this, &KVIconLibrary::updateIconPackWidgetDisplayState);
    categories.append(category);

    contentLayout->addWidget(category);
    contentLayout->addWidget(grid);
    updateContentHeight();
}

// Finds a pack by exact file name and folder, or returns -1. Both folders are converted to native
// separators first, so a path written with the other kind of slash still matches on Windows.
// Callers hold the mutex.
int KVIconLibrary::indexOfPack(const QString &iconPackName, const QString &iconPackPath) const
{
    const QString path = QDir::toNativeSeparators(iconPackPath);
    for (int i = 0; i < iconListWidgets.size(); ++i) {
        const KVIconListWidget *grid = iconListWidgets.at(i);
        if (grid->getIconPackFileName() == iconPackName && QDir::toNativeSeparators(grid->getIconPackFilePath()) == path)
            return i;
    }
    return -1;
}

// Removes a pack on request from outside; unlike uninstallIconPack it does not emit
// sigUninstallIconLibrary. A pack flagged as private stays, and an unknown one changes nothing.
void KVIconLibrary::requestUninstallIconPack(QString iconPackName, QString iconPackPath)
{
    QMutexLocker locker(&mutex);
    const int index = indexOfPack(iconPackName, iconPackPath);
    if (index >= 0 && iconListWidgets.at(index)->isPrivateIconPack()) {
        qWarning() << "A pack that comes with the application is not removed:" << iconPackPath << iconPackName;
    } else if (index >= 0) {
        KVIconListWidget *grid = iconListWidgets.takeAt(index);
        grid->uninstallThisIconPack();
        grid->hide();
        grid->deleteLater();
        KVIconLibraryCategory *category = categories.takeAt(index);
        category->hide();
        category->deleteLater();
    }
    updateContentHeight();
}

// Swaps in a freshly read grid at the same index and layout position and keeps the header widget,
// so the order of the packs does not change.
void KVIconLibrary::requestUpadteIconPack(QString iconPackName, QString iconPackPath)
{
    QMutexLocker locker(&mutex);
    const int index = indexOfPack(iconPackName, iconPackPath);
    if (index >= 0) {
        KVIconListWidget *old = iconListWidgets.at(index);
        // A pack that came with the application stays one.
        KVIconListWidget *grid = createIconListWidget(iconPackName, iconPackPath, old->isPrivateIconPack());
        iconListWidgets[index] = grid;
        // replaceWidget hands back the layout item of the old grid, which the caller then owns.
        // Deleting the item does not delete the widget, which is why the old grid is disposed of
        // separately; a null result is harmless to delete.
        delete contentLayout->replaceWidget(old, grid, Qt::FindChildrenRecursively);
        old->hide();
        old->deleteLater();
        KVIconLibraryCategory *category = categories.at(index);
        showPackHeader(category, grid);
        // The replacement grid starts hidden, so the header is set to closed even if the pack was
        // open before.
        category->onChlicked(false);
    }
    updateContentHeight();
}

void KVIconLibrary::uninstallIconPack()
{
    QMutexLocker locker(&mutex);
    // The grid is known only through sender(), so this slot has to be reached by a grid's signal.
    // A plain call finds no grid and merely refreshes the height.
    auto *grid = qobject_cast<KVIconListWidget *>(sender());
    if (grid) {
        const int index = iconListWidgets.indexOf(grid);
        if (index >= 0) {
            // Directly connected receivers run here with the mutex held and the pack still listed,
            // so they must not call back into a slot that locks it.
            emit sigUninstallIconLibrary(QStringLiteral("icons"), grid->getIconPackFileName());
            iconListWidgets.removeAt(index);
            KVIconLibraryCategory *category = categories.takeAt(index);
            category->hide();
            category->deleteLater();
            grid->hide();
            grid->deleteLater();
        }
        // Still valid after deleteLater, which postpones the deletion until control returns to the
        // event loop.
        grid->uninstallThisIconPack();
    }
    updateContentHeight();
}

// Toggles the grid that shares its index with the clicked header. The grid height is worked out
// anew at each opening, since the window width may have changed in the meantime.
void KVIconLibrary::updateIconPackWidgetDisplayState()
{
    QMutexLocker locker(&mutex);
    auto *category = qobject_cast<KVIconLibraryCategory *>(sender());
    const int index = categories.indexOf(category);
    if (index >= 0) {
        KVIconListWidget *grid = iconListWidgets.at(index);
        if (isOpen(grid)) {
            grid->hide();
        } else {
            fitGridHeight(grid, category->width() - 2);
            grid->show();
        }
        // Read again after the toggle, so the header gets the new state.
        category->onChlicked(isOpen(grid));
    }
    updateContentHeight();
}

void KVIconLibrary::onSearchContentChanged(QString searchContent)
{
    QMutexLocker locker(&mutex);
    for (int i = 0; i < iconListWidgets.size(); ++i) {
        KVIconListWidget *grid = iconListWidgets.at(i);
        KVIconLibraryCategory *category = categories.at(i);
        // Only the first change of a search saves the open state; later ones would overwrite it
        // with what the search itself has shown or hidden.
        if (isSearchIdle)
            grid->setIsVisibleBefaultSearch(isOpen(grid));
        if (grid->count() == 0) {
            grid->hide();
            category->hide();
        } else {
            bool anyMatch = false;
            for (int row = 0; row < grid->count(); ++row) {
                bool match = false;
                for (const QJsonValue &tag : grid->item(row)->data(KVIconListWidget::IconTagsRole).toJsonArray()) {
                    // One tag containing the text is enough, and case counts: "ar" finds the tag
                    // "star", "AR" does not. An empty text matches any icon that has at least one
                    // tag.
                    if (tag.toString().contains(searchContent, Qt::CaseSensitive)) {
                        match = true;
                        break;
                    }
                }
                grid->setRowHidden(row, !match);
                anyMatch = anyMatch || match;
            }
            if (anyMatch) {
                fitGridHeight(grid, category->width());
                grid->show();
                category->show();
            } else {
                grid->hide();
                category->hide();
            }
        }
        category->onChlicked(isOpen(grid));
    }
    updateContentHeight();
    // Cleared only after the loop, so that the first pass saves the state of each pack and not
    // just the first.
    isSearchIdle = false;
}

// Undoes the filter: all icons and headers return, and each grid goes back to the open state saved
// when the search began.
void KVIconLibrary::onCancelSearch()
{
    QMutexLocker locker(&mutex);
    for (int i = 0; i < iconListWidgets.size(); ++i) {
        KVIconListWidget *grid = iconListWidgets.at(i);
        KVIconLibraryCategory *category = categories.at(i);
        for (int row = 0; row < grid->count(); ++row)
            grid->setRowHidden(row, false);
        fitGridHeight(grid, category->width());
        grid->setVisible(grid->isVisibleBefaultSearch());
        category->onChlicked(isOpen(grid));
        category->show();
    }
    updateContentHeight();
    isSearchIdle = true;
}

// Three packs with one open grid of height 203 need 3 * 50 + 203 = 353.
int KVIconLibrary::getCurrentHeight() const
{
    int height = int(categories.size()) * kHeaderHeight;
    for (const KVIconListWidget *grid : iconListWidgets) {
        if (isOpen(grid))
            height += grid->height();
    }
    return height;
}

QStringList KVIconLibrary::iconPacks() const
{
    QStringList packs;
    for (const KVIconListWidget *grid : iconListWidgets)
        packs << grid->getIconPackFilePath() + "/" + grid->getIconPackFileName();
    return packs;
}

// Runs while the slots hold the mutex. QMutex is not recursive by default, so locking it here or
// in getCurrentHeight would deadlock.
void KVIconLibrary::updateContentHeight()
{
    contentWidget->setFixedHeight(getCurrentHeight());
}

// A QWidget subclass does not paint its style sheet background by itself; drawing PE_Widget makes
// the sheet set in the constructor take effect.
void KVIconLibrary::paintEvent(QPaintEvent *event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}

void KVIconLibrary::closeEvent(QCloseEvent *event)
{
    // The base handler still runs after this signal, so a directly connected receiver that
    // disposes of the window must use deleteLater.
    emit sigReleaseIconLibrary();
    QWidget::closeEvent(event);
}
