// The Pro list box, panel, border, mouse region and picture control.
#include <QEnterEvent>
#include <QPainter>
#include <QScrollBar>

#include "platform/base/Exceptions.h"
#include "platform/gui/GraphicsQt.h"
#include "platform/gui/Picture.h"
#include "pro/ProCtrls.h"

// Frames and fills panel-like controls, renders pictures, and keeps the list box's horizontal
// scrolling in step with its items. Frame3DSides draws Width one-pixel rings on the chosen sides,
// top-left in one colour and bottom-right in another, and shrinks R by each ring it draws, so
// frames stack. PaintBevels draws the outer bevel, the border and the inner bevel in that order on
// one rectangle, leaving R as the inner area. The panel and the border paint their frames into a
// TBitmap through these functions; the panel also lays out its aligned children and caption inside
// the same inset. The image control draws a TPicture stretched, centred or tiled. The list box
// follows model signals to track its widest item.
void Frame3DSides(TCanvas* Canvas, TRect& R, TSides Sides, TColor TopColor, TColor BottomColor, int32_t Width)
{
    Canvas->Pen.Width = 1;
    Canvas->Pen.Style = psSolid;
    for (int32_t i = 0; i < Width; i++) {
        Canvas->Pen.Color = TopColor;
        if (Sides & sdLeft) {
            Canvas->MoveTo(R.Left, R.Top);
            Canvas->LineTo(R.Left, R.Bottom);
        }
        if (Sides & sdTop) {
            Canvas->MoveTo(R.Left, R.Top);
            Canvas->LineTo(R.Right, R.Top);
        }
        Canvas->Pen.Color = BottomColor;
        if (Sides & sdRight) {
            Canvas->MoveTo(R.Right - 1, R.Top);
            Canvas->LineTo(R.Right - 1, R.Bottom);
        }
        if (Sides & sdBottom) {
            Canvas->MoveTo(R.Left, R.Bottom - 1);
            Canvas->LineTo(R.Right, R.Bottom - 1);
        }
        if (Sides & sdLeft)
            R.Left++;
        if (Sides & sdTop)
            R.Top++;
        if (Sides & sdRight)
            R.Right--;
        if (Sides & sdBottom)
            R.Bottom--;
    }
}

void PaintBevels(TCanvas* Canvas, TRect& R, const TBevelSettings& Bevels)
{
    // A Ctl3D bevel is two one-pixel rings, an outer colour pair and then an inner pair, which is
    // why its width is 2. Otherwise it is one ring pair BevelWidth pixels thick. bvNone draws
    // nothing and takes no room.
    const auto bevel = [&](TBevelCut Cut) {
        if (Cut == bvNone)
            return;
        const bool lowered = Cut == bvLowered;
        const TColor top = lowered ? clBtnShadow : clBtnHighlight;
        const TColor bottom = lowered ? clBtnHighlight : Bevels.Ctl3D ? clBtnText : clBtnShadow;
        if (!Bevels.Ctl3D) {
            Frame3DSides(Canvas, R, Bevels.Sides, top, bottom, Bevels.BevelWidth);
            return;
        }
        Frame3DSides(Canvas, R, Bevels.Sides, top, bottom, 1);
        if (lowered)
            Frame3DSides(Canvas, R, Bevels.Sides, clBtnText, cl3DLight, 1);
        else
            Frame3DSides(Canvas, R, Bevels.Sides, cl3DLight, clBtnShadow, 1);
    };
    bevel(Bevels.Outer);
    // The border lies between the two bevels, with every side in the one colour.
    Frame3DSides(Canvas, R, Bevels.Sides, Bevels.BorderColor, Bevels.BorderColor, Bevels.BorderWidth);
    bevel(Bevels.Inner);
}

namespace {

// The drawing flags of a caption (Qt's for the framework's).
int AlignmentFlags(TAlignment Alignment)
{
    return Alignment == taRightJustify ? Qt::AlignRight : Alignment == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
}

void DrawBitmap(QWidget* Widget, const TBitmap& Bitmap)
{
    QPainter p(Widget);
    p.drawImage(0, 0, TBitmapToQImage(Bitmap));
}

}  // namespace

// ---- list box ----

