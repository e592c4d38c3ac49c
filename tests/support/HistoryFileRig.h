#pragma once

#include "app/HistoryListView.h"
#include "protocol/HistoryLine.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

// A started window without a generator (nothing here talks to one), its history list holding
// `rows` with row `selected` selected, and a folder for files. Saves and loads go through the
// window's own actions, the file dialogs and the append-or-replace question scripted.
struct FileRig {
    Rig rig;
    Window1 &w = *rig.window;
    FakeDialogs &dialogs = *rig.dialogs;
    QTemporaryDir dir;

    explicit FileRig(const QStringList &rows = {}, int selected = -1) {
        rig.open();
        dialogs.messages.clear();
        if (!rows.isEmpty())
            setRows(rows, selected);
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    void setRows(const QStringList &lines, int selected) {
        ClearHistoryRows(w.User_LB);
        for (const QString &line : lines)
            AppendHistoryRow(w.User_LB, ParseHistoryLine(line));
        SelectHistoryRow(w.User_LB, selected);
    }
    QStringList lines() const {
        QStringList out;
        for (int i = 0; i < HistoryRowCount(w.User_LB); ++i)
            out << HistoryLine(HistoryRowAt(w.User_LB, i));
        return out;
    }
    int selected() const { return SelectedHistoryIndex(w.User_LB); }
    void save(const QString &file) {
        dialogs.savePaths << file;
        w.Save_History_Action();
    }
    void load(const QString &file, Dialogs::Answer answer) {
        dialogs.openPaths << file;
        dialogs.answers << answer;
        w.Load_History_Action();
    }
};
