// Writes the published properties that a control class declares itself
// through the component stream, in binary and as form text, and reads them
// back into another control, for the QV controls' tests.
#pragma once

#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>

#include <string>

#include "platform/base/ComponentStream.h"
#include "platform/base/Streams.h"
#include "platform/base/Strings.h"
#include "platform/gui/Graphics.h"
#include "propstorage/PropFiler.h"

namespace qvtest {

// The stored-property paths of the properties Object's class and its
// ancestors up to (not including) Base declare, for the child Name.
inline TStringList OwnPropertyPaths(const QObject& Object, const QMetaObject& Base, const std::string& Name)
{
    TStringList paths;
    const QMetaObject* m = Object.metaObject();
    for (int i = Base.propertyCount(); i < m->propertyCount(); i++)
        paths.Add(Name + ".<P>." + m->property(i).name());
    return paths;
}

// Binary stream of the paths on Owner; its form text; and that text read
// back into TargetOwner after converting it to binary again. t keeps what
// was made before a failure.
struct TRoundTrip {
    std::string Binary;
    std::string Text;
};

inline void WriteAndReadBack(QObject* Owner, const TStringList& Paths, QObject* TargetOwner, TRoundTrip& t)
{
    {
        TStringStream s;
        TPropWriter w(s, 1024);
        w.WriteOwnerProperties(Owner, Paths);
        t.Binary = s.DataString();
    }
    {
        TStringStream in(t.Binary), out;
        ObjectBinaryToText(in, out);
        t.Text = out.DataString();
    }
    TStringStream text(t.Text), binary;
    ObjectTextToBinary(text, binary);
    TStringStream back(binary.DataString());
    TPropReader r(back, 1024);
    r.ReadOwnerProperties(TargetOwner);
}

// A 2-image glyph strip of 32 x 16 in 24 bits, every pixel of its own colour.
inline void PaintGlyphStrip(TBitmap& Glyph)
{
    Glyph.SetPixelFormat(pf24bit);
    Glyph.SetSize(32, 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++)
            Glyph.Canvas()->SetPixels(x, y, TColor(x * 8 | y * 16 << 8 | (x + y) << 16));
}

inline bool SamePicture(const TBitmap& A, const TBitmap& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat())
        return false;
    for (int y = 0; y < A.Height(); y++)
        for (int x = 0; x < A.Width(); x++)
            if (A.PixelColor(x, y) != B.PixelColor(x, y))
                return false;
    return true;
}

}  // namespace qvtest