TProCustomListBox::TProCustomListBox(QWidget* Parent) : QListWidget(Parent)
{
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QAbstractItemModel* m = model();
    // Inserted rows can only widen the list, so the maximum grows without a rescan.
    connect(m, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int First, int Last) {
        for (int i = First; i <= Last; i++)
            FMaxWidth = static_cast<uint16_t>(std::max<int>(FMaxWidth, ItemWidth(item(i)->text()) & 0xFFFF));
        SetExtent();
    });
    connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int First, int Last) {
        // Only removing an item exactly as wide as the maximum forces a full rescan once the rows
        // are gone. Narrower removals leave the maximum as it is.
        for (int i = First; i <= Last; i++)
            if ((ItemWidth(item(i)->text()) & 0xFFFF) == FMaxWidth)
                FRemovingWidest = true;
    });
    connect(m, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (FRemovingWidest) {
            FRemovingWidest = false;
            RecalcHorzExtent();
        }
    });
    connect(m, &QAbstractItemModel::modelReset, this, [this] {
        // After a reset, the maximum starts again from 0.
        FMaxWidth = 0;
        SetExtent();
    });
}

TProCustomListBox::~TProCustomListBox()
{
    // The list's own destructor empties the model after this part is gone.
    model()->disconnect(this);
}

int TProCustomListBox::ItemWidth(const QString& Text) const
{
    // An extra 'I' adds a narrow margin to each item's text width.
    return fontMetrics().horizontalAdvance(Text + 'I');
}

void TProCustomListBox::RecalcHorzExtent()
{
    // Widths keep only their low 16 bits, so they fit FMaxWidth.
    FMaxWidth = 0;
    for (int i = 0; i < count(); i++)
        FMaxWidth = static_cast<uint16_t>(std::max<int>(FMaxWidth, ItemWidth(item(i)->text()) & 0xFFFF));
    SetExtent();
}

void TProCustomListBox::SetExtent()
{
    // For example, a fixed extent of 100 with auto-scroll and a widest item of 180 gives 280. The
    // sum also keeps only its low 16 bits.
    const uint32_t extent = FHorzScrollExtent + (FAutoHorzScroll ? FMaxWidth : 0u);
    FHorizontalExtent = static_cast<int>(extent & 0xFFFF);
    updateGeometries();
}

void TProCustomListBox::updateGeometries()
{
    QListWidget::updateGeometries();
    // The range the list was given, as the system's list box scrolls.
    QScrollBar* bar = horizontalScrollBar();
    bar->setPageStep(viewport()->width());
    // For example, a 280-pixel extent in a 200-pixel viewport scrolls 0..80. An extent narrower
    // than the viewport gives no scrolling.
    bar->setRange(0, std::max(0, FHorizontalExtent - viewport()->width()));
}

void TProCustomListBox::SetAutoHorzScroll(bool Value)
{
    if (Value != FAutoHorzScroll) {
        FAutoHorzScroll = Value;
        RecalcHorzExtent();
    }
}

void TProCustomListBox::SetHorzScrollExtent(unsigned Value)
{
    if (Value != FHorzScrollExtent) {
        FHorzScrollExtent = Value;
        RecalcHorzExtent();
    }
}

void TProCustomListBox::changeEvent(QEvent* Event)
{
    QListWidget::changeEvent(Event);
    // Item widths depend on the font, so all of them are measured again.
    if (Event->type() == QEvent::FontChange)
        RecalcHorzExtent();
}

// ---- panel ----

TProCustomPanel::TProCustomPanel(QWidget* Parent) : TMouseNotify<QWidget>(Parent)
{
    resize(185, 41);
}

void TProCustomPanel::Changed()
{
    // Every panel setting can move the inset, so the children are realigned before the repaint.
    AlignControls();
    update();
}

#define PRO_PANEL_SETTER(Name, Type, Field) \
    void TProCustomPanel::Set##Name(Type Value) \
    {                                           \
        if (Value != Field) {                   \
            Field = Value;                      \
            Changed();                          \
        }                                       \
    }
