#pragma once

class QWidget;

// Escape and Ctrl+W (and the platform's own Close key, where it differs) close `window`: for
// the program's secondary windows, which have no Close button of their own.
void AddCloseKeys(QWidget *window);
