#pragma once

#include <QString>
#include <QWidget>

class KVControllerSelectionInterface;
class KVSearchBox;

// The bar above the catalogue: the search box and, under it, the controller
// tabs. Chooses the tabs of a device model and forwards search and tab changes.
class KVSearchWidget : public QWidget
{
    Q_OBJECT

public:
    explicit KVSearchWidget(QWidget *parent = nullptr);

    void onCurrentDeviceChanged(const QString &deviceUUID);
    void clearSearchInput();
    QString getCurrentController() const;
    void setControllerHidden(const QString &controller, bool hidden);
    void setControllerInterfaceHidden(bool hidden);

    KVSearchBox *getSearchBox() const { return searchBox; }
    KVControllerSelectionInterface *getControllerSelection() const { return controllerSelection; }

signals:
    void sigSearchContentChanged(QString searchContent);
    void sigCancelSearch();
    void sigControllerChanged(QString controller);
    void sigOnclickController(QString controller);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KVSearchBox *searchBox = nullptr;
    KVControllerSelectionInterface *controllerSelection = nullptr;
};