PRO_PANEL_SETTER(Caption, const QString&, FCaption)
PRO_PANEL_SETTER(Alignment, TAlignment, FAlignment)
PRO_PANEL_SETTER(BevelInner, TBevelCut, FBevels.Inner)
PRO_PANEL_SETTER(BevelOuter, TBevelCut, FBevels.Outer)
PRO_PANEL_SETTER(BorderWidth, int, FBevels.BorderWidth)
PRO_PANEL_SETTER(Color, TColor, FColor)
PRO_PANEL_SETTER(BevelSides, TSides, FBevels.Sides)
PRO_PANEL_SETTER(BorderColor, TColor, FBevels.BorderColor)
PRO_PANEL_SETTER(VerticalAlignment, TVerticalAlignment, FVerticalAlignment)
#undef PRO_PANEL_SETTER

void TProCustomPanel::SetBevelWidth(int Value)
{
    // Two-line bevels are always two pixels wide.
    if (FBevels.Ctl3D)
        Value = 2;
    if (Value != FBevels.BevelWidth) {
        FBevels.BevelWidth = Value;
        Changed();
    }
}

void TProCustomPanel::SetBevelCtl3D(bool Value)
{
    if (Value == FBevels.Ctl3D)
        return;
    FBevels.Ctl3D = Value;
    // Switching the two-line style sets the width it draws with: 2 for two one-pixel rings,
    // otherwise 1.
    FBevels.BevelWidth = Value ? 2 : 1;
    Changed();
}

QRect TProCustomPanel::AlignRect() const
{
    // The inset is the border plus the bevel width for each bevel present. Border 3 with a raised
    // outer bevel 1 wide and no inner bevel gives 4 on each side.
    int inset = FBevels.BorderWidth;
    if (FBevels.Outer != bvNone)
        inset += FBevels.BevelWidth;
    if (FBevels.Inner != bvNone)
        inset += FBevels.BevelWidth;
    return rect().adjusted(inset, inset, -inset, -inset);
}

void TProCustomPanel::AddAligned(QWidget* Child)
{
    Child->setParent(this);
    // Children are held by QPointer, so a deleted child is skipped rather than touched.
    FAligned.emplace_back(Child);
    AlignControls();
}

void TProCustomPanel::AlignControls()
{
    const QRect r = AlignRect();
    for (const QPointer<QWidget>& w : FAligned)
        if (w)
            w->setGeometry(r);
}

void TProCustomPanel::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    AlignControls();
}

void TProCustomPanel::PaintFrame(TBitmap& Target) const
{
    Target.SetPixelFormat(pf32bit);
    Target.SetSize(width(), height());
    TCanvas* c = Target.Canvas();
    TRect r{0, 0, width(), height()};
    c->Brush.Style = bsSolid;
    c->Brush.Color = FColor;
    // The whole bitmap is first filled with the panel colour, then the bevels draw on it and
    // shrink r, and the last fill covers the area inside them.
    c->FillRect(r);
    PaintBevels(c, r, FBevels);
    c->FillRect(r);
}

void TProCustomPanel::paintEvent(QPaintEvent*)
{
    TBitmap frame;
    PaintFrame(frame);
    DrawBitmap(this, frame);
    if (FCaption.isEmpty())
        return;
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::ButtonText));
    QRect r = AlignRect();
    const int flags = Qt::TextWordWrap | Qt::TextExpandTabs | Qt::TextShowMnemonic | AlignmentFlags(FAlignment);
    // The caption is placed inside the inset like a label's text: at the top, centred, or at the
    // bottom of the spare height.
    if (FVerticalAlignment != vaTop) {
        const int h = p.fontMetrics().boundingRect(r, flags, FCaption).height();
        const int diff = r.height() - h;
        r.translate(0, FVerticalAlignment == vaCenter ? diff / 2 : diff);
    }
    p.drawText(r, flags | Qt::AlignTop, FCaption);
}

// ---- border ----

TProBorder::TProBorder(QWidget* Parent) : TMouseNotify<QWidget>(Parent)
{
    // A new border shows a lowered outer bevel.
    FBevels.Outer = bvLowered;
    resize(50, 50);
}

template <class T>
void TProBorder::Set(T& Field, T Value)
{
    if (Value != Field) {
        Field = Value;
        update();
    }
}

void TProBorder::SetBevelCtl3D(bool Value)
{
    if (Value == FBevels.Ctl3D)
        return;
    FBevels.Ctl3D = Value;
    FBevels.BevelWidth = Value ? 2 : 1;
    update();
}

