#include "ui/qt/program.h"

#include <QApplication>
#include <QIcon>

#include "platform/termination_requests.h"
#include "ui/form_layout.h"
#include "ui/qt/main_window.h"
#include "ui/qt/text.h"

namespace qtui {

int RunProgram(int argc, char* argv[], const std::function<void(TForm1Services&)>& adjust,
               const std::function<void(MainWindow&)>& shown) {
    // Before QApplication, which starts threads of its own.
    platform::TerminationRequests termination;

    QApplication app(argc, argv);
    QApplication::setApplicationName(ToQt(ui::kWindowCaption));
    QApplication::setApplicationDisplayName(ToQt(ui::kWindowCaption));
    QApplication::setApplicationVersion(TARVEL_VERSION);
    QApplication::setDesktopFileName("tarvel");
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QString(":/icons/tarvel-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    ErrorBox errorBox;
    TForm1Services services{errorBox};
    if (adjust) adjust(services);
    MainWindow window(std::move(services));

    // Gone before the window: a request never reaches a window that is no more.
    const platform::TerminationWatch watch(termination, [&window] {
        QMetaObject::invokeMethod(
            &window, [&window] { window.close(); }, Qt::QueuedConnection);
    });

    window.ShowCentred();
    if (shown) shown(window);
    return app.exec();
}

}  // namespace qtui
