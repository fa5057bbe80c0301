// The framework's picture classes: TGraphic, the base of every picture kind
// (draw, size, stream, form data and clipboard forms), and TPicture, which
// holds one graphic or a framework bitmap and picks the graphic class for a
// file by its extension from a process-wide registry that libraries add
// their formats to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/base/Object.h"
#include "platform/gui/Graphics.h"

class TStream;

// A palette handle of the clipboard forms; 0 is none.
using HPALETTE = uintptr_t;

class TGraphic : public TObject {
public:
    TGraphic() = default;
    ~TGraphic() override = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;

    // Raises EConvertError: a graphic takes only what its class knows.
    virtual void Assign(TObject* Source);
    virtual void Draw(TCanvas* Canvas, const TRect& Rect) = 0;
    virtual bool GetEmpty() const = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetWidth(int32_t Value) = 0;
    virtual void SetHeight(int32_t Value) = 0;
    // The form-data form: by default the stream form as it is.
    virtual void ReadData(TStream& Stream);
    virtual void WriteData(TStream& Stream);
    virtual void LoadFromStream(TStream& Stream) = 0;
    virtual void SaveToStream(TStream& Stream) = 0;
    // Data is the clipboard block of Format (a packed DIB for CF_DIB).
    virtual void LoadFromClipboardFormat(uint32_t Format, const std::vector<uint8_t>& Data, HPALETTE Palette) = 0;
    virtual void SaveToClipboardFormat(uint32_t& Format, std::vector<uint8_t>& Data, HPALETTE& Palette) = 0;

    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName);

    // Set by every change; setting it true announces a change.
    bool Modified() const { return FModified; }
    void SetModified(bool Value);
    std::function<void(TObject* Sender)> OnChange;

protected:
    // Marks the graphic modified and fires OnChange.
    virtual void Changed();

private:
    bool FModified = false;
};

// A graphic class: its identity and how to make one.
struct TGraphicClass {
    std::type_index Type;
    std::function<std::unique_ptr<TGraphic>()> Create;
};

template <class T>
TGraphicClass GraphicClassOf()
{
    return {std::type_index(typeid(T)), [] { return std::unique_ptr<TGraphic>(std::make_unique<T>()); }};
}

class TPicture : public TObject {
public:
    TPicture();
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // The graphic held, nullptr when the picture holds a bitmap or nothing.
    TGraphic* Graphic() const { return FGraphic.get(); }
    // Takes the graphic (nullptr empties the picture).
    void SetGraphic(std::unique_ptr<TGraphic> Graphic);
    // The framework bitmap the picture holds; one replaces any other graphic.
    TBitmap* Bitmap();
    bool HasBitmap() const { return FBitmap != nullptr; }
    int32_t Width() const;
    int32_t Height() const;
    // Draws what the picture holds into the rectangle (a bitmap stretched).
    void Draw(TCanvas* Canvas, const TRect& Rect);

    // A graphic of the class registered for the file's extension, loaded from
    // the file. Raises EInvalidGraphic for an extension nobody registered.
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName);

    // The registry of file extensions (without the dot, compared without
    // case); a later registration of an extension takes its place.
    static void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                   const TGraphicClass& GraphicClass);
    // Removes every extension registered for the class; nothing when none is.
    static void UnregisterGraphicClass(const TGraphicClass& GraphicClass);
    struct TFileFormat {
        std::string Extension;
        std::string Description;
        TGraphicClass GraphicClass;
    };
    // The registered formats, oldest first.
    static std::vector<TFileFormat> FileFormats();

    std::function<void(TObject* Sender)> OnChange;

private:
    void Changed();

    std::unique_ptr<TGraphic> FGraphic;
    std::unique_ptr<TBitmap> FBitmap;
};
