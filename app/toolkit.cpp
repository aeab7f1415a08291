#include "app/toolkit.h"

#include <QMessageLogContext>
#include <QString>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What the user reads when there is no window system to use.
constexpr char noDesktop[] = "quorlith: no graphical desktop to show its windows on "
                             "(it needs an X11 or Wayland session)\n";

struct HeldMessage
{
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString text;
};

std::vector<HeldMessage> held;
QtMessageHandler toolkitHandler = nullptr;

void holdWhileStarting(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        // While the application object is made, the one fatal message is
        // that no platform in the toolkit's list could start. The toolkit
        // would abort once this returns.
        std::fputs(noDesktop, stderr);
        _exit(1);
    }
    held.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                    context.category ? context.category : "", context.line, text});
}

} // namespace

std::unique_ptr<QApplication> startToolkit()
{
    // The application object keeps references to both for its whole life.
    static char name[] = "quorlith";
    static char *arguments[] = {name, nullptr};
    static int count = 1;

    toolkitHandler = qInstallMessageHandler(&holdWhileStarting);
    auto application = std::make_unique<QApplication>(count, arguments);
    qInstallMessageHandler(toolkitHandler);
    for (const HeldMessage &message : held) {
        const QMessageLogContext context(message.file.empty() ? nullptr : message.file.c_str(), message.line,
                                         message.function.empty() ? nullptr : message.function.c_str(),
                                         message.category.empty() ? nullptr : message.category.c_str());
        qt_message_output(message.type, context, message.text);
    }
    held.clear();
    return application;
}
