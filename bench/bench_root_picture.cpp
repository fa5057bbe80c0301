/*
 * Draws the benchmark screen picture in memory and copies it pixel by pixel into an XImage. The
 * XImage is uploaded to a server-side pixmap, which becomes the root window's background. The
 * connection stays open while the object lives, because closing it frees the pixmap this client
 * created. The destructor puts the default background back before freeing the pixmap and closing
 * the connection.
 */
#include "bench_root_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

#include "bench_screen.h"

TBenchRootPicture::TBenchRootPicture()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no X display\n");
        std::exit(1);
    }
    FDisplay = d;
    const int screen = DefaultScreen(d);
    FRoot = RootWindow(d, screen);
    const int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
    const int depth = DefaultDepth(d, screen);
    // With null data, XCreateImage only fills in the layout fields (bits per pixel, masks, bytes
    // per line). The check below reads them, and the pixel buffer is then sized from
    // bytes_per_line.
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), unsigned(depth), ZPixmap, 0, nullptr, unsigned(w),
                                 unsigned(h), 32, 0);
    if (!image || image->bits_per_pixel != 32 || image->red_mask != 0xFF0000 || image->green_mask != 0xFF00 ||
        image->blue_mask != 0xFF) {
        std::fprintf(stderr, "the root picture needs a 24-bit true-colour screen\n");
        std::exit(1);
    }
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(h)));
    TIEBitmap picture;
    BenchScreen(picture, w, h);
    for (int y = 0; y < h; ++y) {
        const auto* src = static_cast<const TRGB*>(picture.GetScanLine(y));
        for (int x = 0; x < w; ++x)
            XPutPixel(image, x, y, uint32_t(src[x].r) << 16 | uint32_t(src[x].g) << 8 | src[x].b);
    }
    FPixmap = XCreatePixmap(d, FRoot, unsigned(w), unsigned(h), unsigned(depth));
    GC gc = XCreateGC(d, FPixmap, 0, nullptr);
    XPutImage(d, FPixmap, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
    XFreeGC(d, gc);
    // XDestroyImage also frees the malloc'd data buffer.
    XDestroyImage(image);
    XSetWindowBackgroundPixmap(d, FRoot, FPixmap);
    // XClearWindow repaints the root with the new background, and XSync waits until the server has
    // done so.
    XClearWindow(d, FRoot);
    XSync(d, False);
}

TBenchRootPicture::~TBenchRootPicture()
{
    auto* d = static_cast<Display*>(FDisplay);
    // None on the root brings back the server's default background.
    XSetWindowBackgroundPixmap(d, FRoot, None);
    XClearWindow(d, FRoot);
    XFreePixmap(d, FPixmap);
    XCloseDisplay(d);
}
