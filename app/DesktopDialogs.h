#pragma once

#include "platform/Platform.h"

// Message boxes, file dialogs and progress windows of Qt Widgets, for the window programs; the
// command-line tool has no dialogs and so needs no widgets.
class QtDialogs : public Dialogs {
public:
    void messageBox(QWidget *parent, const QString &text) override;
    Answer messageDialog(QWidget *parent, const MessageDialog &dialog) override;
    QString openFile(QWidget *parent, const QString &fileTypeFilter) override;
    QString saveFile(QWidget *parent, const QString &defaultName,
                     const QString &fileTypeFilter) override;
    std::unique_ptr<Progress> progress(QWidget *parent, const QString &text) override;
};

// The platform of a real desktop: system serial ports, Qt dialogs, the user's config folder.
Platform makeDesktopPlatform();
