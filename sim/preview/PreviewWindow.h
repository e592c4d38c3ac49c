#pragma once

#include "sim/VirtualHxt.h"
#include "widgets/PreviewProvider.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class VirtualSerialPort;

// The "Preview" window: what the virtual generator shows now, at 16:9, scaled to the window.
// Repaints whenever the generator accepts a word, whoever sent it.
class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(std::shared_ptr<VirtualHxt> hxt, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // The picture as painted now (for tests and screenshots).
    QImage picture() const;
    int repaints() const { return updates_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect pictureRect() const;
    std::shared_ptr<VirtualHxt> hxt_;
    int updates_ = 0;
};

// Offers the preview while the port of the virtual generator is the open one.
class VirtualPreview : public PreviewProvider {
public:
    VirtualPreview(VirtualSerialPort *ports, int device);
    ~VirtualPreview() override;
    bool available() const override;
    QWidget *window() override;
    void closeWindow() override;

private:
    VirtualSerialPort *ports_;
    int device_;
    QPointer<PreviewWindow> window_;
};
