#include <QApplication>
#include <QIcon>

#include "ui/form_layout.h"
#include "ui/qt/main_window.h"
#include "ui/qt/text.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(qtui::ToQt(ui::kWindowCaption));
    QApplication::setApplicationDisplayName(qtui::ToQt(ui::kWindowCaption));
    QApplication::setApplicationVersion(TARVEL_VERSION);
    QApplication::setDesktopFileName("tarvel");
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QString(":/icons/tarvel-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    qtui::ErrorBox errorBox;
    qtui::MainWindow window(TForm1Services{errorBox});
    window.ShowCentred();
    return app.exec();
}