void TProBorder::SetBevelInner(TBevelCut Value) { Set(FBevels.Inner, Value); }
void TProBorder::SetBevelOuter(TBevelCut Value) { Set(FBevels.Outer, Value); }
void TProBorder::SetBevelSides(TSides Value) { Set(FBevels.Sides, Value); }
void TProBorder::SetBorderColor(TColor Value) { Set(FBevels.BorderColor, Value); }
void TProBorder::SetBorderWidth(int Value) { Set(FBevels.BorderWidth, Value); }

void TProBorder::SetBevelWidth(int Value)
{
    // In the two-line style the width stays at 2.
    if (!FBevels.Ctl3D)
        Set(FBevels.BevelWidth, Value);
}

void TProBorder::PaintFrame(TBitmap& Target) const
{
    // Only the lines are drawn, with no fill, so the pixels between them keep what the target
    // held.
    TRect r{0, 0, width(), height()};
    PaintBevels(Target.Canvas(), r, FBevels);
}

void TProBorder::paintEvent(QPaintEvent*)
{
    // A frame only: what lies behind shows through, so the lines are drawn
    // on a transparent image.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    TBitmap frame;
    frame.SetPixelFormat(pf32bit);
    frame.SetSize(width(), height());
    // Unpainted pixels keep a marker colour that is then made transparent.
    const TColor marker = 0x010203;
    frame.Canvas()->Brush.Color = marker;
    frame.Canvas()->FillRect(TRect{0, 0, width(), height()});
    PaintFrame(frame);
    const QImage lines = TBitmapToQImage(frame);
    // This is the marker as a QRgb. A TColor keeps red in its low byte, as the image control's
    // background conversion shows, so the marker's bytes come out reversed. Every other pixel
    // belongs to a line and is copied.
    const QRgb key = qRgb(3, 2, 1);
    for (int y = 0; y < lines.height(); y++)
        for (int x = 0; x < lines.width(); x++)
            if (lines.pixel(x, y) != key)
                image.setPixel(x, y, lines.pixel(x, y));
    QPainter(this).drawImage(0, 0, image);
}

// ---- mouse region ----

TProMouseRegion::TProMouseRegion(QWidget* Parent) : TMouseNotify<QWidget>(Parent)
{
    setGeometry(0, 0, 105, 105);
}

// ---- image ----

TProImage::TProImage(QWidget* Parent) : TMouseNotify<QWidget>(Parent), FPicture(std::make_unique<TPicture>())
{
    // Changes to the picture resize and repaint the image through PictureChanged.
    FPicture->OnChange = [this](TObject*) { PictureChanged(); };
    resize(105, 105);
}

TProImage::~TProImage()
{
    // FPicture outlives this body, so its change hook is cleared first and cannot call back into
    // an image being destroyed.
    FPicture->OnChange = nullptr;
}

void AssignPicture(TPicture& Dest, TPicture* Source)
{
    // No source, or one holding neither a bitmap nor a graphic, empties Dest.
    if (!Source || (!Source->HasBitmap() && !Source->Graphic())) {
        Dest.SetGraphic(nullptr);
    } else if (Source->HasBitmap()) {
        Dest.Bitmap()->Assign(Source->Bitmap());
    } else {
        // Any other graphic is drawn into a 32-bit bitmap of its own size, so Dest then holds a
        // bitmap.
        TBitmap* b = Dest.Bitmap();
        b->SetPixelFormat(pf32bit);
        b->SetSize(Source->Width(), Source->Height());
        Source->Draw(b->Canvas(), TRect{0, 0, Source->Width(), Source->Height()});
    }
}

void TProImage::SetPicture(TPicture* Value)
{
    AssignPicture(*FPicture, Value);
    PictureChanged();
}

void TProImage::SetAutoSize(bool Value)
{
    // PictureChanged is called even when the value is unchanged, so setting auto-size reapplies
    // the picture's size.
    FAutoSize = Value;
    PictureChanged();
}

#define PRO_IMAGE_SETTER(Name, Field)       \
    void TProImage::Set##Name(bool Value)   \
    {                                       \
        if (Value != Field) {               \
            Field = Value;                  \
            PictureChanged();               \
        }                                   \
    }
