#include "app/SessionEnd.h"

#include "app/Window1.h"
#include "platform/TerminationSignals.h"

#include <QGuiApplication>
#include <QSessionManager>

void EndWithTheSession(Window1 &window) {
    auto *ending = new TerminationSignals(&window);
    QObject::connect(ending, &TerminationSignals::received, &window, [&window](int) {
        // As Quit: a send that waits is ended first, then the window closes and saves.
        window.close();
    });
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager &manager) {
                         const bool mayAsk = manager.allowsInteraction();
                         window.CommitHistory(mayAsk);
                         if (mayAsk)
                             manager.release();
                     });
}
