#pragma once

class Window1;

// The window programs end with the system's session as they end on Quit. SIGTERM (logout,
// shutdown), SIGHUP and SIGINT close the main window, which saves the history list; the desktop
// session manager's request to save work before a logout writes the history list at once.
// Set up before the start-up search, so that a signal during it ends the start-up too.
void EndWithTheSession(Window1 &window);
