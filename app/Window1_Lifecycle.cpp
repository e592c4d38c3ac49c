// Start-up and shut-down of the main window.
#include "app/CalibrationLinkWindow.h"
#include "app/WebRemoteWindow.h"
#include "app/Window1.h"
#include "prefs/PrefsFile.h"
#include "session/GeneratorSession.h"

#include <QLineEdit>

void Window1::Event_Open() {
    ListSerialPorts(); // counts the ports and fills PortPopup
    if (closed_)
        return; // closed while the ports were listed: no port may be opened any more
    TxText->setFocus();
    Authorized = true;
    SearchForGenerator(); // selects the generator's row, or tells the user none answered
    if (closed_) {
        // The search may have opened a port after the close had shut it.
        session_->closePort();
        return;
    }
    OpenPrefFile();
    BuildPatternTables();
}

void Window1::Event_Close() {
    // The link would otherwise keep sending patches to a port that is about to close.
    if (calibrationWindow_) {
        calibrationWindow_->endLink();
        calibrationWindow_->close();
    }
    // No page may drive a window that is going away: every connection ends here.
    if (remoteWindow_) {
        remoteWindow_->stop();
        remoteWindow_->close();
    }
    session_->closePort();
    // Closed before the saved history was read: writing the empty list would destroy it.
    if (prefs_->loaded())
        SavePrefFile();
}
