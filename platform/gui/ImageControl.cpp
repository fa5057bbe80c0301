#include "platform/gui/ImageControl.h"

#include <QMetaObject>
#include <QPainter>

#include "platform/gui/GraphicsQt.h"

TImage::TImage(QWidget* Owner) : QWidget(Owner)
{
    resize(105, 105);
    // A picture may be changed by a worker thread (a component finishing an
    // operation): the repaint is asked for on the control's own thread.
    FPicture.OnChange = [this](TObject*) {
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::AutoConnection);
    };
}

TImage::~TImage()
{
    FPicture.OnChange = nullptr;
}

void TImage::SetStretch(bool Value)
{
    FStretch = Value;
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    const int32_t w = FPicture.Width(), h = FPicture.Height();
    if (w <= 0 || h <= 0)
        return;
    QImage image;
    if (FPicture.HasBitmap()) {
        image = TBitmapToQImage(*FPicture.Bitmap());
    } else {
        TBitmap target;
        target.SetPixelFormat(pf24bit);
        target.SetSize(w, h);
        FPicture.Draw(target.Canvas(), TRect{0, 0, w, h});
        image = TBitmapToQImage(target);
    }
    QPainter p(this);
    if (FStretch)
        p.drawImage(rect(), image);
    else
        p.drawImage(0, 0, image);
}
