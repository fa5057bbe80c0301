// Objects of every kind with every stored field set away from its default,
// and a field-by-field comparison of stored records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/core/iebitmap.h"
#include "imaging/vect/ievect.h"
#include "platform/base/Streams.h"

// The independent reader and old-version writer of object blocks.
inline const std::string kTool = std::string(DC_SOURCE_DIR) + "/tests/imaging/vect/iev_tool.py";

// Returns the bytes SaveToStreamIEV writes for the view, so two saves can be compared as plain
// strings.
inline std::string Block(TVivezUzVect& v)
{
    TStringStream s;
    v.SaveToStreamIEV(s);
    return s.DataString();
}

inline TLogFont FixtureFont()
{
    TLogFont f;
    f.lfHeight = -17;
    f.lfWeight = 700;
    f.lfItalic = 1;
    // strcpy needs the name plus its terminator to fit lfFaceName; "Sans" takes five bytes.
    std::strcpy(f.lfFaceName, "Sans");
    return f;
}

// sameFont in ExpectSameRecord compares fonts byte by byte, and formats are compared over their
// first 280 bytes, so every byte set here must survive a save and load unchanged.
inline TIECharInfo FixtureFormat(int32_t Count, const char* Name, int32_t Height)
{
    TIECharInfo c;
    // Count goes in as four bytes in host byte order at offset 0.
    std::memcpy(c.Bytes, &Count, 4);
    // Name's length is stored in one byte and the name is copied from offset 5, so Name must be at
    // most 255 characters for the copy to end before offset 260.
    c.Bytes[4] = static_cast<uint8_t>(std::strlen(Name));
    std::memcpy(c.Bytes + 5, Name, std::strlen(Name));
    std::memcpy(c.Bytes + 260, &Height, 4);
    c.Bytes[264] = 3;
    c.Bytes[277] = 2;
    return c;
}

// Twelve objects in this drawing order: box, bitmap, line, ellipse, arc,
// text on a curve, straight text, ruler, polyline, angle, memo with the
// bitmap's picture, labelled line. Scale 2.5.
inline void AddEveryKind(TVivezUzVect& v)
{
    // The picture is blue with alpha 200 except pixel (0, 0) at 90, so its alpha channel is not
    // one uniform value.
    TIEBitmap pic(5, 4, ie24RGB);
    pic.Fill(clBlue);
    pic.GetAlphaChannel()->Fill(200);
    pic.GetAlphaChannel()->SetPixels_ie8(0, 0, 90);
    // static, so the array outlives this call whether or not the view keeps the pointer it is
    // given.
    static uint8_t user[4] = {1, 2, 3, 4};
    // Set from the bitmap object's BitmapIdx and reused by the memo, which comes later in the
    // list; it stays -1 if the bitmap case has not run.
    int32_t picture = -1;
    for (TIEVObjectKind k : {iekBOX, iekBITMAP, iekLINE, iekELLIPSE, iekARC, iekTEXT, iekTEXT, iekRULER,
                             iekPOLYLINE, iekANGLE, iekMEMO, iekLINELABEL}) {
        const int h = v.AddNewObject();
        TIEVObject& o = *v.GetObj(h);
        o.Kind = k;
        // These common fields are set on every kind; the switch below adds the fields of each
        // kind.
        o.x1 = 1, o.y1 = 2, o.x2 = 30, o.y2 = 40;
        o.SoftShadow = TIEVSoftShadow{true, 5.5, 4, 6};
        // Name and ID come from the kind's value, so the two text objects share one name and one
        // ID.
        o.Name = "obj" + std::to_string(k);
        o.ID = 100 + k;
        o.PenColor = static_cast<TColor>(0xFF);
        o.PenStyle = psDot;
        o.PenWidth = 3;
        o.BrushColor = static_cast<TColor>(0xFF00);
        o.BrushStyle = bsFDiagonal;
        o.Style = 13;
        o.Transparency = 128;
        o.BoxHighLight = true;
        o.TextEditable = false;
        v.SetObjUserData(h, user);
        v.SetObjUserDataLength(h, 4);
        // Fallthrough chains the cases: the labelled line takes the label fields, then the text
        // fields, then the line's end shapes, while straight text stops after its text fields.
        switch (k) {
        case iekLINELABEL:
            o.LabelBrushColor = static_cast<TColor>(0xFF0000);
            o.LabelBrushStyle = bsCross;
            o.LabelPos = ielBegin;
            [[fallthrough]];
        case iekTEXT:
            o.Text = k == iekTEXT ? "text" : "label text";
            o.LogFont = FixtureFont();
            o.TextAlign = iejJustify;
            o.TextAutoSize = true;
            // ObjectsCount() is 6 only while the first text object is built (box, bitmap, line,
            // ellipse, arc, text), so that one gets a curve and the second text, at count 7, stays
            // straight; the labelled line always gets one.
            if (k == iekLINELABEL || v.ObjectsCount() == 6) {
                o.Curve = {{0, 0.5}, {1, 0.25}};
                o.CurveCharRot = 450;
            }
            if (k == iekTEXT)
                break;
            [[fallthrough]];
        case iekLINE:
            o.BeginShape = iesINARROW;
            o.EndShape = iesOUTARROW;
            o.ShapeWidth = 11;
            o.ShapeHeight = 21;
            break;
        case iekARC:
            o.ArcStartingAngle = 0.5;
            o.ArcEndingAngle = 2;
            break;
        case iekBITMAP:
            o.BitmapBorder = true;
            v.SetObjBitmap(h, &pic);
            // Read after SetObjBitmap, which gives the object its index.
            picture = v.GetObj(h)->BitmapIdx;
            break;
        case iekRULER:
            o.RulerUnit = ieuCENTIMETERS;
            o.RulerType = iertQUOTECENTER;
            o.LogFont = FixtureFont();
            break;
        case iekPOLYLINE:
            o.PolyPoints = {{0, 0}, {10, 10}, {20, 0}};
            o.PolyBaseX2 = 20;
            o.PolyBaseY2 = 10;
            o.PolylineClosed = true;
            break;
        case iekANGLE:
            o.AnglePoints[0] = {1, 2};
            o.AnglePoints[1] = {3, 4};
            o.AnglePoints[2] = {5, 6};
            o.LogFont = FixtureFont();
            break;
        case iekMEMO:
            o.Text = "m1\nm2";
            o.LogFont = FixtureFont();
            // Entries are indices into MemoFormats, so each must be 0 or 1 for the two formats
            // below.
            o.MemoCharInfo = {0, 1, 1, 0, 0, 0};
            o.MemoFormats = {FixtureFormat(3, "Serif", -12), FixtureFormat(2, "Mono", 20)};
            o.FontLocked = false;
            o.TextAutoSize = true;
            o.MemoLineSpace = 3;
            o.MemoBorderColor = static_cast<TColor>(0xFF);
            o.MemoBorderStyle = psDash;
            o.TextAlign = iejCenter;
            o.MemoFixedHeight = 40;
            o.MemoHasBitmap = true;
            o.BitmapBorder = true;
            v.SetObjBitmapIdxNU(h, picture);
            o.MemoMarginLeft = 1.5, o.MemoMarginTop = 2.5, o.MemoMarginRight = 3.5, o.MemoMarginBottom = 4.5;
            break;
        default:
            break;
        }
    }
    v.SetScale(2.5);
}

