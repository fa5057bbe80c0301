#include "platform/gui/Colors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>

namespace {

struct SysColorEntry {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    uint32_t fallback;  // 0xRRGGBB, used when there is no GUI application
};

// Index = the system colour number; the roles are the closest the palette has.
const SysColorEntry kSysColors[] = {
    {QPalette::Active, QPalette::Button, 0xC8C8C8},               // scroll bar
    {QPalette::Active, QPalette::Dark, 0x000000},                 // desktop
    {QPalette::Active, QPalette::Highlight, 0x99B4D1},            // active caption
    {QPalette::Inactive, QPalette::Highlight, 0xBFCDDB},          // inactive caption
    {QPalette::Active, QPalette::Window, 0xF0F0F0},               // menu
    {QPalette::Active, QPalette::Base, 0xFFFFFF},                 // window
    {QPalette::Active, QPalette::Shadow, 0x646464},               // window frame
    {QPalette::Active, QPalette::WindowText, 0x000000},           // menu text
    {QPalette::Active, QPalette::Text, 0x000000},                 // window text
    {QPalette::Active, QPalette::HighlightedText, 0x000000},      // caption text
    {QPalette::Active, QPalette::Window, 0xB4B4B4},               // active border
    {QPalette::Inactive, QPalette::Window, 0xF4F7FC},             // inactive border
    {QPalette::Active, QPalette::Mid, 0xABABAB},                  // application work space
    {QPalette::Active, QPalette::Highlight, 0x0078D7},            // highlight
    {QPalette::Active, QPalette::HighlightedText, 0xFFFFFF},      // highlight text
    {QPalette::Active, QPalette::Button, 0xF0F0F0},               // button face
    {QPalette::Active, QPalette::Dark, 0xA0A0A0},                 // button shadow
    {QPalette::Disabled, QPalette::Text, 0x6D6D6D},               // grey text
    {QPalette::Active, QPalette::ButtonText, 0x000000},           // button text
    {QPalette::Inactive, QPalette::HighlightedText, 0x000000},    // inactive caption text
    {QPalette::Active, QPalette::Light, 0xFFFFFF},                // button highlight
    {QPalette::Active, QPalette::Shadow, 0x696969},               // 3-D dark shadow
    {QPalette::Active, QPalette::Midlight, 0xE3E3E3},             // 3-D light
    {QPalette::Active, QPalette::ToolTipText, 0x000000},          // tool tip text
    {QPalette::Active, QPalette::ToolTipBase, 0xFFFFE1},          // tool tip background
    {QPalette::Active, QPalette::NoRole, 0x000000},               // unused number
    {QPalette::Active, QPalette::Link, 0x0066CC},                 // hot-tracked item
    {QPalette::Active, QPalette::Highlight, 0xB9D1EA},            // active caption gradient
    {QPalette::Inactive, QPalette::Highlight, 0xD7E4F2},          // inactive caption gradient
    {QPalette::Active, QPalette::Highlight, 0x0078D7},            // menu highlight
    {QPalette::Active, QPalette::Window, 0xF0F0F0},               // menu bar
};

constexpr int32_t kSysColorCount = static_cast<int32_t>(sizeof kSysColors / sizeof kSysColors[0]);

TColor FromRGB(int r, int g, int b)
{
    return static_cast<TColor>(static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
                               (static_cast<uint32_t>(b) << 16));
}

}  // namespace

TColor GetSysColor(int32_t Index)
{
    if (Index < 0 || Index >= kSysColorCount || kSysColors[Index].role == QPalette::NoRole)
        return clBlack;
    const SysColorEntry& e = kSysColors[Index];
    // The palette belongs to the GUI application; a codec running without one
    // still gets a usable light scheme.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        uint32_t v = e.fallback;
        return FromRGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    QColor c = QGuiApplication::palette().color(e.group, e.role);
    return FromRGB(c.red(), c.green(), c.blue());
}

TColor ColorToRGB(TColor Color)
{
    if (Color < 0)
        return GetSysColor(Color & 0xFF);
    return Color;
}
