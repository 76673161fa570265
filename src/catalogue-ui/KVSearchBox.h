#pragma once

#include <QLineEdit>
#include <QString>

class QAction;
class QPushButton;

// The search line edit: a decorative search icon, a clear button shown
// while it holds text; a non-empty text is reported as a search, an empty
// one as the end of the search.
class KVSearchBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit KVSearchBox(QWidget *parent = nullptr);

    QPushButton *getClearButton() const { return clearButton; }
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void sigSearchContentChanged(QString searchContent);
    void sigCancelSearch();

private slots:
    void onSearchContentChanged(QString searchContent);

private:
    QAction *searchAction = nullptr;
    QPushButton *clearButton = nullptr;
};
