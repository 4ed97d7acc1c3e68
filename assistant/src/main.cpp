// LumoAssistant: the presenter's desktop program.
#include <QApplication>

#include "app/assistant_app.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    qt.setQuitOnLastWindowClosed(false);
    ClumoAssistantApp app;
    return app.run(argc, argv);
}
