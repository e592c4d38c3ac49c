#include "sim/preview/PreviewWindow.h"

#include "sim/VirtualSerialPort.h"
#include "sim/preview/PreviewRender.h"
#include "widgets/WindowKeys.h"

#include <QPainter>

PreviewWindow::PreviewWindow(std::shared_ptr<VirtualHxt> hxt, QWidget *parent)
    : QWidget(parent, Qt::Window), hxt_(std::move(hxt)) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("Preview"));
    setMinimumSize(320, 180);
    resize(800, 450);
    AddCloseKeys(this);
    hxt_->onViewChanged = [this] {
        ++updates_;
        update();
    };
}

PreviewWindow::~PreviewWindow() {
    hxt_->onViewChanged = nullptr;
}

QRect PreviewWindow::pictureRect() const {
    // The largest 16:9 rectangle in the window, centred.
    int w = width(), h = w * 9 / 16;
    if (h > height()) {
        h = height();
        w = h * 16 / 9;
    }
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

QImage PreviewWindow::picture() const {
    return RenderGeneratorView(hxt_->view, pictureRect().width());
}

void PreviewWindow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QRect r = pictureRect();
    p.drawImage(r.topLeft(), picture());
}

VirtualPreview::VirtualPreview(VirtualSerialPort *ports, int device)
    : ports_(ports), device_(device) {}

VirtualPreview::~VirtualPreview() {
    delete window_.data();
}

bool VirtualPreview::available() const {
    const VirtualSerialPort::Device &d = ports_->device(device_);
    return ports_->openDevice() == d.hxt.get() && d.hxt->persona == VirtualHxt::Persona::Generator;
}

void VirtualPreview::closeWindow() {
    if (window_)
        window_->close();
}

QWidget *VirtualPreview::window() {
    if (!window_)
        window_ = new PreviewWindow(ports_->device(device_).hxt);
    return window_;
}
