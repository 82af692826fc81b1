/*
 * Adds a button whose first click builds the recording viewer; later clicks show that same window
 * again, and each click ends in its OnOpen.
 */
#include "recording_viewer_link.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

#include "console_controls.h"
#include "recording_viewer.h"

void AttachRecordingViewer(ConsoleControls& controls, IPrompts& prompts, QWidget* console) {
    auto* button = new QPushButton(QStringLiteral("Recordings..."), console);
    button->setObjectName(QStringLiteral("Recordings"));
    button->setAccessibleName(QStringLiteral("Recordings..."));
    button->setToolTip(QStringLiteral("Look at a CSV recording or a profile run record"));
    controls.recordingRow->addWidget(button);
    // QPointer turns null when the viewer is destroyed, so the next click builds a new one; the
    // shared_ptr keeps it alive with the click handler.
    auto viewer = std::make_shared<QPointer<CRecordingViewer>>();
    QObject::connect(button, &QPushButton::clicked, console, [viewer, &prompts, console] {
        if (viewer->isNull()) {
            *viewer = new CRecordingViewer(prompts, console);  // the console owns it
        }
        (*viewer)->show();
        (*viewer)->raise();
        (*viewer)->OnOpen();
    });
}