// Every field the block stores for the record's kind.
inline void ExpectSameRecord(const TIEVObject& a, const TIEVObject& b)
{
    // The record a gives the kind; fields specific to a kind are checked only for that kind,
    // mirroring the cases in AddEveryKind.
    const TIEVObjectKind k = a.Kind;
    EXPECT_EQ(b.Kind, k);
    EXPECT_EQ(std::tie(a.x1, a.y1, a.x2, a.y2), std::tie(b.x1, b.y1, b.x2, b.y2));
    EXPECT_EQ(std::tie(a.SoftShadow.Enabled, a.SoftShadow.Radius, a.SoftShadow.OffsetX, a.SoftShadow.OffsetY),
              std::tie(b.SoftShadow.Enabled, b.SoftShadow.Radius, b.SoftShadow.OffsetX, b.SoftShadow.OffsetY));
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.ID, b.ID);
    EXPECT_EQ(std::tie(a.PenColor, a.PenStyle, a.PenWidth, a.BrushColor, a.BrushStyle, a.Style),
              std::tie(b.PenColor, b.PenStyle, b.PenWidth, b.BrushColor, b.BrushStyle, b.Style));
    EXPECT_EQ(a.Transparency, b.Transparency);
    EXPECT_EQ(a.BoxHighLight, b.BoxHighLight);
    EXPECT_EQ(a.UserDataLen, b.UserDataLen);
    EXPECT_EQ(a.UserDataBytes, b.UserDataBytes);
    EXPECT_EQ(a.TextEditable, b.TextEditable);
    // Only whether each record has a picture is compared, not the index, so a load that numbers
    // pictures differently still passes.
    EXPECT_EQ(a.BitmapIdx >= 0, b.BitmapIdx >= 0);
    // True when both fonts are absent, or both present with the same bytes over the whole
    // TLogFont.
    auto sameFont = [](const std::optional<TLogFont>& x, const std::optional<TLogFont>& y) {
        return x.has_value() == y.has_value() && (!x || std::memcmp(&*x, &*y, sizeof *x) == 0);
    };
    if (k == iekLINELABEL) {
        EXPECT_EQ(std::tie(a.LabelBrushColor, a.LabelBrushStyle, a.LabelPos),
                  std::tie(b.LabelBrushColor, b.LabelBrushStyle, b.LabelPos));
    }
    if (k == iekLINE || k == iekLINELABEL) {
        EXPECT_EQ(std::tie(a.BeginShape, a.EndShape, a.ShapeWidth, a.ShapeHeight),
                  std::tie(b.BeginShape, b.EndShape, b.ShapeWidth, b.ShapeHeight));
    }
    if (k == iekARC) {
        EXPECT_EQ(std::tie(a.ArcStartingAngle, a.ArcEndingAngle), std::tie(b.ArcStartingAngle, b.ArcEndingAngle));
    }
    if (k == iekBITMAP || k == iekMEMO) {
        EXPECT_EQ(a.BitmapBorder, b.BitmapBorder);
    }
    if (k == iekTEXT || k == iekLINELABEL || k == iekMEMO) {
        EXPECT_EQ(a.Text, b.Text);
        EXPECT_EQ(a.TextAlign, b.TextAlign);
        EXPECT_EQ(a.TextAutoSize, b.TextAutoSize);
    }
    if (k == iekTEXT || k == iekLINELABEL || k == iekMEMO || k == iekRULER || k == iekANGLE) {
        EXPECT_TRUE(sameFont(a.LogFont, b.LogFont));
    }
    if (k == iekTEXT || k == iekLINELABEL) {
        // ASSERT_EQ returns from the function on a size mismatch, so the loop never indexes past
        // the shorter list; the later checks of this record are then skipped.
        ASSERT_EQ(a.Curve.size(), b.Curve.size());
        for (size_t i = 0; i < a.Curve.size(); ++i)
            EXPECT_EQ(std::tie(a.Curve[i].X, a.Curve[i].Y), std::tie(b.Curve[i].X, b.Curve[i].Y));
        EXPECT_EQ(a.CurveCharRot, b.CurveCharRot);
    }
    if (k == iekMEMO) {
        EXPECT_EQ(a.MemoCharInfo, b.MemoCharInfo);
        ASSERT_EQ(a.MemoFormats.size(), b.MemoFormats.size());
        for (size_t i = 0; i < a.MemoFormats.size(); ++i)
            EXPECT_EQ(std::memcmp(a.MemoFormats[i].Bytes, b.MemoFormats[i].Bytes, 280), 0);
        EXPECT_EQ(std::tie(a.FontLocked, a.MemoLineSpace, a.MemoBorderColor, a.MemoBorderStyle, a.MemoFixedHeight,
                           a.MemoHasBitmap),
                  std::tie(b.FontLocked, b.MemoLineSpace, b.MemoBorderColor, b.MemoBorderStyle, b.MemoFixedHeight,
                           b.MemoHasBitmap));
        EXPECT_EQ(std::tie(a.MemoMarginLeft, a.MemoMarginTop, a.MemoMarginRight, a.MemoMarginBottom),
                  std::tie(b.MemoMarginLeft, b.MemoMarginTop, b.MemoMarginRight, b.MemoMarginBottom));
    }
    if (k == iekRULER) {
        EXPECT_EQ(std::tie(a.RulerUnit, a.RulerType), std::tie(b.RulerUnit, b.RulerType));
    }
    if (k == iekPOLYLINE) {
        ASSERT_EQ(a.PolyPoints.size(), b.PolyPoints.size());
        for (size_t i = 0; i < a.PolyPoints.size(); ++i)
            EXPECT_EQ(std::tie(a.PolyPoints[i].X, a.PolyPoints[i].Y), std::tie(b.PolyPoints[i].X, b.PolyPoints[i].Y));
        // PolyBaseX1 and PolyBaseY1 are compared though AddEveryKind leaves them at their
        // defaults.
        EXPECT_EQ(std::tie(a.PolyBaseX1, a.PolyBaseY1, a.PolyBaseX2, a.PolyBaseY2, a.PolylineClosed),
                  std::tie(b.PolyBaseX1, b.PolyBaseY1, b.PolyBaseX2, b.PolyBaseY2, b.PolylineClosed));
    }
    if (k == iekANGLE) {
        // An angle always has exactly three points.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::tie(a.AnglePoints[i].X, a.AnglePoints[i].Y),
                      std::tie(b.AnglePoints[i].X, b.AnglePoints[i].Y));
    }
}

// The head of a container record of the current version holding Count records.
inline std::string ContainerHead(int32_t Count)
{
    std::string b;
    // Every integer is appended as four raw bytes in host byte order; u8 appends one byte.
    auto i32 = [&](int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto u8 = [&](uint8_t v) { b.push_back(static_cast<char>(v)); };
    i32(0);
    for (int i = 0; i < 4; ++i)
        i32(0);
    // The head carries kind iekNONE.
    u8(iekNONE);
    u8(0);
    const double radius = 3;
    // Written as a raw eight-byte double.
    b.append(reinterpret_cast<const char*>(&radius), 8);
    i32(0), i32(0);
    i32(0);  // name
    i32(0);  // ID
    i32(0), u8(0), i32(1);
    i32(0), u8(0);
    u8(ievsAll);
    i32(255);
    u8(0);
    i32(0);  // user data
    // Only these four bytes depend on the argument; the caller appends Count records after the
    // head.
    i32(Count);
    u8(1);
    return b;
}
