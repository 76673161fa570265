// A bare Qt Widgets program that shows one window and prints a line when it
// is first shown: the yardstick next to the program's own start-up.
#include <QApplication>
#include <QShowEvent>
#include <QWidget>

#include <cstdio>

namespace {

class Window : public QWidget
{
protected:
    void showEvent(QShowEvent *event) override
    {
        if (!shown) {
            shown = true;
            std::printf("Main window shown\n");
            std::fflush(stdout);
        }
        QWidget::showEvent(event);
    }

private:
    bool shown = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Window window;
    window.resize(980, 800);
    window.show();
    return app.exec();
}