PRO_IMAGE_SETTER(Stretch, FStretch)
PRO_IMAGE_SETTER(Center, FCenter)
PRO_IMAGE_SETTER(Tiled, FTiled)
PRO_IMAGE_SETTER(Transparent, FTransparent)
#undef PRO_IMAGE_SETTER

void TProImage::PictureChanged()
{
    const int32_t pw = FPicture->Width(), ph = FPicture->Height();
    // Auto-size follows the picture only when it has a size in both directions.
    if (FAutoSize && pw > 0 && ph > 0)
        resize(pw, ph);
    const bool present = FPicture->HasBitmap() || FPicture->Graphic();
    // Opaque means the picture covers every pixel: present, not transparent, and either stretched
    // or at least as big as the control. A 100x80 picture in a 105x105 image is not opaque, so Qt
    // still paints the background.
    FOpaque = present && !FTransparent && (FStretch || (pw >= width() && ph >= height()));
    setAttribute(Qt::WA_OpaquePaintEvent, FOpaque);
    // Palettes mean nothing on this display: there is none to hand on.
    if (!FDrawing)
        update();
}

TRect TProImage::DestRect() const
{
    if (FStretch)
        return TRect{0, 0, width(), height()};
    const int32_t pw = FPicture->Width(), ph = FPicture->Height();
    // A centred picture larger than the control gets negative offsets. 200 wide in 105 gives x =
    // -47, so both sides are cut.
    if (FCenter) {
        const int32_t x = (width() - pw) / 2, y = (height() - ph) / 2;
        return TRect{x, y, x + pw, y + ph};
    }
    return TRect{0, 0, pw, ph};
}

void TProImage::PaintTo(TCanvas* Canvas)
{
    // The previous flag is restored at the end, so nested calls leave it as the outer call set it.
    const bool drawing = FDrawing;
    FDrawing = true;
    const int32_t pw = FPicture->Width(), ph = FPicture->Height();
    if (!FTiled) {
        FPicture->Draw(Canvas, DestRect());
    } else if (pw > 0 && ph > 0 && width() > 0 && height() > 0) {
        // A graphic of no size has nothing to repeat: it draws nothing
        // rather than stepping by zero for ever.
        TBitmap tiles;
        tiles.SetPixelFormat(pf32bit);
        tiles.SetSize(width(), height());
        // Tiles start at the top-left. The last row and column are cut at the bitmap's edge.
        for (int32_t y = 0; y < height(); y += ph)
            for (int32_t x = 0; x < width(); x += pw)
                FPicture->Draw(tiles.Canvas(), TRect{x, y, x + pw, y + ph});
        Canvas->Draw(0, 0, &tiles);
    }
    FDrawing = drawing;
}

void TProImage::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    TBitmap target;
    target.SetPixelFormat(pf32bit);
    target.SetSize(width(), height());
    const QColor bg = palette().color(backgroundRole());
    // The QColor is turned into a TColor with red in the low byte.
    target.Canvas()->Brush.Color = bg.red() | bg.green() << 8 | bg.blue() << 16;
    target.Canvas()->FillRect(TRect{0, 0, width(), height()});
    PaintTo(target.Canvas());
    DrawBitmap(this, target);
}

TCanvas* TProImage::GetCanvas()
{
    // An empty picture gets a blank bitmap of the control's size to draw on. A picture holding
    // another kind of graphic has no bitmap canvas, so the call throws.
    if (!FPicture->HasBitmap() && !FPicture->Graphic()) {
        TBitmap* b = FPicture->Bitmap();
        b->SetSize(width(), height());
    }
    if (!FPicture->HasBitmap())
        throw EInvalidOperation(ProLoadStr(SCannotModifyImage));
    return FPicture->Bitmap()->Canvas();
}

void TProImage::Progress(TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const TRect& R,
                         const std::string& Msg)
{
    // Repaints at once only with incremental display on and when the stage asks for it. The
    // handler is called in every case.
    if (FIncrementalDisplay && RedrawNow)
        repaint();
    if (OnProgress)
        OnProgress(this, Stage, PercentDone, RedrawNow, R, Msg);
}

