// TfiePrnForm3: the multi-page print preview of a multi-image component.
// The images of the component's view are shown as thumbnails; the selected
// one is previewed on its page, and Print prints every image, or the
// selected ones in the order they were selected, one image a page. The
// layout controls start from their defaults at every opening.
#pragma once

#include <memory>
#include <string>

#include "imaging/dialogs/ieprnform.h"

class QAction;
class TVivezUzMIO;
class TVivezUzMView;
class TVivezUzVect;

// Holds the page renderer, which must exist before the form's base is built.
struct TIEPrnForm3Renderer {
    TIEPrnForm3Renderer();
    ~TIEPrnForm3Renderer();
    std::unique_ptr<TVivezUzVect> Renderer;
    TIOPrintPreviewParams Defaults;
};

class TfiePrnForm3 : private TIEPrnForm3Renderer, public TIEPrnFormBase {
public:
    TfiePrnForm3(TVivezUzMIO& MIO, TMsgLanguage Language, const std::string& TaskName, bool PrintAnnotations,
                 QWidget* Parent = nullptr);
    ~TfiePrnForm3() override;

    TVivezUzMView* VivezUzMView1 = nullptr;  // the thumbnails
    QToolButton* SpeedButton10 = nullptr;    // printer set-up
    QToolButton* SpeedButton11 = nullptr;    // print
    QToolButton* SpeedButton12 = nullptr;    // close
    QComboBox* ComboBox2 = nullptr;          // "Print All", "Print Selected"
    QAction* Add1 = nullptr;                 // "Zoom In"
    QAction* Delete1 = nullptr;              // "Zoom Out"

    // The source's image Index drawn into the page renderer.
    void GetPage(int32_t Index);
    // Previews the selected thumbnail's image.
    void ImageSelect();
    // Thumbnails 50 pixels larger, or 10 smaller (not below 10).
    void ZoomIn();
    void ZoomOut();

protected:
    void PrintPage(const TIEPrnFormLayout& L) override;
    bool CanPreview() const override;
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    // Copies the source's images into the thumbnails, selects the first.
    void FillThumbnails();
    TVivezUzMIO& FMIO;
    bool FFilled = false;
};
