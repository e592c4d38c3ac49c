#pragma once

class QWidget;

// A picture of what the connected generator shows, when the program can know it (the virtual
// generator keeps its own state). The main window only asks; the provider owns its window.
class PreviewProvider {
public:
    virtual ~PreviewProvider() = default;
    // True while the connected port is a generator whose picture can be drawn.
    virtual bool available() const = 0;
    // The preview window, created on first use.
    virtual QWidget *window() = 0;
    // Closes the preview window if it was ever made; it goes with the main window.
    virtual void closeWindow() = 0;
};
