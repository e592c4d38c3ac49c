#pragma once

class QWidget;

// Escape and Ctrl+W (and the platform's own Close key, where it differs) close `window`: the
// keyboard's way to put away the program's secondary windows.
void AddCloseKeys(QWidget *window);
